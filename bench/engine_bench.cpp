// One equilibrium of a hydrous basalt at fixed T and P: from its
// superliquidus liquid, and from a subsolidus norm; and of the basalt with
// water and CO2 past fluid saturation. Then the example basalt
// (examples/morb-vg2.zarvo, 1 kbar, its buffer) as the console computes it:
// all liquid at 1300 C, and at 1100 C from its liquid and from the norm. The
// calculation mode is the one ORVENTALIS_CALC_MODE names (mode 1 when unset):
// one run per mode compares them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/single_calculation.h"
#include "app/startup.h"
#include "console_bench_support.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/subsolidus_norm.h"
#include "engine/tovrin.h"
#include "phases/register_phases.h"

namespace {

using namespace orv;
using orv::bench::quietly;

constexpr double kT = 1473.15, kP = 1000.0;

bool modeReady() {
  static const bool ready = [] {
    const int mode = calcModeFromEnvironment();
    const bool ok = setCalculationMode(mode != 0 ? mode : CALC_MODE_ZARVO) == 1;
    registerPhaseModels();
    return ok;
  }();
  return ready;
}

// Grams of oxides of a tholeiitic basalt with `h2o` g water and `co2` g CO2.
TovrinState* basalt(bool asLiquid, double h2o = 1.0, double co2 = 0.0) {
  struct Grams {
    const char* oxide;
    double grams;
  };
  const Grams rock[] = {{"SiO2", 48.68}, {"TiO2", 1.01}, {"Al2O3", 17.64}, {"Fe2O3", 0.89}, {"Cr2O3", 0.0425},
                        {"FeO", 7.59},   {"MnO", 0.17},  {"MgO", 9.10},    {"CaO", 12.45},  {"Na2O", 2.65},
                        {"K2O", 0.03},   {"P2O5", 0.08}, {"H2O", h2o},   {"CO2", co2}};
  TovrinState* s = createTovrinState();
  s->T = kT;
  s->P = kP;
  s->outputMode = OUTPUT_TXT;
  std::fill(s->bulkComp.begin(), s->bulkComp.end(), 0.0);
  std::fill(s->liquidComp[0].begin(), s->liquidComp[0].end(), 0.0);
  for (const Grams& g : rock)
    for (int o = 0; o < nc; ++o)
      if (std::string(bulkSystem[o].label) == g.oxide) s->bulkComp[o] = g.grams / bulkSystem[o].mw;
  if (asLiquid) {
    for (int o = 0; o < nc; ++o)
      for (int j = 0; j < nlc; ++j) s->liquidComp[0][j] += s->bulkComp[o] * bulkSystem[o].liqStoich[j];
    s->liquidMass = liquidGrams(s->liquidComp[0].data());
  }
  return s;
}

void runEquilibrium(benchmark::State& bs, bool fromNorm, double h2o = 1.0, double co2 = 0.0) {
  if (!modeReady()) {
    bs.SkipWithError("calculation mode not set");
    return;
  }
  int status = -1, failed = STATUS_RUN_OK, phases = 0;
  for (auto _ : bs) {
    bs.PauseTiming();
    TovrinState* s = basalt(!fromNorm, h2o, co2);
    tovrinState = s;
    bs.ResumeTiming();
    if (fromNorm && !kuvNorm()) {
      bs.SkipWithError("the norm needs phases without a model in this build");
      tovrinState = nullptr;
      destroyTovrinStateStructure(s);
      return;
    }
    int calls = 0;
    while (!tovrin() && ++calls < kTovrinCallBudget) {
    }
    if (calls >= kTovrinCallBudget) tovrinAbandonRun();
    status = zarvoStatus;
    if (status != STATUS_RUN_OK && failed == STATUS_RUN_OK) failed = status;
    bs.PauseTiming();
    phases = 0;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE) phases += s->nSolidInstances[static_cast<std::size_t>(k)];
    tovrinState = nullptr;
    destroyTovrinStateStructure(s);
    bs.ResumeTiming();
  }
  bs.counters["status"] = status;
  bs.counters["solids"] = phases;  // phase instances besides the liquid, the fluid among them
  // A run that fails is no measure of the engine's speed.
  if (failed != STATUS_RUN_OK) bs.SkipWithError(("a run ended with status " + std::to_string(failed)).c_str());
}

void BM_EquilibriumFromLiquid(benchmark::State& bs) { runEquilibrium(bs, false); }
void BM_EquilibriumFromNorm(benchmark::State& bs) { runEquilibrium(bs, true); }
BENCHMARK(BM_EquilibriumFromLiquid)->Unit(benchmark::kMillisecond)->Iterations(orv::bench::iterations());
BENCHMARK(BM_EquilibriumFromNorm)->Unit(benchmark::kMillisecond)->Iterations(orv::bench::iterations());

// 4 % water and 0.2 % CO2 from the liquid: a fluid exsolves (beside olivine
// at this T and P, in modes 1 and 4).
void BM_EquilibriumFluidSaturated(benchmark::State& bs) { runEquilibrium(bs, false, 4.0, 0.2); }
BENCHMARK(BM_EquilibriumFluidSaturated)->Unit(benchmark::kMillisecond)->Iterations(orv::bench::iterations());

// The example read afresh and computed once at tC from `guess`, as the
// console's single calculation does.
void runExample(benchmark::State& bs, double tC, int guess) {
  if (!modeReady()) {
    bs.SkipWithError("calculation mode not set");
    return;
  }
  int ok = 0, failures = 0, phases = 0;
  for (auto _ : bs) {
    bs.PauseTiming();
    if (quietly([] { return menu_option1(ORV_EXAMPLES "/morb-vg2.zarvo"); }) != 1) {
      bs.SkipWithError("example not read");
      return;
    }
    menu_option2(tC, tC, 0.0, 1000.0, 1000.0, 0.0);
    bs.ResumeTiming();
    ok = quietly([guess] { return ostrel_0ph(guess); });
    bs.PauseTiming();
    if (ok != 1) ++failures;
    phases = 0;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE) phases += tovrinState->nSolidInstances[static_cast<std::size_t>(k)];
    bs.ResumeTiming();
  }
  bs.counters["ok"] = ok;
  bs.counters["solids"] = phases;
  if (failures > 0) bs.SkipWithError("the single calculation failed");
}

void BM_ExampleAllLiquid1300(benchmark::State& bs) { runExample(bs, 1300.0, GUESS_CURRENT_T); }
void BM_ExampleFromLiquid1100(benchmark::State& bs) { runExample(bs, 1100.0, GUESS_CURRENT_T); }
void BM_ExampleFromNorm1100(benchmark::State& bs) { runExample(bs, 1100.0, GUESS_NORM); }
BENCHMARK(BM_ExampleAllLiquid1300)->Unit(benchmark::kMillisecond)->Iterations(orv::bench::iterations());
BENCHMARK(BM_ExampleFromLiquid1100)->Unit(benchmark::kMillisecond)->Iterations(orv::bench::iterations());
BENCHMARK(BM_ExampleFromNorm1100)->Unit(benchmark::kMillisecond)->Iterations(orv::bench::iterations());

}  // namespace
