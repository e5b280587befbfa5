#include <gtest/gtest.h>

#include <vector>

#include "spinel_fixture.h"

namespace orv::test {
namespace {

using Vec = std::vector<double>;

// Every setter switches the caches off for good: every later ordering and
// pure end-member call solves again, with unchanged results for unchanged
// parameters, and a changed parameter moves the ordering while the mixing
// properties stay zero at the end members and conformant inside.
TEST(SpinelRecalibration, SettersRecomputeAndKeepTheModelConsistent) {
  const OrderingProbe& probe = spinelOrderingProbe();
  const SpinelPureProbe& pure = spinelPureProbe();
  Vec r = spinelR({0.1, 0.3, 0.2, 0.3, 0.1});
  double gBefore = 0.0;
  gmixSpn(1, 1300.0, 1.0, r.data(), &gBefore, nullptr, nullptr, nullptr);
  const Vec sBefore = spinelOrdering(1300.0, 1.0, r);
  const Vec mtBefore = spinelPureOrdering(900.0, 1.0);

  // The defaults again: same parameters, same results, but no reuse.
  resetValueOfW45andW45p(25104.0, 8368.0);
  resetValueOfH55(26150.0);
  resetValueOfS55(0.0);
  resetValueOfW55(0.0);
  long solves = probe.solveCount();
  long pureSolves = pure.solveCount();
  double g = 0.0;
  gmixSpn(1, 1300.0, 1.0, r.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_GT(probe.solveCount(), solves);
  EXPECT_GT(pure.solveCount(), pureSolves);
  EXPECT_EQ(g, gBefore);
  solves = probe.solveCount();
  EXPECT_EQ(spinelOrdering(1300.0, 1.0, r), sBefore);
  EXPECT_EQ(spinelOrdering(1300.0, 1.0, r), sBefore);
  EXPECT_EQ(probe.solveCount(), solves + 2);

  // A changed calibration (W55, and an ordering entropy S55).
  resetValueOfW55(6000.0);
  resetValueOfS55(2.0);
  const Vec mtAfter = spinelPureOrdering(900.0, 1.0);
  EXPECT_NE(mtAfter[2], mtBefore[2]);
  EXPECT_TRUE(pure.lastConverged());
  const Vec mixMt = spinelOrdering(900.0, 1.0, {0, 0, 0, 1});
  EXPECT_NEAR(mixMt[2], mtAfter[2], 1e-12);
  const PhaseUnderTest ph = spinelPhase();
  const auto ends = checkEndMembers(ph, 900.0, 1.0);
  EXPECT_TRUE(ends.empty()) << describeFailures(ends);
  const auto f = checkConformance(ph, {1300.0, 2000.0, r});
  EXPECT_TRUE(f.empty()) << describeFailures(f);
}

}  // namespace
}  // namespace orv::test
