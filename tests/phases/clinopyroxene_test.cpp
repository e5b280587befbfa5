#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/constants.h"
#include "pyroxene_fixture.h"

namespace orv::test {
namespace {

constexpr double R = kGasConstant;
const PyroxeneModule kCpx = PyroxeneModule::Clino;

// Interior compositions (every end member present) as end-member fractions.
const std::vector<Vec>& interiorCompositions() {
  static const std::vector<Vec> x = {
      {0.4, 0.1, 0.15, 0.1, 0.05, 0.1, 0.1},    {0.15, 0.3, 0.3, 0.05, 0.05, 0.05, 0.1},
      {0.6, 0.05, 0.05, 0.08, 0.04, 0.08, 0.1}, {0.2, 0.1, 0.1, 0.05, 0.05, 0.1, 0.4},
  };
  return x;
}

TEST(ClinopyroxeneConformance, InteriorCompositionsFrom800To1800KAnd1BarTo30Kbar) {
  const PhaseUnderTest ph = pyroxenePhase(kCpx);
  ASSERT_EQ(ph.na, 7);
  ASSERT_EQ(ph.nr, 6);
  for (const Vec& x : interiorCompositions())
    for (double t : {800.0, 1300.0, 1800.0})
      for (double p : {1.0, 10000.0, 30000.0}) {
        const auto f = checkConformance(ph, {t, p, pyroxeneR(x)});
        EXPECT_TRUE(f.empty()) << describeFailures(f);
      }
}

TEST(ClinopyroxeneConformance, EndMembersHaveNoMixingProperties) {
  const PhaseUnderTest ph = pyroxenePhase(kCpx);
  for (double t : {800.0, 1300.0, 1800.0})
    for (double p : {1.0, 30000.0}) {
      const auto f = checkEndMembers(ph, t, p);
      EXPECT_TRUE(f.empty()) << describeFailures(f);
    }
}

}  // namespace
}  // namespace orv::test
