// Wrong states the engine once reported as success, and its former stated
// limits: a rock reheated above its solidus that stayed solid, polymorphs
// left together by a failed run, water and CO2 added to a solid system that
// formed a liquid without silicate, olivine lost on the Mg-Fe orthosilicate
// join under a buffer, a run from the norm that ended without converging,
// an affinity estimate on the upper limb of a miscibility gap, a binary
// join cooled past its eutectic whose minimisation stalled with three phases,
// runs that ended with a phase dropped twice supersaturated or with
// material lost out of a liquid taken for empty, a buffered peridotite whose
// solids lost material to the rounding of the buffer's imposition, a
// success whose phases held oxides the rock lacks, norms of inadmissible
// phases, and runs that depend on how much of the liquid may leave it at its
// edge and on the flag of a solid just added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/liquidus.h"
#include "engine/saturation_state.h"
#include "engine/subsolidus_norm.h"
#include "engine/tovrin.h"
#include "liquid/liquid.h"
#include "thermo/oxygen_buffers.h"
#include "phase_grid.h"
#include "published_rocks.h"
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
  // What is wrong with the norm in `state` (empty: nothing): a phase of no
  // positive mass, a solution whose model does not admit its composition, an
  // oxide the rock lacks (beyond 1e-10 of the rock's moles).
  std::string wrongWithTheNorm() const {
    double moles = 0.0;
    for (double v : state->bulkComp) moles += v;
    std::string what;
    for (int k : test::presentPhaseRows(*state)) {
      std::vector<double> oxides(static_cast<std::size_t>(nc), 0.0), members;
      double grams = 0.0;
      std::string composition;
      for (int e = 0; e < solids[k].na; ++e) {
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        const double n = state->solidComp[row][0];
        members.push_back(n);
        grams += n * solids[row].mw;
        composition += " " + std::string(solids[row].label) + " " + std::to_string(n);
        for (int o = 0; o < nc; ++o) oxides[static_cast<std::size_t>(o)] += n * solids[row].oxStoich[static_cast<std::size_t>(o)];
      }
      const std::string phase = std::string(solids[k].label) + " (" + composition.substr(1) + " mol)";
      if (!(grams > 0.0)) what += phase + ": " + std::to_string(grams) + " g; ";
      if (solids[k].na > 1 && solids[k].ops.test(32, state->T, state->P, 0, 0, nullptr, nullptr, nullptr, members.data()) != 1)
        what += phase + ": not admissible; ";
      for (int o = 0; o < nc; ++o)
        if (state->bulkComp[static_cast<std::size_t>(o)] == 0.0 && std::fabs(oxides[static_cast<std::size_t>(o)]) > 1e-10 * moles)
          what += phase + ": " + bulkSystem[o].label + " the rock lacks; ";
    }
    return what;
  }
  // G of the state a run left, or under a buffer G - mu_O2 n_O2 (the
  // system's oxygen, which it exchanges with the buffer).
  double potential(const End& e, int buffer) const {
    if (buffer == FO2_NONE) return e.g;
    double atoms = 0.0;
    for (int o = 0; o < nc; ++o) atoms += state->bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].elmStoich[8];
    return e.g - 0.5 * atoms * (oxygen.current.g + kGasConstant * state->T * kLn10 * state->log10fO2);
  }
  // The rock on `buffer` at (tc, p) from its liquid, from its norm (as the
  // console starts from it) and at the end of a cooling path from 200 C
  // above in 20 C steps, each run from the last: every start succeeds, and
  // each ends within `within` J of the path.
  void expectEveryStartWhereThePathEnds(const Grams& rock, double tc, double p, int buffer, double within) {
    load(rock, tc + 200.0, p);
    state->fo2Path = buffer;
    End path = run();
    for (double t = tc + 180.0; t >= tc - 1e-9 && path.status == STATUS_RUN_OK; t -= 20.0) {
      state->T = t + 273.15;
      path = run(path.said);
    }
    ASSERT_EQ(path.status, STATUS_RUN_OK) << path.said;
    const double atPathEnd = potential(path, buffer);
    for (const char* start : {"liquid", "norm"}) {
      SCOPED_TRACE(start);
      load(rock, tc, p);
      state->fo2Path = buffer;
      const End e = std::string(start) == "liquid" ? run() : fromTheNorm();
      ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
      EXPECT_EQ(e.fo2Path, buffer) << e.said;
      EXPECT_NEAR(potential(e, buffer), atPathEnd, within) << e.said;
    }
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

// The engine benchmark's hydrous basalt at 1200 C and 1 kbar. In mode 2 the
// run from its liquid took in nepheline, hornblende and melilite on its way
// and stalled with 0.8 g of liquid beside a trace of melilite: the Newton
// step climbed along a negative curvature, the search could not move along
// it, and the run ended "Quadratic convergence failure" 48 J above the state
// the norm start reaches. From either start it ends there.
TEST_F(EngineFailures, TheHydrousBasaltFromItsLiquidEndsWhereItsNormEnds) {
  load(test::kHydrousBasalt, 1200.0, 1000.0, false);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(kuvNorm(), 1);
  ::testing::internal::GetCapturedStdout();
  const End fromNorm = run();
  load(test::kHydrousBasalt, 1200.0, 1000.0);
  expectSameState(run(), fromNorm);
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
  // At 900 C the run from the liquid ends "Quadratic convergence failure"
  // (a stated limit); the run from the norm passes through the state below
  // and ends all solid, lower still. A success from either start is that
  // lower state, and neither start loses material.
  constexpr double kLowestKnown = -1507243.1;
  End ends[2];
  for (bool fromNorm : {true, false}) {
    SCOPED_TRACE(fromNorm ? "without MnO at 900 C from the norm" : "without MnO at 900 C from the liquid");
    load(withoutMnO, 900.0, 1000.0, !fromNorm);
    const std::vector<double> bulk = state->bulkComp;
    if (fromNorm) {
      ::testing::internal::CaptureStdout();
      ASSERT_EQ(kuvNorm(), 1);
      ::testing::internal::GetCapturedStdout();
    }
    const End e = ends[fromNorm ? 0 : 1] = run();
    for (int o = 0; o < nc; ++o)
      EXPECT_NEAR(state->bulkComp[static_cast<std::size_t>(o)], bulk[static_cast<std::size_t>(o)], 1e-12) << bulkSystem[o].label;
    EXPECT_EQ(e.said.find("joins the removed material"), std::string::npos) << e.said;
  }
  ASSERT_EQ(ends[0].status, STATUS_RUN_OK) << ends[0].said;
  EXPECT_LE(ends[0].g, kLowestKnown) << ends[0].said;
  if (ends[1].status == STATUS_RUN_OK)
    expectSameState(ends[1], ends[0]);
  else
    EXPECT_EQ(ends[1].status, STATUS_QUAD_ITER) << ends[1].said;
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
      const End melt = run("from the melt: ");
      expectEquilibrium(melt);
      if (cooled != nullptr) copyTovrinStateStructure(cooled, state);
      state->T = tc + 273.15;
      const End chain = run("from 10 K above: ");
      expectEquilibrium(chain);
      EXPECT_NEAR(chain.g, melt.g, 1.0) << chain.said;
      cooled = copyTovrinStateStructure(state, cooled);
    }
    destroyTovrinStateStructure(cooled);
  }
}

// Moles of O2 held by the phases of a state.
double heldOxygen(const TovrinState& s) {
  double n = 0.0;
  if (s.liquidMass != 0.0)
    for (int l = 0; l < s.nLiquids; ++l)
      for (int j = 0; j < nlc; ++j) n += oxygen.o2PerLiquid[static_cast<std::size_t>(j)] * s.liquidComp[l][j];
  for (int k : test::presentPhaseRows(s))
    for (int inst = 0; inst < s.nSolidInstances[static_cast<std::size_t>(k)]; ++inst)
      for (int e = 0; e < solids[k].na; ++e) {
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        n += oxygen.o2PerSolid[static_cast<std::size_t>(row)] * s.solidComp[row][inst];
      }
  return n;
}

