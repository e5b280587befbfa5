#include "engine/liquid_basins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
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
// A converged state lower than the lowest so far by less than this (J) is
// the same state.
constexpr double kSameState = 1e-6;
// A levelling that does not lie this far (J) below the lowest state's own
// value on the levelling's terms finds nothing lower: for the basin of that
// state's own liquid the trial would only repeat the run that reached it;
// for another basin, where the rounds of the levelling have converged, no
// assemblage of the basin lies lower.
constexpr double kNoLowerLevelling = 1e-3;
// Where the levelling leaves the basin's liquid out, it is levelled again
// with the liquid holding at least one of these shares of the bulk's moles,
// the first the bulk allows: over fixed compositions of the solids the
// levelling cannot resolve the joules a small liquid lowers the system by
// (a liquid of the phosphate corner holds little more than the rock's
// P2O5), and a trial from the solids alone tries no basin.
constexpr double kLeastLiquid[] = {1e-2, 1e-3, 1e-4};
// The rounds of descents against the levelling's plane, and a composition's
// height below it (J per formula unit, per mole of liquid components) worth
// a column.
constexpr int kLevellingRounds = 4;
constexpr double kBelowTheLevelling = 1e-3;
// Solids of less than this share of the liquid's mass are seeds: a state
// that holds no more is the melt of the whole rock, seeded.
constexpr double kSeeds = 1e-2;

// A basin of the liquid met in the run: below the plane of a converged
// state, or the basin of the lowest state's own liquid.
struct Basin {
  std::vector<double> x;  // its liquid at its minimum (mole fractions)
  int replaces = 0;       // the liquid it takes the place of
  double depth = 0.0;     // J/mol below the plane where it was found (the own basin: 0)
  bool own = false;       // the basin of the lowest state's liquid, tried with other solids
  bool melt = false;      // the melt of the whole rock, tried from itself with no solid
  int trial = BASIN_UNTRIED;
  bool fromTheMelt = false;  // its trial starts again from the melt of the whole rock
  bool roughly = false;      // its trial starts again from the levelling before its rounds
  bool startedOutside = false;  // its trial's last start held no liquid of it
  bool settled = false;  // a trial of it converged with a liquid of it, or its levelling proved nothing lower
  bool again = false;    // tried once more after the trial from the melt of the whole rock
  bool withoutTheRun = false;  // its levelling draws on no composition the run held before the state
  bool cameBack = false;  // its trial's liquid came within one basin of the lowest state's beside other solids
};

struct BasinChoice {
  // The basins met in the run, the one under trial (-1: none), and the
  // calls of the step machine the trials have taken.
  std::vector<Basin> basins;
  int current = -1;
  int calls = 0;
  int budget = kChoiceCalls;  // the calls all trials of a run may take
  int meltCalls = 0;          // of those, the trial's from the melt of the whole rock
  // The lowest converged state so far (storage kept for the process), its
  // potential and the liquids of other basins below its plane; whether the
  // system holds it.
  TovrinState* best = nullptr;
  bool haveBest = false;
  bool currentIsBest = false;
  double bestPotential = 0.0;
  double bestLevelled = 0.0;  // its value on the levelling's terms, at its T and P
  std::vector<TangentPlaneFinding> bestBasins;
  bool bestAtOdds = false;  // its phases off the potentials its test used
  // Whether the run started from the melt of the whole rock (one liquid
  // holds the bulk, but for seeds of solids), and whether it is to try it.
  bool startedFromTheMelt = false;
  bool startedFromSeeds = false;  // from a liquid that holds the rock but for seeds of solids
  bool meltWanted = false;
  // What the trials' levellings valued at the run's conditions.
  ValuedCompositions valued;
} choice;

