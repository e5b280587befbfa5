// The console program under careless use: bad and odd problem files, unusable
// environment settings, a suppressed liquid, outputs on a full disk, in an
// unwritable place or deleted during a run. Each case drives the real program
// in a temporary directory and checks what the user is told and what is kept:
// nothing lost or misread without a word, nothing reported as recorded that
// was not.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/input_file.h"
#include "app/input_file_writer.h"
#include "app/menu.h"
#include "app/single_calculation.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "io/equilibrium_report.h"
#include "phases/register_phases.h"
#include "support/calc_mode_env.h"
#include "support/program_run.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::count;
using test::InputPart;
using test::ProgramRun;

const std::string kMorb = std::string(ORV_EXAMPLES) + "/morb-vg2.zarvo";
const std::string kReadMorb = "1\n" + kMorb + "\n";
const std::vector<std::string> kDefaultMode = {"ORVENTALIS_CALC_MODE=ZARVO"};
// A path of the start point and two steps, from the current temperature.
const std::string kShortPath = "4\n1\n3\n";

using Files = std::vector<std::pair<std::string, std::string>>;

ProgramRun run(const std::string& input, const Files& files = {}, const std::vector<std::string>& env = kDefaultMode) {
  return test::runProgramIn(ORV_EXE, env, input, files);
}

// `input` fed at once, after `prepare` has set up the directory.
ProgramRun runPrepared(const std::string& input, const std::function<void(const fs::path&)>& prepare,
                       const Files& files = {}) {
  return test::runProgramInParts(ORV_EXE, kDefaultMode, {InputPart{"", {}, input}}, files, prepare);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kMorbText = fileText(kMorb);
// The example without its P2O5: below its solidus the basalt keeps its
// phosphate in a liquid of the phosphate corner, and this one crystallises whole.
std::string withoutPhosphate(const std::string& text) {
  std::string kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("P2O5") == std::string::npos) kept += line + "\n";
  return kept;
}
const char* kKept = "The problem read before is kept.\n";
const char* kRecorded = "Current state of the system recorded in zarvo.out and .tbl files.\n";
const char* kTablesRecorded = "Current state of the system recorded in _tbl.txt files.\n";
const char* kSuccess = "Successful return from orventalis...\n";
const char* kMorbCalculated = "Initial Orventalis calculation at: P 1000.000000 (bars), T 1250.000000 (C)\n";

// ---- Outputs ------------------------------------------------------------------

TEST(FrontendRobustness, OutputsOnAFullDiskAreNamedOnceAndNeverReportedRecorded) {
  const std::vector<std::string> full = {"zarvo.out", "zarvo-liquid.tbl", "System_main_tbl.txt", "Bulk_comp_tbl.txt"};
  const ProgramRun r = runPrepared(kReadMorb + kShortPath + "x\n", [&full](const fs::path& dir) {
    for (const std::string& name : full) fs::create_symlink("/dev/full", dir / name);
  });
  EXPECT_EQ(r.status, 0);
  const char* report = "Error in TOVRIN file output procedure. Cannot write file: ";
  const char* tables = "Output error -- can't write file. ";
  for (const std::string& name : full) {
    const char* beginning = name.find("tbl.txt") != std::string::npos ? tables : report;
    EXPECT_EQ(count(r.out, beginning + name + ": No space left on device\n"), 1) << name << "\n" << r.out;
  }
  EXPECT_FALSE(contains(r.out, kRecorded));
  EXPECT_FALSE(contains(r.out, kTablesRecorded));
  EXPECT_FALSE(contains(r.out, kSuccess));
  EXPECT_TRUE(contains(r.out, "Output lost: zarvo.out, zarvo-liquid.tbl, System_main_tbl.txt and Bulk_comp_tbl.txt "
                              "not written in full.\n"))
      << r.out;
}

TEST(FrontendRobustness, UnusableOutputNamesAreNamedOnceWithTheReason) {
  // Names taken by directories cannot be opened even by root.
  const std::vector<std::string> taken = {"zarvo-liquid.tbl", "System_main_tbl.txt", "Phase_main_tbl.txt"};
  const ProgramRun r = runPrepared(kReadMorb + kShortPath + "x\n", [&taken](const fs::path& dir) {
    for (const std::string& name : taken) fs::create_directory(dir / name);
  });
  EXPECT_EQ(count(r.out, "Error in TOVRIN file output procedure. Cannot open file: zarvo-liquid.tbl: Is a directory\n"),
            1)
      << r.out;
  EXPECT_EQ(count(r.out, "Output error -- can't open file. System_main_tbl.txt: Is a directory\n"), 1);
  EXPECT_EQ(count(r.out, "Output error -- can't open file. Phase_main_tbl.txt: Is a directory\n"), 1);
  EXPECT_TRUE(contains(r.out, "Output lost: zarvo-liquid.tbl, System_main_tbl.txt and Phase_main_tbl.txt not written "
                              "in full.\n"))
      << r.out;
  EXPECT_FALSE(contains(r.out, kSuccess));
  // The outputs that could be written are.
  EXPECT_EQ(r.files.count("zarvo.out"), 1u);
  EXPECT_EQ(r.files.count("Bulk_comp_tbl.txt"), 1u);
}

TEST(FrontendRobustness, OutputsInAReadOnlyDirectoryAreNamedOnceWithTheReason) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write in a read-only directory; CI runs as root";
  const ProgramRun r = runPrepared(kReadMorb + kShortPath + "x\n", [](const fs::path& dir) {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  });
  for (const char* line : {"Error in TOVRIN file output procedure. Cannot open file: zarvo.out: Permission denied\n",
                           "Output error -- can't open file. System_main_tbl.txt: Permission denied\n",
                           "Output error -- can't open file. Bulk_comp_tbl.txt: Permission denied\n"})
    EXPECT_EQ(count(r.out, line), 1) << line << r.out;
  EXPECT_TRUE(contains(r.out, "Output lost: zarvo.out, System_main_tbl.txt,")) << r.out;
  EXPECT_FALSE(contains(r.out, kSuccess));
}

