// Wrong states the engine once reported as success, and its former stated
// limits: a rock reheated above its solidus that stayed solid, polymorphs
// left together by a failed run, water and CO2 added to a solid system that
// formed a liquid without silicate, olivine lost on the Mg-Fe orthosilicate
// join under a buffer, a run from the norm that ended without converging,
// an affinity estimate on the upper limb of a miscibility gap, a binary
// join cooled past its eutectic whose minimisation stalled with three phases,
// and runs that ended with a phase dropped twice supersaturated or with
// material lost out of a liquid taken for empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/saturation_state.h"
#include "engine/subsolidus_norm.h"
#include "phase_grid.h"
#include "rock_runs.h"

namespace orv {
namespace {

using test::End;
using test::Grams;
using test::kMorb;

class EngineFailures : public test::RockRuns {
 protected:
  // Runs the rock from its liquid at `fromC` and, while it holds melt, at
  // temperatures 25 C lower: the state is left at the highest of them where
  // it ends all solid (whose temperature is returned, NAN when none within
  // 400 C), wherever the calibration puts the solidus.
  double crystallise(const Grams& rock, double fromC, double p) {
    for (double tc = fromC; tc >= fromC - 400.0; tc -= 25.0) {
      load(rock, tc, p);
      const End e = run();
      if (e.status == STATUS_RUN_OK && e.liquid == 0.0) return tc;
    }
    return NAN;
  }
  static void expectSameState(const End& a, const End& b) {
    ASSERT_EQ(a.status, STATUS_RUN_OK) << a.said;
    ASSERT_EQ(b.status, STATUS_RUN_OK) << b.said;
    EXPECT_NEAR(a.g, b.g, 1.0) << a.said;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE)
        EXPECT_EQ(a.instances[static_cast<std::size_t>(k)], b.instances[static_cast<std::size_t>(k)]) << solids[k].label;
  }
};

// Below its solidus the example basalt keeps its phosphate in a liquid of
// the phosphate corner of the liquid model; without its P2O5 it crystallises
// whole.
const Grams kBasaltWithoutPhosphate = test::without(kMorb, "P2O5");

// With all iron as FeO and no buffer, the solids crystallised below the
// solidus once stayed solid at 1200 C, every liquid estimate against them
// positive; and after a failed run at 300 C quartz and tridymite came back
// together, both "stable". Reheated, the rock melts to the state a run from
// the liquid finds.
TEST_F(EngineFailures, AnFeOBasaltReheatedAboveItsSolidusMelts) {
  const Grams& basalt = kBasaltWithoutPhosphate;
  load(basalt, 1200.0, 1000.0);
  const End fresh = run();
  ASSERT_EQ(fresh.status, STATUS_RUN_OK) << fresh.said;
  ASSERT_GT(fresh.liquid, 10.0);

  ASSERT_LT(crystallise(basalt, 1100.0, 1000.0), 1200.0);
  ASSERT_EQ(state->liquidMass, 0.0);
  state->T = 1200.0 + 273.15;
  expectSameState(run(), fresh);

  load(basalt, 300.0, 1000.0);
  run();  // may fail: whatever it leaves is the next run's start
  state->T = 1200.0 + 273.15;
  const End reheated = run();
  EXPECT_FALSE(instances("quartz") > 0 && instances("tridymite") > 0) << reheated.said;
  expectSameState(reheated, fresh);
}

// Water and CO2 put into the liquid of an all-solid system (as the library
// puts a change of bulk composition) made a "liquid" of volatiles alone, with
// no silicate, reported stable 4 kJ above the equilibrium; later it failed.
// Such a run reaches the equilibrium of a new system of the same bulk.
// Two solid starts: the rock crystallised just below its solidus, and its
// liquid cooled at once to 950 C, as a library node is. In mode 3, where the
// fluid takes the CO2 too, the liquid of volatiles once emptied into the fluid
// by a share of itself each step until its curvature broke the rank test,
// whose step brought it back, and the run ended "Quadratic convergence
// failure".
TEST_F(EngineFailures, VolatilesAddedToASolidSystemFormNoLiquidWithoutSilicate) {
  const Grams& basalt = kBasaltWithoutPhosphate;
  Grams wet = basalt;
  wet.push_back({"H2O", 4.0});
  wet.push_back({"CO2", 0.2});
  load(wet, 1200.0, 1000.0);
  const End fresh = run();
  for (bool stepwise : {true, false}) {
    SCOPED_TRACE(stepwise ? "crystallised just below the solidus" : "cooled at once to 950 C");
    if (stepwise) {
      ASSERT_LT(crystallise(basalt, 1100.0, 1000.0), 1200.0);
    } else {
      load(basalt, 1200.0, 1000.0);
      ASSERT_EQ(run().status, STATUS_RUN_OK);
      state->T = 950.0 + 273.15;
      ASSERT_EQ(run().status, STATUS_RUN_OK);
    }
    ASSERT_EQ(state->liquidMass, 0.0);
    std::vector<double> volatiles(static_cast<std::size_t>(nc), 0.0);
    volatiles[static_cast<std::size_t>(test::oxideOf("H2O"))] = 4.0 / bulkSystem[test::oxideOf("H2O")].mw;
    volatiles[static_cast<std::size_t>(test::oxideOf("CO2"))] = 0.2 / bulkSystem[test::oxideOf("CO2")].mw;
    addToTheLiquid(volatiles, true);
    state->T = 1200.0 + 273.15;
    expectSameState(run(), fresh);
  }
}

// Cooled from 1200 C to 1050 C, the basalt took in the orthorhombic oxide;
// against that assemblage both estimators failed for the rhombohedral oxide,
// though ilmenite alone lay 1.3 kJ below the liquid's tangent plane, and a
// failed estimate counted as no affinity: the run ended "Stable" 114 J above
// the state a run from the liquid finds, with the rhombohedral oxide.
TEST_F(EngineFailures, AnEndMemberBelowTheTangentPlaneIsFoundWhenTheEstimatesFail) {
  load(kMorb, 1050.0, 1000.0);
  const End fresh = run();
  load(kMorb, 1200.0, 1000.0);
  ASSERT_EQ(run().status, STATUS_RUN_OK);
  state->T = 1050.0 + 273.15;
  expectSameState(run(), fresh);
  EXPECT_EQ(instances("rhm-oxide"), 1);
}

// On the exact Mg-Fe orthosilicate join under the QFM buffer, 0.1 K below
// the liquidus (near 1582 C at 1 bar), the saturation test once took the
// liquid's own potentials where the buffered minimisation balanced others,
// found the olivine undersaturated and ended stable without it.
TEST_F(EngineFailures, OlivineStaysOnTheMgFeOrthosilicateJoinUnderABuffer) {
  const Grams join = {{"MgO", bulkSystem[test::oxideOf("MgO")].mw},
                      {"FeO", bulkSystem[test::oxideOf("FeO")].mw},
                      {"SiO2", bulkSystem[test::oxideOf("SiO2")].mw}};
  double previous = 0.0;
  for (double tc = 1581.60; tc < 1581.905; tc += 0.02) {
    SCOPED_TRACE(tc);
    load(join, tc, 1.0);
    state->fo2Path = FO2_QFM;
    const End e = run();
    ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
    EXPECT_EQ(instances("olivine"), 1) << e.said;
    EXPECT_GT(e.liquid, previous);  // the olivine melts steadily toward the liquidus
    previous = e.liquid;
  }
  load(join, 1582.2, 1.0);
  state->fo2Path = FO2_QFM;
  ASSERT_EQ(run().status, STATUS_RUN_OK);
  EXPECT_EQ(instances("olivine"), 0);
}

// Started from its norm above the solidus, the hydrous basalt without MnO
// once ended with "Quadratic convergence failure": the norm's ferric
// pyroxenes made Fe2O3 that no bulk row held, its olivine had no forsterite
// to take up, and a small clinopyroxene at the edge of its compositions
// stalled the search. It now ends where the run from the liquid ends.
TEST_F(EngineFailures, TheBasaltWithoutMnOFromItsNormEndsWhereItsLiquidEnds) {
  const Grams basalt = test::without(test::kHydrousBasalt, "MnO");
  load(basalt, 1200.0, 1000.0);
  const End fromLiquid = run();
  load(basalt, 1200.0, 1000.0, false);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(kuvNorm(), 1);
  ::testing::internal::GetCapturedStdout();
  expectSameState(run(), fromLiquid);
}

// The example basalt without MnO, unbuffered at 1 kbar, below and near its
// solidus. A phase dropped twice was never offered again, so the run from the
// norm ended "Stable" with the ortho- or rhombohedral oxide 4 to 10 kJ below
// the tangent plane (210 J above the run from the liquid at 1000 and 1050 C);
// the estimators failed for the rhombohedral oxide lacking its ferric and
// manganese members, so at 1125 C the run from the liquid ended "Stable"
// 76 J above the norm's. At 900 C the run from the liquid dropped the
// ortho-oxide into a liquid of 1e-8 g, took that liquid for empty and, the
// solids refusing its titanium, let the material leave the system: "Stable"
// with 0.5 g of TiO2 lost, 6.3 kJ above a state the norm start passes
// through. With its MnO the norm adds olivine, and its orthopyroxene holds a
// pair of ferric members that cancel, which it cannot give up at the start:
// the pair shrank with the orthopyroxene and the run ended "Quadratic
// convergence failure" from 1000 to 1250 C. And where the norm's
// pyroxenes lie inside their spinodal along the direction that a titanium
// phase just added unlocks, the Newton step climbed along it and emptied that
// phase again: every titanium phase, then a trace of liquid, was added and
// dropped until the run outlasted its budget (at 950 and 1175 C without MnO,
// at 950 C with it), or the norm start ended "Stable" all solid, 26 J above
// the run from the liquid (at 800 C without MnO). Each start now reaches the
// lower state, or reports a failure.
TEST_F(EngineFailures, TheBasaltBelowItsLiquidusEndsWhereverItStarts) {
  struct Case {
    Grams basalt;
    double tc;
  };
  const Grams withoutMnO = test::without(kMorb, "MnO");
  for (const Case& c : {Case{withoutMnO, 800.0}, Case{withoutMnO, 950.0}, Case{withoutMnO, 1000.0},
                        Case{withoutMnO, 1050.0}, Case{withoutMnO, 1125.0}, Case{withoutMnO, 1175.0}, Case{kMorb, 950.0},
                        Case{kMorb, 1000.0}, Case{kMorb, 1150.0}, Case{kMorb, 1250.0}}) {
    const Grams& basalt = c.basalt;
    const double tc = c.tc;
    SCOPED_TRACE(std::string(basalt.size() == kMorb.size() ? "with" : "without") + " MnO at " + std::to_string(tc));
    load(basalt, tc, 1000.0);
    const End fromLiquid = run();
    load(basalt, tc, 1000.0, false);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(kuvNorm(), 1);
    ::testing::internal::GetCapturedStdout();
    expectSameState(run(), fromLiquid);
  }
  // The state the run from the norm passes through at 900 C.
  constexpr double kLowestKnown = -1507243.1;
  load(withoutMnO, 900.0, 1000.0);
  const std::vector<double> bulk = state->bulkComp;
  const End e = run();
  if (e.status == STATUS_RUN_OK) {
    EXPECT_LE(e.g, kLowestKnown) << e.said;
    for (int o = 0; o < nc; ++o)
      EXPECT_NEAR(state->bulkComp[static_cast<std::size_t>(o)], bulk[static_cast<std::size_t>(o)], 1e-12) << bulkSystem[o].label;
  }
  EXPECT_EQ(e.said.find("joins the removed material"), std::string::npos) << e.said;
}

// The albites of plagioclase and alkali feldspar share their data: in a
// sodic melt the two are one phase. A melt of albite and silica cooled in
// steps, each run from the last, once took alkali feldspar in beside the
// plagioclase at the very same composition, at the start of a run whose
// liquid had not yet followed the temperature; with no curvature between
// them the minimisation later failed.
TEST_F(EngineFailures, AnAlbiteMeltCoolsWithOneFeldspar) {
  // 80 g NaAlSi3O8 (Na2O Al2O3 6 SiO2 is two of it) and 20 g SiO2.
  const double na2o = bulkSystem[test::oxideOf("Na2O")].mw, al2o3 = bulkSystem[test::oxideOf("Al2O3")].mw,
               sio2 = bulkSystem[test::oxideOf("SiO2")].mw, pair = na2o + al2o3 + 6.0 * sio2;
  const Grams melt = {{"Na2O", 80.0 * na2o / pair}, {"Al2O3", 80.0 * al2o3 / pair}, {"SiO2", 20.0 + 80.0 * 6.0 * sio2 / pair}};
  load(melt, 1210.0, 1.0);
  for (double tc = 1210.0; tc >= 1120.0; tc -= 5.0) {
    SCOPED_TRACE(tc);
    state->T = tc + 273.15;
    const End e = run();
    ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
    EXPECT_FALSE(instances("plagioclase") > 0 && instances("alkali-feldspar") > 0) << e.said;
  }
}

// Grams of oxides of grams of formula units, each formula given as moles of
// oxides per formula unit.
using Formula = std::vector<std::pair<const char*, double>>;
Grams oxidesOf(const std::vector<std::pair<Formula, double>>& units) {
  Grams g;
  for (const auto& [formula, grams] : units) {
    double mw = 0.0;
    for (const auto& [oxide, n] : formula) mw += n * bulkSystem[test::oxideOf(oxide)].mw;
    for (const auto& [oxide, n] : formula) {
      const double w = grams * n * bulkSystem[test::oxideOf(oxide)].mw / mw;
      auto same = std::find_if(g.begin(), g.end(), [&](const auto& e) { return std::string(e.first) == oxide; });
      if (same == g.end())
        g.push_back({oxide, w});
      else
        same->second += w;
    }
  }
  return g;
}
const Formula kAlbite = {{"Na2O", 0.5}, {"Al2O3", 0.5}, {"SiO2", 3.0}};
const Formula kNepheline = {{"Na2O", 0.5}, {"Al2O3", 0.5}, {"SiO2", 1.0}};
const Formula kOrthoclase = {{"K2O", 0.5}, {"Al2O3", 0.5}, {"SiO2", 3.0}};
const Formula kEnstatite = {{"MgO", 1.0}, {"SiO2", 1.0}};
const Formula kSilica = {{"SiO2", 1.0}};

// Melts on the joins of two components at 1 bar, each temperature run from
// the whole melt and from the run 10 K above it (as the calibration's table
// cools them). Albite with nepheline once stalled with plagioclase, nepheline
// and liquid, as did albite with silica below their eutectics: three phases
// of a binary away from its invariant point, whose potential is linear in
// their proportions; the minimisation had no step along that direction and
// ended at its iteration limit instead of using up the liquid. Every run
// converges to an assemblage the phase rule admits (two phases at most: no
// temperature here is an invariant point's) in which no phase absent is
// supersaturated.
TEST_F(EngineFailures, BinaryJoinsCrystalliseThroughTheirEutectics) {
  struct Join {
    const char* name;
    Grams melt;
    double fromC, toC;
  };
  const std::vector<Join> joins = {
      {"Ab80Ne20", oxidesOf({{kAlbite, 80.0}, {kNepheline, 20.0}}), 1110.0, 1000.0},
      {"Ab80Q20", oxidesOf({{kAlbite, 80.0}, {kSilica, 20.0}}), 1100.0, 1000.0},
      {"KAlSi3O8", oxidesOf({{kOrthoclase, 100.0}}), 1560.0, 1040.0},
      {"MgSiO3", oxidesOf({{kEnstatite, 100.0}}), 1720.0, 1340.0},
  };
  auto expectEquilibrium = [&](const End& e) {
    ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
    int phases = e.liquid > 0.0 ? state->nLiquids : 0;
    for (int k : test::presentPhaseRows(*state)) phases += state->nSolidInstances[static_cast<std::size_t>(k)];
    EXPECT_LE(phases, 2) << e.said;
    if (e.liquid == 0.0) return;
    std::vector<double> sa(static_cast<std::size_t>(npc)), la(static_cast<std::size_t>(nlc));
    refreshStandardStates();
    evaluateSaturationState(sa.data(), la.data());
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE && state->nSolidInstances[static_cast<std::size_t>(k)] == 0)
        EXPECT_GE(sa[static_cast<std::size_t>(k)], 0.0) << solids[k].label;
  };
  for (const Join& join : joins) {
    TovrinState* cooled = nullptr;
    for (double tc = join.fromC; tc >= join.toC; tc -= 10.0) {
      SCOPED_TRACE(std::string(join.name) + " at " + std::to_string(tc) + " C");
      load(join.melt, tc, 1.0);
      expectEquilibrium(run("from the melt: "));
      if (cooled != nullptr) copyTovrinStateStructure(cooled, state);
      state->T = tc + 273.15;
      expectEquilibrium(run("from 10 K above: "));
      cooled = copyTovrinStateStructure(state, cooled);
    }
    destroyTovrinStateStructure(cooled);
  }
}

