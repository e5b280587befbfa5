// Energy, ordering solve and mixing operations of the polynomial-plus-sites
// solution models (see the header).
//
// Totals along the ordering equilibrium: with V_q = e_q + sum_l (ds_l/dq) f_l
// the direction in (z, T, P) of a parameter q (r_j, T or P) with s following,
// the total derivatives of G(s(q), q) are
//   dG/dq = G'[e_q],  d2G/dq dq' = G''[V_q, V_q'],  d3G = G'''[V_q, V_q', V_q''],
// exact wherever dG/ds = 0 (the terms that carry dG/ds, and with it every
// second derivative of s, drop out). The derivatives of s themselves solve
//   (-H) ds/dq = G''[f, e_q]  and  (-H) d2s/dq dq' = G'''[f, V_q, V_q'],
// H = d2G/ds2, with the inverse the solve keeps.
#include "phases/common/ordered_solution.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "core/constants.h"
#include "core/tables.h"
#include "phases/common/phase_contract.h"

namespace orv::ordered {

namespace {

constexpr double R = kGasConstant;
constexpr double kFloor = DBL_EPSILON;
constexpr double kStepTolerance = 10.0 * DBL_EPSILON;
// A composition variable at or below this leaves its ordering variable no
// room: it is held at 0.
constexpr double kAbsent = 10.0 * DBL_EPSILON;
constexpr int kMaxIterations = 100;
// A step stops short of a site-fraction bound by this share of the distance,
// so no iterate lands on a bound it merely ran into.
constexpr double kToBoundary = 0.99;
// An ordering state this close to s = 0, relative to the cations it orders,
// is the disordered state (only within about 1e-16 of a critical temperature
// does a genuine order parameter stay this small).
constexpr double kDisordered = 1e-8;

}  // namespace

// ---------------------------------------------------------------------------
// Polynomial

Polynomial::Polynomial(double constant) {
  if (constant != 0.0) terms_.push_back(Term{constant, 0, {0, 0, 0, 0}});
}

Polynomial Polynomial::variable(int index) {
  Polynomial p;
  p.terms_.push_back(Term{1.0, 1, {index, 0, 0, 0}});
  return p;
}

void Polynomial::add(const Term& t) {
  if (t.c == 0.0) return;
  for (Term& u : terms_) {
    if (u.degree != t.degree) continue;
    bool same = true;
    for (int k = 0; k < std::min(t.degree, 4); ++k) same = same && u.var[k] == t.var[k];
    if (same) {
      u.c += t.c;
      return;
    }
  }
  terms_.push_back(t);
}

Polynomial Polynomial::operator+(const Polynomial& other) const {
  Polynomial out = *this;
  for (const Term& t : other.terms_) out.add(t);
  return out;
}

Polynomial Polynomial::operator-(const Polynomial& other) const { return *this + (-1.0) * other; }

Polynomial Polynomial::operator*(const Polynomial& other) const {
  Polynomial out;
  for (const Term& a : terms_)
    for (const Term& b : other.terms_) {
      Term t;
      t.c = a.c * b.c;
      t.degree = a.degree + b.degree;
      if (t.degree > 4) {
        // Beyond what the evaluation handles: the term evaluates to NaN.
        t.degree = 5;
        out.terms_.push_back(t);
        continue;
      }
      for (int k = 0; k < a.degree; ++k) t.var[k] = a.var[k];
      for (int k = 0; k < b.degree; ++k) t.var[a.degree + k] = b.var[k];
      for (int i = 1; i < t.degree; ++i)  // ascending, so equal monomials compare equal
        for (int j = i; j > 0 && t.var[j - 1] > t.var[j]; --j) std::swap(t.var[j - 1], t.var[j]);
      out.add(t);
    }
  return out;
}

Polynomial operator*(double c, const Polynomial& p) {
  Polynomial out;
  for (Polynomial::Term t : p.terms_) {
    t.c *= c;
    out.add(t);
  }
  return out;
}

double Polynomial::value(const double* z) const {
  double sum = 0.0;
  for (const Term& t : terms_) {
    if (t.degree > 4) return std::numeric_limits<double>::quiet_NaN();
    double v = t.c;
    for (int k = 0; k < t.degree; ++k) v *= z[t.var[k]];
    sum += v;
  }
  return sum;
}

void Polynomial::collapse(const double* r, int nr, double weight, double (*out)[5][5]) const {
  for (const Term& t : terms_) {
    double c = t.degree > 4 ? std::numeric_limits<double>::quiet_NaN() : weight * t.c;
    int e[3] = {0, 0, 0};
    for (int k = 0; k < std::min(t.degree, 4); ++k) {
      if (t.var[k] < nr) c *= r[t.var[k]];
      else ++e[t.var[k] - nr];
    }
    out[e[0]][e[1]][e[2]] += c;
  }
}

PolynomialPair::PolynomialPair(const Polynomial& a, const Polynomial& b) {
  auto merge = [this](const Polynomial::Term& t, bool isB) {
    for (Term& u : terms_) {
      if (u.degree != t.degree) continue;
      bool same = true;
      for (int k = 0; k < std::min(t.degree, 4); ++k) same = same && u.var[k] == t.var[k];
      if (!same) continue;
      (isB ? u.b : u.a) += t.c;
      return;
    }
    Term n;
    (isB ? n.b : n.a) = t.c;
    n.degree = t.degree;
    for (int k = 0; k < 4; ++k) n.var[k] = t.var[k];
    terms_.push_back(n);
  };
  for (const Polynomial::Term& t : a.terms_) merge(t, false);
  for (const Polynomial::Term& t : b.terms_) merge(t, true);
}

void PolynomialPair::addDerivatives(const double* z, int nz, double d, double* value, double* grad,
                                    double (*hess)[kMaxZ], double* third, double* valueB,
                                    double* gradB, double (*hessB)[kMaxZ]) const {
  // Every ordering of the positions counts, so a repeated variable gets its
  // multiplicity: z0^2 adds 2 z0 to the gradient and 2 to the Hessian.
  auto addGrad = [&](int i, double w, double cb) {
    grad[i] += w;
    gradB[i] += cb;
  };
  auto addHess = [&](int i, int j, double w, double wb) {
    hess[i][j] += w;
    hess[j][i] += w;
    hessB[i][j] += wb;
    hessB[j][i] += wb;
  };
  auto addThird = [third, nz](int i, int j, int l, double c) {
    third[(i * nz + j) * nz + l] += c;
    third[(i * nz + l) * nz + j] += c;
    third[(j * nz + i) * nz + l] += c;
    third[(j * nz + l) * nz + i] += c;
    third[(l * nz + i) * nz + j] += c;
    third[(l * nz + j) * nz + i] += c;
  };
  for (const Term& t : terms_) {
    const double c = t.a + d * t.b, cb = t.b;
    const int a = t.var[0], b = t.var[1], e = t.var[2], f = t.var[3];
    switch (t.degree) {
      case 0:
        *value += c;
        *valueB += cb;
        break;
      case 1:
        *value += c * z[a];
        *valueB += cb * z[a];
        addGrad(a, c, cb);
        break;
      case 2: {
        const double zz = z[a] * z[b];
        *value += c * zz;
        *valueB += cb * zz;
        addGrad(a, c * z[b], cb * z[b]);
        addGrad(b, c * z[a], cb * z[a]);
        addHess(a, b, c, cb);
        break;
      }
      case 3: {
        const double za = z[a], zb = z[b], ze = z[e];
        const double pbe = zb * ze, pae = za * ze, pab = za * zb;
        *value += c * za * pbe;
        *valueB += cb * za * pbe;
        addGrad(a, c * pbe, cb * pbe);
        addGrad(b, c * pae, cb * pae);
        addGrad(e, c * pab, cb * pab);
        addHess(a, b, c * ze, cb * ze);
        addHess(a, e, c * zb, cb * zb);
        addHess(b, e, c * za, cb * za);
        if (third != nullptr) addThird(a, b, e, c);
        break;
      }
      case 4: {
        const double za = z[a], zb = z[b], ze = z[e], zf = z[f];
        const double pab = za * zb, pef = ze * zf;
        *value += c * pab * pef;
        *valueB += cb * pab * pef;
        addGrad(a, c * zb * pef, cb * zb * pef);
        addGrad(b, c * za * pef, cb * za * pef);
        addGrad(e, c * pab * zf, cb * pab * zf);
        addGrad(f, c * pab * ze, cb * pab * ze);
        addHess(a, b, c * pef, cb * pef);
        addHess(a, e, c * zb * zf, cb * zb * zf);
        addHess(a, f, c * zb * ze, cb * zb * ze);
        addHess(b, e, c * za * zf, cb * za * zf);
        addHess(b, f, c * za * ze, cb * za * ze);
        addHess(e, f, c * pab, cb * pab);
        if (third != nullptr) {
          addThird(a, b, e, c * zf);
          addThird(a, b, f, c * ze);
          addThird(a, e, f, c * zb);
          addThird(b, e, f, c * za);
        }
        break;
      }
      default:  // a product beyond degree four: no value rather than a wrong one
        *value = std::numeric_limits<double>::quiet_NaN();
        break;
    }
  }
}

void setSite(EnergyModel& m, int k, double c0, const double* c, double alpha, double beta) {
  Site& site = m.site[k];
  site.c0 = c0;
  site.alpha = alpha;
  site.beta = beta;
  site.n = 0;
  site.moved = false;
  const int nz = m.nr + m.ns;
  for (int a = 0; a < kMaxZ; ++a) {
    site.c[a] = a < nz ? c[a] : 0.0;
    if (site.c[a] == 0.0) continue;
    site.at[site.n] = a;
    site.by[site.n] = site.c[a];
    ++site.n;
    site.moved = site.moved || a >= m.nr;
  }
}

void compile(EnergyModel& m) { m.both = PolynomialPair(m.base, m.pressure); }

// ---------------------------------------------------------------------------
// Point

namespace {

double siteChange(const Site& site, const double* dz) {
  double sum = 0.0;
  for (int i = 0; i < site.n; ++i) sum += site.by[i] * dz[site.at[i]];
  return sum;
}

double rawFraction(const Site& site, const double* z) { return site.c0 + siteChange(site, z); }

double floored(double x) { return x > 0.0 ? x : kFloor; }

void sroValues(const EnergyModel& m, double t, double* f) {
  f[0] = f[1] = f[2] = f[3] = 0.0;
  if (m.sro != nullptr) m.sro(t, f);
}

void packZ(const EnergyModel& m, const double* r, const double* s, double* z) {
  for (int j = 0; j < m.nr; ++j) z[j] = r[j];
  for (int l = 0; l < m.ns; ++l) z[m.nr + l] = s[l];
}

// G alone at any (r, s), written apart from the Point and the solve, for the
// probe of tests.
double energyValue(const EnergyModel& m, double t, double p, const double* r, const double* s) {
  double z[kMaxZ];
  packZ(m, r, s, z);
  double f[4];
  sroValues(m, t, f);
  double conf = 0.0;
  for (int k = 0; k < m.nsites; ++k) {
    const double x = floored(rawFraction(m.site[k], z));
    conf += (m.site[k].alpha + m.site[k].beta * f[0]) * x * std::log(x);
  }
  return m.base.value(z) + (p - 1.0) * m.pressure.value(z) + R * t * conf + m.gamma * t * f[0];
}

}  // namespace

void evaluate(const EnergyModel& m, double t, double p, const double* r, const double* s,
              bool third, Point& out) {
  out.model = &m;
  out.nz = m.nr + m.ns;
  out.t = t;
  out.p = p;
  out.d = p - 1.0;
  packZ(m, r, s, out.z);
  double f[4];
  sroValues(m, t, f);
  for (int k = 0; k < m.nsites; ++k) {
    const Site& site = m.site[k];
    out.raw[k] = rawFraction(site, out.z);
    out.x[k] = floored(out.raw[k]);
    out.lnx[k] = std::log(out.x[k]);
    out.inv[k] = 1.0 / out.x[k];
    // A fraction that only the composition sets, at (or within rounding of)
    // zero, keeps its value and slope at the floor but adds no curvature: the
    // fraction of the dependent end member changes along every r-direction,
    // and its R T / DBL_EPSILON would swamp every entry of d2G/dr2 (and every
    // contraction of it by a caller), although no direction that keeps the
    // member absent feels it.
    if (!site.moved && out.raw[k] <= kAbsent) out.inv[k] = 0.0;
    const double w0 = site.alpha + site.beta * f[0];
    const double w1 = site.beta * f[1], w2 = site.beta * f[2], w3 = site.beta * f[3];
    out.a[k][0] = R * t * w0;
    out.a[k][1] = R * (w0 + t * w1);
    out.a[k][2] = R * (2.0 * w1 + t * w2);
    out.a[k][3] = R * (3.0 * w2 + t * w3);
  }
  out.c[0] = m.gamma * t * f[0];
  out.c[1] = m.gamma * (f[0] + t * f[1]);
  out.c[2] = m.gamma * (2.0 * f[1] + t * f[2]);
  out.c[3] = m.gamma * (3.0 * f[2] + t * f[3]);
  const int nz = out.nz;
  out.poly = out.polyB = 0.0;
  for (int i = 0; i < nz; ++i) {
    out.grad[i] = out.gradB[i] = 0.0;
    for (int j = 0; j < nz; ++j) out.hess[i][j] = out.hessB[i][j] = 0.0;
  }
  out.hasThird = third;
  if (third)
    for (int i = 0; i < nz * nz * nz; ++i) out.tensor3[i] = 0.0;
  m.both.addDerivatives(out.z, nz, out.d, &out.poly, out.grad, out.hess, third ? out.tensor3 : nullptr,
                        &out.polyB, out.gradB, out.hessB);
}

double Point::value() const {
  double sum = poly + c[0];
  for (int k = 0; k < model->nsites; ++k) sum += a[k][0] * x[k] * lnx[k];
  return sum;
}

double Point::first(const Dir& u) const {
  double sum = c[1] * u.t + u.p * polyB;
  for (int k = 0; k < model->nsites; ++k) {
    const double xi = siteChange(model->site[k], u.z);
    sum += a[k][1] * u.t * x[k] * lnx[k] + a[k][0] * (lnx[k] + 1.0) * xi;
  }
  for (int i = 0; i < nz; ++i) sum += grad[i] * u.z[i];
  return sum;
}

void Point::gradientZ(double* out) const {
  for (int i = 0; i < nz; ++i) out[i] = grad[i];
  for (int k = 0; k < model->nsites; ++k) {
    const Site& site = model->site[k];
    const double w = a[k][0] * (lnx[k] + 1.0);
    for (int i = 0; i < site.n; ++i) out[site.at[i]] += w * site.by[i];
  }
}

Proj Point::project(const Dir& d) const {
  Proj out;
  out.d = d;
  for (int k = 0; k < model->nsites; ++k) out.xi[k] = siteChange(model->site[k], d.z);
  return out;
}

double Point::second(const Proj& pu, const Proj& pv) const {
  const Dir& u = pu.d;
  const Dir& v = pv.d;
  double sum = c[2] * u.t * v.t;
  for (int k = 0; k < model->nsites; ++k) {
    const double xu = pu.xi[k], xv = pv.xi[k];
    sum += a[k][2] * u.t * v.t * x[k] * lnx[k] + a[k][1] * (u.t * xv + v.t * xu) * (lnx[k] + 1.0) +
           a[k][0] * xu * xv * inv[k];
  }
  for (int i = 0; i < nz; ++i) {
    if (u.z[i] == 0.0 && v.z[i] == 0.0) continue;
    double row = 0.0;
    for (int j = 0; j < nz; ++j) row += hess[i][j] * v.z[j];
    sum += u.z[i] * row + (u.p * v.z[i] + v.p * u.z[i]) * gradB[i];
  }
  return sum;
}

double Point::secondInS(int l, int q) const {
  const int sl = model->nr + l;
  if (q == model->nr + 1) return gradB[sl];  // P
  const bool temperature = q == model->nr;
  double sum = temperature ? 0.0 : hess[sl][q];
  for (int k = 0; k < model->nsites; ++k) {
    const double cs = model->site[k].c[sl];
    if (cs == 0.0) continue;
    sum += temperature ? a[k][1] * cs * (lnx[k] + 1.0) : a[k][0] * cs * model->site[k].c[q] * inv[k];
  }
  return sum;
}

Contracted Point::contract(const Proj& v) const {
  Contracted out;
  for (int i = 0; i < nz; ++i) {
    double row = 0.0;
    for (int j = 0; j < nz; ++j) row += hess[i][j] * v.d.z[j];
    out.hz[i] = row;
  }
  for (int k = 0; k < model->nsites; ++k) out.site[k] = a[k][0] * v.xi[k] * inv[k];
  return out;
}

double Point::second(const Proj& u, const Contracted& v) const {
  double sum = 0.0;
  for (int i = 0; i < nz; ++i) sum += u.d.z[i] * v.hz[i];
  for (int k = 0; k < model->nsites; ++k) sum += u.xi[k] * v.site[k];
  return sum;
}

double Point::third(const Proj& pu, const Proj& pv, const Proj& pw) const {
  const Dir& u = pu.d;
  const Dir& v = pv.d;
  const Dir& w = pw.d;
  double sum = c[3] * u.t * v.t * w.t;
  for (int k = 0; k < model->nsites; ++k) {
    const double xu = pu.xi[k], xv = pv.xi[k], xw = pw.xi[k];
    sum += a[k][3] * u.t * v.t * w.t * x[k] * lnx[k] +
           a[k][2] * (u.t * v.t * xw + u.t * w.t * xv + v.t * w.t * xu) * (lnx[k] + 1.0) +
           a[k][1] * (u.t * xv * xw + v.t * xu * xw + w.t * xu * xv) * inv[k] -
           a[k][0] * xu * xv * xw * inv[k] * inv[k];
  }
  for (int i = 0; i < nz; ++i) {
    if (u.z[i] == 0.0 && u.p == 0.0) continue;
    if (u.z[i] != 0.0)
      for (int j = 0; j < nz; ++j) {
        if (v.z[j] == 0.0) continue;
        const double* t3 = tensor3 + (i * nz + j) * nz;
        double row = 0.0;
        for (int l = 0; l < nz; ++l) row += t3[l] * w.z[l];
        sum += u.z[i] * v.z[j] * row;
      }
    for (int j = 0; j < nz; ++j)
      sum += hessB[i][j] * (u.p * v.z[i] * w.z[j] + v.p * u.z[i] * w.z[j] + w.p * u.z[i] * v.z[j]);
  }
  return sum;
}

// ---------------------------------------------------------------------------
// Ordering solve

namespace {

Dir orderingDirection(const EnergyModel& m, int l) {
  Dir d;
  d.z[m.nr + l] = 1.0;
  return d;
}

Dir parameterDirection(const EnergyModel& m, int q) {
  Dir d;
  if (q < m.nr) d.z[q] = 1.0;
  else if (q == m.nr) d.t = 1.0;
  else d.p = 1.0;
  return d;
}

// e_q with s following: V_q.
Dir totalDirection(const EnergyModel& m, const double d1[kMaxQ][kMaxS], int q) {
  Dir d = parameterDirection(m, q);
  for (int l = 0; l < m.ns; ++l) d.z[m.nr + l] = d1[q][l];
  return d;
}

// Keeps (-H)^-1 over the free variables for the derivative solves (Gauss-
// Jordan with partial pivoting on at most three rows; nothing allocated). A
// pivot that vanishes leaves its variable unresolved: its solutions are 0, as
// for a fixed variable.
void keepFactor(int ns, const double h[kMaxS][kMaxS], OrderingState& st) {
  int idx[kMaxS];
  int n = 0;
  for (int l = 0; l < ns; ++l)
    if (st.free[l]) idx[n++] = l;
  double a[kMaxS][2 * kMaxS] = {};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) a[i][j] = -h[idx[i]][idx[j]];
    a[i][n + i] = 1.0;
  }
  bool resolved[kMaxS] = {true, true, true};
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(a[i][c]) > std::fabs(a[pivot][c])) pivot = i;
    if (a[pivot][c] == 0.0) {
      resolved[c] = false;
      continue;
    }
    for (int j = 0; j < 2 * n; ++j) std::swap(a[c][j], a[pivot][j]);
    const double inv = 1.0 / a[c][c];
    for (int j = 0; j < 2 * n; ++j) a[c][j] *= inv;
    for (int i = 0; i < n; ++i) {
      if (i == c || a[i][c] == 0.0) continue;
      const double f = a[i][c];
      for (int j = 0; j < 2 * n; ++j) a[i][j] -= f * a[c][j];
    }
  }
  for (int l = 0; l < kMaxS; ++l)
    for (int k = 0; k < kMaxS; ++k) st.inverse[l][k] = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) st.inverse[idx[i]][idx[j]] = resolved[i] && resolved[j] ? a[i][n + j] : 0.0;
}

