// The ordering solve of the ordered-solution calculus
// (phases/common/ordered_solution.h): G at fixed (r, T, P) collapsed onto s,
// minimised by a bracketed line search over the whole feasible interval for
// one ordering variable and by a damped Newton descent kept inside the site-
// fraction bounds for more; and the factor of d2G/ds2 that the implicit
// derivatives of s solve with.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "core/constants.h"
#include "phases/common/ordered_solution.h"
#include "phases/common/phase_contract.h"

namespace orv::ordered {

namespace {

constexpr double R = kGasConstant;
constexpr double kStepTolerance = 10.0 * DBL_EPSILON;
constexpr int kMaxIterations = 200;
constexpr int kMaxLineSteps = 200;
// A step stops short of a site-fraction bound by this share of the distance,
// so no iterate lands on a bound it merely ran into.
constexpr double kToBoundary = 0.99;
// An ordering state this close to s = 0, relative to the cations it orders,
// is the disordered state (only within about 1e-16 of a critical temperature
// does a genuine order parameter stay this small).
constexpr double kDisordered = 1e-8;

double clamped(const Site& site, double raw) {
  double x = raw;
  if (!(x >= site.below)) x = site.floor;
  return x > site.cap ? site.cap : x;
}

// ---------------------------------------------------------------------------
// One ordering variable: G(s) = p1 s + p2 s^2 + R T sum_k m_k f_k ln f_k (+ a
// constant), f_k = a_k + d_k s, every m_k > 0, each f_k clamped to
// [floor_k, cap_k] where it enters a logarithm or a reciprocal. Its second
// derivative is convex in s, so G has at most two minima on the interval
// where every f_k >= 0; the solve finds both and keeps the lower.

struct OrderingLine {
  double p1 = 0.0, p2 = 0.0, rt = 0.0;
  int n = 0;
  double a[kMaxSites] = {}, d[kMaxSites] = {}, m[kMaxSites] = {};
  double below[kMaxSites] = {}, floor[kMaxSites] = {}, cap[kMaxSites] = {};

  double fraction(int k, double s) const {
    double f = a[k] + d[k] * s;
    if (!(f >= below[k])) f = floor[k];
    if (f > cap[k]) f = cap[k];
    return f;
  }
  // The interval on which every f_k is non-negative.
  void interval(double* lo, double* hi) const {
    *lo = -std::numeric_limits<double>::infinity();
    *hi = std::numeric_limits<double>::infinity();
    for (int k = 0; k < n; ++k) {
      if (d[k] > 0.0) *lo = std::max(*lo, -a[k] / d[k]);
      if (d[k] < 0.0) *hi = std::min(*hi, -a[k] / d[k]);
    }
  }
  double gibbs(double s) const {  // without the constant
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
      const double f = fraction(k, s);
      sum += m[k] * f * std::log(f);
    }
    return p1 * s + p2 * s * s + rt * sum;
  }
  double gradient(double s) const {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += m[k] * d[k] * (std::log(fraction(k, s)) + 1.0);
    return p1 + 2.0 * p2 * s + rt * sum;
  }
  double curvature(double s) const {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += m[k] * d[k] * d[k] / fraction(k, s);
    return 2.0 * p2 + rt * sum;
  }
  double curvatureSlope(double s) const {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
      const double f = fraction(k, s);
      sum -= m[k] * d[k] * d[k] * d[k] / (f * f);
    }
    return rt * sum;
  }
  // The gradient and the curvature at once, each summed as above.
  void gradientAndCurvature(double s, double* g, double* h) const {
    double sumG = 0.0, sumH = 0.0;
    for (int k = 0; k < n; ++k) {
      const double f = fraction(k, s);
      sumG += m[k] * d[k] * (std::log(f) + 1.0);
      sumH += m[k] * d[k] * d[k] / f;
    }
    *g = p1 + 2.0 * p2 * s + rt * sumG;
    *h = 2.0 * p2 + rt * sumH;
  }
};

