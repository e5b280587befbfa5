#include "engine/liquid_basins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/levelling.h"
#include "engine/phase_addition.h"
#include "engine/saturation_state.h"
#include "liquid/liquid.h"

namespace orv {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Trials a run makes at most.
constexpr int kBasinTrials = 4;
// Two liquids whose mole fractions differ by less than this in every
// component lie in one basin.
constexpr double kOneBasin = 0.25;
// A converged state lower than the lowest so far by less than this (J) is
// the same state.
constexpr double kSameState = 1e-6;
// The basin's liquid is offered at its minimum and drawn from there toward
// each component and toward the melt of the bulk by these shares: liquids
// of the basin that the levelling may mix.
constexpr double kTowardComponent[] = {0.05, 0.2};
constexpr double kTowardTheMelt[] = {0.1, 0.3};
// Where the levelling leaves the basin's liquid out, it is levelled again
// with the liquid holding at least one of these shares of the bulk's moles,
// the first the bulk allows (a liquid of the phosphate corner holds little
// more than the rock's P2O5): over fixed compositions of the solids the
// levelling cannot resolve the joules a small liquid lowers the system by,
// and a trial from the solids alone tries no basin.
constexpr double kLeastLiquid[] = {1e-2, 1e-3, 1e-4};

struct Trial {
  std::vector<double> x;  // the basin's liquid (mole fractions)
  int replaces = 0;       // the liquid it takes the place of
  double distance = 0.0;
};

struct BasinChoice {
  bool active = false;  // the system holds a trial
  int made = 0;         // trials made in this run
  std::vector<Trial> pending;
  std::vector<std::vector<double>> tried;
  // The lowest converged state so far (storage kept for the process), its
  // potential and the liquids of other basins below its plane.
  TovrinState* best = nullptr;
  bool haveBest = false;
  bool currentIsBest = false;
  double bestPotential = 0.0;
  std::vector<TangentPlaneFinding> bestBasins;
} choice;

double farthestApart(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

bool nearAny(const std::vector<double>& x, const std::vector<std::vector<double>>& list) {
  for (const std::vector<double>& y : list)
    if (farthestApart(x, y) < kOneBasin) return true;
  return false;
}

std::vector<double> fractionsOf(const std::vector<double>& m) {
  double total = 0.0;
  for (double v : m) total += v;
  std::vector<double> x = m;
  if (total > 0.0)
    for (double& v : x) v /= total;
  return x;
}

std::vector<double> weightPercent(const std::vector<double>& x) {
  std::vector<double> ox(U(nc)), wt(U(nc), 0.0);
  liquidOxides(x.data(), ox.data());
  double grams = 0.0;
  for (int o = 0; o < nc; ++o) grams += ox[U(o)] * bulkSystem[o].mw;
  if (grams > 0.0)
    for (int o = 0; o < nc; ++o) wt[U(o)] = 100.0 * ox[U(o)] * bulkSystem[o].mw / grams;
  return wt;
}

// The compositions the levelling chooses among: every allowed pure phase;
// every allowed solution at compositions spread over it, at those it held in
// the run and at those of its instances; the liquids present but the one
// replaced, each a liquid of its own; the basin's liquid at its minimum and
// drawn from it.
std::vector<FixedComposition> compositionsToLevel(const Trial& trial) {
  const TovrinState& st = *tovrinState;
  std::vector<FixedComposition> list;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || !phaseUsable(st.solidsAllowed.data(), k)) continue;
    if (solids[k].na == 1) {
      list.push_back({k, {}, 0});
      continue;
    }
    const int na = solids[k].na;
    for (std::vector<double>& x : spreadOver(k, std::vector<int>(U(na), 0), false)) list.push_back({k, std::move(x), 0});
    for (const std::vector<double>& x : compositionsOfTheRun(k)) list.push_back({k, x, 0});
    for (int s = 0; s < st.nSolidInstances[U(k)]; ++s) {
      std::vector<double> m(U(na));
      for (int e = 0; e < na; ++e) m[U(e)] = st.solidComp[U(k + 1 + e)][U(s)];
      list.push_back({k, fractionsOf(m), 0});
    }
  }
  int group = 0;
  if (st.liquidMass != 0.0)
    for (int l = 0; l < st.nLiquids; ++l)
      if (l != trial.replaces) list.push_back({-1, fractionsOf(st.liquidComp[U(l)]), group++});
  std::vector<double> melt(U(nlc), 0.0);
  for (int o = 0; o < nc; ++o)
    for (int j = 0; j < nlc; ++j) melt[U(j)] += st.bulkComp[U(o)] * bulkSystem[o].liqStoich[U(j)];
  melt = fractionsOf(melt);
  auto drawn = [&](const std::vector<double>& to, double share) {
    std::vector<double> x(U(nlc));
    for (int j = 0; j < nlc; ++j) x[U(j)] = (1.0 - share) * trial.x[U(j)] + share * to[U(j)];
    list.push_back({-1, std::move(x), group});
  };
  list.push_back({-1, trial.x, group});
  std::vector<double> corner(U(nlc), 0.0);
  for (int j = 0; j < nlc; ++j) {
    if (!(melt[U(j)] > 0.0)) continue;
    corner[U(j)] = 1.0;
    for (double share : kTowardComponent) drawn(corner, share);
    corner[U(j)] = 0.0;
  }
  for (double share : kTowardTheMelt) drawn(melt, share);
  return list;
}

