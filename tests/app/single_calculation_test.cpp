// The single calculation in process: starting guesses, the settings switched
// off for the first calculation, what a failure restores, and the console
// summary of the phases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/single_calculation.h"
#include "app/startup.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "io/equilibrium_report.h"
#include "io/input_lines.h"
#include "phases/register_phases.h"
#include "support/calc_mode_env.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

const std::string kMorb = std::string(ORV_EXAMPLES) + "/morb-vg2.zarvo";
const std::string kRhyolite = std::string(ORV_EXAMPLES) + "/rhyolite-vg568.zarvo";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int oxide(const char* label) {
  for (int k = 0; k < nc; ++k)
    if (std::strcmp(bulkSystem[k].label, label) == 0) return k;
  return -1;
}

int phaseRow(const char* label) {
  for (int j = 0; j < npc; ++j)
    if (solids[j].type == ROW_PHASE && std::strcmp(solids[j].label, label) == 0) return j;
  return -1;
}

class SingleCalculation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::fixCalculationModeFromEnvironment();
    registerPhaseModels();
    modeFlag = 4;
    ptpathFlag = 4;
  }
  // Reads `file` as choice 1 does; the engine's output is captured by `run`.
  void read(const std::string& file) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int ok = menu_option1(file);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(ok, 1) << file;
  }
  // Runs the single calculation; its console output in `out`.
  int run(int guess) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = ostrel_0ph(guess);
    out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return result;
  }
  void setPressure(double p) {
    tovrinState->pStart = p;
    tovrinState->P = p;
  }
  TovrinState& s() { return *tovrinState; }
  std::string out;
};

TEST_F(SingleCalculation, GuessesOutOfRangeActAsTheNearestOne) {
  read(kMorb);
  ASSERT_EQ(run(-1), 1) << out;
  EXPECT_FALSE(contains(out, "liquidus")) << out;
  EXPECT_TRUE(contains(out, "Initial Orventalis calculation at: P 1000.000000 (bars), T 1250.000000 (C)\n")) << out;
  EXPECT_EQ(guessFlag, 1);

  read(kMorb);  // a new read clears guessFlag
  EXPECT_EQ(guessFlag, 0);
  ASSERT_EQ(run(7), 1) << out;
  EXPECT_TRUE(contains(out, "Found (Wet) liquidus")) << out;
}

TEST_F(SingleCalculation, TheLiquidusStartFollowsTheSearch) {
  read(kMorb);
  ASSERT_EQ(run(GUESS_LIQUIDUS), 1) << out;
  const std::size_t at = out.find("<> Found the liquidus at T = ");
  ASSERT_NE(at, std::string::npos) << out;
  const double found = std::stod(out.substr(at + std::strlen("<> Found the liquidus at T = ")));
  EXPECT_NEAR(s().tStart, found, 0.005);
  EXPECT_NEAR(s().T - 273.15, s().tStart, 1e-9);
  char line[128];
  std::snprintf(line, sizeof line, "Initial Orventalis calculation at: P %f (bars), T %f (C)\n", 1000.0, s().tStart);
  EXPECT_TRUE(contains(out, line)) << out;
  // The warning follows where the liquidus lies against the file's final
  // temperature of 1100 C.
  EXPECT_EQ(contains(out, "WARNING: Minimum Temperature exceeded\n"), found < 1100.0) << out;
}