// Root of an increasing function f on [lo, hi] by Newton steps kept inside a
// shrinking bracket, bisecting whenever a step leaves it or does not halve
// |f| fast enough; fdf(x, &f, &df) gives f and its slope at x. Adds its
// steps to *steps.
template <class FDF>
double bracketedRoot(FDF fdf, double lo, double hi, double start, int* steps, bool* converged) {
  double x = std::clamp(start, lo, hi);
  if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
  double lastStep = hi - lo;
  for (int i = 0; i < kMaxLineSteps; ++i) {
    ++*steps;
    double fx, slope;
    fdf(x, &fx, &slope);
    if (fx == 0.0) return x;
    if (fx < 0.0) lo = x;
    else hi = x;
    const double tolerance = kStepTolerance * std::max(1.0, std::fabs(x));
    double next = 0.5 * (lo + hi);
    if (slope > 0.0) {
      const double newton = -fx / slope;
      // A step below the tolerance ends the search: the bracket may still be
      // wide on the side Newton never came from.
      if (!(std::fabs(newton) > tolerance)) return std::clamp(x + newton, lo, hi);
      if (x + newton > lo && x + newton < hi && std::fabs(2.0 * newton) <= std::fabs(lastStep))
        next = x + newton;
    }
    lastStep = next - x;
    x = next;
    if (!(std::fabs(lastStep) > tolerance) || !(hi - lo > tolerance)) return x;
  }
  *converged = false;
  return x;
}

struct LineSolve {
  double s = 0.0;
  int iterations = 0;
  bool converged = true;
};

// The minimum of G on [lo, hi]; `start` seeds the Newton steps. An empty
// interval is not searched: s is `start` brought into it.
LineSolve minimiseOrderingLine(const OrderingLine& line, double lo, double hi, double start) {
  LineSolve out;
  if (!(hi - lo > 0.0)) {
    out.s = std::clamp(start, std::min(lo, hi), std::max(lo, hi));
    if (std::isnan(out.s)) out.s = start;
    return out;
  }
  auto g = [&](double s) { return line.gradient(s); };
  auto h = [&](double s) { return line.curvature(s); };
  auto gh = [&](double s, double* f, double* df) { line.gradientAndCurvature(s, f, df); };
  auto hhp = [&](double s, double* f, double* df) {
    *f = line.curvature(s);
    *df = line.curvatureSlope(s);
  };
  // sum m d^2 / f >= (sum m |d|)^2 / sum m f, and sum m f does not depend on s
  // when the fractions of each site keep their sum: a cheap proof of convexity.
  double sumMd = 0.0, sumAbs = 0.0, sumMf = 0.0;
  for (int k = 0; k < line.n; ++k) {
    sumMd += line.m[k] * line.d[k];
    sumAbs += line.m[k] * std::fabs(line.d[k]);
    sumMf += line.m[k] * line.a[k];
  }
  bool convexEverywhere = line.p2 >= 0.0 ||
                          (std::fabs(sumMd) <= 1e-12 * sumAbs && sumMf > 0.0 &&
                           2.0 * line.p2 + line.rt * sumAbs * sumAbs / sumMf >= 0.0);
  double a = lo, b = hi, sMin = 0.5 * (lo + hi);
  if (!convexEverywhere) {
    // The curvature is convex: its minimum is the root of its (increasing)
    // slope, whose own slope is 2 R T sum m d^4 / f^3 > 0.
    auto hphpp = [&](double s, double* f, double* df) {
      *f = line.curvatureSlope(s);
      double sum = 0.0;
      for (int k = 0; k < line.n; ++k) {
        const double x = line.fraction(k, s);
        const double d2 = line.d[k] * line.d[k];
        sum += 2.0 * line.m[k] * d2 * d2 / (x * x * x);
      }
      *df = line.rt * sum;
    };
    sMin = bracketedRoot(hphpp, lo, hi, start, &out.iterations, &out.converged);
    convexEverywhere = h(sMin) >= 0.0;
    if (!convexEverywhere) {
      // h < 0 on (a, b): G rises to a maximum there, with a minimum on each side.
      auto minus = [&](double s, double* f, double* df) {
        hhp(s, f, df);
        *f = -*f;
        *df = -*df;
      };
      a = bracketedRoot(minus, lo, sMin, 0.5 * (lo + sMin), &out.iterations, &out.converged);
      b = bracketedRoot(hhp, sMin, hi, 0.5 * (sMin + hi), &out.iterations, &out.converged);
    }
  }
  if (convexEverywhere) {
    out.s = bracketedRoot(gh, lo, hi, start, &out.iterations, &out.converged);
    return out;
  }
  double best = std::numeric_limits<double>::quiet_NaN();
  if (g(a) > 0.0) best = bracketedRoot(gh, lo, a, std::min(start, a), &out.iterations, &out.converged);
  if (g(b) < 0.0) {
    const double right = bracketedRoot(gh, b, hi, std::max(start, b), &out.iterations, &out.converged);
    if (std::isnan(best) || line.gibbs(right) < line.gibbs(best)) best = right;
  }
  out.s = std::isnan(best) ? sMin : best;
  return out;
}

