// The starts a user meets, on rocks across the igneous range and on a seeded
// draw of bulk compositions between them: at each point (T, P, bulk, buffer)
// the rock from its liquid, from its norm (the console's starting guess 0),
// at the end of a cooling path in steps of 20 C (as the console's path takes
// it), and heated: crystallised from its liquid at 700 C, then heated in
// steps of 25 C, each step from the last, a point off the steps run from the
// last step below it. Each point is found from the engine's own liquidus of
// the rock. Where the norm gives way to the liquid start, the heating start
// stands as the second start; the report counts those points.
// Every success must hold the grams typed, per oxide, to 1e-9 g or 1e-8 of
// the oxide (iron as total Fe under a buffer), with nothing moved out of or
// into the closed system, keep the buffer wherever another start keeps it,
// and lie no more than 1 J above another success at the same point (G, or
// G - mu_O2 n_O2 under a buffer). Failures are counted and printed, and
// each start must succeed at half the points of an entry at least. Nothing
// here is chosen for a rock: every rock and draw runs the same points by the
// same rule.
//
// Each point's table (start, status, potential and its excess over the
// lowest, phases in grams) and the violations are printed (ctest --verbose
// shows them). ORV_SWEEP_STRIDE=k keeps every k-th temperature of a rock (its
// paths taking steps k times as large) and every k-th draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "published_rocks.h"
#include "start_sweep.h"

