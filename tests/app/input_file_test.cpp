// The problem file: every keyword applied to the state, the traces, rejected
// and over-long lines, missing and unreadable files, and the composition and
// assimilant conversions checked by mass balance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/input_file.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "support/calc_mode_env.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The comparison is exact and case sensitive. The row type matters because one label can stand for
// both a phase and an end member, as fayalite does, so asking for ROW_PHASE and ROW_ENDMEMBER
// gives different rows. A label not in the table gives -1, which some tests use to see whether the
// current mode's table has the pure phase.
int rowOf(const char* label, int type = ROW_PHASE) {
  for (int j = 0; j < npc; ++j)
    if (solids[j].type == type && std::strcmp(solids[j].label, label) == 0) return j;
  return -1;
}

// Turns a row of solids into an index for solidsAllowed, which has entries for phases only. It
// counts the phase rows before the given one: with rows phase, end member, end member, phase, row
// 3 has ordinal 1. The fractionation and assimilant arrays are indexed by the row itself and must
// not go through here.
int ordinalOf(int row) {
  int k = 0;
  for (int j = 0; j < row; ++j)
    if (solids[j].type == ROW_PHASE) ++k;
  return k;
}

int oxideOf(const char* label) {
  for (int i = 0; i < nc; ++i)
    if (std::strcmp(bulkSystem[i].label, label) == 0) return i;
  return -1;
}

// A stand-in olivine conversion (element moles to end-member moles: Fe to
// fayalite, Mg to forsterite) so that olivine counts as a phase with a model.
void fakeOlivineCon(int inpMask, int outMask, double, double, double* e, double* m, double*, double*, double**,
                    double***, double**, double****) {
  // Only the request "elements in, end-member moles out" is answered; with other masks the output
  // arrays are left untouched. The element array is indexed by atomic number, so 26 is iron and 12
  // is magnesium. Each end member holds two of its metal atoms, hence the halving: 0.2 mol Fe
  // gives 0.1 mol fayalite.
  if (inpMask == 1 && outMask == 2) {
    // The four end members not computed here must read as zero, since the caller's array may hold
    // anything.
    for (int k = 0; k < 6; ++k) m[k] = 0.0;
    m[1] = e[26] / 2.0;
    m[5] = e[12] / 2.0;
  }
}

class InputFile : public ::testing::Test {
 protected:
  // Runs once, before the first fixture is built, so all tests here share one calculation mode and
  // the same registered olivine conversion.
  static void SetUpTestSuite() {
    test::fixCalculationModeFromEnvironment();
    SolidPhaseOps ops;
    ops.con = fakeOlivineCon;
    registerSolidPhaseOps("Olv", ops);
  }
  void SetUp() override {
    state = createTovrinState();
    // The line and file readers are not handed a state; they work on this global. Pointing it at
    // the fixture's own state lets the tests check results through `state`.
    tovrinState = state;
    tovrinInputData = TovrinInputData{};
    // The process id and the test name keep runs that go on at the same time from sharing, and
    // deleting, each other's files.
    dir = fs::temp_directory_path() / ("orv-input-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Cleared before the state is destroyed, so that the global never points at freed memory
    // between tests.
    tovrinState = nullptr;
    destroyTovrinStateStructure(state);
    fs::remove_all(dir);
  }

  // One line as the file reader passes it.
  int line(std::string text) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The target, instance and grams live in the fixture, so successive calls build on each other
    // as successive lines of one file do. A test can therefore open an assimilant phase with one
    // line and fill it with the next.
    const int r = getInputDataFromLine(text, &target, &instance, &grams);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    // Copied after the call, so that messages are compared with the text as the reader leaves it
    // and not as the test wrote it.
    lowered = text;
    return r;
  }

  std::string write(const std::string& name, const std::string& content) {
    const fs::path p = dir / name;
    // Binary mode keeps line ends exactly as given, which the carriage return test depends on. The
    // temporary stream is destroyed at the end of the statement, so the file is flushed and closed
    // before its path is used.
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  // Only the path is passed, so the fixture's target, instance and grams play no part here;
  // results show up in the state, in tovrinInputData and in the captured text.
  int readFile(const std::string& path) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int r = getInputDataFromFile(path);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return r;
  }

  TovrinState* state = nullptr;
  fs::path dir;
  int target = -1;
  int instance = 0;
  // One entry per oxide, in the order of bulkSystem, so oxideOf gives the index.
  std::vector<double> grams = std::vector<double>(static_cast<std::size_t>(nc), 0.0);
  std::string out, err, lowered;
};

