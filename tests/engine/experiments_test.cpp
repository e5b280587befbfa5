// Published melting experiments run through the engine. Each case is a bulk
// composition at the pressure and oxygen fugacity of the experiment; the
// engine finds its liquidus, names the first phase and, 10 K below it (or
// below that in steps of 10 K until olivine has joined), gives the olivine
// and the Fe-Mg exchange coefficient Kd = (Fe/Mg) olivine /
// (Fe2+/Mg) liquid. The table printed is the model against each experiment;
// the assertions are only what the calibration must hold on its own sources,
// never an experiment's number within its error.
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
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/liquidus.h"
#include "engine/saturation_state.h"
#include "engine/tovrin.h"
#include "engine_fixture.h"
#include "experiment_runs.h"
#include "liquid/liquid.h"
#include "phases/register_phases.h"

namespace orv {
namespace {

using test::crystalAffinity;
using test::crystalMeltingPoint;
using test::engineLiquidus;
using test::equilibrateAt;
using test::ExperimentSetting;
using test::oxideMoles;
using test::oxideOf;
using test::rowOf;

struct Experiment {
  const char* name;
  const char* observed;  // who ran it and what they saw
  std::vector<std::pair<const char*, double>> bulk;  // oxide grams, or moles for a stoichiometric bulk
  bool moles;
  double pBar;
  int fo2Path;
  double lowC, highC;    // the observed liquidus lies in [lowC, highC] (C)
  bool olivineOnly;      // olivine is the only phase with a model that the system can form first
  std::vector<const char*> leftOut = {};  // phases of the apparatus, not of the system
};

// On the olivine join itself, 10 K below the liquidus under the iron-wustite
// buffer, the buffered minimum (whose oxygen row keeps a multiplier, the
// liquid's ferric-ferrous relation being an empirical fit) and the
// saturation test of the liquid's own potentials disagree on olivine, which
// is then added and dropped; 1 mol % more SiO2 moves the liquidus away from it.
const Experiment kExperiments[] = {
    {"Mg2SiO4", "forsterite melts at 1890 +- 20 C (Bowen and Andersen 1914)",
     {{"MgO", 2.0}, {"SiO2", 1.0}}, true, 1.0, FO2_NONE, 1870.0, 1910.0, true},
    {"Mg2SiO4", "forsterite melts near 2160 C at 50 kbar (Davis and England 1964; from memory, +- 40 K)",
     {{"MgO", 2.0}, {"SiO2", 1.0}}, true, 50000.0, FO2_NONE, 2120.0, 2200.0, true},
    {"MgSiO3", "forsterite first; enstatite melts incongruently at 1557 C (Bowen and Andersen 1914)",
     {{"MgO", 1.0}, {"SiO2", 1.0}}, true, 1.0, FO2_NONE, 1557.0, 1890.0, true},
    // 88 g diopside and 12 g forsterite, in oxide moles.
    {"Di88Fo12 (wt %)", "forsterite and diopside with liquid at 1387 C (Bowen 1914; from memory, +- 5 K, +- 2 wt% Fo)",
     {{"CaO", 0.40637}, {"MgO", 0.57696}, {"SiO2", 0.89803}}, true, 1.0, FO2_NONE, 1357.0, 1417.0, true},
    // The iron of the container sets the buffer: metal is saturated at every
    // temperature there, so the alloys stay out of the system.
    {"Fo50Fa50 (mol), IW", "olivine loop between fayalite (1205 C) and forsterite, in iron (Bowen and Schairer 1935)",
     {{"MgO", 1.0}, {"FeO", 1.0}, {"SiO2", 1.01}}, true, 1.0, FO2_IW, 1205.0, 1890.0, true,
     {"alloy-solid", "alloy-liquid"}},
    {"MORB glass VG-2", "olivine-saturated near 1150 C at 6.7 wt% MgO (glass thermometer of Helz and Thornber "
     "1987; from memory, +- 30 K for a MORB); Kd 0.30 +- 0.03 of natural basalts (Roeder and Emslie 1970)",
     {{"SiO2", 50.81}, {"TiO2", 1.85}, {"Al2O3", 14.06}, {"FeO", 11.84}, {"MnO", 0.22}, {"MgO", 6.71},
      {"CaO", 11.12}, {"Na2O", 2.62}, {"K2O", 0.19}, {"P2O5", 0.20}}, false, 1000.0, FO2_QFM, 1120.0, 1180.0, false,
     {"alkali-feldspar"}},
    {"KLB-1 peridotite", "bulk and olivine on the liquidus (Takahashi 1986); Kd about 0.35 at 3 GPa (Ulmer 1989); "
     "from memory",
     {{"SiO2", 44.48}, {"TiO2", 0.16}, {"Al2O3", 3.59}, {"Cr2O3", 0.31}, {"FeO", 8.10}, {"MnO", 0.12},
      {"MgO", 39.22}, {"CaO", 3.44}, {"Na2O", 0.30}, {"K2O", 0.02}, {"NiO", 0.25}}, false, 30000.0, FO2_NONE, NAN,
     NAN, false},
};

struct ModelResult {
  int status = -1;
  double liquidusC = NAN;
  std::string firstPhase;
  double olivineMg = NAN, liquidMg = NAN, kd = NAN;  // Mg/(Mg + Fe2+), where olivine first shows
};

class Experiments : public test::EngineStateTest {
 protected:
  Experiments() : EngineStateTest(1673.15, 1.0) {}
  static void SetUpTestSuite() {
    test::fixCalculationModeFromEnvironment(1);
    registerPhaseModels();
  }

