// The calculus shared by the solution models with internal ordering
// (nepheline, melilite, the orthorhombic oxide): the Gibbs energy and its
// derivatives up to third order in z = (r, T, P, s), their reduction to the
// ordering equilibrium s*(r, T, P), and safeguarded solves for the ordering.
//
// Along the equilibrium dG/ds = 0, so the total derivatives of
// G*(q) = G(q, s*(q)), q = (r, T, P), need only ds*/dq:
//   G*_a = G_a,  G*_ab = G_ab + G_ak s_kb,
//   G*_abc = G_abc + (G_abk s_kc + 2 perm.) + (G_akl s_kb s_lc + 2 perm.)
//            + G_klm s_ka s_lb s_mc,
// with s_a = -G_ss^-1 G_sa; the terms in d2s cancel by dG/ds = 0.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace orv {

// ---------------------------------------------------------------------------
// G and its derivatives in z = (r0 .. r[NR-1], T, P, s0 .. s[NS-1]).

// Below this a site fraction that the ordering does not move is isolated (see
// GibbsTensor): above it the rounding of its 1/y terms is harmless.
inline constexpr double kIsolatedFraction = 1e-6;

template <int NR, int NS>
struct GibbsTensor {
  static constexpr int NQ = NR + 2;  // parameters of the ordering: r, T, P
  static constexpr int NZ = NQ + NS;
  static constexpr int T = NR;
  static constexpr int P = NR + 1;
  double g = 0.0;
  // G - T dG/dT summed term by term, where the configurational terms cancel
  // exactly instead of to the rounding of G.
  double h = 0.0;
  double d1[NZ] = {};
  double d2[NZ][NZ] = {};
  double d3[NZ][NZ][NZ] = {};
  // Filled to this order (1: g and d1; 2: also d2; 3: also d3).
  int level = 0;
  // Site fractions near zero that do not move with the free ordering
  // variables (a cation absent, or nearly, from the composition). Their enormous and
  // opposite second derivatives in r are kept apart in d2Isolated, so that
  // the end-member potentials, where they cancel exactly, stay accurate.
  struct IsolatedSite {
    double m, raw, y, a;  // multiplicity, unfloored and floored value, value at r = 0
    double c[NR];         // slopes in r
  };
  IsolatedSite isolated[8];
  int nIsolated = 0;
  double d2Isolated[NR][NR] = {};

  void clear(int toLevel) {
    level = toLevel;
    g = 0.0;
    h = 0.0;
    nIsolated = 0;
    for (int a = 0; a < NR; ++a)
      for (int b = 0; b < NR; ++b) d2Isolated[a][b] = 0.0;
    for (int a = 0; a < NZ; ++a) {
      d1[a] = 0.0;
      if (toLevel >= 2)
        for (int b = 0; b < NZ; ++b) d2[a][b] = 0.0;
      if (toLevel >= 3)
        for (int b = 0; b < NZ; ++b)
          for (int c = 0; c < NZ; ++c) d3[a][b][c] = 0.0;
    }
  }
};

// The polynomial part: a quadratic in the variables v = (r, s) whose every
// coefficient is h - T s + (P - 1) v. Each of the three parts is stored as
// c0 + lin . v + v' hess v / 2 over the NR + NS variables.
template <int NV>
struct QuadraticPart {
  double c0 = 0.0;
  double lin[NV] = {};
  double hess[NV][NV] = {};

  // Adds coefficient c on v_a v_b (a < 0: constant; b < 0: linear in v_a).
  constexpr void add(int a, int b, double c) {
    if (a < 0) {
      c0 += c;
    } else if (b < 0) {
      lin[a] += c;
    } else if (a == b) {
      hess[a][a] += 2.0 * c;
    } else {
      hess[a][b] += c;
      hess[b][a] += c;
    }
  }
  double value(const double* v) const {
    double sum = c0;
    for (int a = 0; a < NV; ++a) {
      double row = 0.0;
      for (int b = 0; b < NV; ++b) row += hess[a][b] * v[b];
      sum += v[a] * (lin[a] + 0.5 * row);
    }
    return sum;
  }
  double slope(const double* v, int a) const {
    double sum = lin[a];
    for (int b = 0; b < NV; ++b) sum += hess[a][b] * v[b];
    return sum;
  }
};

