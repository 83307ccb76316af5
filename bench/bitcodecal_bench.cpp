// /bitcodecal on the virtual capture rig's default scene (realistic noise,
// 1000 dots, three channels, 2448 x 2048 photographs as PNG files).
//
// The rig's directory is rendered once into a scratch directory; the runs
// take their parameters from its parameters file. Measured:
//   BM_BitCodeCal_WholeRun         the whole run, files to saved configuration
//   BM_BitCodeCal_ReadAndPrepare   the undistortion tables and reading,
//                                  subtracting, thresholding and undistorting
//                                  every photograph
//   BM_BitCodeCal_ExtractAndDecode dot finding, decoding and pairing
//   BM_BitCodeCal_SolveAndInvert   the calibration stages and the inverse fit
//   BM_BitCodeCal_PeakMemory       one whole run in a process of its own (this
//                                  program started again): its wall time and
//                                  its peak resident memory (VmHWM); argument:
//                                  the image library's thread setting
//   BM_BitCodeCal_DecodePhotographsOnAllThreads   the floor: decoding the 39
//                                  photographs on every thread
//   BM_BitCodeCal_WholeRunOnThreads, BM_BitCodeCal_IdentifyOnThreads  the whole
//                                  run, and photographs to point pairs, on 1, 2
//                                  and 8 threads
//   BM_BitCodeCal_AgainstDecoding  pairs of measurements, one right after the
//                                  other: the floor (decoding on every thread)
//                                  and the whole run on 1, 2 or 8 threads;
//                                  counters: the fastest of each, their ratio
//                                  and the median of the pairs' ratios (the
//                                  target: at most 2 on all threads)
//   BM_BitCodeCal_ProcessAgainstDecoding  the same pairs as whole processes,
//                                  as a user times them: this program started
//                                  again to decode the 39 photographs on every
//                                  thread and exit, then started again for one
//                                  whole run on 1, 2 or 8 threads
// The run's printing goes to /dev/null while measuring.
#include "calibration/bitcode_calibration_run.h"
#include "calibration/calibration_stages.h"
#include "calibration/capture_loading.h"
#include "calibration/dot_decoding.h"
#include "calibration/dot_extraction.h"
#include "camera/camera_file.h"
#include "dots/bit_code.h"
#include "distortion/inverse_model.h"
#include "rig/rig_directory.h"
#include "support/paths.h"
#include "support/text_files.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace tessel;

// Set in the environment of the process started by BM_BitCodeCal_PeakMemory:
// the scratch directory whose rig directory its one run reads.
constexpr const char* kChildRunVariable = "TESSEL_BITCODECAL_BENCH_DIR";
// And the image library's thread setting for that run.
constexpr const char* kChildThreadsVariable = "TESSEL_BITCODECAL_BENCH_THREADS";
// And what it does: "run" (the whole run, then its peak memory) or "decode"
// (the photographs decoded on every thread, nothing else).
constexpr const char* kChildModeVariable = "TESSEL_BITCODECAL_BENCH_MODE";

// The rig directory (photographs, pattern, camera, parameters and headset
// configuration) under root, and where a run writes.
struct CaptureSet {
  std::string root;
  std::string images;
  std::string output;
  std::string hmd;
  std::string hmdText;  // as rendered, put back before every run
  CalibParams params;
  bool ok = false;

  explicit CaptureSet(const std::string& rootDir)
      : root(rootDir), images(rootDir + "/rig"), output(rootDir + "/out"), hmd(images + "/" + kRigHeadsetFile) {}

  // The parameters and the headset configuration as rendered.
  bool readInputs();
};