// Runs all cases on one state without resetting it, so later lines also show that they leave the
// fields checked at the end alone.
TEST_F(InputFile, EveryNumberKeywordIsMatchedWithoutRegardToCase) {
  struct Case {
    const char* text;
    std::function<double(const TovrinState&)> field;
    double expected;
  };
  // Numbers pass through single precision, so 1200.1 is expected as 1200.0999755859375; the other
  // values are exact in a float and can be compared with equality. A "min Phi" line with no phase
  // word sets the liquid limit, and "water" means the same as "fluid".
  const std::vector<Case> cases = {
      {"Initial Temperature: 1200.1\n", [](const TovrinState& s) { return s.tStart; }, 1200.0999755859375},
      {"FINAL TEMPERATURE: 800\n", [](const TovrinState& s) { return s.tStop; }, 800},
      {"Increment Temperature: -10\n", [](const TovrinState& s) { return s.tInc; }, -10},
      {"Initial Pressure: 500\n", [](const TovrinState& s) { return s.P; }, 500},
      {"Final Pressure: 2000\n", [](const TovrinState& s) { return s.pStop; }, 2000},
      {"Increment Pressure: 100\n", [](const TovrinState& s) { return s.pInc; }, 100},
      {"Set min F: 0.25\n", [](const TovrinState& s) { return s.minF; }, 0.25},
      {"Set min Phi: fluid 0.5\n", [](const TovrinState& s) { return s.minPhiFluid; }, 0.5},
      {"Set min Phi: water:0.75\n", [](const TovrinState& s) { return s.minPhiFluid; }, 0.75},
      {"Set min Phi: liquid 0.125\n", [](const TovrinState& s) { return s.minPhiLiquid; }, 0.125},
      {"Set min Phi: 0.375\n", [](const TovrinState& s) { return s.minPhiLiquid; }, 0.375},
      {"Set Fractionation Coefficient: 0.5\n", [](const TovrinState& s) { return s.fracCoeff; }, 0.5},
      {"Set max F: 0.75\n", [](const TovrinState& s) { return s.maxF; }, 0.75},
      {"Initial Mass: 100\n", [](const TovrinState& s) { return s.initialMass; }, 100},
      {"dp/dt: 20\n", [](const TovrinState& s) { return s.dPdT; }, 20},
      {"Initial Enthalpy: -1.5e6\n", [](const TovrinState& s) { return s.refEnthalpy; }, -1.5e6},
      {"Final Enthalpy: -1.25e6\n", [](const TovrinState& s) { return s.hStop; }, -1.25e6},
      {"Increment Enthalpy: 1000\n", [](const TovrinState& s) { return s.hInc; }, 1000},
      {"Initial Entropy: 250\n", [](const TovrinState& s) { return s.refEntropy; }, 250},
      {"Final Entropy: 260\n", [](const TovrinState& s) { return s.sStop; }, 260},
      {"Increment Entropy: 0.5\n", [](const TovrinState& s) { return s.sInc; }, 0.5},
      {"Initial Volume: 4\n", [](const TovrinState& s) { return s.refVolume; }, 4},
      {"Final Volume: 4.5\n", [](const TovrinState& s) { return s.vStop; }, 4.5},
      {"Increment Volume: 0.25\n", [](const TovrinState& s) { return s.vInc; }, 0.25},
      {"dp/dh: 2\n", [](const TovrinState& s) { return s.dPdH; }, 2},
      {"dp/ds: 3\n", [](const TovrinState& s) { return s.dPdS; }, 3},
      {"dt/dv: 4\n", [](const TovrinState& s) { return s.dTdV; }, 4},
      {"Log fO2 Offset: -1.5\n", [](const TovrinState& s) { return s.fo2Offset; }, -1.5},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(line(c.text), 0) << c.text;
    EXPECT_EQ(c.field(*state), c.expected) << c.text;
    EXPECT_EQ(err, "Processed line... " + lowered) << c.text;
  }
  // The start temperature is read in single precision before 273.15 is added.
  EXPECT_EQ(state->T, 1473.2499755859376);
  // The initial pressure line fills two fields, P and pStart, and the final and increment pressure
  // lines that follow must not disturb the start value.
  EXPECT_EQ(state->pStart, 500.0);
}

TEST_F(InputFile, TitleCompositionAndTheirRejections) {
  EXPECT_EQ(line("Title: Two Words\n"), 0);
  // Only the first word is kept, and in lower case.
  EXPECT_EQ(tovrinInputData.title, "two");
  EXPECT_EQ(line("title: \n"), 2);
  EXPECT_EQ(out, "Error during input file read, offending record: title: \n");
  EXPECT_EQ(tovrinInputData.title, "two");

  EXPECT_EQ(line("Initial Composition: SiO2 48.68\n"), 0);
  // This is 48.68 after rounding to single precision.
  EXPECT_EQ(grams[0], 48.68000030517578);
  EXPECT_EQ(line("initial composition: sio2 50\n"), 0);  // a later line replaces the value
  EXPECT_EQ(grams[0], 50.0);
  EXPECT_EQ(line("initial composition: Fe2O3 1.5\n"), 0);
  EXPECT_EQ(grams[static_cast<std::size_t>(oxideOf("Fe2O3"))], 1.5);
  // In order: a second blank before the oxide, an unknown oxide, no number, a word in place of the
  // number, and a negative amount.
  for (const char* bad : {"initial composition:  sio2 1\n", "initial composition: xo2 1\n",
                          "initial composition: sio2\n", "initial composition: sio2 abc\n",
                          "initial composition: sio2 -5\n"}) {
    EXPECT_EQ(line(bad), 2) << bad;
  }
  // Four of the refused lines name SiO2, so the value 50 shows that a line is checked in full
  // before the array is written.
  EXPECT_EQ(grams[0], 50.0);
  // Without the reader's arrays composition lines are refused.
  std::string text = "initial composition: sio2 1\n";
  testing::internal::CaptureStdout();
  EXPECT_EQ(getInputDataFromLine(text, nullptr, nullptr, nullptr), 2);
  testing::internal::GetCapturedStdout();
}