// The exponents of each monomial slot (monomialSlot in reverse).
struct SlotExponents {
  int e[kMonomials][3] = {};
  constexpr SlotExponents() {
    int slot = 0;
    for (int a = 0; a < 5; ++a)
      for (int b = 0; a + b < 5; ++b)
        for (int c = 0; a + b + c < 5; ++c) {
          e[slot][0] = a;
          e[slot][1] = b;
          e[slot][2] = c;
          ++slot;
        }
  }
};
constexpr SlotExponents kSlotExponents;

// ---------------------------------------------------------------------------
// G at fixed r, T and P as a function of s alone: the polynomials collapsed
// onto s, and the site fractions that s moves (the others add a constant).

struct OrderingEnergy {
  struct Term {
    double c;
    int e[kMaxS];  // 0 for the variables beyond ns
  };
  // A coefficient times powers of s: the factors of exponent 0 (exactly 1)
  // left out, the others in the order of the variables, so that the product
  // rounds as the full one does.
  struct Product {
    double c;
    int n;
    int var[kMaxS], power[kMaxS];
    double at(const double (*pw)[5]) const {
      switch (n) {  // the products of the loop over the factors, written out
        case 0:
          return c;
        case 1:
          return c * pw[var[0]][power[0]];
        case 2:
          return c * pw[var[0]][power[0]] * pw[var[1]][power[1]];
        default:
          return c * pw[var[0]][power[0]] * pw[var[1]][power[1]] * pw[var[2]][power[2]];
      }
    }
  };
  // The terms of dG/ds_l and of d2G/ds_l ds_m, in the order of the terms.
  struct Piece {
    int l, m;
    Product p;
  };
  int ns = 0;
  Term terms[kMonomials];
  int count = 0;
  Product values[kMonomials];
  Piece firsts[kMonomials * kMaxS];
  Piece seconds[kMonomials * kMaxS * kMaxS];
  int nFirst = 0, nSecond = 0;
  int nmoved = 0;
  const Site* site[kMaxSites] = {};
  double rPart[kMaxSites] = {};  // c0 + c_r . r of each moved fraction
  // Its non-zero changes per unit s: val[k][i] along s_idx[k][i].
  int nnz[kMaxSites] = {};
  int idx[kMaxSites][kMaxS] = {};
  double val[kMaxSites][kMaxS] = {};
  double weight[kMaxSites] = {};  // R T w_k