TEST_F(SingleCalculation, ConstraintsAndOutputAreOffOnlyDuringTheCalculation) {
  const fs::path dir = fs::temp_directory_path() / ("orv-single-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  installReportWriter();
  read(kMorb);
  s().isentropic = 1;
  s().outputMode = OUTPUT_BOTH;
  EXPECT_EQ(run(GUESS_CURRENT_T), 1) << out;
  EXPECT_FALSE(fs::exists(dir / "zarvo.out"));
  EXPECT_FALSE(fs::exists(dir / "zarvo-liquid.tbl"));
  EXPECT_EQ(s().isentropic, 1);
  EXPECT_EQ(s().outputMode, OUTPUT_BOTH);
  // The last good state holds them too, so a later failure gives them back.
  EXPECT_EQ(oldState->isentropic, 1);
  EXPECT_EQ(oldState->outputMode, OUTPUT_BOTH);
  fs::current_path(here);
  fs::remove_all(dir);
}

TEST_F(SingleCalculation, AFailedFirstCalculationKeepsTheProblemAsRead) {
  // An earlier problem succeeds, so oldState holds its state; then the new
  // problem fails at a pressure no model reaches.
  read(kRhyolite);
  ASSERT_EQ(run(GUESS_CURRENT_T), 1) << out;
  read(kMorb);
  setPressure(1.0e6);
  const TovrinState before = s();
  EXPECT_EQ(run(GUESS_CURRENT_T), 0);
  EXPECT_TRUE(contains(out, "Cannot calculate at T = 1250.00 C and P = 1000000.00 bars: outside the range of 500 to "
                            "2000 C and 1 to 30000 bars"))
      << out;
  EXPECT_FALSE(contains(out, "...")) << "the engine ran: " << out;
  EXPECT_EQ(guessFlag, 0);
  EXPECT_EQ(s().bulkComp, before.bulkComp);
  EXPECT_EQ(s().liquidComp, before.liquidComp);
  EXPECT_EQ(s().liquidMass, before.liquidMass);
  EXPECT_EQ(s().T, before.T);
  EXPECT_EQ(s().fo2Path, before.fo2Path);
  EXPECT_EQ(s().outputMode, before.outputMode);
  EXPECT_EQ(s().tStop, before.tStop);
  // The problem is whole: at its own pressure it computes.
  setPressure(1000.0);
  EXPECT_EQ(run(GUESS_CURRENT_T), 1) << out;
}

TEST_F(SingleCalculation, ALaterFailureReturnsToTheLastGoodState) {
  read(kMorb);
  s().outputMode = OUTPUT_BOTH;
  ASSERT_EQ(run(GUESS_CURRENT_T), 1) << out;
  const std::vector<double> liquidAtSuccess = s().liquidComp[0];
  setPressure(1.0e6);
  EXPECT_EQ(run(GUESS_NORM), 0);  // guessFlag is set: no preparation, whatever the guess
  EXPECT_FALSE(contains(out, "Norm calculated")) << out;
  EXPECT_EQ(s().P, 1000.0);
  EXPECT_EQ(s().liquidComp[0], liquidAtSuccess);
  EXPECT_EQ(s().outputMode, OUTPUT_BOTH);
  EXPECT_EQ(guessFlag, 1);
}

TEST_F(SingleCalculation, RefusesToCalculateWithoutATemperature) {
  read(kMorb);
  s().tStart = 0.0;
  assignProblemStatics();  // a start temperature of 0 leaves T at 0
  ASSERT_EQ(s().T, 0.0);
  const TovrinState before = s();
  EXPECT_EQ(run(GUESS_CURRENT_T), 0);
  EXPECT_TRUE(contains(out, "Cannot calculate at T = 0.00 K and P = 1000.00 bars")) << out;
  EXPECT_FALSE(contains(out, "...")) << "the engine ran: " << out;
  EXPECT_EQ(s().liquidComp, before.liquidComp);
  EXPECT_EQ(guessFlag, 0);
}

TEST_F(SingleCalculation, AFailedLiquidusSearchStartsAtTheCurrentTemperature) {
  read(kMorb);
  // The search refuses a system with solids present.
  s().solidMass = 1e-3;
  run(GUESS_LIQUIDUS);
  EXPECT_TRUE(contains(out, "Liquidus search failed (status 4: liquidus not found: solids or several liquids present); starting at the "
                       "current temperature instead.\n"))
      << out;
  EXPECT_TRUE(contains(out, "1000.000000 (bars), T 1250.000000 (C)") ||
              contains(out, "(1000.000000 bars, 1250.000000 C)"))
      << out;
}

TEST_F(SingleCalculation, TheNormStartFallsBackToTheLiquid) {
  // The norm of this basalt needs clinopyroxene, which has no model yet: the
  // superliquidus start is taken, then the buffered calculation.
  read(kMorb);
  ASSERT_EQ(s().fo2Path, FO2_QFM);
  run(GUESS_NORM);
  if (contains(out, "Norm calculated initial guess at: P 1000.000000, T 1250.000000\n")) {
    GTEST_SKIP() << "the norm can now be built; the fallback is not reached";
  }
  EXPECT_TRUE(contains(out, "Error in initial guess routine -- using superliquidus start\n")) << out;
  EXPECT_TRUE(contains(out, "Unbuffered initial guess at: P 1000.000000, T 1250.000000\nliquid:   ")) << out;
  EXPECT_EQ(s().fo2Path, FO2_QFM);
}

// A norm that cannot be formed (clinopyroxene suppressed) gives way to the
// liquid start with the problem's own limit on the number of liquids, not 1.
TEST_F(SingleCalculation, TheNormFallbackKeepsTheLimitOnLiquids) {
  read(kMorb);
  for (std::string line : {"Suppress: clinopyroxene", "Limit number: liquid 3"})
    ASSERT_EQ(getInputDataFromLine(line, nullptr, nullptr, nullptr), 0) << line;
  ASSERT_EQ(s().liquidsAllowed, 3);
  run(GUESS_NORM);
  ASSERT_TRUE(contains(out, "Need clinopyroxene but it's suppressed!\n")) << out;
  EXPECT_TRUE(contains(out, "Error in initial guess routine -- using superliquidus start\n")) << out;
  EXPECT_EQ(s().liquidsAllowed, 3);
}

// A liquid made from oxide grams prints those grams back as weight per cent,
// in the columns the widths give.
TEST_F(SingleCalculation, LiquidSummaryColumns) {
  read(kMorb);
  const std::vector<int> saved = outsw;
  struct Case {
    double scale;
    const char* total;
  };
  for (const Case& c : {Case{1.01, "\n101.000 g "}, Case{0.095, "\n9.50000 g "}, Case{1.234, "\n123.400 g "}}) {
    std::fill(outsw.begin(), outsw.end(), 0);
    outsw[oxide("SiO2")] = 3;   // 55.2 wt%: width 5
    outsw[oxide("TiO2")] = 3;   // 0.4 wt%: width 4
    outsw[oxide("Al2O3")] = 5;  // 44.4 wt%: width 5
    std::vector<double> grams(nc, 0.0);
    grams[oxide("SiO2")] = 55.2 * c.scale;
    grams[oxide("TiO2")] = 0.4 * c.scale;
    grams[oxide("Al2O3")] = 44.4 * c.scale;
    std::vector<double>& m = s().liquidComp[0];
    std::fill(m.begin(), m.end(), 0.0);
    for (int k = 0; k < nc; ++k)
      for (int j = 0; j < nlc; ++j) m[j] += grams[k] / bulkSystem[k].mw * bulkSystem[k].liqStoich[j];
    s().liquidMass = 100.0 * c.scale;
    s().solidMass = 0.0;
    for (int j = 0; j < npc; ++j) s().nSolidInstances[j] = 0;
    testing::internal::CaptureStdout();
    printPhases();
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, std::string("liquid:    SiO2 TiO2 Al2O3 ") + c.total + "55.20 0.40 44.40 \n" +
                        "Activity of H2O = 0  Melt fraction = 1\n");
  }
  outsw = saved;
}

