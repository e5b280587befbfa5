#include "engine/liquid_basins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/levelling.h"
#include "engine/phase_addition.h"
#include "engine/saturation_state.h"
#include "engine/unmixing_tests.h"
#include "liquid/liquid.h"

namespace orv {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Trials a run makes at most, and the calls of the step machine each may
// take: a trial that has not settled by then fails. Two liquids beside each
// other may trade a component back and forth without end: after its share
// of the calls the beside stage gives way to the levelled start from the
// lowest state.
constexpr int kBasinTrials = 4;
constexpr int kTrialCalls = 2000;
constexpr int kBesideCalls = 1000;
// Two liquids whose mole fractions differ by less than this in every
// component lie in one basin.
constexpr double kOneBasin = 0.25;
// A converged state lower than the lowest so far by less than this (J) is
// the same state.
constexpr double kSameState = 1e-6;
// The basin's liquid is offered at its minimum, drawn from there toward
// each component by these shares, and on the way toward the melt of the
// bulk in steps of a tenth, as far as that way rises from the minimum (past
// a ridge it leaves the basin): liquids of the basin that the levelling may
// mix, up to the large melt of a basin that holds most of the rock.
constexpr double kTowardComponent[] = {0.05, 0.2};
constexpr int kWayToTheMelt = 10;
// The shares of the solids of the state measured left in the melts of its
// solids in part.
constexpr double kSolidsLeft[] = {0.5, 0.75, 0.9, 0.97};
// Where the levelling leaves the basin's liquid out, it is levelled again
// with the liquid holding at least one of these shares of the bulk's moles,
// the first the bulk allows (a liquid of the phosphate corner holds little
// more than the rock's P2O5): over fixed compositions of the solids the
// levelling cannot resolve the joules a small liquid lowers the system by,
// and a trial from the solids alone tries no basin.
constexpr double kLeastLiquid[] = {1e-2, 1e-3, 1e-4};
// The rounds of descents against the levelling's plane, and a liquid's
// height below it (J) worth a round: the descent's steps at most, its
// difference step and flat gradient (in units of RT, per unit of a log mole
// fraction), and the least mole fraction of a component it keeps.
constexpr int kLevellingRounds = 3;
constexpr double kBelowTheLevelling = 1e-3;
constexpr int kDescentSteps = 40;
constexpr double kDescentDelta = 1e-6;
constexpr double kDescentFlat = 1e-6;
constexpr double kDescentFloor = 1e-12;
// Points on the straight way between two liquids where a ridge is looked for.
constexpr int kRidgeSteps = 8;

struct Trial {
  std::vector<double> x;  // the basin's liquid (mole fractions)
  int replaces = 0;       // the liquid it takes the place of
  double distance = 0.0;
  std::vector<std::vector<double>> liquids;  // more liquids of its basin
  double levelled = INFINITY;  // J: its levelled start's potential, by which trials are ordered
};

struct BasinChoice {
  // The trial under way (active), its liquid beside the liquids present
  // until its levelled start (beside), the composition of the liquid it
  // replaces, whether its liquid was seeded again once it lost it, whether
  // its start was levelled from the lowest state, and the calls of the step
  // machine it has taken.
  bool active = false;
  Trial trial;
  bool beside = false;
  std::vector<double> replaced;
  bool reseeded = false;
  bool levelledFromTheLowest = false;
  int calls = 0;
  int made = 0;  // trials made in this run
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

// The melt of the bulk, as mole fractions of the liquid components.
std::vector<double> meltOfTheBulk() {
  const TovrinState& st = *tovrinState;
  std::vector<double> melt(U(nlc), 0.0);
  for (int o = 0; o < nc; ++o)
    for (int j = 0; j < nlc; ++j) melt[U(j)] += st.bulkComp[U(o)] * bulkSystem[o].liqStoich[U(j)];
  return fractionsOf(melt);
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
    for (int l = 0; l < st.nLiquids; ++l) {
      const std::vector<double> x = fractionsOf(st.liquidComp[U(l)]);
      if (l != trial.replaces && farthestApart(x, trial.x) >= kOneBasin) list.push_back({-1, x, group++});
    }
  const std::vector<double> melt = meltOfTheBulk();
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
  for (const std::vector<double>& x : trial.liquids) list.push_back({-1, x, group});
  return list;
}

// Liquids of the basin of x, measured against the potentials of the state
// the test just measured (those the basin lies below): on the way from x
// toward the melt of the bulk while the way rises (past a ridge it leaves
// the basin), and the melts of that state's solids in part (the bulk less a
// share of its solids) with no ridge between them and x: a melt of the basin in
// equilibrium with much of the rock, which a levelling over the minimum
// alone cannot make.
std::vector<std::vector<double>> liquidsOfTheBasin(const std::vector<double>& x) {
  const TovrinState& st = *tovrinState;
  std::vector<std::vector<double>> liquids;
  std::vector<double> dG(U(nlc), 0.0);
  std::vector<int> flags(U(nlc), 1);
  PhasePlane plane;
  if (!relativePotentials(-1, dG.data(), flags.data()) || !planeOfPotentials(-1, dG.data(), flags.data(), &plane) ||
      !usePlane(plane))
    return liquids;
  std::vector<double> at(U(nlc));
  auto along = [&](const std::vector<double>& to, double t) {
    for (int j = 0; j < nlc; ++j) at[U(j)] = flags[U(j)] ? 0.0 : (1.0 - t) * x[U(j)] + t * to[U(j)];
    return distanceAbovePlane(at.data());
  };
  const std::vector<double> melt = meltOfTheBulk();
  double last = -INFINITY;
  for (int step = 1; step <= kWayToTheMelt; ++step) {
    const double d = along(melt, static_cast<double>(step) / kWayToTheMelt);
    if (!std::isfinite(d) || d < last) break;
    last = d;
    liquids.push_back(at);
  }
  // The solids' melt, as liquid components.
  std::vector<double> solidsMelt(U(nlc), 0.0);
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE) continue;
    for (int s = 0; s < st.nSolidInstances[U(k)]; ++s)
      for (int e = 0; e < solids[k].na; ++e) {
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        for (int j = 0; j < nlc; ++j) solidsMelt[U(j)] += st.solidComp[U(row)][U(s)] * solids[row].liqStoich[U(j)];
      }
  }
  std::vector<double> bulkMelt(U(nlc), 0.0);
  for (int o = 0; o < nc; ++o)
    for (int j = 0; j < nlc; ++j) bulkMelt[U(j)] += st.bulkComp[U(o)] * bulkSystem[o].liqStoich[U(j)];
  for (double share : kSolidsLeft) {
    std::vector<double> m(U(nlc));
    bool admissible = true;
    for (int j = 0; j < nlc; ++j) {
      m[U(j)] = bulkMelt[U(j)] - share * solidsMelt[U(j)];
      if (m[U(j)] < 0.0 && m[U(j)] > -1e-12 * bulkMelt[U(j)]) m[U(j)] = 0.0;
      admissible = admissible && !(m[U(j)] < 0.0) && !(flags[U(j)] && m[U(j)] != 0.0);
    }
    if (!admissible || !testLiq(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, m.data())) continue;
    // In the basin where no ridge rises between it and x.
    const std::vector<double> y = fractionsOf(m);
    const double ends = std::max(along(y, 0.0), along(y, 1.0));
    bool oneBasin = std::isfinite(ends);
    for (int step = 1; step < 4 && oneBasin; ++step) oneBasin = along(y, 0.25 * step) <= ends;
    if (oneBasin) liquids.push_back(y);
  }
  return liquids;
}

