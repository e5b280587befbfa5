#include "engine/tangent_plane_search.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/levelling.h"
#include "engine/saturation_screen.h"
#include "engine/saturation_state.h"
#include "engine/unmixing_tests.h"
#include "liquid/liquid.h"

namespace orv {

namespace {

// The compositions spread over a phase are drawn in toward its centre by
// this share (the mixing terms of a corner itself are singular).
constexpr double kDrawnIn = 0.05;
// The lowest starts of a phase that are descended, besides the compositions
// it held in the run: of a solid, and of the liquid, whose model folds its G
// into more basins and costs a tenth as much to evaluate.
constexpr int kDescents = 2, kLiquidDescents = 12;
// Two starts whose mole fractions differ by less than this descend to one
// minimum; a minimum this close to a composition present is that one.
constexpr double kSameBasin = 0.05;
constexpr double kSameComposition = 1e-2;
// Compositions remembered per phase: the latest distinct ones.
constexpr int kRemembered = 4;

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// The compositions (mole fractions) each solution phase and the liquid held
// in the run under way: index row + 1 (0: the liquid).
struct RunCompositions {
  std::vector<std::vector<std::vector<double>>> byRow;
} held;

std::vector<std::vector<double>>& heldBy(int row) {
  if (held.byRow.size() != U(npc + 1)) held.byRow.assign(U(npc + 1), {});
  return held.byRow[U(row + 1)];
}

bool near(const std::vector<double>& x, const std::vector<std::vector<double>>& list, double within) {
  for (const std::vector<double>& y : list)
    if (farthestApart(x, y) < within) return true;
  return false;
}

int membersOf(int row) { return row < 0 ? nlc : solids[row].na; }

// Mole fractions of the amounts m of phase `row` (-1: the liquid).
std::vector<double> fractions(int row, const double* m) { return fractionsOf(m, membersOf(row)); }

// The centre of the free end members, and a composition drawn in toward it.
std::vector<double> centreOf(int row, const std::vector<int>& flags) {
  const int na = membersOf(row);
  std::vector<double> centre(U(na), 0.0);
  int free = 0;
  for (int k = 0; k < na; ++k) free += flags[U(k)] ? 0 : 1;
  for (int k = 0; k < na && free > 0; ++k) centre[U(k)] = flags[U(k)] ? 0.0 : 1.0 / free;
  return centre;
}
std::vector<double> drawnIn(const std::vector<double>& v, const std::vector<double>& centre) {
  std::vector<double> q(v.size());
  for (std::size_t k = 0; k < v.size(); ++k) q[k] = (1.0 - kDrawnIn) * v[k] + kDrawnIn * centre[k];
  return q;
}

}  // namespace

// The compositions spread over the phase, the members flagged held at zero.
// Its corners: each free end member (component of the liquid) and, where
// the model has a polytope of compositions, each corner of it the phase
// admits (compositions that need a negative amount of an end member, a
// pyroxene's ferrosilite). The spread: each corner, each point halfway
// between two and, `fine`, each centre of three, drawn in toward the centre
// of the end members, and that centre. A phase present is spread finely:
// the second composition it misses is most often a limb of a gap close to
// its own (a pigeonite beside an augite), where an absent phase has the
// local estimate of its saturation besides.
std::vector<std::vector<double>> cornersOf(int row, const std::vector<int>& flags) {
  const int na = membersOf(row);
  std::vector<std::vector<double>> corners;
  const std::vector<double> centre = centreOf(row, flags);
  for (int k = 0; k < na; ++k) {
    if (flags[U(k)]) continue;
    corners.emplace_back(U(na), 0.0);
    corners.back()[U(k)] = 1.0;
  }
  // A liquid whose components may be negative (an ordered liquid's species
  // hold them) reaches beyond their simplex: each further species is a
  // corner, where its components are free (a carbonatite of CaCO3 and
  // Na2SiO3, its silica component at -0.57, lay 91 J below the state of an
  // iron-rich carbonated liquid whose test of stability, spread over the
  // components alone, never met it).
  if (row < 0 && !corners.empty() && !liquidRefusesNegativeMoles())
    for (int e = nlc; e < nls; ++e) {
      std::vector<double> v(U(na), 0.0);
      for (int o = 0; o < nc; ++o)
        for (int j = 0; j < na; ++j) v[U(j)] += liquid[e].oxStoich[U(o)] * bulkSystem[o].liqStoich[U(j)];
      double n = 0.0;
      bool free = true;
      for (int j = 0; j < na; ++j) {
        n += v[U(j)];
        free = free && (v[U(j)] == 0.0 || !flags[U(j)]);
      }
      if (!free || !(n > 0.0)) continue;
      for (double& x : v) x /= n;
      std::vector<double> in = drawnIn(v, centre);
      if (!near(v, corners, 1e-9) &&
          testLiq(32, tovrinState->T, tovrinState->P, 0, 0, nullptr, nullptr, nullptr, in.data()))
        corners.push_back(std::move(v));
    }
  PhaseBoundQuery query;
  if (row >= 0 && !corners.empty() && compositionsOf(row, flags.data(), &query))
    for (int c = 0; c < query.corners; ++c) {
      std::vector<double> v(query.corner + U(c * na), query.corner + U((c + 1) * na));
      std::vector<double> in = drawnIn(v, centre);
      if (!near(v, corners, 1e-9) &&
          solids[row].ops.test(32, tovrinState->T, tovrinState->P, 0, 0, nullptr, nullptr, nullptr, in.data()))
        corners.push_back(std::move(v));
    }
  return corners;
}

std::vector<std::vector<double>> spreadOver(int row, const std::vector<int>& flags, bool fine) {
  std::vector<std::vector<double>> points;
  const std::vector<std::vector<double>> corners = cornersOf(row, flags);
  if (corners.empty()) return points;
  const int na = membersOf(row);
  const std::vector<double> centre = centreOf(row, flags);
  points.push_back(centre);
  const std::size_t n = corners.size();
  auto mix = [&](std::initializer_list<const std::vector<double>*> of) {
    std::vector<double> v(U(na), 0.0);
    for (const std::vector<double>* c : of)
      for (int k = 0; k < na; ++k) v[U(k)] += (*c)[U(k)] / static_cast<double>(of.size());
    points.push_back(drawnIn(v, centre));
  };
  for (std::size_t i = 0; i < n; ++i) {
    mix({&corners[i]});
    for (std::size_t j = i + 1; j < n; ++j) {
      mix({&corners[i], &corners[j]});
      for (std::size_t l = j + 1; l < n && fine; ++l) mix({&corners[i], &corners[j], &corners[l]});
    }
  }
  return points;
}

namespace {

struct Start {
  double distance;
  std::vector<double> x;
  bool held;  // a composition of the run
};

// A minimum found below the plane: its depth (J) and mole fractions.
using Minimum = std::pair<double, std::vector<double>>;

// The least distance above the plane in use (usePlane) of phase `row` over
// the spread compositions and the seeds (amounts; the members flagged are
// left out of them), the basins of the compositions `present` left aside:
// *least and its mole fractions *x. `minimum`, when given, is a minimum
// already found (the saturation pass's estimate), not descended again.
// Every distinct minimum found deeper than `below` (negative) goes into
// *minimaBelow, the deepest first. False when no composition was admissible.
bool leastOver(int row, const std::vector<int>& flags, const std::vector<std::vector<double>>& seeds,
               const std::vector<std::vector<double>>& present, double below, double* least, std::vector<double>* x,
               std::vector<Minimum>* minimaBelow = nullptr, const Start* minimum = nullptr) {
  std::vector<Start> starts;
  auto measure = [&](std::vector<double> m, bool fromRun) {
    for (int k = 0; k < membersOf(row); ++k)
      if (flags[U(k)]) m[U(k)] = 0.0;
    m = fractions(row, m.data());
    const double d = distanceAbovePlane(m.data());
    if (std::isfinite(d)) starts.push_back({d, std::move(m), fromRun});
  };
  for (const std::vector<double>& m : spreadOver(row, flags, !present.empty())) measure(m, false);
  for (const std::vector<double>& m : seeds) measure(m, true);
  std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.distance < b.distance; });
  bool found = false;
  auto keep = [&](double d, const std::vector<double>& at) {
    if (found && !(d < *least)) return;
    found = true;
    *least = d;
    *x = at;
  };
  // The basins known: those of the compositions present and of each minimum
  // found. A descent that enters one ends there.
  std::vector<std::vector<double>> known = present;
  if (minimum != nullptr && std::isfinite(minimum->distance)) {
    keep(minimum->distance, minimum->x);
    known.push_back(minimum->x);
  }
  int spread = 0;
  std::vector<Minimum> minima;
  for (const Start& s : starts) {
    // The lowest spread points and the compositions of the run are
    // descended wherever they lie: a basin whose minimum lies below the
    // plane can rise kilojoules above it at the spread.
    if (near(s.x, known, kSameBasin)) continue;
    if (!s.held && spread == (row < 0 ? kLiquidDescents : kDescents)) continue;
    if (!s.held) ++spread;
    GuardedDescent d = descendBelowThePlane(s.x.data(), known, kSameBasin, below);
    if (d.intoKnown || !std::isfinite(d.least)) continue;
    // Found below the plane: down to the bottom of its basin, the
    // composition the phase is added at (where a composition at its rim
    // may be one a trace of it cannot be taken from the liquid at).
    // A descent that then enters a basin known is that basin (the present
    // composition's, or a minimum found already): each basin is counted,
    // and descended to its bottom, once.
    if (d.least < below) {
      const GuardedDescent bottom = descendBelowThePlane(d.x.data(), known, kSameBasin, -INFINITY);
      if (bottom.intoKnown) continue;
      if (bottom.least < d.least) d = bottom;
    }
    // The members held at zero are zero, not their rounding.
    for (int k = 0; k < membersOf(row); ++k)
      if (flags[U(k)]) d.x[U(k)] = 0.0;
    if (near(d.x, present, kSameComposition)) continue;
    if (d.least < below) minima.push_back({d.least, d.x});
    keep(d.least, d.x);
    known.push_back(d.x);
  }
  if (minimaBelow != nullptr) {
    std::sort(minima.begin(), minima.end(), [](const Minimum& a, const Minimum& b) { return a.first < b.first; });
    for (Minimum& m : minima) {
      bool distinct = true;
      for (const Minimum& kept : *minimaBelow) distinct = distinct && farthestApart(kept.second, m.second) >= kSameBasin;
      if (distinct) minimaBelow->push_back(std::move(m));
    }
  }
  // A start that was not descended still lies where it was measured.
  for (const Start& s : starts) {
    if (found && !(s.distance < *least)) break;
    if (near(s.x, present, kSameComposition)) continue;
    keep(s.distance, s.x);
    break;
  }
  return found;
}

