// Whole runs of the engine: convergence with mass balance and zero affinity of
// the present phases, a binary liquid that unmixes along its closed-form
// binodal, the liquidus search, the norm, and hostile inputs that must end
// with a failure status within a bounded number of calls.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/engine_state.h"
#include "engine/liquidus.h"
#include "engine/property_totals.h"
#include "engine/saturation_state.h"
#include "engine/subsolidus_norm.h"
#include "engine/tovrin.h"
#include "engine/unmixing_tests.h"
#include "engine_fixture.h"
#include "engine_run_fixture.h"
#include "liquid/liquid.h"
#include "liquid/liquid_v34.h"
#include "phases/register_phases.h"

namespace orv {
namespace {

using test::componentOf;
using test::rowOf;

class EngineRun : public test::EngineRunTest {};

// A basaltic liquid with iron of both valences for the buffer.
std::vector<std::pair<const char*, double>> ferrobasalticMelt() {
  return {{"SiO2", 0.40}, {"Mg2SiO4", 0.20}, {"Fe2SiO4", 0.08}, {"CaSiO3", 0.30}, {"Al2O3", 0.06}, {"Fe2O3", 0.01}, {"Na2SiO3", 0.02}};
}

TEST_F(EngineRun, LiquidOnlyConvergesWithMassBalance) {
  build(1673.15, 1000.0, ferrobasalticMelt(), {}, {});
  EXPECT_EQ(run(), STATUS_RUN_OK);
  EXPECT_EQ(state->nLiquids, 1);
  expectMassBalance();
}

TEST_F(EngineRun, BufferedRunEndsOnTheBuffer) {
  build(1473.15, 1000.0, ferrobasalticMelt(), {}, {});
  state->fo2Path = FO2_QFM;
  ASSERT_EQ(run(), STATUS_RUN_OK);
  std::vector<double> ox(static_cast<std::size_t>(nc));
  liquidOxides(state->liquidComp[0].data(), ox.data());
  double logfo2 = 0.0;
  conLiq(1, 64, state->T, state->P, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfo2);
  EXPECT_NEAR(logfo2, getlog10fo2(FO2_QFM, state->T, state->P), 1e-6);
  expectMassBalance();
}

// The closed run's line search makes the constraint record; the buffered run
// that follows in the same process must still find the iron oxides.
TEST_F(EngineRun, BufferedRunAfterAClosedRunWithoutFerricIron) {
  const int ol = rowOf("olivine", ROW_PHASE);
  build(1473.15, 1000.0, {{"SiO2", 0.40}, {"Mg2SiO4", 0.25}, {"Fe2SiO4", 0.10}, {"Al2O3", 0.08}, {"Na2SiO3", 0.03}}, {},
        {ol});
  ASSERT_EQ(run(), STATUS_RUN_OK);
  ASSERT_NE(constraints, nullptr);
  build(1473.15, 1000.0, ferrobasalticMelt(), {}, {});
  state->fo2Path = FO2_QFM;
  EXPECT_EQ(run(), STATUS_RUN_OK);
  expectMassBalance();
}

TEST_F(EngineRun, HeldEntropyRunReturnsToTheReference) {
  const int ol = rowOf("olivine", ROW_PHASE);
  build(1473.15, 1000.0, ferrobasalticMelt(), {}, {ol});
  ASSERT_EQ(run(), STATUS_RUN_OK);
  const double s0 = state->systemProps.s, t0 = state->T;
  state->isentropic = 1;
  state->refEntropy = s0;
  state->T = t0 + 10.0;
  ASSERT_EQ(run(), STATUS_RUN_OK);
  getSystemProperties(state, 1);
  EXPECT_NEAR(state->systemProps.s, s0, 1e-6 * std::fabs(s0));
  EXPECT_NEAR(state->T, t0, 0.5);
  expectMassBalance();
}

TEST_F(EngineRun, LiquidCrystallisesOlivineToZeroAffinity) {
  const int ol = rowOf("olivine", ROW_PHASE);
  ASSERT_TRUE(phaseModelAvailable(ol));
  // A calcium-free liquid: the olivine forms without its monticellite end member.
  build(1473.15, 1000.0, {{"SiO2", 0.40}, {"Mg2SiO4", 0.25}, {"Fe2SiO4", 0.10}, {"Al2O3", 0.08}, {"Na2SiO3", 0.03}}, {},
        {ol});
  ASSERT_EQ(run(), STATUS_RUN_OK);
  EXPECT_GT(state->nSolidInstances[static_cast<std::size_t>(ol)], 0);
  expectMassBalance();
  expectStableAssemblage(1.0);
}

// The basalt from above its liquidus to olivine saturation and, at 1100 C,
// clinopyroxene and ilmenite, closed and on the example's buffer, with every
// phase that has a model allowed but the feldspars and leucite
// (engine_feldspar_test's; with the data as sourced the feldspars reach the
// liquidus first, and leucite, its na-leucite an estimate, takes the soda
// where they are not). Under a buffer the present phases are not held at zero
// affinity against the liquid's own potentials: the liquid's ferric-ferrous
// relation is an empirical fit, not derived from its Gibbs energy, so the
// oxygen row keeps a multiplier.
TEST_F(EngineRun, MorbConvergesToLiquidAndOlivine) {
  const int ol = rowOf("olivine", ROW_PHASE), cpx = rowOf("clinopyroxene", ROW_PHASE),
            rhm = rowOf("rhm-oxide", ROW_PHASE);
  const int afs = rowOf("alkali-feldspar", ROW_PHASE), pl = rowOf("plagioclase", ROW_PHASE),
            lc = rowOf("leucite", ROW_PHASE);
  std::vector<int> all;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && solids[k].included && k != afs && k != pl && k != lc) all.push_back(k);
  struct Case {
    double tc;
    int fo2Path;
    bool olivine;
    bool clinopyroxene = false;
    bool oxide = false;
  };
  for (const Case& c : std::vector<Case>{{1350.0, FO2_NONE, false}, {1200.0, FO2_NONE, true},
                                         {1100.0, FO2_NONE, true, true, true}, {1350.0, FO2_QFM, false}}) {
    build(c.tc + 273.15, 1000.0, {}, {}, all);
    test::fillMorb(state);
    state->fo2Path = c.fo2Path;
    ASSERT_EQ(run(), STATUS_RUN_OK) << c.tc;
    EXPECT_EQ(state->nLiquids, 1) << c.tc;
    EXPECT_EQ(state->nSolidInstances[static_cast<std::size_t>(ol)] > 0, c.olivine) << c.tc;
    EXPECT_EQ(state->nSolidInstances[static_cast<std::size_t>(cpx)] > 0, c.clinopyroxene) << c.tc;
    EXPECT_EQ(state->nSolidInstances[static_cast<std::size_t>(rhm)] > 0, c.oxide) << c.tc;
    for (int k = 0; k < npc; ++k)
      if (k != ol && k != cpx && k != rhm)
        EXPECT_EQ(state->nSolidInstances[static_cast<std::size_t>(k)], 0) << c.tc << " " << solids[k].label;
    expectMassBalance();
    if (c.fo2Path == FO2_NONE) {
      expectStableAssemblage(1.0);
      continue;
    }
    std::vector<double> ox(static_cast<std::size_t>(nc));
    liquidOxides(state->liquidComp[0].data(), ox.data());
    double logfo2 = 0.0;
    conLiq(1, 64, state->T, state->P, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfo2);
    EXPECT_NEAR(logfo2, getlog10fo2(FO2_QFM, state->T, state->P), 1e-6);
  }
}

// G = R T sum x ln x + W x1 x2 for a SiO2-TiO2 liquid: below Tc = W / 2R it
// splits symmetrically at the x solving R T ln(x / (1 - x)) + W (1 - 2 x) = 0.
double binodal(double W, double t) {
  double lo = 1e-12, hi = 0.5 - 1e-9;
  for (int i = 0; i < 200; ++i) {
    const double x = 0.5 * (lo + hi);
    const double f = kGasConstant * t * std::log(x / (1.0 - x)) + W * (1.0 - 2.0 * x);
    (f > 0.0 ? hi : lo) = x;
  }
  return 0.5 * (lo + hi);
}

TEST_F(EngineRun, SymmetricBinaryLiquidUnmixesBelowItsCriticalTemperatureOnly) {
  const double W = 30000.0, tc = W / (2.0 * kGasConstant);
  const int si = componentOf("SiO2"), ti = componentOf("TiO2");
  // Puts the calibration back however the test ends.
  struct Saved {
    int si, ti;
    double w[3];
    ~Saved() {
      for (int k = 0; k < 3; ++k) changeParamLiq(k, si, ti, w[k]);
    }
  } const saved{si, ti, {outputParamLiq(0, si, ti), outputParamLiq(1, si, ti), outputParamLiq(2, si, ti)}};
  ASSERT_EQ(changeParamLiq(0, si, ti, W), 1);
  changeParamLiq(1, si, ti, 0.0);
  changeParamLiq(2, si, ti, 0.0);
  for (double t : {tc - 300.0, tc + 100.0}) {
    build(t, 1000.0, {{"SiO2", 0.45}, {"TiO2", 0.55}}, {}, {}, 2);
    ASSERT_EQ(run(), STATUS_RUN_OK) << t;
    expectMassBalance();
    if (t > tc) {
      EXPECT_EQ(state->nLiquids, 1);
      continue;
    }
    ASSERT_EQ(state->nLiquids, 2);
    const double xb = binodal(W, t);
    std::vector<double> xt;
    for (int l = 0; l < 2; ++l) {
      const double* m = state->liquidComp[l].data();
      xt.push_back(m[ti] / (m[si] + m[ti]));
    }
    std::sort(xt.begin(), xt.end());
    EXPECT_NEAR(xt[0], xb, 1e-5);
    EXPECT_NEAR(xt[1], 1.0 - xb, 1e-5);
  }
}

TEST_F(EngineRun, LiquidusSearchBracketsAndConverges) {
  const int rutile = rowOf("rutile", ROW_PHASE);
  build(1473.15, 1000.0, {{"CaSiO3", 0.5}, {"TiO2", 0.5}, {"Mg2SiO4", 0.2}}, {}, {rutile});
  int calls = 0;
  while (!liquidus()) ASSERT_LT(++calls, 10000);
  ASSERT_EQ(zarvoStatus, STATUS_LIQUIDUS_FOUND);
  const double tl = state->T;
  test::expectLiquidusAt(*state, tl);
}

TEST_F(EngineRun, LiquidusBoundsEndTheSearch) {
  struct Case {
    double t;
    std::vector<int> allowed;
    int status;
    double tEnd;
  };
  const int rutile = rowOf("rutile", ROW_PHASE);
  // Nothing allowed: nothing ever saturates and every move goes down; the
  // bound ends the search on the first move (540 K) or on a later one (1000 K).
  const std::vector<Case> cases = {{540.0, {}, STATUS_LIQUIDUS_MIN_T, 490.0}, {1000.0, {}, STATUS_LIQUIDUS_MIN_T, 450.0}};
  for (const Case& c : cases) {
    build(c.t, 1000.0, {{"CaSiO3", 0.05}, {"TiO2", 0.9}}, {}, c.allowed);
    int calls = 0;
    while (!liquidus()) ASSERT_LT(++calls, 10000);
    EXPECT_EQ(zarvoStatus, c.status);
    EXPECT_DOUBLE_EQ(state->T, c.tEnd);
  }
  build(1473.15, 1000.0, {{"CaSiO3", 0.5}}, {{rutile, 0.1}}, {rutile});
  state->solidMass = 8.0;
  EXPECT_EQ(liquidus(), 1);
  EXPECT_EQ(zarvoStatus, STATUS_LIQUIDUS_SOLIDS);
  EXPECT_EQ(state->T, 1473.15);
}

// With the pyroxene models themselves: the norm's pyroxenes hold negative
// end members (diopside against hedenbergite) that an ideal stand-in, which
// admits no negative amount, would refuse, and so would the norm.
TEST_F(EngineRun, NormBuildsAnAdmissibleBalancedAssemblage) {
  struct Rock {
    const char* name;
    double p;
    std::vector<std::pair<const char*, double>> grams;
  };
  const std::vector<Rock> rocks = {
      {"basalt", 1000.0, {{"SiO2", 48.7}, {"TiO2", 1.0}, {"Al2O3", 17.6}, {"Fe2O3", 0.9}, {"FeO", 7.6}, {"MgO", 9.1},
                          {"CaO", 12.5}, {"Na2O", 2.6}}},
      {"rhyolite", 1000.0, {{"SiO2", 77.0}, {"TiO2", 0.1}, {"Al2O3", 12.5}, {"Fe2O3", 0.3}, {"FeO", 0.7}, {"MgO", 0.1},
                            {"CaO", 0.6}, {"Na2O", 3.8}, {"K2O", 4.9}}},
      {"peridotite", 15000.0, {{"SiO2", 45.0}, {"TiO2", 0.2}, {"Al2O3", 4.4}, {"Fe2O3", 0.5}, {"FeO", 7.6}, {"MgO", 38.0},
                               {"CaO", 3.5}, {"Na2O", 0.3}}},
  };
  std::vector<int> all;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE) all.push_back(k);
  for (const Rock& rock : rocks) {
    build(1273.15, rock.p, {}, {}, all);
    for (auto [label, g] : rock.grams) {
      const int o = test::oxideOf(label);
      state->bulkComp[static_cast<std::size_t>(o)] = g / bulkSystem[o].mw;
    }
    ASSERT_EQ(kuvNorm(), 1) << rock.name;
    EXPECT_EQ(state->liquidMass, 0.0);
    EXPECT_EQ(state->nLiquids, 1);
    auto present = [&](const char* label) { return state->nSolidInstances[static_cast<std::size_t>(rowOf(label, ROW_PHASE))] > 0; };
    EXPECT_TRUE(present("clinopyroxene") && present("orthopyroxene")) << rock.name;
    EXPECT_EQ(present("plagioclase"), rock.p < 10000.0) << rock.name;
    EXPECT_EQ(present("spinel"), rock.p > 5000.0) << rock.name;
    // Every oxide but silica and magnesia (whose residues the norm reports)
    // is distributed exactly.
    const std::vector<double> ox = test::phaseOxides(*state);
    for (const char* label : {"TiO2", "Al2O3", "Fe2O3", "CaO", "Na2O", "K2O"}) {
      const int o = test::oxideOf(label);
      EXPECT_NEAR(ox[static_cast<std::size_t>(o)], state->bulkComp[static_cast<std::size_t>(o)], 1e-12) << rock.name << " " << label;
    }
  }
}

