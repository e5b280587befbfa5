// What the sweeps of starts share: a rock's problem as the input reader gives
// it, the run of a start and what its end promises, the console's cooling
// path, the engine's own liquidus, and the judgement of one point (a table of
// its starts printed, what its successes break recorded). A success's
// potential is G, or G - mu_O2 n_O2 under a buffer (the function the buffered
// minimum lowers), so that two successes at one point compare.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/fractionation.h"
#include "engine/liquidus.h"
#include "engine/phase_addition.h"
#include "rock_runs.h"
#include "support/working_directory.h"
#include "thermo/gibbs.h"
#include "thermo/oxygen_buffers.h"

namespace orv::test {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

using Owned = std::unique_ptr<TovrinState, void (*)(TovrinState*)>;
inline Owned copyOf(const TovrinState* s) {
  return Owned(copyTovrinStateStructure(s, nullptr), destroyTovrinStateStructure);
}

// Oxide moles in the record of removed material.
inline std::vector<double> removedOxides() {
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
inline double heldO2(const TovrinState& s) {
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

inline std::string phasesOf(const TovrinState& s) {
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

// What a run printed of the state its success rests on: "stable" (nothing
// below its plane), "lowest" (each basin below it tried), "not established"
// (a basin untried or failed), joined by "+" where it said more than one;
// "none" where it said none.
inline std::string verdictOf(const std::string& said) {
  const std::pair<const char*, const char*> verdicts[] = {
      {"<> Stable liquid solid assemblage achieved.", "stable"},
      {"<> Lowest liquid solid assemblage with ", "lowest"},
      {" achieved, not established as the lowest", "not established"}};
  std::string v;
  for (const auto& [line, word] : verdicts)
    if (said.find(line) != std::string::npos) v += (v.empty() ? "" : "+") + std::string(word);
  return v.empty() ? "none" : v;
}

// The basins of liquids below the plane of a success that its run left
// untried or whose trial failed, and its own basin where that was left so,
// as its record holds them; empty where there are none.
inline std::string unresolvedBasins(const TovrinState& s) {
  int untried = 0, failed = 0;
  for (const LiquidBeyondTheLimit& l : s.liquidsBeyondTheLimit) {
    if (l.trial == BASIN_UNTRIED) ++untried;
    else if (l.trial != BASIN_TRIED) ++failed;
  }
  std::string text;
  char buf[96];
  if (untried + failed > 0) {
    std::snprintf(buf, sizeof buf, "%d untried and %d failed of %zu basins below the plane", untried, failed,
                  s.liquidsBeyondTheLimit.size());
    text = buf;
  }
  if (s.ownBasinTrial == BASIN_UNTRIED || s.ownBasinTrial == BASIN_FAILED)
    text += std::string(text.empty() ? "" : ", ") + "own basin " + (s.ownBasinTrial == BASIN_UNTRIED ? "untried" : "failed");
  return text;
}

// ORV_SWEEP_STRIDE=k: a sweep keeps every k-th of its points (the thinned
// sweep of the sanitizer build).
inline int sweepStride() {
  const char* s = std::getenv("ORV_SWEEP_STRIDE");
  const int k = s != nullptr ? std::atoi(s) : 1;
  return k > 0 ? k : 1;
}

// The heating start: the rock crystallised from its liquid at 700 C, then
// heated in 25 C steps. A thinned sweep heats in 50 C steps: steps k times
// as large, as its cooling path takes, would jump 150 C from a crystalline
// rock at a time, a harsher start than the one the full sweep judges.
constexpr double kHeatFromC = 700.0;
inline double heatingStepC() { return sweepStride() > 1 ? 50.0 : 25.0; }

// How one start at one point ended, and what its end promises.
struct Outcome {
  int status = -1;
  bool fellBack = false;       // the norm start gave way to the liquid
  bool released = false;       // ended with the rock's buffer released
  double potential = 0.0;      // J: G, or G - mu_O2 n_O2 under a buffer
  std::string missed;          // oxides the phases do not hold as the rock does
  double removed = 0.0;        // g that left the system during the run
  bool removedBefore = false;  // material left the system earlier in the state's history
  std::string phases;
  std::string verdict;  // what a success's last run said it rests on (verdictOf)
  std::string restsOn;  // a success's basins left untried or failed, as its record holds them (unresolvedBasins)
  double misfit = 0.0;  // J: how far a success's phases lie off the potentials its test of stability used
  bool ok() const { return status == STATUS_RUN_OK; }
  // Its G is that of the rock's whole bulk.
  bool comparable() const { return ok() && missed.empty() && removed == 0.0 && !removedBefore; }
};

// A rock (grams of oxides) at one pressure and buffer, computed from the
// starts a user meets.
class StartRuns : public RockRuns {
 protected:
  static void SetUpTestSuite() {
    enterOwnWorkingDirectory();
    RockRuns::SetUpTestSuite();
  }
  void TearDown() override { use(nullptr); }
  void use(TovrinState* s) {
    state = s;
    tovrinState = s;
  }
  void setRock(Grams grams, double p, int buffer) {
    grams_ = std::move(grams);
    p_ = p;
    buffer_ = buffer;
    rock_.assign(at(nc), 0.0);
    for (auto [label, g] : grams_) rock_[at(oxideOf(label))] += g / bulkSystem[oxideOf(label)].mw;
  }
  // The problem as the input reader gives it at tc: the rock in its liquid.
  Owned problem(double tc) {
    load(grams_, tc, p_);
    state->fo2Path = buffer_;
    Owned s(state, destroyTovrinStateStructure);
    use(nullptr);
    return s;
  }
  // The liquidus (C) the engine's own search finds from the problem at
  // 1400 C; for a wet rock whose fluid saturates at every temperature there,
  // its search for the water-saturated liquidus. NaN where the search ends
  // otherwise.
  double liquidusC() {
    waterSaturatedLiquidus_ = false;
    Owned s = problem(1400.0);
    use(s.get());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int calls = 0;
    while (!liquidus() && ++calls < 100000) {
    }
    if (calls >= 100000) liquidusAbandonSearch();
    bool found = calls < 100000 && zarvoStatus == STATUS_LIQUIDUS_FOUND;
    if (!found && zarvoStatus == STATUS_LIQUIDUS_MAX_T && rock_[at(oxideOf("H2O"))] > 0.0) {
      use(nullptr);
      s = problem(1400.0);
      use(s.get());
      found = findWetLiquidus() == 0;
      waterSaturatedLiquidus_ = found;
    }
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    use(nullptr);
    return found ? s->T - 273.15 : NAN;
  }
  // The run of `s` by `how`, and what its end promises. `removed` holds the
  // oxide moles that the state's history (a path's earlier steps) has put
  // into the record of removed material; the run adds its own.
  template <class How>
  Outcome outcome(TovrinState* s, How how, std::vector<double>* removed = nullptr) {
    std::vector<double> none(at(nc), 0.0);
    if (removed == nullptr) removed = &none;
    const std::vector<double> removedBefore = removedOxides();
    Outcome out = ran(s, how);
    const std::vector<double> removedAfter = removedOxides();
    out.removedBefore = std::any_of(removed->begin(), removed->end(), [](double m) { return m != 0.0; });
    for (int o = 0; o < nc; ++o) {
      const double r = removedAfter[at(o)] - removedBefore[at(o)];
      (*removed)[at(o)] += r;
      out.removed += r * bulkSystem[o].mw;
    }
    if (out.ok()) out.missed = missedOxides(*s, *removed);
    return out;
  }
  // The run of `s` by `how`, and what every end says, whatever its bulk:
  // its status and phases, and for a success its potential, what it said it
  // rests on and what its record holds of the basins below its plane.
  template <class How>
  Outcome ran(TovrinState* s, How how) {
    use(s);
    const End e = how();
    Outcome out;
    out.status = e.status;
    out.fellBack = e.said.find(kFallBack) != std::string::npos;
    out.released = buffer_ != FO2_NONE && s->fo2Path == FO2_NONE;
    out.phases = phasesOf(*s);
    if (out.ok()) {
      out.potential = e.g;
      if (buffer_ != FO2_NONE) {
        ThermoData o2;
        gibbs("o2", &oxygen.reference, nullptr, nullptr, &o2, s->T, s->P);
        const double mu = o2.g + kGasConstant * s->T * kLn10 * getlog10fo2(buffer_, s->T, s->P);
        out.potential -= mu * heldO2(*s);
      }
      out.verdict = verdictOf(e.lastSaid);
      out.restsOn = unresolvedBasins(*s);
      out.misfit = s->stabilityMisfit;
    }
    use(nullptr);
    return out;
  }
  // The problem as the input reader gives it at tc with `bulk` (oxide
  // moles) as its rock, the whole of it in its liquid.
  Owned problemOf(const std::vector<double>& bulk, double tc) {
    load({}, tc, p_);
    state->bulkComp = bulk;
    addToTheLiquid(bulk);
    state->fo2Path = buffer_;
    Owned s(state, destroyTovrinStateStructure);
    use(nullptr);
    return s;
  }
  // Oxides the phases of a success (with the oxide moles `removed` its
  // history took out) do not hold as the rock does; empty when they hold it.
  virtual std::string missedOxides(const TovrinState& s, const std::vector<double>& removed) const = 0;
  // The line of a missed oxide: grams too many (+) or too few (-).
  std::string missedLine(const std::string& text, int oxide, double moles) const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%s %+.3g g", text.empty() ? "" : ", ",
                  buffer_ != FO2_NONE && oxide == feo_ ? "FeO(total)" : bulkSystem[oxide].label,
                  moles * bulkSystem[oxide].mw);
    return buf;
  }
  // Iron as total Fe, as FeO, under a buffer (its oxygen is exchanged).
  void ironAsTotalUnderABuffer(std::vector<double>* v) const {
    if (buffer_ == FO2_NONE) return;
    (*v)[at(feo_)] += 2.0 * (*v)[at(fe2o3_)];
    (*v)[at(fe2o3_)] = 0.0;
  }

  // The paths below run as the console's path does: each run after the
  // first starts on a buffer a run before it released below the solidus
  // (resumeTheReleasedBuffer).
  //
  // A cooling path as the console runs it, with nothing run between its
  // steps: its start point twice (the single calculation, then the path's own
  // first run), then each step from the last, from topC down to bottomC; a
  // failed step puts back the last good state, from which the path goes on.
  // `visit(tc, before, removedBefore, outcome)` sees each step's outcome with
  // the path's state before it.
  template <class Visit>
  void coolingPath(double topC, double stepC, double bottomC, Visit visit) {
    Owned path(nullptr, destroyTovrinStateStructure);
    std::vector<double> pathRemoved(at(nc), 0.0);
    for (double tc = topC; tc >= bottomC - 1e-9; tc -= stepC) {
      const Owned before = path ? copyOf(path.get()) : problem(tc);
      const std::vector<double> removedBefore = pathRemoved;
      if (!path) path = problem(tc);
      const Outcome out = outcome(
          path.get(),
          [&] {
            if (tc == topC && finish().status != STATUS_RUN_OK) copyTovrinStateStructure(before.get(), state);
            state->T = tc + 273.15;
            resumeTheReleasedBuffer(*state);
            return finish();
          },
          &pathRemoved);
      if (!out.ok()) {
        copyTovrinStateStructure(before.get(), path.get());
        pathRemoved = removedBefore;
      }
      visit(tc, before, removedBefore, out);
    }
  }

  // The heating start at each of `points` (C): the rock crystallised from
  // its liquid at kHeatFromC (one run, as the liquid start; at the first
  // step of that grid below the lowest point where a point lies below it),
  // then heated in steps of heatingStepC(), each step from the last; a
  // failed step puts back the last good state, from which the path goes on.
  // A point on a step is that step's outcome; a point between steps is run
  // from the path's state at the last step below it. One path serves all the
  // points.
  std::vector<Outcome> heatingStarts(const std::vector<double>& points) {
    const double fromC = kHeatFromC, stepC = heatingStepC();
    std::vector<Outcome> out(points.size());
    if (points.empty()) return out;
    const auto [lowestC, topC] = std::minmax_element(points.begin(), points.end());
    const double startC = fromC - stepC * std::max(0.0, std::ceil((fromC - *lowestC - 1e-9) / stepC));
    Owned path(nullptr, destroyTovrinStateStructure);
    std::vector<double> pathRemoved(at(nc), 0.0);
    for (double tc = startC; tc <= *topC + 1e-9; tc += stepC) {
      const Owned before = path ? copyOf(path.get()) : problem(tc);
      const std::vector<double> removedBefore = pathRemoved;
      if (!path) path = problem(tc);
      const Outcome step = outcome(
          path.get(),
          [&] {
            state->T = tc + 273.15;
            resumeTheReleasedBuffer(*state);
            return finish();
          },
          &pathRemoved);
      if (!step.ok()) {
        copyTovrinStateStructure(before.get(), path.get());
        pathRemoved = removedBefore;
      }
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i] < tc - 1e-9 || points[i] > tc + stepC - 1e-9) continue;
        if (std::fabs(points[i] - tc) <= 1e-9) {
          out[i] = step;
          continue;
        }
        const Owned from = copyOf(path.get());
        std::vector<double> removed = pathRemoved;
        out[i] = outcome(
            from.get(),
            [&] {
              state->T = points[i] + 273.15;
              resumeTheReleasedBuffer(*state);
              return finish();
            },
            &removed);
      }
    }
    return out;
  }

  // A path of fractional crystallisation as the console runs it with "Mode:
  // Fractionate Solids" (every solid's coefficient the default 1), nothing
  // else run between its steps: the one place the tests take that path, to
  // be kept in step with app/path_execution.cpp (ostrel_1ph; tests do not
  // link the console). Its start point twice, as the cooling path, the
  // records of removed material made between the two runs; then before each
  // step the solids removed (fractionateSolids, as the path calls it), the
  // next temperature set and the step run; a failed step puts back the state
  // it started from, its solids removed, from which the path goes on. Each
  // step gives its temperature, its outcome and the bulk its state holds
  // after it. The record of removed material is the path's own: it is gone
  // before and after.
  struct Step {
    double tc;
    Outcome outcome;
    std::vector<double> bulk;  // oxide moles
  };
  std::vector<Step> fractionationPath(double topC, double stepC, double bottomC) {
    forgetRemovedMaterial();
    Owned path = problem(topC);
    path->fracSolids = 1;
    path->fracCoeffSolid = std::make_shared<std::vector<double>>(at(npc), path->fracCoeff);
    std::vector<Step> steps;
    for (double tc = topC; tc >= bottomC - 1e-9; tc -= stepC) {
      if (tc != topC) {
        use(path.get());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        fractionateSolids();
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        use(nullptr);
      }
      path->T = tc + 273.15;
      if (tc != topC) resumeTheReleasedBuffer(*path);
      const Owned before = copyOf(path.get());
      const Outcome out = ran(path.get(), [&] {
        if (tc == topC) {
          if (finish().status != STATUS_RUN_OK) copyTovrinStateStructure(before.get(), state);
          if (state->fracSolidComp.empty()) {
            state->fracSolidComp.assign(at(npc), {});
            state->nFracInstances.assign(at(npc), 0);
          }
        }
        return finish();
      });
      if (!out.ok()) copyTovrinStateStructure(before.get(), path.get());
      steps.push_back({tc, out, path->bulkComp});
    }
    forgetRemovedMaterial();
    return steps;
  }
  static void forgetRemovedMaterial() {
    destroyTovrinStateStructure(previousTovrinState);
    previousTovrinState = nullptr;
  }

  Grams grams_;
  double p_ = 1.0;  // bar
  int buffer_ = FO2_NONE;
  std::vector<double> rock_;             // oxide moles of the grams typed
  bool waterSaturatedLiquidus_ = false;  // the last liquidus found is the water-saturated one
  int feo_ = oxideOf("FeO"), fe2o3_ = oxideOf("Fe2O3");
};

