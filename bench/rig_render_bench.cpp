// Rendering the rig's default scene: 1000 dots on a 1440 x 1600 eye, a
// 2448 x 2048 camera, three channels of 13 photographs each, realistic
// noise. In memory (frames discarded) and as the directory render writes
// (PNG files included).
#include <benchmark/benchmark.h>

#include "rig/rig_directory.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void BM_RigRenderDefaultSceneInMemory(benchmark::State& state) {
  const tessel::RigScene scene = tessel::defaultRigScene();
  const tessel::RigRenderOptions options;
  // The dot plan is built once before the loop, so the in-memory timing covers only rendering the
  // frames.
  const tessel::RigDotPlan plan = tessel::planRigDots(scene.pattern, options);
  for (auto _ : state) {
    // Channels 0, 1 and 2 are rendered; the callback keeps each image's data from being optimised
    // away and returns true for every frame.
    const bool ok = tessel::renderRigFrames(scene, options, plan, {0, 1, 2},
                                            [](int, int32_t, const cv::Mat& image) {
                                              benchmark::DoNotOptimize(image.data);
                                              return true;
                                            });
    // A failed render reports the run as skipped with this message.
    if (!ok) state.SkipWithError("rendering failed");
  }
}
BENCHMARK(BM_RigRenderDefaultSceneInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RigRenderDefaultSceneDirectory(benchmark::State& state) {
  const tessel::RigScene scene = tessel::defaultRigScene();
  // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array; it returns null
  // when no directory can be made.
  char pattern[] = "/tmp/tessel_rig_bench_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string directory = made;
  // Every iteration writes into the same scratch directory, with default render options and
  // calibration setup.
  for (auto _ : state) {
    if (!tessel::writeRigDirectory(scene, tessel::RigRenderOptions(), tessel::RigCalibrationSetup(), directory)) {
      state.SkipWithError("rendering failed");
    }
  }
  // The directory is removed after timing; a failed removal is only reported on stderr, and the
  // benchmark result stands.
  const std::string remove = "rm -rf '" + directory + "'";
  if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", directory.c_str());
}
BENCHMARK(BM_RigRenderDefaultSceneDirectory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