// KLB-1 at 10 kbar on QFM, from its liquid at 1100 and 1110 C: the liquid
// leaves, and the buffer held on the solids alone oscillated, its refused
// trial steps up to 1e11 times the amounts. Undoing each by subtracting it
// again left its rounding in every member, and the solids' bulk was then
// rewritten from theirs: "Stable" with 0.05 g of SiO2, Al2O3, MgO and CaO
// gone, 530 J above the state its cooling path reaches (G less the buffer's
// oxygen). The phases now hold the rock after every step of the engine, and
// the run ends in the cooled state.
TEST_F(EngineFailures, ABufferedPeridotiteFromItsLiquidEndsWhereItsCoolingPathEnds) {
  const Grams klb1 = {{"SiO2", 44.48}, {"TiO2", 0.16}, {"Al2O3", 3.59}, {"Cr2O3", 0.31}, {"FeO", 8.10}, {"MnO", 0.12},
                      {"MgO", 39.22},  {"NiO", 0.25},  {"CaO", 3.44},   {"K2O", 0.02},   {"Na2O", 0.30}};
  constexpr double kBar = 10000.0;
  auto buffered = [&](double tc) {
    load(klb1, tc, kBar);
    state->fo2Path = FO2_QFM;
  };
  // G less mu(O2) of the buffer times the O2 the phases hold: what the
  // buffered minimisation lowers.
  auto potential = [&]() {
    const double mu = oxygen.current.g + kGasConstant * state->T * kLn10 * getlog10fo2(FO2_QFM, state->T, kBar);
    return state->systemProps.g - mu * heldOxygen(*state);
  };
  // Cooled from 1150 C, each step run from the last.
  std::vector<std::pair<double, double>> cooled;  // C, potential
  buffered(1150.0);
  for (double tc : {1150.0, 1125.0, 1110.0, 1100.0}) {
    state->T = tc + 273.15;
    const End e = run("cooled: ");
    ASSERT_EQ(e.status, STATUS_RUN_OK) << tc << e.said;
    cooled.emplace_back(tc, potential());
  }
  for (auto [tc, cooledPotential] : {cooled[2], cooled[3]}) {
    SCOPED_TRACE(tc);
    buffered(tc);
    // After every step of the engine the phases hold the bulk, iron as total iron.
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = -1, lostAt = -1;
    double lost = 0.0;
    const std::size_t fe2o3 = static_cast<std::size_t>(test::oxideOf("Fe2O3"));
    for (int call = 0; call < kTovrinCallBudget && status < 0; ++call) {
      if (tovrin() != 0) status = zarvoStatus;
      const std::vector<double> ox = test::phaseOxides(*state);
      for (int o = 0; o < nc && lostAt < 0; ++o) {
        const std::size_t u = static_cast<std::size_t>(o);
        if (bulkSystem[o].redoxRole == 2) continue;
        const double iron = bulkSystem[o].redoxRole == 1 ? 2.0 : 0.0;
        const double held = ox[u] + iron * ox[fe2o3], bulk = state->bulkComp[u] + iron * state->bulkComp[fe2o3];
        if (std::fabs(held - bulk) > 1e-10 * bulk) lostAt = call, lost = (held - bulk) * bulkSystem[o].mw;
      }
    }
    ::testing::internal::GetCapturedStderr();
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_LT(lostAt, 0) << "at call " << lostAt << ": " << lost << " g";
    ASSERT_EQ(status, STATUS_RUN_OK) << said;
    EXPECT_NEAR(potential(), cooledPotential, 1.0) << said;
    // Every oxide of the rock, iron as total iron, against the grams given.
    const std::vector<double> ox = test::phaseOxides(*state);
    for (auto [label, grams] : klb1) {
      const int o = test::oxideOf(label);
      const double held = ox[static_cast<std::size_t>(o)] + (bulkSystem[o].redoxRole == 1 ? 2.0 * ox[fe2o3] : 0.0);
      EXPECT_NEAR(held * bulkSystem[o].mw, grams, 1e-10 * grams) << label;
    }
  }
}

// A success holds the rock's oxides and no other. The norm of KAlSi3O8 once
// built two pyroxenes whose Ca and Mg members cancelled, one of negative
// mass: dropped, its material of negative amounts joined the removed
// material, so that the bulk gained the CaO and MgO the other pyroxene held,
// and the run ended "Stable" with them. Such pyroxenes, set by hand: in a
// closed system the other pyroxene gives back what cancels, nothing joins
// the record, and the run ends on the rock's oxides alone; where the
// calculation takes solids out, and the negative pyroxene holds more than
// the other can give back, its material joins the record, the bulk gains it,
// and the run is a failure that names the oxides. That failure once had the
// status of a stalled iteration, from which a caller may go on; it has its
// own, and the system and the record are back as the run found them.
TEST_F(EngineFailures, ARunWhosePhasesGainOxidesTheRockLacksFails) {
  const double sio2 = bulkSystem[test::oxideOf("SiO2")].mw, al2o3 = bulkSystem[test::oxideOf("Al2O3")].mw,
               k2o = bulkSystem[test::oxideOf("K2O")].mw;
  const double kfs = 100.0 / (0.5 * k2o + 0.5 * al2o3 + 3.0 * sio2);  // moles of KAlSi3O8 in 100 g
  auto add = [&](const char* phase, const char* member, double moles) {
    const int k = test::rowOf(phase, ROW_PHASE);
    int row = k;
    for (int e = 0; e < solids[k].na; ++e)
      if (std::string(solids[k + 1 + e].label) == member) row = k + 1 + e;
    ASSERT_NE(row, k) << member;
    state->nSolidInstances[static_cast<std::size_t>(k)] = 1;
    state->solidComp[row][0] += moles;
    state->solidComp[k][0] += moles;
  };
  for (const bool takenOut : {false, true}) {
    SCOPED_TRACE(takenOut ? "solids fractionated" : "closed");
    load({{"SiO2", 3.0 * kfs * sio2}, {"Al2O3", 0.5 * kfs * al2o3}, {"K2O", 0.5 * kfs * k2o}}, 900.0, 1.0, false);
    state->fracSolids = takenOut ? 1 : 0;
    const double negative = takenOut ? 2.0 : 1.0;
    add("plagioclase", "sanidine", kfs);
    add("clinopyroxene", "diopside", 1e-5);
    add("clinopyroxene", "clinoenstatite", 1e-6);
    add("orthopyroxene", "diopside", -negative * 1e-5);
    add("orthopyroxene", "clinoenstatite", -negative * 1e-6);
    const std::vector<double> bulk = state->bulkComp;
    const std::vector<int> instances = state->nSolidInstances;
    const End e = finish();
    if (!takenOut) {
      EXPECT_EQ(e.said.find("joins the removed material"), std::string::npos) << e.said;
      ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
      const std::vector<double> held = test::phaseOxides(*state);
      for (const char* oxide : {"CaO", "MgO"})
        EXPECT_LE(std::fabs(held[static_cast<std::size_t>(test::oxideOf(oxide))]), 1e-15) << oxide << "\n" << e.said;
      continue;
    }
    EXPECT_EQ(e.status, STATUS_MASS_BALANCE) << e.said;
    EXPECT_EQ(e.said.find("Stable liquid solid assemblage"), std::string::npos) << e.said;
    EXPECT_EQ(state->bulkComp, bulk);
    EXPECT_EQ(state->nSolidInstances, instances);
    EXPECT_EQ(previousTovrinState, nullptr);
    const std::size_t at = e.said.find("...The phases do not hold the bulk composition");
    ASSERT_NE(at, std::string::npos) << e.said;
    const std::string line = e.said.substr(at, e.said.find('\n', at) - at);
    for (const char* oxide : {"CaO", "MgO"}) EXPECT_NE(line.find(std::string(oxide) + " +"), std::string::npos) << line;
  }
  destroyTovrinStateStructure(previousTovrinState);
  previousTovrinState = nullptr;
}

// The norm's fixed shares place every oxide of a basalt or a peridotite, but
// in a rock without lime or magnesia they borrowed both and cancelled them
// across phases: KAlSi3O8 as typed (its grams from other molecular weights)
// got an orthopyroxene of -0.0008 g (Ca2.86Mg0.20) and a clinopyroxene of
// lime and magnesia, and every run from it ended "Stable" holding CaO and
// MgO; the example rhyolite got monticellite against negative diopside. A
// norm holds the rock's own oxides in phases of positive mass and admissible
// composition, or is refused.
const Formula kAnorthite = {{"CaO", 1.0}, {"Al2O3", 1.0}, {"SiO2", 2.0}};
const Formula kDiopside = {{"CaO", 1.0}, {"MgO", 1.0}, {"SiO2", 2.0}};
const Grams kExampleRhyolite = {{"SiO2", 76.71}, {"TiO2", 0.12}, {"Al2O3", 12.06}, {"FeO", 1.23},
                                {"MnO", 0.03},   {"CaO", 0.50},  {"Na2O", 3.75},   {"K2O", 4.89}};
const Grams kKlb1 = {{"SiO2", 44.48}, {"TiO2", 0.16}, {"Al2O3", 3.59}, {"Cr2O3", 0.31}, {"FeO", 8.10}, {"MnO", 0.12},
                     {"MgO", 39.22},  {"NiO", 0.25},  {"CaO", 3.44},   {"Na2O", 0.30},  {"K2O", 0.02}};
// The andesite of the start sweep and a boninite (test compositions), and
// AGV-1 as the calibration's table gives it.
const Grams kSweepAndesite = {{"SiO2", 58.5}, {"TiO2", 0.9}, {"Al2O3", 17.0}, {"Fe2O3", 1.5}, {"FeO", 5.0},
                              {"MnO", 0.14},  {"MgO", 3.5},  {"CaO", 7.0},    {"Na2O", 3.5},  {"K2O", 1.5},
                              {"P2O5", 0.2}};
