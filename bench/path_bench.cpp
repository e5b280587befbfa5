// Isobaric paths of the example basalt (1000 bars, FMQ buffer as in the
// file): 100 steps of fractional crystallisation from 1250 C down in steps of
// 2 C, and its equilibrium line of 50 points from 1245 C to 1000 C in steps of
// 5 C, each point's run from the last. Each reports the engine calls of its
// points' runs: the mean and the slowest.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "app/menu.h"
#include "app/path_execution.h"
#include "app/single_calculation.h"
#include "app/startup.h"
#include "console_bench_support.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "phases/register_phases.h"

namespace {

using namespace orv;
using orv::bench::quietly;

bool modeReady() {
  static const bool ready = [] {
    const bool ok = setCalculationMode(CALC_MODE_ZARVO) == 1;
    registerPhaseModels();
    return ok;
  }();
  return ready;
}

void runPath(benchmark::State& state, double tStart, double tStop, double tInc, int steps, bool fractionate) {
  if (!modeReady()) {
    state.SkipWithError("calculation mode not set");
    return;
  }
  modeFlag = 2;
  int points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    destroyTovrinStateStructure(previousTovrinState);
    previousTovrinState = nullptr;
    if (quietly([] { return menu_option1(ORV_EXAMPLES "/morb-vg2.zarvo"); }) != 1) {
      state.SkipWithError("example not read");
      return;
    }
    menu_option2(tStart, tStop, tInc, 1000.0, 1000.0, 0.0);
    if (fractionate) {
      tovrinState->fracSolids = 1;
      tovrinState->fracCoeffSolid = std::make_shared<std::vector<double>>(static_cast<std::size_t>(npc), 1.0);
    }
    tovrinState->outputMode = OUTPUT_NONE;
    resetEngineCallCount();
    state.ResumeTiming();
    points = quietly([steps] { return ostrel_1ph(1, 0, steps, 0); });
  }
  state.counters["points"] = points;
  const EngineCallCount& calls = engineCallCount();
  if (calls.runs > 0) {
    state.counters["calls_mean"] = static_cast<double>(calls.calls) / static_cast<double>(calls.runs);
    state.counters["calls_slowest"] = calls.most;
    // The trials from the melt of the whole rock apart: each a run from the
    // liquid's cost, made where a point's levellings do not settle its choice.
    state.counters["melt_trial_calls"] = static_cast<double>(calls.meltTrialCalls);
    state.counters["calls_slowest_besides_melt_trial"] = calls.mostBesidesTheMeltTrial;
    // Every trial's calls, the melt's among them: the cost of the choice.
    state.counters["trial_calls"] = static_cast<double>(calls.trialCalls);
  }
  if (points != steps) state.SkipWithError("the path ended before its last point");
}

void BM_FractionalCrystallisationPath(benchmark::State& state) { runPath(state, 1250.0, 900.0, 2.0, 100, true); }
void BM_EquilibriumLine(benchmark::State& state) { runPath(state, 1245.0, 1000.0, 5.0, 50, false); }
BENCHMARK(BM_FractionalCrystallisationPath)->Unit(benchmark::kMillisecond)->Iterations(orv::bench::iterations());
BENCHMARK(BM_EquilibriumLine)->Unit(benchmark::kMillisecond)->Iterations(orv::bench::iterations());

}  // namespace
