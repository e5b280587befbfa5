// Published melting experiments run through the engine. Each case is a bulk
// composition at the pressure and oxygen fugacity of the experiment; the
// engine finds its liquidus, names the first phase and, 10 K below it (or
// below that in steps of 10 K until olivine has joined), gives the olivine
// and the Fe-Mg exchange coefficient Kd = (Fe/Mg) olivine /
// (Fe2+/Mg) liquid. The table printed is the model against each experiment.
// Each value is held to its observation within the tolerance of the
// calibration's constraint table (tools/calibration/constraints.tsv): twice
// the observation's uncertainty and the table's allowance for the model's
// unfitted parts combined; where the model is known to fall short (the table
// marks the line out of reach), as far as its stated value on that side
// (published_experiments.h).
//
// Observations are those of the publications named; values cited from memory
// say so and carry their uncertainty. A pyroxene or feldspar an experiment
// would form first is reported, not asserted on: the feldspars' calibration
// stands in part on estimates (docs/calibration.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "constraint_table.h"
#include "engine/engine_state.h"
#include "engine/liquidus.h"
#include "engine/saturation_state.h"
#include "engine/tovrin.h"
#include "engine_fixture.h"
#include "experiment_runs.h"
#include "liquid/liquid.h"
#include "phases/register_phases.h"
#include "published_experiments.h"

namespace orv {
namespace {

using test::crystalAffinity;
using test::crystalMeltingPoint;
using test::engineLiquidus;
using test::equilibrateAt;
using test::Experiment;
using test::ExperimentResult;
using test::oxideOf;
using test::rowOf;
using test::settingOf;

using ModelResult = ExperimentResult;

class Experiments : public test::EngineStateTest {
 protected:
  Experiments() : EngineStateTest(1673.15, 1.0) {}
  static void SetUpTestSuite() {
    test::fixCalculationModeFromEnvironment(1);
    registerPhaseModels();
  }

  double findLiquidus(const Experiment& e) { return engineLiquidus(state, settingOf(e)); }
  ModelResult model(const Experiment& e) { return test::runExperiment(state, e); }
};

TEST_F(Experiments, TheModelAgainstPublishedExperiments) {
  const test::ConstraintTable table = test::readConstraintTable(ORV_CALIBRATION_DIR);
  ASSERT_EQ(table.error, "");
  std::string error;
  std::vector<ModelResult> results;
  const std::vector<test::ExperimentCheck> checks = test::publishedExperimentChecks(table, &error, &results);
  ASSERT_EQ(error, "");
  const std::vector<Experiment>& experiments = test::publishedExperiments();
  std::printf("\n%-22s %7s %-5s %11s %-9s %6s %6s %6s\n", "experiment", "P (bar)", "fO2", "model C", "first",
              "Mg# ol", "Mg# liq", "Kd");
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Experiment& e = experiments[i];
    const ModelResult& m = results[i];
    const char* fo2 = e.fo2Path == FO2_QFM ? "QFM" : e.fo2Path == FO2_IW ? "IW" : "none";
    std::printf("%-22s %7.0f %-5s %11.1f %-9s %6.3f %6.3f %6.3f\n    observed: %s\n", e.name, e.pBar, fo2,
                m.liquidusC, m.firstPhase.c_str(), m.olivineMg, m.liquidMg, m.kd, e.observed);
  }
  std::printf("\n%-44s %9s %21s  %s\n", "value", "model", "asserted within", "from");
  for (const test::ExperimentCheck& k : checks)
    std::printf("%-44s %9.4g [%9.4g, %9.4g]  %s%s\n", k.what.c_str(), k.model, k.low, k.high, k.basis.c_str(),
                k.passes() ? "" : "  *");
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Experiment& e = experiments[i];
    const ModelResult& m = results[i];
    ASSERT_EQ(m.status, STATUS_LIQUIDUS_FOUND) << e.name;
    if (e.olivineOnly) EXPECT_EQ(m.firstPhase, "olivine") << e.name;
    // Fayalite melts 670 K below forsterite: olivine grows richer in Mg than
    // its liquid.
    const bool iron =
        std::any_of(e.bulk.begin(), e.bulk.end(), [](const auto& o) { return std::strcmp(o.first, "FeO") == 0; });
    if (iron) {
      ASSERT_FALSE(std::isnan(m.kd)) << e.name;
      EXPECT_GT(m.olivineMg, m.liquidMg) << e.name;
    }
  }
  for (const test::ExperimentCheck& k : checks)
    EXPECT_TRUE(k.passes()) << k.what << ": model " << k.model << ", asserted within [" << k.low << ", " << k.high
                            << "] (" << k.basis << ")";
}