const Grams kAgv1 = {{"SiO2", 58.84}, {"TiO2", 1.05}, {"Al2O3", 17.15}, {"FeO", 6.09}, {"MnO", 0.09},
                     {"MgO", 1.53},   {"CaO", 4.94},  {"Na2O", 4.26},   {"K2O", 2.92},  {"P2O5", 0.49}};
const Grams kBoninite = {{"SiO2", 57.0}, {"TiO2", 0.15}, {"Al2O3", 11.0}, {"Fe2O3", 1.0}, {"FeO", 7.5}, {"MnO", 0.15},
                         {"MgO", 13.0},  {"CaO", 7.5},   {"Na2O", 1.5},    {"K2O", 0.7},   {"P2O5", 0.03}};

TEST_F(EngineFailures, ANormHoldsOnlyTheRocksOwnOxidesOrIsRefused) {
  struct Rock {
    const char* name;
    Grams grams;
    double p;
    bool formed;  // the norm must be formed
  };
  const Rock rocks[] = {
      {"KAlSi3O8 as typed", {{"SiO2", 64.76246935}, {"Al2O3", 18.31640214}, {"K2O", 16.92148779}}, 1.0, false},
      {"KAlSi3O8", oxidesOf({{kOrthoclase, 100.0}}), 1.0, false},
      {"NaAlSi3O8", oxidesOf({{kAlbite, 100.0}}), 1.0, false},
      {"CaAl2Si2O8", oxidesOf({{kAnorthite, 100.0}}), 1.0, false},
      {"Di58An42", oxidesOf({{kDiopside, 58.0}, {kAnorthite, 42.0}}), 1.0, false},
      {"the example rhyolite", kExampleRhyolite, 1000.0, false},
      {"the example basalt", kMorb, 1000.0, true},
      {"the hydrous basalt", test::kHydrousBasalt, 1000.0, true},
      {"KLB-1", kKlb1, 10000.0, true},
  };
  for (const Rock& rock : rocks) {
    SCOPED_TRACE(rock.name);
    load(rock.grams, 1200.0, rock.p, false);
    ::testing::internal::CaptureStdout();
    const int formed = kuvNorm();
    const std::string said = ::testing::internal::GetCapturedStdout();
    if (rock.formed) ASSERT_EQ(formed, 1) << said;
    if (formed != 0) EXPECT_EQ(wrongWithTheNorm(), "") << said;
  }
}

// The rocks above with every oxide scaled by its own factor, drawn between
// 0.5 and 2 (seeded), 25 of each of seven rocks: a norm formed holds
// admissible phases of positive mass and only the rock's oxides, or none is
// formed; and many are formed (58 of the 175 when written). Where the norm
// named a phase inadmissible and went on, 14 of these norms held an
// orthopyroxene of negative Mg and Si.
TEST_F(EngineFailures, ANormOfAScaledRockHoldsAdmissiblePhasesOrIsRefused) {
  const std::pair<const Grams*, double> rocks[] = {
      {&kMorb, 1000.0}, {&test::kHydrousBasalt, 1000.0}, {&kExampleRhyolite, 1000.0}, {&kKlb1, 10000.0},
      {&kSweepAndesite, 1000.0}, {&kAgv1, 1.0}, {&kBoninite, 1000.0}};
  std::mt19937 rng(43);
  std::uniform_real_distribution<double> lnFactor(std::log(0.5), std::log(2.0));
  int formed = 0, wrong = 0, asked = 0;
  for (const auto& [rock, p] : rocks)
    for (int n = 0; n < 25; ++n) {
      Grams scaled = *rock;
      for (auto& [oxide, g] : scaled) g *= std::exp(lnFactor(rng));
      load(scaled, 1200.0, p, false);
      ++asked;
      ::testing::internal::CaptureStdout();
      const int made = kuvNorm();
      const std::string said = ::testing::internal::GetCapturedStdout();
      if (made == 0) continue;
      ++formed;
      const std::string what = wrongWithTheNorm();
      if (what.empty()) continue;
      if (++wrong <= 3) ADD_FAILURE() << "rock " << asked << ": " << what << "\n" << said;
    }
  EXPECT_EQ(wrong, 0) << "of " << formed << " norms formed";
  EXPECT_GE(formed, asked / 4);
}

// KAlSi3O8's norm was its sanidine alone (its pyroxenes got nothing), from
// which the run ended "Stable" as alkali feldspar from 1100 C up, 1 to 22 kJ
// above the melt with leucite: against one end member the saturation test
// values neither the liquid nor another solid. A norm whose solids do not
// span the rock is refused, as both feldspars' are, and the console's start
// from the norm gives way to the liquid, with its message, and ends in the
// melt. (A run that reaches such solids on its way, as from the norm of
// CaAl2Si2O8 at 1520 C, the console's norm start gives up.)
TEST_F(EngineFailures, ARunFromTheNormOfAFeldsparAboveItsMeltingEndsInTheMelt) {
  for (const auto& [name, feldspar] : {std::pair{"KAlSi3O8", kOrthoclase}, std::pair{"NaAlSi3O8", kAlbite}}) {
    SCOPED_TRACE(name);
    const Grams rock = oxidesOf({{feldspar, 100.0}});
    load(rock, 1200.0, 1.0);
    const End fromLiquid = run();
    ASSERT_GT(fromLiquid.liquid, 0.0);
    load(rock, 1200.0, 1.0, false);
    ::testing::internal::CaptureStdout();
    const int formed = kuvNorm();
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(formed, 0) << said;
    load(rock, 1200.0, 1.0);
    const End fromNorm = fromTheNorm();
    EXPECT_NE(fromNorm.said.find(kFallBack), std::string::npos) << fromNorm.said;
    expectSameState(fromNorm, fromLiquid);
  }
}

// Two feldspars and `quartz` mol of quartz, whose silica the feldspars
// refuse, the solids fractionating: only a calculation that takes material
// out removes what the others refuse.
void feldsparsBesideQuartz(TovrinState* s, double quartz) {
  auto member = [](const char* phase, const char* label) {
    const int k = test::rowOf(phase, ROW_PHASE);
    for (int e = 0; e < solids[k].na; ++e)
      if (std::string(solids[k + 1 + e].label) == label) return k + 1 + e;
    return -1;
  };
  test::fillState(s, {},
                  {{member("plagioclase", "anorthite"), 0.35},
                   {member("plagioclase", "albite"), 0.01},
                   {member("alkali-feldspar", "sanidine"), 0.01},
                   {test::rowOf("quartz", ROW_PHASE), quartz}});
  s->fracSolids = 1;
}

