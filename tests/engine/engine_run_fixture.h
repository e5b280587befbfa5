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
  // Drives one run; -1 when it did not end within the budget.
  static int run(int budget = kTovrinCallBudget) {
    for (int calls = 0; calls < budget; ++calls)
      if (tovrin()) return zarvoStatus;
    tovrinAbandonRun();
    return -1;
  }
  void expectMassBalance() const {
    const std::vector<double> ox = phaseOxides(*state);
    double norm = 0.0, diff = 0.0;
    for (int o = 0; o < nc; ++o) {
      norm += state->bulkComp[static_cast<std::size_t>(o)];
      diff += std::fabs(ox[static_cast<std::size_t>(o)] - state->bulkComp[static_cast<std::size_t>(o)]);
    }
    EXPECT_LE(diff, 1e-10 * norm);
  }
  // Affinities of the absent allowed phases are non-negative at convergence;
  // the present phases have zero affinity against liquid 0.
  void expectStableAssemblage(double tol) const {
    std::vector<double> sa(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
    evaluateSaturationState(sa.data(), la.data());
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && state->nSolidInstances[static_cast<std::size_t>(k)] == 0)
        EXPECT_GE(sa[static_cast<std::size_t>(k)], -tol) << solids[k].label;
    if (state->liquidMass == 0.0) return;
    std::vector<double> r(static_cast<std::size_t>(nlc)), mu(static_cast<std::size_t>(nlc));
    conLiq(2, 4, state->T, state->P, nullptr, state->liquidComp[0].data(), r.data(), nullptr, nullptr, nullptr, nullptr);
    actLiq(2, state->T, state->P, r.data(), nullptr, mu.data(), nullptr, nullptr);
    for (int i = 0; i < nlc; ++i) mu[static_cast<std::size_t>(i)] += liquid[i].current.g;
    auto affinity = [&](int row, double mix) {
      double a = solids[row].current.g + mix;
      for (int i = 0; i < nlc; ++i) a -= solids[row].liqStoich[static_cast<std::size_t>(i)] * mu[static_cast<std::size_t>(i)];
      return a;
    };
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE || state->nSolidInstances[static_cast<std::size_t>(k)] == 0) continue;
      if (solids[k].na == 1) {
        EXPECT_NEAR(affinity(k, 0.0), 0.0, tol) << solids[k].label;
        continue;
      }
      std::vector<double> m(static_cast<std::size_t>(solids[k].na)), rr(static_cast<std::size_t>(solids[k].na)),
          mx(static_cast<std::size_t>(solids[k].na));
      for (int e = 0; e < solids[k].na; ++e) m[static_cast<std::size_t>(e)] = state->solidComp[k + 1 + e][0];
      solids[k].ops.con(2, 4, state->T, state->P, nullptr, m.data(), rr.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
      solids[k].ops.act(2, state->T, state->P, rr.data(), nullptr, mx.data(), nullptr);
      for (int e = 0; e < solids[k].na; ++e)
        if (m[static_cast<std::size_t>(e)] > 1e-10)
          EXPECT_NEAR(affinity(k + 1 + e, mx[static_cast<std::size_t>(e)]), 0.0, tol) << solids[k + 1 + e].label;
    }
  }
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

}  // namespace orv::test