// x := (-H)^-1 x with the kept inverse.
void solveKept(const OrderingState& st, double* x) {
  double out[kMaxS];
  for (int l = 0; l < kMaxS; ++l)
    out[l] = st.inverse[l][0] * x[0] + st.inverse[l][1] * x[1] + st.inverse[l][2] * x[2];
  for (int l = 0; l < kMaxS; ++l) x[l] = out[l];
}

// A descent direction: the Newton step where G is convex in the free
// variables, else the step of the Hessian shifted until it is.
bool descentStep(int ns, const double h[kMaxS][kMaxS], const bool* active, const double* g,
                 double* ds) {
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

// G at fixed r, T and P as a function of s alone, for the ordering solve: the
// polynomial collapsed onto s, and the site fractions that s moves (the others
// add a constant).
struct OrderingEnergy {
  struct Term {
    double c;
    int e[kMaxS];
  };
  int ns = 0;
  Term terms[35];  // monomials of degree four at most in three variables
  int count = 0;
  int nmoved = 0;
  double rPart[kMaxSites] = {};         // c0 + c_r . r of each moved fraction
  double slope[kMaxSites][kMaxS] = {};  // its change per unit s
  double weight[kMaxSites] = {};        // R T w_k

  OrderingEnergy(const EnergyModel& m, double t, double p, const double* r) : ns(m.ns) {
    double coef[5][5][5] = {};
    m.base.collapse(r, m.nr, 1.0, coef);
    m.pressure.collapse(r, m.nr, p - 1.0, coef);
    for (int a = 0; a < 5; ++a)
      for (int b = 0; a + b < 5; ++b)
        for (int c = 0; a + b + c < 5; ++c)
          if (coef[a][b][c] != 0.0 && count < 35) terms[count++] = Term{coef[a][b][c], {a, b, c}};
    double f[4];
    sroValues(m, t, f);
    for (int k = 0; k < m.nsites; ++k) {
      const Site& site = m.site[k];
      bool moved = false;
      for (int l = 0; l < ns; ++l) moved = moved || site.c[m.nr + l] != 0.0;
      if (!moved) continue;
      double sum = 0.0;
      for (int j = 0; j < m.nr; ++j) sum += site.c[j] * r[j];
      rPart[nmoved] = site.c0 + sum;
      for (int l = 0; l < ns; ++l) slope[nmoved][l] = site.c[m.nr + l];
      weight[nmoved] = R * t * (site.alpha + site.beta * f[0]);
      ++nmoved;
    }
  }

  double raw(int k, const double* s) const {
    double x = rPart[k];
    for (int l = 0; l < ns; ++l) x += slope[k][l] * s[l];
    return x;
  }

  // The moved fractions at s, floored, with their logarithms: shared by the
  // value and the derivatives at one point.
  struct Sites {
    double x[kMaxSites];
    double lnx[kMaxSites];
  };
  void sites(const double* s, Sites& out) const {
    for (int k = 0; k < nmoved; ++k) {
      out.x[k] = floored(raw(k, s));
      out.lnx[k] = std::log(out.x[k]);
    }
  }

  double value(const double* s, const Sites& at) const {
    double pw[kMaxS][5];
    powers(s, pw);
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
      const Term& t = terms[i];
      double v = t.c;
      for (int l = 0; l < ns; ++l) v *= pw[l][t.e[l]];
      sum += v;
    }
    for (int k = 0; k < nmoved; ++k) sum += weight[k] * at.x[k] * at.lnx[k];
    return sum;
  }
  double value(const double* s) const {
    Sites at;
    sites(s, at);
    return value(s, at);
  }

  // dG/ds and d2G/ds2 over the free variables (zero elsewhere).
  void derivatives(const double* s, const Sites& at, const bool* freeVar, double* g,
                   double h[kMaxS][kMaxS]) const {
    double pw[kMaxS][5];
    powers(s, pw);
    for (int l = 0; l < kMaxS; ++l) {
      g[l] = 0.0;
      for (int n = 0; n < kMaxS; ++n) h[l][n] = 0.0;
    }
    for (int i = 0; i < count; ++i) {
      const Term& t = terms[i];
      for (int l = 0; l < ns; ++l) {
        if (t.e[l] == 0) continue;
        double d = t.c * t.e[l];
        for (int n = 0; n < ns; ++n) d *= pw[n][n == l ? t.e[n] - 1 : t.e[n]];
        g[l] += d;
        for (int n = 0; n < ns; ++n) {
          const int en = n == l ? t.e[n] - 1 : t.e[n];
          if (en == 0) continue;
          double d2 = t.c * t.e[l] * en;
          for (int o = 0; o < ns; ++o) {
            int eo = t.e[o] - (o == l ? 1 : 0) - (o == n ? 1 : 0);
            d2 *= pw[o][eo];
          }
          h[l][n] += d2;
        }
      }
    }
    for (int k = 0; k < nmoved; ++k) {
      const double lg = at.lnx[k] + 1.0, w = weight[k] / at.x[k];
      for (int l = 0; l < ns; ++l) {
        g[l] += weight[k] * lg * slope[k][l];
        for (int n = 0; n < ns; ++n) h[l][n] += w * slope[k][l] * slope[k][n];
      }
    }
    for (int l = 0; l < ns; ++l) {
      if (!freeVar[l]) g[l] = 0.0;
      for (int n = 0; n < ns; ++n)
        if (!freeVar[l] || !freeVar[n]) h[l][n] = 0.0;
    }
  }

  // The largest share of the step ds that keeps every positive moved
  // fraction positive.
  double stepLimit(const double* s, const double* ds) const {
    double lambda = 1.0;
    for (int k = 0; k < nmoved; ++k) {
      const double x = raw(k, s);
      double change = 0.0;
      for (int l = 0; l < ns; ++l) change += slope[k][l] * ds[l];
      if (change < 0.0 && x > 0.0 && x + lambda * change < 0.0) lambda = kToBoundary * x / -change;
    }
    return lambda;
  }

 private:
  void powers(const double* s, double pw[kMaxS][5]) const {
    for (int l = 0; l < ns; ++l) {
      pw[l][0] = 1.0;
      for (int k = 1; k < 5; ++k) pw[l][k] = pw[l][k - 1] * s[l];
    }
  }
};

