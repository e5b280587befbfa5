// The equilibrium report and per-phase tables on a hand-made state: a liquid of
// basaltic composition with quartz and olivine. The writer keeps its files open
// for the life of the process, so the calls below run in order in one directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/input_file.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "io/equilibrium_report.h"
#include "phases/register_phases.h"
#include "support/calc_mode_env.h"
#include "thermo/gibbs.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A file that is missing or can't be opened reads as an empty string, so its absence shows up as a
// failed size or text check in the caller.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The newline that ends a file adds no empty element, so for a table the size is the header plus
// one for each row written.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

// Empty fields between commas are kept and nothing is trimmed, but a comma at the end of the line
// adds no column: "a,,b," gives three.
std::vector<std::string> columns(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream s(line);
  for (std::string c; std::getline(s, c, ',');) out.push_back(c);
  return out;
}

// Only phase rows match, because a phase's end members sit in the same table on the rows after it.
// The result is -1 when no phase has the label.
int rowOf(const char* label) {
  for (int j = 0; j < npc; ++j)
    if (solids[j].type == ROW_PHASE && std::strcmp(solids[j].label, label) == 0) return j;
  return -1;
}

// The number after `key` in the last occurrence of `head` in the report.
double valueAfter(const std::string& report, const std::string& head, const std::string& key) {
  // The report grows by one block per write, so the search starts from the last occurrence of the
  // head. A missing head or key gives NAN, which fails any EXPECT_NEAR it reaches.
  const std::size_t block = report.rfind(head);
  if (block == std::string::npos) return NAN;
  const std::size_t k = report.find(key, block);
  return k == std::string::npos ? NAN : std::stod(report.substr(k + key.size()));
}

// The report and its tables have fixed names relative to the working directory, so the fixture
// moves into a temporary directory named after the process and moves back afterwards.
class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fixCalculationModeFromEnvironment(1);
    registerPhaseModels();
    home = fs::current_path();
    dir = fs::temp_directory_path() / ("orv-report-" + std::to_string(getpid()));
    // Process ids are reused, and files left in a directory of the same name could upset the row
    // counts.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    state = createTovrinState();
    tovrinState = state;
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before it is read below.
    std::ofstream("liquid.zarvo") << "title: hand_made\ninitial composition: sio2 50.81\ninitial composition: tio2 1.85\n"
                                     "initial composition: al2o3 14.06\ninitial composition: feo 11.84\n"
                                     "initial composition: mgo 6.71\ninitial composition: cao 11.12\n"
                                     "initial composition: na2o 2.62\ninitial composition: k2o 0.19\n";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(getInputDataFromFile("liquid.zarvo"), 0);
    // Kelvin and bars: the report's header must show these as 1200.00 C and 1.000 kbar.
    state->T = 1473.15;
    state->P = 1000.0;
    state->log10fO2 = -8.0;
    // What the engine keeps current at T and P.
    for (int i = 0; i < nlc; ++i)
      gibbs(liquid[i].label, &liquid[i].reference, &liquid[i].liquidEos, &liquid[i].fusionCache, &liquid[i].current,
            state->T, state->P);
    // Solution phases have no properties of their own to compute here, so their rows are skipped
    // and their end members' rows are filled instead.
    for (int j = 0; j < npc; ++j)
      if (solids[j].na <= 1 || solids[j].type == ROW_ENDMEMBER)
        gibbs(solids[j].label, &solids[j].reference, nullptr, nullptr, &solids[j].current, state->T, state->P);
    // The capture has to end here, since googletest allows one capturer per stream and write()
    // starts its own.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    // The global points to the same object as `state`, so it is cleared before that object is
    // destroyed.
    tovrinState = nullptr;
    destroyTovrinStateStructure(state);
    fs::current_path(home);
    fs::remove_all(dir);
  }
  // amounts[0] is the phase's total in moles and amounts[k] goes to the k-th row after it, an end
  // member. Storage is indexed, not grown, so each row must already have room for one instance. A
  // failed assertion leaves only this helper, and the test goes on.
  void addInstance(const char* label, const std::vector<double>& amounts) {
    const int row = rowOf(label);
    ASSERT_GE(row, 0) << label;
    state->nSolidInstances[static_cast<std::size_t>(row)] = 1;
    for (std::size_t k = 0; k < amounts.size(); ++k) state->solidComp[static_cast<std::size_t>(row) + k][0] = amounts[k];
  }
  // Returns the writer's own result, 1 when everything was written and 0 when a table could not be
  // opened. Standard error is dropped.
  int write(std::string* printed = nullptr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int r = putOutputDataToFile(0);
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    if (printed != nullptr) *printed = out;
    return r;
  }

  fs::path home, dir;
  TovrinState* state = nullptr;
};

