// The ordered-species liquid of mode 0 against the regular-solution liquid of
// mode 1 in the same run, on a carbonated hydrous basalt: the ordering solve
// cached, for a new composition and for a new temperature, and the liquid
// calls of one engine iteration (activities with their derivatives, Gibbs
// energy with every derivative). The process runs in mode 0; the mode-1
// figures switch the calculation mode around their loop (the two liquids have
// the same components, so one composition serves both).
#include <benchmark/benchmark.h>

#include "bench/liquid_bench_support.h"
#include "core/mode.h"
#include "liquid/liquid_yrvane.h"

namespace {

bool modeReady() {
  static const bool ready = orv::setCalculationMode(orv::CALC_MODE_YRVANE) == 1;
  return ready;
}

void order(benchmark::State& state, orv::bench::OrderCall call) {
  if (!modeReady()) return state.SkipWithError("calculation mode 0 not available");
  orv::bench::orderLoop(state, orv::yrvaneLiquidModel(), call);
}
BENCHMARK_CAPTURE(order, cached, orv::bench::OrderCall::cached);
BENCHMARK_CAPTURE(order, newComposition, orv::bench::OrderCall::newComposition);
BENCHMARK_CAPTURE(order, newTemperature, orv::bench::OrderCall::newTemperature);

void actLiq7(benchmark::State& state, int mode, bool newComposition) {
  if (!modeReady()) return state.SkipWithError("calculation mode 0 not available");
  orv::bench::activitiesLoop(state, mode, newComposition);
}
BENCHMARK_CAPTURE(actLiq7, mode0_cached, orv::CALC_MODE_YRVANE, false);
BENCHMARK_CAPTURE(actLiq7, mode0_newComposition, orv::CALC_MODE_YRVANE, true);
BENCHMARK_CAPTURE(actLiq7, mode1, orv::CALC_MODE_ZARVO, true);

void gmixLiq(benchmark::State& state, int mask, int mode, bool newComposition) {
  if (!modeReady()) return state.SkipWithError("calculation mode 0 not available");
  orv::bench::gibbsLoop(state, mask, mode, newComposition);
}
// Every derivative (mask 15), and the engine's request: G, gradient, Hessian (mask 7).
BENCHMARK_CAPTURE(gmixLiq, all_mode0_cached, 15, orv::CALC_MODE_YRVANE, false);
BENCHMARK_CAPTURE(gmixLiq, all_mode0_newComposition, 15, orv::CALC_MODE_YRVANE, true);
BENCHMARK_CAPTURE(gmixLiq, all_mode1, 15, orv::CALC_MODE_ZARVO, true);
BENCHMARK_CAPTURE(gmixLiq, engine_mode0_newComposition, 7, orv::CALC_MODE_YRVANE, true);
BENCHMARK_CAPTURE(gmixLiq, engine_mode1, 7, orv::CALC_MODE_ZARVO, true);

}  // namespace
