// Start-up of the real program: calculation-mode dialogue, mode lines, banner
// and the answer log, driven through scripted standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

using orv::test::contains;
using orv::test::count;
using orv::test::ProgramRun;

// Runs the program with only `env` set (plus PATH).
ProgramRun runProgram(const std::vector<std::string>& env, const std::string& input, const std::string& args = "") {
  // The empty braces stand for the files placed in the run's directory: these tests need none.
  return orv::test::runProgramIn(ORV_EXE, env, input, {}, args);
}

// Ends in a blank line. The tests use it both ways: absent when the variable is set, even to an
// empty value, and first in the output when it is not.
const char* kNotSet = "ORVENTALIS_CALC_MODE not set!\n\n";
const char* kAsk1 = "---> Default calculation mode is Velquarine (v. 1.0.2).  Change this? (y or n): ";
// Modes 1, 3 and 4 share one name and differ in the version number alone, so the checks compare
// the line through to its newline.
const char* kMode1 = "---> Calculation mode is Velquarine (public release v 1.0.2).\n";
const char* kMode2 = "---> Calculation mode is Vuxora (public release v 5.6.1).\n";
const char* kMode3 = "---> Calculation mode is Velquarine (public release v 1.1.0).\n";
const char* kMode4 = "---> Calculation mode is Velquarine (public release v 1.2.0).\n";

TEST(Banner, CalculationModeFromTheEnvironmentMatchesWholeNamesOnly) {
  struct Case {
    const char* value;
    const char* modeLine;  // null: the value is refused before any dialogue
  };
  // ZARVOandCO2 begins with ZARVO, so a prefix match would report mode 1 instead of 3. Wrong case,
  // a trailing blank and an empty value are each refused.
  for (const Case& c : {Case{"ZARVO", kMode1}, Case{"Vuxora", kMode2}, Case{"ZARVOandCO2", kMode3},
                        Case{"ZARVOandCO2_H2O", kMode4}, Case{"zarvo", nullptr}, Case{"ZARVO ", nullptr},
                        Case{"", nullptr}}) {
    // Should the dialogue open by mistake, this n would keep the default mode, which the Vuxora
    // and CO2 cases would show as a wrong mode line.
    const ProgramRun run = runProgram({std::string("ORVENTALIS_CALC_MODE=") + c.value}, "n\n");
    EXPECT_EQ(run.status, c.modeLine ? 0 : 1) << '"' << c.value << '"';
    EXPECT_FALSE(contains(run.out, kNotSet)) << '"' << c.value << '"';
    if (c.modeLine) EXPECT_TRUE(contains(run.out, c.modeLine)) << '"' << c.value << '"';
    else EXPECT_TRUE(contains(run.err, "ORVENTALIS_CALC_MODE")) << '"' << c.value << '"';
  }
}

TEST(Banner, DialogueAnswers) {
  struct Case {
    const char* answers;
    const char* modeLine;
    int firstQuestionAsked;
  };
  // After a yes to the first question the modes are offered in the order 3, 4, 2. So yes, n, n, Y
  // takes mode 2, while y, n, n, n refuses all three and brings the first question back, where the
  // last n keeps mode 1.
  for (const Case& c : {Case{"\n", kMode1, 1}, Case{"yes\nn\nn\nY\n", kMode2, 1}, Case{"Y\ny\n", kMode3, 1},
                        Case{"y\nno\ny\n", kMode4, 1}, Case{"y\nn\nn\nn\nn\n", kMode1, 2},
                        // End of input ends the dialogue with the default mode.
                        Case{"", kMode1, 1}, Case{"y\nn\n", kMode1, 1}}) {
    const ProgramRun run = runProgram({}, c.answers);
    EXPECT_EQ(run.status, 0) << c.answers;
    // Searching backwards from position 0 can match at the start alone, so this demands that the
    // notice is the very first output.
    EXPECT_TRUE(run.out.rfind(kNotSet, 0) == 0) << c.answers;
    EXPECT_EQ(count(run.out, kAsk1), c.firstQuestionAsked) << c.answers;
    EXPECT_TRUE(contains(run.out, c.modeLine)) << c.answers;
  }
}

TEST(Banner, WholeStartupTextInTheDefaultMode) {
  const ProgramRun run = runProgram({"ORVENTALIS_CALC_MODE=ZARVO"}, "");
  // Stops at the opening parenthesis; what the program prints inside it is left unchecked, and the
  // next check resumes at the closing one.
  const std::string head = std::string(kMode1) + "\n*** Orventalis 2.3.1 (";
  EXPECT_EQ(run.out.rfind(head, 0), 0u) << run.out;
  EXPECT_TRUE(contains(run.out, ") -- Velquarine P-T path w/ or w/o liquid ***\n\n"));
  EXPECT_TRUE(contains(run.out, "\nUnable to automatically check for updates; check for updates at\n"));
}