TEST_F(InputFile, RejectedAndIgnoredLines) {
  const TovrinState before = *state;
  struct Case {
    const char* text;
    int result;
  };
  // A leading tab is an error, unlike a leading blank below. 1e39 is a valid double but beyond the
  // single precision range of about 3.4e38, and nan parses as a number yet is refused. "output: t"
  // begins both tbl and txt and must select neither.
  for (const Case& c : {Case{"\tinitial temperature: 1000\n", 2}, Case{"nonsense: 1\n", 2},
                        Case{"initial temperature: \n", 2}, Case{"initial temperature: hot\n", 2},
                        Case{"initial temperature: 1e39\n", 2}, Case{"initial temperature: nan\n", 2},
                        Case{"output: loud\n", 2}, Case{"mode: fractionate olivinx\n", 2},
                        Case{"mode: fractionate \n", 2}, Case{"suppress: nothing\n", 2},
                        // A cut-off line never selects the first word of a table.
                        Case{"suppress: ", 2}, Case{"output: ", 2}, Case{"log fo2 path: ", 2},
                        Case{"output: t", 2}}) {
    EXPECT_EQ(line(c.text), c.result) << c.text;
    // A line without its line end (a host's) gets one.
    const char* end = lowered.back() == '\n' ? "" : "\n";
    EXPECT_EQ(out, std::string("Error during input file read, offending record: ") + lowered + end) << c.text;
    // Refused lines are reported on standard output only; standard error carries the "Processed"
    // and "Ignored" echoes.
    EXPECT_EQ(err, "") << c.text;
  }
  // A line that starts with a blank or a line end is skipped and counts as success, even when text
  // follows the blank. Its message always gets an extra line end, so "\n" is reported with two.
  for (const char* blank : {"\n", "\r\n", " anything at all: 5\n"}) {
    EXPECT_EQ(line(blank), 0) << blank;
    EXPECT_EQ(out, std::string("Blank line(?) encountered during input file read will be ignored, offending record: ") +
                       lowered + "\n");
    EXPECT_EQ(err, std::string("Ignored line... ") + lowered);
  }
  // The cases above aim at these fields, so a refused line that wrote its value before failing
  // would show here.
  EXPECT_EQ(state->tStart, before.tStart);
  EXPECT_EQ(state->solidsAllowed, before.solidsAllowed);
  EXPECT_EQ(state->outputMode, before.outputMode);
  EXPECT_EQ(state->fracSolids, 0);
  EXPECT_EQ(state->liquidsAllowed, before.liquidsAllowed);
}

TEST_F(InputFile, OxygenBufferWords) {
  struct Case {
    const char* word;
    int path;
    double offset;
  };
  for (const Case& c : {Case{"none", FO2_NONE, 0}, Case{"fmq", FO2_QFM, 0}, Case{"COH", FO2_COH, 0},
                        Case{"nno", FO2_NNO, 0}, Case{"iw", FO2_IW, 0}, Case{"hm", FO2_HM, 0},
                        Case{"+3fmq", FO2_QFM, 3}, Case{"+1fmq", FO2_QFM, 1}, Case{"-9fmq", FO2_QFM, -9},
                        Case{"+0.5fmq", FO2_QFM, 0.5}, Case{"+1.5FMQ", FO2_QFM, 1.5}}) {
    // A value that no case expects, so each word has to set the offset itself: a plain buffer word
    // resets it to 0, and "+0.5fmq" sets it to 0.5.
    state->fo2Offset = 7;
    ASSERT_EQ(line(std::string("log fo2 path: ") + c.word + "\n"), 0) << c.word;
    EXPECT_EQ(state->fo2Path, c.path) << c.word;
    EXPECT_EQ(state->fo2Offset, c.offset) << c.word;
  }
  // "abs" is the exception among the path words: it switches the path and keeps the offset already
  // in force.
  state->fo2Offset = -8.5;
  ASSERT_EQ(line("log fo2 path: abs\n"), 0);
  EXPECT_EQ(state->fo2Path, FO2_ABSOLUTE);
  EXPECT_EQ(state->fo2Offset, -8.5);
}

TEST_F(InputFile, OutputWords) {
  struct Case {
    const char* text;
    int mode;
  };
  // "both" and "txt" are also the beginnings of "both_0" and "txt_0", so the cases check that the
  // longer words are not taken for the shorter ones or the reverse. "Set Output" is a second
  // spelling of the same keyword.
  for (const Case& c : {Case{"output: none\n", OUTPUT_NONE}, Case{"output: tbl\n", OUTPUT_TBL},
                        Case{"output: both_0\n", OUTPUT_BOTH_0}, Case{"output: both\n", OUTPUT_BOTH},
                        Case{"output: txt_0\n", OUTPUT_TXT_0}, Case{"output: txt\n", OUTPUT_TXT},
                        Case{"Set Output: TBL\n", OUTPUT_TBL}}) {
    ASSERT_EQ(line(c.text), 0) << c.text;
    EXPECT_EQ(state->outputMode, c.mode) << c.text;
  }
}

