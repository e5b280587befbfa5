// The screen before the full affinity estimate: its lower bound against full
// estimates over many liquid compositions, its vertices against closed forms,
// whole runs whose absent phases, estimated in full afterwards, are all
// undersaturated (a skip on a bound that does not hold among them), and the
// estimates a run keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/saturation_screen.h"
#include "engine/saturation_state.h"
#include "engine_run_fixture.h"
#include "phase_grid.h"

namespace orv {
namespace {

using test::rowOf;
using Grams = std::vector<std::pair<const char*, double>>;

// VG-2 as in examples/morb-vg2.zarvo, and a test andesite (not data).
const Grams kMorb = {{"SiO2", 50.81}, {"TiO2", 1.85}, {"Al2O3", 14.06}, {"FeO", 11.84}, {"MnO", 0.22},
                     {"MgO", 6.71},   {"CaO", 11.12}, {"Na2O", 2.62},   {"K2O", 0.19},  {"P2O5", 0.20}};
const Grams kAndesite = {{"SiO2", 56.0}, {"TiO2", 0.6}, {"Al2O3", 15.0}, {"Fe2O3", 1.0}, {"FeO", 5.5},
                         {"MgO", 9.0},   {"CaO", 7.5},  {"Na2O", 3.0},   {"K2O", 1.0}};

std::vector<int> solutionRows() {
  std::vector<int> rows;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && solids[k].na > 1 && solids[k].included && phaseModelAvailable(k)) rows.push_back(k);
  return rows;
}

class SaturationScreen : public test::EngineRunTest {
 protected:
  // Every phase with a model allowed, the liquid of the given oxides at (tc, p).
  void load(const Grams& g, double tc, double p) {
    std::vector<int> all;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && solids[k].included) all.push_back(k);
    build(tc + 273.15, p, {}, {}, all);
    test::fillLiquidFromOxides(state, g);
    test::refreshAll(state->T, p);
  }
};

// Where the oxides allow nothing but the end members themselves (each feldspar
// end member alone holds its Na2O, CaO or K2O), the least change over the
// compositions is the least change of an end member.
TEST_F(SaturationScreen, FeldsparVerticesAreItsEndMembers) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-5000.0, 5000.0);
  for (const char* label : {"plagioclase", "alkali-feldspar"}) {
    const int row = rowOf(label, ROW_PHASE);
    ASSERT_GE(row, 0) << label;
    const int na = solids[row].na;
    std::vector<int> z(static_cast<std::size_t>(na), 0);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<double> delta(static_cast<std::size_t>(na));
      for (double& d : delta) d = u(rng);
      double least = 0.0;
      ASSERT_TRUE(smallestChange(row, z.data(), delta.data(), &least)) << label;
      EXPECT_NEAR(least, *std::min_element(delta.begin(), delta.end()), 1e-9 * 5000.0) << label;
    }
  }
}

// The end members are compositions of every phase: no bound lies above the
// least change of an end member. A phase whose end members hold different
// numbers of oxygens is left to its full estimate.
TEST_F(SaturationScreen, EndMembersBoundEveryPolytope) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-5000.0, 5000.0);
  int bounded = 0;
  for (int row : solutionRows()) {
    const int na = solids[row].na;
    std::vector<int> z(static_cast<std::size_t>(na), 0);
    std::vector<double> delta(static_cast<std::size_t>(na));
    for (double& d : delta) d = u(rng);
    double least = 0.0;
    if (!smallestChange(row, z.data(), delta.data(), &least)) continue;
    ++bounded;
    EXPECT_LE(least, *std::min_element(delta.begin(), delta.end()) + 1e-9 * 5000.0) << solids[row].label;
    // Flagging all but one end member leaves that end member alone.
    for (int k = 0; k < na; ++k) {
      std::vector<int> one(static_cast<std::size_t>(na), 1);
      one[static_cast<std::size_t>(k)] = 0;
      double single = 0.0;
      if (smallestChange(row, one.data(), delta.data(), &single))
        EXPECT_NEAR(single, delta[static_cast<std::size_t>(k)], 1e-9 * 5000.0) << solids[row].label << " " << k;
    }
  }
  EXPECT_GE(bounded, 8);
}

