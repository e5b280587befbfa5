// The engine with the pyroxene models: clinopyroxene and orthopyroxene at
// saturation, the pyroxene affinity estimator against the least-squares
// estimator, two pyroxenes by unmixing at low temperature, and the subsolidus
// norm's pyroxenes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/saturation_state.h"
#include "engine/subsolidus_norm.h"
#include "engine/unmixing_tests.h"
#include "engine_run_fixture.h"

namespace orv {
namespace {

using test::rowOf;
using Grams = std::vector<std::pair<const char*, double>>;

class EnginePyroxene : public test::EngineRunTest {
 protected:
  // Every phase but the feldspars: with the data as sourced they join these
  // melts from about 1350 C and take the alumina and lime that set the
  // pyroxenes' sequence here (engine_feldspar_test has them).
  static std::vector<int> allPhases() {
    const int afs = rowOf("alkali-feldspar", ROW_PHASE), pl = rowOf("plagioclase", ROW_PHASE);
    std::vector<int> all;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && solids[k].included && k != afs && k != pl) all.push_back(k);
    return all;
  }
  int instances(int row) const { return state->nSolidInstances[static_cast<std::size_t>(row)]; }
  double affinity(int row) const {
    std::vector<double> sa(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
    evaluateSaturationState(sa.data(), la.data());
    return sa[static_cast<std::size_t>(row)];
  }
  // Ca per six oxygens of a pyroxene instance.
  double calcium(int row, int j) const {
    double n = 0.0, ca = 0.0;
    for (int e = 0; e < 7; ++e) {
      const double m = state->solidComp[row + 1 + e][j];
      n += m;
      if (e != 1 && e != 6) ca += m;  // all but clinoenstatite and jadeite carry one Ca
    }
    return ca / n;
  }
  void runRock(double tc, double p, const Grams& grams) {
    build(tc + 273.15, p, {}, {}, allPhases());
    test::fillLiquidFromOxides(state, grams);
    ASSERT_EQ(run(), STATUS_RUN_OK) << tc;
    expectMassBalance();
    expectStableAssemblage(1.0);
  }
  const int cpx = rowOf("clinopyroxene", ROW_PHASE);
  const int opx = rowOf("orthopyroxene", ROW_PHASE);
  const int ol = rowOf("olivine", ROW_PHASE);
};

// The example basalt's glass (VG-2, all iron as FeO) at 1 kbar.
const Grams kBasalt = {{"SiO2", 50.81}, {"TiO2", 1.85}, {"Al2O3", 14.06}, {"FeO", 11.84}, {"MnO", 0.22},
                       {"MgO", 6.71},   {"CaO", 11.12}, {"Na2O", 2.62},   {"K2O", 0.19},  {"P2O5", 0.20}};
// A high-Mg andesite, at 10 kbar.
const Grams kAndesite = {{"SiO2", 56.0}, {"TiO2", 0.6}, {"Al2O3", 15.0}, {"FeO", 6.5},
                         {"MgO", 9.0},   {"CaO", 7.5},  {"Na2O", 3.0},   {"K2O", 1.0}};

// Below its liquidus the basalt holds olivine and an augite at zero affinity,
// every absent phase at non-negative affinity, mass balanced to 1e-10.
TEST_F(EnginePyroxene, BasaltBelowItsLiquidusHoldsClinopyroxene) {
  runRock(1100.0, 1000.0, kBasalt);
  ASSERT_EQ(instances(cpx), 1);
  EXPECT_EQ(instances(ol), 1);
  EXPECT_EQ(instances(opx), 0);
  EXPECT_GT(calcium(cpx, 0), 0.6);
}

// The andesite at 10 kbar: olivine and orthopyroxene at 1340 C, orthopyroxene
// alone at 1310 C with clinopyroxene still undersaturated, both pyroxenes at
// 1300 C.
TEST_F(EnginePyroxene, AndesiteAt10KbarSaturatesOrthopyroxene) {
  struct Case {
    double tc;
    bool olivine, clino;
  };
  for (const Case& c : {Case{1340.0, true, false}, Case{1310.0, false, false}, Case{1300.0, false, true}}) {
    runRock(c.tc, 10000.0, kAndesite);
    EXPECT_EQ(instances(opx), 1) << c.tc;
    EXPECT_EQ(instances(ol) > 0, c.olivine) << c.tc;
    EXPECT_EQ(instances(cpx) > 0, c.clino) << c.tc;
    if (!c.clino) EXPECT_GT(affinity(cpx), 50.0) << c.tc;
    EXPECT_LT(calcium(opx, 0), 0.2) << c.tc;
  }
}

// Where a pyroxene is undersaturated and both estimators succeed, the
// activity-coefficient estimator and the least-squares estimator give the same
// affinity and nearly the same composition from the liquid's potentials.
TEST_F(EnginePyroxene, PyroxeneEstimatorAgreesWithLeastSquares) {
  int compared[2] = {0, 0};
  for (double tc : {1450.0, 1400.0, 1350.0}) {
    runRock(tc, 10000.0, kAndesite);
    ASSERT_EQ(instances(cpx) + instances(opx), 0) << tc;
    std::vector<double> r(static_cast<std::size_t>(nlc)), mu(static_cast<std::size_t>(nlc));
    conLiq(2, 4, state->T, state->P, nullptr, state->liquidComp[0].data(), r.data(), nullptr, nullptr, nullptr, nullptr);
    actLiq(2, state->T, state->P, r.data(), nullptr, mu.data(), nullptr, nullptr);
    for (int i = 0; i < nlc; ++i) mu[static_cast<std::size_t>(i)] += liquid[i].current.g;
    for (int which = 0; which < 2; ++which) {
      const int row = which == 0 ? cpx : opx;
      std::vector<double> dG(7);
      std::vector<int> absent(7, 0);
      for (int e = 0; e < 7; ++e) {
        const SolidTableEntry& em = solids[row + 1 + e];
        double d = em.current.g;
        for (int i = 0; i < nlc; ++i) {
          const double c = em.liqStoich[static_cast<std::size_t>(i)];
          if (c != 0.0 && state->liquidComp[0][static_cast<std::size_t>(i)] == 0.0) absent[static_cast<std::size_t>(e)] = 1;
          d -= c * mu[static_cast<std::size_t>(i)];
        }
        dG[static_cast<std::size_t>(e)] = d;
      }
      double aPyx = 0.0, aLsq = 0.0;
      std::vector<double> rPyx(6), rLsq(6);
      std::vector<int> z1 = absent, z2 = absent;
      ASSERT_EQ(getAffinityAndCompositionPyroxene(state->T, state->P, row, z1.data(), dG.data(), &aPyx, rPyx.data()), 1)
          << tc << " " << solids[row].label;
      EXPECT_GT(aPyx, 50.0) << tc << " " << solids[row].label;
      if (!getAffinityAndComposition(state->T, state->P, row, z2.data(), dG.data(), &aLsq, rLsq.data())) continue;
      ++compared[which];
      EXPECT_NEAR(aPyx, aLsq, 0.005 * aLsq) << tc << " " << solids[row].label;
      for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(rPyx[static_cast<std::size_t>(k)], rLsq[static_cast<std::size_t>(k)], 0.02) << tc << " " << solids[row].label << " r" << k;
    }
  }
  // From these liquids the least-squares estimator returns no estimate for
  // orthopyroxene, so only the clinopyroxene comparisons are sure to run.
  EXPECT_EQ(compared[0], 3);
}

// An intermediate clinopyroxene (Wo ~ 25) at 1000 K and 1 kbar, without
// liquid: the unmixing test splits off a Ca-poor instance, and the run ends
// with an augite beside orthopyroxene, or beside pigeonite (a second, Ca-poor
// clinopyroxene) when orthopyroxene is suppressed.
TEST_F(EnginePyroxene, TwoPyroxenesByUnmixingAtLowTemperature) {
  for (bool orthoAllowed : {true, false}) {
    std::vector<test::SolidAmount> sol;
    for (auto [e, m] : {std::pair{0, 0.4}, std::pair{1, 0.5}, std::pair{2, 0.1}}) sol.push_back({cpx + 1 + e, m, 0});
    state->T = 1000.0;
    state->P = 1000.0;
    test::fillState(state, {}, sol);
    state->solidsAllowed.assign(static_cast<std::size_t>(npc), 0);
    state->dropCount.assign(static_cast<std::size_t>(npc), 0);
    state->solidsAllowed[static_cast<std::size_t>(phaseNumberOf(cpx))] = 3;
    state->solidsAllowed[static_cast<std::size_t>(phaseNumberOf(opx))] = orthoAllowed ? 1 : 0;
    state->liquidsAllowed = 0;
    state->outputMode = OUTPUT_TXT;
    ASSERT_EQ(checkForCoexistingSolids(), 1);
    ASSERT_EQ(instances(cpx), 2);
    EXPECT_LT(calcium(cpx, 1), 0.2);
    ASSERT_EQ(run(), STATUS_RUN_OK) << orthoAllowed;
    expectMassBalance();
    expectStableAssemblage(1.0);
    if (orthoAllowed) {
      ASSERT_EQ(instances(cpx), 1);
      ASSERT_EQ(instances(opx), 1);
      EXPECT_GT(calcium(cpx, 0), 0.8);
      EXPECT_LT(calcium(opx, 0), 0.1);
    } else {
      ASSERT_EQ(instances(cpx), 2);
      const double ca0 = calcium(cpx, 0), ca1 = calcium(cpx, 1);
      EXPECT_GT(std::max(ca0, ca1), 0.8);
      EXPECT_LT(std::min(ca0, ca1), 0.15);
    }
  }
}

// The subsolidus norm with the real pyroxene models (plagioclase and garnet
// stand in as ideal solutions until their models are built): its pyroxenes
// are admissible for a basalt, a peridotite and a harzburgite. Its
// orthopyroxene takes hedenbergite against 1.05 times as much negative
// diopside, which the orthopyroxene admits while its Ti, Al and Fe3+ end
// members carry more calcium than that twentieth; only then would the norm
// move the pair into clinopyroxene, and none of these rocks needs it.
TEST_F(EnginePyroxene, NormPyroxenesWithTheRealModels) {
  const test::RestoreOps restore({rowOf("plagioclase", ROW_PHASE), rowOf("garnet", ROW_PHASE)});
  test::installIdeal<3>(rowOf("plagioclase", ROW_PHASE));
  test::installIdeal<3>(rowOf("garnet", ROW_PHASE));
  struct Rock {
    const char* name;
    double p;
    Grams grams;
  };
  const std::vector<Rock> rocks = {
      {"basalt", 1000.0, {{"SiO2", 48.7}, {"TiO2", 1.0}, {"Al2O3", 17.6}, {"Fe2O3", 0.9}, {"FeO", 7.6}, {"MgO", 9.1},
                          {"CaO", 12.5}, {"Na2O", 2.6}}},
      {"peridotite", 15000.0, {{"SiO2", 45.0}, {"TiO2", 0.2}, {"Al2O3", 4.4}, {"Fe2O3", 0.5}, {"FeO", 7.6}, {"MgO", 38.0},
                               {"CaO", 3.5}, {"Na2O", 0.3}}},
      {"harzburgite", 15000.0, {{"SiO2", 44.0}, {"TiO2", 0.01}, {"Al2O3", 0.5}, {"Fe2O3", 0.05}, {"FeO", 8.0},
                                {"MgO", 44.0}, {"CaO", 0.6}, {"Na2O", 0.02}}},
  };
  for (const Rock& rock : rocks) {
    build(1273.15, rock.p, {}, {}, allPhases());
    for (auto [label, g] : rock.grams) {
      const int o = test::oxideOf(label);
      state->bulkComp[static_cast<std::size_t>(o)] = g / bulkSystem[o].mw;
    }
    testing::internal::CaptureStdout();
    const int ok = kuvNorm();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << rock.name;
    EXPECT_EQ(out.find("Moving the calcic end members"), std::string::npos) << rock.name;
    EXPECT_EQ(out.find("not admissible"), std::string::npos) << rock.name << "\n" << out;
    for (int row : {cpx, opx}) {
      if (instances(row) == 0) continue;
      std::vector<double> m(7);
      for (int e = 0; e < 7; ++e) m[static_cast<std::size_t>(e)] = state->solidComp[row + 1 + e][0];
      EXPECT_EQ(solids[row].ops.test(32, state->T, state->P, 0, 0, nullptr, nullptr, nullptr, m.data()), 1)
          << rock.name << " " << solids[row].label << " " << m[0] << " " << m[1] << " " << m[2] << " " << m[3] << " " << m[4] << " " << m[5] << " " << m[6] << "\n" << out;
    }
  }
}

}  // namespace
}  // namespace orv
