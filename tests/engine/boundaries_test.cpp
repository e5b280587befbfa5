// The engine at phase boundaries, each case a fault found by running the
// program near solidi and consolute points: the liquid that must vanish below
// a solidus and stay beside its crystals above it, two liquids that split on
// their closed-form binodal and never into copies, compositions at the edge
// of the liquid's space, conditions outside the range computed, the mass
// balance of a buffered path, and material that the solids refuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/input_file.h"
#include "app/menu.h"
#include "app/path_execution.h"
#include "app/startup.h"
#include "engine/engine_state.h"
#include "engine/liquidus.h"
#include "engine/line_search.h"
#include "engine/phase_addition.h"
#include "engine/saturation_state.h"
#include "engine/tovrin.h"
#include "engine/unmixing_tests.h"
#include "engine_fixture.h"
#include "liquid/liquid.h"
#include "liquid/liquid_v34.h"
#include "phases/register_phases.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

using test::componentOf;
using test::oxideOf;
using test::rowOf;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Oxide moles of the material the removed-material record holds.
std::vector<double> removedOxides() {
  std::vector<double> ox(at(nc), 0.0);
  const TovrinState* r = previousTovrinState;
  if (r == nullptr) return ox;
  for (int k = 0; k < npc && k < static_cast<int>(r->nFracInstances.size()); ++k) {
    if (solids[k].type != ROW_PHASE) continue;
    for (int s = 0; s < r->nFracInstances[at(k)]; ++s)
      for (int e = 0; e < solids[k].na; ++e) {
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        for (int o = 0; o < nc; ++o) ox[at(o)] += r->fracSolidComp[at(row)][at(s)] * solids[row].oxStoich[at(o)];
      }
  }
  for (std::size_t k = 0; k < r->fracLiquidComp.size(); ++k)
    for (int o = 0; o < nc; ++o) ox[at(o)] += r->fracLiquidComp[k] * liquid[k].oxStoich[at(o)];
  return ox;
}

// Largest deviation of `a` from `b` over the oxides, relative to the moles of
// `b`, with the iron oxides compared as total iron (a buffer moves oxygen
// between them).
double ironTotalDeviation(const std::vector<double>& a, const std::vector<double>& b) {
  const RedoxOxides iron = redoxOxides();
  double scale = 0.0, worst = 0.0;
  for (int o = 0; o < nc; ++o) {
    scale += std::fabs(b[at(o)]);
    if (o != iron.feo && o != iron.fe2o3) worst = std::max(worst, std::fabs(a[at(o)] - b[at(o)]));
  }
  const auto fe = [&](const std::vector<double>& v) { return v[at(iron.feo)] + 2.0 * v[at(iron.fe2o3)]; };
  worst = std::max(worst, std::fabs(fe(a) - fe(b)));
  return worst / scale;
}

class Boundaries : public test::EngineStateTest {
 protected:
  Boundaries() : EngineStateTest(1673.15, 1.0) {}
  static void SetUpTestSuite() {
    test::fixCalculationModeFromEnvironment(1);
    registerPhaseModels();
  }

  // The whole bulk (oxide moles) in the liquid, as the input reader puts it,
  // with every included phase allowed.
  void load(const std::vector<std::pair<const char*, double>>& oxides, double t, double p) {
    test::fillState(state, {}, {});
    state->solidMass = 0.0;
    state->T = t;
    state->P = p;
    state->solidsAllowed.assign(at(npc), 0);
    state->dropCount.assign(at(npc), 0);
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && solids[k].included) state->solidsAllowed[at(phaseNumberOf(k))] = 1;
    state->liquidsAllowed = 1;
    state->outputMode = OUTPUT_TXT;
    double grams = 0.0;
    for (auto [label, n] : oxides) {
      const int o = oxideOf(label);
      state->bulkComp[at(o)] += n;
      for (int j = 0; j < nlc; ++j) state->liquidComp[0][at(j)] += n * bulkSystem[o].liqStoich[at(j)];
      grams += n * bulkSystem[o].mw;
    }
    state->liquidMass = grams;
  }

  // One run to its end, with what it printed; -1 when it outlasts its budget.
  static int run(std::string* out = nullptr) {
    testing::internal::CaptureStdout();
    int status = -1;
    for (int calls = 0; calls < kTovrinCallBudget && status < 0; ++calls)
      if (tovrin()) status = zarvoStatus;
    if (status < 0) tovrinAbandonRun();
    const std::string text = testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return status;
  }

  int instances(const char* phase) const { return state->nSolidInstances[at(rowOf(phase, ROW_PHASE))]; }
  double phaseMoles(const char* phase) const { return state->solidComp[at(rowOf(phase, ROW_PHASE))][0]; }
  void expectPhasesMatchTheBulk() const {
    EXPECT_LE(ironTotalDeviation(test::phaseOxides(*state), state->bulkComp), 1e-12);
  }
};