// What the screen remembers from the estimates against one liquid never
// proves a phase undersaturated by more than its full estimate against
// another liquid at the same T and P, over many pairs; and it proves many of
// them undersaturated. The spinels' iteration can settle on an upper limb of
// a gap, so the screen must not take its estimates as least affinities.
TEST_F(SaturationScreen, BoundNeverExceedsTheFullEstimate) {
  struct Estimate {
    std::vector<double> dG;
    std::vector<int> z;
    double a = 0.0;
  };
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> factor(0.8, 1.25);
  const std::vector<int> rows = solutionRows();
  int compared = 0, screened = 0;
  for (const auto& [rock, tc] : std::vector<std::pair<const Grams*, double>>{
           {&kMorb, 1300.0}, {&kMorb, 1150.0}, {&kAndesite, 1250.0}, {&kAndesite, 1100.0}}) {
    std::vector<Grams> liquids;
    std::vector<std::vector<Estimate>> found;  // per liquid, per row
    std::vector<double> sa(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
    for (int n = 0; n < 10; ++n) {
      Grams g = *rock;
      for (auto& [label, grams] : g) grams *= factor(rng);
      liquids.push_back(g);
      load(g, tc, 1000.0);
      evaluateSaturationState(sa.data(), la.data());
      std::vector<Estimate> e(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        test::endMemberPotentials(*state, rows[i], &e[i].dG, &e[i].z);
        e[i].a = sa[static_cast<std::size_t>(rows[i])];  // 0: no estimate
      }
      found.push_back(e);
    }
    for (std::size_t a = 0; a < found.size(); ++a) {
      load(liquids[a], tc, 1000.0);
      forgetSaturationEstimates();
      evaluateSaturationState(sa.data(), la.data(), SATURATION_SCREENED);
      for (std::size_t b = 0; b < found.size(); ++b) {
        if (a == b) continue;
        for (std::size_t i = 0; i < rows.size(); ++i) {
          const Estimate &from = found[a][i], &to = found[b][i];
          if (from.a == 0.0 || to.a == 0.0 || from.z != to.z) continue;
          ++compared;
          double bound = 0.0;
          std::vector<double> r(static_cast<std::size_t>(solids[rows[i]].nr));
          if (!certainlyUndersaturated(rows[i], state->T, state->P, to.z.data(), to.dG.data(), &bound, r.data()))
            continue;
          ++screened;
          EXPECT_LE(bound, to.a + 1.0) << solids[rows[i]].label << " at " << tc << " C";
        }
      }
    }
  }
  EXPECT_GT(compared, 1000);
  EXPECT_GT(screened, compared / 4);
}

// Runs whose saturation passes are screened end with every absent phase
// undersaturated by its full estimate.
TEST_F(SaturationScreen, ScreenedRunsLeaveNoPhaseSupersaturated) {
  for (double tc : {1200.0, 1100.0}) {
    load(kMorb, tc, 1000.0);
    ASSERT_EQ(run(), STATUS_RUN_OK) << tc;
    expectMassBalance();
    expectStableAssemblage(1.0);
  }
}

// The screen passes a phase only on a bound clearly above zero: a remembered
// affinity, moved by the least change of the potentials over the phase's
// compositions, that is negative, zero or a few tens of joules leaves the
// phase to its estimate.
TEST_F(SaturationScreen, OnlyABoundWellAboveZeroPassesAPhase) {
  load(kMorb, 1150.0, 1000.0);
  const int row = rowOf("plagioclase", ROW_PHASE);
  std::vector<double> dG, r(static_cast<std::size_t>(solids[row].nr), 0.0);
  std::vector<int> z;
  test::endMemberPotentials(*state, row, &dG, &z);
  const double t = state->T, p = state->P;
  forgetSaturationEstimates();
  double bound = 0.0;
  for (double a : {-500.0, -50.0, 0.0, 50.0}) {
    rememberSaturationEstimate(row, t, p, z.data(), dG.data(), a, r.data());
    EXPECT_FALSE(certainlyUndersaturated(row, t, p, z.data(), dG.data(), &bound, r.data())) << a;
  }
  rememberSaturationEstimate(row, t, p, z.data(), dG.data(), 150.0, r.data());
  ASSERT_TRUE(certainlyUndersaturated(row, t, p, z.data(), dG.data(), &bound, r.data()));
  EXPECT_NEAR(bound, 150.0, 1e-9);
  // Every member's potential 100 J lower: the bound falls to 50 J.
  std::vector<double> lower = dG;
  for (std::size_t k = 0; k < lower.size(); ++k)
    if (!z[k]) lower[k] -= 100.0;
  EXPECT_FALSE(certainlyUndersaturated(row, t, p, z.data(), lower.data(), &bound, r.data()));
}

// A bound that is not finite proves nothing. A question of the same run
// starts from the pieces the last one left, each bound moved by the least
// change of the potentials over it: a member's potential raised from 1e307
// to 1.7e308 J moves the amphiboles' pieces, on which that member is never
// wholly absent, past the largest double. Those pieces were kept as proven
// to lie above any target, and the rest, moved to 1e214 J and beyond,
// proved the phase undersaturated.
TEST_F(SaturationScreen, ABoundThatOverflowsProvesNothing) {
  load(kMorb, 1000.0, 1000.0);
  const double t = state->T, p = state->P;
  for (const char* label : {"clinoamphibole", "orthoamphibole"}) {
    SCOPED_TRACE(label);
    const int row = rowOf(label, ROW_PHASE);
    ASSERT_GE(row, 0);
    ASSERT_NE(solids[row].ops.bound, nullptr);
    const std::size_t na = static_cast<std::size_t>(solids[row].na);
    const std::vector<int> none(na, 0);
    PhaseBoundQuery query;
    ASSERT_TRUE(compositionsOf(row, none.data(), &query));
    for (double rest : {5000.0, 20000.0}) {
      std::vector<double> dG(na, rest);
      dG[na - 1] = 1e307;
      query.run = 4242;
      query.dG = dG.data();
      query.target = 100.0;
      query.budget = 400;
      double bound = 0.0;
      EXPECT_EQ(solids[row].ops.bound(t, p, query, &bound), 0) << rest;
      dG[na - 1] = 1.7e308;
      bound = 0.0;
      EXPECT_EQ(solids[row].ops.bound(t, p, query, &bound), 0) << "a bound of " << bound << " J proven (" << rest << ")";
    }
  }
}

// Within a run an estimate asked for again with the very same arguments is
// the one made: a pass over an unchanged liquid gives, to the bit, what a
// pass without any kept estimate gives, whether the estimates are recalled
// or made anew.
TEST_F(SaturationScreen, KeptEstimatesGiveWhatANewEstimateGives) {
  for (double tc : {1300.0, 1150.0}) {
    load(kMorb, tc, 1000.0);
    std::vector<double> alone(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
    const int found = evaluateSaturationState(alone.data(), la.data());
    forgetSaturationEstimates();
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<double> inRun(static_cast<std::size_t>(npc), 0.0);
      EXPECT_EQ(evaluateSaturationState(inRun.data(), la.data(), SATURATION_IN_RUN), found);
      for (int k = 0; k < npc; ++k)
        EXPECT_EQ(inRun[static_cast<std::size_t>(k)], alone[static_cast<std::size_t>(k)]) << solids[k].label << " " << pass;
    }
  }
}

// The screen's bound holds only where the estimate it remembers is the
// phase's least affinity, which no estimator ensures: an iteration settles on
// either limb of a gap, the least-squares check of the lower limb samples. A
// phase whose remembered estimate lies far above its least affinity (here
// 50 kJ, planted as the run starts) is skipped at every screened pass; the
// run still must not end "Stable" with that phase supersaturated.
TEST_F(SaturationScreen, APhaseTheScreenSkipsIsFoundBeforeTheRunEnds) {
  for (const char* label : {"plagioclase", "clinopyroxene"}) {
    SCOPED_TRACE(label);
    load(kMorb, 1150.0, 1000.0);
    const int row = rowOf(label, ROW_PHASE);
    std::vector<double> dG, r(static_cast<std::size_t>(solids[row].nr), 0.0);
    std::vector<int> z;
    test::endMemberPotentials(*state, row, &dG, &z);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(tovrin(), 0);  // the run has started and forgotten every estimate
    rememberSaturationEstimate(row, state->T, state->P, z.data(), dG.data(), 50000.0, r.data());
    const int status = run();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, STATUS_RUN_OK);
    expectMassBalance();
    expectStableAssemblage(1.0);
    EXPECT_EQ(state->nSolidInstances[static_cast<std::size_t>(row)], 1);
  }
}

