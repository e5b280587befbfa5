// The least-squares affinity estimator against independent answers, from the
// potentials of whole-rock liquids: for the two-variable phases (amphiboles,
// garnet, micas, oxides...) a search over a grid of their admissible
// compositions; for the pyroxenes, whose Marquardt solve from the ideal guess
// stalls in these liquids, the activity-coefficient estimator. An estimate
// that fails would leave a supersaturated phase unoffered, so every phase
// here must be estimated.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/saturation_state.h"
#include "engine_run_fixture.h"
#include "phase_grid.h"

namespace orv {
namespace {

using test::rowOf;
using Grams = std::vector<std::pair<const char*, double>>;

// Test compositions, not data: a wet arc dacite and a high-Mg andesite (as in
// engine_hydrous_test and engine_pyroxene_test).
const Grams kDacite = {{"SiO2", 64.5}, {"TiO2", 0.6}, {"Al2O3", 17.5}, {"Fe2O3", 1.5}, {"FeO", 2.85}, {"MgO", 2.0},
                       {"CaO", 5.0},   {"Na2O", 4.6}, {"K2O", 1.4},    {"H2O", 5.0}};
const Grams kAndesite = {{"SiO2", 56.0}, {"TiO2", 0.6}, {"Al2O3", 15.0}, {"FeO", 6.5},
                         {"MgO", 9.0},   {"CaO", 7.5},  {"Na2O", 3.0},   {"K2O", 1.0}};

class SaturationEstimate : public test::EngineRunTest {
 protected:
  void load(const Grams& g, double tc, double p) {
    build(tc + 273.15, p, {}, {}, {});
    test::fillLiquidFromOxides(state, g);
    test::refreshAll(state->T, p);
  }
  // The estimate is a stationary point of G, so it can lie below the grid's
  // lowest point only by the grid's coarseness, and above it not at all.
  // Returns the grid's value.
  double expectMatchesGrid(const char* label) const {
    const int row = rowOf(label, ROW_PHASE);
    EXPECT_LE(solids[row].nr, 2) << label;
    std::vector<double> dG, r(3);
    std::vector<int> z;
    test::endMemberPotentials(*state, row, &dG, &z);
    double a = 0.0;
    // r in [-1, 1]^2 holds every model's region here.
    const double grid = test::gridAffinity(*state, row, dG, z, -1.0, 200);
    const double tc = state->T - 273.15;
    EXPECT_EQ(getAffinityAndComposition(state->T, state->P, row, z.data(), dG.data(), &a, r.data()), 1)
        << tc << " " << label;
    // Within the deepest gap of saturation the estimate is the lower limb;
    // farther, its limb is not looked for, and only has to leave the phase
    // undersaturated on any limb.
    if (a < kDeepestGap) EXPECT_LE(a, grid + 1e-6 * std::fabs(grid)) << tc << " " << label;
    else EXPECT_GT(grid, 0.0) << tc << " " << label;
    EXPECT_GT(grid, a - kDeepestGap) << tc << " " << label;
    EXPECT_GE(a, grid - 20.0) << tc << " " << label;
    return grid;
  }