TEST(Banner, RunKindLine) {
  struct Case {
    std::vector<std::string> env;
    const char* text;
  };
  // Unlike the calculation mode, these values match in any case and with trailing letters, as
  // ISOBARIC, isenthalpic_x and Grids show. With a grid, isochoric keeps its V-T axes, but
  // isobaric reads P-T grid instead of isobar.
  for (const Case& c :
       {Case{{"ORVENTALIS_RUN_MODE=ISOBARIC"}, "-- Velquarine isobar w/ or w/o liquid ***"},
        Case{{"ORVENTALIS_RUN_MODE=isothermal"}, "-- Velquarine isotherm w/ or w/o liquid ***"},
        Case{{"ORVENTALIS_RUN_MODE=isentropic"}, "-- Velquarine P-S path w/ or w/o liquid ***"},
        Case{{"ORVENTALIS_RUN_MODE=isochoric"}, "-- Velquarine V-T path w/ or w/o liquid ***"},
        Case{{"ORVENTALIS_RUN_MODE=isenthalpic_x"}, "-- Velquarine P-H path w/ or w/o liquid ***"},
        Case{{"ORVENTALIS_RUN_MODE=isochoric", "ORVENTALIS_PTPATH_MODE=grid"}, "-- Velquarine V-T grid w/ or w/o"},
        Case{{"ORVENTALIS_RUN_MODE=isobaric", "ORVENTALIS_PTPATH_MODE=Grids"}, "-- Velquarine P-T grid w/ or w/o"},
        Case{{"ORVENTALIS_PTPATH_MODE=Geothermal"}, "-- Velquarine geotherm w/ or w/o liquid ***"},
        Case{{"ORVENTALIS_PTPATH_MODE=pseudosection"}, "-- Velquarine pseudosection w/ or w/o liquid ***"},
        Case{{"ORVENTALIS_CALC_MODE=Vuxora"}, "-- Vuxora P-T path w/ or w/o liquid ***"}}) {
    std::vector<std::string> env = c.env;
    // Without a calculation mode the program would open its dialogue first. Just the first entry
    // is examined, so a case that sets the mode itself must list it there.
    if (env[0].rfind("ORVENTALIS_CALC_MODE", 0) != 0) env.push_back("ORVENTALIS_CALC_MODE=ZARVO");
    const ProgramRun run = runProgram(env, "");
    EXPECT_TRUE(contains(run.out, c.text)) << c.env[0] << "\n" << run.out;
  }
}

TEST(Banner, UpdateNotice) {
  struct Case {
    const char* version;
    const char* line;
  };
  // Digits after the point are read in pairs: 2.04 is 2.4.0 and 2.0301 is the running 2.3.1. An
  // equal or older version gives the links line; text that is no number counts as unset.
  for (const Case& c : {Case{nullptr, "Unable to automatically check for updates; check for updates at\n"},
                        Case{"2.0301", "Links to binaries, documentation and example files are available at\n"},
                        Case{"2.04", "This is version 2.3.1; updated version 2.4.0 is available at\n"},
                        Case{"abc", "Unable to automatically check for updates; check for updates at\n"},
                        Case{"1.5", "Links to binaries, documentation and example files are available at\n"}}) {
    std::vector<std::string> env = {"ORVENTALIS_CALC_MODE=ZARVO"};
    if (c.version != nullptr) env.push_back(std::string("ORVENTALIS_VERSION=") + c.version);
    const ProgramRun run = runProgram(env, "");
    EXPECT_TRUE(contains(run.out, c.line)) << (c.version ? c.version : "unset");
  }
}

TEST(Banner, AnswersAreLoggedUnlessAnArgumentIsGiven) {
  const ProgramRun logged = runProgram({}, "y\nn\nn\nY\n");
  ASSERT_TRUE(logged.logExists);
  EXPECT_EQ(logged.log, "y\nn\nn\nY\n");
  const ProgramRun quiet = runProgram({}, "y\nn\nn\nY\n", "anything");
  // Shows that the answers were still read and obeyed, so the empty log below comes from the
  // argument and not from lost input.
  EXPECT_TRUE(contains(quiet.out, kMode2));
  // The log file is created even with an argument; it just stays empty.
  ASSERT_TRUE(quiet.logExists);
  EXPECT_EQ(quiet.log, "");
}

}  // namespace