std::vector<double> instanceAmounts(const TovrinState& st, int row, int s) {
  std::vector<double> m(U(solids[row].na));
  for (int e = 0; e < solids[row].na; ++e) m[U(e)] = st.solidComp[row + 1 + e][s];
  return m;
}

// An absent solution phase (row; -1 the absent liquid) against the
// reference potentials; false when it is not measured (no potential for any
// member, or its model proves it undersaturated).
bool measureAbsent(const TovrinState& st, int row, double below, double* least, std::vector<double>* found) {
  const int na = membersOf(row);
  std::vector<double> dG(U(na), 0.0);
  std::vector<int> flags(U(na), 1);
  if (!relativePotentials(row, dG.data(), flags.data())) return false;
  if (std::all_of(flags.begin(), flags.end(), [](int f) { return f != 0; })) return false;
  double bound = 0.0;
  if (row >= 0 && provenUndersaturated(row, st.T, st.P, flags.data(), dG.data(), &bound)) return false;
  // A solution of which one end member alone is free (the others need a
  // component the assemblage lacks) is that end member, valued as it is
  // against the potentials: its one composition is the corner, which the
  // spread, drawn in toward a centre that is the corner itself, does not
  // value (an alkali feldspar as sanidine, 22 kJ/mol below the plane of a
  // fractionated remnant whose liquid had given up its Al4O6, went
  // unmeasured and the state was said stable, 67 J above the one with the
  // feldspar).
  if (row >= 0 && std::count(flags.begin(), flags.end(), 0) == 1) {
    const int e = static_cast<int>(std::find(flags.begin(), flags.end(), 0) - flags.begin());
    *least = dG[U(e)];
    found->assign(U(na), 0.0);
    (*found)[U(e)] = 1.0;
    return std::isfinite(*least);
  }
  PhasePlane plane;
  if (!planeOfPotentials(row, dG.data(), flags.data(), &plane) || !usePlane(plane)) return false;
  std::vector<std::vector<double>> seeds = heldBy(row);
  if (row < 0) seeds.push_back(meltOfTheBulk(st));
  // The saturation pass's estimate of a solid: a minimum of its own.
  Start estimate{NAN, {}, true};
  const bool estimated = row >= 0 && st.solidAffinity.size() == U(npc) &&
                         std::any_of(st.solidAffinity.begin() + row + 1, st.solidAffinity.begin() + row + 1 + solids[row].nr,
                                     [](double r) { return r != 0.0; });
  if (estimated) {
    std::vector<double> r(st.solidAffinity.begin() + row + 1, st.solidAffinity.begin() + row + 1 + solids[row].nr);
    r.push_back(0.0);
    estimate.x.assign(U(na), 0.0);
    solids[row].ops.con(4, 8, st.T, st.P, nullptr, nullptr, r.data(), estimate.x.data(), nullptr, nullptr, nullptr, nullptr);
    estimate.distance = distanceAbovePlane(estimate.x.data());
  }
  return leastOver(row, flags, seeds, {}, below, least, found, nullptr, estimated ? &estimate : nullptr);
}

}  // namespace

