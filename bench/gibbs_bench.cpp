// Standard-state properties of every row of the mode-1 tables at one (T, P),
// as the engine needs them at each step.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/mode.h"
#include "core/tables.h"
#include "thermo/gibbs.h"

namespace {

constexpr double kT = 1473.15, kP = 1000.0;

// The tables of mode 1, fixed once for the process.
bool modeReady() {
  static const bool ready = orv::setCalculationMode(orv::CALC_MODE_ZARVO) == 1;
  return ready;
}

// Rows whose species the evaluator can give (the probe leaves out names whose
// formulas are not available yet).
std::vector<orv::SolidTableEntry*> solidRows() {
  std::vector<orv::SolidTableEntry*> rows;
  for (int i = 0; i < orv::npc; ++i) {
    orv::SolidTableEntry& r = orv::solids[i];
    if (orv::gibbs(r.label, &r.reference, nullptr, nullptr, &r.current, kT, kP) == 1)
      rows.push_back(&r);
  }
  return rows;
}

std::vector<orv::LiquidComponent*> liquidRows() {
  std::vector<orv::LiquidComponent*> rows;
  for (int i = 0; i < orv::nlc; ++i) {
    orv::LiquidComponent& c = orv::liquid[i];
    if (orv::gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &c.current, kT, kP) == 1)
      rows.push_back(&c);
  }
  return rows;
}

void BM_GibbsAllSolidRows(benchmark::State& state) {
  if (!modeReady()) {
    state.SkipWithError("calculation mode 1 could not be set");
    return;
  }
  const std::vector<orv::SolidTableEntry*> rows = solidRows();
  for (auto _ : state) {
    for (orv::SolidTableEntry* r : rows)
      orv::gibbs(r->label, &r->reference, nullptr, nullptr, &r->current, kT, kP);
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = static_cast<double>(rows.size());
  state.counters["per_row_ns"] = benchmark::Counter(
      static_cast<double>(rows.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GibbsAllLiquidComponents(benchmark::State& state) {
  if (!modeReady()) {
    state.SkipWithError("calculation mode 1 could not be set");
    return;
  }
  const std::vector<orv::LiquidComponent*> rows = liquidRows();
  for (auto _ : state) {
    for (orv::LiquidComponent* c : rows)
      orv::gibbs(c->label, &c->reference, &c->liquidEos, &c->fusionCache, &c->current, kT, kP);
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}

}  // namespace

BENCHMARK(BM_GibbsAllSolidRows);
BENCHMARK(BM_GibbsAllLiquidComponents);