double largest(int n, const double* v) {
  double big = 0.0;
  for (int i = 0; i < n; ++i) big = std::max(big, std::fabs(v[i]));
  return big;
}

}  // namespace

// Damped Newton on G in s from the start 0.9 r: descent directions, steps
// kept inside the site-fraction bounds and, away from the quadratic region,
// an Armijo decrease of G. It ends at a minimum, never at a bound it ran into
// or beyond full order.
void solve(const EnergyModel& m, OrderingState& st, double t, double p, const double* r, bool reuse) {
  if (reuse && t == st.t && p == st.p) {
    bool same = true;
    for (int j = 0; j < m.nr; ++j) same = same && r[j] == st.r[j];
    if (same) return;
  }
  const int ns = m.ns;
  double s[kMaxS] = {};
  int nfree = 0;
  for (int l = 0; l < ns; ++l) {
    st.free[l] = r[m.owner[l]] > kAbsent;
    s[l] = st.free[l] ? 0.9 * r[m.owner[l]] : 0.0;
    nfree += st.free[l] ? 1 : 0;
  }
  const OrderingEnergy energy(m, t, p, r);
  OrderingEnergy::Sites at, trialAt;
  energy.sites(s, at);
  double g[kMaxS], h[kMaxS][kMaxS];
  int it = 0;
  bool converged = false;
  for (;;) {
    energy.derivatives(s, at, st.free, g, h);
    if (nfree == 0) {
      converged = true;
      break;
    }
    double ds[kMaxS] = {};
    const bool convex = descentStep(ns, h, st.free, g, ds);
    const double full = largest(ns, ds);
    if (convex && !(full > kStepTolerance)) {
      converged = full == full;
      break;
    }
    if (it >= kMaxIterations) break;
    double lambda = energy.stepLimit(s, ds);
    double slope = 0.0;
    for (int l = 0; l < ns; ++l) slope += g[l] * ds[l];
    double trial[kMaxS] = {};
    bool evaluated = false;  // trialAt belongs to trial
    if (slope < 0.0) {
      const double g0 = energy.value(s, at);
      const double noise = 1e-13 * (std::fabs(g0) + R * t);
      for (int halving = 0; halving < 60; ++halving) {
        for (int l = 0; l < ns; ++l) trial[l] = s[l] + lambda * ds[l];
        energy.sites(trial, trialAt);
        evaluated = true;
        if (energy.value(trial, trialAt) <= g0 + 1e-4 * lambda * slope + noise) break;
        lambda *= 0.5;
        evaluated = false;
      }
    }
    if (!(lambda * full > kStepTolerance)) break;
    for (int l = 0; l < ns; ++l) s[l] += lambda * ds[l];
    if (evaluated) at = trialAt;
    else energy.sites(s, at);
    ++it;
  }
  if (m.evenInS && nfree > 0) {
    // Across a first-order transition the ordered minimum found from 0.9 r may
    // lie above the disordered state. And a descent that ends within rounding
    // of s = 0 has found the disordered state itself: it is taken exactly, so
    // that its derivatives are the exact zeros of a symmetric state rather
    // than rounding noise.
    const double zero[kMaxS] = {};
    double scale = 0.0, size = 0.0;
    for (int l = 0; l < ns; ++l) {
      scale = std::max(scale, std::fabs(r[m.owner[l]]));
      size = std::max(size, std::fabs(s[l]));
    }
    if (size <= kDisordered * scale || energy.value(zero) <= energy.value(s)) {
      for (int l = 0; l < ns; ++l) s[l] = 0.0;
      energy.sites(s, at);
      energy.derivatives(s, at, st.free, g, h);
      converged = true;
    }
  }
  keepFactor(ns, h, st);
  for (int l = 0; l < kMaxS; ++l) st.s[l] = l < ns ? s[l] : 0.0;
  for (int j = 0; j < kMaxR; ++j) st.r[j] = j < m.nr ? r[j] : 0.0;
  st.t = t;
  st.p = p;
  st.iterations = it;
  st.converged = converged;
  ++st.solves;
}

