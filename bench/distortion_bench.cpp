// Throughput of DistortPoint per model kind, in double and single precision,
// over a grid of points covering a panel of width 2 (the remap-table case).
#include "distortion/distort_point.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tessel;

namespace {

constexpr int kGrid = 256;  // kGrid x kGrid points per iteration

template <typename T>
void distortGrid(benchmark::State& state) {
  const Distortion_Type type = Distortion_Type(state.range(0));
  T coeffs[16] = {T(0.1), T(0.02), T(0.01), T(0.05), T(0.005), T(1.1), T(0.9), T(0.03),
                  T(0.04), T(0.05), T(0.06)};
  if (type == DISTORT_BSPLINE) {
    for (int i = 0; i < 8; ++i) coeffs[i] = T(1.0 + 0.01 * i);
  }
  const T center[2] = {T(0.01), T(-0.02)};
  std::vector<T> xs(kGrid), ys(kGrid);
  for (int i = 0; i < kGrid; ++i) {
    xs[i] = T(-1.0 + 2.0 * i / (kGrid - 1));
    ys[i] = T(-1.2 + 2.4 * i / (kGrid - 1));
  }
  for (auto _ : state) {
    T sum = T(0);
    for (int row = 0; row < kGrid; ++row) {
      for (int col = 0; col < kGrid; ++col) {
        T x = xs[col], y = ys[row];
        DistortPoint(type, 8, true, x, y, coeffs, center, 1.5);
        sum += x + y;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
  state.SetLabel(DistortionTypeToString(type));
}

void everyKind(benchmark::internal::Benchmark* b) {
  for (int type = DISTORT_POLY2_TANGENT; type <= DISTORT_BSPLINE; ++type) b->Arg(type);
}

BENCHMARK_TEMPLATE(distortGrid, double)->Apply(everyKind);
BENCHMARK_TEMPLATE(distortGrid, float)->Apply(everyKind);

}  // namespace
