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

// Two liquids whose mole fractions differ by less than this in every
// component lie in one basin: the minima of one basin found from different
// starts, or against the planes of two states close to each other, lie
// within it; the minima of two basins lie far beyond it.
constexpr double kOneBasin = 0.1;
// Calls of the step machine the liquids beside each other may take to
// settle: two liquids of one basin may trade a component back and forth
// without end. The trial's start is then levelled from the lowest state.
constexpr int kBesideCalls = 1000;
// A converged state lower than the lowest so far by less than this (J) is
// the same state.
constexpr double kSameState = 1e-6;
// A levelling of the basin of the lowest state's own liquid that does not
// lie this far (J) below that state's own value on the levelling's terms
// starts its minimisation from that state itself: the trial would only
// repeat the run that reached it.
constexpr double kNoLowerLevelling = 1e-3;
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
// the first the bulk allows: over fixed compositions of the solids the
// levelling cannot resolve the joules a small liquid lowers the system by
// (a liquid of the phosphate corner holds little more than the rock's
// P2O5), and a trial from the solids alone tries no basin.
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

// A basin of the liquid met in the run: below the plane of a converged
// state, or the basin of the lowest state's own liquid.
struct Basin {
  std::vector<double> x;  // its liquid at its minimum (mole fractions)
  int replaces = 0;       // the liquid it takes the place of
  double depth = 0.0;     // J/mol below the plane where it was found (the own basin: 0)
  bool own = false;       // the basin of the lowest state's liquid, tried with other solids
  int trial = BASIN_UNTRIED;
  std::vector<std::vector<double>> liquids;  // more liquids of it for the levelling
};

struct BasinChoice {
  // The basins met in the run, the one under trial (-1: none), and the
  // calls of the step machine the trials have taken.
  std::vector<Basin> basins;
  int current = -1;
  int calls = 0;
  // The trial's liquid beside the liquids present, beyond the allowance,
  // until they have settled; the calls that stage has taken; the liquid it
  // replaces (mole fractions), to know it among the liquids settled.
  bool beside = false;
  int besideCalls = 0;
  std::vector<double> replaced;
  // The lowest converged state so far (storage kept for the process), its
  // potential and the liquids of other basins below its plane; whether the
  // system holds it.
  TovrinState* best = nullptr;
  bool haveBest = false;
  bool currentIsBest = false;
  double bestPotential = 0.0;
  std::vector<TangentPlaneFinding> bestBasins;
} choice;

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
std::vector<FixedComposition> compositionsToLevel(const Basin& trial, bool spread) {
  const TovrinState& st = *tovrinState;
  std::vector<FixedComposition> list;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || !phaseUsable(st.solidsAllowed.data(), k)) continue;
    if (solids[k].na == 1) {
      list.push_back({k, {}, 0});
      continue;
    }
    const int na = solids[k].na;
    if (spread)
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
  const std::vector<double> melt = fractionsOf(meltOfTheBulk(st));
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
  const std::vector<double> melt = fractionsOf(meltOfTheBulk(st));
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
  const std::vector<double> bulkMelt = meltOfTheBulk(st);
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
  const std::vector<double> melt = meltOfTheBulk(*tovrinState);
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
Levelling levelledStartOf(const Basin& trial, std::vector<FixedComposition>* compositions, bool descend) {
  // The solids first at the compositions the state and the run held them
  // (at equilibrium with one another, a start the minimisation takes in
  // its stride), spread over their whole space where those do not hold
  // the bulk with a liquid of the basin.
  *compositions = compositionsToLevel(trial, trial.own);
  Levelling levelling = levelTheBulk(*compositions);
  if (!levelling.ok && !trial.own) {
    *compositions = compositionsToLevel(trial, true);
    levelling = levelTheBulk(*compositions);
  }
  int group = 0;
  for (const FixedComposition& f : *compositions) group = std::max(group, f.row < 0 ? f.group : 0);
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
  // The liquids of the group become one liquid at their mean composition:
  // where that mean lies above their mixture (on the ridge between two
  // minima, where the liquid would unmix and the minimisation's first steps
  // run off along its flat curvature), the group keeps only its largest.
  if (levelling.ok) {
    double n = 0.0, g = 0.0;
    std::vector<double> mean(U(nlc), 0.0);
    std::size_t largest = compositions->size();
    int pieces = 0;
    for (std::size_t i = 0; i < compositions->size(); ++i) {
      const FixedComposition& f = (*compositions)[i];
      const double a = levelling.moles[i];
      if (f.row >= 0 || f.group != group || !(a > 0.0)) continue;
      ++pieces;
      n += a;
      g += a * potentialOf({-1, levelling.x[i], group});
      for (int j = 0; j < nlc; ++j) mean[U(j)] += a * levelling.x[i][U(j)];
      if (largest == compositions->size() || a > levelling.moles[largest]) largest = i;
    }
    if (pieces > 1) {
      for (double& v : mean) v /= n;
      const double gMean = potentialOf({-1, mean, group});
      if (!(gMean * n <= g + 1e-9 * std::fabs(g))) {
        std::vector<FixedComposition> kept;
        for (std::size_t i = 0; i < compositions->size(); ++i)
          if ((*compositions)[i].row >= 0 || (*compositions)[i].group != group || i == largest)
            kept.push_back((*compositions)[i]);
        *compositions = std::move(kept);
        levelling = levelTheBulk(*compositions);
      }
    }
  }
  double bulkMoles = 0.0;
  for (double v : tovrinState->bulkComp) bulkMoles += v;
  for (double share : kLeastLiquid) {
    double held = 0.0;
    for (std::size_t i = 0; i < compositions->size() && levelling.ok; ++i)
      if ((*compositions)[i].row < 0 && (*compositions)[i].group == group) held += levelling.moles[i];
    if (held >= share * bulkMoles) break;
    const Levelling holding = levelTheBulk(*compositions, group, share);
    if (holding.ok) {
      levelling = holding;
      break;
    }
  }
  return levelling;
}