void orderingFirst(const EnergyModel& m, const OrderingState& st, const Point& pt,
                   double d1[kMaxQ][kMaxS], int nq) {
  for (int q = 0; q < nq; ++q) {
    double b[kMaxS] = {};
    for (int l = 0; l < m.ns; ++l)
      if (st.free[l]) b[l] = pt.secondInS(l, q);
    solveKept(st, b);
    for (int l = 0; l < kMaxS; ++l) d1[q][l] = l < m.ns ? b[l] : 0.0;
  }
}

void orderingSecond(const EnergyModel& m, const OrderingState& st, const Point& pt,
                    const double d1[kMaxQ][kMaxS], int q, int q2, double* out) {
  const Proj v = pt.project(totalDirection(m, d1, q)), w = pt.project(totalDirection(m, d1, q2));
  double b[kMaxS] = {};
  for (int l = 0; l < m.ns; ++l)
    if (st.free[l]) b[l] = pt.third(pt.project(orderingDirection(m, l)), v, w);
  solveKept(st, b);
  for (int l = 0; l < m.ns; ++l) out[l] = b[l];
}

void orderOutputs(const EnergyModel& m, OrderingState& st, bool reuse, int mask, double t,
                  double p, const double* r, double* s, double* dsdr, double* dsdt, double* dsdp,
                  double* d2sdr2, double* d2sdrdt, double* d2sdrdp, double* d2sdt2,
                  double* d2sdtdp, double* d2sdp2) {
  solve(m, st, t, p, r, reuse);
  const int ns = m.ns, nr = m.nr, qt = nr, qp = nr + 1;
  if ((mask & MASK_1) && s != nullptr)
    for (int l = 0; l < ns; ++l) s[l] = st.s[l];
  if (!(mask & ~MASK_1)) return;
  const bool second = mask & (MASK_5 | MASK_6 | MASK_7 | MASK_8 | MASK_9 | MASK_10);
  Point pt;
  evaluate(m, t, p, r, st.s, second, pt);
  double d1[kMaxQ][kMaxS];
  orderingFirst(m, st, pt, d1, nr + 2);
  double out[kMaxS];
  for (int l = 0; l < ns; ++l) {
    if ((mask & MASK_2) && dsdr)
      for (int j = 0; j < nr; ++j) dsdr[l * nr + j] = d1[j][l];
    if ((mask & MASK_3) && dsdt) dsdt[l] = d1[qt][l];
    if ((mask & MASK_4) && dsdp) dsdp[l] = d1[qp][l];
  }
  if ((mask & MASK_5) && d2sdr2)
    for (int i = 0; i < nr; ++i)
      for (int j = i; j < nr; ++j) {
        orderingSecond(m, st, pt, d1, i, j, out);
        for (int l = 0; l < ns; ++l)
          d2sdr2[(l * nr + i) * nr + j] = d2sdr2[(l * nr + j) * nr + i] = out[l];
      }
  auto mixed = [&](double* target, int q) {
    if (target == nullptr) return;
    for (int j = 0; j < nr; ++j) {
      orderingSecond(m, st, pt, d1, j, q, out);
      for (int l = 0; l < ns; ++l) target[l * nr + j] = out[l];
    }
  };
  if (mask & MASK_6) mixed(d2sdrdt, qt);
  if (mask & MASK_7) mixed(d2sdrdp, qp);
  auto pair = [&](double* target, int q, int q2) {
    if (target == nullptr) return;
    orderingSecond(m, st, pt, d1, q, q2, out);
    for (int l = 0; l < ns; ++l) target[l] = out[l];
  };
  if (mask & MASK_8) pair(d2sdt2, qt, qt);
  if (mask & MASK_9) pair(d2sdtdp, qt, qp);
  if (mask & MASK_10) pair(d2sdp2, qp, qp);
}