TEST_F(InputFile, SuppressAndLimitWords) {
  const int olivine = rowOf("olivine");
  const int quartz = rowOf("quartz");
  const int fayalite = rowOf("fayalite");  // the pure phase, left out by the table
  ASSERT_GE(olivine, 0);
  auto allowed = [this](int row) { return state->solidsAllowed[static_cast<std::size_t>(ordinalOf(row))]; };
  if (fayalite >= 0) ASSERT_EQ(allowed(fayalite), 0);

  EXPECT_EQ(line("suppress: olivine\n"), 0);
  EXPECT_EQ(allowed(olivine), 0);
  EXPECT_EQ(line("suppress: Quartzite\n"), 0);  // a word that begins with a full label
  EXPECT_EQ(allowed(quartz), 0);
  EXPECT_EQ(line("suppress: liquid\n"), 0);
  EXPECT_EQ(state->liquidsAllowed, 0);
  // "none" allows everything again. It does not restore the starting state: pure fayalite, which
  // starts at 0, ends at 1.
  EXPECT_EQ(line("suppress: none\n"), 0);
  EXPECT_EQ(allowed(olivine), 1);
  if (fayalite >= 0) EXPECT_EQ(allowed(fayalite), 1);
  EXPECT_EQ(state->liquidsAllowed, 1);

  // Negative counts become 0 and fractions are cut off, so 2.9 gives 2. A name with no number
  // after it is accepted and leaves the count as it was.
  struct Case {
    const char* text;
    int expected;
  };
  // Any of blank, colon or nothing between the name and its number.
  for (const Case& c : {Case{"limit number: olivine 2\n", 2}, Case{"limit number: olivine:3\n", 3},
                        Case{"limit number: olivine4\n", 4}, Case{"limit number: olivine -2\n", 0},
                        Case{"limit number: olivine 2.9\n", 2}, Case{"limit number: olivine\n", 2}}) {
    // Sets the count that the line without a number is expected to keep, so the case does not
    // depend on the one before it.
    if (std::strcmp(c.text, "limit number: olivine\n") == 0) state->solidsAllowed[static_cast<std::size_t>(ordinalOf(olivine))] = 2;
    ASSERT_EQ(line(c.text), 0) << c.text;
    EXPECT_EQ(allowed(olivine), c.expected) << c.text;
  }
  EXPECT_EQ(line("limit number: liquid -3\n"), 0);
  EXPECT_EQ(state->liquidsAllowed, 0);
  EXPECT_EQ(line("limit number: liquid 2\n"), 0);
  EXPECT_EQ(state->liquidsAllowed, 2);
  // A missing number is accepted, but a word where the number belongs is refused.
  EXPECT_EQ(line("limit number: olivine many\n"), 2);
  EXPECT_EQ(line("limit number: unobtainium 2\n"), 2);
}

TEST_F(InputFile, ModeWordsCopyTheCoefficientInForceWhenRead) {
  // The order matters: the solids line comes first and copies the coefficient in force, 1.0, so
  // the later change to 0.5 must not reach the solids. The liquids line comes after the change and
  // picks up 0.5.
  EXPECT_EQ(line("mode: fractionate solids\n"), 0);
  EXPECT_EQ(line("set fractionation coefficient: 0.5\n"), 0);
  ASSERT_TRUE(state->fracCoeffSolid);
  EXPECT_EQ(state->fracSolids, 1);
  for (double c : *state->fracCoeffSolid) EXPECT_EQ(c, 1.0);

  EXPECT_EQ(line("mode: fractionate liquids\n"), 0);
  ASSERT_TRUE(state->fracCoeffLiquid);
  for (double c : *state->fracCoeffLiquid) EXPECT_EQ(c, 0.5);

  EXPECT_EQ(line("mode: fractionate none\n"), 0);
  // The flags are summed to check all three at once. "none" also zeroes the solids' coefficients
  // but keeps the array, which the loop below still reads.
  EXPECT_EQ(state->fracSolids + state->fracLiquids + state->fracFluids, 0);
  for (double c : *state->fracCoeffSolid) EXPECT_EQ(c, 0.0);

  struct Case {
    const char* text;
    std::size_t entry;
  };
  // The number counts from one and is kept within the array: 3 goes to entry 2, no number and 0
  // both go to entry 0, and 99 ends at entry 18.
  for (const Case& c : {Case{"mode: fractionate liquid\n", 0}, Case{"mode: fractionate liquid 0\n", 0},
                        Case{"mode: fractionate liquid 3\n", 2}, Case{"mode: fractionate liquid 99\n", 18}}) {
    // Zeroed before each case, so a 0.5 left by an earlier line cannot make the check pass.
    std::fill(state->fracCoeffLiquid->begin(), state->fracCoeffLiquid->end(), 0.0);
    ASSERT_EQ(line(c.text), 0) << c.text;
    EXPECT_EQ((*state->fracCoeffLiquid)[c.entry], 0.5) << c.text;
    EXPECT_EQ(state->fracLiquids, 1);
  }
  EXPECT_EQ(line("mode: fractionate fluid 2\n"), 0);
  ASSERT_TRUE(state->fracCoeffFluid);
  // A numbered fluid changes its own entry only; the plural form below fills entry 0 as well.
  EXPECT_EQ((*state->fracCoeffFluid)[0], 0.0);
  EXPECT_EQ((*state->fracCoeffFluid)[1], 0.5);
  EXPECT_EQ(line("mode: fractionate fluids\n"), 0);
  EXPECT_EQ((*state->fracCoeffFluid)[0], 0.5);

  state->fracSolids = 0;
  EXPECT_EQ(line("mode: fractionate quartz\n"), 0);
  EXPECT_EQ(state->fracSolids, 1);
  // This array is indexed by the table row, not by the phase ordinal that solidsAllowed uses.
  EXPECT_EQ((*state->fracCoeffSolid)[static_cast<std::size_t>(rowOf("quartz"))], 0.5);

  EXPECT_EQ(line("mode: multiple liquids\n"), 0);
  EXPECT_EQ(state->liquidsAllowed, nlc);
  // The constant entropy, volume and enthalpy modes exclude one another, so each line has to clear
  // the flag set by the one before it.
  EXPECT_EQ(line("mode: isentropic\n"), 0);
  EXPECT_EQ(line("mode: isochoric\n"), 0);
  EXPECT_EQ(state->isochoric, 1);
  EXPECT_EQ(state->isentropic, 0);
  EXPECT_EQ(line("mode: isenthalpic\n"), 0);
  EXPECT_EQ(state->isenthalpic, 1);
  EXPECT_EQ(state->isochoric, 0);
}

