// The planes the test of stability measures against, at a converged state
// of the example basalt: the potentials of its assemblage over the liquid
// or a solution phase, and what a phase weighs against them valued here with
// the models' own functions, apart from the engine's search.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/saturation_state.h"
#include "engine/unmixing_tests.h"
#include "liquid/liquid.h"
#include "rock_runs.h"
#include "support/working_directory.h"

namespace orv::test {

class AssemblagePlanes : public RockRuns {
 protected:
  static void SetUpTestSuite() {
    enterOwnWorkingDirectory();
    RockRuns::SetUpTestSuite();
  }
  static std::size_t at(int i) { return static_cast<std::size_t>(i); }

  // The example on FMQ at 1 kbar, converged at tc from its liquid.
  void converge(double tc) {
    load(kMorb, tc, 1000.0);
    state->fo2Path = FO2_QFM;
    const End e = run();
    ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
  }
  // The plane of the assemblage's potentials over phase `row` (-1: the
  // liquid), in use for the engine's search.
  PhasePlane planeOf(int row) {
    std::vector<double> sa(at(npc)), la(at(nlc));
    evaluateSaturationState(sa.data(), la.data());
    EXPECT_TRUE(fitPotentialsToTheAssemblage());
    const int na = row < 0 ? nlc : solids[row].na;
    std::vector<double> dG(at(na), 0.0);
    std::vector<int> flags(at(na), 1);
    PhasePlane plane;
    EXPECT_TRUE(relativePotentials(row, dG.data(), flags.data()));
    EXPECT_TRUE(planeOfPotentials(row, dG.data(), flags.data(), &plane));
    EXPECT_TRUE(usePlane(plane));
    return plane;
  }

  // What a composition weighs against the plane, valued here: G less the
  // plane, and the mole fractions it is valued at (the liquid's with its iron
  // split as the buffer splits it).
  struct Valued {
    double distance = NAN;
    std::vector<double> x;
  };
  double planeAt(const PhasePlane& plane, const std::vector<double>& r) const {
    double value = plane.gRef;
    for (std::size_t k = 0; k < plane.dgRef.size(); ++k) value += plane.dgRef[k] * (r[k] - plane.bRef[k]);
    return value;
  }
  // The liquid of mole fractions x (un-split): its oxides, split at the
  // state's fO2, back to moles of the components; NaN where one is negative.
  Valued liquidAgainst(const PhasePlane& plane, const std::vector<double>& x) const {
    std::vector<double> ox(at(nc), 0.0), m(at(nlc), 0.0), r(at(nlc), 0.0);
    for (int i = 0; i < nlc; ++i)
      for (int o = 0; o < nc; ++o) ox[at(o)] += x[at(i)] * liquid[i].oxStoich[at(o)];
    if (state->fo2Path != FO2_NONE) {
      double lf = state->log10fO2;
      conLiq(1 | 64, 1, state->T, state->P, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &lf);
    }
    double n = 0.0;
    for (int k = 0; k < nlc; ++k) {
      for (int o = 0; o < nc; ++o) m[at(k)] += ox[at(o)] * bulkSystem[o].liqStoich[at(k)];
      if (!(m[at(k)] >= 0.0)) return {};
      n += m[at(k)];
    }
    Valued v;
    for (int k = 0; k < nlc; ++k) v.x.push_back(m[at(k)] / n);
    for (int k = 0; k + 1 < nlc; ++k) r[at(k)] = v.x[at(k + 1)];
    double g = NAN;
    gmixLiq(1, state->T, state->P, r.data(), &g, nullptr, nullptr, nullptr);
    v.distance = g - planeAt(plane, r);
    return v;
  }
  // Solution row k at composition variables r; NaN where it does not admit r.
  Valued solidAgainst(int k, const PhasePlane& plane, std::vector<double> r) const {
    r.resize(at(solids[k].nr) + 1, 0.0);
    if (!solids[k].ops.test(16, state->T, state->P, 0, 0, nullptr, nullptr, r.data(), nullptr)) return {};
    Valued v;
    v.x.assign(at(solids[k].na), 0.0);
    solids[k].ops.con(4, 8, state->T, state->P, nullptr, nullptr, r.data(), v.x.data(), nullptr, nullptr, nullptr,
                      nullptr);
    double g = NAN;
    solids[k].ops.gmix(1, state->T, state->P, r.data(), &g, nullptr, nullptr, nullptr);
    v.distance = g - planeAt(plane, r);
    return v;
  }
};

}  // namespace orv::test