// ---------------------------------------------------------------------------
// Pure end members: the same energy at each vertex, in its own order.

const PureState& pureReferences(const PhaseModel& pm, double t, double p) {
  PureState& ps = pm.pure();
  if (*pm.noSave == 0 && t == ps.t && p == ps.p) return ps;
  const EnergyModel& m = *pm.energy;
  const int qt = m.nr, qp = m.nr + 1;
  for (int i = 0; i < pm.members.na; ++i) {
    double r[kMaxR] = {};
    for (int j = 0; j < m.nr; ++j) r[j] = pm.members.memberOfR[j] == i ? 1.0 : 0.0;
    OrderingState st;
    solve(m, st, t, p, r, false);
    Point pt;
    evaluate(m, t, p, r, st.s, true, pt);
    double d1[kMaxQ][kMaxS];
    orderingFirst(m, st, pt, d1, m.nr + 2);
    const Proj vt = pt.project(totalDirection(m, d1, qt)), vp = pt.project(totalDirection(m, d1, qp));
    const double g = pt.value();
    const double gt = pt.first(parameterDirection(m, qt));
    const double gp = pt.first(parameterDirection(m, qp));
    const double gtt = pt.second(vt, vt), gtp = pt.second(vt, vp), gpp = pt.second(vp, vp);
    ps.value[kG][i] = g;
    ps.value[kH][i] = g - t * gt;
    ps.value[kS][i] = -gt;
    ps.value[kCp][i] = -t * gtt;
    ps.value[kDcpdt][i] = -gtt - t * pt.third(vt, vt, vt);
    ps.value[kV][i] = gp;
    ps.value[kDvdt][i] = gtp;
    ps.value[kDvdp][i] = gpp;
    ps.value[kD2vdt2][i] = pt.third(vt, vt, vp);
    ps.value[kD2vdtdp][i] = pt.third(vt, vp, vp);
    ps.value[kD2vdp2][i] = pt.third(vp, vp, vp);
    for (int l = 0; l < m.ns; ++l) {
      if (!st.free[l]) continue;
      double out[kMaxS];
      ps.order[0][l] = st.s[l];
      ps.order[1][l] = d1[qt][l];
      ps.order[2][l] = d1[qp][l];
      orderingSecond(m, st, pt, d1, qt, qt, out);
      ps.order[3][l] = out[l];
      orderingSecond(m, st, pt, d1, qt, qp, out);
      ps.order[4][l] = out[l];
      orderingSecond(m, st, pt, d1, qp, qp, out);
      ps.order[5][l] = out[l];
    }
  }
  ps.t = t;
  ps.p = p;
  ++ps.solves;
  return ps;
}