// Fayalite melts at the fusion temperature of its liquid row: below it the
// liquid goes and the crystal stays, above it the liquid takes everything.
TEST_F(Boundaries, FayaliteCrystallisesBelowItsFusionTemperatureAndMeltsAbove) {
  const double tfus = liquid[componentOf("Fe2SiO4")].liquidEos.tfus;
  ASSERT_GT(tfus, 1473.15);
  ASSERT_LT(tfus, 1523.15);
  for (double tc : {1100.0, 1200.0, 1250.0}) {
    SCOPED_TRACE(tc);
    load({{"FeO", 2.0}, {"SiO2", 1.0}}, tc + 273.15, 1.0);
    std::string out;
    ASSERT_EQ(run(&out), STATUS_RUN_OK) << out;
    expectPhasesMatchTheBulk();
    const bool solid = tc + 273.15 < tfus;
    EXPECT_EQ(instances("olivine"), solid ? 1 : 0);
    if (solid) {
      EXPECT_LT(state->liquidMass, 1e-7);
      EXPECT_NEAR(phaseMoles("olivine"), 1.0, 1e-9);
    } else {
      EXPECT_NEAR(state->liquidMass, 2.0 * bulkSystem[oxideOf("FeO")].mw + bulkSystem[oxideOf("SiO2")].mw, 1e-9);
    }
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && std::strcmp(solids[k].label, "olivine") != 0)
        EXPECT_EQ(state->nSolidInstances[at(k)], 0) << solids[k].label;
  }
}

// Forsterite with 0.1 wt% more SiO2 than its formula: olivine and a little
// silica-rich liquid from the solidus to the liquidus, the liquid growing as
// the temperature rises.
TEST_F(Boundaries, ForsteriteWithALittleSilicaHoldsOlivineAndLiquidAtEveryTemperature) {
  const double mwFo = 2.0 * bulkSystem[oxideOf("MgO")].mw + bulkSystem[oxideOf("SiO2")].mw;
  const double extra = 0.1 / 99.9 * mwFo / bulkSystem[oxideOf("SiO2")].mw;
  double previous = 0.0;
  for (double tc = 1600.0; tc <= 1880.0; tc += 280.0 / 9.0) {
    SCOPED_TRACE(tc);
    load({{"MgO", 2.0}, {"SiO2", 1.0 + extra}}, tc + 273.15, 1.0);
    std::string out;
    ASSERT_EQ(run(&out), STATUS_RUN_OK) << out;
    expectPhasesMatchTheBulk();
    ASSERT_EQ(instances("olivine"), 1);
    EXPECT_GT(state->liquidComp[0][at(componentOf("SiO2"))], 0.0);
    EXPECT_GT(state->liquidMass, previous);
    previous = state->liquidMass;
  }
}

// On the exact olivine join the liquid holds no free silica; under the iron-
// wustite buffer the olivine that saturates stays.
TEST_F(Boundaries, OlivineJoinUnderABufferKeepsItsOlivine) {
  for (double tc : {1400.0, 1600.0}) {
    SCOPED_TRACE(tc);
    load({{"MgO", 1.0}, {"FeO", 1.0}, {"SiO2", 1.0}}, tc + 273.15, 1.0);
    state->fo2Path = FO2_IW;
    std::string out;
    ASSERT_EQ(run(&out), STATUS_RUN_OK) << out;
    EXPECT_EQ(instances("olivine"), 1) << out;
    EXPECT_GT(phaseMoles("olivine"), 0.01);
    expectPhasesMatchTheBulk();
  }
}