// The pass that ends a run estimates every phase but those its model proves
// undersaturated: against the same liquids it finds what a pass estimating
// every phase finds, each slot the same but a proven phase's, which holds a
// bound above the margin and no higher than that phase's estimate.
TEST_F(SaturationScreen, TheEndingPassPassesOnlyWhatAModelProves) {
  int provenSlots = 0;
  for (const auto& [rock, tc] : std::vector<std::pair<const Grams*, double>>{
           {&kMorb, 1300.0}, {&kMorb, 1000.0}, {&kAndesite, 1200.0}, {&kAndesite, 900.0}}) {
    SCOPED_TRACE(tc);
    load(*rock, tc, 1000.0);
    std::vector<double> alone(static_cast<std::size_t>(npc)), ending(static_cast<std::size_t>(npc)),
        la(static_cast<std::size_t>(nlc));
    const int found = evaluateSaturationState(alone.data(), la.data());
    forgetSaturationEstimates();
    EXPECT_EQ(evaluateSaturationState(ending.data(), la.data(), SATURATION_PROVEN), found);
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE) continue;
      const std::size_t u = static_cast<std::size_t>(k);
      if (ending[u] == alone[u]) continue;
      ++provenSlots;
      EXPECT_NE(solids[k].ops.bound, nullptr) << solids[k].label;
      EXPECT_GE(ending[u], 100.0) << solids[k].label;
      if (alone[u] != 0.0) EXPECT_LE(ending[u], alone[u]) << solids[k].label;  // 0: no estimate found
    }
  }
  EXPECT_GE(provenSlots, 4);
}

