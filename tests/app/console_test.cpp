// Scripted dialogues through the real program in a temporary directory: reading
// problem files, the guard and the unimplemented choices, the dialogues of the
// menu, and the ways out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

const std::string kExamples = ORV_EXAMPLES;
const std::string kMorb = kExamples + "/morb-vg2.zarvo";
const std::string kRhyolite = kExamples + "/rhyolite-vg568.zarvo";

using orv::test::contains;
using orv::test::count;
using orv::test::ProgramRun;

// Runs the program in a fresh directory holding `files`, in the default mode.
ProgramRun runProgram(const std::string& input, const std::vector<std::pair<std::string, std::string>>& files = {},
                      const std::string& args = "") {
  return orv::test::runProgramIn(ORV_EXE, {"ORVENTALIS_CALC_MODE=ZARVO"}, input, files, args);
}

const char* kGuard = "Please read in ZARVO file (option 1) first.\n";
const char* kSorry = "Sorry, option not yet implemented.\n";
const char* kRead = "Input file read. Waiting for command or user input.\n";
const char* kFullMenuLine = " 1. Read ZARVO file to set composition and system properties\n";

TEST(Console, ReadsAnExampleAndEndsWithStatusZero) {
  for (const std::string& ending : {std::string("x\n"), std::string("Xylophone\n"), std::string("")}) {
    const ProgramRun run = runProgram("1\n" + kMorb + "\n" + ending);
    EXPECT_EQ(run.status, 0) << ending;
    EXPECT_TRUE(contains(run.out, kRead)) << run.out;
    EXPECT_TRUE(contains(run.err, "Processed line... initial composition: sio2 50.81\n"));
    EXPECT_TRUE(contains(run.err, "Processed line... log fo2 path: fmq\n"));
    EXPECT_EQ(count(run.out, "Your choice: "), 2) << ending;
  }
  const ProgramRun rhyolite = runProgram("1\n" + kRhyolite + "\nx\n");
  EXPECT_TRUE(contains(rhyolite.out, kRead));
}

// The shipped examples read clean: every line of each is applied, none ignored.
TEST(Console, EveryLineOfTheShippedExamplesIsApplied) {
  for (const std::string& file : {kMorb, kRhyolite}) {
    SCOPED_TRACE(file);
    const ProgramRun run = runProgram("1\n" + file + "\nx\n");
    EXPECT_TRUE(contains(run.out, kRead));
    EXPECT_FALSE(contains(run.out, "Blank line(?)")) << run.out;
    EXPECT_FALSE(contains(run.err, "Ignored line... ")) << run.err;
    EXPECT_EQ(count(run.err, "Processed line... "), count(orv::test::slurp(file), "\n")) << run.err;
  }
}