template <int NV>
struct TemperaturePressurePolynomial {
  QuadraticPart<NV> h, s, v;  // G = h - T s + (P - 1) v
};

// z index of variable v (composition variables first, then ordering).
template <int NR, int NS>
constexpr int zIndex(int v) {
  return v < NR ? v : v + 2;
}

template <int NR, int NS>
void addPolynomial(GibbsTensor<NR, NS>& G, const TemperaturePressurePolynomial<NR + NS>& poly,
                   double t, double p, const double* v) {
  using Tn = GibbsTensor<NR, NS>;
  constexpr int NV = NR + NS;
  const double dp = p - 1.0;
  const double qh = poly.h.value(v), qs = poly.s.value(v), qv = poly.v.value(v);
  G.g += qh - t * qs + dp * qv;
  G.h += qh + dp * qv;
  G.d1[Tn::T] += -qs;
  G.d1[Tn::P] += qv;
  for (int a = 0; a < NV; ++a) {
    const int za = zIndex<NR, NS>(a);
    const double ss = poly.s.slope(v, a), sv = poly.v.slope(v, a);
    G.d1[za] += poly.h.slope(v, a) - t * ss + dp * sv;
    if (G.level < 2) continue;
    G.d2[za][Tn::T] += -ss;
    G.d2[Tn::T][za] += -ss;
    G.d2[za][Tn::P] += sv;
    G.d2[Tn::P][za] += sv;
    for (int b = 0; b < NV; ++b) {
      const int zb = zIndex<NR, NS>(b);
      G.d2[za][zb] += poly.h.hess[a][b] - t * poly.s.hess[a][b] + dp * poly.v.hess[a][b];
      if (G.level < 3) continue;
      const double hs = -poly.s.hess[a][b], hv = poly.v.hess[a][b];
      G.d3[za][zb][Tn::T] += hs;
      G.d3[za][Tn::T][zb] += hs;
      G.d3[Tn::T][za][zb] += hs;
      G.d3[za][zb][Tn::P] += hv;
      G.d3[za][Tn::P][zb] += hv;
      G.d3[Tn::P][za][zb] += hv;
    }
  }
}

// R T sum_k m_k y_k ln y_k over site fractions y_k that are linear in the
// variables v = (r, s) with slopes slope[k][v], evaluated at the given (floored
// or capped) values y: the derivatives are those of the unclamped expressions
// with the clamped values put in. raw holds the unclamped values; sFree marks
// the ordering variables that move (null: all).
template <int NR, int NS, int NX>
void addConfigurational(GibbsTensor<NR, NS>& G, double r, double t, const double* v,
                        const double* raw, const double* y, const double (&slope)[NX][NR + NS],
                        const double (&m)[NX], const bool* sFree = nullptr) {
  using Tn = GibbsTensor<NR, NS>;
  constexpr int NV = NR + NS;
  const double rt = r * t;
  for (int k = 0; k < NX; ++k) {
    const double lny = std::log(y[k]);
    const double inv = 1.0 / y[k];
    const double* c = slope[k];
    bool isolate = y[k] < kIsolatedFraction && G.nIsolated < 8;
    for (int l = 0; l < NS; ++l)
      if (c[NR + l] != 0.0 && (sFree == nullptr || sFree[l])) isolate = false;
    if (isolate && G.level >= 2) {
      auto& site = G.isolated[G.nIsolated++];
      site.m = m[k];
      site.raw = raw[k];
      site.y = y[k];
      site.a = raw[k];
      for (int j = 0; j < NV; ++j) site.a -= c[j] * v[j];
      for (int j = 0; j < NR; ++j) site.c[j] = c[j];
    }
    G.g += rt * m[k] * y[k] * lny;
    G.d1[Tn::T] += r * m[k] * y[k] * lny;
    for (int a = 0; a < NV; ++a) {
      if (c[a] == 0.0) continue;
      const int za = zIndex<NR, NS>(a);
      const double first = m[k] * c[a] * (lny + 1.0);
      G.d1[za] += rt * first;
      if (G.level < 2) continue;
      G.d2[za][Tn::T] += r * first;
      G.d2[Tn::T][za] += r * first;
      for (int b = 0; b < NV; ++b) {
        if (c[b] == 0.0) continue;
        const int zb = zIndex<NR, NS>(b);
        const double second = m[k] * c[a] * c[b] * inv;
        if (isolate && a < NR && b < NR) G.d2Isolated[a][b] += rt * second;
        else G.d2[za][zb] += rt * second;
        if (G.level < 3) continue;
        G.d3[za][zb][Tn::T] += r * second;
        G.d3[za][Tn::T][zb] += r * second;
        G.d3[Tn::T][za][zb] += r * second;
        for (int e = 0; e < NV; ++e) {
          if (c[e] == 0.0) continue;
          G.d3[za][zb][zIndex<NR, NS>(e)] -= rt * second * c[e] * inv;
        }
      }
    }
  }
}

