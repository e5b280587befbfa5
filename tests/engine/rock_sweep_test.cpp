// The starts a user meets, on rocks across the igneous range and on three
// seeded draws of bulk compositions between them: at each point (T, P, bulk,
// buffer) the rock from its liquid, from its norm (the console's starting
// guess 0), at the end of a cooling path in steps of 20 C (as the console's
// path takes it), and heated: crystallised from its liquid at 700 C, then
// heated in steps of 25 C, each step from the last, a point off the steps
// run from the last step below it. Each point is found from the engine's own
// liquidus of the rock. Where the norm gives way to the liquid start, the
// heating start stands as the second start; the report counts those points.
// Every success must hold the grams typed, per oxide, to 1e-9 g or 1e-8 of
// the oxide (iron as total Fe under a buffer), with nothing moved out of or
// into the closed system, keep the buffer wherever another start keeps it,
// and lie no more than 1 J above another success at the same point (G, or
// G - mu_O2 n_O2 under a buffer). Failures are counted and printed, and
// each start must succeed at half the points of an entry at least. Nothing
// here is chosen for a rock: every rock and draw runs the same points by the
// same rule.
//
// A success whose record holds a basin of the liquid below its plane left
// untried, or whose trial failed, must say that it is not established as the
// lowest, and neither that it is the lowest nor that it is stable; the
// report counts those successes per start.
//
// And the rock (or draw) fractionated: a path of fractional crystallisation
// as the console's path takes it with its solids fractionated, from the
// first step of the grid above its liquidus down to 700 C (a draw to its
// lowest point) in the steps of its cooling path, the solids removed before
// each step. At each step the liquid start at the bulk the step's state
// holds, its T, P and buffer: the step's success must lie no more than 1 J
// above the liquid start's (the same potential), and both say what they
// rest on as above. The report counts the steps, the successes and failures
// of both, and the steps above.
//
// Each point's table (start, status, potential and its excess over the
// lowest, phases in grams) and the violations are printed (ctest --verbose
// shows them). ORV_SWEEP_STRIDE=k keeps every k-th temperature of a rock (its
// cooling path taking steps k times as large, its heating path 50 C steps)
// and every k-th draw.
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

  // The first temperature of the grid above the liquidus (C): the top of
  // the path.
  static double aboveTheLiquidus(double liquidusC) {
    return kGridC + kStepC * (std::floor((liquidusC - kGridC) / kStepC) + 1.0);
  }
  static const char* bufferName(int buffer) { return buffer == FO2_NONE ? "closed" : "FMQ"; }
  // The fractionation path from topC down to bottomC, each step judged
  // beside the liquid start at its bulk.
  void fractionate(const std::string& name, double topC, double stepC, double bottomC, test::Tally* tally) {
    for (const Step& f : fractionationPath(topC, stepC, bottomC)) {
      Owned liquid = problemOf(f.bulk, f.tc);
      char head[96];
      std::snprintf(head, sizeof head, "%s %.0f C", name.c_str(), f.tc);
      tally->judgeStep(head, f.outcome, ran(liquid.get(), [&] { return finish(); }));
    }
  }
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
// 40 of 59, the lherzolite from its liquid at 20 kbar, closed, where the
// heating start, at its fewest, succeeds at 51; and 2 of 4, the liquid start
// of the one draw a thinned entry keeps, where the heating start succeeds at
// 6 of 7 at its fewest, the basanite at 10 kbar, closed). So must the steps
// of the fractionation path and the liquid starts at their bulks, or the
// comparison of the two would be empty (the fewest measured are 50 and 39 of
// 61, the lherzolite at 30 kbar, closed, where the liquid cannot hold the
// chromium of bulks the path has stripped of MgO; and 2 of 3 in a thinned
// entry, the andesite at 5 kbar on FMQ).
void expectMostSucceed(const test::Tally& tally) {
  for (std::size_t s = 0; s < tally.starts.size(); ++s)
    EXPECT_GE(2 * tally.successes[s], tally.points) << tally.starts[s] << " start: " << tally.successes[s] << " successes of "
                                                    << tally.points << " points";
  for (int k = 0; k < 2; ++k)
    EXPECT_GE(2 * tally.stepSuccesses[k], tally.steps)
        << test::Tally::kStepStarts[k] << ": " << tally.stepSuccesses[k] << " successes of " << tally.steps << " steps";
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
  const std::vector<Outcome> heated = heatingStarts(points);

  test::Tally tally({kStartNames, kStartNames + STARTS});
  std::size_t i = 0;
  coolingPath(top, step, kGridC, [&](double tc, const Owned&, const std::vector<double>&, const Outcome& path) {
    char head[96];
    std::snprintf(head, sizeof head, "%s %.0f C", c.name.c_str(), tc);
    tally.judge(head, starts(tc, path, heated[i++]));
  });
  fractionate(c.name, top, step, kGridC, &tally);
  tally.report(c.name);
  expectMostSucceed(tally);
}