// G = R T sum x ln x + W x1 x2 of a SiO2-TiO2 liquid splits below Tc = W / 2R
// at the x solving R T ln(x / (1 - x)) + W (1 - 2 x) = 0.
double binodal(double W, double t) {
  double lo = 1e-12, hi = 0.5 - 1e-12;
  for (int i = 0; i < 200; ++i) {
    const double x = 0.5 * (lo + hi);
    (kGasConstant * t * std::log(x / (1.0 - x)) + W * (1.0 - 2.0 * x) > 0.0 ? hi : lo) = x;
  }
  return 0.5 * (lo + hi);
}

TEST_F(Boundaries, SilicaAndRutileLiquidsSplitIntoTwoOnTheirBinodal) {
  const int si = componentOf("SiO2"), ti = componentOf("TiO2");
  const double W = outputParamLiq(0, si, ti);
  ASSERT_EQ(outputParamLiq(1, si, ti), 0.0);
  ASSERT_EQ(outputParamLiq(2, si, ti), 0.0);
  EXPECT_NEAR(W / (2.0 * kGasConstant), 1579.6, 0.05);
  for (double t : {1400.0, 1500.0, 1560.0, 1585.0}) {
    SCOPED_TRACE(t);
    load({{"SiO2", 0.5}, {"TiO2", 0.5}}, t, 1.0);
    std::fill(state->solidsAllowed.begin(), state->solidsAllowed.end(), 0);
    state->liquidsAllowed = 4;  // room for copies, were any made
    std::string out;
    ASSERT_EQ(run(&out), STATUS_RUN_OK) << out;
    expectPhasesMatchTheBulk();
    if (t > W / (2.0 * kGasConstant)) {
      EXPECT_EQ(state->nLiquids, 1);
      continue;
    }
    ASSERT_EQ(state->nLiquids, 2);
    std::vector<double> x;
    for (int l = 0; l < 2; ++l) x.push_back(state->liquidComp[at(l)][at(ti)] / (state->liquidComp[at(l)][at(si)] + state->liquidComp[at(l)][at(ti)]));
    std::sort(x.begin(), x.end());
    const double xb = binodal(W, t);
    EXPECT_NEAR(x[0], xb, 1e-5);
    EXPECT_NEAR(x[1], 1.0 - xb, 1e-5);
  }
}

// Two phases left just off their common tangent (as a split converged only to
// its tolerance leaves them): the tangent plane of the first dips a little
// below zero at the second, which is no new phase. Without the second, the
// same search finds it.
TEST_F(Boundaries, AnUnmixingCandidateOnAPhasePresentIsNoNewPhase) {
  const double t = 1500.0, d = 1e-6;
  const int si = componentOf("SiO2"), ti = componentOf("TiO2");
  const double xb = binodal(outputParamLiq(0, si, ti), t);
  load({{"SiO2", 0.5}, {"TiO2", 0.5}}, t, 1.0);
  state->liquidsAllowed = 3;
  state->liquidComp.assign(2, std::vector<double>(at(nlc), 0.0));
  state->liquidStep.assign(2, std::vector<double>(at(nlc), 0.0));
  state->liquidComp[0][at(si)] = 0.5 * (1.0 - xb - d);
  state->liquidComp[0][at(ti)] = 0.5 * (xb + d);
  state->liquidComp[1][at(si)] = 0.5 * xb;
  state->liquidComp[1][at(ti)] = 0.5 * (1.0 - xb);
  state->nLiquids = 2;
  EXPECT_EQ(checkForCoexistingLiquids(), 0);
  EXPECT_EQ(state->nLiquids, 2);
  state->nLiquids = 1;
  state->liquidComp.resize(1);
  state->liquidStep.resize(1);
  EXPECT_EQ(checkForCoexistingLiquids(), 1);
  EXPECT_EQ(state->nLiquids, 2);

  // Two instances of a regular solution on its binary edge 0-1 (the fixture
  // solution on the spinel row: W01 = 11500 - 1.5 T + 0.1 (P - 1) J).
  const int sp = rowOf("spinel", ROW_PHASE);
  const SolidPhaseOps own = solids[sp].ops;
  test::installFixtureSolution(sp);
  solids[sp].ops.disp = [](int, double, double, double*, char**) {};
  const double ts = 500.0, xs = binodal(11500.0 - 1.5 * ts, ts);
  test::fillState(state, {}, {{sp + 1, 1.0 - xs - d, 0}, {sp + 2, xs + d, 0}, {sp + 1, xs, 1}, {sp + 2, 1.0 - xs, 1}});
  state->T = ts;
  state->solidsAllowed.assign(at(npc), 0);
  state->solidsAllowed[at(phaseNumberOf(sp))] = 3;
  const int withBoth = checkForCoexistingSolids();
  const int countWithBoth = state->nSolidInstances[at(sp)];
  state->nSolidInstances[at(sp)] = 1;
  const int withOne = checkForCoexistingSolids();
  solids[sp].ops = own;
  EXPECT_EQ(withBoth, 0);
  EXPECT_EQ(countWithBoth, 2);
  EXPECT_EQ(withOne, 1);
}