// The liquid of least height above a levelling's plane, descended from x
// over the components the bulk holds (their logarithms the variables, so
// that none leaves the compositions the liquid admits); x where no descent
// lowers it.
std::vector<double> liquidDescendedFrom(const std::vector<double>& x, const std::vector<double>& oxidePotentials) {
  const std::vector<double> melt = meltOfTheBulk();
  std::vector<int> free;
  for (int j = 0; j < nlc; ++j)
    if (melt[U(j)] > 0.0) free.push_back(j);
  const std::size_t n = free.size();
  const double rt = kGasConstant * tovrinState->T;
  std::vector<double> y(n), trialY(n), grad(n), at(U(nlc), 0.0);
  for (std::size_t i = 0; i < n; ++i) y[i] = std::log(std::max(x[U(free[i])], kDescentFloor));
  auto composition = [&](const std::vector<double>& v) {
    const double top = *std::max_element(v.begin(), v.end());
    double total = 0.0;
    std::fill(at.begin(), at.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i) total += at[U(free[i])] = std::exp(v[i] - top);
    for (double& a : at) a /= total;
    return at;
  };
  auto height = [&](const std::vector<double>& v) { return heightAbove({-1, composition(v), 0}, oxidePotentials) / rt; };
  double h = height(y);
  if (!std::isfinite(h) || n == 0) return x;
  double step = 1.0;
  for (int iteration = 0; iteration < kDescentSteps; ++iteration) {
    double norm = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      trialY = y;
      trialY[i] += kDescentDelta;
      const double hi = height(trialY);
      grad[i] = std::isfinite(hi) ? (hi - h) / kDescentDelta : 0.0;
      norm += grad[i] * grad[i];
    }
    if (std::sqrt(norm) < kDescentFlat) break;
    bool lower = false;
    for (step = std::min(1.0, 4.0 * step); step > 1e-8 && !lower; step *= 0.5) {
      for (std::size_t i = 0; i < n; ++i) trialY[i] = std::max(y[i] - step * grad[i], std::log(kDescentFloor));
      const double ht = height(trialY);
      lower = std::isfinite(ht) && ht < h - 1e-4 * step * norm;
      if (lower) y = trialY, h = ht;
    }
    if (!lower) break;
  }
  return composition(y);
}

