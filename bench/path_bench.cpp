// A 100-step isobaric path of fractional crystallisation of the example basalt
// (1000 bars, from 1250 C down in steps of 2 C, FMQ buffer as in the file).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "app/menu.h"
#include "app/path_execution.h"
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

void BM_FractionalCrystallisationPath(benchmark::State& state) {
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
    menu_option2(1250.0, 900.0, 2.0, 1000.0, 1000.0, 0.0);
    tovrinState->fracSolids = 1;
    tovrinState->fracCoeffSolid = std::make_shared<std::vector<double>>(static_cast<std::size_t>(npc), 1.0);
    tovrinState->outputMode = OUTPUT_NONE;
    state.ResumeTiming();
    points = quietly([] { return ostrel_1ph(1, 0, 100, 0); });
  }
  state.counters["points"] = points;
  if (points != 100) state.SkipWithError("the path ended before 100 points");
}
BENCHMARK(BM_FractionalCrystallisationPath)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