// Whether liquid x (mole fractions) lies in the basin of `b` rather than in
// that of the lowest state's liquids, which its trial can drain back into:
// nearer the basin's minimum than any of them. A basin's minimum moves with
// the plane it is measured on (by more than kOneBasin where the liquid loses
// a component), but stays nearer its own basin than another's. The basin of
// the lowest state's own liquid, and the melt of the whole rock, are theirs.
bool ofTheBasin(const Basin& b, const std::vector<double>& x) {
  if (b.own || b.melt) return true;
  const double apart = farthestApart(x, b.x);
  const TovrinState& lowest = choice.haveBest ? *choice.best : *tovrinState;
  if (lowest.liquidMass != 0.0)
    for (int l = 0; l < lowest.nLiquids; ++l)
      if (farthestApart(x, fractionsOf(lowest.liquidComp[U(l)])) < apart) return false;
  return true;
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
// every allowed solution at the compositions it held in the run (but for a
// trial levelled without them) and at those of its instances, with
// `spread` at compositions spread over it, and with `corners` at its
// corners too; the liquids present but the one replaced, each a liquid of
// its own; the basin's liquid at its minimum (the rounds of the levelling
// descend more of it).
std::vector<FixedComposition> compositionsToLevel(const Basin& trial, bool spread, bool corners = false) {
  const TovrinState& st = *tovrinState;
  std::vector<FixedComposition> list;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || !phaseUsable(st.solidsAllowed.data(), k)) continue;
    if (solids[k].na == 1) {
      list.push_back({k, {}, 0});
      continue;
    }
    const int na = solids[k].na;
    if (spread) {
      // The end members of an oxide the bulk lacks held at zero: a
      // composition that holds it takes no part in the levelling.
      std::vector<int> flags(U(na), 0);
      for (int e = 0; e < na; ++e)
        for (int o = 0; o < nc; ++o)
          if (solids[k + 1 + e].oxStoich[U(o)] != 0.0 && st.bulkComp[U(o)] == 0.0) flags[U(e)] = 1;
      for (std::vector<double>& x : spreadOver(k, flags, false)) list.push_back({k, std::move(x), 0});
      if (corners)
        for (std::vector<double>& x : cornersOf(k, flags)) list.push_back({k, std::move(x), 0});
    }
    if (!trial.withoutTheRun)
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
  list.push_back({-1, trial.x, group});
  return list;
}

// The plane of a levelling's oxide potentials over the compositions of
// phase `row` (-1 the liquid), as the test of stability measures against:
// each end member's (component's) G, less mu(O2) times its oxygen under a
// buffer, less the potentials of its oxides (iron as total iron under a
// buffer), a member with an oxide the bulk lacks held at zero. A buffered
// liquid is valued with its iron split by the buffer, as the levelling
// values it.
bool planeOfTheLevelling(int row, const std::vector<double>& oxidePotentials, PhasePlane* plane) {
  const TovrinState& st = *tovrinState;
  if (oxidePotentials.size() != U(nc)) return false;
  const int na = row < 0 ? nlc : solids[row].na;
  const RedoxOxides iron = redoxOxides();
  const bool buffered = st.fo2Path != FO2_NONE && iron.feo >= 0 && iron.fe2o3 >= 0;
  const double muO2 = buffered ? oxygen.current.g + kGasConstant * st.T * kLn10 * st.log10fO2 : 0.0;
  std::vector<double> dG(U(na), 0.0);
  std::vector<int> flags(U(na), 0);
  for (int e = 0; e < na; ++e) {
    const std::vector<double>& ox = row < 0 ? liquid[e].oxStoich : solids[row + 1 + e].oxStoich;
    double g = row < 0 ? liquid[e].current.g : solids[row + 1 + e].current.g;
    if (buffered) g -= muO2 * (row < 0 ? oxygen.o2PerLiquid[U(e)] : oxygen.o2PerSolid[U(row + 1 + e)]);
    for (int o = 0; o < nc; ++o) {
      double a = ox[U(o)];
      if (buffered && o == iron.feo) a += 2.0 * ox[U(iron.fe2o3)];
      if (buffered && o == iron.fe2o3) continue;
      if (a == 0.0) continue;
      if (oxidePotentials[U(o)] == 0.0) flags[U(e)] = 1;
      g -= a * oxidePotentials[U(o)];
    }
    dG[U(e)] = flags[U(e)] ? 0.0 : g;
  }
  if (std::all_of(flags.begin(), flags.end(), [](int f) { return f != 0; })) return false;
  return planeOfPotentials(row, dG.data(), flags.data(), plane) && usePlane(*plane);
}

// The composition of least height above a levelling's plane of phase `row`
// (-1 the liquid), descended from x (mole fractions): *height where it lies;
// false where the descent found no admissible point.
bool descendedAgainstTheLevelling(int row, const std::vector<double>& x, const std::vector<double>& oxidePotentials,
                                  std::vector<double>* minimum, double* height) {
  PhasePlane plane;
  if (!planeOfTheLevelling(row, oxidePotentials, &plane)) return false;
  std::vector<double> start = x;
  for (std::size_t e = 0; e < start.size(); ++e)
    if (plane.nullMembers[e]) start[e] = 0.0;
  const GuardedDescent d = descendBelowThePlane(start.data(), {}, 0.0, -INFINITY);
  if (!std::isfinite(d.least) || d.x.empty()) return false;
  *minimum = d.x;
  for (std::size_t e = 0; e < minimum->size(); ++e)
    if (plane.nullMembers[e]) (*minimum)[e] = 0.0;
  *height = d.least;
  return true;
}