namespace orv {
namespace {

using test::at;
using test::Grams;
using test::Outcome;
using test::Owned;
using namespace test::rocks;

struct Rock {
  const char* name;
  Grams grams;
  double pressures[2];  // bar
};

// The lherzolite in the garnet lherzolite's field, the wet granite (G-2 with
// 4 wt % water) where its liquid holds the water at its liquidus, the others
// between 1 bar and 10 kbar.
const Rock kRocks[] = {
    {"BeN", kBeN, {1000.0, 10000.0}},
    {"Bhvo2", kBhvo2, {1.0, 5000.0}},
    {"Bir1", kBir1, {1.0, 10000.0}},
    {"Mrg1", kMrg1, {1000.0, 5000.0}},
    {"Agv2", kAgv2, {1000.0, 5000.0}},
    {"Stm1", kStm1, {1000.0, 3000.0}},
    {"G2Wet", wet(kG2, 4.0), {2000.0, 5000.0}},
    {"Kr4003", kKr4003, {20000.0, 30000.0}},
};

// The starts of one point, in the order they are run.
enum Start { LIQUID, NORM, PATH, HEATING, STARTS };
constexpr const char* kStartNames[STARTS] = {"liquid", "norm", "path", "heating"};

// Every 20 C from 700 C: the temperatures of the sweeps.
constexpr double kGridC = 700.0, kStepC = 20.0;
// The heating start: from the rock crystallised at 700 C, in 25 C steps.
constexpr double kHeatFromC = 700.0, kHeatStepC = 25.0;

class SweepOfStarts : public test::StartRuns {
 protected:
  // Oxides whose grams in the phases differ from the grams typed by more
  // than 1e-9 g or 1e-8 of the oxide, whichever is larger; iron as total Fe
  // under a buffer. What the history removed is not held: these systems are
  // closed.
  std::string missedOxides(const TovrinState& s, const std::vector<double>&) const override {
    std::vector<double> held = test::phaseOxides(s), rock = rock_;
    ironAsTotalUnderABuffer(&held);
    ironAsTotalUnderABuffer(&rock);
    std::string text;
    for (int o = 0; o < nc; ++o) {
      const double mw = bulkSystem[o].mw;
      if (std::fabs(held[at(o)] - rock[at(o)]) * mw <= std::max(1e-9, 1e-8 * rock[at(o)] * mw)) continue;
      text += missedLine(text, o, held[at(o)] - rock[at(o)]);
    }
    return text;
  }
  // The liquid and norm starts at tc, beside the paths' outcomes there.
  std::vector<Outcome> starts(double tc, const Outcome& path, const Outcome& heating) {
    std::vector<Outcome> out(STARTS);
    Owned liquid = problem(tc);
    out[LIQUID] = outcome(liquid.get(), [&] { return finish(); });
    Owned norm = problem(tc);
    out[NORM] = outcome(norm.get(), [&] { return fromTheNorm(); });
    out[PATH] = path;
    out[HEATING] = heating;
    return out;
  }
  // The heating start at each of `points` (C), its path in steps k times as
  // large in a thinned sweep.
  std::vector<Outcome> heating(const std::vector<double>& points) {
    return heatingStarts(points, kHeatFromC, kHeatStepC * test::sweepStride());
  }
  // The first temperature of the grid above the liquidus (C): the top of
  // the path.
  static double aboveTheLiquidus(double liquidusC) {
    return kGridC + kStepC * (std::floor((liquidusC - kGridC) / kStepC) + 1.0);
  }
  static const char* bufferName(int buffer) { return buffer == FO2_NONE ? "closed" : "FMQ"; }
};

// ---------------------------------------------------------------------------
// The rocks, each at its two pressures, on FMQ and closed, every 20 C from the
// first step above its liquidus down to 700 C.

struct RockSweepCase {
  const Rock* rock;
  double p;  // bar
  int buffer;
  std::string name;  // of the ctest entry
};

std::vector<RockSweepCase> rockSweepCases() {
  std::vector<RockSweepCase> cases;
  for (const Rock& r : kRocks)
    for (double p : r.pressures)
      for (int buffer : {FO2_QFM, FO2_NONE}) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%.0fbar_%s", r.name, p, buffer == FO2_NONE ? "Closed" : "FMQ");
        cases.push_back({&r, p, buffer, name});
      }
  return cases;
}

void PrintTo(const RockSweepCase& c, std::ostream* os) { *os << c.name; }

// An engine that failed everywhere would break no promise: each start must
// succeed at half the points of an entry at least (the fewest measured are
// 40 of 59, the lherzolite from its liquid at 20 kbar, closed, and 2 of 4,
// the liquid start of the one draw a thinned entry keeps).
void expectMostSucceed(const test::Tally& tally) {
  for (std::size_t s = 0; s < tally.starts.size(); ++s)
    EXPECT_GE(2 * tally.successes[s], tally.points) << tally.starts[s] << " start: " << tally.successes[s] << " successes of "
                                                    << tally.points << " points";
}

class RockSweep : public SweepOfStarts, public ::testing::WithParamInterface<RockSweepCase> {};

TEST_P(RockSweep, NoSuccessLiesAboveAnotherAtAnyPointBelowTheLiquidus) {
  const RockSweepCase& c = GetParam();
  setRock(c.rock->grams, c.p, c.buffer);
  const double liquidus = liquidusC();
  std::printf("%s: liquidus %.2f C%s at %.0f bar, %s\n", c.name.c_str(), liquidus,
              waterSaturatedLiquidus_ ? " (water-saturated)" : "", c.p, bufferName(c.buffer));
  ASSERT_TRUE(std::isfinite(liquidus)) << c.name << ": the engine's liquidus search ends without a liquidus";
  const double top = std::max(aboveTheLiquidus(liquidus), kGridC), step = kStepC * test::sweepStride();

  std::vector<double> points;  // C, descending, as the cooling path meets them
  for (double tc = top; tc >= kGridC - 1e-9; tc -= step) points.push_back(tc);
  const std::vector<Outcome> heated = heating(points);

  test::Tally tally({kStartNames, kStartNames + STARTS});
  std::size_t i = 0;
  coolingPath(top, step, kGridC, [&](double tc, const Owned&, const std::vector<double>&, const Outcome& path) {
    char head[96];
    std::snprintf(head, sizeof head, "%s %.0f C", c.name.c_str(), tc);
    tally.judge(head, starts(tc, path, heated[i++]));
  });
  tally.report(c.name);
  expectMostSucceed(tally);
}

INSTANTIATE_TEST_SUITE_P(Rocks, RockSweep, ::testing::ValuesIn(rockSweepCases()),
                         [](const ::testing::TestParamInfo<RockSweepCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The seeded draw: 48 bulk compositions, each a mixture of two or three of
// the published rocks (those above, the example basalt VG-2 and the example
// rhyolite VG-568) with random weights, every oxide then scaled by a random
// factor between 0.9 and 1.1 and the whole to 100 g; a pressure between 1 bar
// and 10 kbar; FMQ for the even draws, closed for the odd. Each is computed
// at four temperatures of the 20 C grid below its liquidus, one from each
// quarter of the grid's points between the liquidus and 700 C (the four
// highest below the liquidus where there are fewer than four), and its path
// runs from the first step above its liquidus down through them.
//
// The generator is std::mt19937 seeded with kDrawSeed, whose raw output the
// standard fixes; its 32-bit values are mapped to [0, 1) here (u / 2^32), so
// that the draw is the same whatever the standard library. Every draw takes
// the same number of values, so that draw i is the same whichever draws run.

constexpr std::uint32_t kDrawSeed = 43;
constexpr int kDraws = 48, kDrawsPerEntry = 6;

struct Draw {
  Grams grams;
  std::string recipe;  // the rocks and their weights
  double p = 1.0;      // bar
  int buffer = FO2_NONE;
  double quarters[4] = {};  // where in each quarter of the grid its temperature lies, [0, 1)
};

// The oxides a draw may hold, in the order the factors are drawn.
constexpr const char* kDrawOxides[] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "Cr2O3", "FeO",  "MnO",
                                       "MgO",  "NiO",  "CaO",   "Na2O",  "K2O",   "P2O5", "H2O"};

std::vector<Draw> theDraws() {
  std::vector<std::pair<const char*, const Grams*>> ends;
  for (const Rock& r : kRocks) ends.push_back({r.name, &r.grams});
  ends.push_back({"VG-2", &test::kMorb});
  ends.push_back({"VG-568", &test::kRhyolite});
  const int n = static_cast<int>(ends.size());

  std::mt19937 gen(kDrawSeed);
  auto uniform = [&] { return static_cast<double>(gen()) / 4294967296.0; };
  std::vector<Draw> draws;
  for (int i = 0; i < kDraws; ++i) {
    Draw d;
    const int parts = uniform() < 0.5 ? 2 : 3;
    // The first three of a random order of the rocks, and their weights.
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) order[at(k)] = k;
    for (int k = 0; k < 3; ++k) std::swap(order[at(k)], order[at(k + static_cast<int>(uniform() * (n - k)))]);
    double weights[3], sum = 0.0;
    for (double& w : weights) w = uniform();
    for (int k = 0; k < parts; ++k) sum += weights[k];
    std::vector<double> grams(std::size(kDrawOxides), 0.0);
    for (int k = 0; k < parts; ++k) {
      const double w = weights[k] / sum;
      char part[48];
      std::snprintf(part, sizeof part, "%s%.3f %s", k == 0 ? "" : " + ", w, ends[at(order[at(k)])].first);
      d.recipe += part;
      for (const auto& [oxide, g] : *ends[at(order[at(k)])].second)
        for (std::size_t o = 0; o < std::size(kDrawOxides); ++o)
          if (std::string(oxide) == kDrawOxides[o]) grams[o] += w * g;
    }
    double total = 0.0;
    for (double& g : grams) total += g *= 0.9 + 0.2 * uniform();
    for (std::size_t o = 0; o < std::size(kDrawOxides); ++o)
      if (grams[o] > 0.0) d.grams.push_back({kDrawOxides[o], grams[o] * 100.0 / total});
    d.p = 1.0 + (10000.0 - 1.0) * uniform();
    d.buffer = i % 2 == 0 ? FO2_QFM : FO2_NONE;
    for (double& q : d.quarters) q = uniform();
    draws.push_back(std::move(d));
  }
  return draws;
}

class DrawSweep : public SweepOfStarts, public ::testing::WithParamInterface<int> {
 protected:
  // The four temperatures (C, descending) of a draw below its liquidus.
  static std::vector<double> fourBelow(double liquidusC, const Draw& d) {
    const double highest = aboveTheLiquidus(liquidusC) - kStepC;
    const int points = std::max(4, static_cast<int>(std::floor((highest - kGridC) / kStepC)) + 1);
    std::vector<double> t;
    for (int q = 0; q < 4; ++q) t.push_back(highest - kStepC * std::floor((q + d.quarters[q]) * points / 4.0));
    return t;
  }
};

TEST_P(DrawSweep, NoSuccessLiesAboveAnotherAtFourPointsBelowTheLiquidus) {
  const int entry = GetParam();
  const std::vector<Draw> draws = theDraws();
  test::Tally tally({kStartNames, kStartNames + STARTS});
  int noLiquidus = 0;
  for (int i = entry * kDrawsPerEntry; i < (entry + 1) * kDrawsPerEntry; ++i) {
    if (i % test::sweepStride() != 0) continue;
    const Draw& d = draws[at(i)];
    setRock(d.grams, d.p, d.buffer);
    const double liquidus = liquidusC();
    char name[64];
    std::snprintf(name, sizeof name, "draw %d, %.0f bar, %s", i, d.p, bufferName(d.buffer));
    std::printf("%s: %s; liquidus %.2f C%s\n  ", name, d.recipe.c_str(), liquidus,
                waterSaturatedLiquidus_ ? " (water-saturated)" : "");
    for (const auto& [oxide, g] : d.grams) std::printf(" %s %.4f", oxide, g);
    std::printf("\n");
    if (!std::isfinite(liquidus)) {
      ++noLiquidus;
      ADD_FAILURE() << name << ": the engine's liquidus search ends without a liquidus";
      continue;
    }
    const std::vector<double> four = fourBelow(liquidus, d);
    const std::vector<Outcome> heated = heating(four);
    coolingPath(aboveTheLiquidus(liquidus), kStepC, four.back(),
                [&](double tc, const Owned&, const std::vector<double>&, const Outcome& path) {
                  const auto at = std::find(four.begin(), four.end(), tc);
                  if (at == four.end()) return;
                  char head[96];
                  std::snprintf(head, sizeof head, "%s %.0f C", name, tc);
                  tally.judge(head, starts(tc, path, heated[static_cast<std::size_t>(at - four.begin())]));
                });
  }
  char name[32];
  std::snprintf(name, sizeof name, "draws %d-%d", entry * kDrawsPerEntry, (entry + 1) * kDrawsPerEntry - 1);
  if (noLiquidus > 0) std::printf("%s: %d without a liquidus\n", name, noLiquidus);
  tally.report(name);
  expectMostSucceed(tally);
}

INSTANTIATE_TEST_SUITE_P(Draws, DrawSweep, ::testing::Range(0, kDraws / kDrawsPerEntry),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Draws" + std::to_string(info.param * kDrawsPerEntry) + "To" +
                                  std::to_string((info.param + 1) * kDrawsPerEntry - 1);
                         });

}  // namespace
}  // namespace orv