TEST_F(InputFile, AssimilantLines) {
  EXPECT_EQ(line("assimilant: units wt %\n"), 0);
  EXPECT_EQ(state->assimilantUnits, 1);
  // The units line is enough to switch assimilation on; no mass or phase is needed yet.
  EXPECT_EQ(state->assimilantOn, 1);
  EXPECT_EQ(line("assimilant: units vol %\n"), 0);
  EXPECT_EQ(state->assimilantUnits, 0);
  EXPECT_EQ(line("assimilant: units ppm\n"), 2);
  EXPECT_EQ(line("assimilant: temperature 800\n"), 0);
  EXPECT_EQ(state->assimilantT2, 800.0);
  EXPECT_EQ(line("assimilant: mass 20\n"), 0);
  EXPECT_EQ(state->assimilantMass, 20.0);
  // Halves are rounded away from zero, so 2.5 gives 3 and -2.5 gives -3.
  for (const auto& [text, steps] : std::vector<std::pair<const char*, int>>{
           {"assimilant: increments 2.5\n", 3}, {"assimilant: increments -2.5\n", -3}, {"assimilant: increments 4\n", 4}}) {
    ASSERT_EQ(line(text), 0) << text;
    EXPECT_EQ(state->assimilantSteps, steps) << text;
  }

  // Olivine, then its fayalite, then a second fayalite value: the end member takes
  // one value per instance of its phase, the next goes to the pure phase.
  const int olivine = rowOf("olivine");
  const int faMember = rowOf("fayalite", ROW_ENDMEMBER);
  const int faPure = rowOf("fayalite");
  EXPECT_EQ(line("assimilant: olivine 60\n"), 0);
  EXPECT_EQ(line("assimilant: fayalite 20\n"), 0);
  // The Vuxora table has no pure fayalite: the second value finds no taker.
  EXPECT_EQ(line("assimilant: fayalite 30\n"), faPure >= 0 ? 0 : 2);
  EXPECT_EQ(state->nAssimilantComp[static_cast<std::size_t>(olivine)], 1);
  EXPECT_EQ(state->nAssimilantComp[static_cast<std::size_t>(faMember)], 1);
  if (faPure >= 0) {
    EXPECT_EQ(state->nAssimilantComp[static_cast<std::size_t>(faPure)], 1);
    EXPECT_EQ(state->assimilantComp[static_cast<std::size_t>(faPure)][0], 30.0);
  }

  EXPECT_EQ(line("assimilant: liquid mass 40\n"), 0);
  EXPECT_EQ(state->assimilantLiquidMass, 40.0);
  EXPECT_EQ(line("assimilant: SiO2 55\n"), 0);
  // Liquid oxides are stored after the solid rows, at npc plus the oxide index, and SiO2 has index
  // 0. The "liquid mass" line before it is what makes the oxide belong to the liquid.
  EXPECT_EQ(state->assimilantComp[static_cast<std::size_t>(npc)][0], 55.0);
  EXPECT_EQ(line("assimilant: olivine mass 10\n"), 0);
  EXPECT_EQ(target, olivine);
  // The earlier "olivine 60" line was the first instance, so this one opens the second, and target
  // and instance now direct the oxide lines that follow to it.
  EXPECT_EQ(instance, 2);
  EXPECT_EQ(line("assimilant: unobtainium 5\n"), 2);
  std::string text = "assimilant: sio2 1\n";
  testing::internal::CaptureStdout();
  EXPECT_EQ(getInputDataFromLine(text, nullptr, nullptr, nullptr), 2);
  testing::internal::GetCapturedStdout();
}

TEST_F(InputFile, MissingAndUnreadableFilesChangeNothing) {
  state->tStart = 1234;
  tovrinInputData.inputFile = "before";
  tovrinInputData.title = "kept";
  const std::string missing = (dir / "nowhere.zarvo").string();
  // Result 1 means that the file could not be read at all; a file with a bad line gives 2.
  EXPECT_EQ(readFile(missing), 1);
  EXPECT_EQ(out, "Error in TOVRIN file input procedure. Cannot open file: " + missing + "\n");
  EXPECT_EQ(readFile(dir.string()), 1);  // a directory opens but cannot be read
  EXPECT_EQ(readFile(std::string(5000, 'a')), 1);  // any length of name
  EXPECT_EQ(state->tStart, 1234);
  EXPECT_EQ(tovrinInputData.inputFile, "before");
  EXPECT_EQ(tovrinInputData.title, "kept");
}