void moleFractions(const PhaseModel& pm, const double* r, double* x) {
  const int nr = pm.energy->nr;
  double dependent = 1.0;
  for (int j = 0; j < nr; ++j) {
    x[pm.members.memberOfR[j]] = r[j];
    dependent -= r[j];
  }
  x[pm.members.dependent] = dependent;
}

void convertMoles(const PhaseModel& pm, int outMask, const double* m, double* r, double* x,
                  double** dm, double*** d2m, double**** d3m) {
  const int na = pm.members.na, nr = pm.energy->nr;
  double n = 0.0;
  for (int i = 0; i < na; ++i) n += m[i];
  const bool empty = n == 0.0;
  auto delta = [](int a, int b) { return a == b ? 1.0 : 0.0; };
  if ((outMask & MASK_4) && x)
    for (int i = 0; i < na; ++i) x[i] = empty ? 0.0 : m[i] / n;
  for (int i = 0; i < nr; ++i) {
    const int k = pm.members.memberOfR[i];
    const double ri = empty ? 0.0 : m[k] / n;
    if ((outMask & MASK_3) && r) r[i] = ri;
    for (int j = 0; j < na; ++j) {
      if ((outMask & MASK_5) && dm) dm[i][j] = empty ? 0.0 : (delta(j, k) - ri) / n;
      for (int l = 0; l < na; ++l) {
        if ((outMask & MASK_6) && d2m)
          d2m[i][j][l] = empty ? 0.0 : (2.0 * ri - delta(j, k) - delta(l, k)) / (n * n);
        if ((outMask & MASK_8) && d3m)
          for (int o = 0; o < na; ++o)
            d3m[i][j][l][o] =
                empty ? 0.0 : (2.0 * (delta(j, k) + delta(l, k) + delta(o, k)) - 6.0 * ri) / (n * n * n);
      }
    }
  }
}

void convertComposition(const PhaseModel& pm, int outMask, const double* r, double* x, double** dr) {
  const int na = pm.members.na, nr = pm.energy->nr;
  if ((outMask & MASK_4) && x) {
    moleFractions(pm, r, x);
    // Within rounding of zero is zero: an end member kept absent (the
    // dependent one as 1 - sum r) is not handed on with noise for moles.
    for (int i = 0; i < na; ++i)
      if (std::fabs(x[i]) <= kAbsent) x[i] = 0.0;
  }
  if ((outMask & MASK_7) && dr)
    for (int i = 0; i < na; ++i)
      for (int j = 0; j < nr; ++j)
        dr[i][j] = pm.members.memberOfR[j] == i ? 1.0 : (i == pm.members.dependent ? -1.0 : 0.0);
}

// ---------------------------------------------------------------------------
// Mixing operations

