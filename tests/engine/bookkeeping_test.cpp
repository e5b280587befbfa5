// Bulk bookkeeping and transfers (mass balance), the line-search potential
// and the temperature and pressure corrections for held functions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/constants.h"
#include "engine/bulk_update.h"
#include "engine/engine_state.h"
#include "engine/line_search.h"
#include "engine/subsolidus_oxygen.h"
#include "engine/tp_corrections.h"
#include "engine_fixture.h"
#include "support/finite_difference.h"

namespace orv {
namespace {

using test::SolidAmount;

class Bookkeeping : public test::EngineStateTest {
 protected:
  Bookkeeping() : EngineStateTest(1473.15, 2000.0) {}
  static std::vector<SolidAmount> spinel() { return test::referenceSpinel(); }
  static std::vector<std::pair<const char*, double>> melt() { return test::referenceMelt(); }
  static void expectBalance(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
    double scale = 0.0;
    for (double v : b) scale = std::fmax(scale, std::fabs(v));
    for (int o = 0; o < nc; ++o)
      EXPECT_NEAR(a[static_cast<std::size_t>(o)], b[static_cast<std::size_t>(o)], 1e-12 * scale)
          << what << ": " << bulkSystem[o].label;
  }
};

TEST_F(Bookkeeping, TransferGivesUpExactlyWhatWasAskedOrNothing) {
  const int quartz = test::rowOf("quartz");
  std::vector<SolidAmount> sol = spinel();
  sol.push_back({quartz, 1.0});
  test::fillState(state, {}, sol);
  const std::vector<double> before = test::phaseOxides(*state);

  // Part of the spinel and of the quartz: the solids give up src exactly.
  std::vector<double> src(static_cast<std::size_t>(nc), 0.0);
  const double spinelShare = 0.25;
  for (const SolidAmount& a : spinel())
    for (int o = 0; o < nc; ++o)
      src[static_cast<std::size_t>(o)] += spinelShare * a.moles * solids[a.row].oxStoich[static_cast<std::size_t>(o)];
  src[static_cast<std::size_t>(test::oxideOf("SiO2"))] += 0.5;
  ASSERT_EQ(addOrDropLiquid(src.data()), 1);
  std::vector<double> after = test::phaseOxides(*state);
  for (int o = 0; o < nc; ++o) after[static_cast<std::size_t>(o)] += src[static_cast<std::size_t>(o)];
  expectBalance(after, before, "solids after + src = solids before");
  EXPECT_NEAR(state->solidComp[quartz][0], 0.5, 1e-12);

  // More than the quartz holds: refused, nothing changed.
  const DoubleRows held = state->solidComp;
  std::fill(src.begin(), src.end(), 0.0);
  src[static_cast<std::size_t>(test::oxideOf("SiO2"))] = 0.5;
  EXPECT_EQ(addOrDropLiquid(src.data()), 0);
  EXPECT_EQ(state->solidComp, held);

  // An oxide no solid holds: no exact transfer, so none at all; not even a
  // trace of it beside much that they hold (measured over all oxides
  // together, 1e-13 mol of it beside 0.1 mol of silica passed for rounding).
  src[static_cast<std::size_t>(test::oxideOf("SiO2"))] = 0.1;
  for (double k2o : {0.01, 1e-13}) {
    src[static_cast<std::size_t>(test::oxideOf("K2O"))] = k2o;
    EXPECT_EQ(addOrDropLiquid(src.data()), 0) << k2o;
    EXPECT_EQ(state->solidComp, held);
  }

  test::fillState(state, melt(), {});
  EXPECT_EQ(addOrDropLiquid(src.data()), 0);
}

TEST_F(Bookkeeping, BulkUpdateRefreshesMassesAndOxygen) {
  test::fillState(state, melt(), spinel());
  state->liquidMass = 1.0;  // only its being non-zero counts
  updateBulkADB();
  EXPECT_NEAR(state->liquidMass, liquidGrams(state->liquidComp[0].data()), 1e-12 * state->liquidMass);
  for (int o = 0; o < nc; ++o)
    EXPECT_EQ(state->bulkMass[static_cast<std::size_t>(o)], state->bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].mw);
  std::vector<double> ox(static_cast<std::size_t>(nc));
  liquidOxides(state->liquidComp[0].data(), ox.data());
  double expected = 0.0;
  conLiq(1, 64, state->T, state->P, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &expected);
  EXPECT_EQ(state->log10fO2, expected);

  // Below the solidus without ferric iron: none, not the previous value.
  test::fillState(state, {}, {{test::rowOf("quartz"), 1.0}});
  state->log10fO2 = -8.0;
  testing::internal::CaptureStdout();
  updateBulkADB();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::isnan(state->log10fO2)) << state->log10fO2;
  EXPECT_EQ(state->liquidMass, 0.0);
}