// What the points of a sweep found: successes per start, the norm's
// fall-backs (there the norm start is the liquid start again, and the
// heating start stands as the second start: the points where it failed too
// are counted apart), the successes that rest on a basin untried or failed,
// and what the successes break, by class. And the steps of a fractionation
// path, each beside the liquid start at its bulk.
struct Tally {
  explicit Tally(std::vector<const char*> names)
      : starts(std::move(names)), successes(starts.size(), 0), unresolved(starts.size(), 0),
        failures(starts.size()) {}
  std::vector<const char*> starts;
  std::vector<int> successes;
  std::vector<int> unresolved;               // per start: successes resting on a basin untried or failed
  std::vector<std::map<int, int>> failures;  // per start, by status
  int fallBacks = 0, points = 0;
  int fallBacksWithoutHeating = 0;  // points where the norm fell back and the heating start failed
  // The fractionation path's steps, and of its steps and of the liquid
  // starts at their bulks (in the order of kStepStarts): successes, those
  // resting on a basin untried or failed, failures by status; and the steps
  // more than 1 J above the liquid start, and the liquid starts above the step.
  static constexpr const char* kStepStarts[2] = {"fractionation", "liquid at its bulk"};
  int steps = 0, stepsAbove = 0, liquidsAbove = 0;
  int stepSuccesses[2] = {}, stepUnresolved[2] = {};
  std::map<int, int> stepFailures[2];
  std::map<std::string, std::vector<std::string>> violations;