// The last attempt at a basin: the basin of the lowest state's own liquid,
// or one whose trials went over from the levellings before (leftForAnother).
bool theLastAttempt(const Basin& b) {
  return b.own || b.withoutTheRun || (b.roughly && choice.startedFromTheMelt);
}

// The levelled start of `trial` from the state in the system, over the
// compositions it puts in *compositions; with `descend`, refined in rounds
// of column generation. *same (when given) is set where it finds nothing
// lower than `noLowerThan` (the lowest state's own value on the
// levelling's terms): for the basin of that state's own liquid at the first
// levelling, for another where the rounds converge (*converged, when given,
// says whether they did).
Levelling levelledStartOf(const Basin& trial, std::vector<FixedComposition>* compositions, bool descend,
                          double noLowerThan = INFINITY, bool* same = nullptr, bool* converged = nullptr) {
  // The solids first at the compositions the state and the run held them
  // (at equilibrium with one another, a start the minimisation takes in
  // its stride), spread over their whole space where those do not hold
  // the bulk with a liquid of the basin, and for the last attempt at a
  // basin: a solid the run never held can be what makes the basin's state
  // (a basalt in calculation mode 2, closed, at 6.9 kbar and 1720 C: the
  // trials of a ferromagnesian basin, levelled over the melilite and
  // nepheline the run held, came back to that state twice, 62 J above the
  // liquid with plagioclase a levelling over every solid leads to).
  bool spread = trial.own || theLastAttempt(trial);
  *compositions = compositionsToLevel(trial, spread);
  int group = 0;
  for (const FixedComposition& f : *compositions) group = std::max(group, f.row < 0 ? f.group : 0);
  // The levelling over the compositions listed; where no assemblage of them
  // holds the bulk, the solids are spread over their whole space. The list
  // is changed with the levelling it gives; a levelling that fails leaves
  // both as they were.
  // The spread compositions are drawn in toward the centre of each phase, so
  // that each holds some of every free end member: where the bulk holds next
  // to none of an oxide that they carry beside another, none of their
  // assemblages may hold it, and the corners join them (the remnant of a
  // basanite fractionated at 12 kbar, closed, to 1040 C, 0.011 g of MgO
  // beside 3.4 g of FeO: every iron-bearing solid's spread took more MgO
  // with the iron than the bulk holds, the trials of a phosphate and an
  // iron-rich basin were refused for want of an assemblage, and the success
  // said not established; levelled over the corners too, both were tried).
  bool cornered = false;
  auto level = [&](std::vector<FixedComposition> list, Levelling* out) {
    Levelling l = levelTheBulk(list, -1, 0.0, &choice.valued);
    for (int widen = 0; widen < 2 && !l.ok && !cornered; ++widen) {
      cornered = spread;
      spread = true;
      std::vector<FixedComposition> wide = compositionsToLevel(trial, true, cornered);
      for (const FixedComposition& f : list)
        if (f.row < 0 ? f.group == group : solids[f.row].na > 1) wide.push_back(f);
      list = std::move(wide);
      l = levelTheBulk(list, -1, 0.0, &choice.valued);
    }
    if (!l.ok && out->ok) return false;
    *compositions = std::move(list);
    *out = std::move(l);
    return out->ok;
  };
  Levelling levelling;
  level(*compositions, &levelling);
  // The basin of the state's own liquid, over every solid at its spread
  // compositions: nothing lower than the state it is measured against, no
  // trial.
  if (trial.own && same != nullptr && levelling.ok && !(levelling.potential < noLowerThan - kNoLowerLevelling)) {
    *same = true;
    return levelling;
  }
  // Rounds of column generation: each phase the levelling holds, and the
  // basin's own liquid, descended against its plane; the compositions that
  // lie below it join the programme, until none does (over fixed
  // compositions alone the programme cannot move a solid's composition with
  // the liquid that replaces another, and leaves a liquid out that it would
  // make with them).
  for (int round = 0; descend && round < kLevellingRounds && levelling.ok; ++round) {
    // The basin's minimum on this levelling's plane: a liquid descended to
    // another is of another basin.
    std::vector<double> bottom;
    double depth = 0.0;
    if (!descendedAgainstTheLevelling(-1, trial.x, levelling.oxidePotentials, &bottom, &depth)) break;
    std::vector<FixedComposition> more = *compositions;
    // A descent that drains into another basin finds no minimum of this one.
    const bool ofIt = ofTheBasin(trial, bottom);
    bool below = ofIt && depth < -kBelowTheLevelling;
    if (below) more.push_back({-1, bottom, group});
    for (std::size_t i = 0; i < compositions->size(); ++i) {
      const FixedComposition& f = (*compositions)[i];
      if (!(levelling.moles[i] > 0.0) || (f.row >= 0 && solids[f.row].na < 2) || (f.row < 0 && f.group != group)) continue;
      std::vector<double> x;
      double h = 0.0;
      if (!descendedAgainstTheLevelling(f.row, f.row < 0 ? fractionsOf(levelling.x[i]) : f.x, levelling.oxidePotentials,
                                        &x, &h) ||
          !(h < -kBelowTheLevelling))
        continue;
      if (f.row < 0 && !(ofIt && farthestApart(x, bottom) < kOneBasin)) continue;
      more.push_back({f.row, std::move(x), f.row < 0 ? group : 0});
      below = true;
    }
    // Converged over what it holds, and no lower than the state measured
    // against: the levelling stands for every assemblage of the basin only
    // where no solution lies below its plane at any composition. Those it
    // lists lie on or above it (the programme's optimum), but a solution may
    // dip below between them, or have none listed: each allowed one is
    // searched as the test of stability searches an absent phase, and what
    // lies below joins the programme.
    if (!below && converged != nullptr && !(levelling.potential < noLowerThan - kNoLowerLevelling))
      for (int k = 0; k < npc; ++k) {
        if (solids[k].type != ROW_PHASE || solids[k].na < 2 || !phaseUsable(tovrinState->solidsAllowed.data(), k))
          continue;
        PhasePlane plane;
        std::vector<double> x;
        double h = 0.0;
        if (!planeOfTheLevelling(k, levelling.oxidePotentials, &plane) ||
            !lowestAgainstThePlaneInUse(k, plane.nullMembers, compositionsOfTheRun(k), &h, &x) ||
            !(h < -kBelowTheLevelling))
          continue;
        for (std::size_t e = 0; e < x.size(); ++e)
          if (plane.nullMembers[e]) x[e] = 0.0;
        more.push_back({k, std::move(x), 0});
        below = true;
      }
    // The proof needs the basin's own liquid above the plane: a descent that
    // drained into another basin says nothing of the liquids of this one,
    // which can lie below the plane beside it (a sodic melt beside the
    // phosphate corner its descent drains to).
    if (!below && converged != nullptr && ofIt) *converged = true;
    if (!below || !level(std::move(more), &levelling)) break;
  }
  // Converged: no solution, nor the basin's liquid, lies below its plane,
  // and every pure phase lies on or above it. No assemblage with a liquid
  // of the basin then lies below the levelling's value (G of any assemblage
  // is the plane's value of the bulk plus what its phases lie above the
  // plane).
  if (converged != nullptr && *converged && !(levelling.potential < noLowerThan - kNoLowerLevelling)) {
    if (same != nullptr) *same = true;
    return levelling;
  }
  double bulkMoles = 0.0;
  for (double v : tovrinState->bulkComp) bulkMoles += v;
  for (double share : kLeastLiquid) {
    double held = 0.0;
    for (std::size_t i = 0; i < compositions->size() && levelling.ok; ++i)
      if ((*compositions)[i].row < 0 && (*compositions)[i].group == group) held += levelling.moles[i];
    if (held >= share * bulkMoles) break;
    const Levelling holding = levelTheBulk(*compositions, group, share, &choice.valued);
    if (holding.ok) {
      levelling = holding;
      break;
    }
  }
  return levelling;
}