// - sum_i x_i(r) gp_i(T), the ordered pure end members as reference: x_i =
// x0[i] + dx[i] . r, and gp_i with its first three temperature derivatives
// and, last, its enthalpy.
template <int NR, int NS, int NA>
void subtractReferences(GibbsTensor<NR, NS>& G, const double* r, const double (&x0)[NA],
                        const double (&dx)[NA][NR], const double (&gp)[5][NA]) {
  using Tn = GibbsTensor<NR, NS>;
  for (int i = 0; i < NA; ++i) {
    double x = x0[i];
    for (int j = 0; j < NR; ++j) x += dx[i][j] * r[j];
    G.g -= x * gp[0][i];
    G.h -= x * gp[4][i];
    G.d1[Tn::T] -= x * gp[1][i];
    for (int j = 0; j < NR; ++j) G.d1[j] -= dx[i][j] * gp[0][i];
    if (G.level < 2) continue;
    G.d2[Tn::T][Tn::T] -= x * gp[2][i];
    for (int j = 0; j < NR; ++j) {
      G.d2[j][Tn::T] -= dx[i][j] * gp[1][i];
      G.d2[Tn::T][j] -= dx[i][j] * gp[1][i];
    }
    if (G.level < 3) continue;
    G.d3[Tn::T][Tn::T][Tn::T] -= x * gp[3][i];
    for (int j = 0; j < NR; ++j) {
      const double v = dx[i][j] * gp[2][i];
      G.d3[j][Tn::T][Tn::T] -= v;
      G.d3[Tn::T][j][Tn::T] -= v;
      G.d3[Tn::T][Tn::T][j] -= v;
    }
  }
}

// ---------------------------------------------------------------------------
// The factor of d2G/ds2 over the free ordering variables, symmetrically
// scaled so that an ordering variable whose cation is nearly absent (and whose
// curvature is therefore enormous) does not spoil the others.

template <int NS>
struct OrderingFactor {
  int nf = 0;
  int idx[NS] = {};
  double scale[NS] = {};
  double lu[NS][NS] = {};
  int perm[NS] = {};