// The activity of water and the melt fraction belong to the whole system:
// one line after all the liquids, the fraction counting every liquid.
TEST_F(SingleCalculation, SeveralLiquidsShareOneMeltFractionLine) {
  read(kMorb);
  const std::vector<int> saved = outsw;
  std::fill(outsw.begin(), outsw.end(), 0);
  outsw[oxide("SiO2")] = 3;
  outsw[oxide("Al2O3")] = 5;
  TovrinState& st = s();
  st.nLiquids = 2;
  st.liquidComp.assign(2, std::vector<double>(nlc, 0.0));
  st.liquidStep.assign(2, std::vector<double>(nlc, 0.0));
  const double grams[2][2] = {{60.0, 20.0}, {10.0, 10.0}};  // SiO2, Al2O3 of each liquid
  for (int l = 0; l < 2; ++l)
    for (int j = 0; j < nlc; ++j)
      st.liquidComp[l][j] = grams[l][0] / bulkSystem[oxide("SiO2")].mw * bulkSystem[oxide("SiO2")].liqStoich[j] +
                            grams[l][1] / bulkSystem[oxide("Al2O3")].mw * bulkSystem[oxide("Al2O3")].liqStoich[j];
  st.liquidMass = 100.0;
  st.solidMass = 100.0;
  st.aH2O = 0.0;
  for (int j = 0; j < npc; ++j) st.nSolidInstances[j] = 0;
  testing::internal::CaptureStdout();
  printPhases();
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, "liquid:    SiO2 Al2O3 \n80.0000 g 75.00 25.00 \n"
                  "liquid:    SiO2 Al2O3 \n20.0000 g 50.00 50.00 \n"
                  "Activity of H2O = 0  Melt fraction = 0.5\n");
  outsw = saved;
}

