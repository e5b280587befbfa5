// Whole runs of the engine with the built phase models: a state built from a
// short description, a run to its end within a call budget, and the checks
// every converged run must pass (mass balance, zero affinity of the present
// phases, non-negative affinity of the absent ones).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/engine_state.h"
#include "engine/saturation_state.h"
#include "engine/tovrin.h"
#include "engine_fixture.h"
#include "liquid/liquid.h"
#include "phases/register_phases.h"

namespace orv::test {

// Ideal solution of N end members for rows whose own model is not built:
// only composition conversions and the admissibility test are exercised.
template <int N>
int idealTest(int mask, double, double, int, int, const char**, const char**, double* r, double* m) {
  bool ok = true;
  if (mask & 16) {
    double s = 0.0;
    for (int k = 0; k < N - 1; ++k) ok = ok && r[k] >= 0.0, s += r[k];
    ok = ok && s <= 1.0;
  }
  if (mask & 32) {
    double n = 0.0;
    for (int i = 0; i < N; ++i) ok = ok && m[i] >= 0.0, n += m[i];
    ok = ok && n > 0.0;
  }
  return ok;
}
template <int N>
void idealCon(int inp, int out, double, double, double*, double* m, double* r, double* x, double**, double***, double**,
              double****) {
  if (inp == 2 && (out & 4)) {
    double n = 0.0;
    for (int i = 0; i < N; ++i) n += m[i];
    for (int k = 0; k < N - 1; ++k) r[k] = m[k + 1] / n;
  } else if (inp == 4 && (out & 8)) {
    double s = 0.0;
    for (int k = 0; k < N - 1; ++k) x[k + 1] = r[k], s += r[k];
    x[0] = 1.0 - s;
  }
}
template <int N>
void installIdeal(int row) {
  ASSERT_EQ(solids[row].na, N);
  SolidPhaseOps ops;
  ops.test = idealTest<N>;
  ops.con = idealCon<N>;
  ops.act = fixture_solution::act;  // never called by the norm
  ops.gmix = fixture_solution::gmix;
  ops.hmix = fixture_solution::hmix;
  ops.smix = fixture_solution::smix;
  ops.cpmix = fixture_solution::cpmix;
  ops.vmix = fixture_solution::vmix;
  ops.disp = [](int, double, double, double*, char**) {};
  solids[row].ops = ops;
}

// Puts the phase rows' own operations back when a test that replaced them ends.
class RestoreOps {
 public:
  explicit RestoreOps(std::vector<int> rows) : rows_(std::move(rows)) {
    for (int k : rows_) saved_.push_back(solids[k].ops);
  }
  ~RestoreOps() {
    for (std::size_t i = 0; i < rows_.size(); ++i) solids[rows_[i]].ops = saved_[i];
  }
  RestoreOps(const RestoreOps&) = delete;
  RestoreOps& operator=(const RestoreOps&) = delete;

 private:
  std::vector<int> rows_;
  std::vector<SolidPhaseOps> saved_;
};

class EngineRunTest : public EngineStateTest {
 protected:
  EngineRunTest() : EngineStateTest(1473.15, 1000.0) {}
  // The built phase models, not the fixture solution.
  static void SetUpTestSuite() {
    fixCalculationModeFromEnvironment(1);
    registerPhaseModels();
  }
  // Liquid 0 and solids as given; only the listed phase rows allowed.
  void build(double t, double p, const std::vector<std::pair<const char*, double>>& liq,
             const std::vector<SolidAmount>& sol, const std::vector<int>& allowedRows, int liquids = 1) {
    state->T = t;
    state->P = p;
    fillState(state, liq, sol);
    state->solidsAllowed.assign(static_cast<std::size_t>(npc), 0);
    state->dropCount.assign(static_cast<std::size_t>(npc), 0);
    for (int k : allowedRows) state->solidsAllowed[static_cast<std::size_t>(phaseNumberOf(k))] = 1;
    state->liquidsAllowed = liquids;
    state->outputMode = OUTPUT_TXT;
  }
  static int run(int budget = kTovrinCallBudget) { return runEngine(budget); }
  void expectMassBalance() const { test::expectMassBalance(*state); }
  void expectStableAssemblage(double tol) const { test::expectStableAssemblage(*state, tol); }
};

// Grams of oxides put wholly into liquid 0, as the input reader does.
inline void fillLiquidFromOxides(TovrinState* s, const std::vector<std::pair<const char*, double>>& grams) {
  fillState(s, {}, {});
  double total = 0.0;
  for (auto [label, g] : grams) {
    const int o = oxideOf(label);
    const double moles = g / bulkSystem[o].mw;
    s->bulkComp[static_cast<std::size_t>(o)] = moles;
    for (int j = 0; j < nlc; ++j)
      s->liquidComp[0][static_cast<std::size_t>(j)] += moles * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
    total += g;
  }
  s->liquidMass = total;
}

// The basaltic glass of examples/morb-vg2.zarvo (Jarosewich, Nelen and
// Norberg 1980, VG-2; all iron as FeO), put wholly into the liquid as the
// input reader does.
inline void fillMorb(TovrinState* s) {
  fillLiquidFromOxides(s, {{"SiO2", 50.81}, {"TiO2", 1.85}, {"Al2O3", 14.06}, {"FeO", 11.84}, {"MnO", 0.22},
                           {"MgO", 6.71}, {"CaO", 11.12}, {"Na2O", 2.62}, {"K2O", 0.19}, {"P2O5", 0.20}});
}

}  // namespace orv::test