// A bulk read in single precision, exactly stoichiometric in its grams, lies a
// few 1e-8 outside the liquid's space: moved onto it, once and with a line,
// it melts at its own fusion temperature.
TEST_F(Boundaries, AStoichiometricForsteriteFileMeltsAtItsFusionTemperature) {
  const fs::path file = fs::temp_directory_path() / ("orv-forsterite-" + std::to_string(getpid()) + ".zarvo");
  char text[256];
  std::snprintf(text, sizeof text,
                "Title: forsterite\nInitial Composition: MgO %.4f\nInitial Composition: SiO2 %.4f\n"
                "Initial Temperature: 1800.00\nInitial Pressure: 1.00\n",
                2.0 * bulkSystem[oxideOf("MgO")].mw, bulkSystem[oxideOf("SiO2")].mw);
  std::ofstream(file) << text;
  testing::internal::CaptureStdout();
  const int read = getInputDataFromFile(file.string());
  testing::internal::GetCapturedStdout();
  fs::remove(file);
  ASSERT_EQ(read, 0);
  ASSERT_LT(state->liquidComp[0][at(componentOf("SiO2"))], 0.0) << "the file's bulk lies inside; nothing to show";
  state->T = 1800.0 + 273.15;
  state->P = 1.0;
  testing::internal::CaptureStdout();
  int calls = 0;
  while (!liquidus()) ASSERT_LT(++calls, 100000);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(zarvoStatus, STATUS_LIQUIDUS_FOUND) << out;
  EXPECT_NEAR(state->T, liquid[componentOf("Mg2SiO4")].liquidEos.tfus, 0.2);
  EXPECT_LT(state->T, Tmax);
  EXPECT_EQ(state->liquidComp[0][at(componentOf("SiO2"))], 0.0);
  const std::string moved = "outside the liquid's by rounding: moved onto it.\n";
  EXPECT_EQ(out.find(moved), out.rfind(moved));
  EXPECT_NE(out.find(moved), std::string::npos) << out;
  EXPECT_EQ(out.find("CAUTION"), std::string::npos) << out;
}

// A single oxide that no liquid component holds alone: no liquidus, and no
// equilibrium with a liquid, whatever the temperature.
TEST_F(Boundaries, ABulkNoLiquidCanHoldIsRefused) {
  for (const char* oxide : {"MgO", "CaO", "Na2O", "FeO"}) {
    SCOPED_TRACE(oxide);
    load({{oxide, 1.0}}, 2150.0 + 273.15, 1.0);
    testing::internal::CaptureStdout();
    int calls = 0;
    while (!liquidus()) ASSERT_LT(++calls, 100000);
    const std::string searched = testing::internal::GetCapturedStdout();
    EXPECT_EQ(zarvoStatus, STATUS_REFUSED);
    EXPECT_NE(searched.find("Cannot execute Find Liquidus: the liquid cannot hold the bulk composition"),
              std::string::npos)
        << searched;
    EXPECT_EQ(state->T, 2150.0 + 273.15);
    std::string out;
    EXPECT_EQ(run(&out), STATUS_REFUSED);
    EXPECT_NE(out.find("...The liquid cannot hold the bulk composition (it would need -"), std::string::npos) << out;
    EXPECT_EQ(out.find("Adding"), std::string::npos) << out;
  }
}

