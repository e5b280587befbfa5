// File-name cleaning, the problem set-up and the menu appliers.
#include <gtest/gtest.h>

#include <vector>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/menu.h"
#include "app/startup.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "support/calc_mode_env.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Checks the text cleaning of typed file names on its own, then calls the menu functions directly
// and reads back the fields they set in the global state. The fixture runs one small problem
// before its first test, because the menu functions work on a state record that must already
// exist. That record is shared by the tests and is not rebuilt between them, so a value left by
// one is still there for the next. A test therefore sets the inputs it depends on, and some put a
// field back at the end.
TEST(ScanFileName, CleansBlanksQuotesAndEscapes) {
  struct Case {
    const char* typed;
    const char* clean;
  };
  // The third case is the shell's way to put a quote inside quotes: close, escaped quote, reopen,
  // which gives it's.zarvo. A lone backslash survives, but one at the end of abc is dropped, and
  // four backslashes become two.
  for (const Case& c : {Case{"  \"name.zarvo\"", "name.zarvo"}, Case{"name.zarvo   ", "name.zarvo"},
                        Case{"'it'\\''s.zarvo'", "it's.zarvo"}, Case{"my\\ file\\ name.zarvo", "my file name.zarvo"},
                        Case{"   ", ""}, Case{"\"x y\"  ", "x y"}, Case{"'\"q\"'", "\"q\""},
                        // Names the quote rule leaves alone still come back, unchanged or unescaped.
                        Case{"\"unbalanced", "\"unbalanced"}, Case{"'a'\\''", "'a'"}, Case{"\\", "\\"},
                        Case{"abc\\", "abc"}, Case{"\\\\\\\\", "\\\\"}, Case{"'''", "'"}}) {
    EXPECT_EQ(scanfilename(c.typed), c.clean) << c.typed;
  }
}

class Appliers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::fixCalculationModeFromEnvironment();
    // The process id in the name keeps test programs running at the same time from sharing a file.
    const fs::path file = fs::temp_directory_path() / ("orv-menu-" + std::to_string(getpid()) + ".zarvo");
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the menu reads it.
    std::ofstream(file) << "initial temperature: 1200\ninitial composition: sio2 50\n";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // SetUp has not run yet at this point, so the flags are needed here as well.
    modeFlag = 4;
    ptpathFlag = 4;
    ASSERT_EQ(menu_option13(file.string()), 1);  // makes the records
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    fs::remove(file);
  }
  // Tests change these two flags, so they are restored before each one; the state record itself is
  // left as it was.
  void SetUp() override {
    modeFlag = 4;
    ptpathFlag = 4;
  }
  TovrinState& s() { return *tovrinState; }
  // Counts the phase rows before this one, which turns a table row into a phase number. With
  // phases at rows 0 and 3 and other rows between, row 3 gives 1. solidsAllowed is indexed by this
  // number, fracCoeffSolid by the row.
  int ordinal(int row) {
    int k = 0;
    for (int j = 0; j < row; ++j)
      if (solids[j].type == ROW_PHASE) ++k;
    return k;
  }
  // Returns -1 when no phase row has the label, so the result must be checked before it is used as
  // an index.
  int row(const char* label) {
    for (int j = 0; j < npc; ++j)
      if (solids[j].type == ROW_PHASE && std::strcmp(solids[j].label, label) == 0) return j;
    return -1;
  }
};

TEST_F(Appliers, ProblemStaticsSignsOfTheIncrements) {
  struct Case {
    double tStart, tStop, tInc, expected;
  };
  // The sign follows the direction from start to stop: 1200 to 800 turns 10 into -10. Equal ends
  // give a negative increment, while a stop of 0 leaves the sign as given.
  for (const Case& c : {Case{1200, 800, 10, -10}, Case{800, 1200, -10, 10}, Case{1000, 1000, 10, -10},
                        Case{1000, 0, 10, 10}, Case{1000, 0, -10, -10}}) {
    s().tStart = c.tStart;
    s().tStop = c.tStop;
    s().tInc = c.tInc;
    assignProblemStatics();
    EXPECT_EQ(s().tInc, c.expected) << c.tStart << " " << c.tStop;
    EXPECT_EQ(s().T, c.tStart + 273.15);
  }
  // A start of 0 is not converted: T stays 0 rather than 273.15, and a zero pressure becomes 1.
  s().tStart = 0;
  s().pStart = 0;
  assignProblemStatics();
  EXPECT_EQ(s().T, 0.0);
  EXPECT_EQ(s().P, 1.0);

  // With mode 0 and a reference entropy present, the call switches the isentropic constraint on
  // and moves the mode to 4. The stop of 250 lies below 300, so the increment 5 turns to -5.
  modeFlag = 0;
  s().isentropic = 0;
  s().refEntropy = 300;
  s().sStop = 250;
  s().sInc = 5;
  assignProblemStatics();
  EXPECT_EQ(s().isentropic, 1);
  EXPECT_EQ(modeFlag, 4);
  EXPECT_EQ(s().sInc, -5);
  // Cleared so that the constraint does not carry over into later tests through the shared state.
  s().isentropic = 0;
}