// Whether the straight way between two liquids rises nowhere above both
// ends on a levelling's plane: the liquids of one group become one liquid,
// and a liquid between two basins lies on the ridge between them, far above
// what the levelling would count it at.
bool noRidgeBetween(const std::vector<double>& a, const std::vector<double>& b,
                    const std::vector<double>& oxidePotentials) {
  std::vector<double> at(U(nlc));
  auto height = [&](double t) {
    for (int j = 0; j < nlc; ++j) at[U(j)] = (1.0 - t) * a[U(j)] + t * b[U(j)];
    return heightAbove({-1, at, 0}, oxidePotentials);
  };
  const double ends = std::max(height(0.0), height(1.0));
  if (!std::isfinite(ends)) return false;
  for (int step = 1; step < kRidgeSteps; ++step)
    if (!(height(static_cast<double>(step) / kRidgeSteps) <= ends)) return false;
  return true;
}

// The levelled start of `trial` from the state in the system, over the
// compositions it puts in *compositions. Over fixed compositions alone the
// levelling may leave out the basin's liquid its bulk would make with the
// solids: with `descend`, each round, the basin's liquids the levelling
// holds, and the trial's own, are descended against the levelling's plane,
// and the levelling is made again with the liquids that lie below it.
Levelling levelledStartOf(const Trial& trial, std::vector<FixedComposition>* compositions, bool descend) {
  *compositions = compositionsToLevel(trial);
  int group = 0;
  for (const FixedComposition& f : *compositions) group = std::max(group, f.row < 0 ? f.group : 0);
  Levelling levelling = levelTheBulk(*compositions);
  for (int round = 0; descend && round < kLevellingRounds && levelling.ok; ++round) {
    std::vector<std::vector<double>> starts{trial.x};
    for (std::size_t i = 0; i < compositions->size(); ++i)
      if ((*compositions)[i].row < 0 && (*compositions)[i].group == group && levelling.moles[i] > 0.0)
        starts.push_back(fractionsOf(levelling.x[i]));
    bool below = false;
    for (const std::vector<double>& from : starts) {
      std::vector<double> x = liquidDescendedFrom(from, levelling.oxidePotentials);
      const double h = heightAbove({-1, x, 0}, levelling.oxidePotentials);
      if (!(h < -kBelowTheLevelling) || !noRidgeBetween(x, trial.x, levelling.oxidePotentials)) continue;
      compositions->push_back({-1, std::move(x), group});
      below = true;
    }
    if (!below) break;
    levelling = levelTheBulk(*compositions);
  }
  for (double share : kLeastLiquid) {
    bool holds = false;
    for (std::size_t i = 0; i < compositions->size() && levelling.ok; ++i)
      holds = holds || ((*compositions)[i].row < 0 && (*compositions)[i].group == group && levelling.moles[i] > 0.0);
    if (holds) break;
    levelling = levelTheBulk(*compositions, group, share);
  }
  return levelling;
}