// Puts the levelled start of `basin` in place of the state in the system;
// false, with a message, where none holds the bulk. For the basin of the
// lowest state's own liquid, *same tells that the levelling found nothing
// lower than that state: the system then still holds it.
bool levelTheTrial(const Basin& basin, bool* same) {
  TovrinState& st = *tovrinState;
  *same = false;
  std::vector<FixedComposition> compositions;
  const Levelling levelling = levelledStartOf(basin, &compositions, true);
  if (basin.own && levelling.ok) {
    const double present = potentialOfTheAssemblage();
    if (std::isfinite(present) && !(levelling.potential < present - kNoLowerLevelling)) {
      *same = true;
      return true;
    }
  }
  if (!levelling.ok || !putTheLevellingInPlace(compositions, levelling)) {
    std::printf("...No assemblage with a liquid of the basin holds the bulk (%s).\n",
                levelling.ok ? "its liquid is not admissible" : levelling.why.c_str());
    return false;
  }
  if (st.liquidMass == 0.0) {
    std::printf("...The assemblage levelled with a liquid of the basin holds no liquid.\n");
    return false;
  }
  alignMembersWithTheBulk();
  if (st.fo2Path != FO2_NONE) reoxidiseLiquids();
  return true;
}

void bringTheLowestBack() {
  if (!choice.currentIsBest) copyTovrinStateStructure(choice.best, tovrinState);
  choice.currentIsBest = true;
}

// The choice made: the lowest state in the system, its liquids of other
// basins recorded with what the run made of each.
AfterTheAttempt chosen() {
  TovrinState& st = *tovrinState;
  choice.current = -1;
  bringTheLowestBack();
  st.liquidsBeyondTheLimit.clear();
  st.ownBasinTrial = -1;
  for (const TangentPlaneFinding& f : choice.bestBasins) {
    int trial = BASIN_UNTRIED;
    for (const Basin& b : choice.basins)
      if (!b.own && farthestApart(b.x, f.x) < kOneBasin) trial = b.trial;
    st.liquidsBeyondTheLimit.push_back({f.distance, weightPercent(f.x), trial});
  }
  if (!choice.bestBasins.empty()) {
    const std::vector<double> own = fractionsOf(st.liquidComp[0]);
    st.ownBasinTrial = BASIN_UNTRIED;
    for (const Basin& b : choice.basins)
      if (b.own && farthestApart(b.x, own) < kOneBasin) st.ownBasinTrial = b.trial;
  }
  int tried = 0;
  for (const Basin& b : choice.basins) tried += b.trial != BASIN_UNTRIED ? 1 : 0;
  if (tried > 0)
    std::printf("...Of the states the run reached with one basin of the liquid or another (%d tried), the lowest stands.\n",
                tried);
  return AfterTheAttempt::theChoice;
}

