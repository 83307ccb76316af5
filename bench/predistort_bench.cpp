// /predistort of a 3840 x 2160 picture onto two 2160 x 2160 eyes: building
// the map alone, and the whole operation against reading, one remap and
// writing alone. Peak memory: run one benchmark per process, e.g.
//   /usr/bin/time -v tessel_bench --benchmark_filter=PredistortWhole/0
// (the process also holds the baseline's map of 75 MB).
#include "display/predistortion.h"
#include "display/predistortion_map.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace tessel;

namespace {

constexpr int kEye = 2160;
constexpr int kSourceWidth = 3840;
constexpr int kSourceHeight = 2160;
constexpr float kFocalLength = 1800.0f;

// An eye as a calibration leaves it: off-centre projection, a radial
// model, a slight eye-to-head tilt.
const char* kEyeJson =
    R"({ "intrinsics": [[0.92, 0, 0.03], [0, 0.92, -0.01], [0, 0, 1]],
         "distortion": {"type": "DISTORT_DPOLY3", "coeffs": [0.21, 0.04, 0.008]},
         "eye_to_head": [[0.9998477, 0, 0.0174524], [0, 1, 0], [-0.0174524, 0, 0.9998477]] })";

// A scratch folder with the headset configuration and the input picture.
struct Scene {
  std::string dir;
  std::string config;
  std::string input;
  std::string output;

  Scene() {
    char pattern[] = "/tmp/tessel_bench_XXXXXX";
    dir = mkdtemp(pattern);
    config = dir + "/hmd.json";
    input = dir + "/in.png";
    output = dir + "/out.png";
    std::ofstream(config) << R"({ "device_class": "hmd", "device": { "eye_target_width_in_pixels": )" << kEye
                          << R"(, "eye_target_height_in_pixels": )" << kEye
                          << R"(, "num_windows": 2, "first_eye": "eEYE_LEFT", "last_eye": "eEYE_RIGHT" },
                                "tracking_to_eye_transform": [ )"
                          << kEyeJson << ", " << kEyeJson << " ] }";
    // A smooth picture with some fine texture, so that the codec has work
    // like it has on a photograph.
    cv::Mat picture(kSourceHeight, kSourceWidth, CV_8UC3);
    for (int y = 0; y < kSourceHeight; ++y)
      for (int x = 0; x < kSourceWidth; ++x)
        picture.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 255 / kSourceWidth), uchar(y * 255 / kSourceHeight),
                                                uchar(((x / 7) ^ (y / 5)) & 63));
    cv::imwrite(input, picture);
  }
  ~Scene() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

Scene& scene() {
  static Scene s;
  return s;
}

PredistortionEye benchEye() {
  PredistortionEye eye;
  eye.intrinsics = {{{0.92f, 0.0f, 0.03f}, {0.0f, 0.92f, -0.01f}, {0.0f, 0.0f, 1.0f}}};
  eye.eyeToHead = {{{0.9998477f, 0.0f, 0.0174524f}, {0.0f, 1.0f, 0.0f}, {-0.0174524f, 0.0f, 0.9998477f}}};
  eye.distortion.type = DISTORT_DPOLY3;
  eye.distortion.coeffs[0] = 0.21;
  eye.distortion.coeffs[1] = 0.04;
  eye.distortion.coeffs[2] = 0.008;
  return eye;
}

// Range 0: pinhole mode; 1: the picture posed 2 m in front, 3 m wide.
PredistortionView benchView(int mode) {
  PredistortionView view;
  view.sourceWidth = kSourceWidth;
  view.sourceHeight = kSourceHeight;
  view.focalLength = kFocalLength;
  if (mode == 1) {
    view.imagePose = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -2};
    view.imageWidth = 3.0;
    view.ipd = 0.064;
  }
  return view;
}

void PredistortMap(benchmark::State& state) {
  const PredistortionEye eyes[2] = {benchEye(), benchEye()};
  const PredistortionView view = benchView(int(state.range(0)));
  cv::Mat map;
  for (auto _ : state) {
    buildPredistortionMapForEyes(map, eyes, kEye, kEye, view);
    benchmark::DoNotOptimize(map.data);
  }
  state.SetItemsProcessed(state.iterations() * 2LL * kEye * kEye);
}
BENCHMARK(PredistortMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The operation's own lines go to /dev/null while it runs.
struct QuietStdout {
  int saved;
  QuietStdout() {
    std::fflush(stdout);
    saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

// What the operation cannot avoid: reading the input, one remap with a map
// of the output's size (built beforehand), writing the output.
void readRemapWrite(const Scene& s, const cv::Mat& map) {
  const cv::Mat input = cv::imread(s.input, cv::IMREAD_UNCHANGED);
  cv::Mat output;
  cv::remap(input, output, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
  cv::imwrite(s.output, output);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The whole operation (range 0: plain remap; 1: with the Sorrel scanout
// defaults: three channel maps and remaps), each iteration next to the
// baseline above, so that both meet the same machine load. The time
// reported is the operation's; the counters give the fastest iteration of
// each and their ratio.
void PredistortWhole(benchmark::State& state) {
  Scene& s = scene();
  const bool sorrel = state.range(0) == 1;
  const PredistortionEye eyes[2] = {benchEye(), benchEye()};
  cv::Mat map;
  buildPredistortionMapForEyes(map, eyes, kEye, kEye, benchView(0));
  double fastestBaseline = 1e300, fastestWhole = 1e300;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    readRemapWrite(s, map);
    fastestBaseline = std::min(fastestBaseline, millisecondsSince(start));
    start = std::chrono::steady_clock::now();
    {
      QuietStdout quiet;
      ViewOptions view;
      view.headsetConfigPath = s.config;
      view.headsetDefaults = sorrel;
      PredistortionOptions options;
      options.inputPath = s.input;
      options.outputPath = s.output;
      options.focalLength = kFocalLength;
      runPredistortion(view, options);
    }
    const double whole = millisecondsSince(start);
    fastestWhole = std::min(fastestWhole, whole);
    state.SetIterationTime(whole / 1000.0);
  }
  state.counters["baseline_min_ms"] = fastestBaseline;
  state.counters["whole_min_ms"] = fastestWhole;
  state.counters["ratio_of_minima"] = fastestWhole / fastestBaseline;
}
BENCHMARK(PredistortWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

}  // namespace
