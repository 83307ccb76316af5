// The check of decoded identities against their neighbours, on a pattern of
// N dots (a jittered grid seen through a barrel lens) with 1 % of the ids
// wrong; one thread.
#include <benchmark/benchmark.h>

#include "calibration/identity_check.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

void BM_CheckDotIdentities(benchmark::State& state) {
  const int side = static_cast<int>(std::sqrt(double(state.range(0))));
  std::vector<cv::Point2d> display, camera;
  const double half = 0.5 * side * 40.0;
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      const cv::Point2d d(40.0 * column + 7.0 * std::sin(column * 1.7 + row), 40.0 * row + 7.0 * std::cos(row * 2.3));
      const cv::Point2d u = d - cv::Point2d(half, half);
      const double r2 = (u.x * u.x + u.y * u.y) / (half * half);
      display.push_back(d);
      camera.push_back(cv::Point2d(1200.0, 1000.0) + 1.1 * (1.0 - 0.1 * r2) * u);
    }
  }
  for (size_t j = 0; j + 50 < display.size(); j += 100) std::swap(display[j], display[j + 50]);
  size_t flagged = 0;
  for (auto _ : state) {
    const tessel::IdentityCheck check = tessel::CheckDotIdentities(display, camera);
    flagged = 0;
    for (const uint8_t f : check.flagged) flagged += f;
    benchmark::DoNotOptimize(flagged);
  }
  state.counters["dots"] = double(display.size());
  state.counters["flagged"] = double(flagged);
}
BENCHMARK(BM_CheckDotIdentities)->Arg(1000)->Arg(2000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
