// A proven lower bound of an ordered solution's G against reference
// potentials over its compositions (ordered_solution.h, mixingLowerBound).
//
// Over z = (r, s) the function bounded is
//   F(z) = sum_i x_i(r) (dG_i - G_i) + P(z) + c(T) + b(r_j) + sum_k a_k h(X_k),
// G_i the reference of end member i (0 where it has none), P = A - T S +
// (P - 1) B, a_k = R T w_k(T), X_k = c0_k + c_k . z and h(X) = x ln x of X
// clamped as the energy clamps it. The barrier b is never negative and is
// left out. For a composition r of the phase, G_mix(r) + sum x_i dG_i is F at
// (r, s*), s* the ordering state its solve finds, and no site fraction of a
// composition or of its ordering state is negative (the solve keeps them so),
// so F's least value over the z whose site fractions are not negative and
// whose x(r) the query admits bounds it from below.
//
// On a box of centre c and half-widths h (|z - c| <= h):
// - sum_i x_i (dG_i - G_i) is linear; P is its value and gradient at c plus
//   a bound of its terms of second order and above (remainderLowerBound);
// - a site of a_k > 0 lies above its tangent at c wherever x ln x is convex,
//   [below, cap], and departs from it outside that interval by at most the
//   tangent's slope times the distance, which is allowed for; every site
//   also lies within the exact range of a_k h(X) over the box;
// so F >= F's smooth part at c + the least of the linear terms over the box
// + the remainder bound + the sites' tangents or ranges, taken in three forms
// (every site by its range; by its tangent; by its tangent only where the box
// keeps it off zero), the largest kept.
// Every constraint of the z admitted (a row, a site fraction, a flagged
// member's absence, each within kSlack) narrows a box before it is bounded;
// a box left empty is dropped. The lowest box is halved along the side
// whose share of its bound's distance below F at c is largest, until the
// lowest bound reaches the target (proven: every box left, and so every z
// admitted, lies above it) or the budget is spent. Each bound is lowered by
// an allowance for its rounding. F is finite wherever a z is admitted, so a
// bound that overflows to +infinity (or is not a number) is no bound: it
// proves nothing, and the question ends unproven.
// A later question of the same run, T, P and compositions starts from the
// boxes the last one left, each bound moved by the least change of the new
// linear part over the box, which is again a lower bound there.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/constants.h"
#include "phases/common/ordered_solution.h"