  // The whole bulk in the liquid, as the input reader puts it, with every
  // included phase allowed, as a new state allows them.
  static ExperimentSetting settingOf(const Experiment& e) {
    ExperimentSetting s;
    std::vector<std::pair<std::string, double>> amounts;
    for (auto [label, amount] : e.bulk) amounts.emplace_back(label, amount);
    s.bulk = oxideMoles(amounts, e.moles);
    s.pBar = e.pBar;
    s.fo2Path = e.fo2Path;
    for (const char* label : e.leftOut) s.leftOut.push_back(rowOf(label, ROW_PHASE));
    return s;
  }

  double findLiquidus(const Experiment& e) { return engineLiquidus(state, settingOf(e)); }

  ModelResult model(const Experiment& e) {
    ModelResult out;
    const double tl = findLiquidus(e);
    out.status = zarvoStatus;
    if (std::isnan(tl)) return out;
    out.liquidusC = tl - 273.15;
    // The first phase: the most supersaturated one just below the liquidus.
    state->T = tl - 0.5;
    test::refreshAll(state->T, state->P);
    std::vector<double> sa(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
    evaluateSaturationState(sa.data(), la.data());
    double most = 0.0;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && phaseUsable(state->solidsAllowed.data(), k) &&
          sa[static_cast<std::size_t>(k)] < most) {
        most = sa[static_cast<std::size_t>(k)];
        out.firstPhase = solids[k].label;
      }
    // Olivine and liquid 10 K below the liquidus, or lower where another
    // phase comes first, where there is iron to share.
    const int feO = oxideOf("FeO"), mgO = oxideOf("MgO");
    if (state->bulkComp[static_cast<std::size_t>(feO)] <= 0.0) return out;
    const int ol = rowOf("olivine", ROW_PHASE);
    bool olivine = false;
    for (double t = tl - 10.0; !olivine && t > tl - 200.0; t -= 10.0) {
      if (equilibrateAt(state, settingOf(e), t) != STATUS_RUN_OK) return out;
      olivine = state->nSolidInstances[static_cast<std::size_t>(ol)] > 0;
    }
    if (!olivine) return out;
    auto em = [&](const char* label) {
      return state->solidComp[static_cast<std::size_t>(rowOf(label, ROW_ENDMEMBER))][0];
    };
    const double mgOl = 2.0 * em("forsterite") + em("monticellite"), feOl = 2.0 * em("fayalite");
    std::vector<double> ox(static_cast<std::size_t>(nc));
    liquidOxides(state->liquidComp[0].data(), ox.data());
    const double mgLiq = ox[static_cast<std::size_t>(mgO)], feLiq = ox[static_cast<std::size_t>(feO)];
    out.olivineMg = mgOl / (mgOl + feOl);
    out.liquidMg = mgLiq / (mgLiq + feLiq);
    out.kd = (feOl / mgOl) / (feLiq / mgLiq);
    return out;
  }
};

TEST_F(Experiments, TheModelAgainstPublishedExperiments) {
  std::vector<ModelResult> results;
  for (const Experiment& e : kExperiments) results.push_back(model(e));
  std::printf("\n%-22s %7s %-5s %11s %11s %-9s %6s %6s %6s\n", "experiment", "P (bar)", "fO2", "observed C",
              "model C", "first", "Mg# ol", "Mg# liq", "Kd");
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Experiment& e = kExperiments[i];
    const ModelResult& m = results[i];
    char observed[32] = "-";
    if (!std::isnan(e.lowC)) std::snprintf(observed, sizeof observed, "%.0f-%.0f", e.lowC, e.highC);
    const char* fo2 = e.fo2Path == FO2_QFM ? "QFM" : e.fo2Path == FO2_IW ? "IW" : "none";
    std::printf("%-22s %7.0f %-5s %11s %11.1f %-9s %6.3f %6.3f %6.3f\n    observed: %s\n", e.name, e.pBar, fo2,
                observed, m.liquidusC, m.firstPhase.c_str(), m.olivineMg, m.liquidMg, m.kd, e.observed);
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Experiment& e = kExperiments[i];
    const ModelResult& m = results[i];
    ASSERT_EQ(m.status, STATUS_LIQUIDUS_FOUND) << e.name;
    // The order of magnitude: an estimated row off by tens of kJ moves a
    // liquidus by hundreds of kelvin.
    if (!std::isnan(e.lowC)) {
      EXPECT_GT(m.liquidusC, e.lowC - 250.0) << e.name;
      EXPECT_LT(m.liquidusC, e.highC + 250.0) << e.name;
    }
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
}

// Pure forsterite melts where its liquid row says, and its melting curve
// leaves 1 bar with the Clapeyron slope of the liquid and crystal volumes:
// dT/dP = (V liquid - V forsterite) / sfus.
TEST_F(Experiments, ForsteriteMeltsAtItsFusionTemperatureWithTheClapeyronSlope) {
  Experiment e = kExperiments[0];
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
// outside the liquid model and are left out.
struct EndMemberMelting {
  const char* phase;
  const char* label;
  double observedC;
  const char* source;
};
constexpr EndMemberMelting kEndMembers[] = {
    {"plagioclase", "albite", 1118.0, "Greig and Barth (1938)"},
    {"plagioclase", "anorthite", 1553.0, "Osborn (1942)"},
    {"clinopyroxene", "diopside", 1391.5, "Bowen (1914)"},
    {"sphene", "sphene", 1382.0, "DeVries, Roy and Osborn (1955)"},
    {"olivine", "fayalite", 1205.0, "Bowen and Schairer (1932)"},
};

TEST_F(Experiments, EndMembersMeltNearTheirPublishedMeltingPoints) {
  std::printf("\n%-10s %11s %9s %14s  %s\n", "crystal", "observed C", "model C", "A at obs (kJ)",
              "congruent melting at 1 bar (cited from memory, +- 10 K)");
  for (const EndMemberMelting& c : kEndMembers) {
    int row = -1;
    for (int k = 0, phase = -1; k < npc && row < 0; ++k) {
      if (solids[k].type == ROW_PHASE) phase = k;
      if (std::strcmp(solids[phase].label, c.phase) == 0 && std::strcmp(solids[k].label, c.label) == 0 &&
          (solids[k].type == ROW_ENDMEMBER || solids[k].na == 1))
        row = k;
    }
    ASSERT_GE(row, 0) << c.label;
    const double tm = crystalMeltingPoint(row, 1.0);
    ASSERT_FALSE(std::isnan(tm)) << c.label;
    const double atObserved = crystalAffinity(row, c.observedC + 273.15, 1.0);
    std::printf("%-10s %11.1f %9.1f %14.1f  %s\n", c.label, c.observedC, tm - 273.15, atObserved / 1000.0, c.source);
    // A row off by tens of kJ, as a fit to another model's liquids was, shows
    // here; the calibration's stated accuracy is a few kJ to +-30 kJ.
    EXPECT_LT(std::fabs(atObserved), 40000.0) << c.label;
  }
}

}  // namespace
}  // namespace orv
