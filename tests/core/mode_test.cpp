// The calculation-mode switch. The mode is fixed once per process, so every
// case here runs in a process of its own.
#include <gtest/gtest.h>

#include <cstring>

#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"

namespace orv {
namespace {

int oxideIndex(const char* label) {
  for (int i = 0; i < nc; ++i)
    if (std::strcmp(bulkSystem[i].label, label) == 0) return i;
  return -1;
}

TEST(CalculationMode, FirstCallFixesVuxoraTables) {
  EXPECT_EQ(setCalculationMode(CALC_MODE_VUXORA), 1);
  EXPECT_EQ(calculationMode, 2);
  EXPECT_EQ(npc, 106);
  EXPECT_EQ(nlc, 19);
  EXPECT_EQ(nls, 19);
  EXPECT_EQ(solids, vuxoraSolids);
  ASSERT_EQ(outsw.size(), 19u);
  for (const char* hidden : {"MnO", "NiO", "CoO", "CO2", "SO3", "Cl2O-1", "F2O-1"})
    EXPECT_EQ(outsw[oxideIndex(hidden)], 0) << hidden;
  EXPECT_EQ(outsw[oxideIndex("SiO2")], 4);
  EXPECT_EQ(outsw[oxideIndex("Al2O3")], 5);
}

TEST(CalculationMode, LaterCallKeepsTheModeAndResetsTheCurrentState) {
  ASSERT_EQ(setCalculationMode(CALC_MODE_ZARVO), 1);
  TovrinState* state = createTovrinState();
  state->solidsAllowed[0] = 0;
  state->liquidsAllowed = 3;
  state->nLiquids = 2;
  state->liquidComp.resize(2, std::vector<double>(nlc, 1.0));
  state->liquidStep.resize(2, std::vector<double>(nlc, 1.0));
  state->maxF = 0.5;
  state->fracCoeff = 0.2;
  state->fo2Path = FO2_QFM;
  state->fo2Offset = 1.5;
  state->fracSolids = state->fracLiquids = state->fracFluids = 1;
  state->outputMode = OUTPUT_TBL;
  tovrinState = state;

  EXPECT_EQ(setCalculationMode(CALC_MODE_ZARVO_CO2_H2O), 0);
  EXPECT_EQ(calculationMode, 1);
  EXPECT_EQ(npc, 109);
  EXPECT_EQ(state->solidsAllowed[0], 6);  // olivine: six end members
  EXPECT_EQ(state->liquidsAllowed, 1);
  EXPECT_EQ(state->nLiquids, 1);
  EXPECT_EQ(state->liquidComp.size(), 1u);
  EXPECT_EQ(state->maxF, 1.0);
  EXPECT_EQ(state->fracCoeff, 1.0);
  EXPECT_EQ(state->fo2Path, FO2_NONE);
  EXPECT_EQ(state->fo2Offset, 0.0);
  EXPECT_EQ(state->fracSolids + state->fracLiquids + state->fracFluids, 0);
  EXPECT_EQ(state->outputMode, OUTPUT_TBL);
  tovrinState = nullptr;
  destroyTovrinStateStructure(state);
}

TEST(CalculationMode, LaterCallWithoutStateChangesNothing) {
  ASSERT_EQ(setCalculationMode(CALC_MODE_ZARVO_CO2), 1);
  EXPECT_EQ(setCalculationMode(CALC_MODE_ZARVO), 0);
  EXPECT_EQ(calculationMode, 3);
  EXPECT_EQ(npc, 120);
  EXPECT_EQ(nls, 20);
}

// Only the five calibrations exist: another value is refused and fixes nothing.
TEST(CalculationMode, ModesOutsideTheCalibrationsAreRefused) {
  for (int bad : {-3, -1, 5, 7}) {
    EXPECT_EQ(setCalculationMode(bad), 0) << bad;
    EXPECT_FALSE(calculationModeFixed());
    EXPECT_EQ(calculationMode, CALC_MODE_YRVANE);
    EXPECT_EQ(solids, yrvaneSolids);
    EXPECT_EQ(npc, 123);
  }
  EXPECT_EQ(setCalculationMode(CALC_MODE_ZARVO), 1);
  EXPECT_EQ(npc, 109);
}

TEST(CalculationMode, ModeZeroKeepsTheLoadTimeTables) {
  EXPECT_EQ(setCalculationMode(CALC_MODE_YRVANE), 1);
  EXPECT_EQ(calculationMode, 0);
  EXPECT_EQ(solids, yrvaneSolids);
  EXPECT_EQ(npc, 123);
  EXPECT_EQ(nls, 20);
}

TEST(CalculationMode, GetterFirstFixesTheLoadTimeTables) {
  EXPECT_EQ(getCalculationMode(), 0);
  EXPECT_EQ(npc, 123);
  EXPECT_EQ(solids[0].na, 6);  // the derivation ran
  EXPECT_EQ(setCalculationMode(CALC_MODE_ZARVO), 0);
  EXPECT_EQ(calculationMode, 0);
  EXPECT_EQ(solids, yrvaneSolids);
}

TEST(CalculationMode, OutputSwitchByMode) {
  // CO2 is shown in modes 0, 3 and 4 and hidden in mode 1; the last three never.
  for (int mode : {0, 1, 3, 4}) {
    calculationMode = mode;
    outsw.clear();
    setoutput();
    EXPECT_EQ(outsw[oxideIndex("CO2")], mode == 1 ? 0 : 3) << mode;
    EXPECT_EQ(outsw[oxideIndex("MnO")], 3) << mode;
    for (int i = nc - 3; i < nc; ++i) EXPECT_EQ(outsw[i], 0) << mode;
  }
}

TEST(CalculationMode, RepeatedInitialisationBeforeTheModeIsFixed) {
  // Library entry points may initialise before the mode is fixed: the load-time
  // tables stay current and a later first setCalculationMode still chooses.
  initializeLibrary();
  initializeLibrary();
  EXPECT_EQ(calculationMode, 0);
  EXPECT_FALSE(calculationModeFixed());
  EXPECT_EQ(setCalculationMode(CALC_MODE_VUXORA), 1);
  EXPECT_EQ(npc, 106);
}

}  // namespace
}  // namespace orv