namespace {

// The ordering equilibrium of the operations' (T, P, r), with the derivatives
// of s on request.
struct Equilibrium {
  const EnergyModel& m;
  Point pt;
  double d1[kMaxQ][kMaxS] = {};
  // What s follows: nothing, the composition, with T, or with T and P.
  enum Follow { kNone = 0, kR = 1, kRT = 2, kRTP = 3 };
  // `third`: third derivatives of G.
  Equilibrium(const PhaseModel& pm, double t, double p, const double* r, Follow follow, bool third)
      : m(*pm.energy) {
    OrderingState& st = pm.ordering();
    solve(m, st, t, p, r, *pm.noSave == 0);
    evaluate(m, t, p, r, st.s, third, pt);
    if (follow != kNone) orderingFirst(m, st, pt, d1, m.nr + follow - kR);
  }
  int qt() const { return m.nr; }
  int qp() const { return m.nr + 1; }
  Dir e(int q) const { return parameterDirection(m, q); }
  Proj v(int q) const { return pt.project(totalDirection(m, d1, q)); }
};

// Weighted pure-member property, and its change along r_j (member of r_j less
// the dependent member).
double weighted(const PhaseModel& pm, const double* r, const double* values) {
  double x[kMaxMembers];
  moleFractions(pm, r, x);
  double sum = 0.0;
  for (int i = 0; i < pm.members.na; ++i) sum += x[i] * values[i];
  return sum;
}

double slope(const PhaseModel& pm, int j, const double* values) {
  return values[pm.members.memberOfR[j]] - values[pm.members.dependent];
}

// d(n r_j)/dn_i: 1 for the member of r_j, less r_j.
double memberCoefficient(const PhaseModel& pm, const double* r, int i, int j) {
  return (pm.members.memberOfR[j] == i ? 1.0 : 0.0) - r[j];
}

// sum_j c_ij V_j: the direction from r towards end member i, with s
// following. Its change of a site fraction in r is taken as the fraction at
// the vertex less the fraction at r, which is exactly 0 where both vanish.
Proj memberDirection(const PhaseModel& pm, const Equilibrium& eq, const double* r, int i) {
  const EnergyModel& m = eq.m;
  Proj w;
  for (int j = 0; j < m.nr; ++j) {
    const double c = memberCoefficient(pm, r, i, j);
    w.d.z[j] = c;
    for (int l = 0; l < m.ns; ++l) w.d.z[m.nr + l] += c * eq.d1[j][l];
  }
  int vertexR = -1;
  for (int j = 0; j < m.nr; ++j)
    if (pm.members.memberOfR[j] == i) vertexR = j;
  for (int k = 0; k < m.nsites; ++k) {
    const Site& site = m.site[k];
    double rPart = 0.0;  // summed as the site fraction itself is
    for (int j = 0; j < m.nr; ++j) rPart += site.c[j] * r[j];
    const double atR = site.c0 + rPart;
    const double atVertex = site.c0 + (vertexR >= 0 ? site.c[vertexR] : 0.0);
    double sPart = 0.0;
    for (int l = 0; l < m.ns; ++l) sPart += site.c[m.nr + l] * w.d.z[m.nr + l];
    w.xi[k] = (atVertex - atR) + sPart;
  }
  return w;
}

}  // namespace

void act(const PhaseModel& pm, int mask, double t, double p, const double* r, double* a,
         double* mu, double** dadr) {
  if (mask == 0) {
    // The library's request for activities: answered as bit 1, so that a pure
    // end member has activity 1 whichever form is asked.
    mask = a != nullptr ? MASK_1 : 0;
    mu = nullptr;
    dadr = nullptr;
  }
  const Equilibrium eq(pm, t, p, r, mask & MASK_3 ? Equilibrium::kR : Equilibrium::kNone, false);
  if (!(mask & (MASK_1 | MASK_2 | MASK_3))) return;
  const EnergyModel& m = eq.m;
  const int na = pm.members.na, nr = m.nr;
  const double rt = R * t;
  const PureState& pure = pureReferences(pm, t, p);
  const double g = eq.pt.value();
  double gr[kMaxZ];
  eq.pt.gradientZ(gr);
  double muLocal[kMaxMembers], aLocal[kMaxMembers];
  for (int i = 0; i < na; ++i) {
    double sum = g;
    for (int j = 0; j < nr; ++j) sum += memberCoefficient(pm, r, i, j) * gr[j];
    muLocal[i] = sum - pure.value[kG][i];
    aLocal[i] = std::exp(muLocal[i] / rt);
  }
  if ((mask & MASK_1) && a)
    for (int i = 0; i < na; ++i) a[i] = aLocal[i];
  if ((mask & MASK_2) && mu)
    for (int i = 0; i < na; ++i) mu[i] = muLocal[i];
  if ((mask & MASK_3) && dadr) {
    Proj v[kMaxR];
    for (int j = 0; j < nr; ++j) v[j] = eq.v(j);
    // dmu_i/dr_k = sum_j c_ij d2G/dr_j dr_k, contracted as one direction per
    // end member, so that the floored terms of an absent dependent member
    // cancel exactly instead of in a sum of huge entries.
    Contracted cv[kMaxR];
    for (int k = 0; k < nr; ++k) cv[k] = eq.pt.contract(v[k]);
    for (int i = 0; i < na; ++i) {
      const Proj w = memberDirection(pm, eq, r, i);
      for (int k = 0; k < nr; ++k) dadr[i][k] = aLocal[i] / rt * eq.pt.second(w, cv[k]);
    }
  }
  if (mask & MASK_4) {
    double x[kMaxMembers];
    moleFractions(pm, r, x);
    for (int i = 0; i < na; ++i) {
      if (!(x[i] < pm.exclusion)) continue;
      if ((mask & MASK_1) && a) a[i] = 0.0;
      if ((mask & MASK_2) && mu) mu[i] = 0.0;
      if ((mask & MASK_3) && dadr)
        for (int k = 0; k < nr; ++k) dadr[i][k] = 0.0;
    }
  }
}

void gmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* g,
          double* dgdr, double** d2gdr2, double*** d3gdr3) {
  const Equilibrium eq(pm, t, p, r, mask & (MASK_3 | MASK_4) ? Equilibrium::kR : Equilibrium::kNone,
                      (mask & MASK_4) != 0);
  const int nr = eq.m.nr;
  if (mask & (MASK_1 | MASK_2)) {
    const PureState& pure = pureReferences(pm, t, p);
    if ((mask & MASK_1) && g) *g = eq.pt.value() - weighted(pm, r, pure.value[kG]);
    if ((mask & MASK_2) && dgdr) {
      double gz[kMaxZ];
      eq.pt.gradientZ(gz);
      for (int j = 0; j < nr; ++j) dgdr[j] = gz[j] - slope(pm, j, pure.value[kG]);
    }
  }
  if (!(mask & (MASK_3 | MASK_4))) return;
  Proj v[kMaxR];
  for (int j = 0; j < nr; ++j) v[j] = eq.v(j);
  if ((mask & MASK_3) && d2gdr2)
    for (int j = 0; j < nr; ++j) {
      const Contracted cv = eq.pt.contract(v[j]);
      for (int i = 0; i <= j; ++i) d2gdr2[i][j] = d2gdr2[j][i] = eq.pt.second(v[i], cv);
    }
  if ((mask & MASK_4) && d3gdr3)
    for (int i = 0; i < nr; ++i)
      for (int j = i; j < nr; ++j)
        for (int k = j; k < nr; ++k) {
          const double value = eq.pt.third(v[i], v[j], v[k]);
          d3gdr3[i][j][k] = d3gdr3[i][k][j] = d3gdr3[j][i][k] = value;
          d3gdr3[j][k][i] = d3gdr3[k][i][j] = d3gdr3[k][j][i] = value;
        }
}

