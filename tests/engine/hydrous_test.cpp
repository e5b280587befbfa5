// Wet silicic liquids at 2 kbar through the whole engine, with every phase
// model of this build allowed but the feldspars (see `load`): a dacite crystallises hornblende at 850 to
// 900 C, a high-K rhyolite biotite. Each run ends with mass balance to 1e-10,
// the present phases at zero affinity against the liquid, and the absent
// phases at non-negative affinity, both as the saturation state estimates it
// and, for the amphiboles and micas, as a search over a grid of their
// compositions finds it (so that an estimate that fails, and reports 0,
// cannot hide a supersaturated phase). The affinities are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/engine_state.h"
#include "engine/saturation_state.h"
#include "engine/unmixing_tests.h"
#include "engine_run_fixture.h"
#include "liquid/liquid.h"
#include "phase_grid.h"
#include "phases/register_phases.h"

namespace orv {
namespace {

using test::rowOf;

// Oxide grams. The dacite is a typical arc dacite, close to the 1980 Mount St.
// Helens dacite; the rhyolite a high-K rhyolite of the kind that carries
// biotite. Both are test compositions, not data.
std::vector<std::pair<const char*, double>> dacite() {
  return {{"SiO2", 64.5}, {"TiO2", 0.6}, {"Al2O3", 17.5}, {"Fe2O3", 1.5}, {"FeO", 2.85}, {"MgO", 2.0}, {"CaO", 5.0},
          {"Na2O", 4.6}, {"K2O", 1.4}, {"H2O", 5.0}};
}
std::vector<std::pair<const char*, double>> rhyolite() {
  return {{"SiO2", 72.0}, {"TiO2", 0.2}, {"Al2O3", 14.0}, {"Fe2O3", 0.5}, {"FeO", 1.15}, {"MgO", 1.2}, {"CaO", 1.0},
          {"Na2O", 3.4}, {"K2O", 4.8}, {"H2O", 5.0}};
}

const char* const kHydrousPhases[] = {"cummingtonite", "clinoamphibole", "orthoamphibole", "hornblende", "biotite"};

class EngineHydrous : public test::EngineRunTest {
 protected:
  // The bulk in the liquid at 2 kbar, every included phase allowed but the
  // feldspars: with the data as sourced (their anorthite and sanidine rows are
  // stand-ins, docs/calibration.md) they crystallise this dacite whole by
  // 850 C, with hornblende some 14 kJ short of saturation.
  void load(const std::vector<std::pair<const char*, double>>& grams, double tc) {
    const int afs = rowOf("alkali-feldspar", ROW_PHASE), pl = rowOf("plagioclase", ROW_PHASE);
    std::vector<int> all;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && solids[k].included && k != afs && k != pl) all.push_back(k);
    build(tc + 273.15, 2000.0, {}, {}, all);
    test::fillLiquidFromOxides(state, grams);
  }

  // The lowest G of the phase against the liquid's potentials over a grid of
  // its admissible compositions, r in [-1, 1] x [0, 1] (which holds every
  // model's region here). Negative: supersaturated.
  double gridAffinity(int row) const {
    std::vector<double> dG;
    std::vector<int> absent;
    test::endMemberPotentials(*state, row, &dG, &absent);
    return test::gridAffinity(*state, row, dG, absent, 0.0, 100);
  }