// Sends standard output to /dev/null while it lives.
class QuietStdout {
 public:
  QuietStdout() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    close(devNull);
  }
  ~QuietStdout() {
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

bool CaptureSet::readInputs() {
  QuietStdout quiet;
  const std::optional<CalibParams> read = ReadCalibParams(images + "/" + kRigParamsFile);
  if (read) params = *read;
  hmdText = readTextFile(hmd);
  return read.has_value() && !hmdText.empty();
}

// The default scene's rig directory, rendered on first use and removed at
// exit.
struct RenderedScene {
  CaptureSet set;

  RenderedScene() : set(makeRoot()) {
    {
      QuietStdout quiet;
      set.ok = writeRigDirectory(defaultRigScene(), RigRenderOptions(), RigCalibrationSetup(), set.images);
    }
    set.ok = set.ok && set.readInputs();
  }
  ~RenderedScene() {
    std::error_code ignored;
    std::filesystem::remove_all(set.root, ignored);
  }

  static std::string makeRoot() {
    char pattern[] = "/tmp/tessel_bitcodecal_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp/tessel_bitcodecal_bench";
  }
};

const RenderedScene& renderedScene() {
  static const RenderedScene rendered;
  return rendered;
}

bool resetHmd(const CaptureSet& set) { return writeTextFile(set.hmd, set.hmdText); }

bool readCamera(const CaptureSet& set, CameraIntrinsics& camera) {
  QuietStdout quiet;
  return ReadCameraIntrinsicsFile(set.images + "/" + kRigCameraName + ".json", camera);
}

bool readPattern(const CaptureSet& set, DotPattern& pattern) {
  QuietStdout quiet;
  return readDotPatternJson(set.images + "/dot_pattern.json", pattern);
}

// Argument of the thread-count benchmarks: the image library's thread
// setting (cv::setNumThreads), which the tool's parallel work follows.
struct LibraryThreads {
  explicit LibraryThreads(int threads) { cv::setNumThreads(threads); }
  ~LibraryThreads() { cv::setNumThreads(-1); }
};

int allThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// The photographs of the run: every channel's black frame, all-dots image
// and bit images.
std::vector<std::string> photographPaths(const CaptureSet& set, size_t dotCount) {
  std::vector<std::string> paths;
  const int32_t nbits = bitCodeBitCount(dotCount);
  for (int channel = 0; channel < kCalibrationChannelCount; ++channel) {
    const std::string name = CalibrationChannelName(channel);
    paths.push_back(set.images + "/blackframe_" + name + ".png");
    paths.push_back(set.images + "/darts_" + name + "_all.png");
    for (int32_t bit = 0; bit <= nbits; ++bit) {
      paths.push_back(set.images + "/darts_" + name + "_" + std::to_string(bit) + ".png");
    }
  }
  return paths;
}

// The 39 photographs decoded on every thread; false when one cannot be.
bool decodeOnAllThreads(const std::vector<std::string>& paths) {
  const LibraryThreads threads(allThreads());
  std::atomic<bool> decoded{true};
  cv::parallel_for_(cv::Range(0, int(paths.size())), [&](const cv::Range& range) {
    for (int k = range.start; k < range.end; ++k) {
      if (cv::imread(paths[size_t(k)], cv::IMREAD_GRAYSCALE).empty()) decoded = false;
    }
  }, double(paths.size()));
  return decoded;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The counters of pairs of measurements (decoding, then the run): the
// fastest of each, their ratio, and the median and range of the pairs'
// ratios.
void setPairCounters(benchmark::State& state, const std::vector<double>& decodeTimes,
                     const std::vector<double>& runTimes, std::vector<double> ratios) {
  std::sort(ratios.begin(), ratios.end());
  state.counters["decode_ms"] = 1000.0 * fastest(decodeTimes);
  state.counters["run_ms"] = 1000.0 * fastest(runTimes);
  state.counters["ratio_of_fastest"] = fastest(runTimes) / fastest(decodeTimes);
  state.counters["median_pair_ratio"] = ratios[ratios.size() / 2];
  state.counters["pair_ratio_min"] = ratios.front();
  state.counters["pair_ratio_max"] = ratios.back();
}

// The floor of the run: decoding its 39 photographs (cv::imread, grey) on
// every thread, nothing else.
void BM_BitCodeCal_DecodePhotographsOnAllThreads(benchmark::State& state) {
  const CaptureSet& set = renderedScene().set;
  DotPattern pattern;
  bool ok = set.ok && readPattern(set, pattern);
  const std::vector<std::string> paths = photographPaths(set, pattern.dots.size());
  bool decoded = true;
  for (auto _ : state) decoded = decodeOnAllThreads(paths) && decoded;
  if (!ok || !decoded) state.SkipWithError("the photographs could not be read");
}
BENCHMARK(BM_BitCodeCal_DecodePhotographsOnAllThreads)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime()->ComputeStatistics("min", fastest);

// The whole run against the floor, measured in pairs one right after the
// other so that both see the same load of a shared machine.
void BM_BitCodeCal_AgainstDecoding(benchmark::State& state) {
  constexpr int kPairs = 5;
  const CaptureSet& set = renderedScene().set;
  DotPattern pattern;
  bool ok = set.ok && readPattern(set, pattern);
  const std::vector<std::string> paths = photographPaths(set, pattern.dots.size());
  std::vector<double> decodeTimes, runTimes, ratios;
  for (auto _ : state) {
    double total = 0.0;
    for (int pair = 0; pair < kPairs && ok; ++pair) {
      auto start = std::chrono::steady_clock::now();
      ok = decodeOnAllThreads(paths);
      decodeTimes.push_back(secondsSince(start));
      ok = resetHmd(set) && ok;
      {
        const LibraryThreads threads(int(state.range(0)));
        QuietStdout quiet;
        start = std::chrono::steady_clock::now();
        ok = RunBitCodeCalibration(set.params, set.images, set.images, set.output, set.hmd, "left") && ok;
        runTimes.push_back(secondsSince(start));
      }
      ratios.push_back(runTimes.back() / decodeTimes.back());
      total += decodeTimes.back() + runTimes.back();
    }
    state.SetIterationTime(total);
  }
  if (!ok || ratios.empty()) {
    state.SkipWithError("the photographs could not be read or the calibration failed");
    return;
  }
  setPairCounters(state, decodeTimes, runTimes, ratios);
}
BENCHMARK(BM_BitCodeCal_AgainstDecoding)->Arg(1)->Arg(2)->Arg(8)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Whole runs of the rendered scene, each on a configuration reset before
// it (untimed).
void timeWholeRuns(benchmark::State& state) {
  const CaptureSet& set = renderedScene().set;
  bool ok = set.ok;
  for (auto _ : state) {
    state.PauseTiming();
    ok = resetHmd(set) && ok;
    state.ResumeTiming();
    QuietStdout quiet;
    ok = RunBitCodeCalibration(set.params, set.images, set.images, set.output, set.hmd, "left") && ok;
  }
  if (!ok) state.SkipWithError("the calibration failed");
}

// The whole run on 1, 2 and 8 threads.
void BM_BitCodeCal_WholeRunOnThreads(benchmark::State& state) {
  const LibraryThreads threads(int(state.range(0)));
  timeWholeRuns(state);
}
BENCHMARK(BM_BitCodeCal_WholeRunOnThreads)->Arg(1)->Arg(2)->Arg(8)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime()->ComputeStatistics("min", fastest);

// Identifying the dots of every channel alone (photographs to point pairs).
void BM_BitCodeCal_IdentifyOnThreads(benchmark::State& state) {
  const LibraryThreads threads(int(state.range(0)));
  const CaptureSet& set = renderedScene().set;
  CameraIntrinsics camera;
  DotPattern pattern;
  bool ok = set.ok && readCamera(set, camera) && readPattern(set, pattern);
  for (auto _ : state) {
    QuietStdout quiet;
    DisplayCalibrator calibrator = MakeDisplayCalibrator(pattern.width, pattern.height, camera, set.params, 0);
    ok = IdentifyChannelDots(calibrator, set.images, pattern) && ok;
  }
  if (!ok) state.SkipWithError("the dots could not be identified");
}
BENCHMARK(BM_BitCodeCal_IdentifyOnThreads)->Arg(1)->Arg(2)->Arg(8)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime()->ComputeStatistics("min", fastest);

void BM_BitCodeCal_WholeRun(benchmark::State& state) { timeWholeRuns(state); }
BENCHMARK(BM_BitCodeCal_WholeRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BitCodeCal_ReadAndPrepare(benchmark::State& state) {
  const CaptureSet& set = renderedScene().set;
  CameraIntrinsics camera;
  DotPattern pattern;
  bool ok = set.ok && readCamera(set, camera) && readPattern(set, pattern);
  for (auto _ : state) {
    QuietStdout quiet;
    const UndistortMaps maps = undistort_setup(camera, camera.undist_width, camera.undist_height);
    for (int channel = 0; channel < kCalibrationChannelCount && ok; ++channel) {
      std::vector<cv::Mat> captures;
      ok = LoadChannelCaptures(set.images, CalibrationChannelName(channel), pattern.dots.size(),
                               set.params.dot_brightness_threshold, cv::Size(camera.width, camera.height), maps,
                               captures);
      benchmark::DoNotOptimize(captures.data());
    }
  }
  if (!ok) state.SkipWithError("the photographs could not be read");
}
BENCHMARK(BM_BitCodeCal_ReadAndPrepare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BitCodeCal_ExtractAndDecode(benchmark::State& state) {
  const CaptureSet& set = renderedScene().set;
  CameraIntrinsics camera;
  DotPattern pattern;
  bool ok = set.ok && readCamera(set, camera) && readPattern(set, pattern);
  std::vector<std::vector<cv::Mat>> captures(kCalibrationChannelCount);
  if (ok) {
    QuietStdout quiet;
    const UndistortMaps maps = undistort_setup(camera, camera.undist_width, camera.undist_height);
    for (int channel = 0; channel < kCalibrationChannelCount && ok; ++channel) {
      ok = LoadChannelCaptures(set.images, CalibrationChannelName(channel), pattern.dots.size(),
                               set.params.dot_brightness_threshold, cv::Size(camera.width, camera.height), maps,
                               captures[channel]);
    }
  }
  size_t pairs = 0;
  for (auto _ : state) {
    QuietStdout quiet;
    DisplayCalibrator calibrator;
    for (int channel = 0; channel < kCalibrationChannelCount && ok; ++channel) {
      const std::vector<std::vector<ImageDot>> dots = ExtractImageDots(captures[channel], true);
      const std::vector<int32_t> ids = DecodeDotIds(dots);
      PairChannelDots(pattern, dots.front(), ids, calibrator.displayPoints[channel], calibrator.cameraPoints[channel]);
      pairs = calibrator.displayPoints[channel].size();
    }
  }
  state.counters["pairs_per_channel"] = double(pairs);
  if (!ok) state.SkipWithError("the photographs could not be read");
}
BENCHMARK(BM_BitCodeCal_ExtractAndDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BitCodeCal_SolveAndInvert(benchmark::State& state) {
  const RenderedScene& rendered = renderedScene();
  const CaptureSet& set = rendered.set;
  CameraIntrinsics camera;
  DotPattern pattern;
  bool ok = set.ok && readCamera(set, camera) && readPattern(set, pattern);
  DisplayCalibrator calibrator = MakeDisplayCalibrator(pattern.width, pattern.height, camera, set.params, 0);
  if (ok) {
    QuietStdout quiet;
    ok = IdentifyChannelDots(calibrator, set.images, pattern);
  }
  for (auto _ : state) {
    QuietStdout quiet;
    EyeConfig eye;
    ok = ok && SolveDisplayModel(calibrator, eye, "") && InvertDistortionModel(eye.distortion, eye.inverse_distortion);
  }
  if (!ok) state.SkipWithError("the calibration failed");
}
BENCHMARK(BM_BitCodeCal_SolveAndInvert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Starts this program again, in the mode and with the thread setting given,
// on the rendered capture set, and waits for it; true when it succeeded.
bool runInOwnProcess(const CaptureSet& set, const char* mode, int threads) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string variable = std::string(kChildRunVariable) + "=" + set.root;
  const std::string threadsVariable = std::string(kChildThreadsVariable) + "=" + std::to_string(threads);
  const std::string modeVariable = std::string(kChildModeVariable) + "=" + mode;
  const std::string filter = "--benchmark_filter=BM_BitCodeCal_[A-Za-z]*InThisProcess";
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
  environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(const_cast<char*>(threadsVariable.c_str()));
  environment.push_back(const_cast<char*>(modeVariable.c_str()));
  environment.push_back(nullptr);
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()),
                  const_cast<char*>("--benchmark_format=json"), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = 0;
  const bool ok = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environment.data()) == 0 &&
                  waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

void BM_BitCodeCal_PeakMemory(benchmark::State& state) {
  const CaptureSet& set = renderedScene().set;
  bool ok = set.ok;
  double peakMiB = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    ok = resetHmd(set) && ok;
    state.ResumeTiming();
    ok = runInOwnProcess(set, "run", int(state.range(0))) && ok;
    state.PauseTiming();
    // The child's ru_maxrss would count the pages it shared with this process
    // before it started again; it reports the high-water mark of its own.
    peakMiB = std::atof(readTextFile(set.root + "/peak_kib.txt").c_str()) / 1024.0;
    state.ResumeTiming();
  }
  state.counters["peak_rss_MiB"] = peakMiB;
  if (!ok) state.SkipWithError("the run in its own process failed");
}
BENCHMARK(BM_BitCodeCal_PeakMemory)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Pairs of whole processes, one right after the other: decoding the
// photographs on every thread, then the whole run on the benchmark's thread
// setting. Both are this program started again, so both pay the same
// start-up (loading the image library's codecs and the rest).
void BM_BitCodeCal_ProcessAgainstDecoding(benchmark::State& state) {
  constexpr int kPairs = 5;
  const CaptureSet& set = renderedScene().set;
  bool ok = set.ok;
  std::vector<double> decodeTimes, runTimes, ratios;
  for (auto _ : state) {
    double total = 0.0;
    for (int pair = 0; pair < kPairs && ok; ++pair) {
      auto start = std::chrono::steady_clock::now();
      ok = runInOwnProcess(set, "decode", allThreads());
      decodeTimes.push_back(secondsSince(start));
      ok = resetHmd(set) && ok;
      start = std::chrono::steady_clock::now();
      ok = runInOwnProcess(set, "run", int(state.range(0))) && ok;
      runTimes.push_back(secondsSince(start));
      ratios.push_back(runTimes.back() / decodeTimes.back());
      total += decodeTimes.back() + runTimes.back();
    }
    state.SetIterationTime(total);
  }
  if (!ok || ratios.empty()) {
    state.SkipWithError("a process failed");
    return;
  }
  setPairCounters(state, decodeTimes, runTimes, ratios);
}
BENCHMARK(BM_BitCodeCal_ProcessAgainstDecoding)->Arg(1)->Arg(2)->Arg(8)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The process's peak resident memory in KiB (VmHWM), as text.
std::string peakResidentKiB() {
  std::ifstream status("/proc/self/status");  // a file without a size: read line by line
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 6, "VmHWM:") == 0) return std::to_string(std::strtoll(line.c_str() + 6, nullptr, 10));
  }
  return "0";
}