  // Factors the free block of h; zero pivots leave their unknowns at zero.
  void factor(const double (&h)[NS][NS], const bool (&isFree)[NS]) {
    nf = 0;
    for (int i = 0; i < NS; ++i)
      if (isFree[i]) idx[nf++] = i;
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
        for (int j = 0; j < nf; ++j) {
          const double tmp = lu[k][j];
          lu[k][j] = lu[pivot][j];
          lu[pivot][j] = tmp;
        }
        const int tp = perm[k];
        perm[k] = perm[pivot];
        perm[pivot] = tp;
      }
      if (lu[k][k] == 0.0) continue;
      for (int i = k + 1; i < nf; ++i) {
        lu[i][k] /= lu[k][k];
        for (int j = k + 1; j < nf; ++j) lu[i][j] -= lu[i][k] * lu[k][j];
      }
    }
  }

  // x = h^-1 b over the free variables; zero for the others.
  void solve(const double* b, double* x) const {
    const int n = nf < NS ? nf : NS;
    double y[NS] = {};
    for (int i = 0; i < n; ++i) y[i] = b[idx[perm[i]]] * scale[perm[i]];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) y[i] -= lu[i][j] * y[j];
    for (int i = n - 1; i >= 0; --i) {
      for (int j = i + 1; j < n; ++j) y[i] -= lu[i][j] * y[j];
      y[i] = lu[i][i] != 0.0 ? y[i] / lu[i][i] : 0.0;
    }
    for (int i = 0; i < NS; ++i) x[i] = 0.0;
    for (int i = 0; i < n; ++i) x[idx[i]] = y[i] * scale[i];
  }
};

// G* = G along the ordering equilibrium, over q = (r, T, P), with the
// derivatives of s*; filled to `level` as the tensor is.
template <int NR, int NS>
struct ReducedGibbs {
  static constexpr int NQ = NR + 2;
  int level = 0;
  double g = 0.0;
  double h = 0.0;  // G - T dG/dT
  double g1[NQ] = {};
  double g2[NQ][NQ] = {};
  double g3[NQ][NQ][NQ] = {};
  double ds[NS][NQ] = {};
  double d2s[NS][NQ][NQ] = {};
  // g2 less the part of the isolated sites, and those sites.
  double g2Regular[NR][NR] = {};
  const typename GibbsTensor<NR, NS>::IsolatedSite* isolated = nullptr;
  int nIsolated = 0;
};

// The s-block of the tensor's Hessian.
template <int NR, int NS>
void orderingHessian(const GibbsTensor<NR, NS>& G, double (&h)[NS][NS]) {
  constexpr int NQ = NR + 2;
  for (int k = 0; k < NS; ++k)
    for (int l = 0; l < NS; ++l) h[k][l] = G.d2[NQ + k][NQ + l];
}