TEST_F(Boundaries, ConditionsOutsideTheRangeAreRefusedBeforeAnyStep) {
  struct Case {
    double t, p;
    const char* message;
  };
  for (const Case& c : {Case{20000.0, 1000.0, "...T = 20000 K and P = 1000 bars lie outside the range computed"},
                        Case{272.15, 1000.0, "...T = 272.15 K and P = 1000 bars lie outside the range computed"},
                        Case{1473.15, 1.0e6, "...T = 1473.15 K and P = 1e+06 bars lie outside the range computed"}}) {
    SCOPED_TRACE(c.message);
    load({{"SiO2", 0.5}, {"MgO", 0.4}, {"FeO", 0.1}, {"CaO", 0.2}, {"Al2O3", 0.1}}, c.t, c.p);
    const TovrinState before = *state;
    std::string out;
    EXPECT_EQ(run(&out), STATUS_REFUSED);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find("...Checking"), std::string::npos) << out;
    EXPECT_EQ(state->liquidComp, before.liquidComp);
  }
}

// A buffer without iron to carry it: the constraint set-up refuses, and the
// run says so rather than report a failed minimisation.
TEST_F(Boundaries, AConstraintSetUpThatRefusesIsNamed) {
  load({{"SiO2", 0.5}, {"TiO2", 0.5}}, 1900.0, 1.0);
  state->fo2Path = FO2_QFM;
  std::string out;
  EXPECT_EQ(run(&out), STATUS_QUAD_ITER);
  EXPECT_NE(out.find("...Oxygen buffering constraints cannot be imposed without FeO and Fe2O3 in the system.\n"
                     "...The equality constraints cannot be set up. Aborting.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Quadratic convergence failure"), std::string::npos) << out;
}

// The liquid vanishes while the solids cannot take its material (it holds
// Na2O, which olivine has no room for). Where the calculation takes liquids
// out (fractionation), the material joins the removed material with its
// entropy, so that bulk and removed material still add up and the held
// entropy follows what left. Otherwise nothing leaves the system: the liquid
// stays, and the minimisation goes on (it once left, and a closed system
// ended "Stable" with less than its rock; so did a system whose solids alone
// were fractionated).
TEST_F(Boundaries, MaterialTheSolidsRefuseLeavesOnlyWhereMaterialIsTakenOut) {
  struct Case {
    const char* name;
    int fracSolids, fracLiquids;
  };
  for (const Case c : {Case{"liquids fractionated", 0, 1}, Case{"solids fractionated", 1, 0}, Case{"closed", 0, 0}}) {
    SCOPED_TRACE(c.name);
    const bool takenOut = c.fracLiquids != 0;
    destroyTovrinStateStructure(previousTovrinState);
    previousTovrinState = nullptr;
    const int ol = rowOf("olivine", ROW_PHASE);
    test::fillState(state, {{"SiO2", 1e-10}, {"Na2SiO3", 4e-10}},
                    {{rowOf("forsterite", ROW_ENDMEMBER), 0.9}, {rowOf("fayalite", ROW_ENDMEMBER), 0.1}});
    state->T = 1473.15;
    test::refreshAll(state->T, state->P);
    state->solidsAllowed.assign(at(npc), 1);
    state->dropCount.assign(at(npc), 0);
    state->isentropic = 1;
    state->refEntropy = 500.0;
    state->fracSolids = c.fracSolids;
    state->fracLiquids = c.fracLiquids;
    const std::vector<double> bulk = state->bulkComp;
    const DoubleRows liquids = state->liquidComp;
    const double liquidMass = state->liquidMass;
    ASSERT_LT(state->liquidMass, 1e-7);
    double D = 0.0;
    const double s = systemSum(SUM_ENTROPY_CP, liquids, 1, DoubleRows(at(npc), std::vector<double>(1, 0.0)),
                               std::vector<int>(at(npc), 0), state->T, state->P, &D);
    ASSERT_GT(s, 0.0);
    bool changed = false;
    testing::internal::CaptureStdout();
    removeVanishingPhases(true, &changed);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(state->nSolidInstances[at(ol)], 1);
    const std::vector<double> removed = removedOxides();
    for (int o = 0; o < nc; ++o) EXPECT_NEAR(state->bulkComp[at(o)] + removed[at(o)], bulk[at(o)], 1e-16) << o;
    expectPhasesMatchTheBulk();
    if (takenOut) {
      EXPECT_TRUE(changed);
      EXPECT_NE(out.find("...The solids cannot take up the material of the liquid: it joins the removed material."),
                std::string::npos)
          << out;
      EXPECT_EQ(state->liquidMass, 0.0);
      EXPECT_GT(removed[at(oxideOf("Na2O"))], 0.0);
      EXPECT_NEAR(state->refEntropy, 500.0 - s, 1e-12);
    } else {
      EXPECT_FALSE(changed);
      EXPECT_EQ(out, "");
      EXPECT_EQ(state->liquidMass, liquidMass);
      EXPECT_EQ(state->liquidComp[0], liquids[0]);
      for (double m : removed) EXPECT_EQ(m, 0.0);
      EXPECT_EQ(state->bulkComp, bulk);
      EXPECT_EQ(state->refEntropy, 500.0);
    }
  }
  destroyTovrinStateStructure(previousTovrinState);
  previousTovrinState = nullptr;
}

