#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ordered_phase_fixture.h"
#include "phases/ortho_oxide.h"
#include "support/phase_conformance.h"

namespace orv::test {
namespace {

PhaseUnderTest meliPhase() {
  PhaseUnderTest ph = phaseFromRow(solids, solidPhaseRow("ortho-oxide"));
  ph.probe = &orthoOxideOrderingProbe();
  return ph;
}

TEST(OrthoOxide, Conformance) {
  const PhaseUnderTest ph = meliPhase();
  for (const std::vector<double>& r : {std::vector<double>{0.3, 0.1}, {0.5, 0.3}, {0.0, 0.4}, {0.75,0.25}, {0.02, 0.01}})
    for (double t : {600.0, 1200.0, 1800.0})
      for (double p : {1.0, 20000.0}) {
        const auto failures = checkConformance(ph, {t, p, r});
        EXPECT_TRUE(failures.empty()) << describeFailures(failures);
      }
  for (double t : {600.0, 1200.0, 1800.0}) {
    const auto failures = checkEndMembers(ph, t, 1000.0);
    EXPECT_TRUE(failures.empty()) << describeFailures(failures);
  }
}

}  // namespace
}  // namespace orv::test