// Where a basin's levelling proves nothing (its trial minimises), the choice
// rests on minimisations from starts the run chose, and with one liquid the
// problem has more than one minimum: a basin found by descent can hold more
// than one (a basaltic or andesitic melt that takes up the solids drains on
// the plane to a rhyolitic or phosphate minimum), of which a trial reaches
// the one its levelled start leads to. A run that did not start from the
// melt of the whole rock then tries the melt too, after the basins: every
// start holds, beside what it reached, the state a run from the liquid
// converges to. (The melt joins the basins when the next is picked: a trial
// under way holds its basin by reference.) So does a run from a liquid that
// holds the rock but for seeds of solids (a fractionating path's step): its
// seeds take it on a road of its own (a basalt in calculation mode 2, closed
// at 595 bar, fractionated to 1660 C, whose seeds of melilite led it to
// plagioclase, "Lowest" 9.5 J above the melilite a run from the melt of its
// bulk reaches, every trial of its basins ending higher; another, on FMQ at
// 3.2 kbar and 1720 C, whose aluminous basin's trial failed, kept melilite
// 152 J above the olivine, spinel and leucite of that run).
void alsoFromTheMelt() { choice.meltWanted = !choice.startedFromTheMelt || choice.startedFromSeeds; }

// Whether a liquid in the system lies in the basin of `basin`.
bool liquidsOfTheBasin(const Basin& basin) {
  const TovrinState& st = *tovrinState;
  for (int l = 0; l < st.nLiquids && st.liquidMass != 0.0; ++l)
    if (ofTheBasin(basin, fractionsOf(st.liquidComp[U(l)]))) return true;
  return false;
}