// Closed system: the line search returns the potential at x + lambda d.
TEST_F(Bookkeeping, LineSearchEvaluatesThePotentialAlongTheStep) {
  std::vector<SolidAmount> sol = spinel();
  sol.push_back({test::rowOf("quartz"), 0.05});
  test::fillState(state, melt(), sol);
  test::refreshAll(state->T, state->P);
  const std::vector<double> x0 = test::getVariables(*state);
  std::vector<double> d(x0.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = 0.01 * x0[i] * std::sin(1.0 + static_cast<double>(i));
  // The direction, as the engine stores it.
  const std::vector<EngineVariable> vars = engineVariables(*state);
  for (std::size_t c = 0; c < vars.size(); ++c) {
    const EngineVariable& v = vars[c];
    if (v.kind == EngineVariable::LIQUID_COMPONENT)
      state->liquidStep[v.liquid][v.component] = d[c];
    else {
      state->solidStep[v.row][v.instance] = d[c];
      if (v.kind == EngineVariable::END_MEMBER) state->solidStep[v.phaseRow][v.instance] += d[c];
    }
  }
  const TovrinState before = *state;
  for (double lambda : {0.0, 0.4, -1.0, 2.0}) {
    int flag = 5;
    const double phi = linearSearch(&flag, lambda);
    EXPECT_EQ(flag, 0);
    TovrinState trial = before;
    tovrinState = &trial;
    std::vector<double> x = x0;
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += lambda * d[i];
    test::setVariables(trial, x);
    const double expected = test::systemPotential(trial, [](TovrinState&) { return 0.0; });
    tovrinState = state;
    test::refreshAll(state->T, state->P);
    EXPECT_NEAR(phi, expected, 1e-10 * std::fabs(expected)) << "lambda " << lambda;
  }
  EXPECT_EQ(state->liquidComp, before.liquidComp);
  EXPECT_EQ(state->solidComp, before.solidComp);
  int flag = 0;
  EXPECT_EQ(linearSearch(&flag, 2.0000001), 0.0);
  EXPECT_EQ(flag, 1);
  // A step that empties a phase cannot be evaluated.
  state->solidStep[test::rowOf("quartz")][0] = -0.1;
  EXPECT_EQ(linearSearch(&flag, 1.0), 0.0);
  EXPECT_EQ(flag, 1);
}

// Below the solidus under a buffer the trial point moves along the buffering
// reaction; the state itself is left as it was.
TEST_F(Bookkeeping, LineSearchBuffersTheTrialSolidsWithoutTouchingTheState) {
  std::vector<SolidAmount> sol = spinel();
  sol.push_back({test::rowOf("quartz"), 0.3});
  sol.push_back({test::rowOf("fayalite", ROW_PHASE), 0.2});
  test::fillState(state, {}, sol);
  test::refreshAll(state->T, state->P);
  double mu = 0.0;
  subsolidusmuO2(1, &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  state->fo2Path = FO2_ABSOLUTE;
  state->log10fO2 = mu / (kGasConstant * state->T * kLn10) + 0.1;
  const TovrinState before = *state;
  int flag = 0;
  linearSearch(&flag, 0.0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(state->solidComp, before.solidComp);
  EXPECT_EQ(state->bulkComp, before.bulkComp);
  const int magnetite = test::rowOf("magnetite");
  EXPECT_GT(constraints->solidDelta[magnetite][0], 0.0);
  // Applying the deltas reaches the buffer.
  for (int r = 0; r < npc; ++r)
    for (std::size_t i = 0; i < constraints->solidDelta[r].size() && i < state->solidComp[r].size(); ++i)
      if (state->nSolidInstances[phaseRowOf(r)] > 0) state->solidComp[r][i] += constraints->solidDelta[r][i];
  EXPECT_EQ(subsolidusmuO2(1, &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_NEAR(mu / (kGasConstant * state->T * kLn10), state->log10fO2, 1e-9);
}

TEST_F(Bookkeeping, CorrectionsRestoreTheHeldFunction) {
  std::vector<SolidAmount> sol = spinel();
  sol.push_back({test::rowOf("quartz"), 0.05});
  test::fillState(state, melt(), sol);
  const double t0 = state->T, p0 = state->P;
  auto total = [&](SystemSumPair pair, double t, double p) {
    double D = 0.0;
    return systemSum(pair, state->liquidComp, 1, state->solidComp, state->nSolidInstances, t, p, &D);
  };
  struct Case {
    SystemSumPair pair;
    void (*correct)();
    double dt, dp;
  };
  for (const Case& c : {Case{SUM_ENTHALPY_CP, correctTforChangeInEnthalpy, 25.0, 0.0},
                        Case{SUM_ENTROPY_CP, correctTforChangeInEntropy, -30.0, 0.0},
                        Case{SUM_VOLUME_DVDP, correctPforChangeInVolume, 0.0, 500.0},
                        Case{SUM_VOLUME_DVDT, correctTforChangeInVolume, 20.0, 0.0}}) {
    const double ref = total(c.pair, t0 + c.dt, p0 + c.dp);
    state->T = t0;
    state->P = p0;
    state->refEnthalpy = state->refEntropy = state->refVolume = ref;
    c.correct();
    EXPECT_NEAR(state->T, t0 + c.dt, 1e-6);
    EXPECT_NEAR(state->P, p0 + c.dp, 1e-4);
    EXPECT_NEAR(total(c.pair, state->T, state->P), ref, 1e-9 * std::fabs(ref));
  }
  // Nothing present: no heat capacity to follow, the state keeps its T.
  test::fillState(state, {}, {});
  state->T = t0;
  state->refEnthalpy = 1000.0;
  correctTforChangeInEnthalpy();
  EXPECT_EQ(state->T, t0);
  // The temperature stays in the range the engine works in.
  test::fillState(state, melt(), sol);
  state->refEnthalpy = total(SUM_ENTHALPY_CP, t0, p0) - 1e9;
  correctTforChangeInEnthalpy();
  EXPECT_GE(state->T, 298.15);
}

}  // namespace
}  // namespace orv
