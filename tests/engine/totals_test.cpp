// Property totals: the system adds up from its liquids and solids, each from
// its parts; G = H - T S; the reset, the buffer and the subsolidus fO2.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/engine_state.h"
#include "engine/property_totals.h"
#include "engine_fixture.h"

namespace orv {
namespace {

// Checks that property totals are the sums of their parts: getSystemProperties fills the liquid,
// solid and system totals of the state, and the tests rebuild them from single-phase calls, oxide
// weights and standard states. The fixture starts from a melt with quartz and spinel, and tests
// then edit the state in place and ask for the totals again. Fields are compared by walking
// ThermoData as eleven consecutive doubles from g, so the layout of that struct decides what is
// compared.
void expectSame(const ThermoData& a, const ThermoData& b, const char* what) {
  const double* x = &a.g;
  const double* y = &b.g;
  for (int i = 0; i < 11; ++i)
    EXPECT_NEAR(x[i], y[i], 1e-12 * std::fmax(std::fabs(x[i]), std::fabs(y[i])) + 1e-300) << what << " field " << i;
}
ThermoData sum(ThermoData a, const ThermoData& b) {
  addThermoData(&a, b);
  return a;
}

class Totals : public test::EngineStateTest {
 protected:
  Totals() : EngineStateTest(1473.15, 2000.0) {}
  void SetUp() override {
    EngineStateTest::SetUp();
    std::vector<test::SolidAmount> sol = {{test::rowOf("quartz"), 0.05}};
    for (const test::SolidAmount& a : test::referenceSpinel()) sol.push_back(a);
    test::fillState(state, test::referenceMelt(), sol);
  }
};

TEST_F(Totals, SystemAddsUpFromItsParts) {
  const double mass = getSystemProperties(state, 1);
  ASSERT_GT(mass, 0.0);
  expectSame(state->systemProps, sum(state->liquidProps, state->solidProps), "system = liquids + solids");

  ThermoData liquid0, quartz, spinel;
  double viscosity = 0.0;
  const double ml = getLiquidProperties(state, 0, &liquid0, &viscosity, 1);
  const double mq = getSolidProperties(state, test::rowOf("quartz"), 0, &quartz, 1);
  const double ms = getSolidProperties(state, test::rowOf("spinel", ROW_PHASE), 0, &spinel, 1);
  expectSame(state->liquidProps, liquid0, "liquids");
  expectSame(state->solidProps, sum(quartz, spinel), "solids");
  EXPECT_NEAR(state->liquidMass, ml, 1e-12 * ml);
  EXPECT_NEAR(state->solidMass, mq + ms, 1e-12 * (mq + ms));
  EXPECT_NEAR(mass, ml + mq + ms, 1e-12 * mass);
  // Grams from the oxides the phases hold.
  const std::vector<double> ox = test::phaseOxides(*state);
  double grams = 0.0;
  // Moles of each oxide times its molar weight give the mass by a route that uses none of the
  // property functions.
  for (int o = 0; o < nc; ++o) grams += ox[static_cast<std::size_t>(o)] * bulkSystem[o].mw;
  EXPECT_NEAR(mass, grams, 1e-12 * grams);

  // A pure phase is its moles times its standard state.
  ThermoData z;
  gibbs("quartz", &solids[test::rowOf("quartz")].reference, nullptr, nullptr, &z, state->T, state->P);
  // The tolerance scales with one mole, not with the 0.05 mol present, so relative to the tested
  // value it is 1e-12 / 0.05 = 2e-11.
  EXPECT_NEAR(quartz.g, 0.05 * z.g, 1e-12 * std::fabs(z.g));
  EXPECT_NEAR(quartz.dvdp, 0.05 * z.dvdp, 1e-12 * std::fabs(z.dvdp));

  // The identity is linear in G, H and S at one temperature, so it must survive summation over
  // phases.
  for (const ThermoData* t : {&state->systemProps, &state->liquidProps, &state->solidProps})
    EXPECT_NEAR(t->g, t->h - state->T * t->s, 1e-9 * std::fabs(t->g)) << "G = H - T S";
}

TEST_F(Totals, APhaseWithTwoInstancesCountsBoth) {
  const int quartz = test::rowOf("quartz");
  getSystemProperties(state, 1);
  const ThermoData one = state->solidProps;
  state->solidComp[quartz] = {0.05, 0.07};
  // Each row is widened to two instances with zeros, so that instance index 1 exists for the other
  // phases as well as for quartz.
  for (auto& row : state->solidComp) row.resize(2, 0.0);
  state->nSolidInstances[quartz] = 2;
  getSystemProperties(state, 1);
  ThermoData z;
  gibbs("quartz", &solids[quartz].reference, nullptr, nullptr, &z, state->T, state->P);
  // The first instance of 0.05 mol cancels in the difference and 0.07 mol remains. The tolerance
  // is wider than elsewhere because two larger totals are subtracted.
  EXPECT_NEAR(state->solidProps.g - one.g, 0.07 * z.g, 1e-9 * std::fabs(z.g));
}

TEST_F(Totals, ResetClearsNonFiniteFields) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN and infinity survive the addition of finite numbers, so a total that was added to without
  // first being cleared would stay non-finite. A different field is spoiled in each of the three
  // totals.
  state->systemProps.g = nan;
  state->liquidProps.h = nan;
  state->solidProps.s = std::numeric_limits<double>::infinity();
  getSystemProperties(state, 1);
  EXPECT_TRUE(std::isfinite(state->systemProps.g));
  EXPECT_TRUE(std::isfinite(state->liquidProps.h));
  EXPECT_TRUE(std::isfinite(state->solidProps.s));
}

TEST_F(Totals, OxygenFugacityIsKeptUnderABufferAndNoneWhenThePhasesFixNone) {
  state->fo2Path = FO2_NNO;
  state->log10fO2 = -7.25;
  getSystemProperties(state, 1);
  // Under a buffer the stored value is an input, so it must come back exactly.
  EXPECT_EQ(state->log10fO2, -7.25);

  // Liquid-free, without ferric iron: no reaction, and neither 0 (1 bar of O2)
  // nor the value of an earlier assemblage is a result.
  state->fo2Path = FO2_NONE;
  test::fillState(state, {}, {{test::rowOf("quartz"), 1.0}});
  // This stands for a value left by an earlier assemblage, which must be replaced by NaN.
  state->log10fO2 = -9.5;
  testing::internal::CaptureStdout();
  getSystemProperties(state, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::isnan(state->log10fO2)) << state->log10fO2;
  EXPECT_NE(out.find("the state has none"), std::string::npos) << out;
}

TEST_F(Totals, AnInadmissibleLiquidIsRefused) {
  state->liquidComp[0][static_cast<std::size_t>(test::componentOf("Mg2SiO4"))] = -0.01;
  // On success the return value is a mass, so -1 cannot be confused with a result.
  EXPECT_EQ(getSystemProperties(state, 1), -1.0);
}

}  // namespace
}  // namespace orv