TEST_F(SingleCalculation, SolidSummaryWithFormulasAndInfeasibleInstances) {
  read(kMorb);
  const int ol = phaseRow("olivine");
  const int qz = phaseRow("quartz");
  ASSERT_GE(ol, 0);
  ASSERT_GE(qz, 0);
  ASSERT_NE(solids[ol].ops.disp, nullptr);
  TovrinState& st = s();
  st.liquidMass = 0.0;
  for (int j = 0; j < npc; ++j) st.nSolidInstances[j] = 0;
  // Two olivines: one admissible, one with a negative end member.
  const int na = solids[ol].na;
  st.nSolidInstances[ol] = 2;
  for (int k = 0; k <= na; ++k) st.solidComp[ol + k].assign(2, 0.0);
  st.solidComp[ol + 1][0] = 0.2;
  st.solidComp[ol + 2][0] = 0.8;
  st.solidComp[ol + 1][1] = 1.0;
  st.solidComp[ol + 2][1] = -0.5;
  st.nSolidInstances[qz] = 1;
  st.solidComp[qz].assign(1, 2.0);
  testing::internal::CaptureStdout();
  printPhases();
  const std::string text = testing::internal::GetCapturedStdout();
  char line[160];
  std::snprintf(line, sizeof line, "%s: %f g, composition ", solids[ol].label,
                0.2 * solids[ol + 1].mw + 0.8 * solids[ol + 2].mw);
  EXPECT_TRUE(contains(text, line)) << text;
  EXPECT_FALSE(contains(text, "composition  ")) << "leading blanks of the formula are dropped: " << text;
  std::snprintf(line, sizeof line, "%s: %f g, composition %s\n", solids[qz].label, 2.0 * solids[qz].mw,
                solids[qz].formula);
  EXPECT_TRUE(contains(text, line)) << text;
  EXPECT_EQ(text.find("Phase olivine is infeasible\n"), text.rfind("Phase olivine is infeasible\n"));
  EXPECT_TRUE(contains(text, "Phase olivine is infeasible\n")) << text;
  // The infeasible line follows the second instance, not the first.
  const std::size_t second = text.find("olivine: ", text.find("olivine: ") + 1);
  EXPECT_LT(second, text.find("Phase olivine is infeasible"));
  EXPECT_EQ(text.find("liquid:"), std::string::npos);
}

TEST_F(SingleCalculation, EffectiveBounds) {
  read(kMorb);
  struct Case {
    double tStop, tInc, pStop, pInc;
    int liquidsAllowed;
    double pUpper, pLower, tUpper, tLower;
  };
  const double kK = 273.15;
  for (const Case& c : {Case{1100, -10, 2000, 100, 1, 2000, Pmin, Tmax, std::max(1100 + kK, Tmin)},
                        Case{1100, 10, 500, -100, 1, Pmax, 500, 1100 + kK, Tmin},
                        Case{0, -10, 0.5, -100, 0, Pmax, 1.0, Tmax, Tmin},
                        Case{5000, 10, 1e9, 100, 1, Pmax, Pmin, Tmax, Tmin}}) {
    s().tStop = c.tStop;
    s().tInc = c.tInc;
    s().pStop = c.pStop;
    s().pInc = c.pInc;
    s().liquidsAllowed = c.liquidsAllowed;
    const EffectiveBounds b = effectiveBounds();
    EXPECT_EQ(b.pUpper, c.pUpper) << c.pStop;
    EXPECT_EQ(b.pLower, c.pLower) << c.pStop;
    EXPECT_EQ(b.tUpper, c.tUpper) << c.tStop;
    EXPECT_EQ(b.tLower, c.tLower) << c.tStop;
  }
}

}  // namespace
}  // namespace orv
