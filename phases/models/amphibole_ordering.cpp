// The M13-M2-M4 Fe-Mg ordering of the amphibole models: the ordering solve,
// its derivatives and the mixing properties along the ordering equilibrium.
#include "phases/models/amphibole_ordering.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace orv::amphibole_sites {

namespace {

constexpr double R = kGasConstant;
constexpr double EPS = DBL_EPSILON;
constexpr double kStepTolerance = 10.0 * DBL_EPSILON;
// A share of the M sites (iron, magnesium, or the room calcium leaves on M4)
// at or below this counts as empty: the fractions it bounds are fixed.
constexpr double kAbsentTolerance = 10.0 * DBL_EPSILON;
constexpr int kMaxIterations = 200;
// Steps stop short of a site-fraction bound, so an iterate never lands on it.
constexpr double kBoundaryFraction = 0.99;

constexpr double kMultiplicity[NX] = {3, 3, 2, 2, 2, 2, 2};
constexpr double kConstant[NX] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.0};
// d X / d (r0, r1, t0, t1): the s-slopes of the iron fractions (M13 (-4, 2)/7,
// M2 (3, -5)/7, M4 (3, 2)/7) projected on u = (3, 2)/sqrt(13) and
// w = (2, -3)/sqrt(13), in units of 1/(7 sqrt(13)).
constexpr double K = 0.03962144258751637;  // 1/(7 sqrt(13))
constexpr double kSlope[NX][NZ] = {
    {0.5, 0.0, -8.0 * K, -14.0 * K},   // Fe M13
    {-0.5, 0.0, 8.0 * K, 14.0 * K},    // Mg M13
    {0.5, 0.0, -1.0 * K, 21.0 * K},    // Fe M2
    {-0.5, 0.0, 1.0 * K, -21.0 * K},   // Mg M2
    {0.5, 0.0, 13.0 * K, 0.0},         // Fe M4
    {-0.5, -1.0, -13.0 * K, 0.0},      // Mg M4
    {0.0, 1.0, 0.0, 0.0},              // Ca M4
};
constexpr double kRoot13 = 3.605551275463989;  // sqrt(13)
// s = Q t, Q = [u w].
constexpr double kQ[2][2] = {{3.0 / kRoot13, 2.0 / kRoot13}, {2.0 / kRoot13, -3.0 / kRoot13}};

void toS(const double* t, double* s) {
  s[0] = kQ[0][0] * t[0] + kQ[0][1] * t[1];
  s[1] = kQ[1][0] * t[0] + kQ[1][1] * t[1];
}
void toT(const double* s, double* t) {  // Q is orthogonal and symmetric
  t[0] = kQ[0][0] * s[0] + kQ[1][0] * s[1];
  t[1] = kQ[0][1] * s[0] + kQ[1][1] * s[1];
}

void quadGradient(const Quadratic& q, const double* z, double* grad) {
  for (int a = 0; a < NZ; ++a) grad[a] = q.slope(z, a);
}

double bilinear(const double m[NZ][NZ], const double* a, const double* b) {
  double sum = 0.0;
  for (int i = 0; i < NZ; ++i)
    for (int j = 0; j < NZ; ++j) sum += a[i] * m[i][j] * b[j];
  return sum;
}

void rawSites(const double* z, double* raw) {
  for (int k = 0; k < NX; ++k) {
    double x = kConstant[k];
    for (int a = 0; a < NZ; ++a) x += kSlope[k][a] * z[a];
    raw[k] = x;
  }
}