  OrderingEnergy(const EnergyModel& m, double t, double p, const double* r) : ns(m.ns) {
    double coef[kMonomials] = {};
    m.polynomials.collapse(r, t, p - 1.0, coef);
    for (int slot = 0; slot < kMonomials; ++slot) {
      if (coef[slot] == 0.0) continue;
      const int* e = kSlotExponents.e[slot];
      terms[count++] = Term{coef[slot], {e[0], e[1], e[2]}};
    }
    for (int i = 0; i < count; ++i) {
      const Term& t = terms[i];
      values[i] = product(t.c, t.e);
      for (int l = 0; l < kMaxS; ++l) {
        if (t.e[l] == 0) continue;
        int e1[kMaxS];
        for (int n = 0; n < kMaxS; ++n) e1[n] = n == l ? t.e[n] - 1 : t.e[n];
        firsts[nFirst++] = Piece{l, 0, product(t.c * t.e[l], e1)};
        for (int n = 0; n < kMaxS; ++n) {
          if (e1[n] == 0) continue;
          int e2[kMaxS];
          for (int o = 0; o < kMaxS; ++o) e2[o] = t.e[o] - (o == l ? 1 : 0) - (o == n ? 1 : 0);
          seconds[nSecond++] = Piece{l, n, product(t.c * t.e[l] * e1[n], e2)};
        }
      }
    }
    double f[4] = {0.0, 0.0, 0.0, 0.0};
    if (m.sro != nullptr) m.sro(t, f);
    for (int k = 0; k < m.nsites; ++k) {
      const Site& s = m.site[k];
      if (!s.moved) continue;
      double sum = 0.0;
      for (int j = 0; j < m.nr; ++j) sum += s.c[j] * r[j];
      site[nmoved] = &s;
      rPart[nmoved] = s.c0 + sum;
      for (int l = 0; l < ns; ++l)
        if (s.c[m.nr + l] != 0.0) {
          idx[nmoved][nnz[nmoved]] = l;
          val[nmoved][nnz[nmoved]++] = s.c[m.nr + l];
        }
      weight[nmoved] = R * t * (s.alpha + s.beta * f[0]);
      ++nmoved;
    }
  }

  double raw(int k, const double* s) const {
    double x = rPart[k];
    for (int i = 0; i < nnz[k]; ++i) x += val[k][i] * s[idx[k][i]];
    return x;
  }

  // The moved fractions at s, clamped, with their logarithms: shared by the
  // value and the derivatives at one point.
  struct Sites {
    double x[kMaxSites];
    double lnx[kMaxSites];
  };
  void sites(const double* s, Sites& out) const {
    for (int k = 0; k < nmoved; ++k) {
      out.x[k] = clamped(*site[k], raw(k, s));
      out.lnx[k] = std::log(out.x[k]);
    }
  }

  double value(const double* s, const Sites& at) const {
    double pw[kMaxS][5];
    powers(s, pw);
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += values[i].at(pw);
    for (int k = 0; k < nmoved; ++k) sum += weight[k] * at.x[k] * at.lnx[k];
    return sum;
  }
  double value(const double* s) const {
    Sites at;
    sites(s, at);
    return value(s, at);
  }

  // dG/ds and d2G/ds2 over the active variables (zero elsewhere).
  void derivatives(const double* s, const Sites& at, const bool* active, double* g,
                   double h[kMaxS][kMaxS]) const {
    double pw[kMaxS][5];
    powers(s, pw);
    for (int l = 0; l < kMaxS; ++l) {
      g[l] = 0.0;
      for (int n = 0; n < kMaxS; ++n) h[l][n] = 0.0;
    }
    // Each entry sums its terms in the order of the terms, as when every
    // term was taken in turn.
    for (int i = 0; i < nFirst; ++i) g[firsts[i].l] += firsts[i].p.at(pw);
    for (int i = 0; i < nSecond; ++i) h[seconds[i].l][seconds[i].m] += seconds[i].p.at(pw);
    for (int k = 0; k < nmoved; ++k) {
      const double lg = weight[k] * (at.lnx[k] + 1.0), w = weight[k] / at.x[k];
      for (int i = 0; i < nnz[k]; ++i) {
        const int l = idx[k][i];
        g[l] += lg * val[k][i];
        for (int j = 0; j < nnz[k]; ++j) h[l][idx[k][j]] += w * val[k][i] * val[k][j];
      }
    }
    for (int l = 0; l < ns; ++l) {
      if (!active[l]) g[l] = 0.0;
      for (int n = 0; n < ns; ++n)
        if (!active[l] || !active[n]) h[l][n] = 0.0;
    }
  }