// Pure forsterite melts where its liquid row says, and its melting curve
// leaves 1 bar with the Clapeyron slope of the liquid and crystal volumes:
// dT/dP = (V liquid - V forsterite) / sfus.
TEST_F(Experiments, ForsteriteMeltsAtItsFusionTemperatureWithTheClapeyronSlope) {
  Experiment e = test::publishedExperiments()[0];
  const double t1 = findLiquidus(e);
  const int mg2sio4 = test::componentOf("Mg2SiO4");
  const LiquidComponent& c = liquid[mg2sio4];
  EXPECT_NEAR(t1, c.liquidEos.tfus, 0.2);
  e.pBar = 2000.0;
  const double t2 = findLiquidus(e);
  ThermoData l, s, cache = c.fusionCache;
  gibbs(c.label, &c.reference, &c.liquidEos, &cache, &l, c.liquidEos.tfus, 1.0);
  const int fo = rowOf("forsterite", ROW_ENDMEMBER);
  gibbs(solids[fo].label, &solids[fo].reference, nullptr, nullptr, &s, c.liquidEos.tfus, 1.0);
  const double slope = (l.v - s.v) / (l.s - s.s);
  EXPECT_GT(slope, 0.0);
  EXPECT_NEAR((t2 - t1) / 1999.0, slope, 0.05 * slope);
}

// A crystal melting to a liquid of its own composition needs no solution
// model, only the end member's standard state: its melting point is where
// its Gibbs energy meets the liquid's. This reaches the rows of the
// components that the pyroxenes and feldspars will draw on. Compositions
// whose liquid needs a negative amount of SiO2 (melilites, perovskite) lie
// outside the liquid model and are left out. The melting points are held to
// their lines in TheModelAgainstPublishedExperiments; here each crystal's
// affinity at its observed melting point, per formula unit.
TEST_F(Experiments, EndMembersMeltNearTheirPublishedMeltingPoints) {
  const test::ConstraintTable table = test::readConstraintTable(ORV_CALIBRATION_DIR);
  ASSERT_EQ(table.error, "");
  std::printf("\n%-10s %11s %9s %14s  %s\n", "crystal", "observed C", "model C", "A at obs (kJ)", "source");
  for (const test::EndMemberMelting& c : test::endMemberMeltings()) {
    const int row = test::endMemberRow(c.phase, c.label);
    ASSERT_GE(row, 0) << c.label;
    const auto line = std::find_if(table.lines.begin(), table.lines.end(),
                                   [&](const test::ConstraintLine& l) { return l.id == c.line; });
    ASSERT_NE(line, table.lines.end()) << c.line;
    const double tm = crystalMeltingPoint(row, 1.0);
    ASSERT_FALSE(std::isnan(tm)) << c.label;
    const double atObserved = crystalAffinity(row, line->observed + 273.15, 1.0);
    ASSERT_FALSE(std::isnan(atObserved)) << c.label;
    std::printf("%-10s %11.1f %9.1f %14.1f  %s\n", c.label, line->observed, tm - 273.15, atObserved / 1000.0,
                line->source.c_str());
  }
}