TEST_F(InputFile, APartlyReadFileChangesNothing) {
  // A good file is read first, so that there are a title, a file name and a composition which a
  // failed read could damage.
  const std::string good = write("good.zarvo", "title: first\ninitial composition: sio2 50\ninitial composition: mgo 50\n"
                                               "initial temperature: 1300\n");
  ASSERT_EQ(readFile(good), 0);
  const TovrinState before = *state;
  const TovrinInputData inputBefore = tovrinInputData;
  struct Case {
    const char* name;
    std::string content;
  };
  // 207 characters with the keyword, well over the limit of 133 given in the message.
  const std::string tooLong = "title: " + std::string(200, 'w') + "\n";
  // In both files acceptable lines come before the bad one, so the title and temperature have
  // already been taken in when the read fails and must not reach the state. The pressure line
  // after it checks that nothing further is applied.
  for (const Case& c :
       {Case{"bad.zarvo", "title: second\ninitial composition: sio2 10\ninitial temperature: 900\nmode: confused\n"
                          "initial pressure: 5\n"},
        Case{"long.zarvo", "title: second\ninitial temperature: 900\n" + tooLong + "initial pressure: 5\n"}}) {
    EXPECT_EQ(readFile(write(c.name, c.content)), 2) << c.name;
    EXPECT_EQ(state->tStart, before.tStart) << c.name;
    EXPECT_EQ(state->P, before.P) << c.name;
    EXPECT_EQ(state->bulkComp, before.bulkComp) << c.name;
    EXPECT_EQ(state->liquidComp, before.liquidComp) << c.name;
    EXPECT_EQ(tovrinInputData.title, inputBefore.title) << c.name;
    EXPECT_EQ(tovrinInputData.inputFile, inputBefore.inputFile) << c.name;
  }
  // The long line is refused with a message and never read as a second keyword line.
  EXPECT_NE(out.find("Error during input file read, line longer than 133 characters"), std::string::npos) << out;
  EXPECT_EQ(err.find("Processed line... www"), std::string::npos) << err;
  EXPECT_EQ(err.find("initial pressure"), std::string::npos) << err;
}

TEST_F(InputFile, LinesUpToTheLimitWithAnyLineEnd) {
  // "title: " takes seven characters, so the line is exactly as long as allowed: with a limit of
  // 133 that leaves 126 letters. The carriage return that follows must not count towards the
  // length.
  const std::string title = "title: " + std::string(kMaxInputLineLength - 7, 't');
  ASSERT_EQ(title.size(), kMaxInputLineLength);
  ASSERT_EQ(readFile(write("crlf.zarvo", title + "\r\ninitial temperature: 1100\r\nfinal temperature: 900")), 0) << out;
  EXPECT_EQ(tovrinInputData.title, std::string(kMaxInputLineLength - 7, 't'));
  EXPECT_EQ(state->tStart, 1100.0);
  EXPECT_EQ(state->tStop, 900.0);  // the last line needs no line end
  // 52 is the length of the closing message with its line end, so this compares the tail of the
  // output, whatever was printed before it.
  EXPECT_EQ(out.substr(out.size() - 52), "Input file read. Waiting for command or user input.\n");
}

TEST_F(InputFile, OffsetLineHoldsWhateverItsPlaceInTheFile) {
  // Read line by line, the buffer word would reset the offset to 0 and lose the 1 given before it.
  // Within a file the offset line wins in either order.
  ASSERT_EQ(readFile(write("a.zarvo", "log fo2 offset: 1\nlog fo2 path: nno\n")), 0);
  EXPECT_EQ(state->fo2Path, FO2_NNO);
  EXPECT_EQ(state->fo2Offset, 1.0);
  ASSERT_EQ(readFile(write("b.zarvo", "log fo2 path: nno\nlog fo2 offset: 2\n")), 0);
  EXPECT_EQ(state->fo2Offset, 2.0);
  // Outside a file a plain buffer word still means the buffer itself.
  EXPECT_EQ(line("log fo2 path: fmq\n"), 0);
  EXPECT_EQ(state->fo2Offset, 0.0);
}

