// The least-squares affinity estimator against independent answers, from the
// potentials of whole-rock liquids: for the two-variable phases (amphiboles,
// garnet, micas, oxides...) a search over a grid of their admissible
// compositions; for the pyroxenes, whose Marquardt solve from the ideal guess
// stalls in these liquids, the activity-coefficient estimator. An estimate
// that fails would leave a supersaturated phase unoffered, so every phase
// here must be estimated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/saturation_state.h"
#include "engine_run_fixture.h"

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
  // dG of each end member against liquid 0's potentials; z flags the end
  // members that need a component the liquid lacks.
  void potentials(int row, std::vector<double>* dG, std::vector<int>* z) const {
    const double t = state->T, p = state->P;
    std::vector<double> r(static_cast<std::size_t>(nlc)), mu(static_cast<std::size_t>(nlc));
    conLiq(2, 4, t, p, nullptr, state->liquidComp[0].data(), r.data(), nullptr, nullptr, nullptr, nullptr);
    actLiq(2, t, p, r.data(), nullptr, mu.data(), nullptr, nullptr);
    for (int i = 0; i < nlc; ++i) mu[static_cast<std::size_t>(i)] += liquid[i].current.g;
    const int na = solids[row].na;
    dG->assign(static_cast<std::size_t>(na), 0.0);
    z->assign(static_cast<std::size_t>(na), 0);
    for (int k = 0; k < na; ++k) {
      const SolidTableEntry& em = solids[row + 1 + k];
      double g = em.current.g;
      for (int i = 0; i < nlc; ++i) {
        const double nu = em.liqStoich[static_cast<std::size_t>(i)];
        if (nu == 0.0) continue;
        g -= nu * mu[static_cast<std::size_t>(i)];
        if (state->liquidComp[0][static_cast<std::size_t>(i)] == 0.0) (*z)[static_cast<std::size_t>(k)] = 1;
      }
      (*dG)[static_cast<std::size_t>(k)] = (*z)[static_cast<std::size_t>(k)] ? 0.0 : g;
    }
  }
  // The lowest gmix(r) + sum_k x_k dG_k over r in [-1, 1]^2 (every model's
  // region here), flagged end members held at zero.
  double gridAffinity(int row, const std::vector<double>& dG, const std::vector<int>& z) const {
    const double t = state->T, p = state->P;
    const SolidTableEntry& ph = solids[row];
    constexpr int kSteps = 200;
    double lowest = INFINITY;
    std::vector<double> x(static_cast<std::size_t>(ph.na));
    for (int i = 0; i <= kSteps; ++i)
      for (int j = 0; j <= (ph.nr > 1 ? kSteps : 0); ++j) {
        double rr[2] = {-1.0 + 2.0 * i / kSteps, -1.0 + 2.0 * j / kSteps};
        if (ph.ops.test(MASK_5, t, p, 0, 0, nullptr, nullptr, rr, nullptr) == 0) continue;
        double g = 0.0;
        ph.ops.gmix(MASK_1, t, p, rr, &g, nullptr, nullptr, nullptr);
        ph.ops.con(MASK_3, MASK_4, t, p, nullptr, nullptr, rr, x.data(), nullptr, nullptr, nullptr, nullptr);
        bool reachable = true;
        for (int k = 0; k < ph.na; ++k) {
          if (z[static_cast<std::size_t>(k)] && std::fabs(x[static_cast<std::size_t>(k)]) > 1e-12) reachable = false;
          g += x[static_cast<std::size_t>(k)] * dG[static_cast<std::size_t>(k)];
        }
        if (reachable) lowest = std::min(lowest, g);
      }
    return lowest;
  }

  // The estimate is a stationary point of G, so it can lie below the grid's
  // lowest point only by the grid's coarseness, and above it not at all.
  // Returns the grid's value.
  double expectMatchesGrid(const char* label) const {
    const int row = rowOf(label, ROW_PHASE);
    EXPECT_LE(solids[row].nr, 2) << label;
    std::vector<double> dG, r(3);
    std::vector<int> z;
    potentials(row, &dG, &z);
    double a = 0.0;
    const double grid = gridAffinity(row, dG, z);
    const double tc = state->T - 273.15;
    EXPECT_EQ(getAffinityAndComposition(state->T, state->P, row, z.data(), dG.data(), &a, r.data()), 1)
        << tc << " " << label;
    EXPECT_LE(a, grid + 1e-6 * std::fabs(grid)) << tc << " " << label;
    EXPECT_GE(a, grid - 20.0) << tc << " " << label;
    return grid;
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

// The dacite crystallised at 900 C (hornblende, spinel and the rhombohedral
// oxide with the liquid, every phase but the feldspars allowed): against the
// remaining liquid the orthoamphibole's solve stalls on the fold of its gap.
TEST_F(SaturationEstimate, AmphibolesAgainstAPartlyCrystallisedDacite) {
  const int afs = rowOf("alkali-feldspar", ROW_PHASE), pl = rowOf("plagioclase", ROW_PHASE);
  std::vector<int> all;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && solids[k].included && k != afs && k != pl) all.push_back(k);
  build(900.0 + 273.15, 2000.0, {}, {}, all);
  test::fillLiquidFromOxides(state, kDacite);
  ASSERT_EQ(run(), STATUS_RUN_OK);
  for (const char* label : {"cummingtonite", "clinoamphibole", "orthoamphibole"}) expectMatchesGrid(label);
}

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
      potentials(row, &dG, &z);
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

}  // namespace
}  // namespace orv