TEST(FrontendRobustness, AReportThatCannotBeOpenedLeavesTheTablesWritten) {
  const ProgramRun r =
      runPrepared(kReadMorb + kShortPath + "x\n", [](const fs::path& dir) { fs::create_directory(dir / "zarvo.out"); });
  EXPECT_EQ(count(r.out, "Error in TOVRIN file output procedure. Cannot open file: zarvo.out: Is a directory\n"), 1)
      << r.out;
  EXPECT_TRUE(contains(r.out, "Output lost: zarvo.out not written in full.\n")) << r.out;
  EXPECT_FALSE(contains(r.out, kRecorded));
  // The start point and two steps, each with its row.
  for (const char* table : {"zarvo-liquid.tbl", "plagioclase.tbl"}) {
    ASSERT_EQ(r.files.count(table), 1u) << table;
    EXPECT_EQ(count(r.files.at(table), "\n"), 4) << table << "\n" << r.files.at(table);
  }
}

// Two copies of the program in one directory would interleave their rows in
// the same files: the directory is held by the copy that writes there first,
// and another copy says so, writes none of its outputs there and ends with
// status 1, so that a script can tell.
TEST(FrontendRobustness, ACopyFindingItsDirectoryHeldWritesNoOutputThere) {
  int held = -1;
  const ProgramRun r = runPrepared(kReadMorb + kShortPath + "x\n", [&held](const fs::path& dir) {
    held = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  });
  close(held);
  EXPECT_EQ(count(r.out, "Output error -- another copy of the program writes its outputs in this directory: this "
                         "copy writes none of its report and tables here.\n"),
            1)
      << r.out;
  EXPECT_TRUE(contains(r.out, "Output lost: zarvo.out, zarvo-liquid.tbl, ")) << r.out;
  EXPECT_FALSE(contains(r.out, kRecorded));
  EXPECT_FALSE(contains(r.out, kTablesRecorded));
  EXPECT_FALSE(contains(r.out, kSuccess));
  EXPECT_TRUE(r.files.empty()) << r.files.begin()->first;
  EXPECT_TRUE(contains(r.out, "Orventalis at: P")) << "the path itself is computed";
  EXPECT_EQ(r.status, 1);
}

// The same with two real copies: a second copy run in the directory while the
// first holds it between two paths writes nothing there and says so, and the
// first copy's tables hold its own rows only (a lock both copies could share
// let the second truncate the first's tables and write its own rows there).
TEST(FrontendRobustness, ASecondCopyOfTheProgramWritesNothingWhereTheFirstWrites) {
  std::string second;
  auto runSecondCopy = [&second](const fs::path& dir) {
    // A path of one step: its tables differ from the first copy's.
    { std::ofstream(dir / "second-in.txt") << kReadMorb + "4\n1\n1\nx\n"; }
    const std::string cmd = "cd '" + dir.string() + "' && env -i PATH=/usr/bin:/bin " + kDefaultMode[0] +
                            " timeout 600 '" + ORV_EXE + "' < second-in.txt > second-out.txt 2> second-err.txt";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    second = test::slurp(dir / "second-out.txt");
  };
  ProgramRun first = test::runProgramInParts(
      ORV_EXE, kDefaultMode,
      {InputPart{"", {}, kReadMorb + kShortPath}, InputPart{kSuccess, runSecondCopy, kShortPath + "x\n"}});
  EXPECT_EQ(count(second, "Output error -- another copy of the program writes its outputs in this directory: this "
                          "copy writes none of its report and tables here.\n"),
            1)
      << second;
  EXPECT_FALSE(contains(second, kRecorded)) << second;
  EXPECT_TRUE(contains(second, kMorbCalculated)) << "the second copy computes";
  EXPECT_EQ(count(first.out, kSuccess), 2) << first.out;
  EXPECT_EQ(first.status, 0) << "the copy that holds the directory wrote its outputs";
  // A header and the start point and two steps of each of the first copy's paths.
  ASSERT_EQ(first.files.count("zarvo-liquid.tbl"), 1u);
  EXPECT_EQ(count(first.files.at("zarvo-liquid.tbl"), "\n"), 7) << first.files.at("zarvo-liquid.tbl");
}

// phi, the liquid's share of the volume, is 0 once the liquid is gone.
TEST(FrontendRobustness, TheLiquidVolumeShareIsZeroWithoutLiquid) {
  const std::string cooling =
      withoutPhosphate(kMorbText) + "Initial Temperature: 1200\nFinal Temperature: 920\nIncrement Temperature: 40\n";
  const ProgramRun r = run("1\ncool.zarvo\n4\n1\n0\nx\n", {{"cool.zarvo", cooling}});
  ASSERT_EQ(r.files.count("System_main_tbl.txt"), 1u) << r.out;
  std::istringstream rows(r.files.at("System_main_tbl.txt"));
  std::string line;
  int withLiquid = 0, without = 0;
  while (std::getline(rows, line)) {
    std::istringstream fields(line);
    int index = 0;
    double p = 0.0, t = 0.0, mass = 0.0, f = 0.0, phi = 0.0;
    if (!(fields >> index >> p >> t >> mass >> f >> phi)) continue;  // headers
    SCOPED_TRACE(line);
    if (f > 0.0) {
      ++withLiquid;
      EXPECT_GT(phi, 0.0);
    } else {
      ++without;
      EXPECT_EQ(phi, 0.0);
    }
  }
  EXPECT_GE(withLiquid, 2);
  EXPECT_GE(without, 1);
}

