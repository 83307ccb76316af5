// /bitcodeimages for a dart-throwing pattern of 1000 dots on a 2160 x 2160
// eye (72 frames of 4320 x 2160, dot diameter 10) against the floor: the
// same frames drawn and written by the image library's own writer
// (cv::imwrite) on every thread. Argument: the image library's thread
// setting (cv::setNumThreads), which the tool's parallel work follows.
// Run with --benchmark_repetitions and read the "_min" rows.
#include "dots/bit_code.h"
#include "dots/bitcode_images.h"
#include "dots/dart_throwing.h"
#include "dots/dot_drawing.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tessel;

constexpr int32_t kSide = 2160;
constexpr int32_t kDots = 1000;
constexpr int32_t kDiameter = 10;

struct Scratch {
  std::string dir;
  DotPattern pattern;

  Scratch() {
    char name[] = "/tmp/tessel_bitcodeimages_bench_XXXXXX";
    dir = mkdtemp(name) ? name : "/tmp";
    throwDarts(pattern, kSide, kSide, kDots, dotPatternMargin(kSide, kSide), nullptr);
    sortDotsByCentreDistance(pattern);
  }
  ~Scratch() {
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  }
};

const Scratch& scratch() {
  static const Scratch instance;
  return instance;
}

double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// The image library's thread setting for the benchmark's duration.
struct LibraryThreads {
  explicit LibraryThreads(int threads) { cv::setNumThreads(threads); }
  ~LibraryThreads() { cv::setNumThreads(-1); }
};

int allThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

void BM_BitCodeImages(benchmark::State& state) {
  const LibraryThreads threads(int(state.range(0)));
  const Scratch& files = scratch();
  bool ok = true;
  std::fflush(stdout);
  const int savedStdout = dup(1);
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, 1);
  for (auto _ : state) ok = renderBitCodeImages(files.pattern, files.dir + "/tool", kDiameter) && ok;
  std::fflush(stdout);
  dup2(savedStdout, 1);
  close(savedStdout);
  close(devNull);
  if (!ok) state.SkipWithError("the images could not be written");
}
BENCHMARK(BM_BitCodeImages)->Arg(1)->Arg(2)->Arg(8)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

// The same 72 frames drawn into fresh black images and written with
// cv::imwrite, spread over every thread.
void BM_BitCodeImagesLibraryFloor(benchmark::State& state) {
  const LibraryThreads threads(allThreads());
  const Scratch& files = scratch();
  const DotPattern& pattern = files.pattern;
  const float radius = dotRadius(kDiameter);
  const int32_t nbits = bitCodeBitCount(pattern.dots.size());
  const int frames = 3 * (nbits + 2) * 2;
  const std::string dir = files.dir + "/library";
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) state.SkipWithError("no scratch directory");
  for (auto _ : state) {
    cv::parallel_for_(cv::Range(0, frames), [&](const cv::Range& range) {
      for (int k = range.start; k < range.end; ++k) {
        const int colour = k / (2 * (nbits + 2));
        const int bit = (k / 2) % (nbits + 2) - 1;
        const bool right = k % 2 == 1;
        cv::Mat frame = cv::Mat::zeros(pattern.height, 2 * pattern.width, CV_8UC3);
        for (size_t i = 0; i < pattern.dots.size(); ++i) {
          const uint32_t code = dotBitCode(uint32_t(i + 1), nbits);
          if (bit >= 0 && ((code >> bit) & 1u) == 0) continue;
          drawDot(frame, colour, pattern.dots[i].x + (right ? pattern.width : 0), pattern.height - pattern.dots[i].y,
                  radius);
        }
        cv::imwrite(dir + "/" + std::to_string(k) + ".png", frame);
      }
    }, frames);
  }
}
BENCHMARK(BM_BitCodeImagesLibraryFloor)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

}  // namespace