INSTANTIATE_TEST_SUITE_P(Rocks, RockSweep, ::testing::ValuesIn(rockSweepCases()),
                         [](const ::testing::TestParamInfo<RockSweepCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Three seeded draws of bulk compositions, each computed at four temperatures
// of the 20 C grid below its liquidus, one from each quarter of the grid's
// points between the liquidus and 700 C (the four highest below the liquidus
// where there are fewer than four), its path running from the first step
// above its liquidus down through them; FMQ for the even draws, closed for
// the odd.
//
// The first (seed 43): 48 mixtures of two or three of the published rocks
// (those above, the example basalt VG-2 and the example rhyolite VG-568) with
// random weights, every oxide then scaled by a random factor between 0.9 and
// 1.1 and the whole to 100 g; a pressure between 1 bar and 10 kbar.
//
// The second (seed 4817), across the whole igneous range: published rocks in
// order from foidite to rhyolite (nephelinite, BE-N, MRG-1, BIR-1, BHVO-2,
// VG-2, AGV-2, STM-1, G-2, RGM-1, VG-568), a point drawn uniformly along
// that chain (the mixture of the two rocks either side of it, by its place
// between them), a third rock of the chain or the lherzolite KR4003 mixed
// in at a weight between 0 and 0.3, every oxide then scaled by a random
// factor between 0.9 and 1.1; dry where a value h drawn between -6 and 6 is
// not positive, else with h wt % water; the whole 100 g; a pressure between
// 1 bar and 20 kbar.
//
// The third (seed 9021): 48 more compositions across the range, drawn as
// the second from a seed of their own, none of which the draws above use.
//
// The generator is std::mt19937 seeded with the draw's seed, whose raw
// output the standard fixes; its 32-bit values are mapped to [0, 1) here
// (u / 2^32), so that a draw is the same whatever the standard library.
// Every draw of a set takes the same number of values, so that draw i is the
// same whichever draws run.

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
constexpr std::size_t kOxides = std::size(kDrawOxides);

using Ends = std::vector<std::pair<const char*, const Grams*>>;

class Uniform {
 public:
  explicit Uniform(std::uint32_t seed) : gen_(seed) {}
  double operator()() { return static_cast<double>(gen_()) / 4294967296.0; }

 private:
  std::mt19937 gen_;
};

// Adds w times the rock's grams to `grams` (in the order of kDrawOxides) and
// its share to the recipe.
void mixIn(const std::pair<const char*, const Grams*>& rock, double w, std::vector<double>* grams, std::string* recipe) {
  char part[48];
  std::snprintf(part, sizeof part, "%s%.3f %s", recipe->empty() ? "" : " + ", w, rock.first);
  *recipe += part;
  for (const auto& [oxide, g] : *rock.second)
    for (std::size_t o = 0; o < kOxides; ++o)
      if (std::string(oxide) == kDrawOxides[o]) (*grams)[o] += w * g;
}

// Every oxide scaled by a random factor between 0.9 and 1.1, the whole to
// `total` grams.
std::vector<double> scaled(std::vector<double> grams, Uniform& uniform, double total) {
  double sum = 0.0;
  for (double& g : grams) sum += g *= 0.9 + 0.2 * uniform();
  for (double& g : grams) g = g * total / sum;
  return grams;
}

void setGrams(Draw* d, const std::vector<double>& grams) {
  for (std::size_t o = 0; o < kOxides; ++o)
    if (grams[o] > 0.0) d->grams.push_back({kDrawOxides[o], grams[o]});
}

std::vector<Draw> mixturesOfTheRocks(int count, std::uint32_t seed) {
  Ends ends;
  for (const Rock& r : kRocks) ends.push_back({r.name, &r.grams});
  ends.push_back({"VG-2", &test::kMorb});
  ends.push_back({"VG-568", &test::kRhyolite});
  const int n = static_cast<int>(ends.size());

  Uniform uniform(seed);
  std::vector<Draw> draws;
  for (int i = 0; i < count; ++i) {
    Draw d;
    const int parts = uniform() < 0.5 ? 2 : 3;
    // The first three of a random order of the rocks, and their weights.
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) order[at(k)] = k;
    for (int k = 0; k < 3; ++k) std::swap(order[at(k)], order[at(k + static_cast<int>(uniform() * (n - k)))]);
    double weights[3], sum = 0.0;
    for (double& w : weights) w = uniform();
    for (int k = 0; k < parts; ++k) sum += weights[k];
    std::vector<double> grams(kOxides, 0.0);
    for (int k = 0; k < parts; ++k) mixIn(ends[at(order[at(k)])], weights[k] / sum, &grams, &d.recipe);
    setGrams(&d, scaled(grams, uniform, 100.0));
    d.p = 1.0 + (10000.0 - 1.0) * uniform();
    d.buffer = i % 2 == 0 ? FO2_QFM : FO2_NONE;
    for (double& q : d.quarters) q = uniform();
    draws.push_back(std::move(d));
  }
  return draws;
}

std::vector<Draw> acrossTheRange(int count, std::uint32_t seed) {
  const Ends chain = {{"nephelinite", &kNephelinite}, {"BE-N", &kBeN},     {"MRG-1", &kMrg1}, {"BIR-1", &kBir1},
                      {"BHVO-2", &kBhvo2},            {"VG-2", &test::kMorb}, {"AGV-2", &kAgv2}, {"STM-1", &kStm1},
                      {"G-2", &kG2},                  {"RGM-1", &kRgm1},  {"VG-568", &test::kRhyolite}};
  Ends thirds = chain;
  thirds.push_back({"KR4003", &kKr4003});
  const int n = static_cast<int>(chain.size());

  Uniform uniform(seed);
  std::vector<Draw> draws;
  for (int i = 0; i < count; ++i) {
    Draw d;
    const double along = uniform() * (n - 1);
    const int k = std::min(static_cast<int>(along), n - 2);
    const double f = along - k;
    const int third = std::min(static_cast<int>(uniform() * static_cast<double>(thirds.size())),
                               static_cast<int>(thirds.size()) - 1);
    const double w = 0.3 * uniform();
    std::vector<double> grams(kOxides, 0.0);
    mixIn(chain[at(k)], (1.0 - w) * (1.0 - f), &grams, &d.recipe);
    mixIn(chain[at(k + 1)], (1.0 - w) * f, &grams, &d.recipe);
    mixIn(thirds[at(third)], w, &grams, &d.recipe);
    const double h = 12.0 * uniform() - 6.0, water = std::max(h, 0.0);
    grams = scaled(grams, uniform, 100.0 - water);
    grams[kOxides - 1] += water;
    char wet[32];
    std::snprintf(wet, sizeof wet, water > 0.0 ? "; %.2f wt %% H2O" : "; dry", water);
    d.recipe += wet;
    setGrams(&d, grams);
    d.p = 1.0 + (20000.0 - 1.0) * uniform();
    d.buffer = i % 2 == 0 ? FO2_QFM : FO2_NONE;
    for (double& q : d.quarters) q = uniform();
    draws.push_back(std::move(d));
  }
  return draws;
}

// A draw and the slice of it that one ctest entry runs.
struct DrawSet {
  const char* name;
  std::vector<Draw> (*draw)(int count, std::uint32_t seed);
  std::uint32_t seed;
  int count, perEntry;
};
const DrawSet kMixtures = {"Draws", mixturesOfTheRocks, 43, 48, 6};
const DrawSet kAcrossTheRange = {"RangeDraws", acrossTheRange, 4817, 48, 6};
const DrawSet kNewAcrossTheRange = {"NewDraws", acrossTheRange, 9021, 48, 6};

struct DrawEntry {
  const DrawSet* set;
  int entry;
  int first() const { return entry * set->perEntry; }
  int last() const { return first() + set->perEntry - 1; }
  std::string name() const { return set->name + std::to_string(first()) + "To" + std::to_string(last()); }
};

void PrintTo(const DrawEntry& e, std::ostream* os) { *os << e.name(); }

std::vector<DrawEntry> entriesOf(const DrawSet& set) {
  std::vector<DrawEntry> entries;
  for (int e = 0; e < set.count / set.perEntry; ++e) entries.push_back({&set, e});
  return entries;
}

class DrawSweep : public SweepOfStarts, public ::testing::WithParamInterface<DrawEntry> {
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
  const DrawEntry& entry = GetParam();
  const std::vector<Draw> draws = entry.set->draw(entry.set->count, entry.set->seed);
  test::Tally tally({kStartNames, kStartNames + STARTS});
  int noLiquidus = 0;
  for (int i = entry.first(); i <= entry.last(); ++i) {
    if (i % test::sweepStride() != 0) continue;
    const Draw& d = draws[at(i)];
    setRock(d.grams, d.p, d.buffer);
    const double liquidus = liquidusC();
    char name[64];
    std::snprintf(name, sizeof name, "%s %d, %.0f bar, %s", entry.set->name, i, d.p, bufferName(d.buffer));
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
    const std::vector<Outcome> heated = heatingStarts(four);
    coolingPath(aboveTheLiquidus(liquidus), kStepC, four.back(),
                [&](double tc, const Owned&, const std::vector<double>&, const Outcome& path) {
                  const auto at = std::find(four.begin(), four.end(), tc);
                  if (at == four.end()) return;
                  char head[96];
                  std::snprintf(head, sizeof head, "%s %.0f C", name, tc);
                  tally.judge(head, starts(tc, path, heated[static_cast<std::size_t>(at - four.begin())]));
                });
    fractionate(name, aboveTheLiquidus(liquidus), kStepC, four.back(), &tally);
  }
  if (noLiquidus > 0) std::printf("%s: %d without a liquidus\n", entry.name().c_str(), noLiquidus);
  tally.report(entry.name());
  expectMostSucceed(tally);
}

const auto kEntryName = [](const ::testing::TestParamInfo<DrawEntry>& info) { return info.param.name(); };
INSTANTIATE_TEST_SUITE_P(Draws, DrawSweep, ::testing::ValuesIn(entriesOf(kMixtures)), kEntryName);
INSTANTIATE_TEST_SUITE_P(RangeDraws, DrawSweep, ::testing::ValuesIn(entriesOf(kAcrossTheRange)), kEntryName);
INSTANTIATE_TEST_SUITE_P(NewDraws, DrawSweep, ::testing::ValuesIn(entriesOf(kNewAcrossTheRange)), kEntryName);

}  // namespace
}  // namespace orv
