// The five summary tables: they parse as whitespace-separated tables with one
// entry per call, start afresh on request, their compositions add up to 100
// per cent, and their labels follow the buffer of the path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/app_state_fixture.h"
#include "engine/fractionation.h"
#include "io/summary_tables.h"
#include "thermo/oxygen_buffers.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Writes the summary tables with putMultipleDataToFile and reads them back as text. The fixture
// moves the process into a temporary directory of its own, because the tables have fixed relative
// names. Its write() appends a copy of the current state to the history and passes the whole
// history on, so a test must change the state before calling it. Files are then read whole, and a
// file that cannot be opened reads as an empty string, which parse turns into a table without
// header or rows.
std::string slurp(const char* name) {
  std::ifstream in(name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Splits on any run of whitespace. A blank line gives an empty vector, which callers use to skip
// such lines.
std::vector<std::string> tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// The header tokens (the line after the table's heading) and the rows after it.
struct Table {
  std::vector<std::string> header;
  Rows rows;
};

// Works in three stages: lines are dropped until one equals the heading exactly, the next line
// becomes the header, and later lines that are not blank become rows. If the heading never
// appears, header and rows stay empty and the size checks of the tests fail.
Table parse(const char* name, const std::string& heading) {
  std::istringstream in(slurp(name));
  Table t;
  bool seenHeading = false, seenHeader = false;
  for (std::string line; std::getline(in, line);) {
    if (!seenHeading) {
      seenHeading = line == heading;
      continue;
    }
    if (!seenHeader) {
      t.header = tokens(line);
      seenHeader = true;
      continue;
    }
    if (!tokens(line).empty()) t.rows.push_back(tokens(line));
  }
  return t;
}

// Counts the nonzero flags in outsw, which is the number of oxide columns a composition table
// should have.
int shownOxides() {
  int n = 0;
  for (int i = 0; i < nc; ++i) n += outsw[i] != 0 ? 1 : 0;
  return n;
}

// Sum of the oxide columns of a composition row.
double percentSum(const std::vector<std::string>& row) {
  double sum = 0.0;
  // The first four columns are not oxides. std::stod throws on text such as the "---" of an empty
  // entry, so this suits only rows that hold numbers.
  for (std::size_t c = 4; c < row.size(); ++c) sum += std::stod(row[c]);
  return sum;
}

class SummaryTables : public AppStateTest {
 protected:
  void SetUp() override {
    AppStateTest::SetUp();
    home = fs::current_path();
    // The process id and the test name keep tests that run at the same time from writing into one
    // directory.
    dir = fs::temp_directory_path() / ("orv-tables-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    fs::current_path(dir);
    tovrinInputData.title = "basalt";
  }
  void TearDown() override {
    // The process leaves the directory before it is deleted, so the working directory of the next
    // test still exists.
    fs::current_path(home);
    fs::remove_all(dir);
    AppStateTest::TearDown();
  }

  // Returns the writer's result and keeps its console text in out. The history may be longer than
  // the table: a third call with fromScratch set passes three states and leaves one row.
  int write(int fromScratch) {
    history.push_back(*state);
    testing::internal::CaptureStdout();
    const int r = putMultipleDataToFile("majors_tbl.txt", "traces_tbl.txt", history.data(),
                                        static_cast<int>(history.size()), fromScratch);
    out = testing::internal::GetCapturedStdout();
    return r;
  }

  fs::path home, dir;
  std::vector<TovrinState> history;
  std::string out;
};

TEST_F(SummaryTables, OneEntryPerCallAndAFreshStartEmptiesTheFiles) {
  ASSERT_EQ(write(1), 1);
  EXPECT_NE(out.find("Current state of the system recorded in _tbl.txt files.\n"), std::string::npos);
  // The change of temperature makes the second row differ from the first, so a repeated first
  // entry would be noticed.
  state->T -= 10.0;
  ASSERT_EQ(write(0), 1);

  const Table system = parse("System_main_tbl.txt", "System Thermodynamic Data:");
  ASSERT_EQ(system.header.size(), 19u);
  ASSERT_EQ(system.rows.size(), 2u);
  for (std::size_t r = 0; r < 2; ++r) {
    EXPECT_EQ(system.rows[r].size(), 19u);
    EXPECT_EQ(system.rows[r][0], std::to_string(r + 1));
  }
  // Column 2 is in degrees Celsius: 1473.15 - 273.15 - 10 = 1190.
  EXPECT_NEAR(std::stod(system.rows[1][2]), 1473.15 - 273.15 - 10.0, 1e-9);
  // rfind with position 0 can match only at the start, so this tests that the file begins with the
  // title and heading.
  EXPECT_EQ(slurp("System_main_tbl.txt").rfind("Title:basalt\n\nSystem Thermodynamic Data:\n", 0), 0u);

  // The shown oxides' share of each composition, in per cent.
  const std::vector<double> liquidOx = [&] {
    // The solids are emptied in a copy, so the oxide sum covers the liquid alone and the shared
    // state is untouched.
    TovrinState l = *state;
    for (auto& row : l.solidComp) std::fill(row.begin(), row.end(), 0.0);
    return phaseOxides(l);
  }();
  // Weight per cent of the oxides that have a column. Hidden oxides count in the divisor only: 98
  // g shown out of 100 g gives 98, so the columns need not add up to 100.
  auto shownShare = [](const std::vector<double>& ox) {
    double all = 0.0, shown = 0.0;
    for (int i = 0; i < nc; ++i) {
      all += ox[i] * bulkSystem[i].mw;
      if (outsw[i] != 0) shown += ox[i] * bulkSystem[i].mw;
    }
    return 100.0 * shown / all;
  };
  std::vector<double> solidOx(static_cast<std::size_t>(nc));
  // The solids are taken as bulk minus liquid, which holds only while bulkComp agrees with the
  // phases.
  for (int i = 0; i < nc; ++i) solidOx[i] = state->bulkComp[i] - liquidOx[i];
  const std::size_t width = 4 + static_cast<std::size_t>(shownOxides());
  for (const auto& [file, heading, share] : std::vector<std::tuple<const char*, std::string, double>>{
           {"Liquid_comp_tbl.txt", "Liquid Composition:", shownShare(liquidOx)},
           {"Solid_comp_tbl.txt", "Solid Composition:", shownShare(solidOx)},
           {"Bulk_comp_tbl.txt", "Bulk Composition:", shownShare(state->bulkComp)}}) {
    SCOPED_TRACE(file);
    const Table t = parse(file, heading);
    ASSERT_EQ(t.header.size(), width);
    ASSERT_EQ(t.rows.size(), 2u);
    for (const auto& row : t.rows) {
      EXPECT_EQ(row.size(), width);
      // The tolerance leaves room for the rounding of each printed column, which adds up over the
      // row.
      EXPECT_NEAR(percentSum(row), share, 1e-3);
    }
    // The entry ends without a newline. Reading the last character is valid here because the row
    // checks above have shown that the file is not empty.
    EXPECT_NE(slurp(file).back(), '\n');
  }

  // Every liquid and solid instance has a line under its index line.
  const std::string phases = slurp("Phase_main_tbl.txt");
  EXPECT_NE(phases.find("index 2 Pressure 1000.00 Temperature 1190.00"), std::string::npos);
  std::istringstream in(phases);
  int lines = 0;
  for (std::string line; std::getline(in, line);) lines += tokens(line).empty() ? 0 : 1;
  // That is 1 + 2 * 5 = 11 lines that are not blank.
  EXPECT_EQ(lines, 1 + 2 * (1 + 1 + 2 + 1));  // title, then per call: index, liquid, two olivines, apatite

  ASSERT_EQ(write(1), 1);
  const Table again = parse("System_main_tbl.txt", "System Thermodynamic Data:");
  ASSERT_EQ(again.rows.size(), 1u);
  // Numbering starts again at 1, although this was the third call and three states were passed.
  EXPECT_EQ(again.rows[0][0], "1");
}

TEST_F(SummaryTables, WithoutLiquidTheLiquidEntriesAreEmpty) {
  for (int k = 0; k < nlc; ++k) state->liquidComp[0][k] = 0.0;
  syncBulk();
  ASSERT_EQ(write(1), 1);
  const Table liquidTable = parse("Liquid_comp_tbl.txt", "Liquid Composition:");
  ASSERT_EQ(liquidTable.rows.size(), 1u);
  // The row is still written, with a placeholder instead of numbers.
  EXPECT_EQ(liquidTable.rows[0].back(), "---");
  EXPECT_EQ(slurp("Phase_main_tbl.txt").find("liquid"), std::string::npos);
  const Table system = parse("System_main_tbl.txt", "System Thermodynamic Data:");
  EXPECT_EQ(std::stod(system.rows[0][4]), 0.0);   // F
  EXPECT_EQ(std::stod(system.rows[0][14]), 0.0);  // rhol
  EXPECT_EQ(std::stod(system.rows[0][16]), 0.0);  // viscosity
}

TEST_F(SummaryTables, InstancesAreNumberedByOutputMode) {
  for (int mode : {OUTPUT_BOTH_0, OUTPUT_TXT}) {
    SCOPED_TRACE(mode);
    state->outputMode = mode;
    ASSERT_EQ(write(1), 1);
    const std::string phases = slurp("Phase_main_tbl.txt");
    // One mode numbers instances from 0 after an underscore, the other from 1 without one, so the
    // second olivine is olivine_1 or olivine2. The leading newline in the search ties the name to
    // the start of a line.
    if (mode == OUTPUT_BOTH_0) {
      EXPECT_NE(phases.find("\nolivine_1 "), std::string::npos);
      EXPECT_NE(phases.find("\nliquid_0 "), std::string::npos);
    } else {
      EXPECT_NE(phases.find("\nolivine2 "), std::string::npos);
      EXPECT_NE(phases.find("\nliquid1 "), std::string::npos);
    }
  }
}

TEST_F(SummaryTables, OxygenLabelsFollowTheBufferOfThePath) {
  struct Case {
    int first, last;
    double firstOffset, lastOffset;
    const char* labels;
  };
  // The last case has no offset, yet its label reads QFM+1.0, because that path carries the unit
  // itself. Without a buffer in either state the label falls back to QFM.
  const std::vector<Case> cases = {
      {FO2_NNO, FO2_NNO, -1.0, -1.0, "fO2(absolute) fO2-(NNO-1.0)"},
      {FO2_QFM, FO2_QFM, 1.0, 1.0, "fO2(absolute) fO2-(QFM+1.0)"},
      {FO2_NONE, FO2_NONE, 0.0, 0.0, "fO2(absolute) fO2-(QFM)"},
      {FO2_NONE, FO2_IW, 0.0, 0.5, "fO2(absolute) fO2-(IW+0.5)"},
      {FO2_QFM_P1, FO2_QFM_P1, 0.0, 0.0, "fO2(absolute) fO2-(QFM+1.0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels);
    history.clear();
    state->fo2Path = c.first;
    state->fo2Offset = c.firstOffset;
    // The history holds two states when the table is written: this one and the one that write()
    // adds. In the case from FO2_NONE to FO2_IW the label must come from a later state than the
    // first.
    history.push_back(*state);
    state->fo2Path = c.last;
    state->fo2Offset = c.lastOffset;
    ASSERT_EQ(write(1), 1);
    const Table system = parse("System_main_tbl.txt", "System Thermodynamic Data:");
    const std::string header = slurp("System_main_tbl.txt");
    EXPECT_NE(header.find(std::string("dVdT*10^6 ") + c.labels + " rhol"), std::string::npos) << header;
    if (c.first == FO2_NONE && c.last == FO2_NONE) {
      // The second value is the distance from QFM.
      state->fo2Offset = 0.0;
      // The buffer is evaluated at the T and P of the row, so column 13 must equal the stored
      // log10 fO2 minus this value, within printed precision.
      const double qfm = getlog10fo2(FO2_QFM, state->T, state->P);
      EXPECT_NEAR(std::stod(system.rows[0][13]), history.back().log10fO2 - qfm, 2e-3);
    }
  }
}

TEST_F(SummaryTables, PhaseLineDescribesThePresentAmount) {
  // Half of every solid removed: the table's line gives what is left.
  state->fracSolids = 1;
  testing::internal::CaptureStdout();
  doBatchFractionation(0.5);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(write(1), 1);
  const int ol = phaseRow("olivine");
  TovrinState present = history.back();
  // With fracSolids cleared in a copy, the properties cover only the amount still present, which
  // is what the table should print.
  present.fracSolids = 0;
  DspProperties only, withRemoved;
  const double grams = getDspSolidProperties(&present, ol, 0, &only);
  getDspSolidProperties(&history.back(), ol, 0, &withRemoved);
  // Removing half leaves equal parts, so the enthalpy with the removed part is about twice the
  // other. The factor 1.5 makes sure that the two can be told apart below.
  ASSERT_GT(std::fabs(withRemoved.h), 1.5 * std::fabs(only.h));
  std::istringstream in(slurp("Phase_main_tbl.txt"));
  bool found = false;
  for (std::string line; std::getline(in, line);) {
    const auto t = tokens(line);
    if (t.empty() || t[0] != "olivine1") continue;
    EXPECT_NEAR(std::stod(t[1]), grams, 1e-6);
    EXPECT_NEAR(std::stod(t[2]), only.h, 1e-6 * std::fabs(only.h));
    found = true;
    break;
  }
  EXPECT_TRUE(found);
}

TEST_F(SummaryTables, WithoutFirstNameOnlySolidMassesAreRecomputed) {
  // The mass is set to zero so that a correct value afterwards can only come from a new
  // calculation.
  state->solidMass = 0.0;
  history.push_back(*state);
  EXPECT_EQ(putMultipleDataToFile(nullptr, "traces_tbl.txt", history.data(), 1, 1), 1);
  // The result is read from the array that was passed, so the writer must store the mass there and
  // not in a private copy.
  EXPECT_NEAR(history[0].solidMass, solidGrams(*state), 1e-12);
  EXPECT_FALSE(fs::exists("System_main_tbl.txt"));
}

TEST_F(SummaryTables, ATableThatCannotBeOpenedIsNamedAndTheOthersWritten) {
  fs::create_directory("System_main_tbl.txt");  // a directory cannot be opened as a file
  // One failed table turns the result to 0, but the tables after it are still written.
  EXPECT_EQ(write(1), 0);
  EXPECT_NE(out.find("Output error -- can't open file. System_main_tbl.txt: Is a directory\n"), std::string::npos)
      << out;
  // The message that reports success must be missing when any table failed.
  EXPECT_EQ(out.find("recorded"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists("Liquid_comp_tbl.txt"));
  EXPECT_TRUE(fs::exists("Bulk_comp_tbl.txt"));
}

}  // namespace
}  // namespace orv::test
