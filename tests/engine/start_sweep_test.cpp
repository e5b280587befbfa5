// Every start a user meets, swept over temperature. Each rock (and each simple
// join) is computed at each point from its liquid; from its norm (as the
// console's starting guess 0); at the end of a cooling path, each step from
// the last as the console's path takes it; along a second such chain whose
// every step runs in the state object that has just computed the liquid start
// at that point (as the engine tests drive the simple joins, and as the
// console puts its last good state back into the current one after a failed
// try); and from the problem as read put back into the object of the norm
// start once that has run. What a success promises is asserted: its phases,
// with any material its history removed, hold the grams typed, per oxide to
// 1e-9 g and 1e-9 of the oxide's grams (iron as total FeO under a buffer,
// whose oxygen the system exchanges), and none moved out of or into these
// closed systems as removed material; it keeps the buffer wherever another
// start keeps it there; and it lies no more than 1 J above another success
// at the same point that holds the whole rock (G, or G - mu_O2 n_O2 under a
// buffer). And each start must succeed: it may fail at no more points than
// it failed at when the sweep was measured (the table's counts, the full
// sweep in the RelWithDebInfo build, every one a liquid start far below the
// solidus ending "Quadratic convergence failure"; the thinned sweep fails at
// fewer), plus one point in 25 of margin.
//
// Each point's table (start, status, G and its excess over the lowest, phases
// in grams) and the violations are printed (ctest --verbose shows them);
// ORV_SWEEP_STRIDE=k keeps every k-th temperature only, the path and the
// chain taking steps k times as large (a thinned sweep for the sanitizer
// build).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "experiment_runs.h"
#include "rock_runs.h"
#include "support/working_directory.h"
#include "thermo/gibbs.h"
#include "thermo/oxygen_buffers.h"

namespace orv {
namespace {

using test::End;
using test::Grams;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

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
enum Start { LIQUID, LIQUID_THEN_CHAIN, NORM, NORM_THEN_LIQUID, PATH, STARTS };
constexpr const char* kStartNames[STARTS] = {"liquid", "liquid+chain", "norm", "norm+liquid", "path"};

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
    {"BasaltWithoutMnOFMQ", morbWithoutMnO, FO2_QFM, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {2, 0, 0, 2, 0}},
    {"BasaltWithoutMnOClosed", morbWithoutMnO, FO2_NONE, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {}},
    {"RhyoliteFMQ", rhyolite, FO2_QFM, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {}},
    {"RhyoliteClosed", rhyolite, FO2_NONE, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {}},
    {"AndesiteFMQ", andesite, FO2_QFM, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {}},
    {"AndesiteClosed", andesite, FO2_NONE, 1000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {}},
    // Far below its solidus the peridotite's liquid start takes seconds a point.
    {"Klb1FMQAbove1000", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 1300.0, 1000.0, {}},
    {"Klb1FMQ975To950", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 975.0, 950.0, {}},
    {"Klb1FMQ925To875", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 925.0, 875.0, {}},
    {"Klb1FMQ850To800", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 850.0, 800.0, {}},
    {"Klb1FMQAt775", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 775.0, 775.0, {}},
    {"Klb1FMQAt750", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 750.0, 750.0, {1, 0, 1, 1, 0}},
    {"Klb1FMQ725To700", klb1, FO2_QFM, 10000.0, 1300.0, 700.0, 25.0, 725.0, 700.0, {1, 0, 1, 1, 0}},
    {"Klb1Closed", klb1, FO2_NONE, 10000.0, 1300.0, 700.0, 25.0, 1300.0, 700.0, {2, 0, 0, 2, 0}},
    // The joins at 1 bar, from below their solidus to above their liquidus.
    {"KAlSi3O8", orthoclase, FO2_NONE, 1.0, 1600.0, 1000.0, 10.0, 1600.0, 1000.0, {}},
    {"NaAlSi3O8", albite, FO2_NONE, 1.0, 1250.0, 950.0, 10.0, 1250.0, 950.0, {}},
    {"CaAl2Si2O8", anorthite, FO2_NONE, 1.0, 1650.0, 1400.0, 10.0, 1650.0, 1400.0, {}},
    {"Di58An42", di58An42, FO2_NONE, 1.0, 1400.0, 1000.0, 10.0, 1400.0, 1000.0, {}},
};

void PrintTo(const Sweep& s, std::ostream* os) { *os << s.name; }

struct Outcome {
  int status = -1;
  bool fellBack = false;       // the norm start gave way to the liquid
  bool released = false;       // ended with the rock's buffer released
  double potential = 0.0;      // J: G, or G - mu_O2 n_O2 under a buffer
  std::string missed;          // oxides the phases and removed material do not hold as the rock does
  double removed = 0.0;        // g that left the system during the run
  bool removedBefore = false;  // material left the system earlier in the state's history
  std::string phases;
  bool ok() const { return status == STATUS_RUN_OK; }
  // Its G is that of the rock's whole bulk.
  bool comparable() const { return ok() && missed.empty() && removed == 0.0 && !removedBefore; }
};

using Owned = std::unique_ptr<TovrinState, void (*)(TovrinState*)>;
Owned copyOf(const TovrinState* s) { return Owned(copyTovrinStateStructure(s, nullptr), destroyTovrinStateStructure); }

// Oxide moles in the record of removed material.
std::vector<double> removedOxides() {
  std::vector<double> ox(at(nc), 0.0);
  const TovrinState* r = previousTovrinState;
  if (r == nullptr) return ox;
  for (int k = 0; k < npc && k < static_cast<int>(r->fracSolidComp.size()); ++k) {
    if (solids[k].type == ROW_PHASE && solids[k].na > 1) continue;  // a solution's total, counted by its end members
    for (double m : r->fracSolidComp[at(k)])
      for (int o = 0; o < nc; ++o) ox[at(o)] += m * solids[k].oxStoich[at(o)];
  }
  for (int j = 0; j < nlc && j < static_cast<int>(r->fracLiquidComp.size()); ++j)
    for (int o = 0; o < nc; ++o) ox[at(o)] += r->fracLiquidComp[at(j)] * liquid[j].oxStoich[at(o)];
  return ox;
}

// Moles of O2 the phases hold, on the basis the buffer exchanges.
double heldO2(const TovrinState& s) {
  double n = 0.0;
  if (s.liquidMass != 0.0)
    for (int l = 0; l < s.nLiquids; ++l)
      for (int j = 0; j < nlc; ++j) n += oxygen.o2PerLiquid[at(j)] * s.liquidComp[at(l)][at(j)];
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE) continue;
    for (int i = 0; i < s.nSolidInstances[at(k)]; ++i)
      for (int e = 0; e < solids[k].na; ++e) {
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        n += oxygen.o2PerSolid[at(row)] * s.solidComp[at(row)][at(i)];
      }
  }
  return n;
}