// Whether a basin below the plane of the lowest state (or the basin of its
// own liquid, when such lie below it) is still to be tried.
bool needed(const Basin& b) {
  if (b.trial != BASIN_UNTRIED) return false;
  if (b.own) return !choice.bestBasins.empty();
  for (const TangentPlaneFinding& f : choice.bestBasins)
    if (farthestApart(b.x, f.x) < kOneBasin) return true;
  return false;
}

// The next basin to try, from the lowest state so far: the basin of the
// lowest state's own liquid first (its levelling most often confirms the
// state, at no further cost), then the others, the deepest first. Put in
// the system with the rescues of a run of its own; or the choice made, when
// none is left or the calls are spent.
AfterTheAttempt next() {
  while (choice.calls <= kChoiceCalls) {
    int pick = -1;
    for (int i = 0; i < static_cast<int>(choice.basins.size()); ++i) {
      const Basin& b = choice.basins[U(i)];
      if (!needed(b)) continue;
      if (pick < 0 || (b.own && !choice.basins[U(pick)].own) ||
          (b.own == choice.basins[U(pick)].own && b.depth < choice.basins[U(pick)].depth))
        pick = i;
    }
    if (pick < 0) break;
    Basin& b = choice.basins[U(pick)];
    bringTheLowestBack();
    if (b.own)
      std::printf("...The basin of the liquid present is tried with other solids.\n");
    else
      std::printf("...A liquid of another basin lies %.4g J/mol below the tangent plane of the assemblage: its basin is tried.\n",
                  -b.depth);
    if (!b.own) {
      // The basin's liquid beside the liquids present: the minimisation
      // settles both, and the basin's liquid grows along its own way to the
      // composition it takes with the solids, which no levelling over fixed
      // compositions finds.
      const std::vector<double> replaced = fractionsOf(tovrinState->liquidComp[U(b.replaces)]);
      if (addLiquidFrom(b.replaces, b.x)) {
        if (tovrinState->fo2Path != FO2_NONE) reoxidiseLiquids();
        choice.beside = true;
        choice.besideCalls = 0;
        choice.replaced = replaced;
        choice.current = pick;
        choice.currentIsBest = false;
        return AfterTheAttempt::aTrial;
      }
    }
    bool same = false;
    if (!levelTheTrial(b, &same)) {
      b.trial = BASIN_FAILED;
      choice.currentIsBest = false;
      continue;
    }
    if (same) {
      std::printf("...No assemblage of it lies lower.\n");
      b.trial = BASIN_TRIED;
      continue;
    }
    choice.current = pick;
    choice.currentIsBest = false;
    return AfterTheAttempt::aTrial;
  }
  return chosen();
}

}  // namespace

void forgetTheLiquidBasins() {
  choice.basins.clear();
  choice.current = -1;
  choice.beside = false;
  choice.calls = 0;
  choice.haveBest = choice.currentIsBest = false;
  choice.bestBasins.clear();
}

bool aBasinTrialIsUnderWay() { return choice.current >= 0; }

bool theChoiceHasSpentItsCalls() {
  if (choice.current < 0) return false;
  if (choice.beside) ++choice.besideCalls;
  return ++choice.calls > kChoiceCalls;
}

bool theLiquidsBesideEachOther() { return choice.current >= 0 && choice.beside; }