// What a run that fractionates solids takes out of the system, a trace of
// quartz dropped at 800 C whose silica the feldspars refuse, stands when the
// run succeeds. From the norm of CaAl2Si2O8 at 1450 to 1560 C the run took
// out the norm's orthopyroxene and quartz that way and then failed: the
// record of removed material kept them while the caller put the system back
// (the console, before its fall-back to the liquid start, which then ended
// "Stable" with the whole rock beside a record of up to 2.4e-5 g more). A
// run that fails, here abandoned by its caller at its first removal (as a
// caller does at the end of its budget), leaves the system and the record as
// it found them: the record absent, or holding an earlier removal.
TEST_F(EngineFailures, ARunThatFailsAfterRemovingMaterialLeavesTheSystemAndTheRecordAsItFoundThem) {
  const int quartz = test::rowOf("quartz", ROW_PHASE);
  const std::size_t q = static_cast<std::size_t>(quartz);
  auto quartzRecorded = [&] {
    const TovrinState* r = previousTovrinState;
    return r != nullptr && !r->nFracInstances.empty() && r->nFracInstances[q] > 0 ? r->fracSolidComp[q][0] : 0.0;
  };
  const double trace = 5e-8;  // mol, below the 1e-7 at which a phase is dropped
  using Owned = std::unique_ptr<TovrinState, void (*)(TovrinState*)>;
  for (const bool earlierRemoval : {false, true})
    for (const bool abandoned : {false, true}) {
      SCOPED_TRACE(std::string(earlierRemoval ? "an earlier removal; " : "no record; ") +
                   (abandoned ? "abandoned at its first removal" : "succeeds"));
      destroyTovrinStateStructure(previousTovrinState);
      previousTovrinState = nullptr;
      load({}, 800.0, 1.0, false);
      feldsparsBesideQuartz(state, trace);
      const double earlier = earlierRemoval ? 0.25 : 0.0;
      if (earlierRemoval) {
        previousTovrinState = copyTovrinStateStructure(state, nullptr);
        previousTovrinState->fracSolidComp.assign(static_cast<std::size_t>(npc), {});
        previousTovrinState->nFracInstances.assign(static_cast<std::size_t>(npc), 0);
        previousTovrinState->fracSolidComp[q] = {earlier};
        previousTovrinState->nFracInstances[q] = 1;
        previousTovrinState->fracMass = earlier * solids[quartz].mw;
      }
      const Owned before(copyTovrinStateStructure(state, nullptr), destroyTovrinStateStructure);
      End e;
      if (abandoned) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        for (int calls = 0; calls < kTovrinCallBudget && quartzRecorded() == earlier; ++calls)
          if (tovrin() != 0) break;
        tovrinAbandonRun();
        ::testing::internal::GetCapturedStderr();
        e.said = ::testing::internal::GetCapturedStdout();
      } else {
        e = finish();
      }
      ASSERT_NE(e.said.find("...The solids cannot take up the material of the quartz: it joins the removed material."),
                std::string::npos)
          << e.said;
      const bool back = e.said.find("...The material this run removed is back in the system, which is as the run "
                                    "found it.") != std::string::npos;
      if (!abandoned) {
        // The quartz left as it was at its drop: the system holds the rock less it.
        ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
        EXPECT_FALSE(back) << e.said;
        const double removed = quartzRecorded() - earlier;
        EXPECT_GT(removed, 0.0);
        EXPECT_LT(removed, 1e-7);
        EXPECT_NEAR(previousTovrinState->fracMass, (earlier + removed) * solids[quartz].mw, 1e-15);
        for (int o = 0; o < nc; ++o)
          EXPECT_NEAR(state->bulkComp[static_cast<std::size_t>(o)] + removed * solids[quartz].oxStoich[static_cast<std::size_t>(o)],
                      before->bulkComp[static_cast<std::size_t>(o)], 1e-16)
              << bulkSystem[o].label;
        expectTheBulkHeld(e);
        continue;
      }
      EXPECT_TRUE(back) << e.said;
      if (!earlierRemoval) {
        EXPECT_EQ(previousTovrinState, nullptr);
      } else {
        ASSERT_NE(previousTovrinState, nullptr);
        EXPECT_EQ(previousTovrinState->fracSolidComp[q], std::vector<double>{earlier});
        EXPECT_EQ(previousTovrinState->fracMass, earlier * solids[quartz].mw);
      }
      EXPECT_EQ(state->bulkComp, before->bulkComp);
      EXPECT_EQ(state->nSolidInstances, before->nSolidInstances);
      for (int k : test::presentPhaseRows(*before))
        for (int row = k; row <= k + (solids[k].na > 1 ? solids[k].na : 0); ++row)
          EXPECT_EQ(state->solidComp[row], before->solidComp[row]) << solids[row].label;
      EXPECT_EQ(state->fracSolidComp, before->fracSolidComp);
      EXPECT_EQ(state->fracMass, before->fracMass);
    }
  destroyTovrinStateStructure(previousTovrinState);
  previousTovrinState = nullptr;
}

// The bulk guard's promise for a calculation that takes nothing out: no
// success with material in the record of what the run removed (a small
// liquid the steps emptied once left a closed rhyolite that way, and the run
// ended "Stable" with 0.7 g less than the rock). A run that removed a trace
// of quartz while its solids fractionated, and that its caller then finishes
// as a closed one, fails with the grams named, with the status of a mass
// balance lost, and puts the quartz back.
TEST_F(EngineFailures, AClosedRunEndsNoSuccessWithMaterialRemoved) {
  destroyTovrinStateStructure(previousTovrinState);
  previousTovrinState = nullptr;
  load({}, 800.0, 1.0, false);
  feldsparsBesideQuartz(state, 5e-8);
  const std::vector<double> bulk = state->bulkComp;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (int calls = 0; calls < kTovrinCallBudget && state->bulkComp == bulk; ++calls)
    if (tovrin() != 0) break;
  ::testing::internal::GetCapturedStderr();
  const std::string removing = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(state->bulkComp, bulk) << removing;
  state->fracSolids = 0;
  const End e = finish(removing);
  EXPECT_EQ(e.status, STATUS_MASS_BALANCE) << e.said;
  EXPECT_NE(e.said.find("g of the system's material left it as removed material, though nothing is taken out. "
                        "Aborting."),
            std::string::npos)
      << e.said;
  EXPECT_EQ(e.said.find("Stable liquid solid assemblage"), std::string::npos) << e.said;
  EXPECT_EQ(state->bulkComp, bulk);
  destroyTovrinStateStructure(previousTovrinState);
  previousTovrinState = nullptr;
}