  // The run's checks, and the amphibole and mica affinities printed.
  void expectEquilibrium(const char* name, double tc) {
    test::expectMassBalance(*state);
    test::expectStableAssemblage(*state, 1.0);
    std::vector<double> sa(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
    evaluateSaturationState(sa.data(), la.data());
    std::printf("%s at %.0f C, 2 kbar: liquid %.2f g;", name, tc, state->liquidMass);
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && state->nSolidInstances[static_cast<std::size_t>(k)] > 0)
        std::printf(" %s %.4f mol", solids[k].label, state->solidComp[static_cast<std::size_t>(k)][0]);
    std::printf("\n");
    for (const char* label : kHydrousPhases) {
      const int row = rowOf(label, ROW_PHASE);
      const bool present = state->nSolidInstances[static_cast<std::size_t>(row)] > 0;
      const double grid = gridAffinity(row);
      std::printf("    %-15s %s affinity %9.1f J, lowest on the grid %9.1f J\n", label,
                  present ? "present," : "absent, ", sa[static_cast<std::size_t>(row)], grid);
      if (!present) EXPECT_GE(grid, -1.0) << name << " " << tc << " " << label;
    }
  }
};

TEST_F(EngineHydrous, WetDaciteCrystallisesHornblende) {
  const int hornblende = rowOf("hornblende", ROW_PHASE);
  for (double tc : {850.0, 875.0, 900.0}) {
    load(dacite(), tc);
    ASSERT_EQ(test::runEngine(), STATUS_RUN_OK) << tc;
    EXPECT_EQ(state->nLiquids, 1);
    ASSERT_GT(state->nSolidInstances[static_cast<std::size_t>(hornblende)], 0) << tc;
    expectEquilibrium("dacite", tc);
    // Both valences of iron and magnesium: an interior hornblende.
    std::vector<double> m(3), r(2);
    for (int e = 0; e < 3; ++e) m[static_cast<std::size_t>(e)] = state->solidComp[static_cast<std::size_t>(hornblende + 1 + e)][0];
    solids[hornblende].ops.con(MASK_2, MASK_3, state->T, state->P, nullptr, m.data(), r.data(), nullptr, nullptr,
                               nullptr, nullptr, nullptr);
    EXPECT_GT(r[0], 0.0);
    EXPECT_LT(r[0], 1.0);
    EXPECT_GT(r[1], 0.0);
    EXPECT_LT(r[1], 1.0);
  }
}

TEST_F(EngineHydrous, WetRhyoliteCrystallisesBiotite) {
  const int biotite = rowOf("biotite", ROW_PHASE);
  for (double tc : {800.0, 850.0}) {
    load(rhyolite(), tc);
    ASSERT_EQ(test::runEngine(), STATUS_RUN_OK) << tc;
    ASSERT_GT(state->nSolidInstances[static_cast<std::size_t>(biotite)], 0) << tc;
    expectEquilibrium("rhyolite", tc);
    // Iron-magnesium biotite, richer in Mg than its liquid.
    const double annite = state->solidComp[static_cast<std::size_t>(biotite + 1)][0];
    const double phlogopite = state->solidComp[static_cast<std::size_t>(biotite + 2)][0];
    EXPECT_GT(annite, 0.0);
    EXPECT_GT(phlogopite, 0.0);
    std::vector<double> ox(static_cast<std::size_t>(nc));
    liquidOxides(state->liquidComp[0].data(), ox.data());
    const double liquidFeMg = ox[static_cast<std::size_t>(test::oxideOf("FeO"))] / ox[static_cast<std::size_t>(test::oxideOf("MgO"))];
    EXPECT_LT(annite / phlogopite, liquidFeMg);
  }
}

// A calcic clinoamphibole with cummingtonite in solid solution, without
// liquid at 900 K: the amphibole's Ca-Fe-Mg gap (about 56 kJ across the
// tremolite-cummingtonite join) splits it into a tremolite-rich and a
// cummingtonite-rich instance, whose end members end at equal chemical
// potentials.
TEST_F(EngineHydrous, ClinoamphiboleUnmixesAcrossItsCalciumGap) {
  const int cph = rowOf("clinoamphibole", ROW_PHASE);
  std::vector<test::SolidAmount> sol;
  for (auto [e, m] : {std::pair{0, 0.5}, std::pair{1, 0.1}, std::pair{2, 0.4}}) sol.push_back({cph + 1 + e, m, 0});
  build(900.0, 2000.0, {}, sol, {cph}, 0);
  state->solidsAllowed[static_cast<std::size_t>(phaseNumberOf(cph))] = 2;
  ASSERT_EQ(checkForCoexistingSolids(), 1);
  ASSERT_EQ(state->nSolidInstances[static_cast<std::size_t>(cph)], 2);
  ASSERT_EQ(run(), STATUS_RUN_OK);
  ASSERT_EQ(state->nSolidInstances[static_cast<std::size_t>(cph)], 2);
  expectMassBalance();
  double mu[2][3], calcium[2];
  for (int inst = 0; inst < 2; ++inst) {
    double m[3], r[2];
    for (int e = 0; e < 3; ++e) m[e] = state->solidComp[static_cast<std::size_t>(cph + 1 + e)][static_cast<std::size_t>(inst)];
    solids[cph].ops.con(MASK_2, MASK_3, state->T, state->P, nullptr, m, r, nullptr, nullptr, nullptr, nullptr, nullptr);
    solids[cph].ops.act(MASK_2, state->T, state->P, r, nullptr, mu[inst], nullptr);
    calcium[inst] = r[1];
  }
  EXPECT_GT(std::max(calcium[0], calcium[1]), 0.8);
  EXPECT_LT(std::min(calcium[0], calcium[1]), 0.1);
  for (int e = 0; e < 3; ++e) EXPECT_NEAR(mu[0][e], mu[1][e], 1.0) << solids[cph + 1 + e].label;
}

}  // namespace
}  // namespace orv