// A trial whose liquid went over to the basin of the lowest state's liquid
// did not reach its own. It is tried again from the levelling before its
// rounds, whose liquid is the basin's minimum and whose solids the state and
// the run held (the rounds' solids can take the liquid where the basin's own
// state does not lie: an alkali basalt at 25 kbar, closed, whose phosphate
// liquid went over from its levelled start, lies 25.8 J below the state it
// went over to). The compositions the run held before it reached the state
// make both starts depend on the road the run took: from them a levelling
// can put the basin's liquid with solids that take it over, where a run
// that held others reaches the basin's own lower state (a basalt in
// calculation mode 2, closed, at 2.7 kbar and 1720 C: from its norm, whose
// solids the run held, the trials of an aluminous liquid's basin went over
// twice, 118 J above the state its liquid start reaches in that basin). A
// trial that went over from both is tried once more, from a levelling over
// the state's own compositions with none the run held before it, where the
// run started from solids (a run from the melt of the whole rock, or from a
// liquid that holds it but for seeds, held the compositions of the liquid's
// own road). One that goes over from there too, or the basin of the lowest
// state's own liquid, holds no one-liquid state the minimisation reaches,
// as where a trial loses its liquid; where it converged, its state stands
// beside the others all the same.
void leftForAnother(Basin& b, bool converged) {
  if (!b.own && b.roughly && !b.withoutTheRun && !choice.startedFromTheMelt) {
    b.withoutTheRun = true;
    b.roughly = false;
    std::printf("...The trial's liquid went over to the basin of the lowest state's liquid again: it is tried once more "
                "from a levelling without the compositions the run held before the state.\n");
  } else if (theLastAttempt(b)) {
    b.trial = BASIN_TRIED;
    std::printf(converged ? "...The trial converged with its liquid outside its basin: no one-liquid state of its own "
                            "basin is reached under the problem's constraints.\n"
                          : "...The trial's liquid went over to the basin of the lowest state's liquid: no one-liquid "
                            "state of its own basin is reached under the problem's constraints.\n");
  } else {
    b.roughly = true;
    std::printf(b.startedOutside ? "...The trial started from a liquid outside its basin and went over to another: it "
                                   "is tried again from the levelling before its rounds.\n"
                                 : "...The trial's liquid went over to the basin of the lowest state's liquid: it is "
                                   "tried again from the levelling before its rounds.\n");
  }
}

// The trial from the melt of the whole rock stands for a run from the liquid,
// which goes on to try, from what it reaches, the basins below its plane:
// where a trial of such a basin reached none of it (its levelled start drawn
// from the compositions a run from solids held, its liquid drained), the
// basin is tried once more, its levelling drawing on the compositions the
// melt's run held, without a second start from the melt. A run from seeds
// held the compositions of the liquid's own road: its basins are not tried
// again.
void triedAgainAfterTheMelt() {
  bool any = false;
  for (Basin& b : choice.basins) {
    if (b.own || b.melt || b.settled || b.again || b.trial == BASIN_UNTRIED) continue;
    b.trial = BASIN_UNTRIED;
    b.again = b.fromTheMelt = true;
    b.roughly = b.withoutTheRun = false;
    any = true;
  }
  if (any)
    std::printf("...The basins whose trials reached none of them are tried once more, from the compositions the run "
                "from the melt held.\n");
}

// Whether the start in the system, a trial of `basin`, holds no liquid of it.
void noteTheStart(Basin& basin) { basin.startedOutside = !liquidsOfTheBasin(basin); }

