// Dart-throwing generation time on a 2160 x 2160 display, progress lines
// not printed.
#include <benchmark/benchmark.h>

#include "dots/dart_throwing.h"

namespace {

// A fresh pattern each iteration, so every throw starts from no dots rather than adding to the
// previous run's.
void BM_ThrowDarts(benchmark::State& state) {
  const int32_t side = 2160;
  const int32_t count = static_cast<int32_t>(state.range(0));
  const float margin = tessel::dotPatternMargin(side, side);
  for (auto _ : state) {
    tessel::DotPattern pattern;
    benchmark::DoNotOptimize(tessel::throwDarts(pattern, side, side, count, margin, nullptr));
    tessel::sortDotsByCentreDistance(pattern);
    benchmark::DoNotOptimize(pattern.dots.data());
  }
}
// Each argument is the dot count passed to throwDarts; times are reported in milliseconds.
BENCHMARK(BM_ThrowDarts)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