// A buffered path exchanges oxygen only: at every one of its 100 steps of
// fractional crystallisation the phases present hold the bulk composition,
// itself the problem less what was removed, for every oxide but the iron
// oxides, which are compared as total iron.
std::function<void()> onEquilibrium;
int equilibriumHook(void*) {
  if (onEquilibrium) onEquilibrium();
  return 1;
}

TEST(BufferedPath, PhasesHoldTheLedgerAtEveryStepOfAFractionatingRhyolite) {
  test::fixCalculationModeFromEnvironment(1);
  registerPhaseModels();
  const fs::path dir = fs::temp_directory_path() / ("orv-boundaries-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path home = fs::current_path();
  fs::current_path(dir);
  std::ifstream example(ORV_EXAMPLES "/rhyolite-vg568.zarvo");
  std::stringstream problem;
  problem << example.rdbuf() << "\nMode: Fractionate Solids\n";
  std::ofstream(dir / "problem.zarvo") << problem.str();
  destroyTovrinStateStructure(previousTovrinState);
  previousTovrinState = nullptr;
  ASSERT_EQ(menu_option1((dir / "problem.zarvo").string()), 1);
  ASSERT_EQ(tovrinState->fo2Path, FO2_QFM);
  ASSERT_EQ(menu_option2(1050.0, 701.0, 3.5, 1000.0, 1000.0, 0.0), 1);
  tovrinState->outputMode = OUTPUT_BOTH;
  const std::vector<double> initial = tovrinState->bulkComp;
  const int savedMode = modeFlag;
  modeFlag = 2;
  putOutputDataToFileHook = &equilibriumHook;
  int equilibria = 0;
  double worstPhases = 0.0, worstLedger = 0.0;
  onEquilibrium = [&] {
    const TovrinState& s = *tovrinState;
    worstPhases = std::max(worstPhases, ironTotalDeviation(test::phaseOxides(s), s.bulkComp));
    std::vector<double> ledger = s.bulkComp;
    const std::vector<double> removed = removedOxides();
    for (int o = 0; o < nc; ++o) ledger[at(o)] += removed[at(o)];
    worstLedger = std::max(worstLedger, ironTotalDeviation(ledger, initial));
    ++equilibria;
  };
  testing::internal::CaptureStdout();
  const int points = ostrel_1ph(1, 0, 0, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  onEquilibrium = nullptr;
  putOutputDataToFileHook = nullptr;
  modeFlag = savedMode;
  fs::current_path(home);
  fs::remove_all(dir);
  EXPECT_EQ(points, 100) << out;
  EXPECT_GE(equilibria, 100);
  EXPECT_GT(previousTovrinState->fracMass, 0.0);
  EXPECT_LE(worstPhases, 1e-10);
  EXPECT_LE(worstLedger, 1e-10);
  destroyTovrinStateStructure(tovrinState);
  tovrinState = nullptr;
  destroyTovrinStateStructure(previousTovrinState);
  previousTovrinState = nullptr;
}

}  // namespace
}  // namespace orv