void hmix(const PhaseModel& pm, double t, double p, const double* r, double* h) {
  const Equilibrium eq(pm, t, p, r, Equilibrium::kNone, false);
  if (h == nullptr) return;
  const PureState& pure = pureReferences(pm, t, p);
  *h = eq.pt.value() - t * eq.pt.first(eq.e(eq.qt())) - weighted(pm, r, pure.value[kH]);
}

void smix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* s,
          double* dsdr, double** d2sdr2) {
  const Equilibrium eq(pm, t, p, r, mask & (MASK_2 | MASK_3) ? Equilibrium::kRT : Equilibrium::kNone,
                      (mask & MASK_3) != 0);
  const int nr = eq.m.nr;
  const PureState& pure = pureReferences(pm, t, p);
  if ((mask & MASK_1) && s) *s = -eq.pt.first(eq.e(eq.qt())) - weighted(pm, r, pure.value[kS]);
  if (!(mask & (MASK_2 | MASK_3))) return;
  const Proj vt = eq.v(eq.qt());
  Proj v[kMaxR];
  for (int j = 0; j < nr; ++j) v[j] = eq.v(j);
  if ((mask & MASK_2) && dsdr)
    for (int j = 0; j < nr; ++j) dsdr[j] = -eq.pt.second(vt, v[j]) - slope(pm, j, pure.value[kS]);
  if ((mask & MASK_3) && d2sdr2)
    for (int i = 0; i < nr; ++i)
      for (int j = i; j < nr; ++j) d2sdr2[i][j] = d2sdr2[j][i] = -eq.pt.third(vt, v[i], v[j]);
}

void cpmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* cp,
           double* dcpdt, double* dcpdr) {
  const Equilibrium eq(pm, t, p, r, Equilibrium::kRT, (mask & (MASK_2 | MASK_3)) != 0);
  if (!(mask & (MASK_1 | MASK_2 | MASK_3))) return;
  const PureState& pure = pureReferences(pm, t, p);
  const Proj vt = eq.v(eq.qt());
  const double gtt = eq.pt.second(vt, vt);
  if ((mask & MASK_1) && cp) *cp = -t * gtt - weighted(pm, r, pure.value[kCp]);
  if ((mask & MASK_2) && dcpdt)
    *dcpdt = -gtt - t * eq.pt.third(vt, vt, vt) - weighted(pm, r, pure.value[kDcpdt]);
  if ((mask & MASK_3) && dcpdr)
    for (int j = 0; j < eq.m.nr; ++j)
      dcpdr[j] = -t * eq.pt.third(vt, vt, eq.v(j)) - slope(pm, j, pure.value[kCp]);
}

void vmix(const PhaseModel& pm, int mask, double t, double p, const double* r, double* v,
          double* dvdr, double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2,
          double* d2vdtdp, double* d2vdp2, double* d2vdrdt, double* d2vdrdp) {
  constexpr int thirdBits = MASK_3 | MASK_6 | MASK_7 | MASK_8 | MASK_9 | MASK_10;
  const Equilibrium eq(pm, t, p, r, mask & ~MASK_1 & 1023 ? Equilibrium::kRTP : Equilibrium::kNone,
                      (mask & thirdBits) != 0);
  if (!(mask & 1023)) return;
  const int nr = eq.m.nr;
  const PureState& pure = pureReferences(pm, t, p);
  const Proj vt = eq.v(eq.qt()), vp = eq.v(eq.qp());
  Proj vr[kMaxR];
  for (int j = 0; j < nr; ++j) vr[j] = eq.v(j);
  const Point& pt = eq.pt;
  if ((mask & MASK_1) && v) *v = pt.first(eq.e(eq.qp())) - weighted(pm, r, pure.value[kV]);
  if ((mask & MASK_2) && dvdr)
    for (int j = 0; j < nr; ++j) dvdr[j] = pt.second(vp, vr[j]) - slope(pm, j, pure.value[kV]);
  if ((mask & MASK_3) && d2vdr2)
    for (int i = 0; i < nr; ++i)
      for (int j = i; j < nr; ++j) d2vdr2[i][j] = d2vdr2[j][i] = pt.third(vp, vr[i], vr[j]);
  if ((mask & MASK_4) && dvdt) *dvdt = pt.second(vp, vt) - weighted(pm, r, pure.value[kDvdt]);
  if ((mask & MASK_5) && dvdp) *dvdp = pt.second(vp, vp) - weighted(pm, r, pure.value[kDvdp]);
  if ((mask & MASK_6) && d2vdt2) *d2vdt2 = pt.third(vp, vt, vt) - weighted(pm, r, pure.value[kD2vdt2]);
  if ((mask & MASK_7) && d2vdtdp) *d2vdtdp = pt.third(vp, vt, vp) - weighted(pm, r, pure.value[kD2vdtdp]);
  if ((mask & MASK_8) && d2vdp2) *d2vdp2 = pt.third(vp, vp, vp) - weighted(pm, r, pure.value[kD2vdp2]);
  if ((mask & MASK_9) && d2vdrdt)
    for (int j = 0; j < nr; ++j)
      d2vdrdt[j] = pt.third(vp, vr[j], vt) - slope(pm, j, pure.value[kDvdt]);
  if ((mask & MASK_10) && d2vdrdp)
    for (int j = 0; j < nr; ++j)
      d2vdrdp[j] = pt.third(vp, vr[j], vp) - slope(pm, j, pure.value[kDvdp]);
}

void pureOrderOutputs(const PhaseModel& pm, int mask, double t, double p, double* s, double* dsdt,
                      double* dsdp, double* d2sdt2, double* d2sdtdp, double* d2sdp2) {
  const PureState& ps = pureReferences(pm, t, p);
  double* out[6] = {s, dsdt, dsdp, d2sdt2, d2sdtdp, d2sdp2};
  for (int b = 0; b < 6; ++b)
    if ((mask & (1 << b)) && out[b] != nullptr)
      for (int l = 0; l < pm.energy->ns; ++l) out[b][l] = ps.order[b][l];
}

void pureProperties(const PhaseModel& pm, double t, double p, double* g, double* h, double* s,
                    double* cp, double* dcpdt, double* v) {
  const PureState& ps = pureReferences(pm, t, p);
  double* out[6] = {g, h, s, cp, dcpdt, v};
  const int which[6] = {kG, kH, kS, kCp, kDcpdt, kV};
  for (int b = 0; b < 6; ++b)
    if (out[b] != nullptr)
      for (int i = 0; i < pm.members.na; ++i) out[b][i] = ps.value[which[b]][i];
}

double gibbsAt(const PhaseModel& pm, double t, double p, const double* r, const double* s) {
  const EnergyModel& m = *pm.energy;
  double z[kMaxZ];
  packZ(m, r, s, z);
  for (int k = 0; k < m.nsites; ++k)
    if (m.site[k].moved && rawFraction(m.site[k], z) < -1e-14) return std::numeric_limits<double>::infinity();
  const PureState& pure = pureReferences(pm, t, p);
  return energyValue(m, t, p, r, s) - weighted(pm, r, pure.value[kG]);
}

}  // namespace orv::ordered
