// Oxygen potential of a liquid-free assemblage: the quartz-fayalite-magnetite
// buffer from its own reaction, derivatives against differences of the
// potential, the imposition with its mass balance, and its refusals.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/constants.h"
#include "engine/engine_state.h"
#include "engine/subsolidus_oxygen.h"
#include "engine_fixture.h"
#include "support/finite_difference.h"

namespace orv {
namespace {

using test::SolidAmount;


// Checks the oxygen potential that subsolidusmuO2 derives from a solid assemblage, first against a
// buffer, then against finite differences, then as an imposed target. The first argument of that
// function is a bit mask naming the outputs wanted, and 0 turns the call into an imposition that
// changes the solids. No state is passed to it, so each test fills the fixture's shared state
// first and the call works on whatever was last left there. Tests that shift the state undo the
// shift before the next variable is moved, because later differences start from the same point.
class Subsolidus : public test::EngineStateTest {
 protected:
  Subsolidus() : EngineStateTest(1273.15, 1.0) {}
  // EXPECT_EQ is used since a fatal gtest assertion returns without a value and cannot stand in a
  // function returning double. A failed call therefore still hands a number back, and the test
  // carries on.
  static double mu() {
    double m = 0.0;
    EXPECT_EQ(subsolidusmuO2(1, &m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    return m;
  }
  static std::vector<SolidAmount> spinel(double magnetite) { return test::referenceSpinel(magnetite); }
};

// Quartz (row "quartz"), fayalite (the pure-phase row) and magnetite (pure, in
// its spinel instance): O2 = 2 Fe3O4 + 3 SiO2 - 3 Fe2SiO4. The standard states
// are the tables' (berman-jun92.bs: A-QUARTZ, FAYALITE, MAGNETITE).
TEST_F(Subsolidus, QuartzFayaliteMagnetiteGivesTheBuffer) {
  test::fillState(state, {}, {{test::rowOf("quartz"), 1.0}, {test::rowOf("fayalite", ROW_PHASE), 1.0},
                              {test::rowOf("magnetite"), 1.0}});
  // The assemblage is filled once and only T changes, so each pass tests the temperature
  // dependence of the same reaction.
  for (double t : {1073.15, 1273.15, 1473.15}) {
    state->T = t;
    const double reaction = mu();
    double fixed = 0.0;
    // Mask 1024 writes to the same first output as mask 1. For these three pure phases both
    // requests must give one potential, to 1e-9 of its size.
    ASSERT_EQ(subsolidusmuO2(1024, &fixed, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_NEAR(reaction, fixed, 1e-9 * std::fabs(fixed)) << "T " << t;
    ThermoData o2;
    ASSERT_EQ(gibbs("o2", nullptr, nullptr, nullptr, &o2, t, 1.0), 1) << "T " << t;
    // The reaction rests on the standard states alone, the buffer on its own
    // fit to buffer experiments: the two calibrations differ by 0.17 (1200 C)
    // to 0.33 (800 C) log units, the reaction lying below the buffer.
    EXPECT_NEAR(reaction / (kGasConstant * t * kLn10), getlog10fo2(FO2_QFM, t, 1.0), 0.5) << "T " << t;
  }
}

TEST_F(Subsolidus, DerivativesMatchDifferencesOfThePotential) {
  const int quartz = test::rowOf("quartz"), fayalite = test::rowOf("fayalite", ROW_PHASE);
  std::vector<SolidAmount> sol = spinel(0.04);
  sol.push_back({quartz, 0.3});
  sol.push_back({fayalite, 0.2});
  test::fillState(state, {}, sol);
  state->P = 3000.0;
  mu();  // fixes the reaction for the shifted points
  // Species order: fayalite, quartz, then the spinel end members.
  std::vector<std::pair<int, int>> species = {{fayalite, 0}, {quartz, 0}};
  // The spinel end members occupy the five rows after the phase's own row, hence the + 1 + e. With
  // the two pure phases n becomes 7, and this order must match that of the returned derivative
  // arrays.
  for (int e = 0; e < 5; ++e) species.push_back({test::rowOf("spinel", ROW_PHASE) + 1 + e, 0});
  const int n = static_cast<int>(species.size());
  std::vector<double> dm(static_cast<std::size_t>(n)), dmT(static_cast<std::size_t>(n)), dmP(static_cast<std::size_t>(n));
  RowMatrix dmm(n, n);
  double m0 = 0.0, dT = 0.0, dP = 0.0, dTT = 0.0, dTP = 0.0, dPP = 0.0;
  // 1023 sets the ten low bits, one for each output pointer in the call, so the analytic values
  // come from a single evaluation at the unshifted point.
  ASSERT_EQ(subsolidusmuO2(1023, &m0, dm.data(), &dT, &dP, dmm.ptrs(), dmT.data(), dmP.data(), &dTT, &dTP, &dPP), 1);

  // Moves one species by d moles. For an end member the row of its phase moves too, so that the
  // phase total stays the sum of its end members. For a pure phase phaseRowOf gives the row
  // itself, and the guard keeps d from being added twice.
  auto shiftSpecies = [&](int c, double d) {
    const auto [row, inst] = species[static_cast<std::size_t>(c)];
    state->solidComp[row][inst] += d;
    const int ph = phaseRowOf(row);
    if (ph != row) state->solidComp[ph][inst] += d;
  };
  // Mask 14 asks only for the first derivatives by composition, T and P. Differences of these at
  // shifted points give the second derivatives, which avoids the larger rounding error of
  // differencing the potential twice.
  auto gradientAt = [&](std::vector<double>* g, double* t, double* p) {
    g->assign(static_cast<std::size_t>(n), 0.0);
    subsolidusmuO2(2 | 4 | 8, nullptr, g->data(), t, p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  };
  // The caller's rounding allowance covers cancellation in its difference quotient. The extra 1e-9
  // keeps the absolute allowance above zero where a derivative and its allowance both vanish.
  auto check = [](double analytic, double fd, double rounding, const std::string& what) {
    EXPECT_TRUE(test::closeRel(analytic, fd, 1e-6, rounding + 1e-9)) << what << ": " << analytic << " vs " << fd;
  };
  for (int c = 0; c < n; ++c) {
    const double h = 1e-6;
    std::vector<double> gu, gd;
    double tu, td, pu, pd;
    // The shifts +h, -2h and +h visit both sides of the centred difference and bring the amounts
    // back to their start, apart from rounding, before the next species is moved.
    shiftSpecies(c, h);
    const double up = mu();
    gradientAt(&gu, &tu, &pu);
    shiftSpecies(c, -2.0 * h);
    const double down = mu();
    gradientAt(&gd, &td, &pd);
    shiftSpecies(c, h);
    // Rounding in the potential is magnified by 1/h. For a potential of 2e5 J/mol the allowance is
    // 50 * 2.2e-16 * 2e5 / 1e-6, about 2e-3.
    const double round = 50.0 * DBL_EPSILON * std::fabs(up) / h;
    check(dm[static_cast<std::size_t>(c)], (up - down) / (2 * h), round, "dmu/dm " + std::to_string(c));
    check(dmT[static_cast<std::size_t>(c)], (tu - td) / (2 * h), 50.0 * DBL_EPSILON * std::fabs(tu) / h, "d2mu/dmdT");
    check(dmP[static_cast<std::size_t>(c)], (pu - pd) / (2 * h), 50.0 * DBL_EPSILON * std::fabs(pu) / h, "d2mu/dmdP");
    // With species c shifted, the change of gradient entry c2 gives dmm[c2][c]. Both loops run
    // over the full range, so the two triangles of the matrix are tested separately.
    for (int c2 = 0; c2 < n; ++c2)
      check(dmm[c2][c], (gu[static_cast<std::size_t>(c2)] - gd[static_cast<std::size_t>(c2)]) / (2 * h),
            50.0 * DBL_EPSILON * std::fabs(gu[static_cast<std::size_t>(c2)]) / h,
            "d2mu/dm2 " + std::to_string(c2) + "," + std::to_string(c));
  }
  // The steps suit the size of each variable: 0.01 on 1273.15 K and 0.1 on 3000 bar are relative
  // changes of about 8e-6 and 3e-5.
  const double t0 = state->T, p0 = state->P, ht = 1e-2, hp = 1e-1;
  std::vector<double> g;
  double tu, td, pu, pd, x;
  state->T = t0 + ht;
  const double mtu = mu();
  gradientAt(&g, &tu, &x);
  state->T = t0 - ht;
  const double mtd = mu();
  gradientAt(&g, &td, &x);
  // T goes back to t0 before P is moved, otherwise the pressure differences would be taken at
  // another temperature.
  state->T = t0;
  check(dT, (mtu - mtd) / (2 * ht), 50.0 * DBL_EPSILON * std::fabs(mtu) / ht, "dmu/dT");
  check(dTT, (tu - td) / (2 * ht), 50.0 * DBL_EPSILON * std::fabs(tu) / ht, "d2mu/dT2");
  state->P = p0 + hp;
  const double mpu = mu();
  gradientAt(&g, &x, &pu);
  // The mixed derivative is the change of the temperature derivative over the pressure step, so
  // mask 4 is evaluated on both sides of p0.
  double tpu = 0.0;
  subsolidusmuO2(4, nullptr, nullptr, &tpu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  state->P = p0 - hp;
  const double mpd = mu();
  gradientAt(&g, &x, &pd);
  double tpd = 0.0;
  subsolidusmuO2(4, nullptr, nullptr, &tpd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  state->P = p0;
  check(dP, (mpu - mpd) / (2 * hp), 50.0 * DBL_EPSILON * std::fabs(mpu) / hp, "dmu/dP");
  check(dPP, (pu - pd) / (2 * hp), 50.0 * DBL_EPSILON * std::fabs(pu) / hp, "d2mu/dP2");
  check(dTP, (tpu - tpd) / (2 * hp), 50.0 * DBL_EPSILON * std::fabs(tpu) / hp, "d2mu/dTdP");
}

TEST_F(Subsolidus, ImpositionReachesTheTargetAndKeepsTheBalance) {
  std::vector<SolidAmount> sol = spinel(0.04);
  sol.push_back({test::rowOf("quartz"), 0.3});
  sol.push_back({test::rowOf("fayalite", ROW_PHASE), 0.2});
  test::fillState(state, {}, sol);
  const double start = mu();
  // At 1273.15 K a rise of 3000 J/mol is 3000 / 24370, about 0.12 log units of fO2, in the
  // oxidising direction.
  double target = start + 3000.0;
  // With mask 0 the second argument is read as the target, and the solids and bulkComp of the
  // state are changed to meet it.
  ASSERT_EQ(subsolidusmuO2(0, &target, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(target, start + 3000.0);
  // The tolerance is 2^-26, the square root of DBL_EPSILON, taken as an absolute difference in the
  // potential.
  EXPECT_NEAR(mu(), start + 3000.0, 1.4901161193847656e-08);
  // bulkComp follows the solids, and only oxygen moved between FeO and Fe2O3.
  const std::vector<double> ox = test::phaseOxides(*state);
  // The added 1e-300 keeps the tolerance positive for an oxide that is absent from the assemblage.
  for (int o = 0; o < nc; ++o)
    EXPECT_NEAR(state->bulkComp[static_cast<std::size_t>(o)], ox[static_cast<std::size_t>(o)],
                1e-12 * std::fabs(ox[static_cast<std::size_t>(o)]) + 1e-300);
  // The imposition changed the state in place, so the starting composition is rebuilt from the
  // same solids in a second state.
  TovrinState before;
  test::fillState(&before, {}, sol);
  // Iron atoms are counted, two in Fe2O3 and one in FeO. Turning 0.002 mol of FeO into 0.001 mol
  // of Fe2O3 leaves this sum unchanged, while the plain sum of oxide moles would fall.
  const double feBefore = 2.0 * before.bulkComp[static_cast<std::size_t>(test::oxideOf("Fe2O3"))] +
                          before.bulkComp[static_cast<std::size_t>(test::oxideOf("FeO"))];
  const double feAfter = 2.0 * state->bulkComp[static_cast<std::size_t>(test::oxideOf("Fe2O3"))] +
                         state->bulkComp[static_cast<std::size_t>(test::oxideOf("FeO"))];
  EXPECT_NEAR(feAfter, feBefore, 1e-12 * feBefore);
  for (const char* oxide : {"SiO2", "MgO", "Al2O3", "Cr2O3", "TiO2"}) {
    const auto o = static_cast<std::size_t>(test::oxideOf(oxide));
    EXPECT_NEAR(state->bulkComp[o], before.bulkComp[o], 1e-12 * before.bulkComp[o]) << oxide;
  }
  // The target lies above the start, so ferric iron has to grow. This catches a conversion in the
  // wrong direction, which the iron balance alone would accept.
  EXPECT_GT(state->bulkComp[static_cast<std::size_t>(test::oxideOf("Fe2O3"))],
            before.bulkComp[static_cast<std::size_t>(test::oxideOf("Fe2O3"))]);
}

TEST_F(Subsolidus, RefusalsFailCleanly) {
  // Pure phases only: the imposition has no curvature to follow and gives up at once.
  test::fillState(state, {}, {{test::rowOf("quartz"), 1.0}, {test::rowOf("fayalite", ROW_PHASE), 1.0},
                              {test::rowOf("magnetite"), 1.0}});
  // A full copy allows an exact comparison afterwards: a refused imposition must leave the solid
  // amounts as they were, bit for bit in value.
  const std::vector<std::vector<double>> solidsBefore = state->solidComp;
  double target = mu() + 1000.0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(subsolidusmuO2(0, &target, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't compute a viable solution in subSolidusMuO2. Exiting.\n");
  EXPECT_EQ(state->solidComp, solidsBefore);

  // Without ferric iron there is no buffering reaction.
  test::fillState(state, {}, {{test::rowOf("quartz"), 1.0}, {test::rowOf("fayalite", ROW_PHASE), 1.0}});
  double m = 5.0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(subsolidusmuO2(1, &m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't compute fO2 without FEO and FE2O3\n");

  // Nothing present: zero and success.
  test::fillState(state, {}, {});
  // A nonzero value goes in first, so that the 0.0 found afterwards must have been written by the
  // call.
  m = 5.0;
  EXPECT_EQ(subsolidusmuO2(1, &m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(m, 0.0);
}

TEST_F(Subsolidus, ALiquidAnswersForTheSystem) {
  test::fillState(state, {{"SiO2", 0.6}, {"Fe2O3", 0.01}, {"Fe2SiO4", 0.05}, {"Mg2SiO4", 0.1}, {"CaSiO3", 0.1}},
                  {{test::rowOf("quartz"), 1.0}});
  double expected = 0.0, got = 0.0;
  // The reference is the liquid's own potential for the same moles, T and P. Exact equality is
  // asked for, so the quartz beside the liquid must not contribute.
  muO2Liq(1, state->T, state->P, state->liquidComp[0].data(), &expected, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(subsolidusmuO2(1, &got, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace orv