  // The largest share of the step ds that keeps every positive moved
  // fraction positive.
  double stepLimit(const double* s, const double* ds) const {
    double lambda = 1.0;
    for (int k = 0; k < nmoved; ++k) {
      const double x = raw(k, s);
      double change = 0.0;
      for (int i = 0; i < nnz[k]; ++i) change += val[k][i] * ds[idx[k][i]];
      if (change < 0.0 && x > 0.0 && x + lambda * change < 0.0) lambda = kToBoundary * x / -change;
    }
    return lambda;
  }

 private:
  static Product product(double c, const int* e) {
    Product p;
    p.c = c;
    p.n = 0;
    for (int v = 0; v < kMaxS; ++v)
      if (e[v] != 0) {
        p.var[p.n] = v;
        p.power[p.n++] = e[v];
      }
    return p;
  }
  // Powers 0 .. 4 of each s; 1 for the variables beyond ns.
  void powers(const double* s, double pw[kMaxS][5]) const {
    for (int l = 0; l < kMaxS; ++l) {
      const double v = l < ns ? s[l] : 1.0;
      pw[l][0] = 1.0;
      for (int k = 1; k < 5; ++k) pw[l][k] = pw[l][k - 1] * v;
    }
  }
};

// G along the one ordering variable of a line-solve model, less what does
// not depend on it.
OrderingLine lineOf(const EnergyModel& m, double t, double p, const double* r) {
  OrderingLine line;
  double coef[kMonomials] = {};
  m.polynomials.collapseInS(r, t, p - 1.0, coef);
  line.p1 = coef[monomialSlot(1, 0, 0)];
  line.p2 = coef[monomialSlot(2, 0, 0)];
  line.rt = R * t;
  for (int k = 0; k < m.nsites; ++k) {
    const Site& s = m.site[k];
    if (!s.moved) continue;
    double sum = 0.0;
    for (int j = 0; j < m.nr; ++j) sum += s.c[j] * r[j];
    line.a[line.n] = s.c0 + sum;
    line.d[line.n] = s.c[m.nr];
    line.m[line.n] = s.alpha;
    line.below[line.n] = s.below;
    line.floor[line.n] = s.floor;
    line.cap[line.n] = s.cap;
    ++line.n;
  }
  return line;
}

double largest(int n, const double* v) {
  double big = 0.0;
  for (int i = 0; i < n; ++i) big = std::max(big, std::fabs(v[i]));
  return big;
}

// A descent direction: the Newton step where G is convex in the active
// variables, else the step of the Hessian shifted until it is.
bool descentStep(int ns, const double h[kMaxS][kMaxS], const bool* active, const double* g, double* ds) {
  double minusG[kMaxS];
  for (int l = 0; l < ns; ++l) minusG[l] = -g[l];
  if (choleskySolve(ns, h, active, minusG, ds)) return true;
  double shift = 0.0, scale = 0.0;
  for (int i = 0; i < ns; ++i) {
    if (!active[i]) continue;
    double off = 0.0;
    for (int j = 0; j < ns; ++j)
      if (j != i && active[j]) off += std::fabs(h[i][j]);
    shift = std::max(shift, off - h[i][i]);
    scale = std::max(scale, std::fabs(h[i][i]));
  }
  shift += 1e-6 * scale + DBL_MIN;
  double shifted[kMaxS][kMaxS];
  for (int tries = 0; tries < 64; ++tries) {
    for (int i = 0; i < ns; ++i)
      for (int j = 0; j < ns; ++j) shifted[i][j] = h[i][j] + (i == j ? shift : 0.0);
    if (choleskySolve(ns, shifted, active, minusG, ds)) return false;
    shift *= 2.0;
  }
  for (int l = 0; l < ns; ++l) ds[l] = 0.0;
  return false;
}