void evalPoint(const Model& m, double t, double p, const double* z, Point& pt) {
  pt.t = t;
  pt.p = p;
  pt.rt = R * t;
  pt.model = &m;
  for (int a = 0; a < NZ; ++a) pt.z[a] = z[a];
  rawSites(z, pt.raw);
  for (int k = 0; k < NX; ++k) {
    const double x = pt.raw[k] <= EPS ? EPS : pt.raw[k];
    pt.x[k] = x;
    pt.lnx[k] = std::log(x);
    pt.inv[k] = 1.0 / x;
  }
  const double dp = p - 1.0;
  double gh[NZ], gs[NZ], gv[NZ];
  quadGradient(m.h, z, gh);
  quadGradient(m.s, z, gs);
  quadGradient(m.v, z, gv);
  for (int a = 0; a < NZ; ++a) {
    pt.qGrad[a] = gh[a] - t * gs[a] + dp * gv[a];
    for (int b = 0; b < NZ; ++b) pt.qHess[a][b] = m.h.hess[a][b] - t * m.s.hess[a][b] + dp * m.v.hess[a][b];
  }
  pt.q = m.h.value(z) - t * m.s.value(z) + dp * m.v.value(z);
}

double sumXlnX(const Point& pt) {
  double sum = 0.0;
  for (int k = 0; k < NX; ++k) sum += kMultiplicity[k] * pt.x[k] * pt.lnx[k];
  return sum;
}

double gibbsValue(const Point& pt) { return pt.q + pt.rt * sumXlnX(pt); }

// G alone, for the line search.
double gibbsOnly(const Model& m, double t, double p, const double* z) {
  double raw[NX];
  rawSites(z, raw);
  double sum = 0.0;
  for (int k = 0; k < NX; ++k) {
    const double x = raw[k] <= EPS ? EPS : raw[k];
    sum += kMultiplicity[k] * x * std::log(x);
  }
  return m.h.value(z) - t * m.s.value(z) + (p - 1.0) * m.v.value(z) + R * t * sum;
}

// ---------------------------------------------------------------------------
// Directions in (z, T, P) and the contractions of G's derivative tensors.

struct Dir {
  double z[NZ] = {};
  double dT = 0.0, dP = 0.0;
};

void siteChange(const double* z, double* u) {
  for (int k = 0; k < NX; ++k) {
    double sum = 0.0;
    for (int a = 0; a < NZ; ++a) sum += kSlope[k][a] * z[a];
    u[k] = sum;
  }
}

// dG/dT and dG/dP differentiated once more along w's z-part.
double tCross(const Point& pt, const Dir& w, const double* u) {
  double gs[NZ];
  quadGradient(pt.model->s, pt.z, gs);
  double sum = 0.0, conf = 0.0;
  for (int a = 0; a < NZ; ++a) sum -= gs[a] * w.z[a];
  for (int k = 0; k < NX; ++k) conf += kMultiplicity[k] * u[k] * pt.lnx[k];
  return sum + R * conf;
}
double pCross(const Point& pt, const Dir& w) {
  double gv[NZ];
  quadGradient(pt.model->v, pt.z, gv);
  double sum = 0.0;
  for (int a = 0; a < NZ; ++a) sum += gv[a] * w.z[a];
  return sum;
}

// First derivative of G along w (partial: ordering parts of w count as any
// other variable).
double first(const Point& pt, const Dir& w) {
  double u[NX];
  siteChange(w.z, u);
  double sum = 0.0, conf = 0.0;
  for (int a = 0; a < NZ; ++a) sum += pt.qGrad[a] * w.z[a];
  for (int k = 0; k < NX; ++k) conf += kMultiplicity[k] * u[k] * pt.lnx[k];
  sum += pt.rt * conf;
  if (w.dT != 0.0) sum += w.dT * (-pt.model->s.value(pt.z) + R * sumXlnX(pt));
  if (w.dP != 0.0) sum += w.dP * pt.model->v.value(pt.z);
  return sum;
}