TEST(FrontendRobustness, OutputsDeletedBetweenTwoPathsAreRecreatedWithTheirHeaders) {
  struct Case {
    const char* file;
    const char* start;
    bool header;  // `start` is a header, written once
  };
  const std::vector<Case> cases = {{"zarvo.out", "\n**********----------**********\nTitle: morb_glass_vg-2\n", false},
                                   {"zarvo-liquid.tbl", "Index,T (C),P (kbars),log(10) f O2,", true},
                                   {"System_main_tbl.txt", "Title:morb_glass_vg-2\n\nSystem Thermodynamic Data:\n", true},
                                   {"Bulk_comp_tbl.txt", "Title:morb_glass_vg-2\n\nBulk Composition:\n", true}};
  auto deleteAll = [&cases](const fs::path& dir) {
    for (const Case& c : cases) fs::remove(dir / c.file);
  };
  // The second path appends (0) to the first.
  const ProgramRun r = test::runProgramInParts(
      ORV_EXE, kDefaultMode, {InputPart{"", {}, kReadMorb + kShortPath}, InputPart{kSuccess, deleteAll, "4\n0\n3\nx\n"}});
  EXPECT_EQ(count(r.out, kSuccess), 2) << r.out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(r.files.count(c.file), 1u);
    const std::string& text = r.files.at(c.file);
    EXPECT_EQ(text.rfind(c.start, 0), 0u) << text.substr(0, 200);
    if (c.header) EXPECT_EQ(count(text, c.start), 1);
  }
  // Two steps of the second path: rows 2 and 3 of the liquid table, after its header.
  std::istringstream rows(r.files.at("zarvo-liquid.tbl"));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(rows, line)) lines.push_back(line);
  EXPECT_GE(lines.size(), 3u);
}

// ---- Problem files --------------------------------------------------------------

// Reads the basalt, then each of `bad` in turn, then shows the start values and
// calculates once: the basalt must still be the problem.
ProgramRun readAfterTheBasalt(const std::vector<std::string>& bad, const Files& files = {},
                              const std::function<void(const fs::path&)>& prepare = {}) {
  std::string input = kReadMorb;
  for (const std::string& name : bad) input += "1\n" + name + "\n";
  input += "2\nx\n3\n1\nx\n";
  return test::runProgramInParts(ORV_EXE, kDefaultMode, {InputPart{"", {}, input}}, files, prepare);
}

void expectBasaltKept(const ProgramRun& r, int reads) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.out, kKept), reads) << r.out;
  EXPECT_EQ(count(r.out, "Input file read. Waiting for command or user input.\n"), 1);
  EXPECT_TRUE(contains(r.out, " 1. Initial Temperature (1250.00 C)\n"));
  EXPECT_TRUE(contains(r.out, kMorbCalculated));
  EXPECT_FALSE(contains(r.out, "Cannot calculate"));
}

struct BadFile {
  std::string name;
  std::string content;
  std::string message;
};

// Each file read after the basalt is refused with its message.
void expectRefused(const std::vector<BadFile>& cases, const std::function<void(const fs::path&)>& prepare = {}) {
  Files files;
  std::vector<std::string> names;
  for (const BadFile& c : cases) {
    names.push_back(c.name);
    if (!c.content.empty()) files.push_back({c.name, c.content});
  }
  const ProgramRun r = readAfterTheBasalt(names, files, prepare);
  expectBasaltKept(r, static_cast<int>(cases.size()));
  for (const BadFile& c : cases) EXPECT_EQ(count(r.out, c.message), 1) << c.message << "\n" << r.out;
}

TEST(FrontendRobustness, NumbersFollowedByTextAreRejectedNamingLineAndField) {
  const std::string head = "Title: bad\nInitial Composition: MgO 10\n";
  expectRefused({
      {"comma.zarvo", head + "Initial Composition: SiO2 50,81\n",
       "Line 3 of comma.zarvo: the SiO2 amount is not a number: \"50,81\".\n"},
      {"letter.zarvo", head + "Initial Composition: SiO2 5O.81\n",
       "Line 3 of letter.zarvo: the SiO2 amount is not a number: \"5o.81\".\n"},
      {"text.zarvo", head + "Initial Composition: SiO2 50.81abc\n",
       "Line 3 of text.zarvo: the SiO2 amount is not a number: \"50.81abc\".\n"},
      {"unit.zarvo", head + "Initial Temperature: 1200 C\n",
       "Line 3 of unit.zarvo: the value of \"initial temperature:\" is not a number: \"1200 c\".\n"},
      {"limit.zarvo", head + "Limit number: olivine 2x\n",
       "Line 3 of limit.zarvo: the number of olivine is not a number: \"2x\".\n"},
      {"count.zarvo", head + "Mode: Fractionate liquid 2x\n",
       "Line 3 of count.zarvo: the liquid's number is not a whole number: \"2x\".\n"},
  });
}

TEST(FrontendRobustness, FilesThatGiveNoProblemAreRefusedWhole) {
  const char* none = " gives no composition (no \"Initial Composition:\" line";
  expectRefused({{"empty.zarvo", "", std::string("empty.zarvo") + none},
                 {"cut.zarvo", "Title: cut\nInitial Temperature: 1000\n", std::string("cut.zarvo") + none},
                 {"zero.zarvo", "Initial Composition: SiO2 0\n", std::string("zero.zarvo") + none},
                 {"co2.zarvo", "Initial Composition: CO2 5\n", std::string("co2.zarvo") + none},
                 {"/dev/null", "", "/dev/null is not a regular file.\n"},
                 {"/dev/zero", "", "/dev/zero is not a regular file.\n"},
                 {"pipe.zarvo", "", "pipe.zarvo is not a regular file.\n"},
                 {"folder.zarvo", "", "folder.zarvo is not a regular file.\n"}},
                [](const fs::path& dir) {
                  ASSERT_EQ(mkfifo((dir / "pipe.zarvo").c_str(), 0600), 0);
                  fs::create_directory(dir / "folder.zarvo");
                  std::ofstream(dir / "empty.zarvo");
                });
}

