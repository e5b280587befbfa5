// Below the solidus every start of a problem must end in one state: the
// liquid, the norm and the rock cooled from its melt. Wrong states found
// there: the phosphate of a rock kept in whitlockite where the liquid of the
// phosphate corner lies lower, and an orthopyroxene missed beside a
// clinopyroxene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/constants.h"
#include "engine/subsolidus_norm.h"
#include "rock_runs.h"

namespace orv {
namespace {

using test::End;
using test::Grams;
using test::kMorb;

// Below the solidus three starts of one problem: the liquid, the norm (settled
// without the buffer first, as the console's norm start does) and the rock
// cooled in 25 C steps from its melt at 1000 C (or 25 C above the point),
// each run from the last.
// Every start must succeed, but those a case names as failing when these
// tests were written (a norm that is not formed counts as a failure), and
// every success must end within 1 J of the lowest, with the same phases;
// under a buffer G - mu(O2) n(O2) is compared, and a start that released the
// buffer (with its message) answers another problem. The phases' names,
// start by start, go to the trace.
struct Starts {
  int buffer = FO2_NONE;
  std::vector<End> ends;
  std::string names;
};

class BelowTheSolidus : public test::RockRuns {
 protected:
  End runOpen(const std::string& said) {
    End e = run(said);
    if (e.status == STATUS_RUN_OK && state->fo2Path != FO2_NONE) {
      double atoms = 0.0;
      for (int o = 0; o < nc; ++o) atoms += state->bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].elmStoich[8];
      e.g -= 0.5 * atoms * (oxygen.current.g + kGasConstant * state->T * kLn10 * state->log10fO2);
    }
    return e;
  }
  Starts fromEveryStart(const Grams& rock, double tc, int buffer) {
    Starts s;
    s.buffer = buffer;
    load(rock, tc, 1000.0);
    state->fo2Path = buffer;
    s.ends.push_back(runOpen("liquid: "));
    load(rock, tc, 1000.0, false);
    ::testing::internal::CaptureStdout();
    const int norm = kuvNorm();
    const std::string said = ::testing::internal::GetCapturedStdout();
    End settled;
    settled.said = "norm: " + said;
    if (norm == 1) {
      settled = run(settled.said);
      if (settled.status == STATUS_RUN_OK && buffer != FO2_NONE) {
        state->fo2Path = buffer;
        settled = runOpen(settled.said);
      }
    }
    s.ends.push_back(settled);
    const double top = std::max(1000.0, tc + 25.0);
    load(rock, top, 1000.0);
    state->fo2Path = buffer;
    End cooled = runOpen("cooled: ");
    for (double t = top - 25.0; t >= tc && cooled.status == STATUS_RUN_OK; t -= 25.0) {
      state->T = t + 273.15;
      cooled = runOpen(cooled.said);
    }
    s.ends.push_back(cooled);
    for (const End& e : s.ends) {
      s.names += "\n" + e.said.substr(0, e.said.find(':')) + ": status " + std::to_string(e.status);
      for (int k = 0; k < npc; ++k)
        if (solids[k].type == ROW_PHASE && e.instances[static_cast<std::size_t>(k)] > 0) s.names += std::string(" ") + solids[k].label;
      if (e.liquid > 0.0) s.names += " liquid " + std::to_string(e.liquid) + " g";
    }
    return s;
  }
  static bool answers(const Starts& s, const End& e) {
    if (e.status != STATUS_RUN_OK) return false;
    if (e.fo2Path == s.buffer) return true;
    EXPECT_NE(e.said.find("Releasing buffer constraint"), std::string::npos) << e.said;
    return false;
  }
  // `mayFail`: the start (liquid, norm, cooled) that failed when these
  // tests were written, if any.
  static void expectOneAnswer(const Starts& s, const std::string& mayFail = "") {
    for (const End& e : s.ends) {
      const std::string start = e.said.substr(0, e.said.find(':'));
      if (start != mayFail) EXPECT_EQ(e.status, STATUS_RUN_OK) << start << s.names;
    }
    double lowest = INFINITY;
    const End* best = nullptr;
    for (const End& e : s.ends)
      if (answers(s, e) && e.g < lowest) {
        lowest = e.g;
        best = &e;
      }
    ASSERT_NE(best, nullptr) << s.names;
    for (const End& e : s.ends) {
      if (!answers(s, e)) continue;
      EXPECT_NEAR(e.g, lowest, 1.0) << s.names;
      EXPECT_EQ(e.instances, best->instances) << s.names;
    }
  }