TEST_F(Appliers, GeothermalSlopeSetsThePressureIncrement) {
  ptpathFlag = 3;
  s().tStart = 1200;
  s().tStop = 800;
  s().tInc = 10;
  // The temperature increment gets its sign first, then the slope scales it: 20 times -10 gives
  // -200.
  s().dPdT = 20;
  s().pStop = 0;
  testing::internal::CaptureStdout();
  assignProblemStatics();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "NOTE: resetting Pinc = -200.000000 bars\n");
  EXPECT_EQ(s().tInc, -10);
  EXPECT_EQ(s().pInc, -200);
  // A slope of zero sets the temperature increment to 0 in this path mode.
  s().dPdT = 0;
  testing::internal::CaptureStdout();
  assignProblemStatics();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s().tInc, 0);
}

TEST_F(Appliers, OxygenBufferAndConstraint) {
  testing::internal::CaptureStdout();
  // An unknown choice still returns 1: the path falls back to none and the offset of 1.0 is
  // discarded.
  EXPECT_EQ(menu_option5(9, 1.0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Invalid choice for fO2 Path, setting to NONE.\n");
  EXPECT_EQ(s().fo2Path, FO2_NONE);
  EXPECT_EQ(s().fo2Offset, 0.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(menu_option5(0, 2.0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: fO2 Path set to NONE, so setting fO2 Offset to 0.0.\n");
  EXPECT_EQ(menu_option5(FO2_ABSOLUTE, -8.5), 1);
  EXPECT_EQ(s().fo2Path, FO2_ABSOLUTE);
  EXPECT_EQ(s().fo2Offset, -8.5);

  EXPECT_EQ(menu_option7(2, 300, 310, 1), 1);
  EXPECT_EQ(s().isentropic, 1);
  EXPECT_EQ(s().refEntropy, 300);
  // Choice 0 switches the three constraints off but ignores the numbers passed with it, so the
  // reference stays 300.
  EXPECT_EQ(menu_option7(0, 1, 2, 3), 1);
  EXPECT_EQ(s().isentropic + s().isenthalpic + s().isochoric, 0);
  EXPECT_EQ(s().refEntropy, 300);
}

TEST_F(Appliers, SolidAndLiquidSettings) {
  const int quartz = row("quartz");
  const int fluid = row("fluid");
  ASSERT_GE(fluid, 0);
  // Remembered because suppressing the standard phases must leave the fluid's own permission
  // alone.
  const int fluidAllowed = s().solidsAllowed[static_cast<std::size_t>(ordinal(fluid))];
  EXPECT_EQ(menu_option8(-1, -1, 0, 0, -1, 1.0), 1);  // suppress all standard phases
  EXPECT_EQ(s().solidsAllowed[static_cast<std::size_t>(ordinal(quartz))], 0);
  EXPECT_EQ(s().solidsAllowed[static_cast<std::size_t>(ordinal(fluid))], fluidAllowed);
  EXPECT_EQ(menu_option8(-1, -1, -1, 0, -1, 1.0), 1);
  EXPECT_EQ(s().solidsAllowed[static_cast<std::size_t>(ordinal(quartz))], 1);

  // For solids, rule 2 stores the value as a coefficient, while rule 1 below stores one minus it
  // as maxF, so 0.3 gives 0.7.
  EXPECT_EQ(menu_option8(quartz, ordinal(quartz), -2, 1, 2, 0.25), 1);
  EXPECT_EQ(s().fracSolids, 1);
  EXPECT_EQ((*s().fracCoeffSolid)[static_cast<std::size_t>(quartz)], 0.25);
  EXPECT_EQ(s().fracCoeff, 0.25);
  EXPECT_EQ(menu_option8(quartz, ordinal(quartz), -2, 0, 1, 0.3), 1);
  EXPECT_EQ(s().fracSolids, 1);  // one phase never switches fractionation off
  EXPECT_DOUBLE_EQ(s().maxF, 0.7);
  EXPECT_EQ(menu_option8(-1, -1, -2, 0, 0, 1.0), 1);
  EXPECT_EQ(s().maxF, 1.0);
  EXPECT_EQ(s().fracCoeff, 1.0);

  // The liquid number counts from 1, so liquid 2 is entry 1 of the array; 0 addresses the liquids
  // together.
  EXPECT_EQ(menu_option9(-1, 2, -2, 1, 4, 0.5), 1);
  EXPECT_EQ(s().fracLiquids, 1);
  EXPECT_EQ((*s().fracCoeffLiquid)[1], 0.5);
  // Suppressing the liquid clears it and hands its material to the phases; with
  // no solid to take it here, the bulk composition stays without a phase (never
  // melted back into the suppressed liquid) and the next calculation starts
  // from a starting guess again.
  const std::vector<double> bulk = s().bulkComp;
  // Set to 1 beforehand so that the 0 expected below proves the call cleared it.
  guessFlag = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(menu_option9(-1, 0, 0, 0, -1, 0.0), 1);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s().liquidsAllowed, 0);
  EXPECT_EQ(s().bulkComp, bulk);
  EXPECT_EQ(s().liquidMass, 0.0);
  EXPECT_EQ(guessFlag, 0);
  EXPECT_EQ(said.find("Correct X"), std::string::npos) << said;
  EXPECT_NE(said.find("The liquid is suppressed and no solid assemblage holds the system"), std::string::npos);
  EXPECT_EQ(menu_option9(-1, 0, -1, 0, 5, 0.0), 1);
  EXPECT_EQ(s().liquidsAllowed, nlc);
  for (double c : *s().fracCoeffLiquid) EXPECT_EQ(c, 1.0);

  // A fluid row sends the same function to the fluid settings. Rule 2 here gives maxF as 1 - 0.4 =
  // 0.6, unlike rule 2 for solids, which stores a coefficient.
  EXPECT_EQ(menu_option9(fluid, ordinal(fluid), -2, 1, 2, 0.4), 1);
  EXPECT_EQ(s().fracFluids, 1);
  EXPECT_DOUBLE_EQ(s().maxF, 0.6);
  EXPECT_EQ(s().fracCoeffFluid->size(), 2u);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Switching fractionation on in a menu left with its rule unchanged makes the
// coefficient arrays with the default coefficient where it applies, not zeros
// (which would fractionate nothing).
TEST_F(Appliers, FractionationSwitchedOnWithTheRuleUnchangedUsesTheDefaultCoefficient) {
  const int quartz = row("quartz");
  const int fluid = row("fluid");
  // Dropping the array forces the next call to create it, whatever an earlier test stored.
  s().fracCoeffSolid.reset();
  // Rule -1 means unchanged, so the 0.0 passed along is not taken as the coefficient.
  EXPECT_EQ(menu_option8(-1, -1, -2, 1, -1, 0.0), 1);
  EXPECT_EQ(s().fracSolids, 1);
  EXPECT_EQ((*s().fracCoeffSolid)[static_cast<std::size_t>(quartz)], 1.0);

  s().fracCoeffSolid.reset();
  // Naming one phase gives the default to that phase; olivine in the new array stays at 0.
  EXPECT_EQ(menu_option8(quartz, ordinal(quartz), -2, 1, -1, 0.0), 1);
  EXPECT_EQ((*s().fracCoeffSolid)[static_cast<std::size_t>(quartz)], 1.0);
  EXPECT_EQ((*s().fracCoeffSolid)[static_cast<std::size_t>(row("olivine"))], 0.0);

  s().fracCoeffLiquid.reset();
  EXPECT_EQ(menu_option9(-1, 0, -2, 1, -1, 0.0), 1);
  for (double c : *s().fracCoeffLiquid) EXPECT_EQ(c, 1.0);

  s().fracCoeffFluid.reset();
  EXPECT_EQ(menu_option9(fluid, ordinal(fluid), -2, 1, -1, 0.0), 1);
  for (double c : *s().fracCoeffFluid) EXPECT_EQ(c, 1.0);
  // With the arrays present, an unchanged rule keeps what is stored.
  (*s().fracCoeffFluid)[0] = 0.4;
  // The call passes 0.0 again, so a stored 0.4 shows that neither the argument nor the default
  // replaced it.
  EXPECT_EQ(menu_option9(fluid, ordinal(fluid), -2, 1, -1, 0.0), 1);
  EXPECT_EQ((*s().fracCoeffFluid)[0], 0.4);
}

}  // namespace
}  // namespace orv
