// Time of one inverse fit of a display distortion model (progress output is
// sent to /dev/null while measuring), and of the round-trip measurement that
// checks it.
#include "distortion/inverse_model.h"
#include "distortion/inverse_round_trip.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Builds the DPOLY3 forward model that both benchmarks invert, with r2max 1.5; clamped sets
// clampR2 and comes from the benchmark argument.
tessel::Distortion_Model benchForward(bool clamped) {
  tessel::Distortion_Model forward;
  forward.type = tessel::DISTORT_DPOLY3;
  forward.coeffs[0] = -0.1;
  forward.coeffs[1] = 0.02;
  forward.r2max = 1.5;
  forward.clampR2 = clamped;
  return forward;
}

void BM_InvertDistortionModel(benchmark::State& state) {
  const tessel::Distortion_Model forward = benchForward(state.range(0) != 0);

  std::fflush(stdout);
  // Buffered output is flushed first so it still reaches the terminal, then standard output is
  // pointed at /dev/null; the saved descriptor restores it after the loop.
  const int savedStdout = dup(STDOUT_FILENO);
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, STDOUT_FILENO);
  bool ok = true;
  for (auto _ : state) {
    tessel::Distortion_Model inverse;
    // Once any fit fails, ok stays false, so one failure in any iteration marks the whole run as
    // errored.
    ok = tessel::InvertDistortionModel(forward, inverse) && ok;
    benchmark::DoNotOptimize(inverse.coeffs);
  }
  std::fflush(stdout);
  dup2(savedStdout, STDOUT_FILENO);
  close(devNull);
  close(savedStdout);
  // The error is raised only after standard output is restored.
  if (!ok) state.SkipWithError("the inverse fit failed");
}
// Argument 0 times the unclamped model, 1 the clamped one.
BENCHMARK(BM_InvertDistortionModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The measurement alone, on the inverse of the clamped model.
void BM_MeasureInverseRoundTrip(benchmark::State& state) {
  const tessel::Distortion_Model forward = benchForward(true);
  tessel::Distortion_Model inverse;
  std::fflush(stdout);
  const int savedStdout = dup(STDOUT_FILENO);
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, STDOUT_FILENO);
  // The inverse is fitted once, before the timed loop and with output silenced, so only the
  // round-trip measurement is timed.
  const bool ok = tessel::InvertDistortionModel(forward, inverse);
  std::fflush(stdout);
  dup2(savedStdout, STDOUT_FILENO);
  close(devNull);
  close(savedStdout);
  if (!ok) {
    state.SkipWithError("the inverse fit failed");
    return;
  }
  for (auto _ : state) {
    const tessel::InverseRoundTrip trip = tessel::MeasureInverseRoundTrip(forward, inverse);
    benchmark::DoNotOptimize(trip.fullRadius.largest);
  }
}
BENCHMARK(BM_MeasureInverseRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