// Five writes follow one another on the same state, and the row counts and indices expected after
// each depend on those before it, so the steps can't be reordered or split.
TEST_F(Report, BlocksTablesAndTheirColumns) {
  const int quartz = rowOf("quartz");
  const int olivine = rowOf("olivine");
  ASSERT_NE(solids[olivine].ops.con, nullptr) << "olivine model not registered";
  addInstance("quartz", {0.1});
  // The total of 0.2 is 0.04 at offset 2 plus 0.16 at offset 6, and 0.16 / 0.2 = 0.8.
  addInstance("olivine", {0.2, 0.0, 0.04, 0.0, 0.0, 0.0, 0.16});  // Fo80
  state->isenthalpic = 1;
  // Starting from exactly 0 lets the checks below see the first write replace the reference.
  state->refEnthalpy = 0.0;
  state->fo2Path = FO2_QFM;

  std::string printed;
  ASSERT_EQ(write(&printed), 1);
  EXPECT_EQ(printed, "Current state of the system recorded in zarvo.out and .tbl files.\n");
  const std::string report = slurp("zarvo.out");
  // rfind from position 0 can match only at the start, so this tests a prefix. It stops before the
  // delta HM figure, which is not pinned.
  EXPECT_EQ(report.rfind("\n**********----------**********\nTitle: hand_made\n\nT = 1200.00 (C)  P = 1.000 (kbars)  "
                         "log(10) f O2 = -8.00  delta HM = ", 0), 0u) << report;
  EXPECT_NE(report.find("Constraint Flags: fO2 path = QFM  Isenthalpic Path  \n\n"), std::string::npos);
  EXPECT_NE(report.find("(analysis in mole %)"), std::string::npos);

  // Mass balance: the system is the liquid, the quartz and the olivine.
  const double liquidMass = valueAfter(report, "Liquid ", "mass = ");
  const double quartzMass = valueAfter(report, "\nquartz ", "mass = ");
  const double olivineMass = valueAfter(report, "\nolivine ", "mass = ");
  const double solidsMass = valueAfter(report, "Total solids", "mass = ");
  const double systemMass = valueAfter(report, "\nSystem ", "mass = ");
  // A figure rounded to two decimals can be off by 0.005, hence 0.006; the sums below allow 0.011
  // for two such roundings.
  EXPECT_NEAR(liquidMass, state->liquidMass, 0.006);
  EXPECT_NEAR(quartzMass, 0.1 * solids[quartz].mw, 0.006);
  const int fa = olivine + 2, fo = olivine + 6;
  EXPECT_NEAR(olivineMass, 0.04 * solids[fa].mw + 0.16 * solids[fo].mw, 0.006);
  EXPECT_NEAR(solidsMass, quartzMass + olivineMass, 0.011);
  EXPECT_NEAR(systemMass, liquidMass + solidsMass, 0.011);
  // The constraint's reference is the present enthalpy, set once.
  const double h = valueAfter(report, "\nSystem ", "H = ");
  EXPECT_NEAR(state->refEnthalpy, h, 0.006);
  EXPECT_NE(state->refEnthalpy, 0.0);
  // The last part of this test edits this previous state, so it must exist by now.
  ASSERT_NE(previousTovrinState, nullptr);

  // The liquid table: one header, one row of as many columns, wt % summing to 100.
  const std::vector<std::string> liq = lines(slurp("zarvo-liquid.tbl"));
  ASSERT_EQ(liq.size(), 2u);
  const std::vector<std::string> head = columns(liq[0]), row = columns(liq[1]);
  // Six columns come before the nc oxides and five more before the nlc activities, which is where
  // the indices 6 and 6 + nc + 5 below come from.
  EXPECT_EQ(head.size(), static_cast<std::size_t>(4 + 2 + nc + 5 + nlc + 3 + 5 + 5 + 4 + 4));
  EXPECT_EQ(row.size(), head.size());
  EXPECT_EQ(head[6], "wt% SiO2");
  EXPECT_EQ(head[6 + nc + 5], std::string("activity ") + liquid[0].label);
  EXPECT_EQ(row[0], "1");
  double wt = 0.0;
  for (int j = 0; j < nc; ++j) wt += std::stod(row[static_cast<std::size_t>(6 + j)]);
  EXPECT_NEAR(wt, 100.0, 0.01);
  EXPECT_NEAR(std::stod(row[4]), liquidMass, 0.006);

  // Per-phase tables: quartz is all SiO2; olivine's end-member fractions sum to 1.
  const std::vector<std::string> qz = lines(slurp("quartz.tbl"));
  ASSERT_EQ(qz.size(), 2u);
  EXPECT_EQ(columns(qz[0]).size(), columns(qz[1]).size());
  EXPECT_EQ(columns(qz[1])[6], "100.0000");
  const std::vector<std::string> ol = lines(slurp("olivine.tbl"));
  ASSERT_EQ(ol.size(), 2u);
  const std::vector<std::string> olHead = columns(ol[0]), olRow = columns(ol[1]);
  ASSERT_EQ(olHead.size(), olRow.size());
  EXPECT_EQ(olHead.back(), "forsterite");
  double x = 0.0;
  // The end members fill the last six columns in table order, so forsterite, at offset 6, comes
  // last.
  for (int k = 0; k < 6; ++k) x += std::stod(olRow[olRow.size() - 6 + static_cast<std::size_t>(k)]);
  EXPECT_NEAR(x, 1.0, 1e-6);
  EXPECT_EQ(olRow[olRow.size() - 1], "0.800000");

  // A second call: index 2, the reference kept; without liquid no liquid row.
  const double ref = state->refEnthalpy;
  ASSERT_EQ(write(), 1);
  EXPECT_EQ(state->refEnthalpy, ref);
  // Only the mass is cleared and the liquid's composition stays, so the writer has to go by the
  // mass.
  state->liquidMass = 0.0;
  state->fo2Path = FO2_ABSOLUTE;
  ASSERT_EQ(write(), 1);
  const std::string third = slurp("zarvo.out");
  // Cut to the newest block, because the earlier ones do contain a liquid and would defeat the
  // checks for its absence.
  const std::string last = third.substr(third.rfind("**********----------**********"));
  EXPECT_EQ(last.find("Liquid "), std::string::npos);
  EXPECT_NE(last.find("\nViscosity of the System cannot be computed.\n"), std::string::npos);
  EXPECT_NE(last.find("Constraint Flags: Isenthalpic Path  \n"), std::string::npos);
  EXPECT_NE(last.find("\nOxygen           delta moles = "), std::string::npos);
  // The header and the rows of the first two writes; quartz, present in all three, has four lines.
  EXPECT_EQ(lines(slurp("zarvo-liquid.tbl")).size(), 3u);
  const std::vector<std::string> qz3 = lines(slurp("quartz.tbl"));
  ASSERT_EQ(qz3.size(), 4u);
  EXPECT_EQ(columns(qz3[3])[0], "3");

  // A table that cannot be opened: its message, and the rest of the report written.
  fs::create_directory("rutile.tbl");
  // A directory already holds the table's name, so opening it for writing fails.
  addInstance("rutile", {0.05});
  ASSERT_EQ(write(&printed), 0);
  EXPECT_NE(printed.find("Error in TOVRIN file output procedure. Cannot open file: rutile.tbl: Is a directory\n"), std::string::npos);
  const std::string fourth = slurp("zarvo.out");
  const std::string block = fourth.substr(fourth.rfind("**********----------**********"));
  EXPECT_NE(block.find("\nrutile "), std::string::npos);
  EXPECT_NE(block.find("\nSystem "), std::string::npos);
  // The header and four rows: the failure on rutile did not cost quartz its row.
  EXPECT_EQ(lines(slurp("quartz.tbl")).size(), 5u);

  // Removed material counts in the system, not in the present solids.
  state->fracSolids = 1;
  // Removed material is read from the previous state, not the current one, so the flag and the
  // amounts are set there.
  previousTovrinState->fracSolids = 1;
  previousTovrinState->fracSolidComp.assign(static_cast<std::size_t>(npc), {});
  previousTovrinState->nFracInstances.assign(static_cast<std::size_t>(npc), 0);
  previousTovrinState->fracSolidComp[static_cast<std::size_t>(quartz)] = {0.2};
  previousTovrinState->nFracInstances[static_cast<std::size_t>(quartz)] = 1;
  // Rutile is still present, so a result of 1 from the next write means its table is tried again
  // after the earlier failure.
  fs::remove("rutile.tbl");
  ASSERT_EQ(write(), 1);
  const std::string fifth = slurp("zarvo.out");
  const std::string withRemoved = fifth.substr(fifth.rfind("**********----------**********"));
  EXPECT_NE(withRemoved.find("\nSummary of all fractionated phases: (total mass = "), std::string::npos);
  const double present = valueAfter(withRemoved, "Total solids", "mass = ");
  const double system = valueAfter(withRemoved, "\nSystem ", "mass = ");
  // The liquid mass is still 0, so the system exceeds the present solids by just the 0.2 mol of
  // removed quartz; the 0.1 mol still present is in both figures.
  EXPECT_NEAR(system - present, 0.2 * solids[quartz].mw, 0.011);
}

}  // namespace
}  // namespace orv
