// Every start a user meets, swept over temperature. Each rock (and each simple
// join) is computed at each point from its liquid; from its norm (as the
// console's starting guess 0); at the end of a cooling path, each step from
// the last as the console's path takes it; along a second such chain whose
// every step runs in the state object that has just computed the liquid start
// at that point (as the engine tests drive the simple joins, and as the
// console puts its last good state back into the current one after a failed
// try); from the problem as read put back into the object of the norm start
// once that has run; and by heating: the rock crystallised from its liquid at
// 700 C, then heated in steps of 25 C, each step from the last, a point off
// the steps run from the last step below it (where the norm gives way to the
// liquid start, the heating start stands as the second start). What a
// success promises is asserted: its phases,
// with any material its history removed, hold the grams typed, per oxide to
// 1e-9 g and 1e-9 of the oxide's grams (iron as total FeO under a buffer,
// whose oxygen the system exchanges), and none moved out of or into these
// closed systems as removed material; it keeps the buffer wherever another
// start keeps it there; and it lies no more than 1 J above another success
// at the same point that holds the whole rock (G, or G - mu_O2 n_O2 under a
// buffer); and where its record holds a basin of the liquid below its plane
// left untried, or whose trial failed, it says that it is not established
// as the lowest, and neither that it is the lowest nor that it is stable
// (the report counts those successes per start). And each start must
// succeed: it may fail at no more points than it failed at when the sweep
// was measured (the table's counts, the full sweep in the RelWithDebInfo
// build), plus one point in 25 of margin (and one more in a thinned sweep).
//
// Each point's table (start, status, G and its excess over the lowest, phases
// in grams) and the violations are printed (ctest --verbose shows them);
// ORV_SWEEP_STRIDE=k keeps every k-th temperature only, the path and the
// chain taking steps k times as large, the heating path 50 C steps (a
// thinned sweep for the sanitizer build).
#include "start_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "experiment_runs.h"

