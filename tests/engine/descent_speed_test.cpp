// The test of stability's descent converges as Newton's method does: from
// the neighbourhood of a minimum it needs a handful of points, where a
// variable metric minimiser spends dozens learning the curvature the models
// give. On the planes of the example basalt's assemblage on FMQ at 1100 C.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assemblage_planes.h"

namespace orv {
namespace {

class DescentSpeed : public test::AssemblagePlanes {};

TEST_F(DescentSpeed, FromAMinimumsNeighbourhoodItTakesAFewPoints) {
  converge(1100.0);
  for (int row : {-1, test::rowOf("clinopyroxene", ROW_PHASE)}) {
    SCOPED_TRACE(row < 0 ? std::string("liquid") : solids[row].label);
    const PhasePlane plane = planeOf(row);
    std::vector<double> own;
    if (row < 0) {
      own = fractionsOf(state->liquidComp[0].data(), nlc);
    } else {
      for (int e = 0; e < solids[row].na; ++e) own.push_back(state->solidComp[row + 1 + e][0]);
      own = fractionsOf(own.data(), solids[row].na);
    }
    const GuardedDescent minimum = descendBelowThePlane(own.data(), {}, 0.05, -INFINITY);
    ASSERT_TRUE(std::isfinite(minimum.least));
    // A thousandth of the way to the centre of its free members.
    std::vector<double> near = minimum.x;
    int free = 0;
    for (int flag : plane.nullMembers) free += flag ? 0 : 1;
    for (std::size_t i = 0; i < near.size(); ++i)
      if (!plane.nullMembers[i]) near[i] = 0.999 * near[i] + 0.001 / free;
    const GuardedDescent again = descendBelowThePlane(near.data(), {}, 0.05, -INFINITY);
    EXPECT_NEAR(again.least, minimum.least, 1e-6);
    EXPECT_LE(again.evaluations, 6);
  }
}

}  // namespace
}  // namespace orv
