// The engine with the ordered-species liquid of calculation mode 0: the
// example basalt (examples/morb-vg2.zarvo) above its liquidus, at its
// liquidus, and with olivine, each with the phases holding the bulk
// composition to 1e-10 and the assemblage stable; and the two fluids of its
// table (a pure fluid and the H2O-CO2 solution), held as one phase by a run
// and by the wet liquidus search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_state.h"
#include "engine/liquidus.h"
#include "engine/saturation_state.h"
#include "engine/tovrin.h"
#include "engine_fixture.h"
#include "engine_run_fixture.h"
#include "liquid/liquid.h"
#include "phases/register_phases.h"
#include "support/working_directory.h"

namespace orv {
namespace {

using test::rowOf;

class EngineMode0 : public test::EngineStateTest {
 protected:
  EngineMode0() : EngineStateTest(1573.15, 1000.0) {}
  static void SetUpTestSuite() {
    test::enterOwnWorkingDirectory();
    test::fixCalculationModeFromEnvironment(CALC_MODE_YRVANE);
    registerPhaseModels();
  }
  // A rock (grams of oxides) wholly in the liquid at (tc, p) on `buffer`,
  // every phase with a model allowed.
  void buildRock(const std::vector<std::pair<const char*, double>>& grams, double tc, double p, int buffer) {
    state->T = tc + 273.15;
    state->P = p;
    test::fillLiquidFromOxides(state, grams);
    test::allowEveryPhase(state);
    state->fo2Path = buffer;
  }
  // The basalt at (t, 1 kbar) with every phase that has a model allowed but
  // the feldspars: with the data as sourced alkali feldspar, its anorthite row
  // a stand-in (docs/calibration.md), crystallises from this liquid above
  // 1300 C, and plagioclase joins olivine within 50 K of the liquidus.
  void buildMorb(double tc) {
    state->T = tc + 273.15;
    state->P = 1000.0;
    test::fillMorb(state);
    test::allowEveryPhase(state);
    for (const char* feldspar : {"alkali-feldspar", "plagioclase"})
      state->solidsAllowed[static_cast<std::size_t>(phaseNumberOf(rowOf(feldspar, ROW_PHASE)))] = 0;
  }
};

// Also with 0.02 g CO2 (below fluid saturation), so that the liquid's carbonate species forms.
TEST_F(EngineMode0, BasaltAboveItsLiquidusIsAllLiquid) {
  for (double co2 : {0.0, 0.02}) {
    buildMorb(1300.0);
    const int o = test::oxideOf("CO2");
    const double moles = co2 / bulkSystem[o].mw;
    state->bulkComp[static_cast<std::size_t>(o)] += moles;
    for (int j = 0; j < nlc; ++j) state->liquidComp[0][static_cast<std::size_t>(j)] += moles * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
    state->liquidMass += co2;
    ASSERT_EQ(test::runEngine(), STATUS_RUN_OK) << co2;
    EXPECT_EQ(state->nLiquids, 1);
    EXPECT_TRUE(test::presentPhaseRows(*state).empty());
    test::expectMassBalance(*state);
    std::vector<double> x(20, 0.0), r(static_cast<std::size_t>(nlc));
    conLiq(2, 4, state->T, state->P, nullptr, state->liquidComp[0].data(), r.data(), nullptr, nullptr, nullptr, nullptr);
    conLiq(4, 136, state->T, state->P, nullptr, nullptr, r.data(), x.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(x[19] > 0.0, co2 > 0.0) << "the carbonate fraction " << x[19];
  }
}

TEST_F(EngineMode0, LiquidusSearchAndOlivineBelowIt) {
  buildMorb(1300.0);
  int calls = 0;
  while (!liquidus()) ASSERT_LT(++calls, 20000);
  ASSERT_EQ(zarvoStatus, STATUS_LIQUIDUS_FOUND);
  const double tl = state->T;
  test::expectLiquidusAt(*state, tl);

  const int ol = rowOf("olivine", ROW_PHASE);
  buildMorb(tl - 273.15 - 50.0);
  ASSERT_EQ(test::runEngine(), STATUS_RUN_OK);
  EXPECT_EQ(test::presentPhaseRows(*state), std::vector<int>{ol});
  test::expectMassBalance(*state);
  test::expectStableAssemblage(*state, 1.0);
}

// Mode 0 holds water both as a pure fluid and as the H2O-CO2 fluid solution;
// at the solution's water corner they are one composition in two phases,
// between which the minimisation has no curvature. From the run's own end
// with its fluid put into the solution at that corner, shared half and half
// between the two, or put into the pure fluid, the run ends with one of them,
// at the G of the run from the liquid: at 1175 C, where the pure fluid lies
// 15 J/mol below the solution, and at 1300 C, where it lies 35 J/mol above.
// (Before the mend, shared half and half, the run ended with both at 1175 C,
// 1.2 J above, and failed at 1300 C; heated from 700 C in 25 C steps, this
// rock ended with both at 1175 C, the one added beside the other.)
TEST_F(EngineMode0, ThePureFluidAndTheFluidSolutionAtItsWaterCornerAreOnePhase) {
  // A wet alkali basalt (a test composition, not data), fluid-saturated at 1939 bar.
  auto build = [&](double tc) {
    buildRock({{"SiO2", 37.7006}, {"TiO2", 3.1714}, {"Al2O3", 8.6495}, {"FeO", 15.1175}, {"MnO", 0.1742},
               {"MgO", 11.8916}, {"CaO", 14.91}, {"Na2O", 1.6027}, {"K2O", 0.5695}, {"P2O5", 0.3428}, {"H2O", 5.8702}},
              tc, 1939.0, FO2_NONE);
  };
  int pure = -1, solution = -1;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && std::string(solids[k].label) == "fluid") (solids[k].na == 1 ? pure : solution) = k;
  ASSERT_GE(pure, 0);
  ASSERT_GE(solution, 0);
  int water = solution + 1;
  while (std::string(solids[water].formula) != "H2O") ++water;
  auto fluidRows = [&] {
    std::vector<int> rows;
    for (int k : test::presentPhaseRows(*state))
      if (k == pure || k == solution) rows.push_back(k);
    return rows;
  };
  auto fluidMoles = [&] {
    return (state->nSolidInstances[static_cast<std::size_t>(pure)] > 0 ? state->solidComp[pure][0] : 0.0) +
           (state->nSolidInstances[static_cast<std::size_t>(solution)] > 0 ? state->solidComp[water][0] : 0.0);
  };

  for (double tc : {1175.0, 1300.0}) {
    build(tc);
    ASSERT_EQ(test::runEngine(), STATUS_RUN_OK) << tc;
    ASSERT_EQ(fluidRows().size(), 1u) << tc;
    const double g = state->systemProps.g;
    for (double inTheSolution : {1.0, 0.5, 0.0}) {
      build(tc);
      ASSERT_EQ(test::runEngine(), STATUS_RUN_OK) << tc;
      const double n = fluidMoles();
      for (int row = solution; row <= solution + solids[solution].na; ++row) {
        state->solidComp[row].resize(std::max<std::size_t>(state->solidComp[row].size(), 1), 0.0);
        state->solidStep[row].resize(std::max<std::size_t>(state->solidStep[row].size(), 1), 0.0);
        state->solidComp[row][0] = 0.0;
      }
      state->solidComp[solution][0] = state->solidComp[water][0] = inTheSolution * n;
      state->nSolidInstances[static_cast<std::size_t>(solution)] = inTheSolution > 0.0 ? 1 : 0;
      state->solidComp[pure].resize(std::max<std::size_t>(state->solidComp[pure].size(), 1), 0.0);
      state->solidStep[pure].resize(std::max<std::size_t>(state->solidStep[pure].size(), 1), 0.0);
      state->solidComp[pure][0] = (1.0 - inTheSolution) * n;
      state->nSolidInstances[static_cast<std::size_t>(pure)] = inTheSolution < 1.0 ? 1 : 0;
      ASSERT_EQ(test::runEngine(), STATUS_RUN_OK) << tc << " " << inTheSolution;
      EXPECT_EQ(fluidRows().size(), 1u) << tc << " " << inTheSolution;
      EXPECT_NEAR(state->systemProps.g, g, 0.01) << tc << " " << inTheSolution;
      test::expectMassBalance(*state);
    }
  }
}

// The wet liquidus of a wet dacite (a test composition, not data) on FMQ at
// 426 bar: its liquid equilibrated with the fluid, then searched for the
// temperature where a solid first saturates, the liquid held as it is. Above
// the temperature of its equilibration the liquid's water lies ever further
// above the fluid's: the pure fluid present is not measured, but the fluid
// solution at its water corner was (23 J/mol below the plane 50 K above,
// 1.8 kJ/mol 1000 K above), and read as saturating it carried the search of
// the third cycle up to its bound ("Failure in liquidus() stage").
// The liquidus found is one: 10 K above it the rock is liquid and one fluid,
// 10 K below it a solid has formed (the search values each trial temperature
// with the liquid of its last equilibration, which puts the wet liquidus of
// this rock 5 K below the olivine-in of its equilibria in mode 1 too).
TEST_F(EngineMode0, TheWetLiquidusSearchDoesNotCountTheFluidInItsOtherModel) {
  auto build = [&](double tc) {
    buildRock({{"SiO2", 62.4808}, {"TiO2", 1.056}, {"Al2O3", 13.0579}, {"FeO", 5.1378}, {"MnO", 0.0589},
               {"MgO", 2.8865}, {"CaO", 4.4056}, {"Na2O", 3.5983}, {"K2O", 3.5157}, {"P2O5", 0.1408}, {"H2O", 3.6617}},
              tc, 426.0, FO2_QFM);
  };
  build(1400.0);
  ASSERT_EQ(findWetLiquidus(), 0);
  ASSERT_EQ(zarvoStatus, STATUS_LIQUIDUS_FOUND);
  const double tc = state->T - 273.15;
  EXPECT_GT(tc, 1000.0);
  EXPECT_LT(tc, 1300.0);
  auto solidsAt = [&](double t) {
    build(t);
    EXPECT_EQ(test::runEngine(), STATUS_RUN_OK) << t;
    int solidPhases = 0, fluids = 0;
    for (int k : test::presentPhaseRows(*state)) (std::string(solids[k].label) == "fluid" ? fluids : solidPhases) += 1;
    EXPECT_EQ(fluids, 1) << t;
    return solidPhases;
  };
  EXPECT_EQ(solidsAt(tc + 10.0), 0);
  EXPECT_GT(solidsAt(tc - 10.0), 0);
}

}  // namespace
}  // namespace orv