namespace orv {
namespace {

using test::at;
using test::Grams;
using test::Outcome;
using test::Owned;

// The andesite of the comparisons of starts (a test composition, not data)
// and KLB-1 (the peridotite of the 10 kbar reproduction, all iron as FeO).
const Grams kAndesite = {{"SiO2", 58.5}, {"TiO2", 0.9}, {"Al2O3", 17.0}, {"Fe2O3", 1.5}, {"FeO", 5.0}, {"MnO", 0.14},
                         {"MgO", 3.5},   {"CaO", 7.0},  {"Na2O", 3.5},   {"K2O", 1.5},   {"P2O5", 0.2}};
const Grams kKlb1 = {{"SiO2", 44.48}, {"TiO2", 0.16}, {"Al2O3", 3.59}, {"Cr2O3", 0.31}, {"FeO", 8.10}, {"MnO", 0.12},
                     {"MgO", 39.22},  {"NiO", 0.25},  {"CaO", 3.44},   {"Na2O", 0.30},  {"K2O", 0.02}};

// Grams of oxides of 100 g of formula units (read after start-up, which
// derives the oxides' element counts).
Grams join(const std::vector<std::pair<std::string, double>>& formulaGrams) {
  const std::vector<double> moles = test::oxideMolesOfFormulas(formulaGrams);
  Grams g;
  for (int o = 0; o < nc; ++o)
    if (moles[at(o)] > 0.0) g.push_back({bulkSystem[o].label, moles[at(o)] * bulkSystem[o].mw});
  return g;
}

// The starts of one point, in the order they are run.
// "a+b": b run in the state object of a, just after a ran there.
enum Start { LIQUID, LIQUID_THEN_CHAIN, NORM, NORM_THEN_LIQUID, PATH, HEATING, STARTS };
constexpr const char* kStartNames[STARTS] = {"liquid", "liquid+chain", "norm", "norm+liquid", "path", "heating"};


// A rock or join over its range of temperatures (the path and the chain start
// at the top), of which one ctest entry records the points from `fromC` down
// to `toC`, so that the slow parts of a sweep run side by side.
struct Sweep {
  const char* name;  // of the ctest entry
  Grams (*grams)();
  int buffer;
  double p;  // bar
  double topC, bottomC, stepC;
  double fromC, toC;
  int failed[STARTS];  // points at which each start failed when measured
};

Grams morb() { return test::kMorb; }
Grams morbWithoutMnO() { return test::without(test::kMorb, "MnO"); }
Grams rhyolite() { return test::kRhyolite; }
Grams andesite() { return kAndesite; }
Grams klb1() { return kKlb1; }
// KAlSi3O8 as the norm reproduction gives it (its norm once held CaO and MgO).
Grams orthoclase() { return {{"SiO2", 64.76246935}, {"Al2O3", 18.31640214}, {"K2O", 16.92148779}}; }
Grams albite() { return join({{"NaAlSi3O8", 100.0}}); }
Grams anorthite() { return join({{"CaAl2Si2O8", 100.0}}); }
Grams di58An42() { return join({{"CaMgSi2O6", 58.0}, {"CaAl2Si2O8", 42.0}}); }

const Sweep kSweeps[] = {
    {"BasaltFMQ", morb, FO2_QFM, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {1, 0, 0, 1, 0}},
    {"BasaltClosed", morb, FO2_NONE, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {}},
    {"BasaltWithoutMnOFMQ", morbWithoutMnO, FO2_QFM, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {2, 0, 0, 2, 0, 1}},
    {"BasaltWithoutMnOClosed", morbWithoutMnO, FO2_NONE, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {}},
    {"RhyoliteFMQ", rhyolite, FO2_QFM, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {}},
    {"RhyoliteClosed", rhyolite, FO2_NONE, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {1, 0, 1, 1, 0}},
    {"AndesiteFMQ", andesite, FO2_QFM, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {}},
    {"AndesiteClosed", andesite, FO2_NONE, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {}},
    // Far below its solidus the peridotite's liquid start takes seconds a point.
    {"Klb1FMQAbove1000", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 1300.0, 1000.0, {}},
    {"Klb1FMQ975To950", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 975.0, 950.0, {}},
    {"Klb1FMQ925To875", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 925.0, 875.0, {}},
    {"Klb1FMQ850To800", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 850.0, 800.0, {}},
    {"Klb1FMQAt775", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 775.0, 775.0, {}},
    {"Klb1FMQAt750", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 750.0, 750.0, {1, 0, 1, 1, 0}},
    {"Klb1FMQ725To700", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 725.0, 700.0, {1, 0, 1, 1, 0, 1}},
    {"Klb1Closed", klb1, FO2_NONE, 10000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {2, 0, 0, 2, 0, 1}},
    // The joins at 1 bar, from below their solidus to above their liquidus.
    {"KAlSi3O8", orthoclase, FO2_NONE, 1.0, 1600.0, 1000.0, 10.0, 1600.0, 1000.0, {}},
    {"NaAlSi3O8", albite, FO2_NONE, 1.0, 1250.0, 950.0, 10.0, 1250.0, 950.0, {}},
    {"CaAl2Si2O8", anorthite, FO2_NONE, 1.0, 1650.0, 1400.0, 10.0, 1650.0, 1400.0, {}},
    {"Di58An42", di58An42, FO2_NONE, 1.0, 1400.0, 1000.0, 10.0, 1400.0, 1000.0, {}},
};

void PrintTo(const Sweep& s, std::ostream* os) { *os << s.name; }

class StartSweep : public test::StartRuns, public ::testing::WithParamInterface<Sweep> {
 protected:
  // Oxides the phases and removed material hold otherwise than the grams
  // typed: per oxide by more than 1e-9 g and 1e-9 of its grams, iron as total
  // FeO under a buffer (its oxygen is exchanged). Material the history
  // removed counts as held.
  std::string missedOxides(const TovrinState& s, const std::vector<double>& removed) const override {
    std::vector<double> held = test::phaseOxides(s), rock = rock_;
    for (int o = 0; o < nc; ++o) held[at(o)] += removed[at(o)];
    ironAsTotalUnderABuffer(&held);
    ironAsTotalUnderABuffer(&rock);
    std::string text;
    for (int o = 0; o < nc; ++o) {
      const double mw = bulkSystem[o].mw;
      if (std::fabs(held[at(o)] - rock[at(o)]) * mw <= 1e-9 + 1e-9 * rock[at(o)] * mw) continue;
      text += missedLine(text, o, held[at(o)] - rock[at(o)]);
    }
    return text;
  }
};

TEST_P(StartSweep, EverySuccessHoldsTheRockAndNoneLiesAboveAnother) {
  const Sweep& sweep = GetParam();
  setRock(sweep.grams(), sweep.p, sweep.buffer);
  const double step = sweep.stepC * test::sweepStride();

  std::vector<double> temperatures;  // C, recorded
  for (double tc = sweep.topC; tc >= sweep.toC - 1e-9; tc -= step)
    if (tc <= sweep.fromC + 1e-9) temperatures.push_back(tc);
  std::vector<std::vector<Outcome>> outcomes(temperatures.size(), std::vector<Outcome>(STARTS));
  const std::vector<Outcome> heating = heatingStarts(temperatures);
  for (std::size_t i = 0; i < temperatures.size(); ++i) outcomes[i][HEATING] = heating[i];

  // The paths first. The chain of the first point recorded starts from the
  // path's state a step above it (the problem itself at the top). A thinned
  // sweep may record no point of an entry.
  Owned chain(nullptr, destroyTovrinStateStructure);
  std::vector<double> chainRemoved(at(nc), 0.0);
  std::size_t recorded = 0;
  if (!temperatures.empty())
    coolingPath(sweep.topC, step, temperatures.back(),
                [&](double tc, const Owned& before, const std::vector<double>& removedBefore, const Outcome& out) {
                  if (tc > sweep.fromC + 1e-9) return;
                  if (!chain) {
                    chain = test::copyOf(before.get());
                    chainRemoved = removedBefore;
                  }
                  outcomes[recorded++][PATH] = out;
                });

  test::Tally tally({kStartNames, kStartNames + STARTS});
  for (std::size_t i = 0; i < temperatures.size(); ++i) {
    const double tc = temperatures[i], t = tc + 273.15;
    std::vector<Outcome>& out = outcomes[i];
    Owned liquid = problem(tc);
    out[LIQUID] = outcome(liquid.get(), [&] { return finish(); });
    const Owned last = std::move(chain);
    const std::vector<double> lastRemoved = chainRemoved;
    out[LIQUID_THEN_CHAIN] = outcome(
        liquid.get(),
        [&] {
          copyTovrinStateStructure(last.get(), state);
          state->T = t;
          return finish();
        },
        &chainRemoved);
    chain = test::copyOf(out[LIQUID_THEN_CHAIN].ok() ? liquid.get() : last.get());
    if (!out[LIQUID_THEN_CHAIN].ok()) chainRemoved = lastRemoved;

    Owned norm = problem(tc);
    out[NORM] = outcome(norm.get(), [&] { return fromTheNorm(); });
    const Owned asRead = problem(tc);
    out[NORM_THEN_LIQUID] = outcome(norm.get(), [&] {
      copyTovrinStateStructure(asRead.get(), state);
      return finish();
    });

    char head[96];
    std::snprintf(head, sizeof head, "%s %.0f C", sweep.name, tc);
    tally.judge(head, out);
  }
  tally.report(sweep.name);
  // A thinned sweep (the sanitizer pass: a Debug build, its path in steps k
  // times as large) may fail at one point more.
  const int points = static_cast<int>(temperatures.size()),
            margin = points / 25 + (test::sweepStride() > 1 ? 1 : 0);
  for (int s = 0; s < STARTS; ++s)
    EXPECT_LE(points - tally.successes[static_cast<std::size_t>(s)], sweep.failed[s] + margin)
        << kStartNames[s] << " start: failures at " << points - tally.successes[static_cast<std::size_t>(s)] << " of " << points
        << " points";
}

INSTANTIATE_TEST_SUITE_P(Sweeps, StartSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