// Damped Newton on G in the free variables from s: descent directions, steps
// kept inside the site-fraction bounds and, away from the quadratic region,
// an Armijo decrease of G. It ends at a minimum, never at a bound it ran into.
// Returns G there.
double descend(const OrderingEnergy& energy, double rt, const bool* active, double* s, int* iterations,
               bool* converged) {
  const int ns = energy.ns;
  OrderingEnergy::Sites at, trialAt;
  energy.sites(s, at);
  double g[kMaxS], h[kMaxS][kMaxS];
  bool done = false;
  bool known = false;  // gAt is G at s: the trial the line search took
  double gAt = 0.0;
  for (int it = 0;; ++it) {
    energy.derivatives(s, at, active, g, h);
    double ds[kMaxS] = {};
    const bool convex = descentStep(ns, h, active, g, ds);
    const double full = largest(ns, ds);
    if (convex && !(full > kStepTolerance)) {
      done = full == full;
      break;
    }
    if (it >= kMaxIterations) break;
    double lambda = energy.stepLimit(s, ds);
    double slope = 0.0;
    for (int l = 0; l < ns; ++l) slope += g[l] * ds[l];
    double trial[kMaxS] = {};
    bool evaluated = false;  // trialAt belongs to trial
    double gTrial = 0.0;
    if (slope < 0.0) {
      const double g0 = known ? gAt : energy.value(s, at);
      const double noise = 1e-13 * (std::fabs(g0) + rt);
      for (int halving = 0; halving < 60; ++halving) {
        for (int l = 0; l < ns; ++l) trial[l] = s[l] + lambda * ds[l];
        energy.sites(trial, trialAt);
        evaluated = true;
        gTrial = energy.value(trial, trialAt);
        if (gTrial <= g0 + 1e-4 * lambda * slope + noise) break;
        lambda *= 0.5;
        evaluated = false;
      }
    }
    if (!(lambda * full > kStepTolerance)) break;
    for (int l = 0; l < ns; ++l) s[l] += lambda * ds[l];
    if (evaluated) at = trialAt;
    else energy.sites(s, at);
    known = evaluated;
    gAt = gTrial;
    ++*iterations;
  }
  *converged = *converged && done;
  return known ? gAt : energy.value(s, at);
}

// The default start: each s_l from 0.9 r[owner[l]], fixed at 0 where that
// composition variable leaves it no room.
int ownerStarts(const EnergyModel& m, const double* r, Freedom* freedom, double (*starts)[kMaxS]) {
  for (int l = 0; l < m.ns; ++l) {
    const bool room = r[m.owner[l]] > kAbsent;
    freedom[l] = room ? Freedom::kFree : Freedom::kFixed;
    starts[0][l] = room ? 0.9 * r[m.owner[l]] : 0.0;
  }
  return 1;
}

}  // namespace