std::string phasesOf(const TovrinState& s) {
  std::string text;
  char buf[64];
  if (s.liquidMass != 0.0)
    for (int l = 0; l < s.nLiquids; ++l) {
      std::snprintf(buf, sizeof buf, "liquid %.3f ", liquidGrams(s.liquidComp[at(l)].data()));
      text += buf;
    }
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE) continue;
    for (int i = 0; i < s.nSolidInstances[at(k)]; ++i) {
      double grams = 0.0;
      for (int e = 0; e < solids[k].na; ++e) {
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        grams += s.solidComp[at(row)][at(i)] * solids[row].mw;
      }
      std::snprintf(buf, sizeof buf, "%s %.3f ", solids[k].label, grams);
      text += buf;
    }
  }
  return text;
}

int stride() {
  const char* s = std::getenv("ORV_SWEEP_STRIDE");
  const int k = s != nullptr ? std::atoi(s) : 1;
  return k > 0 ? k : 1;
}

class StartSweep : public test::RockRuns, public ::testing::WithParamInterface<Sweep> {
 protected:
  static void SetUpTestSuite() {
    test::enterOwnWorkingDirectory();
    RockRuns::SetUpTestSuite();
  }
  void TearDown() override { use(nullptr); }
  void use(TovrinState* s) {
    state = s;
    tovrinState = s;
  }
  // The problem as the input reader gives it at tc: the rock in its liquid.
  Owned problem(double tc) {
    load(grams_, tc, GetParam().p);
    state->fo2Path = GetParam().buffer;
    Owned s(state, destroyTovrinStateStructure);
    use(nullptr);
    return s;
  }
  // The run of `s` by `how`, and what its end promises. `removed` holds the
  // oxide moles that the state's history (a path's earlier steps) has put
  // into the record of removed material; the run adds its own.
  template <class How>
  Outcome outcome(TovrinState* s, How how, std::vector<double>* removed = nullptr) {
    std::vector<double> none(at(nc), 0.0);
    if (removed == nullptr) removed = &none;
    use(s);
    const std::vector<double> removedBefore = removedOxides();
    const End e = how();
    const std::vector<double> removedAfter = removedOxides();
    Outcome out;
    out.removedBefore = std::any_of(removed->begin(), removed->end(), [](double m) { return m != 0.0; });
    for (int o = 0; o < nc; ++o) {
      const double r = removedAfter[at(o)] - removedBefore[at(o)];
      (*removed)[at(o)] += r;
      out.removed += r * bulkSystem[o].mw;
    }
    out.status = e.status;
    out.fellBack = e.said.find(kFallBack) != std::string::npos;
    out.released = GetParam().buffer != FO2_NONE && s->fo2Path == FO2_NONE;
    out.phases = phasesOf(*s);
    if (out.ok()) {
      std::vector<double> held = test::phaseOxides(*s);
      for (int o = 0; o < nc; ++o) held[at(o)] += (*removed)[at(o)];
      out.missed = missedOxides(held);
      out.potential = e.g;
      if (GetParam().buffer != FO2_NONE) {
        ThermoData o2;
        gibbs("o2", &oxygen.reference, nullptr, nullptr, &o2, s->T, s->P);
        const double mu = o2.g + kGasConstant * s->T * kLn10 * getlog10fo2(GetParam().buffer, s->T, s->P);
        out.potential -= mu * heldO2(*s);
      }
    }
    use(nullptr);
    return out;
  }
  // Oxides the phases and removed material hold otherwise than the grams
  // typed: per oxide by more than 1e-9 g and 1e-9 of its grams, iron as total
  // FeO under a buffer (its oxygen is exchanged).
  std::string missedOxides(const std::vector<double>& held) const {
    const bool buffered = GetParam().buffer != FO2_NONE;
    std::vector<double> typed(at(nc), 0.0), grams(at(nc));
    for (auto [label, g] : grams_) typed[at(test::oxideOf(label))] += g;
    for (int o = 0; o < nc; ++o) grams[at(o)] = held[at(o)] * bulkSystem[o].mw;
    if (buffered)
      for (std::vector<double>* v : {&typed, &grams}) {
        (*v)[at(feo_)] += 2.0 * bulkSystem[feo_].mw / bulkSystem[fe2o3_].mw * (*v)[at(fe2o3_)];
        (*v)[at(fe2o3_)] = 0.0;
      }
    std::string text;
    char buf[64];
    for (int o = 0; o < nc; ++o) {
      const double d = grams[at(o)] - typed[at(o)];
      if (std::fabs(d) <= 1e-9 + 1e-9 * typed[at(o)]) continue;
      std::snprintf(buf, sizeof buf, "%s%s %+.3g g", text.empty() ? "" : ", ",
                    buffered && o == feo_ ? "FeO(total)" : bulkSystem[o].label, d);
      text += buf;
    }
    return text;
  }