TEST(FrontendRobustness, RejectionsSayWhy) {
  const std::string composition = "Initial Composition: SiO2 50\nInitial Composition: MgO 30\n";
  expectRefused({
      {"colon.zarvo", composition + "Initial Temperature:1300\n",
       "Line 3 of colon.zarvo: a blank must follow \"initial temperature:\".\n"},
      {"mac.zarvo", "Title: mac\r" + composition + "Initial Temperature: 1300\r",
       "Line 1 of mac.zarvo: its lines end with a carriage return alone"},
      {"blanks.zarvo", "Initial Composition:  SiO2 50\n",
       "Line 1 of blanks.zarvo: \"initial composition:\" is followed by more than one blank.\n"},
      {"phase.zarvo", composition + "Suppress: unobtainium\n",
       "Line 3 of phase.zarvo: no phase is named \"unobtainium\".\n"},
      {"keyword.zarvo", composition + "Initial Viscosity: 3\n",
       "Line 3 of keyword.zarvo: no keyword of the problem format begins the line.\n"},
  });
}

TEST(FrontendRobustness, EditorHabitsAndPhasesWithoutAModelAreRead) {
  const std::string composition = "Initial Composition: SiO2 50\nInitial Composition: MgO 30\n";
  const Files files = {
      {"marked.zarvo", "\xEF\xBB\xBFTitle: marked\n" + composition + "Initial Temperature: 1301\n"},
      {"tab.zarvo", composition + "Initial Temperature:\t1302\n"},
      // A solution phase without a model in this build may be named.
      {"garnet.zarvo", composition + "Suppress: garnet\nMode: Fractionate garnet\nInitial Temperature: 1303\n"}};
  std::string input;
  for (const auto& [name, content] : files) input += "1\n" + name + "\n2\nx\n";
  const ProgramRun r = run(input + "x\n", files);
  EXPECT_EQ(count(r.out, "Input file read. Waiting for command or user input.\n"), 3) << r.out;
  for (const char* shown : {"(1301.00 C)", "(1302.00 C)", "(1303.00 C)"}) EXPECT_TRUE(contains(r.out, shown)) << shown;
}

// ---- A suppressed liquid ------------------------------------------------------