// Reduces G (filled to `level`) along the equilibrium with the factor of its
// s-block.
template <int NR, int NS>
void reduceToEquilibrium(const GibbsTensor<NR, NS>& G, const OrderingFactor<NS>& f,
                         ReducedGibbs<NR, NS>& out) {
  constexpr int NQ = NR + 2;
  out.level = G.level;
  out.g = G.g;
  out.h = G.h;
  for (int a = 0; a < NQ; ++a) out.g1[a] = G.d1[a];
  if (G.level < 2) return;
  for (int a = 0; a < NQ; ++a) {
    double rhs[NS], x[NS];
    for (int k = 0; k < NS; ++k) rhs[k] = G.d2[NQ + k][a];
    f.solve(rhs, x);
    for (int k = 0; k < NS; ++k) out.ds[k][a] = -x[k];
  }
  for (int a = 0; a < NQ; ++a)
    for (int b = 0; b < NQ; ++b) {
      double sum = G.d2[a][b];
      for (int k = 0; k < NS; ++k) sum += G.d2[a][NQ + k] * out.ds[k][b];
      out.g2[a][b] = sum;
      if (a < NR && b < NR) {
        out.g2Regular[a][b] = sum;
        out.g2[a][b] += G.d2Isolated[a][b];
      }
    }
  out.isolated = G.isolated;
  out.nIsolated = G.nIsolated;
  if (G.level < 3) return;
  // Third derivatives of G along the directions w_a = e_a + ds/dq_a (in z).
  // T3[a][b][c] = sum over z of G_xyz w_a^x w_b^y w_c^z is the symmetric
  // expansion above; partial contractions are built up one index at a time.
  constexpr int NZ = NQ + NS;
  double w[NQ][NZ];
  for (int a = 0; a < NQ; ++a) {
    for (int z = 0; z < NZ; ++z) w[a][z] = 0.0;
    w[a][a] = 1.0;
    for (int k = 0; k < NS; ++k) w[a][NQ + k] = out.ds[k][a];
  }
  // c1[a][y][z] = sum_x G_xyz w_a^x
  double c1[NQ][NZ][NZ];
  for (int a = 0; a < NQ; ++a)
    for (int y = 0; y < NZ; ++y)
      for (int z = y; z < NZ; ++z) {
        double sum = 0.0;
        for (int x = 0; x < NZ; ++x)
          if (w[a][x] != 0.0) sum += G.d3[x][y][z] * w[a][x];
        c1[a][y][z] = c1[a][z][y] = sum;
      }
  // c2[a][b][z] = sum_y c1[a][y][z] w_b^y
  double c2[NQ][NQ][NZ];
  for (int a = 0; a < NQ; ++a)
    for (int b = a; b < NQ; ++b)
      for (int z = 0; z < NZ; ++z) {
        double sum = 0.0;
        for (int y = 0; y < NZ; ++y)
          if (w[b][y] != 0.0) sum += c1[a][y][z] * w[b][y];
        c2[a][b][z] = c2[b][a][z] = sum;
      }
  for (int a = 0; a < NQ; ++a)
    for (int b = a; b < NQ; ++b)
      for (int c = b; c < NQ; ++c) {
        double sum = 0.0;
        for (int z = 0; z < NZ; ++z)
          if (w[c][z] != 0.0) sum += c2[a][b][z] * w[c][z];
        out.g3[a][b][c] = out.g3[a][c][b] = out.g3[b][a][c] = sum;
        out.g3[b][c][a] = out.g3[c][a][b] = out.g3[c][b][a] = sum;
      }
  // d2s/dq_a dq_b = -G_ss^-1 (d/dq_b of G_s along w_a, less the d2s term):
  // sum_yz G_(s_k) y z w_a^y w_b^z.
  for (int a = 0; a < NQ; ++a)
    for (int b = a; b < NQ; ++b) {
      double rhs[NS], x[NS];
      for (int k = 0; k < NS; ++k) rhs[k] = c2[a][b][NQ + k];
      f.solve(rhs, x);
      for (int k = 0; k < NS; ++k) out.d2s[k][a][b] = out.d2s[k][b][a] = -x[k];
    }
}

// The last ordering solve of a model (one per thread): its inputs, its state,
// and G* with the derivatives of s, raised to higher order on request.
template <int NR, int NS>
struct OrderedState {
  double t = -9999.0, p = -9999.0;
  double r[NR];
  double s[NS];
  bool isFree[NS];
  int level = 0;  // order to which `reduced` holds G* of this state
  GibbsTensor<NR, NS> tensor;
  OrderingFactor<NS> factor;
  ReducedGibbs<NR, NS> reduced;
  long solves = 0;
  int iterations = 0;
  bool converged = true;

  OrderedState() {
    for (double& v : r) v = -9999.0;
    for (double& v : s) v = 2.0;
    for (bool& v : isFree) v = true;
  }
  // Exact comparison: a value that is not a number never matches.
  bool matches(double tNow, double pNow, const double* rNow) const {
    if (!(tNow == t && pNow == p)) return false;
    for (int j = 0; j < NR; ++j)
      if (!(rNow[j] == r[j])) return false;
    return true;
  }
  void record(double tNow, double pNow, const double* rNow, const double* sNow, int steps, bool done) {
    t = tNow;
    p = pNow;
    for (int j = 0; j < NR; ++j) r[j] = rNow[j];
    for (int k = 0; k < NS; ++k) s[k] = sNow[k];
    level = 0;
    iterations = steps;
    converged = done;
    ++solves;
  }
  // G* to `order`; fill(level, tensor) computes G at this state. The factor of
  // d2G/ds2 is formed at the state itself, wherever the solve ended.
  template <class Fill>
  const ReducedGibbs<NR, NS>& raise(int order, Fill fill) {
    if (level < order) {
      fill(order, tensor);
      if (order >= 2) {
        double h[NS][NS];
        orderingHessian(tensor, h);
        factor.factor(h, isFree);
      }
      reduceToEquilibrium(tensor, factor, reduced);
      level = order;
    }
    return reduced;
  }
};

