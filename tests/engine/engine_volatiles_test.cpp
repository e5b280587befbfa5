// The engine with the volatile-bearing liquids, in the calculation mode that
// ORVENTALIS_CALC_MODE names (ZARVOandCO2_H2O or ZARVOandCO2, one process
// each): the basaltic glass VG-2 with water and CO2 at 1 to 3 kbar above its
// liquidus, saturating in fluid as the volatiles are added, at fluid
// saturation at three pressures, and on a decompression path at fixed
// temperature; every oxide, H2O and CO2 included, held by the phases to
// 1e-10 of the total.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/input_file.h"
#include "app/menu.h"
#include "app/path_execution.h"
#include "app/startup.h"
#include "core/mode.h"
#include "engine/engine_state.h"
#include "engine/tovrin.h"
#include "engine_fixture.h"
#include "liquid/liquid.h"
#include "phases/register_phases.h"
#include "support/working_directory.h"
#include "thermo/oxygen_buffers.h"

namespace orv {
namespace {

using test::oxideOf;
using test::rowOf;
using Grams = std::vector<std::pair<const char*, double>>;

// Jarosewich, Nelen and Norberg (1980), VG-2 (examples/morb-vg2.zarvo), all
// iron as FeO, in grams per 100 g.
const Grams kVG2 = {{"SiO2", 50.81}, {"TiO2", 1.85}, {"Al2O3", 14.06}, {"FeO", 11.84}, {"MnO", 0.22},
                    {"MgO", 6.71},   {"CaO", 11.12}, {"Na2O", 2.62},   {"K2O", 0.19},   {"P2O5", 0.20}};

// VG-2 with the volatiles, its iron split by the liquid's own ferric-ferrous
// relation at the QFM buffer at (t, p), as oxide moles.
std::vector<double> basaltOxides(double t, double p, double h2o, double co2) {
  std::vector<double> ox(static_cast<std::size_t>(nc), 0.0);
  Grams grams = kVG2;
  grams.push_back({"H2O", h2o});
  grams.push_back({"CO2", co2});
  for (auto [label, g] : grams) ox[static_cast<std::size_t>(oxideOf(label))] += g / bulkSystem[oxideOf(label)].mw;
  double logfO2 = getlog10fo2(FO2_QFM, t, p);
  conLiq(65, 1, t, p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
  return ox;
}

// The phases of a state hold each of the given oxide moles to 1e-10 of their total.
void expectEveryOxideHeld(const TovrinState& s, const std::vector<double>& bulk) {
  const std::vector<double> held = test::phaseOxides(s);
  double total = 0.0;
  for (double b : bulk) total += b;
  for (int o = 0; o < nc; ++o)
    EXPECT_NEAR(held[static_cast<std::size_t>(o)], bulk[static_cast<std::size_t>(o)], 1e-10 * total)
        << bulkSystem[o].label << " at " << s.P << " bar";
}

// Moles of H2O and CO2 in the fluid of a state, and its grams.
struct Fluid {
  double h2o = 0.0, co2 = 0.0, grams = 0.0;
};
Fluid fluidOf(const TovrinState& s) {
  const int k = rowOf("fluid", ROW_PHASE);
  Fluid f;
  if (s.nSolidInstances[static_cast<std::size_t>(k)] == 0) return f;
  f.h2o = s.solidComp[k + 1][0];
  f.co2 = s.solidComp[k + 2][0];
  f.grams = f.h2o * solids[k + 1].mw + f.co2 * solids[k + 2].mw;
  return f;
}

// Weight per cent of an oxide in liquid 0.
double meltPercent(const TovrinState& s, const char* oxide) {
  std::vector<double> ox(static_cast<std::size_t>(nc));
  liquidOxides(s.liquidComp[0].data(), ox.data());
  const int o = oxideOf(oxide);
  return 100.0 * ox[static_cast<std::size_t>(o)] * bulkSystem[o].mw / liquidGrams(s.liquidComp[0].data());
}

class EngineVolatiles : public test::EngineStateTest {
 protected:
  EngineVolatiles() : EngineStateTest(1523.15, 2000.0) {}
  static void SetUpTestSuite() {
    test::enterOwnWorkingDirectory();
    const int mode = calcModeFromEnvironment();
    if (mode != CALC_MODE_ZARVO_CO2 && mode != CALC_MODE_ZARVO_CO2_H2O)
      throw std::runtime_error("ORVENTALIS_CALC_MODE must name mode 3 or 4");
    if (setCalculationMode(mode) != 1) throw std::runtime_error("calculation mode not set: " + setupError());
    registerPhaseModels();
  }
  // The basalt wholly in the liquid at (tc, p), every phase with a model
  // allowed but the feldspars: with the data as sourced (their anorthite and
  // sanidine rows are stand-ins, docs/calibration.md) alkali feldspar, and
  // olivine with it, crystallise from the wet basalt at 1250 C, where it is
  // meant to be all melt until it saturates in fluid.
  std::vector<double> build(double tc, double p, double h2o, double co2) {
    state->T = tc + 273.15;
    state->P = p;
    const std::vector<double> ox = basaltOxides(state->T, p, h2o, co2);
    test::fillState(state, {}, {});
    for (int o = 0; o < nc; ++o) {
      state->bulkComp[static_cast<std::size_t>(o)] = ox[static_cast<std::size_t>(o)];
      for (int j = 0; j < nlc; ++j)
        state->liquidComp[0][static_cast<std::size_t>(j)] += ox[static_cast<std::size_t>(o)] * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
    }
    state->liquidMass = liquidGrams(state->liquidComp[0].data());
    test::allowEveryPhase(state);
    for (const char* feldspar : {"alkali-feldspar", "plagioclase"})
      state->solidsAllowed[static_cast<std::size_t>(phaseNumberOf(rowOf(feldspar, ROW_PHASE)))] = 0;
    return ox;
  }
};

TEST_F(EngineVolatiles, HydrousBasaltAboveItsLiquidusIsOneMelt) {
  const std::vector<double> bulk = build(1300.0, 3000.0, 1.0, 0.02);
  ASSERT_EQ(test::runEngine(), STATUS_RUN_OK);
  EXPECT_EQ(state->nLiquids, 1);
  EXPECT_TRUE(test::presentPhaseRows(*state).empty());
  expectEveryOxideHeld(*state, bulk);
  test::expectStableAssemblage(*state, 1.0);
  // The dissolved CO2 forms the carbonate species.
  std::vector<double> x(20, 0.0), r(static_cast<std::size_t>(nlc));
  conLiq(2, 4, state->T, state->P, nullptr, state->liquidComp[0].data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  conLiq(4, 136, state->T, state->P, nullptr, nullptr, r.data(), x.data(), nullptr, nullptr, nullptr);
  EXPECT_GT(x[19], 0.0);
}

// At 1250 C and 2 kbar: no fluid while the melt dissolves the volatiles, then
// a fluid that grows with them and, once it is more than a trace, carries
// most of the CO2, whose solubility is far the lower.
TEST_F(EngineVolatiles, FluidSaturatesAsWaterAndCarbonDioxideAreAdded) {
  const int fluidRow = rowOf("fluid", ROW_PHASE);
  struct Step {
    double h2o, co2;
    bool saturated, mostCO2InFluid;
  };
  double lastFluid = 0.0;
  for (const Step& c : {Step{1.0, 0.02, false, false}, Step{2.0, 0.05, false, false}, Step{3.0, 0.1, true, false},
                        Step{4.0, 0.2, true, true}, Step{6.0, 0.3, true, true}}) {
    SCOPED_TRACE(std::to_string(c.h2o) + " g H2O, " + std::to_string(c.co2) + " g CO2");
    const std::vector<double> bulk = build(1250.0, 2000.0, c.h2o, c.co2);
    ASSERT_EQ(test::runEngine(), STATUS_RUN_OK);
    EXPECT_EQ(test::presentPhaseRows(*state), c.saturated ? std::vector<int>{fluidRow} : std::vector<int>{});
    expectEveryOxideHeld(*state, bulk);
    test::expectStableAssemblage(*state, 1.0);
    const Fluid f = fluidOf(*state);
    const double co2 = bulk[static_cast<std::size_t>(oxideOf("CO2"))];
    if (c.saturated) EXPECT_GT(f.grams, lastFluid);
    if (c.mostCO2InFluid) EXPECT_GT(f.co2, 0.5 * co2);
    lastFluid = f.grams;
  }
}

// With water and CO2 in excess, the melt at fluid saturation holds more water
// the higher the pressure.
TEST_F(EngineVolatiles, MeltWaterAtFluidSaturationRisesWithPressure) {
  double last = 0.0;
  for (double p : {1000.0, 2000.0, 3000.0}) {
    const std::vector<double> bulk = build(1250.0, p, 8.0, 0.2);
    ASSERT_EQ(test::runEngine(), STATUS_RUN_OK) << p;
    ASSERT_GT(fluidOf(*state).grams, 0.1) << p;
    expectEveryOxideHeld(*state, bulk);
    const double water = meltPercent(*state, "H2O");
    EXPECT_GT(water, last + 0.3) << p;
    last = water;
  }
}

// The path driver, isothermal from 3 to 1 kbar: fluid exsolves at every step
// and the melt loses water, with the bulk held throughout.
TEST_F(EngineVolatiles, DecompressionAtFixedTemperatureExsolvesFluid) {
  const double tc = 1250.0;
  const std::vector<double> bulk = basaltOxides(tc + 273.15, 3000.0, 5.0, 0.2);
  {
    std::ofstream file("decompression.zarvo");
    file << std::setprecision(17) << "Title: VG-2_with_volatiles\n";
    for (int o = 0; o < nc; ++o)
      if (bulk[static_cast<std::size_t>(o)] > 0.0)
        file << "Initial Composition: " << bulkSystem[o].label << " " << bulk[static_cast<std::size_t>(o)] * bulkSystem[o].mw
             << "\n";
    file << "Log fO2 Path: None\n";
  }
  // The menu makes its own state.
  destroyTovrinStateStructure(state);
  state = tovrinState = nullptr;
  ASSERT_EQ(menu_option1("decompression.zarvo"), 1);
  ASSERT_EQ(menu_option2(tc, tc, 0.0, 3000.0, 1000.0, -500.0), 1);
  const std::vector<double> read = tovrinState->bulkComp;
  const int savedMode = modeFlag;
  modeFlag = 1;  // isothermal
  testing::internal::CaptureStdout();
  const int points = ostrel_1ph(1, 0, 0, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  modeFlag = savedMode;
  ASSERT_EQ(points, 5) << out;
  double lastFluid = 0.0, lastWater = 100.0;
  for (int k = 0; k < ista; ++k) {
    const TovrinState& s = (*states)[static_cast<std::size_t>(k)];
    SCOPED_TRACE("P " + std::to_string(s.P));
    EXPECT_NEAR(s.P, 3000.0 - 500.0 * k, 1e-9);
    EXPECT_NEAR(s.T, tc + 273.15, 1e-9);
    expectEveryOxideHeld(s, read);
    const double fluid = fluidOf(s).grams, water = meltPercent(s, "H2O");
    EXPECT_GT(fluid, lastFluid);
    EXPECT_LT(water, lastWater);
    lastFluid = fluid;
    lastWater = water;
  }
  // The problem read is the basalt (to the reader's rounding of the grams).
  for (int o = 0; o < nc; ++o)
    EXPECT_NEAR(read[static_cast<std::size_t>(o)], bulk[static_cast<std::size_t>(o)], 1e-6 * bulk[static_cast<std::size_t>(o)])
        << bulkSystem[o].label;
  state = tovrinState;  // the fixture destroys the current state
}

}  // namespace
}  // namespace orv