// A model's proof that a phase is undersaturated over all its compositions,
// against a sample of them valued through the model's own mixing energy:
// no proof claims a bound above the least value sampled (which lies at or
// above the least value itself), whatever the potentials, and a bound a few
// kilojoules below it is proven. Only the positions of the potentials
// matter: they are shifted so that the least value sampled is kLeast.
TEST_F(SaturationScreen, AProofNeverClaimsMoreThanTheLeastValueSampled) {
  constexpr double kLeast = 300.0;  // J
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> spread(-8000.0, 8000.0);
  std::gamma_distribution<double> weight(0.3, 1.0);
  int asked = 0, proven = 0, close = 0;
  for (double tc : {800.0, 1300.0}) {
    load(kMorb, tc, 1000.0);
    const double t = state->T, p = state->P;
    for (int row : solutionRows()) {
      const SolidTableEntry& phase = solids[row];
      if (phase.ops.bound == nullptr) continue;
      SCOPED_TRACE(std::string(phase.label) + " at " + std::to_string(tc) + " C");
      const std::size_t na = static_cast<std::size_t>(phase.na);
      const std::vector<int> none(na, 0);
      PhaseBoundQuery query;
      ASSERT_TRUE(compositionsOf(row, none.data(), &query));
      const std::size_t corners = static_cast<std::size_t>(query.corners);
      // Compositions: the corners of the polytope, mixtures of them and of
      // the end members, many near their faces; those the model does not
      // admit are left out.
      std::vector<std::vector<double>> sample;
      std::vector<double> x(na), r(static_cast<std::size_t>(phase.nr) + 1);
      for (int n = 0; n < 2000; ++n) {
        const bool ofCorners = n % 2 == 0;
        const std::size_t m = ofCorners ? corners : na;
        std::vector<double> w(m);
        double sum = 0.0;
        for (std::size_t v = 0; v < m; ++v) sum += w[v] = n < 2 * static_cast<int>(m) ? (v == static_cast<std::size_t>(n / 2)) : weight(rng);
        std::fill(x.begin(), x.end(), 0.0);
        for (std::size_t v = 0; v < m; ++v)
          for (std::size_t e = 0; e < na; ++e) x[e] += w[v] / sum * (ofCorners ? query.corner[v * na + e] : v == e);
        phase.ops.con(2, 4, t, p, nullptr, x.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
        if (phase.ops.test(16, t, p, 0, 0, nullptr, nullptr, r.data(), nullptr)) sample.push_back(x);
      }
      ASSERT_GT(sample.size(), 200u);
      std::vector<double> gmix(sample.size());
      for (std::size_t n = 0; n < sample.size(); ++n) {
        phase.ops.con(2, 4, t, p, nullptr, sample[n].data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
        phase.ops.gmix(1, t, p, r.data(), &gmix[n], nullptr, nullptr, nullptr);
      }
      for (int trial = 0; trial < 3; ++trial) {
        std::vector<double> dG(na);
        for (double& d : dG) d = spread(rng);
        double least = HUGE_VAL, nearLeast = HUGE_VAL;
        std::size_t at = 0;
        for (std::size_t n = 0; n < sample.size(); ++n) {
          double phi = gmix[n];
          for (std::size_t e = 0; e < na; ++e) phi += sample[n][e] * dG[e];
          least = std::min(least, phi);
          if (std::all_of(sample[n].begin(), sample[n].end(), [](double v) { return v >= 0.0; }) && phi < nearLeast) {
            nearLeast = phi;
            at = n;
          }
        }
        for (double& d : dG) d += kLeast - least;
        nearLeast += kLeast - least;
        query.dG = dG.data();
        query.budget = 400;
        ++asked;
        double bound = 0.0;
        for (double target : {kLeast + 1.0, kLeast + 100.0}) {
          query.run = 0;
          query.target = target;
          EXPECT_EQ(phase.ops.bound(t, p, query, &bound), 0) << "a bound of " << bound << " J proven over " << kLeast;
        }
        query.target = kLeast - 20000.0;
        query.run = 1;
        if (phase.ops.bound(t, p, query, &bound) == 1) {
          ++proven;
          EXPECT_GE(bound, query.target);
          EXPECT_LE(bound, kLeast);
          // A later question of the same run builds on this proof's pieces:
          // potentials 25 kJ lower, the least value with them, leave nothing
          // proven at the same target.
          std::vector<double> lower = dG;
          for (double& d : lower) d -= 25000.0;
          query.dG = lower.data();
          EXPECT_EQ(phase.ops.bound(t, p, query, &bound), 0) << "a bound of " << bound << " J proven over " << kLeast - 25000.0;
          query.dG = dG.data();
        }
        // Over a small hull around the lowest sampled mixture of the end
        // members the bound comes close to the value there and never above.
        const std::vector<double>& centre = sample[at];
        std::vector<double> small(na * na);
        for (std::size_t i = 0; i < na; ++i)
          for (std::size_t e = 0; e < na; ++e) small[i * na + e] = centre[e] + 0.02 * ((i == e) - centre[e]);
        PhaseBoundQuery near = query;
        near.corners = static_cast<int>(na);
        near.corner = small.data();
        near.target = nearLeast + 1.0;
        EXPECT_EQ(phase.ops.bound(t, p, near, &bound), 0) << "a bound of " << bound << " J proven over " << nearLeast;
        near.target = nearLeast - 200.0;
        if (phase.ops.bound(t, p, near, &bound) == 1) {
          ++close;
          EXPECT_LE(bound, nearLeast);
        }
      }
    }
  }
  EXPECT_EQ(asked, 2 * 7 * 3);
  EXPECT_GE(proven, asked / 2);
  EXPECT_GE(close, asked / 2);
}

}  // namespace
}  // namespace orv