// ---------------------------------------------------------------------------
// The operations' outputs from G* (q = r, T, P), and the order of G* each
// request needs.

inline int gmixLevel(int mask) { return (mask & 8) ? 3 : (mask & 4) ? 2 : 1; }
inline int smixLevel(int mask) { return (mask & 4) ? 3 : (mask & 2) ? 2 : 1; }
inline int cpmixLevel(int mask) { return (mask & 6) ? 3 : 2; }
inline int vmixLevel(int mask) { return (mask & 0x3e4) ? 3 : (mask & 0x1a) ? 2 : 1; }
inline int actLevel(int mask) { return (mask & 4) ? 2 : 1; }
inline int orderLevel(int mask) { return (mask & 0x3f0) ? 3 : (mask & 0xe) ? 2 : 1; }

template <int NR, int NS>
void writeGmix(const ReducedGibbs<NR, NS>& e, int mask, double* g, double* dgdr, double** d2gdr2,
               double*** d3gdr3) {
  if (mask & 1) *g = e.g;
  for (int j = 0; j < NR; ++j) {
    if (mask & 2) dgdr[j] = e.g1[j];
    for (int k = 0; k < NR; ++k) {
      if (mask & 4) d2gdr2[j][k] = e.g2[j][k];
      if (mask & 8)
        for (int l = 0; l < NR; ++l) d3gdr3[j][k][l] = e.g3[j][k][l];
    }
  }
}

template <int NR, int NS>
double enthalpyOf(const ReducedGibbs<NR, NS>& e) {
  return e.h;
}

template <int NR, int NS>
void writeSmix(const ReducedGibbs<NR, NS>& e, int mask, double* s, double* dsdr, double** d2sdr2) {
  constexpr int T = NR;
  if (mask & 1) *s = -e.g1[T];
  for (int j = 0; j < NR; ++j) {
    if (mask & 2) dsdr[j] = -e.g2[j][T];
    if (mask & 4)
      for (int k = 0; k < NR; ++k) d2sdr2[j][k] = -e.g3[j][k][T];
  }
}

template <int NR, int NS>
void writeCpmix(const ReducedGibbs<NR, NS>& e, double t, int mask, double* cp, double* dcpdt,
                double* dcpdr) {
  constexpr int T = NR;
  if (mask & 1) *cp = -t * e.g2[T][T];
  if (mask & 2) *dcpdt = -e.g2[T][T] - t * e.g3[T][T][T];
  if (mask & 4)
    for (int j = 0; j < NR; ++j) dcpdr[j] = -t * e.g3[j][T][T];
}

template <int NR, int NS>
void writeVmix(const ReducedGibbs<NR, NS>& e, int mask, double* v, double* dvdr, double** d2vdr2,
               double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
               double* d2vdrdt, double* d2vdrdp) {
  constexpr int T = NR, P = NR + 1;
  if (mask & 1) *v = e.g1[P];
  if (mask & 8) *dvdt = e.g2[T][P];
  if (mask & 16) *dvdp = e.g2[P][P];
  if (mask & 32) *d2vdt2 = e.g3[T][T][P];
  if (mask & 64) *d2vdtdp = e.g3[T][P][P];
  if (mask & 128) *d2vdp2 = e.g3[P][P][P];
  for (int j = 0; j < NR; ++j) {
    if (mask & 2) dvdr[j] = e.g2[j][P];
    if (mask & 4)
      for (int k = 0; k < NR; ++k) d2vdr2[j][k] = e.g3[j][k][P];
    if (mask & 256) d2vdrdt[j] = e.g3[j][T][P];
    if (mask & 512) d2vdrdp[j] = e.g3[j][P][P];
  }
}