void solve(const EnergyModel& m, OrderingState& st, double t, double p, const double* r, bool reuse) {
  if (reuse && t == st.t && p == st.p) {
    bool same = true;
    for (int j = 0; j < m.nr; ++j) same = same && r[j] == st.r[j];
    if (same) return;
  }
  const int ns = m.ns;
  Freedom freedom[kMaxS] = {};
  double starts[kMaxStarts][kMaxS] = {};
  const int count = m.starts != nullptr ? m.starts(t, r, freedom, starts) : ownerStarts(m, r, freedom, starts);
  double s[kMaxS] = {};
  bool active[kMaxS] = {};
  int nfree = 0;
  for (int l = 0; l < ns; ++l) {
    s[l] = starts[0][l];
    active[l] = freedom[l] == Freedom::kFree;
    nfree += active[l] ? 1 : 0;
  }
  int iterations = 0;
  bool converged = true;
  if (nfree > 0 && m.lineSolve) {
    const OrderingLine line = lineOf(m, t, p, r);
    double lo, hi;
    line.interval(&lo, &hi);
    const LineSolve result = minimiseOrderingLine(line, lo, hi, s[0]);
    s[0] = result.s;
    iterations = result.iterations;
    converged = result.converged;
  } else if (nfree > 0) {
    const double rt = R * t;
    const OrderingEnergy energy(m, t, p, r);
    {
      double bestG = std::numeric_limits<double>::infinity();
      double best[kMaxS] = {};
      for (int k = 0; k < std::max(count, 1); ++k) {
        double trial[kMaxS];
        for (int l = 0; l < ns; ++l) trial[l] = active[l] ? starts[k][l] : s[l];
        const double g = descend(energy, rt, active, trial, &iterations, &converged);
        if (k == 0 || g < bestG) {
          bestG = g;
          for (int l = 0; l < ns; ++l) best[l] = trial[l];
        }
      }
      for (int l = 0; l < ns; ++l) s[l] = best[l];
      if (m.evenInS) {
        // Across a first-order transition the ordered minimum found may lie
        // above the disordered state. And a descent that ends within rounding
        // of s = 0 has found the disordered state itself: it is taken exactly,
        // so that its derivatives are the exact zeros of a symmetric state
        // rather than rounding noise.
        const double zero[kMaxS] = {};
        double scale = 0.0, size = 0.0;
        for (int l = 0; l < ns; ++l) {
          scale = std::max(scale, std::fabs(r[m.owner[l]]));
          size = std::max(size, std::fabs(s[l]));
        }
        if (size <= kDisordered * scale || energy.value(zero) <= bestG) {
          for (int l = 0; l < ns; ++l) s[l] = 0.0;
          converged = true;
        }
      }
    }
  }
  for (int l = 0; l < kMaxS; ++l) {
    st.s[l] = l < ns ? s[l] : 0.0;
    st.freedom[l] = l < ns ? freedom[l] : Freedom::kFixed;
  }
  for (int j = 0; j < kMaxR; ++j) st.r[j] = j < m.nr ? r[j] : 0.0;
  st.t = t;
  st.p = p;
  st.iterations = iterations;
  st.converged = converged;
  st.have = 0;
  ++st.solves;
}

// ---------------------------------------------------------------------------
// The factor of d2G/ds2

void OrderingFactor::factor(const double (&h)[kMaxS][kMaxS], const bool (&in)[kMaxS]) {
  nf = 0;
  for (int i = 0; i < kMaxS; ++i)
    if (in[i]) idx[nf++] = i;
  for (int i = 0; i < nf; ++i) {
    const double d = h[idx[i]][idx[i]];
    scale[i] = d > 0.0 && std::isfinite(d) ? 1.0 / std::sqrt(d) : 1.0;
  }
  for (int i = 0; i < nf; ++i)
    for (int j = 0; j < nf; ++j) lu[i][j] = h[idx[i]][idx[j]] * scale[i] * scale[j];
  for (int i = 0; i < nf; ++i) perm[i] = i;
  for (int k = 0; k < nf; ++k) {
    int pivot = k;
    for (int i = k + 1; i < nf; ++i)
      if (std::fabs(lu[i][k]) > std::fabs(lu[pivot][k])) pivot = i;
    if (pivot != k) {
      for (int j = 0; j < nf; ++j) std::swap(lu[k][j], lu[pivot][j]);
      std::swap(perm[k], perm[pivot]);
    }
    if (lu[k][k] == 0.0) continue;
    for (int i = k + 1; i < nf; ++i) {
      lu[i][k] /= lu[k][k];
      for (int j = k + 1; j < nf; ++j) lu[i][j] -= lu[i][k] * lu[k][j];
    }
  }
}

void OrderingFactor::solve(const double* b, double* x, int ns) const {
  double y[kMaxS] = {};
  for (int i = 0; i < nf; ++i) y[i] = b[idx[perm[i]]] * scale[perm[i]];
  for (int i = 0; i < nf; ++i)
    for (int j = 0; j < i; ++j) y[i] -= lu[i][j] * y[j];
  for (int i = nf - 1; i >= 0; --i) {
    for (int j = i + 1; j < nf; ++j) y[i] -= lu[i][j] * y[j];
    y[i] = lu[i][i] != 0.0 ? y[i] / lu[i][i] : 0.0;
  }
  for (int i = 0; i < ns; ++i) x[i] = 0.0;
  for (int i = 0; i < nf; ++i) x[idx[i]] = y[i] * scale[i];
}

}  // namespace orv::ordered