// The second derivative tensor of G applied to a and b. G is linear in T and
// P, so the T-T, T-P and P-P entries vanish.
double second(const Point& pt, const Dir& a, const Dir& b) {
  double ua[NX], ub[NX];
  siteChange(a.z, ua);
  siteChange(b.z, ub);
  double conf = 0.0;
  for (int k = 0; k < NX; ++k) conf += kMultiplicity[k] * ua[k] * ub[k] * pt.inv[k];
  double sum = bilinear(pt.qHess, a.z, b.z) + pt.rt * conf;
  if (a.dT != 0.0) sum += a.dT * tCross(pt, b, ub);
  if (b.dT != 0.0) sum += b.dT * tCross(pt, a, ua);
  if (a.dP != 0.0) sum += a.dP * pCross(pt, b);
  if (b.dP != 0.0) sum += b.dP * pCross(pt, a);
  return sum;
}

// The third derivative tensor of G applied to a, b and c. The energy
// quadratics contribute only through their T and P coefficients.
double third(const Point& pt, const Dir& a, const Dir& b, const Dir& c) {
  double ua[NX], ub[NX], uc[NX];
  siteChange(a.z, ua);
  siteChange(b.z, ub);
  siteChange(c.z, uc);
  double conf = 0.0;
  for (int k = 0; k < NX; ++k) conf += kMultiplicity[k] * ua[k] * ub[k] * uc[k] * pt.inv[k] * pt.inv[k];
  double sum = -pt.rt * conf;
  const Model& m = *pt.model;
  auto tPair = [&](const Dir& x, const Dir& y, const double* ux, const double* uy) {
    double inv = 0.0;
    for (int k = 0; k < NX; ++k) inv += kMultiplicity[k] * ux[k] * uy[k] * pt.inv[k];
    return -bilinear(m.s.hess, x.z, y.z) + R * inv;
  };
  if (a.dT != 0.0) sum += a.dT * tPair(b, c, ub, uc);
  if (b.dT != 0.0) sum += b.dT * tPair(a, c, ua, uc);
  if (c.dT != 0.0) sum += c.dT * tPair(a, b, ua, ub);
  if (a.dP != 0.0) sum += a.dP * bilinear(m.v.hess, b.z, c.z);
  if (b.dP != 0.0) sum += b.dP * bilinear(m.v.hess, a.z, c.z);
  if (c.dP != 0.0) sum += c.dP * bilinear(m.v.hess, a.z, b.z);
  return sum;
}

Dir orderingAxis(int i) {
  Dir d;
  d.z[2 + i] = 1.0;
  return d;
}

// The direction of parameter q without the ordering response.
Dir parameterAxis(int q) {
  Dir d;
  if (q < 2) d.z[q] = 1.0;
  if (q == QT) d.dT = 1.0;
  if (q == QP) d.dP = 1.0;
  return d;
}

// ---------------------------------------------------------------------------
// 2 x 2 symmetric solves: symmetric diagonal scaling, then the eigenvectors.

void factorise(const double h[2][2], Factor2& f) {
  for (int i = 0; i < 2; ++i) f.scale[i] = h[i][i] != 0.0 ? 1.0 / std::sqrt(std::fabs(h[i][i])) : 1.0;
  const double a = h[0][0] * f.scale[0] * f.scale[0];
  const double b = h[0][1] * f.scale[0] * f.scale[1];
  const double c = h[1][1] * f.scale[1] * f.scale[1];
  if (b == 0.0) {
    f.val[0] = a;
    f.val[1] = c;
    f.vec[0][0] = f.vec[1][1] = 1.0;
    f.vec[0][1] = f.vec[1][0] = 0.0;
    return;
  }
  const double theta = 0.5 * std::atan2(2.0 * b, a - c);
  const double cs = std::cos(theta), sn = std::sin(theta);
  f.val[0] = a * cs * cs + 2.0 * b * cs * sn + c * sn * sn;
  f.val[1] = a * sn * sn - 2.0 * b * cs * sn + c * cs * cs;
  f.vec[0][0] = cs;
  f.vec[1][0] = sn;
  f.vec[0][1] = -sn;
  f.vec[1][1] = cs;
}

