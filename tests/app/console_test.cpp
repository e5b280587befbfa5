// Scripted dialogues through the real program in a temporary directory: reading
// problem files, the guard and the unimplemented choices, the dialogues of the
// menu, and the ways out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kExamples = ORV_EXAMPLES;
const std::string kMorb = kExamples + "/morb-vg2.zarvo";
const std::string kRhyolite = kExamples + "/rhyolite-vg568.zarvo";

struct ProgramRun {
  std::string out;
  std::string err;
  std::string log;
  int status = -1;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program in a fresh directory holding `files`, in the default mode.
ProgramRun runProgram(const std::string& input, const std::vector<std::pair<std::string, std::string>>& files = {},
                      const std::string& args = "") {
  static int counter = 0;
  const fs::path dir = fs::temp_directory_path() /
                       ("orv-console-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  { std::ofstream(dir / "in.txt", std::ios::binary) << input; }
  for (const auto& [name, content] : files) std::ofstream(dir / name, std::ios::binary) << content;
  const std::string cmd = "cd '" + dir.string() + "' && env -i PATH=/usr/bin:/bin ORVENTALIS_CALC_MODE=ZARVO '" ORV_EXE
                          "' " + args + " < in.txt > out.txt 2> err.txt";
  ProgramRun run;
  const int raw = std::system(cmd.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = slurp(dir / "out.txt");
  run.err = slurp(dir / "err.txt");
  if (fs::exists(dir / "logfile.txt")) run.log = slurp(dir / "logfile.txt");
  fs::remove_all(dir);
  return run;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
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
  const ProgramRun run = runProgram("1\n" + kMorb + "\n3\n0\n3\n1\n3\n2\n3\n3\n3\nx\nx\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count(run.out, "Starting guess to use (enter 'x' to return):\n0. Norm-calculated subsolidus assemblage\n"
                           "1. Superliquidus starting guess at current temperature (1250.00 C).\n"
                           "2. Superliquidus starting guess at liquidus temperature.\n"
                           "3. Superliquidus starting guess at wet liquidus temperature.\nChoose: "),
            5);
  // Until the engine is built every guess ends in the same notice; x runs nothing.
  EXPECT_EQ(count(run.out, "Single calculation not available yet"), 4);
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