  // One point (`out`, one per start): its table printed (start, status, the
  // potential and its excess over the lowest, phases in grams) and what its
  // successes break recorded: phases that do not hold the rock, material
  // moved out of or into the closed system, a buffer released where another
  // start holds it, a success more than 1 J above another that holds the
  // whole rock, and a verdict that hides a basin untried or failed.
  void judge(const std::string& head, const std::vector<Outcome>& out) {
    ++points;
    double lowest = INFINITY;
    std::size_t lowestStart = 0;
    bool anyHolds = false;
    for (std::size_t s = 0; s < out.size(); ++s) {
      if (!out[s].ok()) {
        ++failures[s][out[s].status];
        continue;
      }
      ++successes[s];
      if (!out[s].restsOn.empty()) ++unresolved[s];
      if (!out[s].released) anyHolds = true;
      if (out[s].comparable() && out[s].potential < lowest) lowest = out[s].potential, lowestStart = s;
    }
    const bool fellBack = std::any_of(out.begin(), out.end(), [](const Outcome& o) { return o.fellBack; });
    for (std::size_t s = 0; s < out.size(); ++s)
      if (fellBack && std::string(starts[s]) == "heating" && !out[s].ok()) ++fallBacksWithoutHeating;
    for (std::size_t s = 0; s < out.size(); ++s) {
      if (out[s].fellBack) ++fallBacks;
      if (!out[s].ok()) continue;
      const std::string who = head + ", " + starts[s] + ": ";
      char line[256];
      if (!out[s].missed.empty()) violations["phases do not hold the rock"].push_back(who + out[s].missed);
      if (out[s].removed != 0.0) {
        std::snprintf(line, sizeof line, "%+.3g g", out[s].removed);
        violations["material taken out of (+) or put into (-) a closed system as removed material"].push_back(who +
                                                                                                              line);
      }
      if (out[s].released && anyHolds)
        violations[std::string(starts[s]) == "norm" ? "norm start releases the buffer another start holds"
                                                    : "start releases the buffer another start holds"]
            .push_back(who + "released");
      if (out[s].comparable() && out[s].potential > lowest + 1.0) {
        std::snprintf(line, sizeof line, "%.1f J above %s", out[s].potential - lowest, starts[lowestStart]);
        violations["success more than 1 J above another"].push_back(who + line + "\n    " + out[s].phases + "\n    " +
                                                                    out[lowestStart].phases);
      }
      judgeVerdict(who, out[s]);
    }
    for (std::size_t s = 0; s < out.size(); ++s) printLine(head, starts[s], out[s], lowest);
  }