// x solving H x = b. `newton` replaces every eigenvalue by a positive one (a
// descent direction where G is not convex); otherwise eigenvalues that
// vanish against the largest are skipped (least squares).
void solve2(const Factor2& f, const double* b, bool newton, double* x) {
  const double largest = std::max(std::fabs(f.val[0]), std::fabs(f.val[1]));
  double rhs[2] = {b[0] * f.scale[0], b[1] * f.scale[1]};
  double coef[2];
  for (int j = 0; j < 2; ++j) {
    const double c = f.vec[0][j] * rhs[0] + f.vec[1][j] * rhs[1];
    double lambda = f.val[j];
    if (newton) {
      lambda = std::max(std::fabs(lambda), 1e-10 * largest);
    } else if (!(std::fabs(lambda) > 1e-14 * largest)) {
      coef[j] = 0.0;
      continue;
    }
    coef[j] = lambda != 0.0 ? c / lambda : 0.0;
  }
  for (int i = 0; i < 2; ++i) x[i] = f.scale[i] * (f.vec[i][0] * coef[0] + f.vec[i][1] * coef[1]);
}

void orderingGradient(const Point& pt, double* g) {
  for (int i = 0; i < 2; ++i) g[i] = first(pt, orderingAxis(i));
}

void orderingHessian(const Point& pt, double h[2][2]) {
  for (int i = 0; i < 2; ++i)
    for (int j = i; j < 2; ++j) h[i][j] = h[j][i] = second(pt, orderingAxis(i), orderingAxis(j));
}

// Free directions of the ordering: none when iron or magnesium is absent (the
// site fractions are then fixed), only w when calcium fills M4.
int freeDirections(const double* r) {
  const double a = (1.0 + r[0]) / 2.0;
  const double mg = 1.0 - a - 2.0 * r[1] / 7.0;
  if (!(a > kAbsentTolerance) || !(mg > kAbsentTolerance)) return 0;
  if (!(1.0 - r[1] > kAbsentTolerance)) return 1;
  return 2;
}

// The largest share of the step d (in t) that keeps every present Fe and Mg
// fraction strictly positive.
double stepLimit(const Point& pt, const double* d) {
  Dir w;
  w.z[2] = d[0];
  w.z[3] = d[1];
  double u[NX];
  siteChange(w.z, u);
  double lambda = 1.0;
  for (int k = 0; k < CA_M4; ++k)
    if (u[k] < 0.0 && pt.raw[k] > 0.0 && pt.raw[k] + lambda * u[k] < 0.0)
      lambda = kBoundaryFraction * pt.raw[k] / -u[k];
  return lambda;
}

// Damped Newton from the state in which Fe/(Fe + Mg) is the same on every
// site set: descent directions from the positive-definite form of the
// Hessian, steps kept inside the site-fraction bounds and, away from the
// quadratic region, an Armijo decrease of G. It ends at a minimum of G, at
// the point where its last Hessian was formed.
void solveOrdering(const Model& m, OrderingCache& c, double t, double p, const double* r) {
  const double a = (1.0 + r[0]) / 2.0;
  const double start = -a * r[1] / (1.0 - 2.0 * r[1] / 7.0);
  const double sStart[2] = {start, start};
  double tt[2];
  toT(sStart, tt);
  const int nFree = freeDirections(r);
  Point pt;
  double g[2], h[2][2];
  int it = 0;
  for (;;) {
    const double z[NZ] = {r[0], r[1], tt[0], tt[1]};
    evalPoint(m, t, p, z, pt);
    orderingHessian(pt, h);
    factorise(h, c.factor);
    if (nFree == 0 || it >= kMaxIterations) break;
    orderingGradient(pt, g);
    double d[2] = {0.0, 0.0};
    if (nFree == 2) {
      const double minus[2] = {-g[0], -g[1]};
      solve2(c.factor, minus, true, d);
    } else if (h[1][1] != 0.0) {
      d[1] = -g[1] / std::fabs(h[1][1]);
    }
    ++it;
    double ds[2];
    toS(d, ds);
    const double size = std::max(std::fabs(ds[0]), std::fabs(ds[1]));
    if (!(size > kStepTolerance)) break;
    double lambda = stepLimit(pt, d);
    const double slope = g[0] * d[0] + g[1] * d[1];
    const double g0 = gibbsValue(pt);
    if (-slope > 1e-9 * (1.0 + std::fabs(g0))) {
      for (int halving = 0; halving < 60; ++halving) {
        const double trial[NZ] = {r[0], r[1], tt[0] + lambda * d[0], tt[1] + lambda * d[1]};
        if (gibbsOnly(m, t, p, trial) <= g0 + 1e-4 * lambda * slope) break;
        lambda *= 0.5;
      }
    }
    if (!(lambda * size > kStepTolerance)) break;
    tt[0] += lambda * d[0];
    tt[1] += lambda * d[1];
  }
  c.tOrder[0] = tt[0];
  c.tOrder[1] = tt[1];
  toS(tt, c.s);
  c.point = pt;
  c.t = t;
  c.p = p;
  c.r[0] = r[0];
  c.r[1] = r[1];
  c.haveFirst = c.haveSecond = false;
  c.iterations = it;
  ++c.solves;
}