  // Every start reaches one answer, and each success holds the rock's
  // phosphate in `grams` of liquid and no whitlockite.
  void expectThePhosphateLiquidFromEveryStart(const Grams& rock, double tc, int buffer, double grams) {
    const Starts s = fromEveryStart(rock, tc, buffer);
    expectOneAnswer(s);
    for (const End& e : s.ends) {
      if (e.status != STATUS_RUN_OK) continue;
      EXPECT_EQ(e.instances[static_cast<std::size_t>(test::rowOf("whitlockite", ROW_PHASE))], 0) << s.names;
      EXPECT_NEAR(e.liquid, grams, 0.02) << s.names;
    }
  }
};

// The liquid's Ca3(PO4)2 lies kilojoules below whitlockite below the solidus
// (no value of its fusion data within their published uncertainties lifts it
// above): a rock with P2O5 holds it in a liquid of the phosphate corner, some
// 0.44 g from the basalt's 0.2 g of P2O5. The run from the liquid kept that
// liquid, but the runs from the norm and the cooled rock, with whitlockite,
// found no liquid supersaturated, since the descent that looks for one starts
// from the melt of the whole rock: "Stable" 17 to 34 J higher.
TEST_F(BelowTheSolidus, ARockHoldsItsPhosphateInTheLiquidOfThePhosphateCorner) {
  struct Case {
    Grams rock;
    double tc;
    int buffer;
  };
  for (const Case& c : {Case{kMorb, 800.0, FO2_NONE}, Case{test::without(kMorb, "MnO"), 725.0, FO2_NONE},
                        Case{kMorb, 900.0, FO2_QFM}}) {
    SCOPED_TRACE(std::to_string(c.tc) + (c.buffer == FO2_NONE ? " C, no buffer" : " C, QFM"));
    expectThePhosphateLiquidFromEveryStart(c.rock, c.tc, c.buffer, 0.44);
  }
}

// Under FMQ at 1025 C the example basalt's silicate melt is used up, and
// the liquid of the phosphate corner holds its P2O5 (one liquid allowed).
// The run from the liquid found that state; the runs from the norm and from
// the rock cooled from 1050 C kept 2.4 g of silicate melt beside 0.38 g of
// whitlockite, 6.4 J higher, since the test of a liquid across the gap
// searched only from the melt of the bulk, whose side that melt already is.
TEST_F(BelowTheSolidus, ASilicateMeltBesideWhitlockiteGivesWayToThePhosphateLiquid) {
  for (const Grams& rock : {kMorb, test::without(kMorb, "MnO")}) {
    SCOPED_TRACE(rock.size() == kMorb.size() ? "with MnO" : "without MnO");
    expectThePhosphateLiquidFromEveryStart(rock, 1025.0, FO2_QFM, 0.45);
  }
}

// An andesite (a test composition) from its liquid at 700 to 750 C, below its
// solidus, ended with one clinopyroxene of a pigeonite's composition and no
// orthopyroxene, olivine and quartz together, 53 to 103 J above the state of
// the norm and the cooled rock (orthopyroxene and an augite): against the
// liquid the orthopyroxene's iteration settled on a limb 0.7 kJ
// undersaturated, where its other limb was 1.3 kJ supersaturated. The run
// from its norm at 725 C ends "Quadratic convergence failure" (status 6, in
// modes 1, 3 and 4).
TEST_F(BelowTheSolidus, AnAndesiteFindsItsOrthopyroxeneBesideAClinopyroxene) {
  const Grams andesite = {{"SiO2", 58.5}, {"TiO2", 0.9}, {"Al2O3", 17.0}, {"Fe2O3", 1.5}, {"FeO", 5.0}, {"MnO", 0.14},
                          {"MgO", 3.5},   {"CaO", 7.0},  {"Na2O", 3.5},   {"K2O", 1.5},   {"P2O5", 0.2}};
  for (double tc : {725.0, 750.0}) {
    SCOPED_TRACE(tc);
    const Starts s = fromEveryStart(andesite, tc, FO2_NONE);
    expectOneAnswer(s, tc == 725.0 ? "norm" : "");
    EXPECT_EQ(s.ends[0].instances[static_cast<std::size_t>(test::rowOf("orthopyroxene", ROW_PHASE))], 1) << s.names;
  }
}

// The example basalt on FMQ from its liquid far below its solidus ended with
// "Quadratic convergence failure" where the norm and the cooled rock reach
// one state. At 925 C a small ortho-oxide stalled the search at the edge of
// its compositions and was to leave, but the melt of the phosphate corner
// (1 g) could not take its iron and titanium, and it stayed, to the end of
// the iterations; the other solids take it. At 750 C the trace of an
// orthopyroxene was taken from that melt, leaving it 1e-7 mol of silica,
// which the buffer's ferric iron, set anew on the liquid, took below zero:
// no step was then admissible. The trace is now one the liquid keeps under
// the buffer. At 875 C the search stalled beside a spinel at the edge of its
// compositions, moving by a millionth of the step, back and forth; a second
// round of iterations, from where the first stopped, converges.
TEST_F(BelowTheSolidus, TheLiquidStartOnABufferEndsWhereTheOtherStartsEnd) {
  for (double tc : {925.0, 875.0, 750.0}) {
    SCOPED_TRACE(tc);
    const Starts s = fromEveryStart(kMorb, tc, FO2_QFM);
    ASSERT_EQ(s.ends[0].status, STATUS_RUN_OK) << s.ends[0].said;
    expectOneAnswer(s);
  }
}

// KLB-1 at 10 kbar, closed, from its liquid at 725 C: all solid with a trace
// of nepheline, the Newton steps hovered at 2e-8 to 1e-7 of the amounts (the
// Fe-Mg exchange of olivine and the two pyroxenes), just above the
// acceptance, and the run ended "Quadratic convergence failure" after its
// 101 iterations. A second round from where they stopped converges, and the
// alkali feldspar then takes the nepheline's place, as from the norm.
TEST_F(BelowTheSolidus, APeridotiteFromItsLiquidEndsWhereItsNormEnds) {
  const Grams klb1 = {{"SiO2", 44.48}, {"TiO2", 0.16}, {"Al2O3", 3.59}, {"Cr2O3", 0.31}, {"FeO", 8.10}, {"MnO", 0.12},
                      {"MgO", 39.22},  {"NiO", 0.25},  {"CaO", 3.44},   {"Na2O", 0.30},  {"K2O", 0.02}};
  load(klb1, 725.0, 10000.0, false);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(kuvNorm(), 1);
  ::testing::internal::GetCapturedStdout();
  const End fromNorm = run("norm: ");
  ASSERT_EQ(fromNorm.status, STATUS_RUN_OK) << fromNorm.said;
  load(klb1, 725.0, 10000.0);
  const End fromLiquid = run("liquid: ");
  ASSERT_EQ(fromLiquid.status, STATUS_RUN_OK) << fromLiquid.said;
  EXPECT_NEAR(fromLiquid.g, fromNorm.g, 1.0);
  EXPECT_EQ(fromLiquid.instances, fromNorm.instances);
  EXPECT_EQ(fromLiquid.instances[static_cast<std::size_t>(test::rowOf("nepheline", ROW_PHASE))], 0);
}

// An andesite (AGV-1, as the calibration's table gives it) at 1 bar on NNO,
// cooled in steps, each run from the last, through the step at which its
// silicate melt is used up and the liquid of the phosphate corner takes its
// place. The melt, a few per cent of the system at its solidus beside the
// solids it crystallises to, took steps that overshot it many times over,
// the search moving it by its own size back and forth to the end of the
// iterations; and a trace of the corner's liquid added beside whitlockite,
// all but of its composition, left a direction without curvature whose
// steps overshot the whitlockite by orders of magnitude. Either ended the
// run with "Quadratic convergence failure". Each step now succeeds and ends
// where the run from the liquid ends. A thinned run (ORV_SWEEP_STRIDE, the
// sanitizer pass) takes the steps of 10 C only.
TEST_F(BelowTheSolidus, AMeltUsedUpGivesWayToThePhosphateLiquid) {
  const Grams andesite = {{"SiO2", 58.84}, {"TiO2", 1.05}, {"Al2O3", 17.15}, {"FeO", 6.09}, {"MnO", 0.09},
                          {"MgO", 1.53},   {"CaO", 4.94},  {"Na2O", 4.26},   {"K2O", 2.92},  {"P2O5", 0.49}};
  const char* stride = std::getenv("ORV_SWEEP_STRIDE");
  const bool thinned = stride != nullptr && std::atoi(stride) > 1;
  for (double step : {10.0, 5.0}) {
    if (thinned && step < 10.0) continue;
    SCOPED_TRACE(step);
    load(andesite, 1000.0, 1.0);
    state->fo2Path = FO2_NNO;
    End cooled = runOpen("");
    for (double tc = 1000.0 - step; tc >= 900.0; tc -= step) {
      state->T = tc + 273.15;
      cooled = runOpen("");
      ASSERT_EQ(cooled.status, STATUS_RUN_OK) << tc << " C\n" << cooled.said;
    }
    load(andesite, 900.0, 1.0);
    state->fo2Path = FO2_NNO;
    const End fromLiquid = runOpen("");
    ASSERT_EQ(fromLiquid.status, STATUS_RUN_OK) << fromLiquid.said;
    EXPECT_NEAR(cooled.g, fromLiquid.g, 1.0);
    EXPECT_EQ(cooled.instances, fromLiquid.instances);
  }
}

}  // namespace
}  // namespace orv