TEST_F(EngineRun, HostileInputsEndWithAFailureStatusWithinBudget) {
  struct Case {
    const char* name;
    double t, p;
    std::vector<std::pair<const char*, double>> liq;
  };
  const std::vector<Case> cases = {
      {"zero bulk", 1473.15, 1000.0, {}},
      {"zero temperature", 0.0, 1000.0, ferrobasalticMelt()},
      {"negative pressure", 1473.15, -5.0, ferrobasalticMelt()},
      // No liquid component holds MgO alone, nor does olivine.
      {"single oxide no phase holds", 1473.15, 1000.0, {{"Mg2SiO4", 0.5}, {"SiO2", -0.5}}},
      {"extreme temperature", 20000.0, 1000.0, ferrobasalticMelt()},
      {"below freezing", 272.15, 1000.0, ferrobasalticMelt()},
      {"extreme pressure", 1473.15, 1.0e6, ferrobasalticMelt()},
  };
  const int ol = rowOf("olivine", ROW_PHASE);
  for (const Case& c : cases) {
    build(c.t, c.p, c.liq, {}, {ol});
    testing::internal::CaptureStdout();
    const int status = run(5000);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, STATUS_REFUSED) << c.name;
    // Refused before any step: nothing was added or minimised.
    EXPECT_EQ(out.find("...Checking"), std::string::npos) << c.name << "\n" << out;
    EXPECT_NE(out.find("Aborting."), std::string::npos) << c.name << "\n" << out;
  }
}

}  // namespace
}  // namespace orv
