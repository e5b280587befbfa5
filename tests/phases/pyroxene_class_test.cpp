#include <gtest/gtest.h>

#include "pyroxene_fixture.h"

namespace orv::test {
namespace {

// G of each structure at 1400 K and 5000 bar, each at its own ordering state,
// on the common basis (G = 0 for clino diopside).
struct Case {
  Vec r;
  double gClino, gOrtho;
  int ortho;  // isOrthopyroxene
};
const Case kCases[] = {
    {{0, 0, 0, 0, 0, 0}, 0.0, 775.2198879993, 0},
    {{0.05, 0.01, 0, 0.01, 0, 0.8}, -3384.678221, -3937.606086, 1},
    {{0.05, 0.06, 0.03, 0.04, 0.08, 0.1}, -9455.632917, -4505.549226, 0},
    {{0, 0, 0, 0, 0, 0.3}, -963.379147, -495.407392, 0},
};

TEST(PyroxeneClassification, VerdictsAndEnergies) {
  for (const Case& c : kCases) {
    Vec r = c.r;
    for (PyroxeneModule m : {PyroxeneModule::Clino, PyroxeneModule::Ortho}) {
      EXPECT_NEAR(pyroxene::gibbsInStructure(m, kPyxClinoStructure, 1400.0, 5000.0, r.data()), c.gClino, 1e-6);
      EXPECT_NEAR(pyroxene::gibbsInStructure(m, kPyxOrthoStructure, 1400.0, 5000.0, r.data()), c.gOrtho, 1e-6);
    }
    EXPECT_EQ(isOrthopyroxene(1400.0, 5000.0, r.data()), c.ortho) << r[5];
    EXPECT_EQ(isPigeonite(1400.0, 5000.0, r.data()), 1 - c.ortho) << r[5];
  }
}

// Each classifier leaves its module's flag at its own phase's structure and
// the matching solve in the cache, so the phase's next operation at the same
// point is a hit.
TEST(PyroxeneClassification, LeavesItsOwnStructureSolved) {
  Vec r = {0.05, 0.06, 0.03, 0.04, 0.08, 0.1};
  const PyroxeneProbe& cpx = pyroxeneProbe(PyroxeneModule::Clino);
  const PyroxeneProbe& opx = pyroxeneProbe(PyroxeneModule::Ortho);
  isOrthopyroxene(1400.0, 5000.0, r.data());
  EXPECT_EQ(cpx.structure(), kPyxClinoStructure);
  long solves = cpx.solves();
  double g = 0.0;
  gmixCpx(1, 1400.0, 5000.0, r.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_EQ(cpx.solves(), solves);
  isPigeonite(1400.0, 5000.0, r.data());
  EXPECT_EQ(opx.structure(), kPyxOrthoStructure);
  solves = opx.solves();
  gmixOpx(1, 1400.0, 5000.0, r.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_EQ(opx.solves(), solves);
}

}  // namespace
}  // namespace orv::test