// Puts the levelled start of `basin` (with the rounds of its levelling, or
// without) in place of the state in the system; false, with a message,
// where none holds the bulk. *same tells that the levelling proved nothing
// of the basin lower than the lowest state: the system then still holds it.
bool levelTheTrial(Basin& basin, bool* same, bool rounds = true) {
  TovrinState& st = *tovrinState;
  *same = false;
  basin.cameBack = false;
  std::vector<FixedComposition> compositions;
  // Measured against the lowest state's own value on the levelling's terms:
  // the basin of its own liquid levelled first over every solid at its
  // spread compositions; another basin's levelling where its rounds converge.
  const double present = potentialOfTheAssemblage();
  bool converged = false;
  const Levelling levelling = levelledStartOf(basin, &compositions, rounds, std::isfinite(present) ? present : INFINITY,
                                              same, basin.own ? nullptr : &converged);
  if (*same) return true;
  alsoFromTheMelt();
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
  noteTheStart(basin);
  return true;
}

void bringTheLowestBack() {
  if (!choice.currentIsBest) copyTovrinStateStructure(choice.best, tovrinState);
  choice.currentIsBest = true;
}

// Whether one liquid holds the bulk but for seeds of solids (less than
// kSeeds of its mass: a fractionating path leaves each solid it removes so):
// a run from such a state is a run from the melt of the whole rock.
bool heldByItsLiquid(const TovrinState& st) {
  if (st.liquidMass == 0.0 || st.nLiquids != 1 || st.nSolidInstances.size() < U(npc)) return false;
  return solidGrams(st) < kSeeds * st.liquidMass;
}