TEST(FrontendRobustness, ASuppressedLiquidTakesNoPartInACalculation) {
  struct Case {
    const char* name;
    std::string input;
    const char* message;
    int liquidsReported;  // "Melt fraction" lines, all before the suppression
  };
  const std::string readSuppressed = "1\nsupp.zarvo\n";
  const char* noLiquidStart = "The liquid is suppressed: a calculation cannot start from a liquid.\n";
  for (const Case& c : {
           Case{"file, superliquidus start", readSuppressed + "3\n1\n", noLiquidStart, 0},
           Case{"file, liquidus start", readSuppressed + "3\n2\n", noLiquidStart, 0},
           // The norm settles among the solids alone; no liquid comes in.
           Case{"file, norm start", readSuppressed + "3\n0\n", "Unbuffered initial guess at", 0},
           Case{"file, path", readSuppressed + kShortPath, "Not all calculations performed!\n", 0},
           // Started above the liquidus (choice 2: 1400 C), the first
           // calculation leaves no solid to hold the system.
           Case{"menu, after a calculation", kReadMorb + "2\n1\n1400\nx\n3\n1\n9\nliquid\n1\nx\nx\n3\n1\n",
                "The liquid is suppressed and no solid assemblage holds the system", 1},
       }) {
    SCOPED_TRACE(c.name);
    const ProgramRun r = run(c.input + "x\n", {{"supp.zarvo", kMorbText + "Suppress: liquid\n"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    EXPECT_EQ(count(r.out, "Melt fraction"), c.liquidsReported) << r.out;
    EXPECT_FALSE(contains(r.out, "Correct X for Bulk Composition")) << r.out;
  }
}

// Every phase and the liquid suppressed: the norm that starting guess 0 forms
// cannot be formed, and the advice is to allow phases, not to start from it.
TEST(FrontendRobustness, WithEveryPhaseSuppressedTheAdviceIsToAllowOne) {
  std::string everything = kMorbText + "Suppress: liquid\n";
  for (const char* phase : {"olivine", "sphene", "garnet", "melilite", "orthopyroxene", "clinopyroxene", "aenigmatite",
                            "cummingtonite", "clinoamphibole", "orthoamphibole", "hornblende", "biotite", "muscovite",
                            "plagioclase", "quartz", "tridymite", "cristobalite", "nepheline", "kalsilite", "leucite",
                            "corundum", "sillimanite", "rutile", "perovskite", "spinel", "rhm-oxide", "ortho-oxide",
                            "whitlockite"})
    everything += std::string("Suppress: ") + phase + "\n";
  const ProgramRun r = run("1\nnone.zarvo\n3\n0\nx\n", {{"none.zarvo", everything}});
  EXPECT_EQ(count(r.out, "allow the liquid or more solid phases (options 8 and 9).\n"), 1) << r.out;
  EXPECT_FALSE(contains(r.out, "(starting guess 0).")) << r.out;
  EXPECT_TRUE(contains(r.out, "Initial calculation failed")) << r.out;
}

// ---- The norm start -------------------------------------------------------------

// What a session printed of its `n`th first calculation: from "Initial
// Orventalis calculation at" to the menu after the phases.
std::string answer(const std::string& out, int n) {
  std::size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = out.find("Initial Orventalis calculation at", i == 0 ? 0 : at + 1);
    if (at == std::string::npos) return "";
  }
  return out.substr(at, out.find("\nOrventalis main menu", at) - at);
}

// A start from the norm that fails, or that loses the buffer the liquid start
// holds, gives way to the liquid start and says so, buffered or not. Without
// its buffer the example rhyolite (no MgO: the norm borrowed magnesia) failed
// from its norm at every temperature; under FMQ below its solidus the
// basalt's norm, all its iron ferrous, could not take the buffer up and
// answered the unbuffered problem (now its solids are settled on the buffer,
// or the start gives way).
TEST(FrontendRobustness, ANormStartThatCannotHoldTheProblemGivesWayToTheLiquidStart) {
  const std::string rhyolite = fileText(std::string(ORV_EXAMPLES) + "/rhyolite-vg568.zarvo");
  struct Case {
    const char* name;
    std::string text;
    bool givesWay;  // must give way; otherwise it may
  };
  for (const Case& c : {Case{"rhyolite without its buffer", rhyolite + "log fo2 Path: none\n", true},
                        Case{"basalt under FMQ at 1000 C", kMorbText + "Initial Temperature: 1000\n", false}}) {
    SCOPED_TRACE(c.name);
    const ProgramRun r = run("1\nrock.zarvo\n3\n0\n1\nrock.zarvo\n3\n1\nx\n", {{"rock.zarvo", c.text}});
    const int fallBacks = count(r.out, "Error in initial guess routine -- using superliquidus start\n");
    if (c.givesWay)
      EXPECT_EQ(fallBacks, 1) << r.out;
    else
      EXPECT_LE(fallBacks, 1) << r.out;
    EXPECT_FALSE(contains(r.out, "Initial calculation failed")) << r.out;
    const std::string fromTheNorm = answer(r.out, 0), fromTheLiquid = answer(r.out, 1);
    EXPECT_FALSE(fromTheLiquid.empty()) << r.out;
    EXPECT_EQ(fromTheNorm, fromTheLiquid) << r.out;
  }
}

// Calls in this process, the phase models registered, each test in an empty
// directory of its own that it leaves behind.
class InADirectoryOfItsOwn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::fixCalculationModeFromEnvironment();
    registerPhaseModels();
  }
  void SetUp() override {
    home = fs::current_path();
    dir = fs::temp_directory_path() / ("orv-robust-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(home);
    fs::remove_all(dir);
  }
  fs::path home, dir;
};

// The console's single calculation in this process, on a problem whose bulk
// is then set in moles: a rock exactly of one feldspar, as no typed grams give.
class ExactRock : public InADirectoryOfItsOwn {
 protected:
  struct End {
    int result;
    double g;
    std::vector<int> instances;
    std::string said;
  };
  // From starting guess `guess` at `tc` and 1 bar, unbuffered.
  End calculate(const std::vector<std::pair<const char*, double>>& moles, double tc, int guess) {
    std::ofstream("rock.zarvo") << "Title: feldspar\nInitial Composition: SiO2 1\nInitial Temperature: " << tc
                                << "\nInitial Pressure: 1\nlog fo2 Path: none\nOutput: none\n";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(menu_option1("rock.zarvo"), 1);
    TovrinState& s = *tovrinState;
    std::fill(s.bulkComp.begin(), s.bulkComp.end(), 0.0);
    for (const auto& [label, n] : moles)
      for (int o = 0; o < nc; ++o)
        if (std::string(bulkSystem[o].label) == label) s.bulkComp[static_cast<std::size_t>(o)] = n;
    std::fill(s.liquidComp[0].begin(), s.liquidComp[0].end(), 0.0);
    s.liquidMass = 0.0;
    for (int o = 0; o < nc; ++o) {
      for (int j = 0; j < nlc; ++j) s.liquidComp[0][static_cast<std::size_t>(j)] += s.bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
      s.liquidMass += s.bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].mw;
    }
    End e;
    e.result = ostrel_0ph(guess);
    e.said = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    e.g = tovrinState->systemProps.g;
    e.instances = tovrinState->nSolidInstances;
    return e;
  }
};

// Started from its norm above its melting, a rock of one feldspar ended
// "Stable" as that feldspar alone: KAlSi3O8, whose norm was its sanidine
// alone, from 1100 C (1 to 22 kJ above the melt with leucite); CaAl2Si2O8 at
// 1520 C (3.4 kJ above the melt), its norm's pyroxenes and quartz taken up
// by the plagioclase. Against one end member the saturation test values
// neither the liquid nor another solid. The norm start ends in the melt, or
// gives way to the liquid start.
TEST_F(ExactRock, TheNormStartOfAFeldsparAboveItsMeltingEndsInTheMelt) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> moles;
    double tc;
  };
  for (const Case& c : {Case{"KAlSi3O8", {{"K2O", 0.5}, {"Al2O3", 0.5}, {"SiO2", 3.0}}, 1200.0},
                        Case{"NaAlSi3O8", {{"Na2O", 0.5}, {"Al2O3", 0.5}, {"SiO2", 3.0}}, 1200.0},
                        Case{"CaAl2Si2O8", {{"CaO", 1.0}, {"Al2O3", 1.0}, {"SiO2", 2.0}}, 1520.0}}) {
    SCOPED_TRACE(c.name);
    const End fromTheLiquid = calculate(c.moles, c.tc, GUESS_CURRENT_T);
    ASSERT_EQ(fromTheLiquid.result, 1) << fromTheLiquid.said;
    ASSERT_GT(tovrinState->liquidMass, 0.0);
    const End fromTheNorm = calculate(c.moles, c.tc, GUESS_NORM);
    ASSERT_EQ(fromTheNorm.result, 1) << fromTheNorm.said;
    EXPECT_NEAR(fromTheNorm.g, fromTheLiquid.g, 1.0) << fromTheNorm.said;
    EXPECT_EQ(fromTheNorm.instances, fromTheLiquid.instances) << fromTheNorm.said;
  }
}