void forgetCompositionsOfTheRun() { held.byRow.assign(U(npc + 1), {}); }

void rememberComposition(int row, const std::vector<double>& x) {
  std::vector<std::vector<double>>& list = heldBy(row);
  for (auto it = list.begin(); it != list.end(); ++it)
    if (farthestApart(*it, x) < kSameBasin) {
      list.erase(it);
      break;
    }
  list.push_back(x);
  if (static_cast<int>(list.size()) > kRemembered) list.erase(list.begin());
}

void rememberCompositionsHeld() {
  const TovrinState& st = *tovrinState;
  if (st.liquidMass != 0.0)
    for (int l = 0; l < st.nLiquids; ++l) rememberComposition(-1, fractions(-1, st.liquidComp[U(l)].data()));
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || solids[k].na < 2) continue;
    for (int s = 0; s < st.nSolidInstances[U(k)]; ++s) {
      const std::vector<double> m = instanceAmounts(st, k, s);
      rememberComposition(k, fractions(k, m.data()));
    }
  }
}

const std::vector<std::vector<double>>& compositionsOfTheRun(int row) { return heldBy(row); }

bool lowestAgainstThePlaneInUse(int row, const std::vector<int>& flags, const std::vector<std::vector<double>>& seeds,
                                double* least, std::vector<double>* x) {
  return leastOver(row, flags, seeds, {}, -kBelowThePlane, least, x);
}

