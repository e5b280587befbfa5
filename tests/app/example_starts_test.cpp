// The example problems read from their files and computed as the console
// computes them: a single calculation from the liquid ends where the rock
// cooled in steps ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu.h"
#include "app/single_calculation.h"
#include "app/startup.h"
#include "core/constants.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/tovrin.h"
#include "phases/register_phases.h"
#include "support/calc_mode_env.h"

namespace orv {
namespace {

const std::string kRhyolite = std::string(ORV_EXAMPLES) + "/rhyolite-vg568.zarvo";

// G - mu(O2) n(O2) of the current state: what a buffered run minimises.
double openPotential() {
  const TovrinState& s = *tovrinState;
  double atoms = 0.0;
  for (int o = 0; o < nc; ++o) atoms += s.bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].elmStoich[8];
  return s.systemProps.g - 0.5 * atoms * (oxygen.current.g + kGasConstant * s.T * kLn10 * s.log10fO2);
}

class ExampleStarts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::fixCalculationModeFromEnvironment(1);
    registerPhaseModels();
    modeFlag = 4;
    ptpathFlag = 4;
  }
  // Reads the file as choice 1 does and sets the start temperature (choice 2).
  void read(const std::string& file, double tc) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int ok = menu_option1(file);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(ok, 1) << file;
    const TovrinState& s = *tovrinState;
    menu_option2(tc, s.tStop, s.tInc, s.pStart, s.pStop, s.pInc);
  }
  // One calculation (the first from `guess`, a later one from the state);
  // what it said in `said`.
  int calculate(int guess) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int ok = ostrel_0ph(guess);
    said += testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return ok;
  }
  std::string said;
};

// The example rhyolite on QFM at 740 C. From its liquid the buffered
// minimisation, once the melt had left, settled where the solids were not at
// equilibrium with one another (the potentials fitted to them missed their G
// by up to 1.8 kJ), and the saturation test against those potentials found
// the liquid undersaturated: "Stable" all solid, 1.1 J above the state the
// rock cooled in steps of 10 C keeps, with 0.58 g of melt.
TEST_F(ExampleStarts, TheRhyoliteOnItsBufferEndsWhereItsCoolingEnds) {
  read(kRhyolite, 740.0);
  ASSERT_EQ(calculate(GUESS_CURRENT_T), 1) << said;
  const double fromLiquid = openPotential();
  const double liquid = tovrinState->liquidMass;
  const std::vector<int> phases = tovrinState->nSolidInstances;

  read(kRhyolite, 1050.0);
  ASSERT_EQ(calculate(GUESS_CURRENT_T), 1) << said;
  for (double tc = 1040.0; tc >= 740.0; tc -= 10.0) {
    tovrinState->T = tc + 273.15;
    ASSERT_EQ(calculate(GUESS_CURRENT_T), 1) << tc << " C\n" << said;
  }
  EXPECT_NEAR(fromLiquid, openPotential(), 1.0) << said;
  EXPECT_EQ(phases, tovrinState->nSolidInstances);
  EXPECT_NEAR(liquid, tovrinState->liquidMass, 0.01);
}

}  // namespace
}  // namespace orv
