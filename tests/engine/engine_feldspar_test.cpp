// The feldspars and garnet in whole runs of the engine: a basalt crystallising
// plagioclase, a granite whose feldspar unmixes into two below the solidus,
// garnet in a basalt at 25 to 30 kbar, the activity-coefficient estimator of
// the feldspars against the least-squares estimator, and the subsolidus
// norm's feldspar. Every run balances mass to 1e-10 and ends with the present
// phases at zero affinity and the absent ones at non-negative affinity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/saturation_state.h"
#include "engine/subsolidus_norm.h"
#include "engine_fixture.h"
#include "engine_run_fixture.h"
#include "liquid/liquid.h"

namespace orv {
namespace {

using test::rowOf;
using Grams = std::vector<std::pair<const char*, double>>;

class EngineFeldspar : public test::EngineRunTest {
 protected:
  // Every phase row with a model, but those in `without`. Alkali feldspar,
  // which starts suppressed for want of its own end-member rows, is allowed:
  // these are its model's cases.
  static std::vector<int> modelledPhases(const std::vector<int>& without = {}) {
    const int afs = rowOf("alkali-feldspar", ROW_PHASE);
    std::vector<int> rows;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && (solids[k].included || k == afs) && phaseModelAvailable(k) &&
          std::find(without.begin(), without.end(), k) == without.end())
        rows.push_back(k);
    return rows;
  }
  void fillMelt(const Grams& grams) { test::fillLiquidFromOxides(state, grams); }
  int instances(int row) const { return state->nSolidInstances[static_cast<std::size_t>(row)]; }
  double moles(int row, int instance = 0) const { return state->solidComp[row][instance]; }
  // Relative potentials dG and zero flags of the end members of phase row k
  // against liquid 0, as the saturation state forms them.
  void relativePotentials(int k, std::vector<double>& dG, std::vector<int>& zero) const {
    std::vector<double> r(static_cast<std::size_t>(nlc)), mu(static_cast<std::size_t>(nlc));
    double* m = state->liquidComp[0].data();
    conLiq(2, 4, state->T, state->P, nullptr, m, r.data(), nullptr, nullptr, nullptr, nullptr);
    actLiq(2, state->T, state->P, r.data(), nullptr, mu.data(), nullptr, nullptr);
    for (int i = 0; i < nlc; ++i)
      if (m[i] != 0.0) mu[static_cast<std::size_t>(i)] += liquid[i].current.g;
    dG.assign(static_cast<std::size_t>(solids[k].na), 0.0);
    zero.assign(static_cast<std::size_t>(solids[k].na), 0);
    for (int e = 0; e < solids[k].na; ++e) {
      const SolidTableEntry& em = solids[k + 1 + e];
      double d = em.current.g;
      bool available = true;
      for (int i = 0; i < nlc; ++i) {
        const double nu = em.liqStoich[static_cast<std::size_t>(i)];
        if (nu != 0.0 && m[i] == 0.0) available = false;
        d -= nu * mu[static_cast<std::size_t>(i)];
      }
      dG[static_cast<std::size_t>(e)] = available ? d : 0.0;
      zero[static_cast<std::size_t>(e)] = available ? 0 : 1;
    }
  }
};

const Grams kGranite = {{"SiO2", 72.0}, {"TiO2", 0.3}, {"Al2O3", 14.0}, {"FeO", 2.0},
                        {"MgO", 0.5},   {"CaO", 1.5},  {"Na2O", 3.6},   {"K2O", 4.6}};

// Below their liquidus basaltic melts crystallise plagioclase at zero
// affinity, and the more calcic the melt, the more calcic its plagioclase.
// Alkali feldspar is left out: its anorthite and sanidine rows stand in with
// plagioclase's (docs/calibration.md), which makes it, with its own excess,
// the more stable calcic feldspar.
// In nature plagioclase is richer in calcium than its melt; with the data as
// sourced the model's is the poorer (An 0.62 against a liquid Ca/(Ca + Na) of
// 0.71 in the basalt example at 1250 C, An 0.80 against 0.88 in the aluminous
// basalt): its liquid holds sodium too weakly (albite melts 124 K above and
// anorthite 88 K below their observed melting points, experiments_test), a
// matter of the liquid's calibration, not asserted on here.
TEST_F(EngineFeldspar, BasaltsCrystallisePlagioclase) {
  const int pl = rowOf("plagioclase", ROW_PHASE);
  const Grams aluminousBasalt = {{"SiO2", 48.0}, {"Al2O3", 20.0}, {"CaO", 14.0},
                                 {"MgO", 9.0},   {"FeO", 6.0},    {"Na2O", 1.5}};
  struct Result {
    double an, liquidCa;
  };
  auto crystallise = [&](const char* melt, double tc) {
    build(tc + 273.15, 1000.0, {}, {}, modelledPhases({rowOf("alkali-feldspar", ROW_PHASE)}));
    if (std::string(melt) == "basalt example")
      test::fillMorb(state);
    else
      fillMelt(aluminousBasalt);
    Result out{NAN, NAN};
    EXPECT_EQ(run(), STATUS_RUN_OK) << melt << " " << tc;
    EXPECT_EQ(instances(pl), 1) << melt << " " << tc;
    EXPECT_GT(state->liquidMass, 0.0) << melt << " " << tc;
    if (instances(pl) == 0 || state->liquidMass == 0.0) return out;
    expectMassBalance();
    expectStableAssemblage(1.0);
    std::vector<double> ox(static_cast<std::size_t>(nc));
    liquidOxides(state->liquidComp[0].data(), ox.data());
    const double ca = ox[static_cast<std::size_t>(test::oxideOf("CaO"))],
                 na = 2.0 * ox[static_cast<std::size_t>(test::oxideOf("Na2O"))];
    out.an = moles(pl + 2) / (moles(pl + 1) + moles(pl + 2));
    out.liquidCa = ca / (ca + na);
    return out;
  };
  for (double tc : {1250.0, 1200.0}) {
    const Result basalt = crystallise("basalt example", tc), aluminous = crystallise("aluminous basalt", tc);
    EXPECT_GT(aluminous.liquidCa, basalt.liquidCa) << tc;
    EXPECT_GT(aluminous.an, basalt.an) << tc;
  }
}

// Two feldspars in a granite at 700 C, 2 kbar. Cooled from its melt, the
// granite crystallises completely, with a potassic and a sodic-calcic
// feldspar (which of the two phases takes which part follows from the
// stand-in rows of alkali feldspar), each end member at one chemical
// potential in both. Below the solidus the single ternary feldspar of the
// same granite unmixes into two, each end member again at one potential.
TEST_F(EngineFeldspar, GraniteHoldsTwoFeldspars) {
  const int afs = rowOf("alkali-feldspar", ROW_PHASE), pl = rowOf("plagioclase", ROW_PHASE),
            qz = rowOf("quartz", ROW_PHASE);
  // mu_i = G_i + mu_mix_i of end member i of instance j of phase row k.
  auto potentials = [&](int k, int j) {
    std::vector<double> m = {moles(k + 1, j), moles(k + 2, j), moles(k + 3, j)}, r(2), mu(3);
    solids[k].ops.con(2, 4, state->T, state->P, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    solids[k].ops.act(2, state->T, state->P, r.data(), nullptr, mu.data(), nullptr);
    for (int e = 0; e < 3; ++e) mu[static_cast<std::size_t>(e)] += solids[k + 1 + e].current.g;
    return std::pair{mu, 1.0 - r[0] - r[1]};
  };
  auto expectTwoFeldspars = [&](int k0, int j0, int k1, int j1) {
    const auto [mu0, san0] = potentials(k0, j0);
    const auto [mu1, san1] = potentials(k1, j1);
    EXPECT_GT(std::max(san0, san1), 0.4);
    EXPECT_LT(std::min(san0, san1), 0.1);
    for (int e = 0; e < 3; ++e) EXPECT_NEAR(mu0[static_cast<std::size_t>(e)], mu1[static_cast<std::size_t>(e)], 1.0) << e;
  };
  // The rhombohedral oxide is left out: with it the minimisation fails as the
  // last of the liquid goes (the engine ends with STATUS_QUAD_ITER).
  build(973.15, 2000.0, {}, {}, modelledPhases({rowOf("rhm-oxide", ROW_PHASE)}));
  fillMelt(kGranite);
  ASSERT_EQ(run(), STATUS_RUN_OK);
  ASSERT_EQ(instances(pl), 1);
  ASSERT_EQ(instances(afs), 1);
  expectMassBalance();
  expectStableAssemblage(1.0);
  expectTwoFeldspars(pl, 0, afs, 0);

  // The feldspar of the granite's norm (albite 1.8 Na2O, sanidine K2O,
  // anorthite the CaO) as one alkali feldspar, with quartz; no liquid.
  const double na2o = 3.6 / bulkSystem[test::oxideOf("Na2O")].mw, k2o = 4.6 / bulkSystem[test::oxideOf("K2O")].mw,
               cao = 1.5 / bulkSystem[test::oxideOf("CaO")].mw;
  build(973.15, 2000.0, {}, {{afs + 1, 2.0 * na2o}, {afs + 2, cao}, {afs + 3, 2.0 * k2o}, {qz, 1.0}}, {afs, qz}, 0);
  state->solidsAllowed[static_cast<std::size_t>(phaseNumberOf(afs))] = 2;
  ASSERT_EQ(run(), STATUS_RUN_OK);
  ASSERT_EQ(instances(afs), 2);
  EXPECT_EQ(instances(qz), 1);
  expectMassBalance();
  expectTwoFeldspars(afs, 0, afs, 1);
}

// A basalt at 25 and 30 kbar crystallises garnet.
TEST_F(EngineFeldspar, BasaltAtHighPressureCrystallisesGarnet) {
  const int gt = rowOf("garnet", ROW_PHASE);
  for (double p : {25000.0, 30000.0}) {
    build(1573.15, p, {}, {}, modelledPhases());
    test::fillMorb(state);
    ASSERT_EQ(run(), STATUS_RUN_OK) << p;
    ASSERT_EQ(instances(gt), 1) << p;
    // Pyrope, grossular and almandine all take part.
    for (int e = 1; e <= 3; ++e) EXPECT_GT(moles(gt + e), 0.1 * moles(gt)) << p << " " << solids[gt + e].label;
    expectMassBalance();
    expectStableAssemblage(1.0);
  }
}

// The feldspars are first estimated by the activity-coefficient iteration;
// where it converges it finds the least-squares estimator's affinity and
// saturating composition, for absent feldspars against melts of basalt,
// andesite and granite above their liquidus or on it.
TEST_F(EngineFeldspar, FeldsparEstimatorAgreesWithLeastSquares) {
  const Grams andesite = {{"SiO2", 59.0}, {"Al2O3", 17.0}, {"FeO", 6.0}, {"MgO", 4.0},
                          {"CaO", 7.0},   {"Na2O", 3.5},   {"K2O", 1.2}};
  struct Case {
    const char* rock;
    double tc;
  };
  int compared = 0;
  for (const Case& c : {Case{"basalt", 1400.0}, Case{"andesite", 1400.0}, Case{"granite", 1400.0}, Case{"granite", 1300.0}}) {
    const std::string rock = c.rock;
    build(c.tc + 273.15, 2000.0, {}, {}, modelledPhases());
    if (rock == "basalt")
      test::fillMorb(state);
    else
      fillMelt(rock == "andesite" ? andesite : kGranite);
    ASSERT_EQ(run(), STATUS_RUN_OK) << rock;
    for (const char* label : {"plagioclase", "alkali-feldspar"}) {
      const int k = rowOf(label, ROW_PHASE);
      ASSERT_EQ(solids[k].traits.estimator, ESTIMATE_ITERATION) << label;
      if (instances(k) > 0) continue;
      std::vector<double> dG;
      std::vector<int> zero;
      relativePotentials(k, dG, zero);
      std::vector<int> zero2 = zero;
      double aIter = 0.0, aLsq = 0.0;
      std::vector<double> rIter(3, 0.0), rLsq(3, 0.0);
      ASSERT_EQ(getAffinityAndCompositionGeneric(state->T, state->P, k, zero.data(), dG.data(), &aIter, rIter.data()), 1)
          << rock << " " << label;
      ASSERT_EQ(getAffinityAndComposition(state->T, state->P, k, zero2.data(), dG.data(), &aLsq, rLsq.data()), 1)
          << rock << " " << label;
      // The iteration stops when its affinity moves by less than 0.1 J; at
      // the saturating composition the affinity is stationary, so the
      // composition is as close as 0.1 J allows along a curvature of a few
      // R T per unit of r.
      EXPECT_NEAR(aIter, aLsq, 0.5) << rock << " " << label;
      for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(rIter[static_cast<std::size_t>(i)], rLsq[static_cast<std::size_t>(i)], 5e-3) << rock << " " << label;
      ++compared;
    }
  }
  EXPECT_GE(compared, 6);
}

// The norm places the feldspar as plagioclase: albite 1.8 Na2O, sanidine all
// the potassium (2 K2O), and anorthite 0.64 of the alumina left after albite,
// sanidine and the pyroxenes' jadeite (Al2O3 - Na2O - K2O without spinel), an admissible
// plagioclase; K2O brings plagioclase in at any pressure. With the pyroxenes
// every norm is admissible throughout, the rhyolite's too: its aluminous
// pyroxene end members draw more lime than anorthite leaves, and the
// clinopyroxene's calcic end members, negative then, go to orthopyroxene.
TEST_F(EngineFeldspar, NormPlacesTheFeldsparAsPlagioclase) {
  const int pl = rowOf("plagioclase", ROW_PHASE);
  std::vector<int> all;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE) all.push_back(k);
  struct Rock {
    const char* name;
    double p;
    Grams grams;
    bool spinel;
  };
  const Rock rocks[] = {
      {"basalt", 1000.0, {{"SiO2", 49.5}, {"TiO2", 1.5}, {"Al2O3", 16.0}, {"Fe2O3", 1.5}, {"FeO", 8.5}, {"MgO", 8.0},
                          {"CaO", 11.0}, {"Na2O", 2.8}, {"K2O", 0.5}}, false},
      {"rhyolite", 1000.0, {{"SiO2", 76.0}, {"TiO2", 0.1}, {"Al2O3", 12.5}, {"Fe2O3", 0.4}, {"FeO", 0.8}, {"MgO", 0.1},
                            {"CaO", 0.7}, {"Na2O", 3.6}, {"K2O", 4.6}}, false},
      {"peridotite", 15000.0, {{"SiO2", 45.0}, {"TiO2", 0.2}, {"Al2O3", 4.4}, {"Fe2O3", 0.5}, {"FeO", 7.6}, {"MgO", 38.0},
                               {"CaO", 3.5}, {"Na2O", 0.3}, {"K2O", 0.03}}, true},
  };
  for (const Rock& rock : rocks) {
    const std::string name = rock.name;
    build(1273.15, rock.p, {}, {}, all);
    for (auto [label, g] : rock.grams) {
      const int o = test::oxideOf(label);
      state->bulkComp[static_cast<std::size_t>(o)] = g / bulkSystem[o].mw;
    }
    const auto ox = [&](const char* label) { return state->bulkComp[static_cast<std::size_t>(test::oxideOf(label))]; };
    ::testing::internal::CaptureStdout();
    const int result = kuvNorm();
    const std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 1) << name;
    ASSERT_EQ(instances(pl), 1) << name;
    EXPECT_EQ(said.find("Adding feldspar to handle K2O.") != std::string::npos, rock.p >= 10000.0) << said;
    EXPECT_NEAR(moles(pl + 1), 1.8 * ox("Na2O"), 1e-15) << name;
    EXPECT_NEAR(moles(pl + 3), 2.0 * ox("K2O"), 1e-15) << name;
    if (!rock.spinel)
      EXPECT_NEAR(moles(pl + 2), 0.64 * (ox("Al2O3") - ox("Na2O") - ox("K2O")), 1e-14) << name;
    EXPECT_NEAR(moles(pl), moles(pl + 1) + moles(pl + 2) + moles(pl + 3), 1e-15) << name;
    std::vector<double> m = {moles(pl + 1), moles(pl + 2), moles(pl + 3)}, r(2);
    solids[pl].ops.con(2, 4, state->T, state->P, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(solids[pl].ops.test(16, state->T, state->P, 0, 0, nullptr, nullptr, r.data(), nullptr), 1) << name;
    // Every solution of the norm admissible, the peraluminous rhyolite's too.
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE || instances(k) == 0 || solids[k].na < 2) continue;
      std::vector<double> mk;
      for (int e = 0; e < solids[k].na; ++e) mk.push_back(moles(k + 1 + e));
      const bool admissible = solids[k].ops.test(32, state->T, state->P, 0, 0, nullptr, nullptr, nullptr, mk.data()) != 0;
      EXPECT_TRUE(admissible) << name << " " << solids[k].label;
      EXPECT_EQ(said.find(std::string("Norm: the composition of ") + solids[k].label), std::string::npos) << said;
    }
  }
}

}  // namespace
}  // namespace orv