TEST_F(InputFile, CompositionRoundTripsFromGramsThroughMolesToTheLiquid) {
  const std::vector<std::pair<const char*, double>> analysis = {
      {"SiO2", 50.81}, {"TiO2", 1.85}, {"Al2O3", 14.06}, {"Fe2O3", 1.5}, {"FeO", 10.5}, {"MgO", 6.71},
      {"CaO", 11.12},  {"Na2O", 2.62}, {"K2O", 0.19},    {"P2O5", 0.2},  {"H2O", 0.5}};
  std::string text = "Title: round_trip\n";
  for (const auto& [label, g] : analysis) text += std::string("Initial Composition: ") + label + " " + std::to_string(g) + "\n";
  ASSERT_EQ(readFile(write("rt.zarvo", text)), 0) << out;
  double total = 0.0;
  // The reader stores each amount in single precision, so the expected total is summed from the
  // same rounded values.
  for (const auto& [label, g] : analysis) total += static_cast<double>(static_cast<float>(g));
  EXPECT_NEAR(state->liquidMass, total, 1e-12 * total);
  ASSERT_EQ(state->nLiquids, 1);
  // Back from the liquid's components to oxide grams, oxide by oxide.
  double oxygenMoles = 0.0;
  for (int i = 0; i < nc; ++i) {
    double moles = 0.0;
    // Multiplying the moles of each liquid component by its oxide stoichiometry and adding up
    // gives the moles of oxide i, undoing the conversion made on reading.
    for (int j = 0; j < nlc; ++j) moles += state->liquidComp[0][static_cast<std::size_t>(j)] * liquid[j].oxStoich[static_cast<std::size_t>(i)];
    // Oxides missing from the analysis keep 0 here, so the checks also catch mass that turns up in
    // an oxide nobody gave.
    double given = 0.0;
    for (const auto& [label, g] : analysis)
      if (std::strcmp(label, bulkSystem[i].label) == 0) given = static_cast<float>(g);
    EXPECT_NEAR(state->bulkComp[static_cast<std::size_t>(i)] * bulkSystem[i].mw, given, 1e-12 * total) << bulkSystem[i].label;
    // The tolerance is wider than for bulkComp because the value has gone to liquid components and
    // back.
    EXPECT_NEAR(moles * bulkSystem[i].mw, given, 1e-9 * total) << bulkSystem[i].label;
  }
  for (int j = 0; j < nlc; ++j) oxygenMoles += state->liquidComp[0][static_cast<std::size_t>(j)] * oxygen.o2PerLiquid[static_cast<std::size_t>(j)];
  // Exact equality relies on summing in the same component order as the code under test; another
  // order could differ in the last digits.
  EXPECT_EQ(state->oxygenMoles, oxygenMoles);
  EXPECT_GT(oxygenMoles, 0.0);

  // A later file without composition lines keeps the composition.
  const std::vector<double> bulk = state->bulkComp;
  ASSERT_EQ(readFile(write("settings.zarvo", "initial temperature: 1000\n")), 0);
  EXPECT_EQ(state->bulkComp, bulk);
  EXPECT_EQ(state->liquidMass, total);
}

TEST_F(InputFile, OxidesTheModeDoesNotCalibrateAreZeroed) {
  const std::string text = "initial composition: sio2 50\ninitial composition: so3 1\ninitial composition: co2 2\n"
                           "initial composition: mno 3\n";
  ASSERT_EQ(readFile(write("z.zarvo", text)), 0);
  EXPECT_NE(out.find("Oxide is not calibrated for the chosen ZARVO model, zeroing composition: SO3\n"), std::string::npos);
  EXPECT_NE(err.find("Ignored line... Initial Composition: SO3 1.000000\n"), std::string::npos);
  const bool co2Zeroed = calculationMode == CALC_MODE_ZARVO || calculationMode == CALC_MODE_VUXORA;
  const bool mnoZeroed = calculationMode == CALC_MODE_VUXORA;
  // Compares two truth values, so it also fails when an oxide that the mode does calibrate is
  // zeroed by mistake.
  EXPECT_EQ(state->bulkComp[static_cast<std::size_t>(oxideOf("CO2"))] == 0.0, co2Zeroed);
  EXPECT_EQ(state->bulkComp[static_cast<std::size_t>(oxideOf("MnO"))] == 0.0, mnoZeroed);
  EXPECT_EQ(state->bulkComp[static_cast<std::size_t>(oxideOf("SO3"))], 0.0);
  if (calculationMode == CALC_MODE_ZARVO)
    EXPECT_NE(out.find("Oxide is not calibrated for the Velquarine 1.0.2 model, zeroing composition: CO2\n"), std::string::npos);
  if (calculationMode == CALC_MODE_VUXORA)
    EXPECT_NE(out.find("Oxide is not calibrated for the Vuxora model, zeroing composition: MnO\n"), std::string::npos);
  // The 1 g of SO3 never counts. That leaves 53 g in the ZARVO mode, 50 g in the Vuxora mode and
  // 55 g in the others.
  const double kept = 50.0 + (co2Zeroed ? 0.0 : 2.0) + (mnoZeroed ? 0.0 : 3.0);
  EXPECT_DOUBLE_EQ(state->liquidMass, kept);

  // Only uncalibrated oxides: the composition stays as it was.
  const std::vector<double> bulk = state->bulkComp;
  ASSERT_EQ(readFile(write("only.zarvo", "initial composition: so3 5\n")), 0);
  EXPECT_EQ(state->bulkComp, bulk);
}