Dir orderedDirection(const OrderingCache& c, int q) {
  Dir d = parameterAxis(q);
  d.z[2] = c.d1[q][0];
  d.z[3] = c.d1[q][1];
  return d;
}

void ensureFirst(OrderingCache& c) {
  if (c.haveFirst) return;
  for (int q = 0; q < NQ; ++q) {
    const Dir e = parameterAxis(q);
    const double b[2] = {-second(c.point, orderingAxis(0), e), -second(c.point, orderingAxis(1), e)};
    solve2(c.factor, b, false, c.d1[q]);
  }
  c.haveFirst = true;
}

void ensureSecond(OrderingCache& c) {
  if (c.haveSecond) return;
  ensureFirst(c);
  Dir w[NQ];
  for (int q = 0; q < NQ; ++q) w[q] = orderedDirection(c, q);
  for (int q = 0; q < NQ; ++q)
    for (int q2 = q; q2 < NQ; ++q2) {
      const double b[2] = {-third(c.point, orderingAxis(0), w[q], w[q2]),
                           -third(c.point, orderingAxis(1), w[q], w[q2])};
      solve2(c.factor, b, false, c.d2[q][q2]);
      c.d2[q2][q][0] = c.d2[q][q2][0];
      c.d2[q2][q][1] = c.d2[q][q2][1];
    }
  c.haveSecond = true;
}

bool cacheHit(const OrderingCache& c, double t, double p, const double* r) {
  return t == c.t && p == c.p && r[0] == c.r[0] && r[1] == c.r[1];
}

// Parameter q of the reduced G (r first, then T, P) as the solve numbers it.
int parameterIndex(int nr, int q) { return q < nr ? q : (q == nr ? QT : QP); }

double toSComponent(const double* dt, int l) { return kQ[l][0] * dt[0] + kQ[l][1] * dt[1]; }

