// Undistortion of a 4096 x 3072 colour camera image: building the tables
// against the image library's own table builder for the same model, and the
// whole /undistort operation against reading, remapping and writing alone.
// Run with --benchmark_repetitions and --benchmark_enable_random_interleaving
// and read the "_min" rows.
#include "camera/camera_file.h"
#include "camera/camera_operations.h"
#include "camera/undistort_maps.h"
#include "support/image_files.h"

#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

using namespace tessel;

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 3072;
const char* const kCameraJson =
    "{ \"width\": 4096, \"height\": 3072, \"focal_x\": 3000, \"focal_y\": 2990, \"center_x\": 2048.3, "
    "\"center_y\": 1535.7, \"distort\": { \"type\": \"DISTORT_POLY2_TANGENT\", "
    "\"coeffs\": [-0.25, 0.08, 0.001, -0.0015] } }";

// Files of one benchmark run, in a scratch directory.
struct BenchFiles {
  std::string dir;
  std::string camera;
  CameraIntrinsics intrinsics;

  BenchFiles() {
    char pattern[] = "/tmp/tessel_bench_XXXXXX";
    dir = mkdtemp(pattern) ? pattern : "/tmp";
    camera = dir + "/camera.json";
    std::FILE* file = std::fopen(camera.c_str(), "w");
    if (file) {
      std::fputs(kCameraJson, file);
      std::fclose(file);
    }
    if (!ReadCameraIntrinsicsFile(camera, intrinsics)) std::abort();
    // A photograph-like picture: smooth shading with some texture.
    cv::Mat image(kHeight, kWidth, CV_8UC3);
    for (int y = 0; y < kHeight; ++y) {
      cv::Vec3b* row = image.ptr<cv::Vec3b>(y);
      for (int x = 0; x < kWidth; ++x) {
        row[x] = cv::Vec3b(cv::saturate_cast<uchar>(128 + 90 * std::sin(x * 0.01) + (x * 7 + y * 13) % 11),
                           cv::saturate_cast<uchar>(128 + 90 * std::cos(y * 0.013) + (x * 3 + y * 5) % 9),
                           cv::saturate_cast<uchar>(128 + 90 * std::sin((x + y) * 0.007)));
      }
    }
    cv::imwrite(input(".png"), image);
    cv::imwrite(input(".jpg"), image);
  }
  ~BenchFiles() {
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  }
  std::string input(const char* extension) const { return dir + "/in" + extension; }
  std::string output(const char* extension) const { return dir + "/out" + extension; }
};

const BenchFiles& files() {
  static const BenchFiles instance;
  return instance;
}

// The machine is shared: the fastest repetition is the figure least
// disturbed by other work.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// First argument of the image benchmarks: 0 PNG, 1 JPEG.
const char* extensionOf(const benchmark::State& state) { return state.range(0) == 0 ? ".png" : ".jpg"; }

// The library's model: the same focal lengths and coefficients, the new
// camera matrix at the tool's undistorted centre.
void libraryMaps(cv::Mat& map1, cv::Mat& map2) {
  const CameraIntrinsics& camera = files().intrinsics;
  const cv::Matx33d cameraMatrix(camera.focal_x, 0, distortedCenterX(camera), 0, camera.focal_y,
                                 distortedCenterY(camera), 0, 0, 1);
  const cv::Matx33d newCameraMatrix(camera.focal_x, 0, camera.center_x, 0, camera.focal_y, camera.center_y, 0, 0, 1);
  const double* k = camera.distort.coeffs;
  cv::initUndistortRectifyMap(cameraMatrix, cv::Vec4d(k[0], k[1], k[2], k[3]), cv::noArray(), newCameraMatrix,
                              cv::Size(camera.undist_width, camera.undist_height), CV_16SC2, map1, map2);
}

// Argument: the image library's thread count for its parallel loops (0: its
// default, every core).
struct LibraryThreads {
  explicit LibraryThreads(const benchmark::State& state) {
    const int threads = int(state.range(0));
    cv::setNumThreads(threads > 0 ? threads : -1);
  }
  ~LibraryThreads() { cv::setNumThreads(-1); }
};

void BM_UndistortSetup(benchmark::State& state) {
  const LibraryThreads threads(state);
  const CameraIntrinsics& camera = files().intrinsics;
  for (auto _ : state) {
    UndistortMaps maps = undistort_setup(camera, camera.undist_width, camera.undist_height);
    benchmark::DoNotOptimize(maps.xy.data);
  }
  state.counters["undist_width"] = camera.undist_width;
  state.counters["undist_height"] = camera.undist_height;
}
BENCHMARK(BM_UndistortSetup)->Arg(1)->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", fastest);

void BM_LibraryInitUndistortRectifyMap(benchmark::State& state) {
  const LibraryThreads threads(state);
  for (auto _ : state) {
    cv::Mat map1, map2;
    libraryMaps(map1, map2);
    benchmark::DoNotOptimize(map1.data);
  }
}
BENCHMARK(BM_LibraryInitUndistortRectifyMap)->Arg(1)->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", fastest);

// The operation prints two lines per run; they go to /dev/null here.
void BM_UndistortOperation(benchmark::State& state) {
  const char* extension = extensionOf(state);
  std::fflush(stdout);
  const int savedStdout = dup(1);
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, 1);
  bool ok = true;
  for (auto _ : state) {
    ok = runUndistortOperation(files().camera, files().input(extension), files().output(extension)) && ok;
  }
  std::fflush(stdout);
  dup2(savedStdout, 1);
  close(savedStdout);
  close(devNull);
  if (!ok) state.SkipWithError("the operation failed");
}
BENCHMARK(BM_UndistortOperation)->Arg(0)->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", fastest);

// Reading, remapping through ready tables and writing: the floor for the
// operation. Second argument: 0 writes with cv::imwrite, 1 with the tool's
// image writer (encoding in memory, then an atomic replacement of the file),
// which shows what the operation's own steps cost beyond the writer.
void BM_ReadRemapWrite(benchmark::State& state) {
  const char* extension = extensionOf(state);
  const bool toolWriter = state.range(1) != 0;
  cv::Mat map1, map2;
  libraryMaps(map1, map2);
  for (auto _ : state) {
    const cv::Mat input = cv::imread(files().input(extension), cv::IMREAD_COLOR);
    cv::Mat output;
    cv::remap(input, output, map1, map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    if (toolWriter) {
      writeImageFile(files().output(extension), output);
    } else {
      cv::imwrite(files().output(extension), output);
    }
  }
}
BENCHMARK(BM_ReadRemapWrite)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", fastest);

}  // namespace
