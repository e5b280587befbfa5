#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ordered_phase_fixture.h"
#include "phases/nepheline.h"
#include "support/phase_conformance.h"

namespace orv::test {
namespace {

PhaseUnderTest nephelinePhase() {
  PhaseUnderTest ph = phaseFromRow(solids, solidPhaseRow("nepheline"));
  ph.probe = &nephelineOrderingProbe();
  return ph;
}

TEST(Nepheline, Conformance) {
  const PhaseUnderTest ph = nephelinePhase();
  for (const std::vector<double>& r : {std::vector<double>{0.2, 0.05, 0.03}, {0.5, 0.1, 0.1}, {0.05, 0.3, 0.2}})
    for (double t : {600.0, 1200.0, 1800.0})
      for (double p : {1.0, 20000.0}) {
        const auto failures = checkConformance(ph, {t, p, r});
        EXPECT_TRUE(failures.empty()) << describeFailures(failures);
      }
}

}  // namespace
}  // namespace orv::test