// G along the equilibrium from the solved state: the first derivatives are
// the partial ones (dG/ds = 0), the second and third the contractions of G's
// tensors with the ordered directions. Terms in d2s drop out of the third:
// they multiply dG/ds differentiated along an ordered direction, which is 0.
template <int NR>
void reduce(OrderingCache& c, int level, ReducedGibbs<NR, 2>& e) {
  constexpr int NP = NR + 2;
  const Point& pt = c.point;
  const Model& m = *pt.model;
  e.level = level;
  e.nIsolated = 0;
  e.isolated = nullptr;
  e.g = gibbsValue(pt);
  e.h = m.h.value(pt.z) + (pt.p - 1.0) * m.v.value(pt.z);
  for (int a = 0; a < NP; ++a) e.g1[a] = first(pt, parameterAxis(parameterIndex(NR, a)));
  if (level < 2) return;
  ensureFirst(c);
  Dir w[NP];
  for (int a = 0; a < NP; ++a) {
    const int q = parameterIndex(NR, a);
    w[a] = orderedDirection(c, q);
    for (int l = 0; l < 2; ++l) e.ds[l][a] = toSComponent(c.d1[q], l);
  }
  for (int a = 0; a < NP; ++a)
    for (int b = a; b < NP; ++b) e.g2[a][b] = e.g2[b][a] = second(pt, w[a], w[b]);
  for (int a = 0; a < NR; ++a)
    for (int b = 0; b < NR; ++b) e.g2Regular[a][b] = e.g2[a][b];
  if (level < 3) return;
  ensureSecond(c);
  for (int a = 0; a < NP; ++a)
    for (int b = a; b < NP; ++b) {
      const int qa = parameterIndex(NR, a), qb = parameterIndex(NR, b);
      for (int l = 0; l < 2; ++l) e.d2s[l][a][b] = e.d2s[l][b][a] = toSComponent(c.d2[qa][qb], l);
      for (int k = b; k < NP; ++k) {
        const double v = third(pt, w[a], w[b], w[k]);
        e.g3[a][b][k] = e.g3[a][k][b] = e.g3[b][a][k] = v;
        e.g3[b][k][a] = e.g3[k][a][b] = e.g3[k][b][a] = v;
      }
    }
}

}  // namespace

Model makeModel(const SiteEnergies& e) {
  // z = T z', z' = (r0, r1, t0, t1).
  double tr[NZ][NZ] = {};
  tr[0][0] = tr[1][1] = 1.0;
  tr[2][2] = kQ[0][0];
  tr[2][3] = kQ[0][1];
  tr[3][2] = kQ[1][0];
  tr[3][3] = kQ[1][1];
  auto convert = [&](const Quadratic& q) {
    Quadratic out;
    out.c0 = q.c0;
    for (int a = 0; a < NZ; ++a) {
      double sum = 0.0;
      for (int b = 0; b < NZ; ++b) sum += tr[b][a] * q.lin[b];
      out.lin[a] = sum;
    }
    for (int a = 0; a < NZ; ++a)
      for (int b = 0; b < NZ; ++b) {
        double sum = 0.0;
        for (int i = 0; i < NZ; ++i)
          for (int j = 0; j < NZ; ++j) sum += tr[i][a] * q.hess[i][j] * tr[j][b];
        out.hess[a][b] = sum;
      }
    return out;
  };
  return {convert(e.h), convert(e.s), convert(e.v)};
}

template <int NR>
const ReducedGibbs<NR, 2>& equilibrium(const Model& m, ReducedCache<NR>& c, double t, double p, const double* r,
                                       int level) {
  const double rr[2] = {r[0], NR > 1 ? r[1] : 0.0};
  if (!cacheHit(c, t, p, rr)) {
    solveOrdering(m, c, t, p, rr);
    c.level = 0;
  }
  if (c.level < level) {
    reduce(c, level, c.reduced);
    c.level = level;
  }
  return c.reduced;
}

template const ReducedGibbs<1, 2>& equilibrium<1>(const Model&, ReducedCache<1>&, double, double, const double*, int);
template const ReducedGibbs<2, 2>& equilibrium<2>(const Model&, ReducedCache<2>&, double, double, const double*, int);

double gibbsAt(const Model& m, double t, double p, const double* r, const double* s) {
  double tt[2];
  toT(s, tt);
  const double z[NZ] = {r[0], r[1], tt[0], tt[1]};
  double raw[NX];
  rawSites(z, raw);
  for (double x : raw)
    if (x < -1e-14) return std::numeric_limits<double>::infinity();
  return gibbsOnly(m, t, p, z);
}

}  // namespace orv::amphibole_sites