// Zero into every output the mask selects (models without a volume of mixing).
inline void writeZeroVmix(int mask, int nr, double* v, double* dvdr, double** d2vdr2, double* dvdt,
                          double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
                          double* d2vdrdt, double* d2vdrdp) {
  double* scalars[] = {v, nullptr, nullptr, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2};
  for (int bit = 0; bit < 8; ++bit)
    if ((mask & (1 << bit)) && scalars[bit] != nullptr) *scalars[bit] = 0.0;
  for (int j = 0; j < nr; ++j) {
    if (mask & 2) dvdr[j] = 0.0;
    if (mask & 4)
      for (int k = 0; k < nr; ++k) d2vdr2[j][k] = 0.0;
    if (mask & 256) d2vdrdt[j] = 0.0;
    if (mask & 512) d2vdrdp[j] = 0.0;
  }
}

// mu_i = G + sum_k (e_ik - r_k) dG/dr_k with e_i the r of end member i;
// a_i = exp(mu_i / R T); da_i/dr_j = a_i / R T sum_k (e_ik - r_k) d2G/dr_k dr_j.
template <int NR, int NS, int NA>
void endMemberPotentials(const ReducedGibbs<NR, NS>& e, const double* r, const double (&ends)[NA][NR],
                         double* mu) {
  for (int i = 0; i < NA; ++i) {
    double sum = e.g;
    for (int k = 0; k < NR; ++k) sum += (ends[i][k] - r[k]) * e.g1[k];
    mu[i] = sum;
  }
}

// An isolated site enters sum_k (e_ik - r_k) d2G/dr_k dr_j as
// R T m (y(e_i) - y(r)) c_j / y: zero, exactly, for every end member that
// lacks the cation too.
template <int NR, int NS, int NA>
void activityDerivatives(const ReducedGibbs<NR, NS>& e, double rt, const double* r,
                         const double (&ends)[NA][NR], const double* a, double** dadr) {
  for (int i = 0; i < NA; ++i)
    for (int j = 0; j < NR; ++j) {
      double sum = 0.0;
      for (int k = 0; k < NR; ++k) sum += (ends[i][k] - r[k]) * e.g2Regular[k][j];
      for (int n = 0; n < e.nIsolated; ++n) {
        const auto& site = e.isolated[n];
        double atEnd = site.a;
        for (int k = 0; k < NR; ++k) atEnd += site.c[k] * ends[i][k];
        sum += rt * site.m * (atEnd - site.raw) * site.c[j] / site.y;
      }
      dadr[i][j] = a[i] / rt * sum;
    }
}

// The bits 1, 2, 4 of `act` and the exclusion of bit 8 (members whose
// `measure` is below `limit`, applied after the other outputs).
template <int NR, int NS, int NA>
void writeAct(const ReducedGibbs<NR, NS>& e, double rt, const double* r, const double (&ends)[NA][NR],
              int mask, const double* measure, double limit, double* a, double* mu, double** dadr) {
  double muLocal[NA], aLocal[NA];
  endMemberPotentials(e, r, ends, muLocal);
  for (int i = 0; i < NA; ++i) aLocal[i] = std::exp(muLocal[i] / rt);
  if (mask == 0) {
    if (a != nullptr)
      for (int i = 0; i < NA; ++i) a[i] = aLocal[i];
    return;
  }
  for (int i = 0; i < NA; ++i) {
    if (mask & 1) a[i] = aLocal[i];
    if (mask & 2) mu[i] = muLocal[i];
  }
  if (mask & 4) activityDerivatives(e, rt, r, ends, aLocal, dadr);
  if (mask & 8)
    for (int i = 0; i < NA; ++i) {
      if (!(measure[i] < limit)) continue;
      if (mask & 1) a[i] = 0.0;
      if (mask & 2) mu[i] = 0.0;
      if (mask & 4)
        for (int j = 0; j < NR; ++j) dadr[i][j] = 0.0;
    }
}

