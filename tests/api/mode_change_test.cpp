// A host that calls the library before fixing the calculation mode works with
// the load-time tables (mode 0); fixing a mode with other tables afterwards
// gives the phase list and the nodes made before a fresh start on the new
// tables. One process: the mode is fixed once per process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/orventalis.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

int phaseCount() {
  char names[64 * 24];
  int width = 24, count = 64, ids[64], failure = 1;
  getZarvoPhaseNames(&failure, names, &width, &count, ids);
  EXPECT_EQ(failure, 0);
  return count;
}

TEST(ModeChange, NodesAndPhaseListFollowTheTables) {
  EXPECT_EQ(phaseCount(), 46);
  int node = 1;
  CaptureStderr();
  zarvosetsystemproperty_(&node, "Output: none");
  GetCapturedStderr();

  // Mode 0 has no liquid model in this build: refused, not ended.
  std::vector<double> grams = {50.81, 1.85, 14.06, 0, 0, 11.84, 0.22, 6.71, 0, 0, 11.12, 2.62, 0.19, 0.20, 0, 0, 0, 0, 0};
  double t = 1473.15, p = 1000.0, constraint = 0.0, rows[64 * 33];
  int failure = 1, kind = 1, width = 24, count = 64, flag = 0, messageWidth = 80, ids[64];
  char names[64 * 24], message[80];
  CaptureStderr();
  driveZarvoProcess(&failure, &kind, &p, grams.data(), &constraint, &t, names, &width, &count, &flag, message,
                    &messageWidth, rows, ids);
  EXPECT_NE(GetCapturedStderr().find("calculation mode 0"), std::string::npos);
  EXPECT_EQ(failure, 1);

  CaptureStderr();
  ASSERT_EQ(setCalculationMode(1), 1);
  GetCapturedStderr();
  EXPECT_EQ(phaseCount(), 36);
  CaptureStderr();
  zarvosetsystemproperty_(&node, "Output: none");
  GetCapturedStderr();
  count = 64;
  CaptureStdout();
  CaptureStderr();
  const int code = driveZarvoProcess(&failure, &kind, &p, grams.data(), &constraint, &t, names, &width, &count,
                                     &flag, message, &messageWidth, rows, ids);
  GetCapturedStdout();
  GetCapturedStderr();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(failure, 0);
  EXPECT_GE(count, 3);
}

}  // namespace
