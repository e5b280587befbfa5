// The library's tables follow the calculation mode the host fixes, once per
// process: one process per test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/orventalis.h"
#include "core/tables.h"
#include "support/working_directory.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const std::vector<double> kBasalt = {50.81, 1.85, 14.06, 0, 0, 11.84, 0.22, 6.71, 0, 0,
                                     11.12, 2.62, 0.19, 0.20, 0, 0, 0, 0, 0};

// What the phase list holds by the tables now in force: "bulk", "oxygen",
// "liquid" and every included phase, each found again by its name (with the
// components of its table row). Returns the count listed.
int expectPhaseListOfTheTables() {
  char names[64 * 24];
  int width = 24, count = 64, ids[64], failure = 1;
  getZarvoPhaseNames(&failure, names, &width, &count, ids);
  EXPECT_EQ(failure, 0);
  int included = 0;
  for (int row = 0; row < orv::npc; ++row)
    included += orv::solids[row].type == orv::ROW_PHASE && orv::solids[row].included ? 1 : 0;
  EXPECT_EQ(count, 3 + included);
  for (int k = 3; k < count; ++k) {
    const std::string name(names + k * width, std::strcspn(names + k * width, " "));
    double weights[64];
    char formulas[64 * 24];
    int n = 64;
    failure = 1;
    getZarvoWeightsAndFormulas(&failure, name.c_str(), weights, formulas, &width, &n);
    EXPECT_EQ(failure, 0) << name;
    // Of two phases of one name (mode 0 has two "fluid" rows) the first is found.
    int row = 0;
    while (row < orv::npc &&
           !(orv::solids[row].type == orv::ROW_PHASE && orv::solids[row].included && name == orv::solids[row].label))
      ++row;
    if (row == orv::npc) {
      ADD_FAILURE() << name << " is no included phase of the tables";
      continue;
    }
    EXPECT_EQ(n, orv::solids[row].na) << name;
  }
  return count;
}

// A calculation on node 1 through the C form; returns the flag. `phases`, when
// given, receives the names of the phases found, one slot each.
int calculate(int* code, std::string* err, std::string* phases = nullptr) {
  std::vector<double> grams = kBasalt;
  double t = 1473.15, p = 1000.0, constraint = 0.0, rows[64 * 33];
  int failure = 1, kind = 1, width = 24, count = 64, flag = 0, messageWidth = 80, ids[64];
  char names[64 * 24], message[80];
  CaptureStdout();
  CaptureStderr();
  *code = driveZarvoProcess(&failure, &kind, &p, grams.data(), &constraint, &t, names, &width, &count, &flag, message,
                            &messageWidth, rows, ids);
  GetCapturedStdout();
  *err = GetCapturedStderr();
  if (phases != nullptr && *code == 0) phases->assign(names, static_cast<size_t>(count) * width);
  return failure;
}

void quietNode1() {
  int node = 1;
  CaptureStderr();
  zarvosetsystemproperty_(&node, "Output: none");
  GetCapturedStderr();
}

// Node 1, quiet, calculated at 1473 K: a success with a liquid present.
void expectNodeWithLiquid() {
  quietNode1();
  int code = -1;
  std::string err, phases;
  EXPECT_EQ(calculate(&code, &err, &phases), 0) << err;
  EXPECT_EQ(code, 0);
  EXPECT_NE(phases.find("liquid"), std::string::npos) << phases;
}

// Before the host fixes a mode, the load-time tables (mode 0); a mode fixed
// afterwards with other tables starts the phase list and the nodes afresh.
TEST(ModeChange, NodesAndPhaseListFollowTheTables) {
  orv::test::enterOwnWorkingDirectory();
  const int loadTime = expectPhaseListOfTheTables();
  quietNode1();
  CaptureStderr();
  ASSERT_EQ(setCalculationMode(1), 1);
  GetCapturedStderr();
  EXPECT_NE(expectPhaseListOfTheTables(), loadTime);  // the two modes' tables differ
  expectNodeWithLiquid();
}

// The load-time mode's own liquid: a host that never fixes a mode calculates
// with the ordered-species liquid.
TEST(ModeChange, UnfixedModeCalculatesWithItsLiquid) {
  orv::test::enterOwnWorkingDirectory();
  expectNodeWithLiquid();
}

// A volatile-bearing mode's own liquid and tables: a node and the liquid's
// properties.
TEST(ModeChange, VolatileModeCalculatesWithItsLiquid) {
  orv::test::enterOwnWorkingDirectory();
  CaptureStderr();
  ASSERT_EQ(setCalculationMode(4), 1);
  GetCapturedStderr();
  expectPhaseListOfTheTables();
  expectNodeWithLiquid();
  double t = 1473.15, p = 1000.0, row[33];
  std::vector<double> grams = kBasalt;
  int failure = 1;
  CaptureStderr();
  getZarvoPhaseProperties(&failure, "liquid", &t, &p, grams.data(), row);
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(failure, 0) << err;
  EXPECT_LT(row[0], 0.0);  // G of 100 g of melt
  EXPECT_GT(row[2], 0.0);  // S
}

}  // namespace