// The example rhyolite from its liquid at 5 kbar on FMQ and NNO, below its
// solidus. Held on the buffer, the minimisation of its solids can settle
// where they are not at equilibrium with one another; the buffer is then set
// aside for a minimisation at their own oxygen, after which the buffered one
// can settle at odds again. That second misfit went on to the tests of
// saturation, unsound there, and the run ended "Stable" with the solids 400
// to 1800 J off any potentials of the components (at 730 C on FMQ 8.6 J above
// the state reached by going on). A run that ends "Stable" has its solids at
// equilibrium with one another; one that cannot get them there fails, says
// so, and leaves the system as it found it.
TEST_F(EngineFailures, SolidsStableOnABufferAreAtEquilibriumWithOneAnother) {
  constexpr double kAtOdds = 10.0;  // J, as the engine's own test
  int stable = 0;
  for (const int buffer : {FO2_QFM, FO2_NNO})
    for (const double tc : {700.0, 730.0, 800.0}) {
      SCOPED_TRACE(std::string(buffer == FO2_QFM ? "FMQ, " : "NNO, ") + std::to_string(static_cast<int>(tc)) + " C");
      load(test::kRhyolite, tc, 5000.0);
      state->fo2Path = buffer;
      const std::vector<double> bulk = state->bulkComp;
      const double liquid = state->liquidMass;
      const End e = run();
      if (e.status != STATUS_RUN_OK) {
        // Not a stall of the iteration: the assemblage it reached is not stable.
        EXPECT_EQ(e.status, STATUS_NOT_STABLE) << e.said;
        EXPECT_NE(e.said.find("...The solids are still not at equilibrium with one another on the buffer after "),
                  std::string::npos)
            << e.said;
        EXPECT_EQ(state->bulkComp, bulk);
        EXPECT_EQ(state->liquidMass, liquid);
        continue;
      }
      ++stable;
      ASSERT_EQ(e.liquid, 0.0) << e.said;
      ASSERT_EQ(e.fo2Path, buffer) << e.said;
      ::testing::internal::CaptureStdout();
      evaluateSaturationState(state->solidAffinity.data(), state->liquidAffinity.data());
      ::testing::internal::GetCapturedStdout();
      EXPECT_LE(referencePotentialMisfit(), kAtOdds) << e.said;
    }
  EXPECT_GE(stable, 4);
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

// The example basalt as the console reads it (its grams in single
// precision) on FMQ from its liquid at 2 kbar, 950 C and at 3 kbar, 910 C.
// On its way the minimisation meets the edge of the liquid's compositions,
// where a component the step empties at once leaves the liquid only as a
// trace (below 1e-6 of the liquid's moles); any more is material the liquid
// holds. When components of up to 1e-2 of the liquid's moles left, the
// liquid start ended "Quadratic convergence failure" (at 950 C in mode 1, at
// 910 C in modes 3 and 4).
TEST_F(EngineFailures, OnlyATraceOfALiquidComponentLeavesTheLiquidAtItsEdge) {
  Grams asRead = kMorb;
  for (auto& [oxide, g] : asRead) g = static_cast<double>(static_cast<float>(g));
  for (const auto& [p, tc] : {std::pair{2000.0, 950.0}, std::pair{3000.0, 910.0}}) {
    SCOPED_TRACE(std::to_string(p) + " bar, " + std::to_string(tc) + " C");
    load(asRead, tc, p);
    state->fo2Path = FO2_QFM;
    const End e = run();
    ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
    EXPECT_EQ(e.fo2Path, FO2_QFM) << e.said;
  }
}

// BE-N on FMQ at 1 kbar, 700 C, from its liquid: the liquid's SiO2 left it
// at its edge, came back and left again, 201 times, until the caller's
// budget of 20,000 calls ran out. An attempt whose components keep leaving
// ends, with its message, long before.
TEST_F(EngineFailures, ALiquidWhoseComponentsKeepLeavingEndsTheAttempt) {
  load(test::rocks::kBeN, 700.0, 1000.0);
  state->fo2Path = FO2_QFM;
  int calls = 0;
  ::testing::internal::CaptureStdout();
  while (!tovrin() && ++calls < kTovrinCallBudget) {
  }
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_LT(calls, 5000) << said;
  EXPECT_EQ(zarvoStatus, STATUS_QUAD_ITER);
  EXPECT_NE(said.find("...Liquid components have left the liquid at its edge 8 times: the minimisation does not "
                      "settle. Aborting."),
            std::string::npos);
}

// BIR-1, closed, 10 kbar, crystallised from its liquid at 700 C and heated
// in 25 C steps to 1250 C, then to 1260 C: each state holds 0.05 g of a
// liquid of the phosphate corner and a silicate melt lies 833 J/mol below
// its plane. The trial's levelled start held only a trace of that melt, and
// the minimisation drained it at once: the trial, taken for tried, left the
// run "Lowest" 54 J above the 15.7 g of melt its liquid start reaches. Such
// a trial starts again from the melt of the whole rock; every heated state
// ends where the liquid start ends.
TEST_F(EngineFailures, ATrialWhoseLevelledStartLosesItsLiquidStartsAgainFromTheMelt) {
  load(test::rocks::kBir1, 700.0, 10000.0);
  End heated;
  for (double tc = 700.0; tc <= 1250.0; tc += 25.0) {
    state->T = tc + 273.15;
    heated = run();
    ASSERT_EQ(heated.status, STATUS_RUN_OK) << tc << heated.said;
  }
  state->T = 1260.0 + 273.15;
  heated = run();
  ASSERT_EQ(heated.status, STATUS_RUN_OK) << heated.said;
  const double liquid = state->liquidMass;
  load(test::rocks::kBir1, 1260.0, 10000.0);
  const End fromTheLiquid = run();
  ASSERT_EQ(fromTheLiquid.status, STATUS_RUN_OK) << fromTheLiquid.said;
  EXPECT_NEAR(heated.g, fromTheLiquid.g, 1.0) << heated.said;
  EXPECT_NEAR(liquid, state->liquidMass, 1e-3);
}

// With the volume held, closed, at 980 C from 1250 bar, to the volume of the
// equilibrium at 1 kbar: the minimisation stopped where the phases lay
// kilojoules off one another's potentials (its reduced problem rank
// deficient, its step nothing), and the run said "Stable" elsewhere: JA-2 at
// 1741 bar with 1.3 g more olivine, 6.5 J above the equilibrium there, its
// misfit 5.8 kJ; BE-N at 18 kbar, its misfit 213 kJ. Each now ends on the
// equilibrium of the pressure that takes the volume up, the one at 1 kbar,
// its Helmholtz energy G - P V that equilibrium's.
TEST_F(EngineFailures, ARunThatHoldsItsVolumeEndsOnTheEquilibriumThatTakesItUp) {
  struct Case {
    const char* name;
    const Grams* rock;
  };
  for (const Case& c : {Case{"JA-2", &test::rocks::kJa2}, Case{"BE-N", &test::rocks::kBeN}}) {
    SCOPED_TRACE(c.name);
    load(*c.rock, 980.0, 1000.0);
    const End plain = run();
    ASSERT_EQ(plain.status, STATUS_RUN_OK) << plain.said;
    const double v = state->systemProps.v, a = plain.g - 1000.0 * v;
    load(*c.rock, 980.0, 1250.0);
    state->isochoric = 1;
    state->refVolume = v;
    const End held = run();
    ASSERT_EQ(held.status, STATUS_RUN_OK) << held.said;
    EXPECT_NEAR(state->P, 1000.0, 1.0) << held.said;
    EXPECT_NEAR(state->systemProps.v, v, 1e-6 * v);
    EXPECT_NEAR(held.g - state->P * v, a, 1.0) << held.said;
    EXPECT_EQ(held.instances, plain.instances) << held.said;
    EXPECT_EQ(held.said.find("from the potentials of the assemblage"), std::string::npos) << held.said;
  }
}

// JA-2 on NNO at 1100 C and 9.5 kbar: from its liquid the minimisation
// stopped with an orthopyroxene at the edge of its compositions, its members
// 356 kJ off the liquid's potentials; seeding them off the edge did not
// move it, and the run said "Stable" 20.3 J above the state its norm start
// reaches. The liquid start now ends without success; every start that
// succeeds ends in that state.
TEST_F(EngineFailures, ABufferedSuccessLiesOnThePotentialsOfItsAssemblage) {
  load(test::rocks::kJa2, 1100.0, 9500.0);
  state->fo2Path = FO2_NNO;
  const End norm = fromTheNorm();
  ASSERT_EQ(norm.status, STATUS_RUN_OK) << norm.said;
  const double lowest = potential(norm, FO2_NNO);
  load(test::rocks::kJa2, 1100.0, 9500.0);
  state->fo2Path = FO2_NNO;
  const End liquid = run();
  if (liquid.status == STATUS_RUN_OK) EXPECT_NEAR(potential(liquid, FO2_NNO), lowest, 1.0) << liquid.said;
  EXPECT_EQ(liquid.said.find("<> The phases present lie up to 3.56e+05 J"), std::string::npos) << liquid.said;
}

// Held to the enthalpy of its melt at 2836 K, the example basalt from
// 1200 C stopped with a trace of plagioclase (1.7e-7 mol, just above the
// amount a phase is dropped at), 131 kJ above the liquid's potentials, and
// succeeded. The trace now goes into the liquid: the run ends all liquid at
// 2836 K, as an ordinary run there does.
TEST_F(EngineFailures, ATraceOfASolidFarAboveTheLiquidGoesIntoIt) {
  load(kMorb, 2836.0 - 273.15, 1000.0);
  const End melt = run();
  ASSERT_EQ(melt.status, STATUS_RUN_OK) << melt.said;
  const double h = state->systemProps.h;
  load(kMorb, 1200.0, 1000.0);
  state->isenthalpic = 1;
  state->refEnthalpy = h;
  const End held = run();
  ASSERT_EQ(held.status, STATUS_RUN_OK) << held.said;
  EXPECT_NEAR(state->T, 2836.0, 0.01) << held.said;
  EXPECT_EQ(held.instances, melt.instances) << held.said;
  EXPECT_NEAR(held.g, melt.g, 1.0) << held.said;
  EXPECT_EQ(held.said.find("from the potentials of the assemblage"), std::string::npos) << held.said;
}

// A buffered run that holds its enthalpy, entropy or volume takes three
// minimisations: on the buffer where it starts, without it and with the
// function held (which moves T or P), and on the buffer again there. The
// last started from the liquid as the second left it; where its first
// step was nothing it ended so, off its buffer: the example basalt's melt
// on FMQ, held to its enthalpy or entropy at 1300 C from 1330 C, ended 0.25
// log units off it and 3.5 J above the state on the buffer where it ended;
// held to its volume from 1250 bar, 0.006 log units off. Each now ends on
// its buffer, in the state a run on the buffer has where it ends.
TEST_F(EngineFailures, ABufferedRunThatHoldsAFunctionEndsOnItsBuffer) {
  for (int held : {1, 2, 3}) {
    SCOPED_TRACE(held == 1 ? "enthalpy" : held == 2 ? "entropy" : "volume");
    load(kMorb, 1300.0, 1000.0);
    state->fo2Path = FO2_QFM;
    ASSERT_EQ(run().status, STATUS_RUN_OK);
    const ThermoData z = state->systemProps;
    load(kMorb, held == 3 ? 1300.0 : 1330.0, held == 3 ? 1250.0 : 1000.0);
    state->fo2Path = FO2_QFM;
    if (held == 1) state->isenthalpic = 1, state->refEnthalpy = z.h;
    if (held == 2) state->isentropic = 1, state->refEntropy = z.s;
    if (held == 3) state->isochoric = 1, state->refVolume = z.v;
    const End e = run();
    ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
    ASSERT_EQ(e.fo2Path, FO2_QFM) << e.said;
    ASSERT_NE(state->liquidMass, 0.0) << e.said;
    double mu = 0.0;
    muO2Liq(1, state->T, state->P, state->liquidComp[0].data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr);
    EXPECT_NEAR(mu / (kGasConstant * state->T * kLn10), getlog10fo2(FO2_QFM, state->T, state->P), 1e-6) << e.said;
    const double t = state->T - 273.15, p = state->P, g = potential(e, FO2_QFM);
    load(kMorb, t, p);
    state->fo2Path = FO2_QFM;
    const End plain = run();
    ASSERT_EQ(plain.status, STATUS_RUN_OK) << plain.said;
    EXPECT_NEAR(g, potential(plain, FO2_QFM), 1.0) << e.said;
  }
}

// AGV-2 on FMQ at 1 kbar, held to the enthalpy of its equilibrium at
// 1100 C and started from its liquid at 1140 C: the trial of a basin of the
// liquid ended at 1224 C nearly all solid and won the choice, valued with
// the buffer's mu(O2) at its own temperature (which favours the state at the
// higher temperature by 35 J/K here); it lay 3 kJ above the melt an ordinary
// run reaches at 1224 C. Valued at one reservoir, the run ends within a
// degree of 1100 C, at the state an ordinary run on the buffer reaches
// there.
TEST_F(EngineFailures, AStateHeldToItsEnthalpyOnABufferIsChosenAtOneReservoirOfOxygen) {
  load(test::rocks::kAgv2, 1100.0, 1000.0);
  state->fo2Path = FO2_QFM;
  ASSERT_EQ(run().status, STATUS_RUN_OK);
  const double h = state->systemProps.h;
  load(test::rocks::kAgv2, 1140.0, 1000.0);
  state->fo2Path = FO2_QFM;
  state->isenthalpic = 1;
  state->refEnthalpy = h;
  const End held = run();
  ASSERT_EQ(held.status, STATUS_RUN_OK) << held.said;
  ASSERT_EQ(held.fo2Path, FO2_QFM) << held.said;
  EXPECT_NEAR(state->T, 1100.0 + 273.15, 1.0) << held.said;
  // The oxygen's own properties at the temperature the run ended at.
  gibbs("o2", &oxygen.reference, nullptr, nullptr, &oxygen.current, state->T, state->P);
  const double t = state->T - 273.15, g = potential(held, FO2_QFM);
  load(test::rocks::kAgv2, t, 1000.0);
  state->fo2Path = FO2_QFM;
  const End plain = run();
  ASSERT_EQ(plain.status, STATUS_RUN_OK) << plain.said;
  EXPECT_NEAR(g, potential(plain, FO2_QFM), 1.0) << held.said << plain.said;
}

// The example rhyolite on FMQ at 5 kbar, 825 C: from its liquid and from its
// norm it ends where its cooling path ends, to 0.1 J (0.04 J when this was
// written). Its minimisations after a solid is added, without liquid, take
// the direction of negative curvature; with that flag left set for the
// rest of the run both starts ran out of calls, and with it set when no
// solid was added they ended "Stable" 0.65 J above the path.
TEST_F(EngineFailures, TheExampleRhyoliteEndsWhereItsPathEndsWhateverItsStart) {
  expectEveryStartWhereThePathEnds(test::kRhyolite, 825.0, 5000.0, FO2_QFM, 0.1);
}

// The example basalt on FMQ at 1 kbar, 1020 C, from its liquid ended
// "Quadratic convergence failure": beside its 0.45 g of liquid of the
// phosphate corner each line search found its least within a millionth of a
// Newton step along which the potential neither fell nor rose, to its
// rounding, the same step again and again, to the end of the iterations,
// three rounds over. Such a search could not move along its step: where the
// Newton step climbs it now descends along the magnitudes of the
// curvatures, as after a step the search could not move along at all, and
// every start ends where the path ends.
TEST_F(EngineFailures, ASearchStalledBesideASmallBufferedLiquidGoesOn) {
  expectEveryStartWhereThePathEnds(kMorb, 1020.0, 1000.0, FO2_QFM, 1.0);
}

// Newton steps that no longer change the potential, to its last bits, but
// stay above the acceptance on the amounts (a direction in which G is flat)
// ended the run as a failure after two rounds: a komatiite (test
// composition, total iron as FeO) closed at 15 kbar, 1060 C, from its
// liquid, where its norm converges; and the 6.5 g of liquid a fractional
// crystallisation of a dolerite left at 8 kbar (1.1e-5 g of MgO; test
// composition), at 1040 C from its liquid and its norm alike, so that the
// path stopped there. Each start now converges, to one state.
TEST_F(EngineFailures, StepsThatLeaveThePotentialUnchangedAreConvergence) {
  const Grams komatiite = {{"SiO2", 45.5}, {"TiO2", 0.3}, {"Al2O3", 6.5}, {"FeO", 10.5}, {"MnO", 0.17},
                           {"MgO", 28.0}, {"CaO", 6.5}, {"Na2O", 0.5}, {"K2O", 0.1}, {"Cr2O3", 0.3}};
  const Grams residue = {{"SiO2", 4.10295}, {"TiO2", 0.0548449}, {"Al2O3", 0.448976}, {"FeO", 0.908041},
                         {"MnO", 0.0104596}, {"MgO", 1.13151e-05}, {"CaO", 0.437071}, {"Na2O", 0.289884},
                         {"K2O", 0.17747}, {"P2O5", 0.0687447}};
  struct Case {
    const char* name;
    const Grams* rock;
    double tc, p;
  };
  for (const Case& c : {Case{"komatiite", &komatiite, 1060.0, 15000.0}, Case{"dolerite's residue", &residue, 1040.0, 8000.0}}) {
    SCOPED_TRACE(c.name);
    load(*c.rock, c.tc, c.p);
    const End liquid = run();
    ASSERT_EQ(liquid.status, STATUS_RUN_OK) << liquid.said;
    load(*c.rock, c.tc, c.p);
    const End norm = fromTheNorm();
    ASSERT_EQ(norm.status, STATUS_RUN_OK) << norm.said;
    EXPECT_NEAR(liquid.g, norm.g, 1.0) << liquid.said << norm.said;
  }
}

// On a buffer the liquid's ferric-ferrous law can put an equilibrium
// kilojoules off the potentials fitted with the liquid, and a success there
// excused that misfit; the solids among themselves lie on one set at any
// equilibrium. A leucitite with 1 wt % water (test composition, total iron as
// FeO) on NNO at 1 bar, 740 C, from its liquid and its norm ended "Stable"
// with 27 g of sanidine, 9 g of kalsilite and 0.1 g of leucite, the solids
// 3 kJ off one another's potentials (a leucite 3 kJ below the liquid's, kept
// small where the reduced problem lost the reaction kalsilite + sanidine =
// 2 leucite), 416 J above the 29 g of leucite the cooling path reaches. The
// solid furthest above the liquid's potentials now goes into the liquid,
// and each start ends where the path ends.
TEST_F(EngineFailures, SolidsAtOddsAmongThemselvesBesideABufferedLiquidAreNoEquilibrium) {
  const Grams leucitite = test::rocks::wet({{"SiO2", 47.0}, {"TiO2", 1.0}, {"Al2O3", 16.5}, {"FeO", 8.0}, {"MnO", 0.15},
                                            {"MgO", 5.0}, {"CaO", 11.0}, {"Na2O", 1.8}, {"K2O", 7.5}, {"P2O5", 0.6}},
                                           1.0);
  expectEveryStartWhereThePathEnds(leucitite, 740.0, 1.0, FO2_NNO, 1.0);
}

// Far below its solidus, a second instance of a solution that vanishes is
// taken up by the other solids; they took it in each phase's first instance,
// with the vanishing one's place counted out, so that where the first of
// two instances vanished the second stood hidden. A boninite with 2 wt %
// water (test composition, total iron as FeO) on NNO at 1 kbar, crystallised
// from its liquid at 775 C with two clinoamphiboles and heated to 800 C,
// where they break down: the first dwindled to 3e-14 mol, which no solid
// took, and the minimisation beside it failed (status 6), at every later
// step of the heated path as well. It now ends where its liquid start ends.
TEST_F(EngineFailures, AnInstanceThatVanishesBesideAnotherOfItsPhaseIsTakenUpByIt) {
  const Grams boninite = test::rocks::wet({{"SiO2", 57.5}, {"TiO2", 0.15}, {"Al2O3", 11.0}, {"FeO", 8.5}, {"MnO", 0.15},
                                           {"MgO", 13.0}, {"CaO", 7.5}, {"Na2O", 1.4}, {"K2O", 0.6}, {"Cr2O3", 0.12}},
                                          2.0);
  load(boninite, 800.0, 1000.0);
  state->fo2Path = FO2_NNO;
  const End liquid = run();
  ASSERT_EQ(liquid.status, STATUS_RUN_OK) << liquid.said;
  const double lowest = potential(liquid, FO2_NNO);
  load(boninite, 775.0, 1000.0);
  state->fo2Path = FO2_NNO;
  const End crystallised = run();
  ASSERT_EQ(crystallised.status, STATUS_RUN_OK) << crystallised.said;
  state->T = 800.0 + 273.15;
  const End heated = run();
  ASSERT_EQ(heated.status, STATUS_RUN_OK) << heated.said;
  EXPECT_NEAR(potential(heated, FO2_NNO), lowest, 1.0) << heated.said;
}

// A mixture of BE-N, KR-4003 and VG-2 (0.552, 0.445 and 0.003; test
// composition at the precision the fault was met at), closed at 1160 C, held
// to the volume of its equilibrium at 4024 bar from 4427 bar: the liquid was
// added, dropped by the minimisation, and added again by the saturation
// test, 520 times, until the caller's 20000 calls ended the run. A liquid
// dropped twice is not offered again by the saturation test, as a solid is
// not; the run ends where the run at the pressure held ends.
TEST_F(EngineFailures, ALiquidTheMinimisationDropsIsNotAddedAgainWithoutEnd) {
  const Grams mixture = {{"SiO2", 39.909508371214699}, {"TiO2", 1.4629773708706395}, {"Al2O3", 7.7322225958007964},
                         {"Cr2O3", 0.19482162544178053}, {"FeO", 11.240742117035406}, {"MnO", 0.19311521707738299},
                         {"MgO", 26.460686387562451},  {"NiO", 0.12227880488469317}, {"CaO", 9.4057699432504549},
                         {"Na2O", 1.8715729243973016}, {"K2O", 0.79611565193395384}, {"P2O5", 0.61018899053043552}};
  const double p = 4024.4765427091625;
  load(mixture, 1160.0, p);
  const End plain = run();
  ASSERT_EQ(plain.status, STATUS_RUN_OK) << plain.said;
  const double volume = state->systemProps.v;
  load(mixture, 1160.0, 1.1 * p);
  state->isochoric = 1;
  state->refVolume = volume;
  const End held = run();
  ASSERT_EQ(held.status, STATUS_RUN_OK) << held.said;
  EXPECT_NEAR(state->P, p, 1.0) << held.said;
  EXPECT_NEAR(held.g, plain.g, 1.0) << held.said;
}

// Runs held to the enthalpy, entropy or volume of a plain run's equilibrium
// that failed where the plain run succeeds (the minimisation with T or P
// free at the end of its range, failing to converge, taking no solid from a
// spent liquid, adding and dropping a phase without end, stopping with its
// phases at odds): the temperature or pressure is then searched over
// equilibria at fixed T or P.
class HeldRuns : public EngineFailures {
 protected:
  enum class Held { enthalpy, entropy, volume };
  // The run holding the plain run's enthalpy or entropy from 30 C above, or
  // its volume from 10 % above its pressure, ends with the value held where
  // the plain run at the temperature and pressure it ends at ends.
  void expectTheHeldRunEndsWhereThePlainRunEnds(const Grams& mixture, double tc, double p, int buffer = FO2_NONE,
                                                Held kind = Held::volume) {
    load(mixture, tc, p);
    state->fo2Path = buffer;
    const End plain = run();
    ASSERT_EQ(plain.status, STATUS_RUN_OK) << plain.said;
    const ThermoData z = state->systemProps;
    load(mixture, kind == Held::volume ? tc : tc + 30.0, kind == Held::volume ? 1.1 * p : p);
    state->fo2Path = buffer;
    if (kind == Held::enthalpy) state->isenthalpic = 1, state->refEnthalpy = z.h;
    if (kind == Held::entropy) state->isentropic = 1, state->refEntropy = z.s;
    if (kind == Held::volume) state->isochoric = 1, state->refVolume = z.v;
    const End held = run();
    ASSERT_EQ(held.status, STATUS_RUN_OK) << held.said;
    const ThermoData y = state->systemProps;
    const double heldValue = kind == Held::enthalpy ? y.h : kind == Held::entropy ? y.s : y.v;
    const double wanted = kind == Held::enthalpy ? z.h : kind == Held::entropy ? z.s : z.v;
    EXPECT_NEAR(heldValue, wanted, 1e-6 * std::fabs(wanted)) << held.said;
    // Where the volume of the equilibria does not fall steadily with the
    // pressure, more than one pressure takes it up.
    const double atT = state->T - 273.15, atP = state->P;
    if (std::fabs(atT - tc) <= 0.01 && std::fabs(atP - p) <= 1.0) {
      EXPECT_NEAR(held.g, plain.g, 1.0) << held.said;
      return;
    }
    load(mixture, atT, atP);
    state->fo2Path = buffer;
    const End there = run();
    ASSERT_EQ(there.status, STATUS_RUN_OK) << there.said;
    EXPECT_NEAR(held.g, there.g, 1.0) << atT << " C " << atP << " bar" << held.said;
  }
};

// Held to the volume of the rock mostly crystallised, far below the
// liquid's, from the liquid at 10 % above its pressure, the minimisation with
// P free ran P down to the end of its range as soon as the first solid came
// in ("The volume held is out of reach: P stops at the end of the range
// computed, 1.013 bars", status 7). An alkali-basaltic mixture (AGV-2, BE-N
// and KR-4003, 0.415, 0.572 and 0.013) closed at 860 C and 2129 bar; a
// picritic basalt (BIR-1 and KR-4003, 0.949 and 0.051) closed at 980 C and
// 8006 bar, where garnet comes in between 5.4 and 8.8 kbar and the secant
// through the last two equilibria went to and fro between 1.8 and 19 kbar
// until its equilibria were spent ("No pressure found whose equilibrium
// takes up the volume held", status 18); a wet mixture of G-2 and KR-4003 (0.553 and 0.447, with 2.0 wt %
// water) on FMQ at 1040 C and 2285 bar, whose staged sequence of the buffer
// and the volume held went to 1.013 bar (status 7): the search leaves it.
TEST_F(HeldRuns, AVolumeOutOfTheMinimisationsReachIsFoundOverEquilibriaAtFixedPressure) {
  {
    SCOPED_TRACE("alkali-basaltic mixture, 860 C");
    expectTheHeldRunEndsWhereThePlainRunEnds(
        {{"SiO2", 50.648522577772759}, {"TiO2", 2.1566555898690867}, {"Al2O3", 13.510756206739524},
         {"Cr2O3", 0.0057470826803665319}, {"FeO", 9.0673834068269272}, {"MnO", 0.17620308844844804},
         {"MgO", 8.608973400919826}, {"NiO", 0.0035028180781886816}, {"CaO", 9.398809184327316},
         {"Na2O", 3.5002585001620781}, {"K2O", 2.0693630011903079}, {"P2O5", 0.85382514298517098}},
        860.0, 2129.0878460546955);
  }
  {
    SCOPED_TRACE("picritic basalt, 980 C");
    expectTheHeldRunEndsWhereThePlainRunEnds(
        {{"SiO2", 46.508623653468781}, {"TiO2", 0.95639248643876551}, {"Al2O3", 15.8509283818978},
         {"Cr2O3", 0.019945936773079431}, {"FeO", 10.69752872442383}, {"MnO", 0.17441278870952046},
         {"MgO", 11.883924913590725}, {"NiO", 0.013399286893605792}, {"CaO", 12.016754147276426},
         {"Na2O", 1.8248061333354917}, {"K2O", 0.035286857032626469}, {"P2O5", 0.017996690159348825}},
        980.0, 8005.9389114307705);
  }
  {
    SCOPED_TRACE("wet mixture on FMQ, 1040 C");
    expectTheHeldRunEndsWhereThePlainRunEnds(
        {{"SiO2", 58.783131024077626}, {"TiO2", 0.29491621561674003}, {"Al2O3", 10.541841061405901},
         {"Cr2O3", 0.18652901795586699}, {"FeO", 4.430407075907687}, {"MnO", 0.075504390104361441},
         {"MgO", 16.73059469292452}, {"NiO", 0.11145857146930324}, {"CaO", 2.3260095398619525},
         {"Na2O", 2.0836060535578826}, {"K2O", 2.3152581127684053}, {"P2O5", 0.071579998901694447},
         {"H2O", 2.0491642454480519}},
        1040.0, 2284.7330903883558, FO2_QFM);
  }
}

// Wet basaltic mixtures closed near 18 kbar, where the phases' volume
// hardly falls or grows with the pressure (the hydrous liquid's, beyond its
// calibration), while the solids of the equilibria change. VG-2, AGV-2 and
// BE-N (0.425, 0.275 and 0.300, with 5.7 wt % water) at 1200 C and 17.5
// kbar: the first step of the search by the phases' compressibility went
// up, and the secants after it, through equilibria whose volume rose and
// then fell, on up to 50 kbar ("No pressure found", status 18). VG-2, AGV-2
// and BHVO-2 (0.502, 0.421 and 0.077, with 2.5 wt % water) at 1200 C and
// 18.0 kbar: a compressibility of 3e-8 sent the first step to 1 bar, where
// the fluid's volume is a thousand times the one held, which the false
// position then crept away from (status 18).
TEST_F(HeldRuns, AVolumeSearchOverAHydrousLiquidKeepsNearTheVolumeHeld) {
  {
    SCOPED_TRACE("5.7 wt % water, 17.5 kbar");
    expectTheHeldRunEndsWhereThePlainRunEnds(
        {{"SiO2", 46.44508825347328}, {"TiO2", 1.749902146834478}, {"Al2O3", 13.421216143375407},
         {"FeO", 10.511401135938533}, {"MnO", 0.18900277718405822}, {"MgO", 7.6377751193301933},
         {"CaO", 9.5063327434660287}, {"Na2O", 3.1341452896255944}, {"K2O", 1.200150562089177},
         {"P2O5", 0.50184861811297277}, {"H2O", 5.7031372105702758}},
        1200.0, 17513.367181418696);
  }
  {
    SCOPED_TRACE("2.5 wt % water, 18.0 kbar");
    expectTheHeldRunEndsWhereThePlainRunEnds(
        {{"SiO2", 53.536738320142234}, {"TiO2", 1.5063537313420001}, {"Al2O3", 15.310055870928295},
         {"FeO", 8.6464424142858309}, {"MnO", 0.15630107763825263}, {"MgO", 4.8400284321445097},
         {"CaO", 8.5956475819648475}, {"Na2O", 3.1187046574421453}, {"K2O", 1.453545878046417},
         {"P2O5", 0.3436740055689298}, {"H2O", 2.4925080304965377}},
        1200.0, 18007.88798467);
  }
}

// The wet basaltic mixture of VG-2, AGV-2 and BE-N (5.7 wt % water) closed
// at 920 C, held to the volume of its equilibrium at 17.5 kbar from 19.3
// kbar: its minimisation with P free failed as clinopyroxene came in
// ("Quadratic convergence failure", status 6), where the minimisation at
// fixed pressure converges: the pressure is searched over those.
TEST_F(HeldRuns, AMinimisationWithPFreeThatFailsGivesWayToTheSearch) {
  expectTheHeldRunEndsWhereThePlainRunEnds(
      {{"SiO2", 46.44508825347328}, {"TiO2", 1.749902146834478}, {"Al2O3", 13.421216143375407},
       {"FeO", 10.511401135938533}, {"MnO", 0.18900277718405822}, {"MgO", 7.6377751193301933},
       {"CaO", 9.5063327434660287}, {"Na2O", 3.1341452896255944}, {"K2O", 1.200150562089177},
       {"P2O5", 0.50184861811297277}, {"H2O", 5.7031372105702758}},
      920.0, 17513.367181418696);
}

// A rhyolitic mixture (STM-1, BIR-1 and VG-568, 0.407, 0.164 and 0.429) on
// FMQ at 1401 bar, held from 950 C to the enthalpy, and to the entropy, of
// its equilibrium at 920 C (0.14 g of liquid). Held to the enthalpy, the
// liquid shrank to a trace whose silica the buffer's split of its iron then
// spent, and no solid could be taken from it ("Adding the solid phase
// alloy-solid", status 9); held to the entropy, its staged sequence failed
// its minimisation (status 6). The temperature is searched over equilibria
// at fixed temperature, from the system as the run found it.
TEST_F(HeldRuns, AnEnthalpyOrEntropyHeldIsFoundOverEquilibriaAtFixedTemperature) {
  const Grams mixture = {{"SiO2", 66.051353951015315}, {"TiO2", 0.25621245861455783}, {"Al2O3", 15.505825935327881},
                         {"FeO", 3.891065589326776},   {"MnO", 0.13140089462302043},  {"MgO", 1.5839763987121498},
                         {"CaO", 3.1127340466657643},  {"Na2O", 5.420412757066142},   {"K2O", 3.9840863507156294},
                         {"P2O5", 0.062931617932751177}};
  for (const Held kind : {Held::enthalpy, Held::entropy}) {
    SCOPED_TRACE(kind == Held::enthalpy ? "enthalpy" : "entropy");
    expectTheHeldRunEndsWhereThePlainRunEnds(mixture, 920.0, 1401.4903318886645, FO2_QFM, kind);
  }
}

// An andesite (SiO2 58.8, Al2O3 17.2, FeO 6.1, Na2O 4.3, K2O 2.9, P2O5 0.5
// wt %) on FMQ at 2 kbar, held from 1080 C to the enthalpy, the entropy and
// (from 2.2 kbar) the volume of its equilibrium at 1050 C: whitlockite, 108
// to 166 J/mol below the plane, came and went eight times and the run
// ended "no stable assemblage was reached" (status 18), where the equilibria
// at fixed T and P settle with it.
TEST_F(HeldRuns, APhaseThatComesAndGoesWithoutEndGivesWayToTheSearch) {
  const Grams andesite = {{"SiO2", 58.84}, {"TiO2", 1.05}, {"Al2O3", 17.15}, {"FeO", 6.09},  {"MnO", 0.092},
                          {"MgO", 1.53},   {"CaO", 4.94},  {"Na2O", 4.26},   {"K2O", 2.92},  {"P2O5", 0.49}};
  for (const Held kind : {Held::enthalpy, Held::entropy, Held::volume}) {
    SCOPED_TRACE(kind == Held::enthalpy ? "enthalpy" : kind == Held::entropy ? "entropy" : "volume");
    expectTheHeldRunEndsWhereThePlainRunEnds(andesite, 1050.0, 2000.0, FO2_QFM, kind);
  }
}

// A wet basaltic mixture (a wet G-2 and VG-2, 0.224 and 0.776; 0.9 wt %
// water) closed at 441 bar, held from 950 C to the enthalpy and
// the entropy of its equilibrium at 920 C: the minimisation stopped with the
// phases 10.3 J off the potentials of the assemblage, and the run ended "not
// at equilibrium with one another" (status 18).
TEST_F(HeldRuns, PhasesLeftAtOddsWithAHeldFunctionGiveWayToTheSearch) {
  const Grams mixture = {{"SiO2", 54.281235154091597}, {"TiO2", 1.6461608737587794}, {"Al2O3", 13.671140366003838},
                         {"FeO", 10.308043013566715},  {"MnO", 0.18362001001454151},  {"MgO", 5.7367550461091392},
                         {"CaO", 9.2121292200600866},  {"Na2O", 2.7949934526798215},  {"K2O", 1.0756183131729815},
                         {"P2O5", 0.18095304458664496}, {"H2O", 0.90935150595586811}};
  for (const Held kind : {Held::enthalpy, Held::entropy}) {
    SCOPED_TRACE(kind == Held::enthalpy ? "enthalpy" : "entropy");
    expectTheHeldRunEndsWhereThePlainRunEnds(mixture, 920.0, 440.76716523780487, FO2_NONE, kind);
  }
}

// Wet liquidus searches that ended without the liquidus they had found.
// A wet rhyolitic mixture (RGM-1, VG-568 and BHVO-2, 0.645, 0.211 and 0.144,
// with 5.6 wt % water; test compositions at the precision the faults were
// met at), closed at 2825 bar: its cycles of equilibration with the fluid
// and liquidus search settled into two temperatures, 1032.62 and 1033.20 C,
// each reached again from the other and 0.58 K apart, more than the 0.5 K a
// cycle must come within of the last (the liquidus search ends within a
// fifth of a kelvin, at a point of the grid its halvings lay from where it
// starts): "Unable to locate (Wet) liquidus" after 50 cycles. A wet basaltic
// mixture (VG-2, AGV-2 and BIR-1, 0.515, 0.262 and 0.223, with 1.62 wt %
// water) on FMQ at 356 bar: its equilibration at 1189.84 C dissolved all the
// water, and the liquidus search, counting the fluid that saturates on
// heating at that pressure, went up to its bound ("Failure in liquidus()
// stage"). Each wet liquidus found is one: 10 K above it the rock holds no
// solid, 10 K below it a solid has formed.
TEST_F(EngineFailures, TheWetLiquidusSearchEndsAtTheLiquidusItFinds) {
  struct Case {
    const char* name;
    Grams mixture;
    double p;
    int buffer;
  };
  const Case cases[] = {
      {"rhyolitic mixture, closed",
       {{"SiO2", 67.211790142807331}, {"TiO2", 0.64157835996373291}, {"Al2O3", 12.326366228071123},
        {"FeO", 3.0522619995335756}, {"MnO", 0.048074892546059469}, {"MgO", 1.1632924110731395},
        {"CaO", 2.4419950208514694}, {"Na2O", 3.6081213977073827}, {"K2O", 3.8094133221928153},
        {"P2O5", 0.075054755271689436}, {"H2O", 5.6220514699816704}},
       2825.3311236570589,
       FO2_NONE},
      {"basaltic mixture, FMQ",
       {{"SiO2", 50.199824371458462}, {"TiO2", 1.4014327536449769}, {"Al2O3", 15.47276808395565},
        {"FeO", 10.324926677883743}, {"MnO", 0.16299390334413089}, {"MgO", 6.0937732689208142},
        {"CaO", 10.761326889847552}, {"Na2O", 2.954666568178856}, {"K2O", 0.7946731595120422},
        {"P2O5", 0.21560800351483492}, {"H2O", 1.6180063197389245}},
       356.08004094683565,
       FO2_QFM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.mixture, 1400.0, c.p);
    state->fo2Path = c.buffer;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int found = findWetLiquidus();
    ::testing::internal::GetCapturedStderr();
    const std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(found, 0) << said;
    ASSERT_EQ(zarvoStatus, STATUS_LIQUIDUS_FOUND);
    const double tc = state->T - 273.15;
    auto solidsAt = [&](double t) {
      load(c.mixture, t, c.p);
      state->fo2Path = c.buffer;
      const End e = run();
      EXPECT_EQ(e.status, STATUS_RUN_OK) << t << e.said;
      int count = 0;
      for (int k : test::presentPhaseRows(*state)) count += std::string(solids[k].label) == "fluid" ? 0 : 1;
      return count;
    };
    EXPECT_EQ(solidsAt(tc + 10.0), 0);
    EXPECT_GT(solidsAt(tc - 10.0), 0);
  }
}

}  // namespace
}  // namespace orv