// Clinoamphibole against a wet dacite liquid at 800 C and 2 kbar has a
// miscibility gap: the solve from the ideal guess settles on its
// magnesian limb (-50243 J), the calcic limb lies 1.1 kJ lower. The estimate
// must reach the lowest G of a grid search over its compositions.
TEST_F(EngineFailures, AnAffinityAcrossAMiscibilityGapIsTheLowerLimbs) {
  const Grams dacite = {{"SiO2", 64.5}, {"TiO2", 0.6}, {"Al2O3", 17.5}, {"Fe2O3", 1.5}, {"FeO", 2.85},
                        {"MgO", 2.0},   {"CaO", 5.0},  {"Na2O", 4.6},   {"K2O", 1.4},   {"H2O", 5.0}};
  for (double p : {1000.0, 2000.0, 5000.0}) {
    SCOPED_TRACE(p);
    load(dacite, 800.0, p);
    test::refreshAll(state->T, p);
    for (const char* label : {"clinoamphibole", "orthoamphibole"}) {
      const int row = test::rowOf(label, ROW_PHASE);
      std::vector<double> dG, r(3);
      std::vector<int> z;
      test::endMemberPotentials(*state, row, &dG, &z);
      const double grid = test::gridAffinity(*state, row, dG, z, -1.0, 200);
      double a = 0.0;
      ASSERT_EQ(getAffinityAndComposition(state->T, p, row, z.data(), dG.data(), &a, r.data()), 1) << label;
      EXPECT_LE(a, grid + 1e-6 * std::fabs(grid)) << label;
      EXPECT_GE(a, grid - 20.0) << label;
    }
  }
}

}  // namespace
}  // namespace orv