// From the norm of CaAl2Si2O8 at some temperatures between 1450 and 1600 C
// the run dropped the norm's orthopyroxene and quartz, whose material the
// plagioclase refused, into the record of removed material, and failed. The
// calculation fell back to the liquid start and put the problem back, but the
// record kept them: a report with solids fractionating then listed them as
// fractionated. A calculation that takes nothing out now keeps what the
// others refuse in the system, so no run of it removes anything; after each
// the record holds nothing, the system holds the whole rock, and the report
// lists no fractionated phase.
TEST_F(ExactRock, TheNormStartFallingBackLeavesNothingInTheRecordOfRemovedMaterial) {
  const std::vector<std::pair<const char*, double>> anorthite = {{"CaO", 1.0}, {"Al2O3", 1.0}, {"SiO2", 2.0}};
  int removals = 0, calculations = 0;
  for (double tc = 1450.0; tc <= 1600.0; tc += 10.0) {
    SCOPED_TRACE(tc);
    const End e = calculate(anorthite, tc, GUESS_NORM);
    ASSERT_EQ(e.result, 1) << e.said;
    if (contains(e.said, "it joins the removed material")) ++removals;
    EXPECT_TRUE(previousTovrinState == nullptr || previousTovrinState->fracMass == 0.0) << e.said;
    for (int o = 0; o < nc; ++o) {
      double n = 0.0;
      for (const auto& [label, moles] : anorthite)
        if (std::string(bulkSystem[o].label) == label) n = moles;
      EXPECT_NEAR(tovrinState->bulkComp[static_cast<std::size_t>(o)], n, 1e-12) << bulkSystem[o].label;
    }
    tovrinState->fracSolids = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(putOutputDataToFile(0), 1);
    testing::internal::GetCapturedStdout();
    ++calculations;
  }
  EXPECT_EQ(removals, 0) << "a run from the norm took material out of a closed system";
  const std::string report = fileText("zarvo.out");
  EXPECT_EQ(count(report, "Summary of all fractionated phases: (total mass = 0.00 grams)"), calculations) << report;
  for (const char* phase : {"orthopyroxene", "quartz"}) EXPECT_FALSE(contains(report, phase)) << phase;
}

// The norm of a buffered problem is settled without its buffer first. That
// run wrote the report and tables of its unbuffered state (log fO2 0.00,
// 41.57 g of liquid where the answer has 43.83 g), said "recorded", and
// replaced an earlier path's report in the directory; a path from the norm
// recorded it as an extra first point. A single calculation writes nothing;
// a path records its own points.
TEST(FrontendRobustness, TheNormSettledWithoutItsBufferWritesNothing) {
  const std::string basalt = kMorbText + "Initial Temperature: 1150\nFinal Temperature: 1130\n";
  const Files earlier = {{"zarvo.out", "an earlier path's report\n"}, {"zarvo-liquid.tbl", "an earlier path's table\n"},
                         {"rock.zarvo", basalt}};
  const ProgramRun single = run("1\nrock.zarvo\n3\n0\nx\n", earlier);
  ASSERT_TRUE(contains(single.out, "Unbuffered initial guess at")) << single.out;
  EXPECT_TRUE(contains(single.out, "Initial Orventalis calculation at")) << single.out;
  EXPECT_FALSE(contains(single.out, kRecorded)) << single.out;
  EXPECT_EQ(single.files.size(), earlier.size());
  for (const auto& [name, text] : earlier) EXPECT_EQ(single.files.at(name), text) << name;

  const ProgramRun path = run("1\nrock.zarvo\n4\n0\n3\nx\n", {{"rock.zarvo", basalt}});
  ASSERT_TRUE(contains(path.out, "Unbuffered initial guess at")) << path.out;
  EXPECT_EQ(count(path.out, kRecorded), 3) << path.out;
  ASSERT_EQ(path.files.count("zarvo.out"), 1u) << path.out;
  EXPECT_EQ(count(path.files.at("zarvo.out"), "\nT = "), 3) << path.files.at("zarvo.out");
  EXPECT_FALSE(contains(path.files.at("zarvo.out"), "log(10) f O2 = 0.00 ")) << path.files.at("zarvo.out");
  EXPECT_EQ(count(path.files.at("zarvo-liquid.tbl"), "\n"), 4) << path.files.at("zarvo-liquid.tbl");
}

// ---- Messages -------------------------------------------------------------------