TangentPlaneTest findCompositionsBelowThePlane() {
  const TovrinState& st = *tovrinState;
  const bool liquidPresent = st.liquidMass != 0.0;
  TangentPlaneTest test;
  std::vector<TangentPlaneFinding>& found = test.findings;
  test.measured = fitPotentialsToTheAssemblage();
  if (!test.measured) return test;
  // Against potentials that the phases present do not all lie on, a
  // composition is found below them only beyond that misfit (the success
  // then says so).
  test.misfit = referencePotentialMisfit();
  test.bar = std::max(kBelowThePlane, test.misfit);
  const double fitted = -test.bar, own = -kBelowThePlane;
  auto take = [&](BelowThePlane kind, int row, int instance, double d, double below, const std::vector<double>& x) {
    if (d < below) found.push_back({kind, row, instance, d, x});
  };

  // Absent phases against the reference potentials, every allowed one
  // (a phase dropped twice in the run too).
  int phaseNumber = -1;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE) continue;
    ++phaseNumber;
    if (st.solidsAllowed[U(phaseNumber)] == 0 || !phaseModelAvailable(k) || st.nSolidInstances[U(k)] > 0) continue;
    double d = 0.0;
    std::vector<double> x;
    if (solids[k].na == 1) {
      if (pureAffinity(k, &d)) take(BelowThePlane::absentSolid, k, -1, d, fitted, x);
    } else if (measureAbsent(st, k, fitted, &d, &x)) {
      take(BelowThePlane::absentSolid, k, -1, d, fitted, x);
    }
  }
  if (!liquidPresent && st.liquidsAllowed != 0) {
    double d = 0.0;
    std::vector<double> x;
    const bool measured = measureAbsent(st, -1, fitted, &d, &x) && d < fitted;
    if (measured) take(BelowThePlane::absentLiquid, -1, -1, d, fitted, x);
    // Where that finds nothing, the melt of the whole rock against the
    // assemblage itself: where the solids fix the potentials of only some
    // combinations of the liquid's components (a plagioclase of one
    // composition), no liquid of other compositions can be valued, and the
    // rock's own melt is the one the assemblage's G values exactly, whatever
    // the potentials.
    std::vector<double> melt = meltOfTheBulk(st);
    double n = 0.0;
    for (double v : melt) n += v;
    if (!measured && n > 0.0) {
      for (double& v : melt) v /= n;
      const double below = (potentialOf({-1, melt, 0}) * n - potentialOfTheAssemblage()) / n;
      if (std::isfinite(below)) take(BelowThePlane::absentLiquid, -1, -1, below, own, melt);
    }
  }

  // Each solution present against the potentials of the assemblage, which
  // value too the end members an instance lacks: the least of its own basin
  // (lower with a member it lacks), then a second composition.
  phaseNumber = -1;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE) continue;
    ++phaseNumber;
    const int count = st.nSolidInstances[U(k)];
    if (solids[k].na < 2 || count <= 0 || !phaseModelAvailable(k)) continue;
    const bool another = count < st.solidsAllowed[U(phaseNumber)];
    std::vector<std::vector<double>> present;
    for (int s = 0; s < count; ++s) {
      const std::vector<double> m = instanceAmounts(st, k, s);
      present.push_back(fractions(k, m.data()));
    }
    const int na = solids[k].na;
    std::vector<double> dG(U(na), 0.0);
    std::vector<int> flags(U(na), 1);
    PhasePlane plane;
    if (relativePotentials(k, dG.data(), flags.data()) && planeOfPotentials(k, dG.data(), flags.data(), &plane) &&
        usePlane(plane)) {
      bool lacking = false;
      for (int s = 0; s < count; ++s) {
        std::vector<std::vector<double>> others = present;
        others.erase(others.begin() + s);
        GuardedDescent d = descendBelowThePlane(present[U(s)].data(), others, kSameBasin, fitted);
        if (d.intoKnown || !(d.least < fitted)) continue;
        if (farthestApart(d.x, present[U(s)]) < kSameBasin) {
          take(BelowThePlane::membersLacking, k, s, d.least, fitted, d.x);
          lacking = true;
        } else if (another) {
          take(BelowThePlane::secondInstance, k, s, d.least, fitted, d.x);
        }
      }
      double d = 0.0;
      std::vector<double> x;
      if (!lacking && another && leastOver(k, flags, heldBy(k), present, fitted, &d, &x))
        take(BelowThePlane::secondInstance, k, 0, d, fitted, x);
    }
  }

  // A second composition of the liquids present, each distinct minimum a
  // finding of its own: where no further liquid is allowed, each is a
  // liquid of another basin. Measured against the potentials of the
  // assemblage, which are those of the liquid where it holds a component:
  // under a buffer, the minimisation balances potentials that differ from
  // the liquid's own tangent plane by its oxygen multiplier times each
  // component's share in the liquid's oxygen potential, and a trial liquid
  // is valued with its iron split as the buffer splits it.
  if (liquidPresent && st.liquidsAllowed != 0) {
    std::vector<std::vector<double>> present;
    for (int l = 0; l < st.nLiquids; ++l) present.push_back(fractions(-1, st.liquidComp[U(l)].data()));
    std::vector<std::vector<double>> seeds = heldBy(-1);
    seeds.push_back(meltOfTheBulk(st));
    const BelowThePlane kind = st.nLiquids < st.liquidsAllowed ? BelowThePlane::secondLiquid : BelowThePlane::otherBasin;
    PhasePlane plane;
    std::vector<double> dG(U(nlc), 0.0);
    std::vector<int> flags(U(nlc), 1);
    double d = 0.0;
    std::vector<double> x;
    std::vector<Minimum> minima;
    if (relativePotentials(-1, dG.data(), flags.data()) && planeOfPotentials(-1, dG.data(), flags.data(), &plane) &&
        usePlane(plane) && leastOver(-1, plane.nullMembers, seeds, present, fitted, &d, &x, &minima)) {
      if (minima.empty() && d < fitted) minima.push_back({d, x});
      for (const Minimum& m : minima) take(kind, -1, 0, m.first, fitted, m.second);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const TangentPlaneFinding& a, const TangentPlaneFinding& b) { return a.distance < b.distance; });
  return test;
}

}  // namespace orv
