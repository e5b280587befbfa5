// Nodes behind the interface: what a calculation, a property line and a
// saturation state leave in a node's system, and the reference bookkeeping
// of the constrained calculation kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api/orventalis.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/property_totals.h"
#include "support/calc_mode_env.h"
#include "support/library_calls.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace test = orv::test;
constexpr int kRow = test::kNodeRowWidth, kSlots = test::kNodeSlots, kWidth = test::kNodeNameWidth;
constexpr int kMgO = 7;

using NodeRun = test::NodeCall;
using test::propertyLine;
std::vector<double> basalt() { return test::basaltGrams(); }
NodeRun run(int node, int kind, double t, std::vector<double> grams, double constraint = 0.0) {
  return test::fortranNodeCall(node, kind, t, std::move(grams), constraint);
}

class Nodes : public testing::Test {
 protected:
  static void SetUpTestSuite() { orv::test::fixCalculationModeFromEnvironment(1); }
  // Every node of these tests writes no tables.
  static void quiet(int node) { propertyLine(node, "Output: none"); }
};

// Each constrained kind, then kind 1: a zero constraint computes at T and P
// and gives the reference (the system's H, S or V); a value is then held; the
// next kind 1 returns the value held and clears the references and switches;
// a kind 1 after that returns 0.
TEST_F(Nodes, ConstraintBookkeeping) {
  struct Case {
    int kind;
    int column;  // of the bulk row
    double step;
    bool movesT;
  } const cases[] = {{2, 1, 2000.0, true}, {3, 2, 1.0, true}, {4, 3, 0.05, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const int node = 20 + c.kind;
    quiet(node);
    const NodeRun first = run(node, c.kind, 1473.15, basalt());
    ASSERT_EQ(first.status, 0);
    EXPECT_DOUBLE_EQ(first.constraint, first.row(0)[c.column]);

    const double held = first.constraint + c.step;
    const NodeRun constrained = run(node, c.kind, 1473.15, basalt(), held);
    ASSERT_EQ(constrained.status, 0);
    EXPECT_NEAR(constrained.row(0)[c.column], held, 1e-7 * std::fabs(held));
    EXPECT_DOUBLE_EQ(constrained.constraint, held);
    EXPECT_NE(c.movesT ? constrained.t : constrained.p, c.movesT ? 1473.15 : 1000.0);

    const NodeRun released = run(node, 1, 1473.15, basalt());
    ASSERT_EQ(released.status, 0);
    EXPECT_DOUBLE_EQ(released.constraint, released.row(0)[c.column]);
    const orv::TovrinState& s = *orv::tovrinState;
    EXPECT_EQ(s.isenthalpic + s.isentropic + s.isochoric, 0);
    EXPECT_EQ(s.refEnthalpy + s.refEntropy + s.refVolume, 0.0);
    EXPECT_EQ(run(node, 1, 1473.15, basalt()).constraint, 0.0);
  }
}

// The same grams again: no change, the previous assemblage is the start, and
// the answer is the same.
TEST_F(Nodes, SameGramsAgainChangeNothing) {
  quiet(12);
  const NodeRun a = run(12, 1, 1423.15, basalt());
  const NodeRun b = run(12, 1, 1423.15, basalt());
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  ASSERT_EQ(a.count, b.count);
  for (int k = 0; k < a.count * kRow; ++k) {
    // The basalt's iron is all FeO: its log10 fO2 is none (NaN) both times.
    if (std::isnan(a.rows[k])) {
      EXPECT_TRUE(std::isnan(b.rows[k])) << k;
    } else {
      EXPECT_NEAR(b.rows[k], a.rows[k], 1e-6 * (1.0 + std::fabs(a.rows[k])));
    }
  }
  EXPECT_EQ(b.outputFlag, -1);
}

// A change the liquid cannot give (less MgO than the crystals hold): the node
// is set afresh from the whole bulk, crystals cleared, and the result still
// balances.
TEST_F(Nodes, ChangeTheLiquidCannotGiveStartsAfresh) {
  quiet(13);
  const NodeRun crystallised = run(13, 1, 1423.15, basalt());
  ASSERT_EQ(crystallised.status, 0);
  ASSERT_GT(crystallised.count, 3) << "no crystals to hold the MgO";
  std::vector<double> poorer = basalt();
  poorer[kMgO] = 0.2 * poorer[kMgO];
  const NodeRun after = run(13, 1, 1423.15, poorer);
  ASSERT_EQ(after.status, 0);
  for (int i = 0; i < 19; ++i) {
    double phases = 0.0;
    for (int s = 2; s < after.count; ++s) phases += after.row(s)[11 + i];
    EXPECT_NEAR(after.row(0)[11 + i], poorer[i], 1e-9);
    EXPECT_NEAR(phases, poorer[i], 1e-6);
  }
}

// A node made by a property line: the defaults of a new system, the line
// applied (the host's text untouched), no bulk until its first calculation,
// which takes the host's grams as the bulk.
TEST_F(Nodes, MadeByAPropertyLine) {
  const char line[] = "Initial Temperature: 1200";
  propertyLine(14, line);
  EXPECT_STREQ(line, "Initial Temperature: 1200");
  EXPECT_EQ(orv::tovrinState->tStart, 1200.0);
  EXPECT_EQ(orv::tovrinState->outputMode, orv::OUTPUT_TXT);
  EXPECT_TRUE(std::all_of(orv::tovrinState->bulkComp.begin(), orv::tovrinState->bulkComp.end(),
                          [](double b) { return b == 0.0; }));
  quiet(14);
  const NodeRun r = run(14, 1, 1573.15, basalt());
  ASSERT_EQ(r.status, 0);
  const std::vector<double> grams = basalt();
  // The node's bulk, which its liquid and crystals hold together, is the host's.
  for (int i = 0; i < orv::nc; ++i) {
    EXPECT_NEAR(orv::tovrinState->bulkComp[i] * orv::bulkSystem[i].mw, grams[i], 1e-9) << orv::bulkSystem[i].label;
    EXPECT_NEAR(r.row(0)[11 + i], grams[i], 1e-9) << orv::bulkSystem[i].label;
  }
}

// What reaches the reader: 134 characters of a long line; a block line ended
// at its first two blanks; a blank block line as one blank; the composition
// line refused.
TEST_F(Nodes, PropertyLinesAsTheReaderSeesThem) {
  const std::string longTitle = "title: " + std::string(193, 'a');
  int node = 15;
  CaptureStderr();
  zarvosetsystemproperty_(&node, longTitle.c_str());
  const std::string trace = GetCapturedStderr();
  EXPECT_EQ(trace, "Processed line... " + longTitle.substr(0, 134) + "\n");

  char block[3][40];
  std::memset(block, ' ', sizeof block);
  std::memcpy(block[0], "log fo2 path: fmq", 17);
  const std::string full = "title: " + std::string(33, 'b');
  std::memcpy(block[2], full.data(), 40);
  int failure = 1, width = 40, lines = 3;
  CaptureStdout();
  CaptureStderr();
  setZarvoSystemProperties(&failure, &block[0][0], &width, &lines);
  const std::string out = GetCapturedStdout();
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(failure, 0);
  EXPECT_EQ(orv::tovrinState->fo2Path, orv::FO2_QFM);
  EXPECT_NE(err.find("Processed line... log fo2 path: fmq \nIgnored line...  \n"), std::string::npos) << err;
  EXPECT_NE(out.find("Blank line(?) encountered"), std::string::npos);
  EXPECT_EQ(err.substr(err.size() - 18 - 40 - 1), "Processed line... " + full + "\n") << "a line without two blanks is whole";

  CaptureStdout();
  CaptureStderr();
  node = 1;
  zarvosetsystemproperty_(&node, "Initial Composition: SiO2 50.0");
  GetCapturedStderr();
  EXPECT_NE(GetCapturedStdout().find("Error during input file read, offending record: initial composition:"),
            std::string::npos);

  lines = 0;
  failure = 1;
  setZarvoSystemProperties(&failure, nullptr, &width, &lines);
  EXPECT_EQ(failure, 0);
}

// The wet-liquidus search starts from the grams given, all liquid: the
// crystals an earlier calculation left on the node do not enter it, and it
// finds the liquidus it found before them. driveZarvoProcess clears its flag;
// its own copy of the output flag is all it changes.
TEST_F(Nodes, WetLiquidusAfterCrystals) {
  quiet(1);
  std::vector<double> grams = basalt();
  double t = 1373.15, p = 1000.0, constraint = 0.0, rows[kSlots * kRow];
  int failure = 1, kind = 0, width = kWidth, count = kSlots, flag = 0, ids[kSlots], messageWidth = 80;
  char names[kSlots * kWidth], message[80];
  auto call = [&](int k) {
    kind = k, failure = 1, count = kSlots, t = 1373.15;
    return driveZarvoProcess(&failure, &kind, &p, grams.data(), &constraint, &t, names, &width, &count, &flag,
                             message, &messageWidth, rows, ids);
  };
  CaptureStdout();
  CaptureStderr();
  const int first = call(0);
  const double liquidus = t;
  const int crystallised = call(1);
  const int crystals = count;
  const int code = call(0);
  GetCapturedStdout();
  GetCapturedStderr();
  ASSERT_EQ(first, 500);
  ASSERT_EQ(crystallised, 0);
  ASSERT_GT(crystals, 3);
  EXPECT_EQ(code, 500);
  EXPECT_EQ(failure, 0);
  EXPECT_EQ(std::string(message), "Successfully found liquidus.  No errors detected.");
  EXPECT_NEAR(t, liquidus, 1e-6);
  EXPECT_EQ(flag, 0);
}

// A saturation state that sets a node afresh leaves it holding its bulk once:
// in the liquid, with the crystals of an earlier calculation gone.
TEST_F(Nodes, SaturationStateHoldsTheBulkOnce) {
  quiet(16);
  NodeRun crystallised = run(16, 1, 1423.15, basalt());
  ASSERT_GT(crystallised.count, 3);
  int node = 16, width = kWidth, count = 0, ids[kSlots];
  double t = 1423.15, p = 1000.0, rows[kSlots * 20];
  char names[kSlots * kWidth];
  std::vector<double> grams = basalt();
  zarvosaturationstate_(&node, &p, grams.data(), &t, names, &width, &count, rows, ids);
  const orv::TovrinState& s = *orv::tovrinState;
  EXPECT_TRUE(std::all_of(s.nSolidInstances.begin(), s.nSolidInstances.end(), [](int n) { return n == 0; }));
  std::vector<double> liquidOxides(19, 0.0);
  for (int j = 0; j < orv::nlc; ++j)
    for (int i = 0; i < 19; ++i) liquidOxides[i] += orv::liquid[j].oxStoich[i] * s.liquidComp[0][j];
  for (int i = 0; i < 19; ++i) EXPECT_NEAR(liquidOxides[i], s.bulkComp[i], 1e-10 * (1.0 + s.bulkComp[i]));
  // Rows in the order of the phase names; the liquid is there, so no affinity.
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(rows[2 * 20], 0.0);
  EXPECT_EQ(std::string(names + 3 * kWidth, 7), "olivine");
  EXPECT_NE(rows[3 * 20], 0.0);
}

// A closed node whose equilibrium holds two liquids gives one log10 fO2 in its
// oxygen row whatever the order of its liquids: the most massive one's (the
// first liquid's was given, and the two lie apart).
TEST_F(Nodes, TwoLiquidsGiveOneOxygenFugacityWhateverTheirOrder) {
  quiet(18);
  propertyLine(18, "Limit number: liquid 2");
  std::vector<double> grams = basalt();
  grams[3] = 1.5, grams[5] = 10.5, grams[13] = 0.6, grams[14] = 0.5;  // Fe2O3, FeO, P2O5, H2O
  const NodeRun first = run(18, 1, 1423.15, grams);
  ASSERT_EQ(first.status, 0) << first.out;
  orv::TovrinState& s = *orv::tovrinState;
  ASSERT_EQ(s.nLiquids, 2) << "a second liquid beside the melt";
  double own[2];
  for (int l = 0; l < 2; ++l) own[l] = orv::liquidLog10fO2(s.T, s.P, s.liquidComp[static_cast<std::size_t>(l)].data());
  const int massive = orv::oxygenFugacityLiquid(s);
  ASSERT_GT(std::fabs(own[0] - own[1]), 0.1);
  const double fo2 = first.row(1)[11 + 19];
  EXPECT_NEAR(fo2, own[massive], 1e-9);

  std::reverse(s.liquidComp.begin(), s.liquidComp.end());
  std::reverse(s.liquidStep.begin(), s.liquidStep.end());
  const NodeRun swapped = run(18, 1, 1423.15, grams);
  ASSERT_EQ(swapped.status, 0) << swapped.out;
  ASSERT_EQ(s.nLiquids, 2);
  EXPECT_NEAR(swapped.row(1)[11 + 19], fo2, 1e-6);
}

// The liquids the limit on liquids keeps out of a node's equilibrium, as
// numbers: none after a melt that is stable outright; as a run leaves them
// (filled here by hand), each distance and analysis, within the room given.
TEST_F(Nodes, LiquidsBeyondTheLimitAsNumbers) {
  quiet(17);
  quiet(1);
  ASSERT_EQ(run(17, 1, 1573.15, basalt()).status, 0);
  int node = 17, count = 3, failure = 1;
  double distances[3], wt[3 * 19];
  zarvoliquidsbeyondthelimit_(&node, &count, distances, wt);
  EXPECT_EQ(count, 0);

  std::vector<double> ironOxides(19, 0.0), phosphate(19, 0.0);
  ironOxides[3] = 30.0, ironOxides[5] = 70.0, phosphate[10] = 55.0, phosphate[13] = 45.0;
  const std::vector<orv::LiquidBeyondTheLimit> beyond = {{-250.0, ironOxides}, {-12.5, phosphate}};
  auto expectLiquid = [&](int l) {
    EXPECT_EQ(distances[l], beyond[static_cast<std::size_t>(l)].distance);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(wt[l * 19 + i], beyond[static_cast<std::size_t>(l)].oxideWt[i]) << l << " " << i;
  };
  orv::tovrinState->liquidsBeyondTheLimit = beyond;
  // Room for one: the Fortran form writes it and says how many there are.
  std::fill(std::begin(distances), std::end(distances), 7.0);
  count = 1;
  zarvoliquidsbeyondthelimit_(&node, &count, distances, wt);
  EXPECT_EQ(count, 2);
  expectLiquid(0);
  EXPECT_EQ(distances[1], 7.0) << "beyond the room given";
  count = 3;
  zarvoliquidsbeyondthelimit_(&node, &count, distances, wt);
  EXPECT_EQ(count, 2);
  for (int l = 0; l < 2; ++l) expectLiquid(l);

  // The C form, on node 1: the flag cleared when all fit, left set when not.
  ASSERT_EQ(run(1, 1, 1573.15, basalt()).status, 0);
  orv::tovrinState->liquidsBeyondTheLimit = beyond;
  std::fill(std::begin(distances), std::end(distances), 7.0);
  count = 1;
  CaptureStderr();
  getZarvoLiquidsBeyondTheLimit(&failure, &count, distances, wt);
  const std::string cut = GetCapturedStderr();
  EXPECT_EQ(failure, 1);
  EXPECT_EQ(count, 1);
  expectLiquid(0);
  EXPECT_NE(cut.find("getZarvoLiquidsBeyondTheLimit: the result has 2 rows, room was given for 1"), std::string::npos)
      << cut;
  count = 2;
  getZarvoLiquidsBeyondTheLimit(&failure, &count, distances, wt);
  EXPECT_EQ(failure, 0);
  EXPECT_EQ(count, 2);
  for (int l = 0; l < 2; ++l) expectLiquid(l);

  // A node no call has named is no system.
  node = 999;
  count = 3;
  CaptureStderr();
  zarvoliquidsbeyondthelimit_(&node, &count, distances, wt);
  const std::string unknown = GetCapturedStderr();
  EXPECT_EQ(count, 0);
  EXPECT_NE(unknown.find("zarvoliquidsbeyondthelimit_: node 999 holds no system"), std::string::npos) << unknown;
}

}  // namespace