// The outputs of an ordering solve (layout of OrderFn in phase_contract.h).
template <int NR, int NS>
void writeOrder(const ReducedGibbs<NR, NS>& e, const double* sNow, int mask, double* s, double* dsdr,
                double* dsdt, double* dsdp, double* d2sdr2, double* d2sdrdt, double* d2sdrdp,
                double* d2sdt2, double* d2sdtdp, double* d2sdp2) {
  constexpr int T = NR, P = NR + 1;
  for (int l = 0; l < NS; ++l) {
    if (mask & 1) s[l] = sNow[l];
    if (mask & 4) dsdt[l] = e.ds[l][T];
    if (mask & 8) dsdp[l] = e.ds[l][P];
    if (mask & 128) d2sdt2[l] = e.d2s[l][T][T];
    if (mask & 256) d2sdtdp[l] = e.d2s[l][T][P];
    if (mask & 512) d2sdp2[l] = e.d2s[l][P][P];
    for (int j = 0; j < NR; ++j) {
      if (mask & 2) dsdr[l * NR + j] = e.ds[l][j];
      if (mask & 32) d2sdrdt[l * NR + j] = e.d2s[l][j][T];
      if (mask & 64) d2sdrdp[l * NR + j] = e.d2s[l][j][P];
      if (mask & 16)
        for (int k = 0; k < NR; ++k) d2sdr2[(l * NR + j) * NR + k] = e.d2s[l][j][k];
    }
  }
}

// What a model whose pure end members order shows of their ordering to tests
// and benchmarks; nothing in the product calls it.
struct PureOrderingProbe {
  int members = 0;  // end members with an ordering of their own
  // Their ordering states at (T, P), solving when T or P changed.
  void (*state)(double t, double p, double* s) = nullptr;
  // G of each and its first three temperature derivatives, as [4][members].
  void (*gibbs)(double t, double p, double* g) = nullptr;
  int (*lastIterations)() = nullptr;  // most iterations of one member, last solve
  bool (*lastConverged)() = nullptr;
  long (*solveCount)() = nullptr;
};

// ---------------------------------------------------------------------------
// One ordering variable: G(s) = p1 s + p2 s^2 + R T sum_k m_k f_k ln f_k (+ a
// constant), f_k = a_k + d_k s, every m_k > 0, each f_k clamped to
// [floor_k, cap_k] where it enters a logarithm or a reciprocal. Its second
// derivative is convex in s, so G has at most two minima on the interval
// where every f_k > 0; the solve finds both and keeps the lower.

struct OrderingLine {
  static constexpr int kMax = 4;
  double p1 = 0.0, p2 = 0.0, rt = 0.0;
  int n = 0;
  double a[kMax] = {}, d[kMax] = {}, m[kMax] = {};
  double floor[kMax] = {}, cap[kMax] = {};

  void addFraction(double a0, double slope, double mult, double lo = DBL_EPSILON,
                   double hi = 1.0 - DBL_EPSILON) {
    a[n] = a0;
    d[n] = slope;
    m[n] = mult;
    floor[n] = lo;
    cap[n] = hi;
    ++n;
  }
  double fraction(int k, double s) const {
    double f = a[k] + d[k] * s;
    if (!(f > floor[k])) f = floor[k];
    if (f > cap[k]) f = cap[k];
    return f;
  }
  // The interval on which every f_k is non-negative.
  void interval(double* lo, double* hi) const;
  double gibbs(double s) const;      // without the constant
  double gradient(double s) const;   // dG/ds
  double curvature(double s) const;  // d2G/ds2
  double curvatureSlope(double s) const;
};

struct LineSolve {
  double s = 0.0;
  int iterations = 0;
  bool converged = true;
};

// The minimum of G on [lo, hi] (the interval of the line, possibly narrower);
// `start` seeds the Newton steps. An interval narrower than `edge` is not
// searched: s is `start` brought into it.
LineSolve minimiseOrderingLine(const OrderingLine& line, double lo, double hi, double start,
                               double edge = 0.0);

}  // namespace orv