// Affinity (J per formula unit) of an end member against a liquid of the given
// oxide moles at t and 1 bar: positive where the liquid is supersaturated in it.
double endMemberAffinity(const char* phase, const char* label, const std::vector<std::pair<const char*, double>>& oxides,
                         double t) {
  const int row = test::endMemberRow(phase, label);
  EXPECT_GE(row, 0) << label;
  std::vector<double> m(static_cast<std::size_t>(nlc), 0.0), r(static_cast<std::size_t>(nlc)),
      mu(static_cast<std::size_t>(nlc));
  for (auto [oxide, n] : oxides) {
    const int o = oxideOf(oxide);
    for (int j = 0; j < nlc; ++j) m[static_cast<std::size_t>(j)] += n * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
  }
  conLiq(2, 4, t, 1.0, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  test::refreshAll(t, 1.0);
  actLiq(2, t, 1.0, r.data(), nullptr, mu.data(), nullptr, nullptr);
  double a = 0.0;
  for (int i = 0; i < nlc; ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    a += solids[row].liqStoich[u] * (mu[u] + liquid[i].current.g);
  }
  return a - solids[row].current.g;
}

// Na-leucite is no phase of the nepheline-silica join at 1 bar (Greig and
// Barth 1938; Schairer and Bowen 1956): albite melts congruently at 1118 C
// and nepheline-albite and albite-tridymite are eutectics near 1068 and
// 1062 C (cited from memory, +- 10 K). No liquid of the join saturates in
// it at those temperatures: NaAlSi2O6 (between nepheline and albite), albite,
// and Ab70Q30 (by weight, near the silica-side eutectic).
TEST_F(Experiments, NaLeuciteSaturatesNoLiquidOfTheNephelineSilicaJoin) {
  struct Point {
    const char* name;
    std::vector<std::pair<const char*, double>> oxides;  // moles
    double tC;
  };
  const Point points[] = {
      {"NaAlSi2O6", {{"Na2O", 0.5}, {"Al2O3", 0.5}, {"SiO2", 2.0}}, 1068.0},
      {"albite", {{"Na2O", 0.5}, {"Al2O3", 0.5}, {"SiO2", 3.0}}, 1118.0},
      {"Ab70Q30 (wt)", {{"Na2O", 0.1335}, {"Al2O3", 0.1335}, {"SiO2", 0.8007 + 0.4993}}, 1062.0},
  };
  std::printf("\nna-leucite against liquids of the nepheline-silica join at 1 bar:\n");
  for (const Point& p : points) {
    const double a = endMemberAffinity("leucite", "na-leucite", p.oxides, p.tC + 273.15);
    std::printf("  %-14s %6.0f C: affinity %+.0f J\n", p.name, p.tC, a);
    EXPECT_LT(a, 0.0) << p.name;
  }
}

// The liquid's Ca3(PO4)2 has no calorimetric fusion; the entropy of fusion
// derived for it put whitlockite's saturation where apatite saturates
// (Harrison and Watson 1984, ln D = (8400 + (SiO2 - 0.5) 26400) / T - 3.1 -
// 12.4 (SiO2 - 0.5), cited from memory): an andesite liquid (AGV-1, cited from
// memory) holding 0.726 g of P2O5 per 96.94 g of its other oxides at 1050 C
// (and 1 bar). With the derived fusion (the centre of its prior in
// tools/calibration/parameters.tsv; phosphates.py takes this affinity) the
// affinity there is zero; the fit to the constraint table, which holds this
// and three more saturation points, then moved sfus and tfus inside their
// priors (the shipped affinity is printed; the table's lines assert it).
TEST_F(Experiments, PhosphateSaturatesWhereHarrisonAndWatsonPutIt) {
  const std::vector<std::pair<const char*, double>> grams = {
      {"SiO2", 59.0}, {"TiO2", 1.05}, {"Al2O3", 17.1}, {"FeO", 6.1}, {"MnO", 0.09},
      {"MgO", 1.5},   {"CaO", 4.9},   {"Na2O", 4.3},   {"K2O", 2.9}, {"P2O5", 0.72567}};
  std::vector<std::pair<const char*, double>> moles;
  for (auto [oxide, g] : grams) moles.emplace_back(oxide, g / bulkSystem[oxideOf(oxide)].mw);
  LiquidComponent& c = liquid[test::componentOf("Ca3(PO4)2")];
  const LiquidEosRef shipped = c.liquidEos;
  const double fitted = endMemberAffinity("whitlockite", "whitlockite", moles, 1323.15);
  c.liquidEos.sfus = 17.81426649;
  c.liquidEos.tfus = 2029.0;
  c.fusionCache = ThermoData{};
  const double derived = endMemberAffinity("whitlockite", "whitlockite", moles, 1323.15);
  c.liquidEos = shipped;
  c.fusionCache = ThermoData{};
  std::printf("\nwhitlockite against the andesite liquid at its phosphate saturation, 1050 C: affinity %+.1f J with "
              "the derived fusion (sfus 17.8143 J/K, tfus 2029 K), %+.1f J with the fitted (sfus %.4f J/K, tfus "
              "%.2f K)\n", derived, fitted, shipped.sfus, shipped.tfus);
  EXPECT_NEAR(derived, 0.0, 50.0);
  // The pure liquid against the crystal with the fitted fusion: its heat
  // capacity, the oxides' sum, exceeds whitlockite's, so below the fusion
  // temperature the liquid first lies above the crystal and then, further
  // down, below it (README, known limits).
  const int row = test::endMemberRow("whitlockite", "whitlockite");
  for (double p : {1.0, 1000.0}) {
    double lo = 900.0, hi = 1600.0;  // C: the crystal above the liquid at lo, below it at hi
    ASSERT_GT(crystalAffinity(row, lo + 273.15, p), 0.0);
    ASSERT_LT(crystalAffinity(row, hi + 273.15, p), 0.0);
    while (hi - lo > 0.01) (crystalAffinity(row, 0.5 * (lo + hi) + 273.15, p) > 0.0 ? lo : hi) = 0.5 * (lo + hi);
    std::printf("pure Ca3(PO4)2 liquid at %.0f bar: below whitlockite under %.1f C (%.1f kJ below at 1000 C, %.1f kJ "
                "at 700 C)\n", p, lo, crystalAffinity(row, 1273.15, p) / 1000.0, crystalAffinity(row, 973.15, p) / 1000.0);
  }
}

// Each feldspar model's end members stand in its own frame: at the published
// two-feldspar tie line the rows are derived from (plagioclase Ab70 An27 Or3
// with alkali feldspar Ab35 An2 Or63 at 800 C and 1 kbar), anorthite and
// sanidine have equal chemical potentials in the two phases, and albite,
// whose row the two share, nearly so (the two excess models against the
// pair). With the rows of one frame in both, the phases swapped their parts.
TEST_F(Experiments, FeldsparsShareTheirPotentialsAtThePublishedTieLine) {
  const double t = 1073.15, p = 1000.0;
  test::refreshAll(t, p);
  auto potentials = [&](const char* phase, double ab, double an) {
    const int k = rowOf(phase, ROW_PHASE);
    double r[2] = {ab, an}, mu[3];
    solids[k].ops.act(2, t, p, r, nullptr, mu, nullptr);
    for (int i = 0; i < 3; ++i) mu[i] += solids[k + 1 + i].current.g;
    return std::vector<double>(mu, mu + 3);
  };
  const std::vector<double> plg = potentials("plagioclase", 0.70, 0.27), afs = potentials("alkali-feldspar", 0.35, 0.02);
  std::printf("\nmu(alkali feldspar) - mu(plagioclase) at the tie line: albite %+.1f J, anorthite %+.1f J, "
              "sanidine %+.1f J\n", afs[0] - plg[0], afs[1] - plg[1], afs[2] - plg[2]);
  EXPECT_NEAR(afs[1], plg[1], 1.0);
  EXPECT_NEAR(afs[2], plg[2], 1.0);
  EXPECT_NEAR(afs[0], plg[0], 500.0);
}

// ------------------------------------------------------- rocks and pure phases

// A whole equilibrium of the engine: every solid present with its mass, the
// liquid's mass and oxides.
struct Assemblage {
  int status = -1;
  double liquidGrams = 0.0, solidGrams = 0.0;
  std::vector<std::pair<std::string, double>> solids;  // phase, grams
  std::vector<double> liquidOxides;                     // moles
  double grams(const char* phase) const {
    double g = 0.0;
    for (const auto& [name, m] : solids)
      if (name == phase) g += m;
    return g;
  }
  double liquidWt(const char* oxide) const {
    const int o = oxideOf(oxide);
    double total = 0.0;
    for (int k = 0; k < nc; ++k) total += liquidOxides[static_cast<std::size_t>(k)] * bulkSystem[k].mw;
    return 100.0 * liquidOxides[static_cast<std::size_t>(o)] * bulkSystem[o].mw / total;
  }
  // All iron of the liquid as FeO (wt %): FeO + 2 FeO per Fe2O3.
  double liquidFeOStar() const {
    const double fe2o3 = liquidWt("Fe2O3") * 2.0 * bulkSystem[oxideOf("FeO")].mw / bulkSystem[oxideOf("Fe2O3")].mw;
    return liquidWt("FeO") + fe2o3;
  }
  // Cation fraction Ca/(Ca + Na) of the liquid.
  double liquidCa() const {
    const double ca = liquidOxides[static_cast<std::size_t>(oxideOf("CaO"))];
    const double na = 2.0 * liquidOxides[static_cast<std::size_t>(oxideOf("Na2O"))];
    return ca / (ca + na);
  }
};

class Rocks : public Experiments {
 protected:
  Assemblage read() const {
    Assemblage a;
    a.status = zarvoStatus;
    a.liquidGrams = state->liquidMass;
    a.liquidOxides.assign(static_cast<std::size_t>(nc), 0.0);
    liquidOxides(state->liquidComp[0].data(), a.liquidOxides.data());
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE) continue;
      for (int i = 0; i < state->nSolidInstances[static_cast<std::size_t>(k)]; ++i) {
        double g = 0.0;
        if (solids[k].na == 1) {
          g = state->solidComp[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] * solids[k].mw;
        } else {
          for (int j = 1; j <= solids[k].na; ++j)
            g += state->solidComp[static_cast<std::size_t>(k + j)][static_cast<std::size_t>(i)] * solids[k + j].mw;
        }
        a.solids.emplace_back(solids[k].label, g);
        a.solidGrams += g;
      }
    }
    return a;
  }
  Assemblage equilibrate(const Experiment& e, double tC) {
    equilibrateAt(state, settingOf(e), tC + 273.15);
    return read();
  }
  // An:Ab:Or of the plagioclase present (mole fractions of its end members).
  double plagioclaseAn() const {
    const int plg = rowOf("plagioclase", ROW_PHASE);
    if (state->nSolidInstances[static_cast<std::size_t>(plg)] == 0) return NAN;
    const double ab = state->solidComp[static_cast<std::size_t>(plg + 1)][0],
                 an = state->solidComp[static_cast<std::size_t>(plg + 2)][0],
                 or_ = state->solidComp[static_cast<std::size_t>(plg + 3)][0];
    return an / (ab + an + or_);
  }
  // Ab:An:Or of each feldspar instance present.
  std::string feldspars() const {
    std::string s;
    for (const char* phase : {"plagioclase", "alkali-feldspar"}) {
      const int k = rowOf(phase, ROW_PHASE);
      for (int i = 0; i < state->nSolidInstances[static_cast<std::size_t>(k)]; ++i) {
        const auto at = [&](int j) { return state->solidComp[static_cast<std::size_t>(k + j)][static_cast<std::size_t>(i)]; };
        const double n = at(1) + at(2) + at(3);
        char buf[96];
        std::snprintf(buf, sizeof buf, "; %s Ab %.2f An %.2f Or %.2f", phase, at(1) / n, at(2) / n, at(3) / n);
        s += buf;
      }
    }
    return s;
  }
  static std::string list(const Assemblage& a) {
    std::string s;
    for (const auto& [name, g] : a.solids) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%s%s %.2f g", s.empty() ? "" : ", ", name.c_str(), g);
      s += buf;
    }
    return s.empty() ? "none" : s;
  }
};