namespace orv::ordered {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Of a site fraction, an end-member fraction or a row's sum: what rounding
// (and the ordering solve's stops short of a bound) may leave below zero.
constexpr double kSlack = 1e-9;
constexpr double kRounding = 1e-9;  // relative allowance of a box's bound
// The least point a tangent is taken at: its slope there stays moderate.
constexpr double kTangentFloor = 1e-12;

struct Problem {
  const PhaseModel* pm = nullptr;
  const EnergyModel* m = nullptr;
  const PhaseBoundQuery* q = nullptr;
  double t = 0.0, p = 0.0;
  int nr = 0, nz = 0, na = 0;
  double linear0 = 0.0;               // sum_i x0_i (dG_i - G_i)
  double linear[kMaxR] = {};          // its slope in r
  // Every admitted z satisfies each a0 + a . z >= 0 (the slack inside a0):
  // the rows, the site fractions and the flagged end members' absence.
  struct Constraint {
    double a0 = 0.0;
    double a[kMaxZ] = {};
    int n = 0, at[kMaxZ] = {};  // the sides with a non-zero a
  };
  std::vector<Constraint> constraints;
  double weight[kMaxSites] = {};  // a_k = R T w_k(T)
  double offset = 0.0;            // c(T)
  double floorValue[kMaxSites] = {};  // what a site below its floor may add: |h(floor)| + |h(below)|
};

double xlnx(double x) { return x > 0.0 ? x * std::log(x) : 0.0; }

// The least (most: the greatest) of h over the raw fractions [lo, hi] of
// `site`: x ln x falls to its least at 1/e and rises on either side.
double clampedExtreme(const Site& site, double lo, double hi, bool most) {
  double u = kInf, v = -kInf;  // the clamped fractions reached, floor aside
  bool floor = lo < site.below;
  if (hi >= site.below) {
    u = std::min(std::max(lo, site.below), site.cap);
    v = std::min(hi, site.cap);
  }
  double out = floor ? xlnx(site.floor) : (most ? -kInf : kInf);
  if (!(u <= v)) return out;
  if (most) return std::max(out, std::max(xlnx(u), xlnx(v)));
  const double least = v <= 1.0 / M_E ? xlnx(v) : u >= 1.0 / M_E ? xlnx(u) : -1.0 / M_E;
  return std::min(out, least);
}

// Narrows the box to the z that satisfy every constraint, each side in turn
// from the others' bounds; false when none is left.
bool tighten(const Problem& pr, ProofBox& b) {
  for (int sweep = 0; sweep < 2; ++sweep) {
    bool moved = false;
    for (const Problem::Constraint& c : pr.constraints) {
      // The greatest of a0 + a . z over the box; at most one side unbounded.
      double most = c.a0;
      int unbounded = -1;
      bool useless = false;
      for (int i = 0; i < c.n; ++i) {
        const int j = c.at[i];
        const double side = c.a[j] > 0.0 ? b.hi[j] : b.lo[j];
        if (std::isfinite(side)) {
          most += c.a[j] * side;
        } else if (unbounded < 0) {
          unbounded = j;
        } else {
          useless = true;
          break;
        }
      }
      if (useless) continue;
      if (unbounded < 0 && most < 0.0) return false;
      for (int i = 0; i < c.n; ++i) {
        const int j = c.at[i];
        if (unbounded >= 0 && j != unbounded) continue;
        // a_j z_j >= -(the greatest of the others)
        const double others = unbounded >= 0 ? most : most - c.a[j] * (c.a[j] > 0.0 ? b.hi[j] : b.lo[j]);
        const double limit = -others / c.a[j];
        if (c.a[j] > 0.0 && limit > b.lo[j]) {
          moved = moved || limit - b.lo[j] > 1e-12 * (1.0 + std::fabs(limit));
          b.lo[j] = limit;
        } else if (c.a[j] < 0.0 && limit < b.hi[j]) {
          moved = moved || b.hi[j] - limit > 1e-12 * (1.0 + std::fabs(limit));
          b.hi[j] = limit;
        }
        if (b.lo[j] > b.hi[j]) return false;
      }
    }
    if (!moved) break;
  }
  for (int j = 0; j < pr.nz; ++j)
    if (!std::isfinite(b.lo[j]) || !std::isfinite(b.hi[j])) return false;
  return true;
}

// Lower bound of F over the box, +infinity where it admits no z; sets the
// box's side to split, that of the largest share of the bound's distance
// below F at the centre.
double boxBound(const Problem& pr, ProofBox& b) {
  const EnergyModel& m = *pr.m;
  const int nr = pr.nr, nz = pr.nz;
  double c[kMaxZ] = {}, h[kMaxZ] = {};
  for (int j = 0; j < nz; ++j) {
    c[j] = 0.5 * (b.lo[j] + b.hi[j]);
    h[j] = 0.5 * (b.hi[j] - b.lo[j]);
  }
  double raw[kMaxSites], spread[kMaxSites];
  for (int k = 0; k < m.nsites; ++k) {
    const Site& site = m.site[k];
    raw[k] = site.c0;
    spread[k] = 0.0;
    for (int j = 0; j < nz; ++j) {
      raw[k] += site.c[j] * c[j];
      spread[k] += std::fabs(site.c[j]) * h[j];
    }
  }
  PolynomialValues poly;
  poly.g = poly.h = poly.s = poly.b = 0.0;
  for (int j = 0; j < nz; ++j) poly.grad[j] = 0.0;
  m.polynomials.evaluate(c, nz, pr.t, pr.p - 1.0, 0, 1, poly, nullptr);
  double linear = pr.linear0;
  for (int j = 0; j < nr; ++j) linear += pr.linear[j] * c[j];
  double value = linear + poly.g + pr.offset, scale = std::fabs(linear) + std::fabs(poly.g) + std::fabs(pr.offset);
  // Three forms: every site by its range; by its tangent wherever it may
  // be (a_k > 0); by its tangent where the box keeps it away from zero.
  constexpr int kForms = 3;
  double constant[kForms] = {}, slope[kForms][kMaxZ];
  for (int j = 0; j < nz; ++j) {
    const double g = poly.grad[j] + (j < nr ? pr.linear[j] : 0.0);
    for (int f = 0; f < kForms; ++f) slope[f][j] = g;
  }
  double share[kMaxZ] = {};
  const double rest = m.polynomials.remainderLowerBound(c, h, pr.t, pr.p - 1.0, share);
  if (!(rest > -kInf)) return std::numeric_limits<double>::quiet_NaN();
  for (int k = 0; k < m.nsites; ++k) {
    const Site& site = m.site[k];
    const double a = pr.weight[k];
    if (a == 0.0) continue;
    const double lo = raw[k] - spread[k], hi = raw[k] + spread[k];
    const double range = a * clampedExtreme(site, lo, hi, a < 0.0);
    scale += std::fabs(range);
    constant[0] += range;
    const double x0 = std::min(std::max(raw[k], std::max(site.below, kTangentFloor)), site.cap);
    if (!(a > 0.0) || !(x0 > 0.0)) {
      constant[1] += range;
      constant[2] += range;
      continue;
    }
    // x ln x is convex on [below, cap] and lies above its tangent there;
    // below `below` the energy holds floor ln floor and above cap cap ln cap,
    // from which the tangent departs by at most its slope times the distance.
    const double s = std::log(x0) + 1.0;
    const double tangent = a * (xlnx(x0) - s * x0 + s * raw[k]);
    const double allowance =
        a * (std::fabs(s) * std::max(0.0, site.below - lo) + std::max(0.0, s) * std::max(0.0, hi - site.cap) + pr.floorValue[k]);
    scale += std::fabs(tangent) + allowance;
    for (int f = 1; f < kForms; ++f) {
      if (f == 2 && !(lo > 0.0)) {
        constant[f] += range;
        continue;
      }
      constant[f] += tangent - allowance;
      for (int j = 0; j < nz; ++j) slope[f][j] += a * s * site.c[j];
    }
  }
  double best = -kInf, span = 0.0;
  int chosen = 0;
  for (int f = 0; f < kForms; ++f) {
    double sf = 0.0;
    for (int j = 0; j < nz; ++j) sf += std::fabs(slope[f][j]) * h[j];
    if (constant[f] - sf > best) {
      best = constant[f] - sf;
      chosen = f;
    }
    span = std::max(span, sf);
  }
  double most = -1.0;
  for (int j = 0; j < nz; ++j) {
    const double score = std::fabs(slope[chosen][j]) * h[j] + share[j];
    if (h[j] > 0.0 && score > most) {
      most = score;
      b.split = j;
    }
  }
  best += value + rest;
  const double bound = best - kRounding * (scale + span + std::fabs(rest) + 1.0);
  // F is finite on a box that admits a z: a bound that is not is an
  // overflow, which says nothing of where F lies.
  return bound < kInf ? bound : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

int mixingLowerBound(const PhaseModel& pm, double t, double p, const PhaseBoundQuery& q, double* bound) {
  const EnergyModel& m = *pm.energy;
  const Members& mb = pm.members;
  if (!(t > 0.0) || q.dG == nullptr || q.corner == nullptr || q.corners < 1 || q.budget < 1) return 0;
  Problem pr;
  pr.pm = &pm;
  pr.m = &m;
  pr.q = &q;
  pr.t = t;
  pr.p = p;
  pr.nr = m.nr;
  pr.nz = m.nr + m.ns;
  pr.na = mb.na;
  {
    // The weights and c(T) are those of any point at this T.
    const double zero[kMaxZ] = {};
    Point pt;
    evaluate(m, t, p, zero, zero + m.nr, 1, pt);
    for (int k = 0; k < m.nsites; ++k) {
      pr.weight[k] = pt.a[k][0];
      pr.floorValue[k] = std::fabs(xlnx(m.site[k].floor)) + std::fabs(xlnx(m.site[k].below));
    }
    pr.offset = pt.c[0];
  }
  const PureState* ps = nullptr;
  for (int i = 0; i < mb.na; ++i)
    if (mb.reference[i]) ps = &pureReferences(pm, t, p, false);
  for (int i = 0; i < mb.na; ++i) {
    const double v = q.dG[i] - (ps != nullptr ? ps->value[kG][i] : 0.0);
    if (!std::isfinite(v)) return 0;
    pr.linear0 += mb.x0[i] * v;
    for (int j = 0; j < pr.nr; ++j) pr.linear[j] += mb.dx[i][j] * v;
  }
  auto add = [&pr](Problem::Constraint c) {
    for (int j = 0; j < pr.nz; ++j)
      if (c.a[j] != 0.0) c.at[c.n++] = j;
    pr.constraints.push_back(c);
  };
  for (int i = 0; i < q.rows; ++i) {
    Problem::Constraint c;
    c.a0 = kSlack;
    for (int e = 0; e < mb.na; ++e) {
      const double a = q.row[i * mb.na + e];
      c.a0 += a * mb.x0[e];
      for (int j = 0; j < pr.nr; ++j) c.a[j] += a * mb.dx[e][j];
    }
    add(c);
  }
  for (int k = 0; k < m.nsites; ++k) {
    Problem::Constraint c;
    c.a0 = m.site[k].c0 + kSlack;
    for (int j = 0; j < pr.nz; ++j) c.a[j] = m.site[k].c[j];
    add(c);
  }
  for (int i = 0; i < mb.na && q.zeroFlags != nullptr; ++i) {
    if (!q.zeroFlags[i]) continue;
    for (double sign : {1.0, -1.0}) {
      Problem::Constraint c;
      c.a0 = sign * mb.x0[i] + kSlack;
      for (int j = 0; j < pr.nr; ++j) c.a[j] = sign * mb.dx[i][j];
      add(c);
    }
  }

  // The open boxes, a heap with the lowest bound on top.
  auto above = [](const ProofBox& a, const ProofBox& b) { return a.bound > b.bound; };
  ProofState& last = pm.proof();
  std::vector<double> compositions;
  for (int i = 0; i < mb.na; ++i) compositions.push_back(q.zeroFlags != nullptr && q.zeroFlags[i] ? 1.0 : 0.0);
  compositions.insert(compositions.end(), q.row, q.row + q.rows * mb.na);
  compositions.insert(compositions.end(), q.corner, q.corner + q.corners * mb.na);
  std::vector<ProofBox> open;
  int examined = 0;
  bool failed = false;  // a bound that is not a number or overflows: nothing is proven
  if (q.run != 0 && last.run == q.run && last.t == t && last.p == p && last.compositions == compositions) {
    // The boxes the last proof left open, each bound moved by the least
    // change of the linear part over the box.
    open = last.open;
    for (ProofBox& b : open) {
      double change = pr.linear0 - last.linear0;
      for (int j = 0; j < pr.nr; ++j) {
        const double d = pr.linear[j] - last.linear[j];
        change += d * 0.5 * (b.lo[j] + b.hi[j]) - std::fabs(d) * 0.5 * (b.hi[j] - b.lo[j]);
      }
      b.bound += change - kRounding * (std::fabs(change) + 1.0);
      if (!(b.bound < kInf)) failed = true;  // an overflow, as in boxBound
    }
    if (failed) open.clear();
    std::make_heap(open.begin(), open.end(), above);
  } else {
    // r is affine in x, r = sum_i x_i r(end member i): the box of the
    // corners' r holds their hull.
    ProofBox root;
    for (int j = 0; j < pr.nr; ++j) {
      root.lo[j] = kInf;
      root.hi[j] = -kInf;
    }
    for (int v = 0; v < q.corners; ++v)
      for (int j = 0; j < pr.nr; ++j) {
        double r = 0.0;
        for (int i = 0; i < mb.na; ++i) r += q.corner[v * mb.na + i] * mb.vertex[i][j];
        root.lo[j] = std::min(root.lo[j], r);
        root.hi[j] = std::max(root.hi[j], r);
      }
    for (int j = 0; j < pr.nr; ++j)
      if (!(root.lo[j] <= root.hi[j])) return 0;
    for (int l = pr.nr; l < pr.nz; ++l) {
      root.lo[l] = -kInf;
      root.hi[l] = kInf;
    }
    if (!tighten(pr, root)) return 0;
    root.bound = boxBound(pr, root);
    ++examined;
    if (std::isnan(root.bound)) return 0;
    if (root.bound < kInf) open.push_back(root);
  }
  int proven = 0;
  while (!open.empty()) {
    if (open.front().bound >= q.target) {
      *bound = open.front().bound;
      proven = 1;
      break;
    }
    if (examined + 2 > q.budget) break;
    const ProofBox box = open.front();
    int side = box.split;
    for (int j = 0; j < pr.nz && !(box.hi[side] > box.lo[side]); ++j) side = j;
    if (!(box.hi[side] > box.lo[side])) break;  // a point: nothing left to split
    std::pop_heap(open.begin(), open.end(), above);
    open.pop_back();
    const double middle = 0.5 * (box.lo[side] + box.hi[side]);
    for (int half = 0; half < 2; ++half) {
      ProofBox part = box;
      (half == 0 ? part.hi : part.lo)[side] = middle;
      part.bound = tighten(pr, part) ? boxBound(pr, part) : kInf;
      ++examined;
      if (std::isnan(part.bound)) failed = true;
      if (!(part.bound < kInf)) continue;
      open.push_back(part);
      std::push_heap(open.begin(), open.end(), above);
    }
    if (failed) {
      open.clear();
      break;
    }
  }
  // A later question starts afresh rather than from a proof that failed.
  last.run = failed ? 0 : q.run;
  last.t = t;
  last.p = p;
  last.compositions = std::move(compositions);
  last.linear0 = pr.linear0;
  for (int j = 0; j < kMaxR; ++j) last.linear[j] = pr.linear[j];
  last.open = std::move(open);
  // With no box left, no composition was admitted: nothing is claimed.
  return proven;
}

}  // namespace orv::ordered
