// The volatile-bearing liquids of calculation modes 3 and 4 against mode 1's,
// in one process with mode 4's tables (the three liquids have the same 19
// components, so one basalt with 0.2 % water and 0.1 % CO2 serves all): the
// ordering solve cached, for a new composition and for a new temperature on
// every call, and the liquid calls of one engine iteration. One equilibrium
// of the basalt in each mode is in engine_bench (run once per mode).
#include <benchmark/benchmark.h>

#include "bench/liquid_bench_support.h"
#include "core/mode.h"
#include "liquid/liquid_volatile.h"

namespace {

bool modeReady() {
  static const bool ready = orv::setCalculationMode(orv::CALC_MODE_ZARVO_CO2_H2O) == 1;
  return ready;
}

void order(benchmark::State& state, int mode, orv::bench::OrderCall call) {
  if (!modeReady()) return state.SkipWithError("calculation mode 4 not available");
  orv::OrderedLiquid& model =
      mode == orv::CALC_MODE_ZARVO_CO2 ? orv::zarvoAndCO2LiquidModel() : orv::zarvoAndCO2_H2OLiquidModel();
  orv::bench::orderLoop(state, model, call);
}
BENCHMARK_CAPTURE(order, mode4_cached, orv::CALC_MODE_ZARVO_CO2_H2O, orv::bench::OrderCall::cached);
BENCHMARK_CAPTURE(order, mode4_newComposition, orv::CALC_MODE_ZARVO_CO2_H2O, orv::bench::OrderCall::newComposition);
BENCHMARK_CAPTURE(order, mode4_newTemperature, orv::CALC_MODE_ZARVO_CO2_H2O, orv::bench::OrderCall::newTemperature);
BENCHMARK_CAPTURE(order, mode3_cached, orv::CALC_MODE_ZARVO_CO2, orv::bench::OrderCall::cached);
BENCHMARK_CAPTURE(order, mode3_newComposition, orv::CALC_MODE_ZARVO_CO2, orv::bench::OrderCall::newComposition);
BENCHMARK_CAPTURE(order, mode3_newTemperature, orv::CALC_MODE_ZARVO_CO2, orv::bench::OrderCall::newTemperature);

void actLiq7(benchmark::State& state, int mode, bool newComposition) {
  if (!modeReady()) return state.SkipWithError("calculation mode 4 not available");
  orv::bench::activitiesLoop(state, mode, newComposition);
}
BENCHMARK_CAPTURE(actLiq7, mode4_cached, orv::CALC_MODE_ZARVO_CO2_H2O, false);
BENCHMARK_CAPTURE(actLiq7, mode4_newComposition, orv::CALC_MODE_ZARVO_CO2_H2O, true);
BENCHMARK_CAPTURE(actLiq7, mode3_newComposition, orv::CALC_MODE_ZARVO_CO2, true);
BENCHMARK_CAPTURE(actLiq7, mode1, orv::CALC_MODE_ZARVO, true);

// The engine's request: G, gradient and Hessian (mask 7).
void gmixLiq(benchmark::State& state, int mode, bool newComposition) {
  if (!modeReady()) return state.SkipWithError("calculation mode 4 not available");
  orv::bench::gibbsLoop(state, 7, mode, newComposition);
}
BENCHMARK_CAPTURE(gmixLiq, mode4_cached, orv::CALC_MODE_ZARVO_CO2_H2O, false);
BENCHMARK_CAPTURE(gmixLiq, mode4_newComposition, orv::CALC_MODE_ZARVO_CO2_H2O, true);
BENCHMARK_CAPTURE(gmixLiq, mode3_newComposition, orv::CALC_MODE_ZARVO_CO2, true);
BENCHMARK_CAPTURE(gmixLiq, mode1, orv::CALC_MODE_ZARVO, true);

}  // namespace