  Grams grams_;
  int feo_ = test::oxideOf("FeO"), fe2o3_ = test::oxideOf("Fe2O3");
};

TEST_P(StartSweep, EverySuccessHoldsTheRockAndNoneLiesAboveAnother) {
  const Sweep& sweep = GetParam();
  grams_ = sweep.grams();
  const double step = sweep.stepC * stride();

  std::vector<double> temperatures;  // C, recorded
  for (double tc = sweep.topC; tc >= sweep.toC - 1e-9; tc -= step)
    if (tc <= sweep.fromC + 1e-9) temperatures.push_back(tc);
  std::vector<std::array<Outcome, STARTS>> outcomes(temperatures.size());

  // The path first, with nothing run between its steps, as the console runs
  // it: its start point twice (the single calculation, then the path's own
  // first run), then each step from the last; a failed step puts back the
  // last good state, from which this path goes on to the next temperature.
  // The chain of the first point recorded starts from the path's state a step
  // above it (the problem itself at the top).
  Owned chain(nullptr, destroyTovrinStateStructure);
  std::vector<double> chainRemoved(at(nc), 0.0);
  {
    Owned path(nullptr, destroyTovrinStateStructure);
    std::vector<double> pathRemoved(at(nc), 0.0);
    std::size_t i = 0;
    for (double tc = sweep.topC; i < temperatures.size(); tc -= step) {
      const bool recorded = tc <= sweep.fromC + 1e-9;
      if (recorded && !chain) {
        chain = path ? copyOf(path.get()) : problem(tc);
        chainRemoved = pathRemoved;
      }
      const Owned before = path ? copyOf(path.get()) : problem(tc);
      const std::vector<double> removedBefore = pathRemoved;
      if (!path) path = problem(tc);
      const Outcome out = outcome(
          path.get(),
          [&] {
            if (tc == sweep.topC && finish().status != STATUS_RUN_OK) copyTovrinStateStructure(before.get(), state);
            state->T = tc + 273.15;
            return finish();
          },
          &pathRemoved);
      if (!out.ok()) {
        copyTovrinStateStructure(before.get(), path.get());
        pathRemoved = removedBefore;
      }
      if (recorded) outcomes[i++][PATH] = out;
    }
  }

  std::map<std::string, std::vector<std::string>> violations;  // by class
  int successes[STARTS] = {}, fallBacks = 0;
  for (std::size_t i = 0; i < temperatures.size(); ++i) {
    const double tc = temperatures[i], t = tc + 273.15;
    std::array<Outcome, STARTS>& out = outcomes[i];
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
    chain = copyOf(out[LIQUID_THEN_CHAIN].ok() ? liquid.get() : last.get());
    if (!out[LIQUID_THEN_CHAIN].ok()) chainRemoved = lastRemoved;

    Owned norm = problem(tc);
    out[NORM] = outcome(norm.get(), [&] { return fromTheNorm(); });
    const Owned asRead = problem(tc);
    out[NORM_THEN_LIQUID] = outcome(norm.get(), [&] {
      copyTovrinStateStructure(asRead.get(), state);
      return finish();
    });

    // What the successes promise.
    char head[96];
    std::snprintf(head, sizeof head, "%s %.0f C", sweep.name, tc);
    double lowest = INFINITY;
    int lowestStart = -1;
    bool anyHolds = false;
    for (int s = 0; s < STARTS; ++s) {
      if (!out[s].ok()) continue;
      ++successes[s];
      if (!out[s].released) anyHolds = true;
      if (out[s].comparable() && out[s].potential < lowest) lowest = out[s].potential, lowestStart = s;
    }
    if (out[NORM].fellBack) ++fallBacks;
    for (int s = 0; s < STARTS; ++s) {
      if (!out[s].ok()) continue;
      const std::string who = std::string(head) + ", " + kStartNames[s] + ": ";
      char line[256];
      if (!out[s].missed.empty()) violations["phases do not hold the rock"].push_back(who + out[s].missed);
      if (out[s].removed != 0.0) {
        std::snprintf(line, sizeof line, "%+.3g g", out[s].removed);
        violations["material taken out of (+) or put into (-) a closed system as removed material"].push_back(who +
                                                                                                              line);
      }
      if (out[s].released && anyHolds)
        violations[s == NORM ? "norm start releases the buffer another start holds"
                             : "start releases the buffer another start holds"]
            .push_back(who + "released");
      if (out[s].comparable() && out[s].potential > lowest + 1.0) {
        std::snprintf(line, sizeof line, "%.1f J above %s", out[s].potential - lowest, kStartNames[lowestStart]);
        violations["success more than 1 J above another"].push_back(who + line + "\n    " + out[s].phases + "\n    " +
                                                                    out[lowestStart].phases);
      }
    }
    for (int s = 0; s < STARTS; ++s) {
      char g[48] = "";
      if (out[s].ok()) std::snprintf(g, sizeof g, "%16.3f", out[s].potential);
      if (out[s].ok() && std::isfinite(lowest))
        std::snprintf(g + 16, sizeof g - 16, " %+9.1f", out[s].potential - lowest);
      const bool removed = out[s].removed != 0.0 || out[s].removedBefore;
      std::printf("%-26s %-12s %2d %-26s %-9s%-9s%-8s %s%s\n", head, kStartNames[s], out[s].status, g,
                  out[s].fellBack ? "fallback" : "", out[s].released ? "released" : "", removed ? "removed" : "",
                  out[s].phases.c_str(), out[s].missed.empty() ? "" : ("  MISSES " + out[s].missed).c_str());
    }
  }

  std::printf("%s: %zu points; successes", sweep.name, temperatures.size());
  for (int s = 0; s < STARTS; ++s) std::printf(" %s %d", kStartNames[s], successes[s]);
  std::printf(" (the norm fell back %d times)\n", fallBacks);
  const int points = static_cast<int>(temperatures.size()), margin = points / 25;
  for (int s = 0; s < STARTS; ++s)
    EXPECT_LE(points - successes[s], sweep.failed[s] + margin)
        << kStartNames[s] << " start: failures at " << points - successes[s] << " of " << points << " points";
  for (const auto& [kind, lines] : violations) {
    std::printf("  %zu: %s\n", lines.size(), kind.c_str());
    for (const std::string& l : lines) ADD_FAILURE() << kind << ": " << l;
  }
}

INSTANTIATE_TEST_SUITE_P(Sweeps, StartSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