// The next basin to try put in place from the lowest state so far: true
// once one is under way; false when none is left or the budget is spent.
bool startTheNextTrial() {
  TovrinState& st = *tovrinState;
  while (!choice.pending.empty() && choice.made < kBasinTrials) {
    const Trial trial = choice.pending.front();
    choice.pending.erase(choice.pending.begin());
    choice.tried.push_back(trial.x);
    if (!choice.currentIsBest) {
      copyTovrinStateStructure(choice.best, tovrinState);
      choice.currentIsBest = true;
    }
    const std::vector<FixedComposition> compositions = compositionsToLevel(trial);
    int group = 0;
    for (const FixedComposition& f : compositions) group = std::max(group, f.row < 0 ? f.group : 0);
    Levelling levelling = levelTheBulk(compositions);
    for (double share : kLeastLiquid) {
      bool holds = false;
      for (std::size_t i = 0; i < compositions.size() && levelling.ok; ++i)
        holds = holds || (compositions[i].row < 0 && compositions[i].group == group && levelling.moles[i] > 0.0);
      if (holds) break;
      levelling = levelTheBulk(compositions, group, share);
    }
    if (!levelling.ok || !putTheLevellingInPlace(compositions, levelling)) {
      std::printf("...No assemblage with the liquid of another basin %.3g J below the plane holds the bulk (%s).\n",
                  -trial.distance, levelling.ok ? "its liquid is not admissible" : levelling.why.c_str());
      continue;
    }
    if (std::getenv("ORV_TRIAL_LOG")) {
      if (FILE* f = std::fopen(std::getenv("ORV_TRIAL_LOG"), "a")) {
        std::fprintf(f, "start %.3f levelled %+.3f\n", choice.bestPotential, levelling.potential - choice.bestPotential);
        std::fclose(f);
      }
    }
    ++choice.made;
    choice.active = true;
    choice.currentIsBest = false;
    alignMembersWithTheBulk();
    if (st.fo2Path != FO2_NONE && st.liquidMass != 0.0) reoxidiseLiquids();
    std::printf("...A liquid of another basin lies %.3g J below the tangent plane of the assemblage: the assemblage "
                "that holds the bulk with it in place of a liquid is minimised.\n",
                -trial.distance);
    return true;
  }
  return false;
}

// The choice made: the lowest state in the system, its liquids of other
// basins recorded.
bool chosen() {
  TovrinState& st = *tovrinState;
  choice.active = false;
  choice.pending.clear();
  if (!choice.currentIsBest) copyTovrinStateStructure(choice.best, tovrinState);
  choice.currentIsBest = true;
  st.liquidsBeyondTheLimit.clear();
  for (const TangentPlaneFinding& f : choice.bestBasins) st.liquidsBeyondTheLimit.push_back({f.distance, weightPercent(f.x)});
  if (choice.made > 0)
    std::printf("...Of the %d states with the liquids allowed that the run reached, the lowest stands.\n", choice.made + 1);
  return false;
}

}  // namespace

void forgetTheLiquidBasins() {
  choice.active = false;
  choice.made = 0;
  choice.pending.clear();
  choice.tried.clear();
  choice.haveBest = choice.currentIsBest = false;
  choice.bestBasins.clear();
}

bool aBasinTrialIsUnderWay() { return choice.active; }

bool chooseTheLiquidBasin(const std::vector<TangentPlaneFinding>& basins, double potential, bool mayTry) {
  if (!choice.haveBest && (basins.empty() || !mayTry)) {
    // Nothing to try: the state stands as it is.
    tovrinState->liquidsBeyondTheLimit.clear();
    for (const TangentPlaneFinding& f : basins) tovrinState->liquidsBeyondTheLimit.push_back({f.distance, weightPercent(f.x)});
    return false;
  }
  // Only the basins below the plane of the lowest state matter: a state
  // with one liquid lower than it would hold a phase below its plane, and
  // where the lowest state has nothing else below it, that phase is the
  // liquid of its basin. So the basins a higher trial finds are not tried,
  // and a lower one starts the list anew.
  const bool lowest = !choice.haveBest || potential < choice.bestPotential - kSameState;
  if (choice.active && std::getenv("ORV_TRIAL_LOG")) {
    if (FILE* f = std::fopen(std::getenv("ORV_TRIAL_LOG"), "a")) {
      std::fprintf(f, "end %+.3f\n", potential - choice.bestPotential);
      std::fclose(f);
    }
  }
  if (lowest) {
    choice.best = copyTovrinStateStructure(tovrinState, choice.best);
    choice.haveBest = choice.currentIsBest = true;
    choice.bestPotential = potential;
    choice.bestBasins = basins;
    choice.pending.clear();
    choice.tried.clear();
  } else {
    choice.currentIsBest = false;
  }
  if (mayTry && lowest)
    for (const TangentPlaneFinding& f : basins) {
      if (nearAny(f.x, choice.tried)) continue;
      bool pending = false;
      for (const Trial& t : choice.pending) pending = pending || farthestApart(t.x, f.x) < kOneBasin;
      if (!pending) choice.pending.push_back({f.x, f.instance, f.distance});
    }
  return startTheNextTrial() || chosen();
}

bool aBasinTrialFailed() {
  std::printf("...The trial of the liquid of another basin failed.\n");
  if (std::getenv("ORV_TRIAL_LOG")) {
    if (FILE* f = std::fopen(std::getenv("ORV_TRIAL_LOG"), "a")) {
      std::fprintf(f, "failed\n");
      std::fclose(f);
    }
  }
  choice.currentIsBest = false;
  return startTheNextTrial() || chosen();
}

}  // namespace orv