// Only in a process started by runInOwnProcess in mode "run": one whole run
// on the capture set it names, then its peak memory into "peak_kib.txt"
// there. A failed run ends the process with status 1.
void BM_BitCodeCal_OneRunInThisProcess(benchmark::State& state) {
  CaptureSet set(std::getenv(kChildRunVariable));
  if (!set.readInputs()) std::exit(1);
  if (const char* threads = std::getenv(kChildThreadsVariable)) cv::setNumThreads(std::atoi(threads));
  for (auto _ : state) {
    if (!RunBitCodeCalibration(set.params, set.images, set.images, set.output, set.hmd, "left")) std::exit(1);
  }
  if (!writeTextFile(set.root + "/peak_kib.txt", peakResidentKiB())) std::exit(1);
}
// Only in a process started by runInOwnProcess in mode "decode": the
// photographs of the capture set it names decoded on every thread; status 1
// when one cannot be.
void BM_BitCodeCal_DecodeInThisProcess(benchmark::State& state) {
  CaptureSet set(std::getenv(kChildRunVariable));
  DotPattern pattern;
  if (!readPattern(set, pattern)) std::exit(1);
  const std::vector<std::string> paths = photographPaths(set, pattern.dots.size());
  for (auto _ : state) {
    if (!decodeOnAllThreads(paths)) std::exit(1);
  }
}

bool childModeIs(const char* mode) {
  const char* set = std::getenv(kChildModeVariable);
  return std::getenv(kChildRunVariable) && set && std::string(set) == mode;
}

const int kChildRunRegistered =
    childModeIs("run")
        ? (benchmark::RegisterBenchmark("BM_BitCodeCal_OneRunInThisProcess", BM_BitCodeCal_OneRunInThisProcess)
               ->Iterations(1),
           1)
        : 0;
const int kChildDecodeRegistered =
    childModeIs("decode")
        ? (benchmark::RegisterBenchmark("BM_BitCodeCal_DecodeInThisProcess", BM_BitCodeCal_DecodeInThisProcess)
               ->Iterations(1),
           1)
        : 0;

}  // namespace