  // One step of a fractionation path beside the liquid start at the step's
  // bulk, T, P and buffer: both printed, and what their successes break
  // recorded: either more than 1 J above the other (its state no
  // equilibrium of the bulk both hold), and a verdict that hides a basin
  // untried or failed.
  void judgeStep(const std::string& head, const Outcome& step, const Outcome& liquid) {
    ++steps;
    const Outcome* both[2] = {&step, &liquid};
    double lowest = INFINITY;
    for (int k = 0; k < 2; ++k) {
      const Outcome& o = *both[k];
      if (!o.ok()) {
        ++stepFailures[k][o.status];
        continue;
      }
      ++stepSuccesses[k];
      if (!o.restsOn.empty()) ++stepUnresolved[k];
      lowest = std::min(lowest, o.potential);
      judgeVerdict(head + ", " + kStepStarts[k] + ": ", o);
    }
    // Either above the other: the step's state and the liquid start's are
    // both of the bulk the step holds.
    auto above = [&](const Outcome& upper, const Outcome& lower, int* count, const char* kind) {
      if (!upper.ok() || !lower.ok() || !(upper.potential > lower.potential + 1.0)) return;
      ++*count;
      char line[64];
      std::snprintf(line, sizeof line, "%.1f J above", upper.potential - lower.potential);
      violations[kind].push_back(head + ": " + line + "\n    " + upper.phases + "\n    " + lower.phases);
    };
    above(step, liquid, &stepsAbove, "fractionation step more than 1 J above the liquid start at its bulk");
    above(liquid, step, &liquidsAbove, "liquid start at a step's bulk more than 1 J above the step");
    for (int k = 0; k < 2; ++k) printLine(head, kStepStarts[k], *both[k], lowest);
  }