  // The dacite crystallised at tc and 2 kbar (every phase but the feldspars
  // allowed); the amphiboles against the remaining liquid.
  void compareAmphiboles(double tc) {
    const int afs = rowOf("alkali-feldspar", ROW_PHASE), pl = rowOf("plagioclase", ROW_PHASE);
    std::vector<int> all;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && solids[k].included && k != afs && k != pl) all.push_back(k);
    build(tc + 273.15, 2000.0, {}, {}, all);
    test::fillLiquidFromOxides(state, kDacite);
    ASSERT_EQ(run(), STATUS_RUN_OK);
    for (const char* label : {"cummingtonite", "clinoamphibole", "orthoamphibole"}) expectMatchesGrid(label);
  }
};

TEST_F(SaturationEstimate, TwoVariablePhasesMatchAGridSearch) {
  int supersaturated = 0;
  for (double tc : {900.0, 1000.0}) {
    load(kDacite, tc, 2000.0);
    for (const char* label : {"garnet", "clinoamphibole", "orthoamphibole", "hornblende", "leucite", "ortho-oxide"})
      if (expectMatchesGrid(label) < 0.0) ++supersaturated;
  }
  EXPECT_GT(supersaturated, 0);
}

// The dacite crystallised at 875 C (clinopyroxene, hornblende, spinel and the
// rhombohedral oxide with the liquid), where the orthoamphibole's solve meets
// the fold of its gap.
TEST_F(SaturationEstimate, AmphibolesAgainstAPartlyCrystallisedDacite) { compareAmphiboles(875.0); }

// At 900 C the orthoamphibole's estimate, 19104 J, lies 404 J above the
// lowest affinity on the grid, 18700 J: its solve ends on the upper limb of
// its gap, which so far from saturation is not looked behind.
TEST_F(SaturationEstimate, AmphibolesAgainstTheDaciteWithClinopyroxene) { compareAmphiboles(900.0); }

// The andesite liquid at 10 kbar from 1100 to 1450 C: supersaturated in both
// pyroxenes at the lower temperatures, undersaturated at 1450 C. The least
// squares must reach the pyroxene estimator's affinity.
TEST_F(SaturationEstimate, PyroxenesAreEstimatedWhereTheIdealGuessStalls) {
  int supersaturated = 0;
  for (double tc : {1100.0, 1350.0, 1450.0}) {
    load(kAndesite, tc, 10000.0);
    for (const char* label : {"orthopyroxene", "clinopyroxene"}) {
      const int row = rowOf(label, ROW_PHASE);
      std::vector<double> dG, rLsq(6), rPyx(6);
      std::vector<int> z;
      test::endMemberPotentials(*state, row, &dG, &z);
      std::vector<int> z1 = z, z2 = z;
      double aLsq = 0.0, aPyx = 0.0;
      ASSERT_EQ(getAffinityAndComposition(state->T, state->P, row, z1.data(), dG.data(), &aLsq, rLsq.data()), 1)
          << tc << " " << label;
      ASSERT_EQ(getAffinityAndCompositionPyroxene(state->T, state->P, row, z2.data(), dG.data(), &aPyx, rPyx.data()), 1)
          << tc << " " << label;
      EXPECT_NEAR(aLsq, aPyx, 0.01 * std::fabs(aPyx) + 20.0) << tc << " " << label;
      if (aLsq < 0.0) ++supersaturated;
    }
  }
  EXPECT_GT(supersaturated, 0);
}

// The saturation pass makes each estimate once: a second call with the same
// arguments must give the same answer to the bit, whatever was estimated in
// between (an estimate that failed would fail again).
TEST_F(SaturationEstimate, AnEstimateIsAFunctionOfItsArguments) {
  load(kAndesite, 1150.0, 1000.0);
  const char* labels[] = {"kalsilite", "nepheline", "leucite", "spinel", "olivine", "garnet"};
  for (const char* label : labels) {
    const int row = rowOf(label, ROW_PHASE);
    std::vector<double> dG, r1(static_cast<std::size_t>(solids[row].nr) + 1), r2(r1.size());
    std::vector<int> z;
    test::endMemberPotentials(*state, row, &dG, &z);
    std::vector<int> z1 = z, z2 = z;
    double a1 = 0.0, a2 = 0.0;
    const int ok1 = getAffinityAndComposition(state->T, state->P, row, z1.data(), dG.data(), &a1, r1.data());
    for (const char* other : labels) {
      if (other == label) continue;
      const int o = rowOf(other, ROW_PHASE);
      std::vector<double> dGo, ro(static_cast<std::size_t>(solids[o].nr) + 1);
      std::vector<int> zo;
      test::endMemberPotentials(*state, o, &dGo, &zo);
      double ao = 0.0;
      getAffinityAndComposition(state->T, state->P, o, zo.data(), dGo.data(), &ao, ro.data());
    }
    const int ok2 = getAffinityAndComposition(state->T, state->P, row, z2.data(), dG.data(), &a2, r2.data());
    EXPECT_EQ(ok1, ok2) << label;
    if (ok1 == 0 || ok2 == 0) continue;
    EXPECT_EQ(a1, a2) << label;
    for (std::size_t k = 0; k < static_cast<std::size_t>(solids[row].nr); ++k)
      EXPECT_EQ(r1[k], r2[k]) << label << " " << k;
  }
}

}  // namespace
}  // namespace orv