// The basalt with all iron as FeO and no buffer, all solid: its solids give no
// oxygen fugacity. Each calculation says why once (each step of the engine,
// and the tables written from its state, once said it again): a single
// calculation from a solid state, and every step of a cooling path.
TEST(FrontendRobustness, EachReasonForNoOxygenFugacityIsSaidOncePerCalculation) {
  std::string unbuffered;
  std::istringstream lines(withoutPhosphate(kMorbText));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("log fo2 Path", 0) != 0 && line.find("Temperature") == std::string::npos) unbuffered += line + "\n";
  unbuffered += "Initial Temperature: 950\nFinal Temperature: 900\nIncrement Temperature: 25\n";
  // From the liquid to 950 C, then on from those solids to 900 C; then the path.
  const ProgramRun r = run("1\nfeo.zarvo\n3\n1\n2\n1\n900\nx\n3\n1\nfeo.zarvo\n4\n1\n0\nx\n",
                           {{"feo.zarvo", unbuffered}});
  // One piece of the output per calculation, each ending where it is reported.
  std::vector<std::string> pieces(1);
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) {
    pieces.back() += line + "\n";
    if (contains(line, "Orventalis calculation at:") || contains(line, "Orventalis at:")) pieces.emplace_back();
  }
  ASSERT_GE(pieces.size(), 6u) << r.out;  // two calculations, then the path's start and two steps
  int saying = 0;
  for (const std::string& piece : pieces) {
    SCOPED_TRACE(piece);
    const int said = count(piece, "Can't compute fO2 without FEO and FE2O3\n");
    EXPECT_LE(said, 1);
    EXPECT_EQ(count(piece, "...Oxygen fugacity of the solids not computable: the state has none (log10 fO2 n/a).\n"),
              said);
    saying += said;
  }
  EXPECT_GE(saying, 4);
}

// ---- The liquid's cache file ---------------------------------------------------

// A pipe named as the cache file of the liquids of modes 0, 3 and 4 is not
// waited on, with no writer or with one holding it open (as a process that
// feeds it would; a reader would then wait for ever). After a deadline the
// test looks, once a second, for someone reading the pipe, which would be the
// program waiting (a write end opens, a byte written is taken, only while the
// pipe has a reader), and then lets the program go on by closing the write end.
TEST(FrontendRobustness, APipeNamedAsTheCacheFileIsNotWaitedOn) {
  const std::string wet = kMorbText + "Initial Composition: H2O 4.0\nInitial Composition: CO2 0.2\n";
  std::signal(SIGPIPE, SIG_IGN);
  for (const bool writerHolds : {false, true}) {
    SCOPED_TRACE(writerHolds ? "a writer holds the pipe open" : "no writer");
    std::atomic<bool> done{false}, waited{false};
    std::thread watchdog;
    const ProgramRun r = test::runProgramInParts(
        ORV_EXE, {"ORVENTALIS_CALC_MODE=ZARVOandCO2"}, {InputPart{"", {}, "1\nwet.zarvo\n3\n1\nx\n"}},
        {{"wet.zarvo", wet}}, [&](const fs::path& dir) {
          const fs::path pipe = dir / "liquid-model-batch.inp";
          ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
          int held = -1;
          if (writerHolds) {
            // Opened for reading and writing first, so that the write end opens
            // without a reader; then only the write end is held.
            const int both = open(pipe.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(both, 0);
            held = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            close(both);
            ASSERT_GE(held, 0);
          }
          watchdog = std::thread([&done, &waited, pipe, held] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!done && !waited) {
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              if (std::chrono::steady_clock::now() < deadline) continue;
              if (held >= 0) {
                waited = write(held, "\n", 1) == 1;
              } else if (const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                close(fd);
                waited = true;
              }
              if (!waited) std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            if (held >= 0) close(held);
          });
        });
    done = true;
    if (watchdog.joinable()) watchdog.join();
    EXPECT_FALSE(waited) << "the program waited on the pipe";
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, kMorbCalculated)) << r.out;
    ASSERT_EQ(r.files.count("liquid-model-batch.inp"), 1u) << "replaced by a regular file";
  }
}

// ---- Environment and console ---------------------------------------------------

// Where the log of answers cannot be opened (here a directory holds its name,
// which no user, root included, can open as a file), the user is told once.
TEST(FrontendRobustness, AnswersThatCannotBeLoggedAreSaidOnceNotToBe) {
  const char* notice = "Cannot open logfile.txt (Is a directory): the answers of this run are not logged.\n";
  const ProgramRun r = runPrepared(kReadMorb + "3\n1\nx\n", [](const fs::path& dir) {
    fs::create_directory(dir / "logfile.txt");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.out, notice), 1) << r.out;
  EXPECT_EQ(r.out.find(notice), 0u) << "said before the dialogue";
  EXPECT_TRUE(contains(r.out, kMorbCalculated)) << r.out;
}