// Puts the levelled start of `trial` in place of the state in the system;
// false, with a message, where none holds the bulk.
bool levelTheTrial(const Trial& trial) {
  TovrinState& st = *tovrinState;
  std::vector<FixedComposition> compositions;
  const Levelling levelling = levelledStartOf(trial, &compositions, true);
  if (!levelling.ok || !putTheLevellingInPlace(compositions, levelling)) {
    std::printf("...No assemblage with the liquid of another basin %.3g J below the plane holds the bulk (%s).\n",
                -trial.distance, levelling.ok ? "its liquid is not admissible" : levelling.why.c_str());
    return false;
  }
  alignMembersWithTheBulk();
  if (st.fo2Path != FO2_NONE && st.liquidMass != 0.0) reoxidiseLiquids();
  std::printf("...The assemblage that holds the bulk with the liquid of the basin in place of a liquid is minimised.\n");
  return true;
}

// The next basin to try, from the lowest state so far: its liquid is first
// added beside the liquids present, beyond the allowance, and the
// minimisation settles both (the basin's liquid grows along its own path to
// the composition it takes with the solids); the levelled start is then
// made from that state. True once one is under way; false when none is left
// or the budget is spent.
bool startTheNextTrial() {
  TovrinState& st = *tovrinState;
  while (!choice.pending.empty() && choice.made < kBasinTrials) {
    Trial trial = choice.pending.front();
    choice.pending.erase(choice.pending.begin());
    choice.tried.push_back(trial.x);
    if (!choice.currentIsBest) {
      copyTovrinStateStructure(choice.best, tovrinState);
      choice.currentIsBest = true;
    }
    std::printf("...A liquid of another basin lies %.3g J below the tangent plane of the assemblage: it is tried.\n",
                -trial.distance);
    const std::vector<double> replaced = fractionsOf(st.liquidComp[U(trial.replaces)]);
    choice.beside = addLiquidFrom(trial.replaces, trial.x);
    if (choice.beside) {
      if (st.fo2Path != FO2_NONE) reoxidiseLiquids();
      std::printf("...The liquid of the basin is added beside the liquid present, beyond the allowance.\n");
    } else if (!levelTheTrial(trial)) {
      continue;
    }
    ++choice.made;
    choice.active = true;
    choice.trial = trial;
    choice.replaced = replaced;
    choice.reseeded = false;
    choice.levelledFromTheLowest = !choice.beside;
    choice.calls = 0;
    choice.currentIsBest = false;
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

bool aBasinTrialHasSpentItsCalls() { return choice.active && ++choice.calls > kTrialCalls; }

// The trial's start levelled from the lowest state, its liquid the basin's
// as the test found it.
bool levelTheTrialFromTheLowest() {
  choice.beside = false;
  choice.levelledFromTheLowest = true;
  choice.reseeded = false;
  choice.calls = 0;
  copyTovrinStateStructure(choice.best, tovrinState);
  return levelTheTrial(choice.trial);
}

Beside besideWithoutEnd() {
  if (!choice.active || !choice.beside || choice.calls <= kBesideCalls) return Beside::none;
  std::printf("...The liquids beside each other have not settled: the trial starts from the lowest state.\n");
  return levelTheTrialFromTheLowest() ? Beside::levelled : Beside::failed;
}

bool seedTheTrialLiquidAgain() {
  TovrinState& st = *tovrinState;
  if (!choice.active || choice.reseeded || st.liquidAffinity.size() != U(nlc)) return false;
  choice.reseeded = true;
  std::vector<double> m = choice.trial.x;
  conLiq(2, 4, st.T, st.P, nullptr, m.data(), st.liquidAffinity.data(), nullptr, nullptr, nullptr, nullptr);
  // Any negative value makes the liquid the phase the next addition takes.
  st.liquidAffinity[U(nlc - 1)] = -1.0;
  std::printf("...The trial has lost the liquid of its basin: it is seeded again.\n");
  return true;
}

Beside settleTheLiquidsBeside() {
  TovrinState& st = *tovrinState;
  if (!choice.active || !choice.beside) return Beside::none;
  choice.beside = false;
  // One of them gone: a state with the liquids allowed, measured as any.
  if (st.liquidMass == 0.0 || st.nLiquids <= std::max(st.liquidsAllowed, 1)) return Beside::none;
  // The liquid replaced: of the liquids settled beside each other, the one
  // nearest the liquid the trial started beside; the basin's liquid is the
  // one nearest the basin's minimum.
  auto nearest = [&](const std::vector<double>& x, int except) {
    int best = -1;
    double d = INFINITY;
    for (int l = 0; l < st.nLiquids; ++l) {
      if (l == except) continue;
      const double e = farthestApart(fractionsOf(st.liquidComp[U(l)]), x);
      if (e < d) d = e, best = l;
    }
    return best;
  };
  Trial trial = choice.trial;
  trial.replaces = nearest(choice.replaced, -1);
  const int basin = nearest(trial.x, trial.replaces);
  if (trial.replaces < 0 || basin < 0) return Beside::failed;
  trial.x = fractionsOf(st.liquidComp[U(basin)]);
  trial.liquids.push_back(choice.trial.x);
  return levelTheTrial(trial) ? Beside::levelled : Beside::failed;
}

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
      if (pending) continue;
      // The trials in the order of their levelled starts, the lowest first:
      // a liquid kilojoules below the plane per mole may be one the rock can
      // make little of.
      Trial t{f.x, f.instance, f.distance, liquidsOfTheBasin(f.x)};
      std::vector<FixedComposition> compositions;
      const Levelling start = levelledStartOf(t, &compositions, false);
      if (start.ok) t.levelled = start.potential;
      choice.pending.push_back(std::move(t));
    }
  std::stable_sort(choice.pending.begin(), choice.pending.end(),
                   [](const Trial& a, const Trial& b) { return a.levelled < b.levelled; });
  return startTheNextTrial() || chosen();
}

bool aBasinTrialFailed() {
  choice.currentIsBest = false;
  // A start levelled from the liquids settled beside each other may lead
  // the minimisation astray where the one levelled from the lowest state
  // does not: the trial has both, within one share of the calls each.
  if (choice.active && !choice.levelledFromTheLowest) {
    std::printf("...The trial of the liquid of another basin starts again from the lowest state.\n");
    if (levelTheTrialFromTheLowest()) return true;
  }
  std::printf("...The trial of the liquid of another basin failed.\n");
  return startTheNextTrial() || chosen();
}

}  // namespace orv