  // A success whose record holds a basin below its plane untried or failed
  // says that it is not established as the lowest, and neither that it is
  // the lowest nor that it is stable.
  void judgeVerdict(const std::string& who, const Outcome& o) {
    if (!o.restsOn.empty() && o.verdict != "not established")
      violations["success rests on a basin untried or failed and does not say it is not established as the lowest"]
          .push_back(who + o.restsOn + "; said: " + o.verdict);
  }

  // A line of a point's table: start, status, potential and its excess over
  // the lowest, phases in grams, and what the rock's phases miss and the
  // success rests on.
  static void printLine(const std::string& head, const char* start, const Outcome& o, double lowest) {
    char g[48] = "";
    if (o.ok()) std::snprintf(g, sizeof g, "%16.3f", o.potential);
    if (o.ok() && std::isfinite(lowest)) std::snprintf(g + 16, sizeof g - 16, " %+9.1f", o.potential - lowest);
    const bool removed = o.removed != 0.0 || o.removedBefore;
    std::printf("%-30s %-18s %2d %-26s %-9s%-9s%-8s %s%s%s\n", head.c_str(), start, o.status, g,
                o.fellBack ? "fallback" : "", o.released ? "released" : "", removed ? "removed" : "", o.phases.c_str(),
                o.missed.empty() ? "" : ("  MISSES " + o.missed).c_str(),
                o.restsOn.empty() ? "" : ("  RESTS ON " + o.restsOn + " (said: " + o.verdict + ")").c_str());
  }
  static void printFailures(int n, const std::map<int, int>& byStatus) {
    std::printf(" %d", n);
    const char* sep = " (";
    for (const auto& [status, count] : byStatus) std::printf("%s%d of status %d", std::exchange(sep, ", "), count, status);
    if (!byStatus.empty()) std::printf(")");
  }
  // The counts printed, and each violation a failure of the test.
  void report(const std::string& name) const {
    std::printf("%s: %d points; successes", name.c_str(), points);
    for (std::size_t s = 0; s < starts.size(); ++s) std::printf(" %s %d", starts[s], successes[s]);
    std::printf(" (the norm fell back to the liquid start %d times", fallBacks);
    if (fallBacks > 0) std::printf(", the heating start the second start there");
    if (fallBacksWithoutHeating > 0) std::printf(", failed at %d of them", fallBacksWithoutHeating);
    std::printf("); failures");
    for (std::size_t s = 0; s < starts.size(); ++s) {
      std::printf(" %s", starts[s]);
      printFailures(points - successes[s], failures[s]);
    }
    std::printf("; successes resting on a basin untried or failed");
    for (std::size_t s = 0; s < starts.size(); ++s) std::printf(" %s %d", starts[s], unresolved[s]);
    std::printf("\n");
    if (steps > 0) {
      std::printf("%s: fractionation %d steps; successes", name.c_str(), steps);
      for (int k = 0; k < 2; ++k) std::printf("%s %s %d", k == 0 ? "" : ",", kStepStarts[k], stepSuccesses[k]);
      std::printf("; failures");
      for (int k = 0; k < 2; ++k) {
        std::printf("%s %s", k == 0 ? "" : ",", kStepStarts[k]);
        printFailures(steps - stepSuccesses[k], stepFailures[k]);
      }
      std::printf("; successes resting on a basin untried or failed");
      for (int k = 0; k < 2; ++k) std::printf("%s %s %d", k == 0 ? "" : ",", kStepStarts[k], stepUnresolved[k]);
      std::printf("; %d steps more than 1 J above the liquid start, %d liquid starts more than 1 J above the step\n",
                  stepsAbove, liquidsAbove);
    }
    for (const auto& [kind, lines] : violations) {
      std::printf("  %zu: %s\n", lines.size(), kind.c_str());
      for (const std::string& l : lines) ADD_FAILURE() << kind << ": " << l;
    }
  }
};

}  // namespace orv::test