TEST(FrontendRobustness, UnusableEnvironmentSettingsEndTheProgramBeforeAnyDialogue) {
  struct Case {
    std::string setting;
    bool refused;
  };
  for (const Case& c : {Case{"ORVENTALIS_CALC_MODE=zarvo", true}, Case{"ORVENTALIS_CALC_MODE=ZARVO ", true},
                        Case{"ORVENTALIS_CALC_MODE=garbage", true}, Case{"ORVENTALIS_CALC_MODE=", true},
                        Case{"ORVENTALIS_MAXT=", true}, Case{"ORVENTALIS_MAXT=abc", true},
                        Case{"ORVENTALIS_MAXT=1500abc", true}, Case{"ORVENTALIS_MAXP=nan", true},
                        Case{"ORVENTALIS_MINT=nan", true}, Case{"ORVENTALIS_MINP=inf", true},
                        Case{"ORVENTALIS_MAXT= 1500 ", false}, Case{"ORVENTALIS_MINT=-5", false}}) {
    SCOPED_TRACE(c.setting);
    std::vector<std::string> env = {c.setting};
    if (c.setting.rfind("ORVENTALIS_CALC_MODE", 0) != 0) env.push_back("ORVENTALIS_CALC_MODE=ZARVO");
    const ProgramRun r = run("n\nx\n", {}, env);
    const std::string variable = c.setting.substr(0, c.setting.find('='));
    if (!c.refused) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(variable + " is set to \"", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");  // no dialogue, no banner
    EXPECT_EQ(r.log, "");
  }
}

// A run or path mode word that names no mode leaves that mode at its default
// and is said, naming the variable, the value and the words it takes; a word
// that begins with a mode's name, in any case, is that mode and is not said.
TEST(FrontendRobustness, ModeWordsThatNameNoModeAreSaidAndLeaveTheDefault) {
  const std::string runWords = "which names no run mode: it takes isenthalpic, isentropic, isochoric, isothermal, "
                               "isobaric or ptpath (a word that begins with one, in any case); the default, ptpath, "
                               "is used.\n";
  const std::string pathWords = "which names no path mode: it takes pseudosection, geothermal, grid, path or file (a "
                                "word that begins with one, in any case); the default, path, is used.\n";
  struct Case {
    std::string setting;
    std::string said;    // on standard error
    const char* banner;  // the run kind the banner shows
  };
  for (const Case& c : {Case{"ORVENTALIS_RUN_MODE=isotermal", runWords, "P-T path w/ or w/o liquid"},
                        Case{"ORVENTALIS_RUN_MODE=iso", runWords, "P-T path w/ or w/o liquid"},
                        Case{"ORVENTALIS_RUN_MODE=", runWords, "P-T path w/ or w/o liquid"},
                        Case{"ORVENTALIS_PTPATH_MODE=geo", pathWords, "P-T path w/ or w/o liquid"},
                        Case{"ORVENTALIS_RUN_MODE=ISOBARIC", "", "isobar w/ or w/o liquid"},
                        Case{"ORVENTALIS_RUN_MODE=isentropic_path", "", "P-S path w/ or w/o liquid"},
                        Case{"ORVENTALIS_PTPATH_MODE=Geothermal", "", "geotherm w/ or w/o liquid"}}) {
    SCOPED_TRACE(c.setting);
    const ProgramRun r = run("x\n", {}, {kDefaultMode[0], c.setting});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, c.banner)) << r.out;
    const std::size_t equals = c.setting.find('=');
    const std::string expected = c.said.empty() ? ""
                                                : c.setting.substr(0, equals) + " is set to \"" +
                                                      c.setting.substr(equals + 1) + "\", " + c.said;
    EXPECT_EQ(r.err, expected);
  }
}

TEST(FrontendRobustness, HugeFiguresPrintInExponentForm) {
  // A range set so wide that the menu takes the figure; the engine refuses it.
  const ProgramRun r = run(kReadMorb + "2\n4\n1e300\nx\n3\n1\nx\n", {}, {kDefaultMode[0], "ORVENTALIS_MAXP=1e301"});
  EXPECT_TRUE(contains(r.out, " 4. Initial Pressure (1.00e+300 bars)\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Initial calculation failed (1.000000e+300 bars, 1250.000000 C)!\n")) << r.out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 400u) << line.substr(0, 80);
}

TEST(FrontendRobustness, APauseLogsAnEmptyLineWhateverWasTyped) {
  const ProgramRun r = run("10\nsomething typed\nx\n");
  EXPECT_EQ(r.log, "10\n\nx\n");
}

// ---- Writers in a host -----------------------------------------------------------

class Writers : public InADirectoryOfItsOwn {
 protected:
  void SetUp() override {
    InADirectoryOfItsOwn::SetUp();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  void TearDown() override {
    said = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    InADirectoryOfItsOwn::TearDown();
  }
  std::string said;
};

TEST_F(Writers, AHostUsesBothWriters) {
  ASSERT_EQ(menu_option1(kMorb), 1);
  EXPECT_NE(read_write_ver(), nullptr);
  EXPECT_EQ(putInputDataToFile("again.zarvo", 1, 1, 1), 0);
  EXPECT_EQ(putOutputDataToFile(0), 1);
  EXPECT_TRUE(fs::exists("again.zarvo"));
  EXPECT_TRUE(fs::exists("zarvo.out"));
  // A full disk is no success.
  EXPECT_EQ(putInputDataToFile("/dev/full", 1, 1, 1), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(contains(out, "Cannot write file: /dev/full: No space left on device\n")) << out;
}

TEST_F(Writers, TheProblemWrittenAfterEverySolidWasSuppressedReadsBack) {
  ASSERT_EQ(menu_option1(kMorb), 1);
  tovrinInputData.title.clear();
  ASSERT_EQ(menu_option8(-1, -1, 0, 0, kRuleUnchanged, 1.0), 1);  // suppress all solid phases
  const std::vector<int> suppressed = tovrinState->solidsAllowed;
  const std::vector<double> bulk = tovrinState->bulkComp;
  ASSERT_EQ(putInputDataToFile("all-suppressed.zarvo", 1, 1, 1), 0);
  const std::string written = fileText("all-suppressed.zarvo");
  EXPECT_EQ(written.rfind("Title: Dummy Title\n", 0), 0u) << written;
  EXPECT_TRUE(contains(written, "Suppress: garnet\n")) << written;  // a phase without a model in this build

  ASSERT_EQ(menu_option1("all-suppressed.zarvo"), 1);
  int k = 0;
  for (int j = 0; j < npc; ++j) {
    if (solids[j].type != ROW_PHASE) continue;
    const bool modelled = solids[j].na <= 1 || solids[j].ops.con != nullptr;
    if (modelled) EXPECT_EQ(tovrinState->solidsAllowed[static_cast<std::size_t>(k)], suppressed[static_cast<std::size_t>(k)])
        << solids[j].label;
    ++k;
  }
  for (int i = 0; i < nc; ++i)
    EXPECT_NEAR(tovrinState->bulkComp[static_cast<std::size_t>(i)], bulk[static_cast<std::size_t>(i)],
                1e-4 / bulkSystem[i].mw)
        << bulkSystem[i].label;
}

}  // namespace
}  // namespace orv