const Experiment kBasalt = {"MORB glass VG-2", "the README's example",
                            {{"SiO2", 50.81}, {"TiO2", 1.85}, {"Al2O3", 14.06}, {"FeO", 11.84}, {"MnO", 0.22},
                             {"MgO", 6.71}, {"CaO", 11.12}, {"Na2O", 2.62}, {"K2O", 0.19}, {"P2O5", 0.20}},
                            false, 1.0, FO2_QFM, false};
// 10 g of water on 100 g of anhydrous rhyolite: saturated at 2 kbar (about 6
// wt% dissolves there).
const Experiment kWetRhyolite = {"Rhyolite VG-568 + H2O", "the README's example, water-saturated",
                                 {{"SiO2", 76.71}, {"TiO2", 0.12}, {"Al2O3", 12.06}, {"FeO", 1.23}, {"MnO", 0.03},
                                  {"CaO", 0.50}, {"Na2O", 3.75}, {"K2O", 4.89}, {"H2O", 10.0}},
                                 false, 2000.0, FO2_QFM, false};

// The example rocks and the pure feldspars and diopside with every phase a
// new state allows (alkali feldspar as its row's flag says): the figures that
// docs/calibration.md gives before and after each change of data.
TEST_F(Rocks, ExampleRocksAndPurePhasesWithTheDefaultPhases) {
  std::printf("\nexample basalt VG-2, QFM:\n");
  for (double p : {1.0, 1000.0}) {
    Experiment e = kBasalt;
    e.pBar = p;
    const double tl = findLiquidus(e);
    ASSERT_FALSE(std::isnan(tl)) << p;
    const ModelResult m = model(e);
    const Assemblage a = equilibrate(e, tl - 273.15 - 10.0);
    std::printf("  %6.0f bar: liquidus %.1f C, %s first; 10 K below: %s; plagioclase An %.3f, liquid Ca/(Ca+Na) %.3f\n",
                p, tl - 273.15, m.firstPhase.c_str(), list(a).c_str(), plagioclaseAn(), a.liquidCa());
    // The basalt's feldspar is a calcic plagioclase, not alkali feldspar, more
    // calcic than its liquid (Ca-Na exchange coefficients of 1 to 2 in
    // anhydrous basalts; Sisson and Grove 1993, cited from memory).
    EXPECT_EQ(a.grams("alkali-feldspar"), 0.0) << p;
    EXPECT_GT(plagioclaseAn(), 0.5) << p;
    EXPECT_GT(plagioclaseAn(), a.liquidCa()) << p;
  }
  std::printf("pure phases at 1 bar:\n");
  const struct {
    const char* name;
    std::vector<std::pair<const char*, double>> moles;
    double observedC;
  } pure[] = {{"albite", {{"Na2O", 0.5}, {"Al2O3", 0.5}, {"SiO2", 3.0}}, 1118.0},
              {"anorthite", {{"CaO", 1.0}, {"Al2O3", 1.0}, {"SiO2", 2.0}}, 1553.0},
              {"diopside", {{"CaO", 1.0}, {"MgO", 1.0}, {"SiO2", 2.0}}, 1391.5},
              {"leucite", {{"K2O", 0.5}, {"Al2O3", 0.5}, {"SiO2", 2.0}}, 1686.0}};
  for (const auto& c : pure) {
    const Experiment e = {c.name, "", c.moles, true, 1.0, FO2_NONE, false};
    const ModelResult m = model(e);
    std::printf("  %-10s liquidus %.1f C (observed %.1f C), %s first\n", c.name, m.liquidusC, c.observedC,
                m.firstPhase.c_str());
    // Each melts congruently to a liquid of its own composition (leucite
    // near 1686 C, Schairer and Bowen 1955, cited from memory): its own
    // phase comes first, not another one through an estimated row.
    const std::string own = std::strcmp(c.name, "albite") == 0 || std::strcmp(c.name, "anorthite") == 0
                                ? "plagioclase"
                                : std::strcmp(c.name, "diopside") == 0 ? "clinopyroxene" : "leucite";
    EXPECT_TRUE(m.firstPhase == own || (own == "plagioclase" && m.firstPhase == "alkali-feldspar"))
        << c.name << " melts to " << m.firstPhase;
  }
  for (double t : {850.0, 800.0, 750.0, 700.0}) {
    const Assemblage r = equilibrate(kWetRhyolite, t);
    std::printf("rhyolite VG-568, water-saturated, %.0f C and 2 kbar: %.1f %% melt; %s%s\n", t,
                100.0 * r.liquidGrams / (r.liquidGrams + r.solidGrams - r.grams("fluid")), list(r).c_str(),
                feldspars().c_str());
    // A granite's feldspars: a potassic alkali feldspar, and a plagioclase
    // more calcic than it, with little Or.
    const int afs = rowOf("alkali-feldspar", ROW_PHASE), plg = rowOf("plagioclase", ROW_PHASE);
    auto fraction = [&](int k, int j) {
      const auto at = [&](int e) { return state->solidComp[static_cast<std::size_t>(k + e)][0]; };
      return at(j) / (at(1) + at(2) + at(3));
    };
    if (r.grams("plagioclase") > 0.0 || r.grams("alkali-feldspar") > 0.0) {
      ASSERT_GT(r.grams("alkali-feldspar"), 0.0) << t;
      EXPECT_GT(fraction(afs, 3), 0.5) << t;
    }
    if (r.grams("plagioclase") > 0.0) {
      EXPECT_GT(fraction(plg, 2), fraction(afs, 2)) << t;
      EXPECT_LT(fraction(plg, 3), 0.1) << t;
    }
  }
  // Fractional crystallisation at 1 bar in 10 K steps: where each phase first
  // saturates, and the liquid there (FeO*: all iron as FeO).
  std::printf("fractional crystallisation of the basalt at 1 bar, QFM:\n");
  Experiment e = kBasalt;
  const double tl = findLiquidus(e) - 273.15;
  double maxFeO = 0.0, maxFeOAt = NAN;
  std::set<std::string> seen;
  for (double t = std::floor(tl / 10.0) * 10.0; t >= 900.0; t -= 10.0) {
    const Assemblage a = equilibrate(e, t);
    if (a.status != STATUS_RUN_OK || a.liquidGrams <= 1e-3) break;
    if (a.liquidFeOStar() > maxFeO) maxFeO = a.liquidFeOStar(), maxFeOAt = t;
    for (const auto& [name, g] : a.solids) {
      if (!seen.insert(name).second) continue;
      std::printf("  %-14s from %.0f C: liquid %.1f wt%% SiO2, %.1f FeO*, %.2f P2O5, %.1f g left\n", name.c_str(), t,
                  a.liquidWt("SiO2"), a.liquidFeOStar(), a.liquidWt("P2O5"), a.liquidGrams);
      // A silica phase saturates only an evolved tholeiitic liquid (the
      // constraint table's vg2-si).
      if (name == "quartz" || name == "tridymite" || name == "cristobalite") EXPECT_GE(a.liquidWt("SiO2"), 63.0);
    }
    // The solids leave: the next step starts from this liquid alone.
    e.bulk.clear();
    e.moles = true;
    for (int k = 0; k < nc; ++k)
      if (a.liquidOxides[static_cast<std::size_t>(k)] > 0.0)
        e.bulk.emplace_back(bulkSystem[k].label, a.liquidOxides[static_cast<std::size_t>(k)]);
  }
  std::printf("  FeO* of the liquid peaks at %.1f wt%% at %.0f C\n", maxFeO, maxFeOAt);
}

}  // namespace
}  // namespace orv