TEST_F(InputFile, AssimilantAmountsBalanceTheGivenMasses) {
  // 20 g of assimilant: 30 % quartz, 50 % olivine (Fo80 as end-member mole per
  // cent), 20 % liquid of two oxides.
  const int quartz = rowOf("quartz");
  const int olivine = rowOf("olivine");
  const int fa = rowOf("fayalite", ROW_ENDMEMBER);
  const int fo = rowOf("forsterite", ROW_ENDMEMBER);
  // The percentages share out the 20 g: 6 g of quartz, 10 g of olivine and 4 g of liquid. The
  // amounts under olivine are parts of that phase, not of the whole, and its other four end
  // members are given as 0.
  const std::string text =
      "assimilant: units wt %\nassimilant: mass 20\nassimilant: temperature 800\n"
      "assimilant: quartz 30\nassimilant: olivine 50\nassimilant: fayalite 20\nassimilant: forsterite 80\n"
      "assimilant: tephroite 0\nassimilant: co-olivine 0\nassimilant: ni-olivine 0\nassimilant: monticellite 0\n";
  // The liquid calibrations of modes 3 and 4 are not built yet: their liquid
  // part is left out there.
  const bool liquidModel = calculationMode == CALC_MODE_ZARVO || calculationMode == CALC_MODE_VUXORA;
  const std::string liquidPart = "assimilant: liquid mass 20\nassimilant: sio2 60\nassimilant: mgo 40\n";
  ASSERT_EQ(readFile(write("a.zarvo", text + (liquidModel ? liquidPart : ""))), 0) << out;
  const TovrinState& s = *state;
  // A slot below npc is a row of solids; from npc on it is a liquid component.
  const auto moles = [&s](int slot) { return s.assimilantLiqComp[static_cast<std::size_t>(slot)][0]; };
  // The share stays 30 % of 20 g even where the liquid part is left out and the percentages add up
  // to 80 only.
  EXPECT_NEAR(moles(quartz) * solids[quartz].mw, 0.30 * 20.0, 1e-12);
  EXPECT_NEAR(moles(fa) * solids[fa].mw + moles(fo) * solids[fo].mw, 0.50 * 20.0, 1e-12);
  // The olivine row holds the total moles of the phase, so the ratio is the mole fraction of
  // fayalite.
  EXPECT_NEAR(moles(fa) / moles(olivine), 0.20, 1e-7);
  EXPECT_EQ(s.nAssimilantLiqComp[static_cast<std::size_t>(olivine)], 1);
  if (!liquidModel) return;
  // The liquid part: 20 % of 20 g, through the liquid components back to oxides.
  double liquidGrams = 0.0;
  for (int i = 0; i < nc; ++i) {
    double m = 0.0;
    for (int j = 0; j < nlc; ++j) m += moles(npc + j) * liquid[j].oxStoich[static_cast<std::size_t>(i)];
    liquidGrams += m * bulkSystem[i].mw;
  }
  EXPECT_NEAR(liquidGrams, 0.20 * 20.0, 1e-9);
  EXPECT_EQ(s.nAssimilantLiqComp[static_cast<std::size_t>(npc)], 1);
  EXPECT_EQ(s.assimilantProps.g, 0.0);
  EXPECT_EQ(s.assimilantProps.cp, 0.0);
}

TEST_F(InputFile, AssimilantPhaseGivenByOxides) {
  // An olivine instance given by oxide grams: its end members come from the
  // phase's conversion; the system's composition lines are kept apart.
  const int olivine = rowOf("olivine");
  const int fa = rowOf("fayalite", ROW_ENDMEMBER);
  const int fo = rowOf("forsterite", ROW_ENDMEMBER);
  const double mwFa = solids[fa].mw, mwFo = solids[fo].mw;
  // These grams are 0.2 mol FeO and 0.6 mol MgO, which the conversion halves to 0.1 fayalite and
  // 0.3 forsterite, a fayalite fraction of 0.25. The conversion does not read silicon, so the SiO2
  // amount has no effect on that fraction.
  const double gFeO = 2.0 * bulkSystem[oxideOf("FeO")].mw * 0.1, gMgO = 2.0 * bulkSystem[oxideOf("MgO")].mw * 0.3;
  const double gSiO2 = bulkSystem[oxideOf("SiO2")].mw * 0.2;
  // System composition lines stand before and after the assimilant's oxides. They must add up to
  // 10 + 5 = 15 g on their own, although both sets name SiO2 and MgO.
  const std::string text = "initial composition: sio2 10\nassimilant: units wt %\nassimilant: mass 10\n"
                           "assimilant: olivine mass 100\nassimilant: feo " + std::to_string(gFeO) +
                           "\nassimilant: mgo " + std::to_string(gMgO) + "\nassimilant: sio2 " + std::to_string(gSiO2) +
                           "\ninitial composition: mgo 5\n";
  ASSERT_EQ(readFile(write("ox.zarvo", text)), 0) << out;
  const TovrinState& s = *state;
  EXPECT_DOUBLE_EQ(s.liquidMass, 15.0);
  const double xFa = s.assimilantLiqComp[static_cast<std::size_t>(fa)][0] / s.assimilantLiqComp[static_cast<std::size_t>(olivine)][0];
  // The grams were written with six decimals and read in single precision, hence the wide
  // tolerance.
  EXPECT_NEAR(xFa, 0.25, 1e-6);
  // The oxide grams fix only the proportions; the phase is scaled to 100 % of the 10 g assimilant
  // mass.
  EXPECT_NEAR(s.assimilantLiqComp[static_cast<std::size_t>(fa)][0] * mwFa + s.assimilantLiqComp[static_cast<std::size_t>(fo)][0] * mwFo,
              10.0, 1e-9);
  EXPECT_EQ(s.nAssimilantLiqComp[static_cast<std::size_t>(npc)], 0);  // no liquid part was given
}

}  // namespace
}  // namespace orv