Beside settleTheLiquidsBeside(bool unsettled) {
  TovrinState& st = *tovrinState;
  if (choice.current < 0 || !choice.beside) return Beside::none;
  if (unsettled && choice.besideCalls <= kBesideCalls) return Beside::none;
  choice.beside = false;
  Basin& b = choice.basins[U(choice.current)];
  bool same = false;
  if (unsettled) {
    std::printf("...The liquids beside each other have not settled: the trial starts from the lowest state.\n");
    bringTheLowestBack();
    choice.currentIsBest = false;
    return levelTheTrial(b, &same) ? Beside::levelled : Beside::failed;
  }
  // One of them gone: a state with the liquids allowed, measured as any.
  if (st.liquidMass == 0.0 || st.nLiquids <= std::max(st.liquidsAllowed, 1)) return Beside::none;
  // The liquid replaced: of the liquids settled beside each other, the one
  // nearest the liquid the trial started beside; the basin's liquid is the
  // one nearest the basin's minimum.
  auto nearest = [&](const std::vector<double>& x, int except) {
    int found = -1;
    double d = INFINITY;
    for (int l = 0; l < st.nLiquids; ++l) {
      if (l == except) continue;
      const double e = farthestApart(fractionsOf(st.liquidComp[U(l)]), x);
      if (e < d) d = e, found = l;
    }
    return found;
  };
  Basin settled = b;
  settled.replaces = nearest(choice.replaced, -1);
  const int basin = nearest(b.x, settled.replaces);
  if (settled.replaces < 0 || basin < 0) return Beside::failed;
  settled.x = fractionsOf(st.liquidComp[U(basin)]);
  settled.liquids.push_back(b.x);
  return levelTheTrial(settled, &same) ? Beside::levelled : Beside::failed;
}

AfterTheAttempt afterAConvergedState(const std::vector<TangentPlaneFinding>& basins, double potential) {
  TovrinState& st = *tovrinState;
  choice.beside = false;
  if (choice.current >= 0) {
    choice.basins[U(choice.current)].trial = BASIN_TRIED;
    choice.current = -1;
  }
  const bool lowest = !choice.haveBest || potential < choice.bestPotential - kSameState;
  if (!lowest) {
    choice.currentIsBest = false;
    std::printf("...The trial converged %.4g J above the lowest state.\n", potential - choice.bestPotential);
    return next();
  }
  if (choice.haveBest) std::printf("...The trial converged %.4g J below the lowest state: it is the lowest.\n",
                                   choice.bestPotential - potential);
  choice.best = copyTovrinStateStructure(tovrinState, choice.best);
  choice.haveBest = choice.currentIsBest = true;
  choice.bestPotential = potential;
  choice.bestBasins = basins;
  // The basins below its plane join those to try, each once: measured
  // against the potentials of the state just tested, which the liquids of
  // each basin the levelling mixes are valued against.
  for (const TangentPlaneFinding& f : basins) {
    bool met = false;
    for (const Basin& b : choice.basins) met = met || (!b.own && farthestApart(b.x, f.x) < kOneBasin);
    if (met) continue;
    choice.basins.push_back({f.x, f.instance >= 0 ? f.instance : 0, f.distance, false, BASIN_UNTRIED, liquidsOfTheBasin(f.x)});
  }
  if (!basins.empty() && st.liquidMass != 0.0) {
    const std::vector<double> own = fractionsOf(st.liquidComp[0]);
    bool met = false;
    for (const Basin& b : choice.basins) met = met || (b.own && farthestApart(b.x, own) < kOneBasin);
    if (!met) choice.basins.push_back({own, 0, 0.0, true, BASIN_UNTRIED, liquidsOfTheBasin(own)});
  }
  return next();
}

AfterTheAttempt afterAnUnfinishedTrial(bool failed) {
  choice.beside = false;
  if (choice.current >= 0) {
    choice.basins[U(choice.current)].trial = failed ? BASIN_FAILED : BASIN_TRIED;
    choice.current = -1;
  }
  choice.currentIsBest = false;
  std::printf(failed ? "...The trial of the basin failed.\n"
                     : "...The trial left its basin: no one-liquid state of it is reached under the problem's constraints.\n");
  return next();
}

}  // namespace orv