TEST(Console, GuardAndUnimplementedChoices) {
  std::string input;
  for (int choice : {2, 3, 4, 5, 7, 8, 9, 13, 14, 6, 10, 11, 12, 15, 16, 17}) input += std::to_string(choice) + "\n\n";
  const ProgramRun run = runProgram(input + "x\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count(run.out, kGuard), 9);
  EXPECT_EQ(count(run.out, kSorry), 7);
  EXPECT_EQ(count(run.out, "Press any key to continue.\n"), 16);
  // After a read the guarded choices open their dialogues; 10 is still not there.
  const ProgramRun after = runProgram("1\n" + kMorb + "\n10\n\n2\nx\nx\n");
  EXPECT_EQ(count(after.out, kGuard), 0);
  EXPECT_EQ(count(after.out, kSorry), 1);
  EXPECT_TRUE(contains(after.out, "Parameters to twiddle (enter 'x' to return):\n"));
}

TEST(Console, UnrecognisedAnswersAndTheRepeatedChoice) {
  const ProgramRun run = runProgram("\n\n0\n\nabc\n\n99999999999999999999\n\n 5\n\n5abc\n\n10\n\n\n\nx\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.out, "Your choice: Unrecognized option: \n"));
  EXPECT_TRUE(contains(run.out, "Unrecognized option: 0\n"));
  EXPECT_TRUE(contains(run.out, "Unrecognized option: abc\n"));
  EXPECT_TRUE(contains(run.out, "Unrecognized option: 99999999999999999999\n"));
  EXPECT_EQ(count(run.out, kGuard), 2);  // " 5" and "5abc" select choice 5
  EXPECT_EQ(count(run.out, kSorry), 2);  // 10, then the empty answer repeats it
}

TEST(Console, MenuDisplayToggles) {
  const ProgramRun run = runProgram("-1\n-1\nx\n");
  EXPECT_EQ(count(run.out, kFullMenuLine), 2);
  EXPECT_EQ(count(run.out, "-1. Turn on menu display for options 1-17\n"), 1);
  EXPECT_EQ(count(run.out, " X. QUIT\n"), 3);
}

TEST(Console, SingleCalculationFromEachStartingGuess) {
  const std::string menu =
      "Starting guess to use (enter 'x' to return):\n0. Norm-calculated subsolidus assemblage\n"
      "1. Superliquidus starting guess at current temperature (1250.00 C).\n"
      "2. Superliquidus starting guess at liquidus temperature.\n"
      "3. Superliquidus starting guess at wet liquidus temperature.\nChoose: ";
  const char* initial = "Initial Orventalis calculation at: P 1000.000000 (bars), T ";
  for (int guess = 0; guess <= 3; ++guess) {
    // The second choice 3 computes again from the assemblage, without asking.
    const ProgramRun run = runProgram("1\n" + kMorb + "\n3\n" + std::to_string(guess) + "\n3\nx\n");
    EXPECT_EQ(run.status, 0) << guess;
    EXPECT_EQ(count(run.out, menu), 1) << guess;
    EXPECT_EQ(count(run.out, initial), 2) << guess << run.out;
    EXPECT_FALSE(contains(run.out, "Initial calculation failed")) << guess;
    EXPECT_TRUE(contains(run.out, "liquid:   ")) << guess;
    EXPECT_TRUE(contains(run.out, "Activity of H2O = ")) << guess;
    if (guess == 0) EXPECT_TRUE(contains(run.out, "Unbuffered initial guess at: P 1000.000000, T 1250.000000\n"));
    if (guess == 1) EXPECT_TRUE(contains(run.out, std::string(initial) + "1250.000000 (C)\n"));
    if (guess == 2) {
      // The start follows the liquidus the search found.
      const std::size_t at = run.out.find("<> Found the liquidus at T = ");
      ASSERT_NE(at, std::string::npos);
      const std::string found = run.out.substr(at + 29, run.out.find(' ', at + 29) - at - 29);
      const std::size_t line = run.out.find(initial);
      EXPECT_NEAR(std::stod(run.out.substr(line + std::string(initial).size())), std::stod(found), 0.005);
      // Warned when the liquidus lies below the file's final temperature of 1100 C.
      EXPECT_EQ(contains(run.out, "WARNING: Minimum Temperature exceeded\n"), std::stod(found) < 1100.0);
    }
    if (guess == 3) EXPECT_TRUE(contains(run.out, "Found (Wet) liquidus at "));
  }
  // x at the starting-guess menu computes nothing.
  const ProgramRun left = runProgram("1\n" + kMorb + "\n3\nx\nx\n");
  EXPECT_EQ(count(left.out, menu), 1);
  EXPECT_FALSE(contains(left.out, initial));
}

// The file asks for the report and tables ("Output: both"), but the single
// calculation runs with output off; the wet-liquidus search equilibrates with
// it on and so writes them.
TEST(Console, ReportAndTablesOfACalculation) {
  const ProgramRun single = runProgram("1\n" + kMorb + "\n3\n1\nx\n");
  EXPECT_TRUE(contains(single.out, "Initial Orventalis calculation at: "));
  EXPECT_EQ(single.files.count("zarvo.out"), 0u);
  EXPECT_EQ(single.files.count("zarvo-liquid.tbl"), 0u);

  const ProgramRun wet = runProgram("1\n" + kMorb + "\n3\n3\nx\n");
  ASSERT_EQ(wet.files.count("zarvo.out"), 1u);
  const std::string& report = wet.files.at("zarvo.out");
  EXPECT_TRUE(contains(report, "Title: morb_glass_vg-2\n"));
  EXPECT_TRUE(contains(report, "T = 1250.00 (C)  P = 1.000 (kbars)  log(10) f O2 = "));
  EXPECT_TRUE(contains(report, "Constraint Flags: fO2 path = QFM"));
  EXPECT_TRUE(contains(report, "Liquid           mass = "));
  EXPECT_TRUE(contains(report, "System           mass = "));
  ASSERT_EQ(wet.files.count("zarvo-liquid.tbl"), 1u);
  const std::string& table = wet.files.at("zarvo-liquid.tbl");
  EXPECT_EQ(table.rfind("Index,T (C),P (kbars),log(10) f O2,liq mass (gm),liq rho (gm/cc),wt% SiO2,wt% TiO2,", 0), 0u)
      << table.substr(0, 200);
  // One row per equilibrium reported, each with as many fields as the header.
  std::istringstream rows(table);
  std::string header, row;
  std::getline(rows, header);
  const auto fields = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
  int n = 0;
  while (std::getline(rows, row)) {
    ++n;
    EXPECT_EQ(fields(row), fields(header)) << row;
    EXPECT_EQ(row.rfind(std::to_string(n) + ",", 0), 0u) << row;
  }
  EXPECT_GE(n, 1);
  EXPECT_EQ(count(report, "Title: morb_glass_vg-2\n"), n);
}

// Closed to oxygen, the example rhyolite (all its iron FeO) is all solid at
// 730 C, and no phase fixes an oxygen fugacity: the report and the tables say
// so, where they once gave log10 fO2 0 (1 bar of O2) and QFM + 15.97. The
// path prints its start once.
TEST(Console, ASubsolidusStateWithoutAnOxygenFugacityReportsNone) {
  const ProgramRun run = runProgram("1\n" + kRhyolite + "\n5\n0\nx\n2\n1\n730\nx\n4\n1\n1\nx\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count(run.out, "Initial Orventalis calculation at: P 1000.000000 (bars), T 730.000000 (C)\n"), 1)
      << run.out;
  EXPECT_FALSE(contains(run.out, "liquid:    ")) << "all solid";
  EXPECT_TRUE(contains(run.out, "the state has none (log10 fO2 n/a)")) << run.out;
  ASSERT_EQ(run.files.count("zarvo.out"), 1u);
  EXPECT_TRUE(contains(run.files.at("zarvo.out"),
                       "T = 730.00 (C)  P = 1.000 (kbars)  log(10) f O2 = n/a  delta HM = n/a  NNO = n/a  QFM = n/a  "
                       "COH = n/a  IW = n/a\n"))
      << run.files.at("zarvo.out").substr(0, 400);
  ASSERT_EQ(run.files.count("System_main_tbl.txt"), 1u);
  const std::string& system = run.files.at("System_main_tbl.txt");
  EXPECT_TRUE(contains(system, " fO2(absolute) fO2-(QFM) rhol ")) << system;
  EXPECT_TRUE(contains(system, " n/a n/a 0.000000 ")) << system;  // the two fO2 columns, then rhol
  ASSERT_EQ(run.files.count("quartz.tbl"), 1u);
  EXPECT_TRUE(contains(run.files.at("quartz.tbl"), "\n1,730.00,1.000,n/a,")) << run.files.at("quartz.tbl");
}

// A first calculation that fails leaves the problem as it was read, and the
// next one asks for a starting guess again. The environment's range admits a
// pressure that the engine refuses.
TEST(Console, AFailedFirstCalculationKeepsTheProblem) {
  const ProgramRun run = orv::test::runProgramIn(ORV_EXE, {"ORVENTALIS_CALC_MODE=ZARVO", "ORVENTALIS_MAXP=2000000"},
                                                 "1\n" + kMorb + "\n2\n4\n1000000\nx\n3\n1\n2\nx\n"
                                                 "2\n4\n1000\nx\n3\n1\nx\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.out, "...T = 1523.15 K and P = 1e+06 bars lie outside the range computed")) << run.out;
  EXPECT_TRUE(contains(run.out, "Initial calculation failed (1000000.000000 bars, 1250.000000 C)!\n")) << run.out;
  // The problem is still there: its temperatures, not a blank record's.
  EXPECT_EQ(count(run.out, " 1. Initial Temperature (1250.00 C)\n 2. Final Temperature (1100.00 C)\n"), 3);
  EXPECT_TRUE(contains(run.out, " 4. Initial Pressure (1000000.00 bars)\n"));
  EXPECT_EQ(count(run.out, "Starting guess to use (enter 'x' to return):\n"), 2);
  EXPECT_TRUE(contains(run.out, "Initial Orventalis calculation at: P 1000.000000 (bars), T 1250.000000 (C)\n"));
}

TEST(Console, AFailedReadKeepsTheProblemReadBefore) {
  const std::string bad = "initial temperature: 900\nmode: nonsense\n";
  const ProgramRun run = runProgram("1\nmissing.zarvo\n\n2\n\n1\n" + kMorb + "\n1\nbad.zarvo\n1\n'" +
                                        std::string(5000, 'n') + "'\n2\nx\n13\n1\nbad.zarvo\nx\n2\nx\nx\n",
                                    {{"bad.zarvo", bad}});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.out, "Error in TOVRIN file input procedure. Cannot open file: missing.zarvo\n"));
  EXPECT_EQ(count(run.out, kGuard), 2);  // after the missing file, and at choice 2
  EXPECT_TRUE(contains(run.out, "Error during input file read, offending record: mode: nonsense\n"));
  EXPECT_EQ(count(run.out, "The problem read before is kept.\n"), 3);
  // The good problem is still in place: its start temperature, not the bad file's.
  EXPECT_EQ(count(run.out, " 1. Initial Temperature (1250.00 C)\n"), 2);
  EXPECT_FALSE(contains(run.out, "(900.00 C)"));
}

TEST(Console, StartAndStopValues) {
  const ProgramRun run = runProgram("1\n" + kMorb + "\n2\n2\n0\n1\n-5\n3\nabc\n7\n\nx\n2\nx\nx\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.out, " 3. Temperature Increment (-10.00 C)\n"));
  // The second display drops the unit; Tstop 0 takes the working Tstart; -5 and
  // abc keep the stored values; 7 is no choice here.
  EXPECT_TRUE(contains(run.out, " 2. Final Temperature (1250.00)\n"));
  EXPECT_TRUE(contains(run.out, " 1. Initial Temperature (1250.00)\n"));
  EXPECT_TRUE(contains(run.out, " 3. Temperature Increment (-10.00)\n"));
  EXPECT_TRUE(contains(run.out, "Unrecognized option: 7\n"));
  EXPECT_TRUE(contains(run.out, "Tstart must lie between 500 and 2000 C: kept 1250 C.\n"));
  // Applied on leaving: Tstop equal to Tstart makes the increment negative.
  EXPECT_TRUE(contains(run.out, " 2. Final Temperature (1250.00 C)\n"));
  EXPECT_TRUE(contains(run.out, " 6. Pressure Increment (-0.00 bars)\n"));
}

TEST(Console, SettingsFileOnTopOfTheProblem) {
  const ProgramRun run =
      runProgram("1\n" + kMorb + "\n13\n1\ntop.zarvo\n2\n\n2\nx\nx\n", {{"top.zarvo", "final temperature: 900\n"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count(run.out, kRead), 2);
  EXPECT_TRUE(contains(run.out, "Type of settings file to read in or alter (enter 'x' when done):\n"));
  EXPECT_TRUE(contains(run.out, kSorry));  // entry 2 of the settings menu
  EXPECT_TRUE(contains(run.out, " 1. Initial Temperature (1250.00 C)\n 2. Final Temperature (900.00 C)\n"));
}

TEST(Console, OxygenBufferAndConstraintDialogues) {
  const ProgramRun run = runProgram("1\n" + kMorb +
                                    "\n5\n2\n7\n0.5\nx\n5\nx\n"   // NNO + 0.5, then look again
                                    "7\n1\n4\n100\n2\nx\n7\nx\nx\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.out, " 3. Select Fayalite-Magnetite-Quartz (current)\n"));
  EXPECT_TRUE(contains(run.out, " 2. Select Nickel-Nickel Oxide (current)\n"));
  EXPECT_TRUE(contains(run.out, " 7. Change offset from buffer, if any (current 0.500000 from option 2).\n"));
  EXPECT_TRUE(contains(run.out, "Oxygen buffer to impose (enter 'x' when done):\n"));
  // Switching from an isenthalpic to an isentropic constraint shows the entropy's
  // own stored reference, never the enthalpy just typed.
  EXPECT_TRUE(contains(run.out, " 4. Change reference value (100.000000) for current constraint (option 1).\n"));
  EXPECT_TRUE(contains(run.out, " 4. Change reference value (0.000000) for current constraint (option 2).\n"));
  EXPECT_TRUE(contains(run.out, " 2. Isentropic (current)\n"));
}

TEST(Console, PhaseSettingsMenusChangeNothingWhenOnlyViewed) {
  const ProgramRun run = runProgram("1\n" + kMorb +
                                    "\n8\nquartz\n1\nx\nall\nx\nquartz\nx\nfluid\n\nOliv\n\nx\n"
                                    "9\nliquid 2\nx\nliquid\n1\nx\nwater\nx\nfluids\n\nx\nx\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.out, " 1. Suppress phase quartz (current)\n"));
  EXPECT_EQ(count(run.out, " 1. Suppress phase quartz (current)\n"), 2) << "viewing the all-phases menu reset it";
  EXPECT_TRUE(contains(run.out, "Unrecognized phase: fluid\n"));
  EXPECT_TRUE(contains(run.out, "Unrecognized phase: oliv\n"));
  EXPECT_TRUE(contains(run.out, " 2. Allow at least 2 liquids to join assemblage (current limit 1)\n"));
  EXPECT_TRUE(contains(run.out, " 1. Suppress liquid phase  (current)\n"));
  EXPECT_TRUE(contains(run.out, " 1. Suppress fluid phase \n"));
  EXPECT_TRUE(contains(run.out, "Unrecognized phase: fluids\n"));
}

TEST(Console, AnswersAreEchoedIntoTheLogUnlessAnArgumentIsGiven) {
  const std::string input = "1\n" + kMorb + "\n10\n\nx\n";
  const ProgramRun logged = runProgram(input);
  EXPECT_EQ(logged.log, "1\n" + kMorb + "\n10\n\nx\n");
  const ProgramRun quiet = runProgram(input, {}, "anything");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.log, "");
}

}  // namespace
