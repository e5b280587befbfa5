// The levelling's plane: at the optimum of the linear programme every phase
// it holds lies on the plane of its oxide potentials and none below it (the
// programme's optimality, checked here from the potentials it reports, not
// from its own choice), and the amounts hold the bulk.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/levelling.h"
#include "engine/tangent_plane_search.h"
#include "liquid/liquid.h"
#include "rock_runs.h"
#include "thermo/oxygen_buffers.h"

namespace orv {
namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

class Levelling : public test::RockRuns {};

TEST_F(Levelling, ItsPhasesLieOnItsPlaneAndNoneBelow) {
  for (const int buffer : {FO2_NONE, FO2_QFM}) {
    SCOPED_TRACE(buffer == FO2_NONE ? "closed" : "FMQ");
    load(test::kMorb, 1000.0, 1000.0);
    state->fo2Path = buffer;
    if (buffer != FO2_NONE) state->log10fO2 = getlog10fo2(buffer, state->T, state->P);
    std::vector<FixedComposition> compositions;
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE) continue;
      if (solids[k].na == 1) {
        compositions.push_back({k, {}, 0});
        continue;
      }
      for (std::vector<double>& x : spreadOver(k, std::vector<int>(U(solids[k].na), 0), false))
        compositions.push_back({k, std::move(x), 0});
    }
    // Melts of the bulk with less of each component: none the bulk alone.
    std::vector<double> melt(U(nlc), 0.0);
    for (int o = 0; o < nc; ++o)
      for (int j = 0; j < nlc; ++j) melt[U(j)] += state->bulkComp[U(o)] * bulkSystem[o].liqStoich[U(j)];
    for (int j = 0; j < nlc; ++j) {
      if (melt[U(j)] == 0.0) continue;
      std::vector<double> m = melt;
      m[U(j)] *= 0.5;
      compositions.push_back({-1, m, 0});
    }
    for (FixedComposition& f : compositions)
      if (f.row < 0) {
        double total = 0.0;
        for (double v : f.x) total += v;
        for (double& v : f.x) v /= total;
      }
    const orv::Levelling levelling = levelTheBulk(compositions);
    ASSERT_TRUE(levelling.ok) << levelling.why;
    ASSERT_EQ(static_cast<int>(levelling.oxidePotentials.size()), nc);
    const double rt = kGasConstant * state->T;
    int held = 0, measured = 0;
    double g = 0.0;
    for (std::size_t i = 0; i < compositions.size(); ++i) {
      const double h = heightAbove(compositions[i], levelling.oxidePotentials);
      if (!std::isfinite(h)) continue;
      ++measured;
      EXPECT_GT(h, -1e-7 * rt) << "composition " << i << " of row " << compositions[i].row;
      if (levelling.moles[i] > 0.0) {
        ++held;
        EXPECT_NEAR(h, 0.0, 1e-6 * rt) << "composition " << i << " of row " << compositions[i].row;
        g += levelling.moles[i] * potentialOf({compositions[i].row, levelling.x[i], 0});
      }
    }
    EXPECT_GT(held, 1);
    EXPECT_GT(measured, 50);
    // The potential is the plane's value of the bulk.
    double plane = 0.0;
    std::vector<double> bulk = state->bulkComp;
    if (buffer != FO2_NONE) {
      bulk[U(test::oxideOf("FeO"))] += 2.0 * bulk[U(test::oxideOf("Fe2O3"))];
      bulk[U(test::oxideOf("Fe2O3"))] = 0.0;
    }
    for (int o = 0; o < nc; ++o) plane += levelling.oxidePotentials[U(o)] * bulk[U(o)];
    EXPECT_NEAR(levelling.potential, plane, 1e-6 * std::fabs(plane));
    EXPECT_NEAR(g, levelling.potential, 1e-6 * std::fabs(plane));
  }
}

}  // namespace
}  // namespace orv