// Puts the melt of the whole rock, with no solid, in place of the lowest
// state: the start of a run from the liquid. False where the liquid model
// does not admit it.
bool putTheMeltInPlace() {
  TovrinState& st = *tovrinState;
  bringTheLowestBack();
  choice.currentIsBest = false;
  for (int k = 0; k < npc; ++k) {
    st.nSolidInstances[U(k)] = 0;
    std::fill(st.solidComp[U(k)].begin(), st.solidComp[U(k)].end(), 0.0);
  }
  st.liquidComp.assign(1, meltOfTheBulk(st));
  st.liquidStep.assign(1, std::vector<double>(U(nlc), 0.0));
  st.nLiquids = 1;
  st.liquidMass = liquidGrams(st.liquidComp[0].data());
  if (!testLiq(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, st.liquidComp[0].data())) return false;
  if (st.fo2Path != FO2_NONE) reoxidiseLiquids();
  return true;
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
      if (!b.own && !b.melt && farthestApart(b.x, f.x) < kOneBasin) trial = b.trial;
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
  if (b.melt && choice.bestAtOdds) return true;
  if (b.own || b.melt) return !choice.bestBasins.empty();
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
  while (choice.calls <= choice.budget) {
    if (choice.meltWanted &&
        std::none_of(choice.basins.begin(), choice.basins.end(), [](const Basin& b) { return b.melt; })) {
      Basin melt{fractionsOf(meltOfTheBulk(*tovrinState)), 0, 0.0, false, true, BASIN_UNTRIED};
      melt.fromTheMelt = true;
      choice.basins.push_back(std::move(melt));
    }
    int pick = -1;
    for (int i = 0; i < static_cast<int>(choice.basins.size()); ++i) {
      const Basin& b = choice.basins[U(i)];
      if (!needed(b)) continue;
      // The melt's trial last, the costliest (a run from the liquid).
      const Basin& p = choice.basins[U(pick < 0 ? 0 : pick)];
      if (pick < 0 || (b.own && !p.own) || (p.melt && !b.melt) ||
          (b.own == p.own && b.melt == p.melt && b.depth < p.depth))
        pick = i;
    }
    if (pick < 0) break;
    Basin& b = choice.basins[U(pick)];
    bringTheLowestBack();
    if (b.melt) {
      std::printf("...A trial starts from the melt of the whole rock, as a run from the liquid does.\n");
      if (!putTheMeltInPlace()) {
        b.trial = BASIN_FAILED;
        choice.currentIsBest = false;
        continue;
      }
      choice.current = pick;
      choice.currentIsBest = false;
      return AfterTheAttempt::aTrial;
    }
    if (b.own)
      std::printf("...The basin of the liquid present is tried with other solids.\n");
    else if (!b.roughly && !b.withoutTheRun)
      std::printf("...A liquid of another basin lies %.4g J/mol below the tangent plane of the assemblage: its basin is tried.\n",
                  -b.depth);
    bool same = false;
    if (!levelTheTrial(b, &same, !b.roughly)) {
      b.trial = BASIN_FAILED;
      choice.currentIsBest = false;
      continue;
    }
    if (same) {
      std::printf("...No assemblage of it lies lower.\n");
      b.trial = BASIN_TRIED;
      b.settled = true;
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
  choice.calls = choice.meltCalls = 0;
  choice.haveBest = choice.currentIsBest = false;
  choice.bestBasins.clear();
  choice.bestAtOdds = false;
  choice.valued.clear();
  choice.startedFromTheMelt = tovrinState != nullptr && heldByItsLiquid(*tovrinState);
  choice.startedFromSeeds = choice.startedFromTheMelt && solidGrams(*tovrinState) > 0.0;
  choice.meltWanted = false;
}

bool aBasinTrialIsUnderWay() { return choice.current >= 0; }

bool theTrialFromTheMeltIsUnderWay() { return choice.current >= 0 && choice.basins[U(choice.current)].melt; }

bool theChoiceHasSpentItsCalls() {
  if (choice.current < 0) return false;
  if (choice.basins[U(choice.current)].melt) ++choice.meltCalls;
  return ++choice.calls > choice.budget;
}

int callsOfTheTrialFromTheMelt() { return choice.meltCalls; }

int setTheChoiceCalls(int calls) { return std::exchange(choice.budget, calls); }

AfterTheAttempt afterAConvergedState(const std::vector<TangentPlaneFinding>& basins, double potential, bool atOdds) {
  TovrinState& st = *tovrinState;
  // A trial whose liquid converged outside its basin did not reach it; the
  // state it reached stands beside the others all the same.
  if (choice.current >= 0) {
    Basin& b = choice.basins[U(choice.current)];
    // The melt's trial is a run from the liquid: whatever it converges to,
    // with its liquid or without, is its own.
    if (b.melt || liquidsOfTheBasin(b)) {
      b.trial = BASIN_TRIED;
      b.settled = true;
    } else {
      leftForAnother(b, true);
    }
    if (b.melt && !choice.startedFromSeeds) triedAgainAfterTheMelt();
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
  choice.bestLevelled = potentialOfTheAssemblage();
  choice.bestBasins = basins;
  // Phases off the potentials of the assemblage by more than phases at
  // equilibrium are no equilibrium the test of stability can vouch for: a
  // liquid of another basin less deep than the misfit is not seen (a
  // rhyolitic mixture on FMQ-3 at 5.5 kbar, heated from 1025 to 1060 C with
  // a trace of phosphate liquid, whose potentials of the components it
  // barely holds lay 2.6 kJ off its solids, missed the silicate melt a run
  // from the liquid reaches, 7.7 J lower). Such a state stands only beside
  // the state a run from the melt of the whole rock reaches.
  choice.bestAtOdds = atOdds;
  if (atOdds) alsoFromTheMelt();
  // The basins below its plane join those to try, each once.
  for (const TangentPlaneFinding& f : basins) {
    bool met = false;
    for (const Basin& b : choice.basins) met = met || (!b.own && !b.melt && farthestApart(b.x, f.x) < kOneBasin);
    if (met) continue;
    choice.basins.push_back({f.x, f.instance >= 0 ? f.instance : 0, f.distance, false, false, BASIN_UNTRIED});
  }
  if (!basins.empty() && st.liquidMass != 0.0) {
    const std::vector<double> own = fractionsOf(st.liquidComp[0]);
    bool met = false;
    for (const Basin& b : choice.basins) met = met || (b.own && farthestApart(b.x, own) < kOneBasin);
    if (!met) choice.basins.push_back({own, 0, 0.0, true, false, BASIN_UNTRIED});
  }
  return next();
}

// A trial's liquid nearer the lowest state's liquid than its basin's
// minimum has left its basin; the last attempt at the basin goes on while
// its liquid lies between the two, and ends only where it has come back to
// the lowest state's liquid (within one basin of it): a liquid between them
// can be a lower state of its own (a wet trachyandesitic mixture in
// calculation mode 2, closed, at 5 kbar and 860 C: the trials of the
// phosphate corner's basin were ended on their way to 1.1 g of a
// phosphorus-rich liquid without whitlockite, 65 J below the state with
// whitlockite the run said "Lowest" of, which the norm start reaches).
// Within one basin of it, other solids make other states: the last attempt
// ends only where it holds the lowest state's solids and no others, and no
// lower than it, at its T and P (a basalt in calculation mode 2, closed, at
// 3.7 kbar and 1700 C, whose trial of a ferromagnesian basin came back with
// plagioclase in place of olivine and melilite, 27 J below the state with
// them, its liquid 0.065 in mole fraction from that state's, was ended
// there; another, fractionated at 6.9 kbar to 1680 C, whose trial came
// within one basin of the liquid beside melilite, spinel and plagioclase
// 800 J above that state, was ended there, on its way to plagioclase alone
// 1.9 J below it).
bool theTrialsLiquidHasLeftItsBasin() {
  const TovrinState& st = *tovrinState;
  if (choice.current < 0 || st.liquidMass == 0.0) return false;
  const Basin& b = choice.basins[U(choice.current)];
  if (liquidsOfTheBasin(b)) return false;
  if (!theLastAttempt(b)) return true;
  const TovrinState& lowest = choice.haveBest ? *choice.best : st;
  bool near = false;
  for (int l = 0; l < st.nLiquids && lowest.liquidMass != 0.0; ++l)
    for (int m = 0; m < lowest.nLiquids; ++m)
      near = near || farthestApart(fractionsOf(st.liquidComp[U(l)]), fractionsOf(lowest.liquidComp[U(m)])) < kOneBasin;
  if (!near || !choice.haveBest) return near;
  if (st.T == lowest.T && st.P == lowest.P && potentialOfTheAssemblage() < choice.bestLevelled - kNoLowerLevelling)
    return false;
  auto holds = [](const TovrinState& s, int k) { return U(k) < s.nSolidInstances.size() && s.nSolidInstances[U(k)] > 0; };
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && holds(st, k) != holds(lowest, k)) {
      choice.basins[U(choice.current)].cameBack = true;
      return false;
    }
  return true;
}

AfterTheAttempt afterATrialLeftItsBasin() {
  choice.currentIsBest = false;
  if (choice.current >= 0) {
    leftForAnother(choice.basins[U(choice.current)], false);
    choice.current = -1;
  }
  return next();
}

AfterTheAttempt afterAnUnfinishedTrial(bool failed) {
  TovrinState& st = *tovrinState;
  choice.currentIsBest = false;
  if (choice.current >= 0) {
    Basin& b = choice.basins[U(choice.current)];
    // A last attempt that came back within one basin of the lowest state's
    // liquid beside other solids, and failed on its way on, ends as it would
    // have ended there.
    if (failed && b.cameBack && theLastAttempt(b)) return afterATrialLeftItsBasin();
    // A levelled start whose liquid the minimisation drains (over fixed
    // compositions the levelling may hold only a trace of a melt that the
    // rock would make in quantity) starts once more from the melt of the
    // whole rock, the start that reaches the melt's own basin.
    if (!failed && !b.fromTheMelt && st.liquidsAllowed != 0) {
      b.fromTheMelt = true;
      b.cameBack = false;
      if (putTheMeltInPlace()) {
        noteTheStart(b);
        std::printf("...The trial's liquid left its levelled start: the trial starts again from the melt of the whole rock.\n");
        return AfterTheAttempt::aTrial;
      }
    }
    // A minimisation that fails from the levelled start (its rounds can put
    // the liquid far from where the solids they hold would take it) starts
    // once more from the levelling over the compositions of the state and
    // the run, before its rounds.
    if (failed && !b.roughly && !b.fromTheMelt && !b.own) {
      b.roughly = true;
      bringTheLowestBack();
      choice.currentIsBest = false;
      bool same = false;
      if (levelTheTrial(b, &same, false) && !same) {
        std::printf("...The trial's minimisation failed: it starts again from the levelling before its rounds.\n");
        return AfterTheAttempt::aTrial;
      }
      bringTheLowestBack();
      choice.currentIsBest = false;
    }
    // A trial that took its liquid out converged to no state of its basin:
    // it proves nothing of the basin, whose state another road can reach
    // (a carbonated mixture of KR4003 and BIR-1, closed, at 509 bar and
    // 720 C: from the norm the last attempt at its Na-Ca carbonatite lost
    // its liquid, the basin was counted tried and the run said "Lowest",
    // 3.2 J above the carbonatite with whitlockite the same attempt reaches
    // from the liquid).
    b.trial = BASIN_FAILED;
    choice.current = -1;
  }
  std::printf(failed ? "...The trial of the basin failed.\n"
                     : "...The trial left its basin: no one-liquid state of it is reached under the problem's constraints.\n");
  return next();
}

}  // namespace orv
