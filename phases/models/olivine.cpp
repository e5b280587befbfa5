// Olivine solid solution: composition conversions, table test, structural
// formula, the cation-ordering solve and the mixing properties built on it.
//
// Energy model: G(r, s; T, P) = Q(r, s; P) + R T sum X ln X over the eleven
// site fractions, Q a quadratic with coefficients H + (P - 1) V. Every mixing
// property is taken along the ordering equilibrium s(r, T, P); derivatives of s
// come from implicit differentiation of dG/ds = 0.
#include "phases/models/olivine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace orv {

namespace {

constexpr double R = kGasConstant;
constexpr double EPS = DBL_EPSILON;
constexpr int NA = 6;   // end members
constexpr int NR = 5;   // composition variables
constexpr int NS = 4;   // ordering variables
constexpr int NZ = 9;   // r0..r4 then s0..s3
constexpr int NX = 11;  // site fractions
constexpr int NQ = 7;   // parameters of s: r0..r4, T, P
constexpr int QT = 5;
constexpr int QP = 6;

constexpr int kMaxIterations = 200;
constexpr double kStepTolerance = 100.0 * DBL_EPSILON;
constexpr double kAbsentTolerance = 10.0 * DBL_EPSILON;
constexpr double kExclusionFraction = 0.05;
// Steps stop short of a bound, so an iterate never lands on it and the
// barrier of the configurational term keeps working.
constexpr double kBoundaryFraction = 0.99;

const char* const kModule = "olivine";
const char* const kNames[NA] = {"tephroite", "fayalite", "co-olivine",
                                "ni-olivine", "monticellite", "forsterite"};
const char* const kFormulas[NA] = {"Mn2SiO4", "Fe2SiO4", "Co2SiO4",
                                   "Ni2SiO4", "CaMgSiO4", "Mg2SiO4"};
const char kTemplate[] = "(Ca_.__Mg_.__Fe''_.__Mn_.__Co_.__Ni_.__)2SiO4";

// Site-fraction slots.
enum Site { MG1, MN1, FE1, CO1, NI1, MG2, MN2, FE2, CO2, NI2, CA2 };

// d X_site / d z, z = (r0..r4, s0..s3).
constexpr double kSlope[NX][NZ] = {
    {-0.5, -0.5, -0.5, -0.5, 0.0, 0.5, 0.5, -0.5, -0.5},     // Mg M1
    {0.5, 0.0, 0.0, 0.0, 0.0, -0.5, 0.0, 0.0, 0.0},          // Mn M1
    {0.0, 0.5, 0.0, 0.0, 0.0, 0.0, -0.5, 0.0, 0.0},          // Fe M1
    {0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.5, 0.0},           // Co M1
    {0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.5},           // Ni M1
    {-0.5, -0.5, -0.5, -0.5, -1.0, -0.5, -0.5, 0.5, 0.5},    // Mg M2
    {0.5, 0.0, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0},           // Mn M2
    {0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0},           // Fe M2
    {0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0, -0.5, 0.0},          // Co M2
    {0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0, -0.5},          // Ni M2
    {0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0},           // Ca M2
};
// The magnesium slopes in s are +sigma/2 on M1 and -sigma/2 on M2.
constexpr double kSigma[NS] = {1.0, 1.0, -1.0, -1.0};

bool isMagnesium(int k) { return k == MG1 || k == MG2; }

// Terms of Q: coefficient = h + (P - 1) v, in J and J/bar, on z_a z_b
// (a = -1: constant; b = -1: linear in z_a).
struct Term {
  int a, b;
  double h, v;
};
enum { r0, r1, r2, r3, r4, s0, s1, s2, s3 };
constexpr Term kTerms[] = {
    {-1, -1, -18850.0, -0.0075},
    {r0, -1, -23175.0, -0.00375}, {r1, -1, -15825.0, -0.01125}, {r2, -1, -14675.0, -0.00375},
    {r3, -1, -10375.0, -0.00375}, {r4, -1, 5412.5, -0.35375},
    {s0, -1, 8837.5, 0.0}, {s1, -1, 1837.5, 0.0}, {s2, -1, 3612.5, 0.0}, {s3, -1, 2687.5, 0.0},
    {r0, r0, -5500.0, 0.0}, {r0, r1, -9575.0, -0.00375}, {r0, r2, -7000.0, 0.0},
    {r0, r3, -6600.0, 0.0}, {r0, r4, -21075.0, -0.175}, {r0, s1, -1000.0, 0.0},
    {r0, s2, 7700.0, 0.0}, {r0, s3, 9737.5, 0.0},
    {r1, r1, -5075.0, -0.00375}, {r1, r2, -5075.0, -0.00375}, {r1, r3, -1175.0, -0.00375},
    {r1, r4, -13750.0, -0.17875}, {r1, s0, 1000.0, 0.0}, {r1, s2, 3750.0, 0.0},
    {r1, s3, 787.5, 0.0},
    {r2, r2, -1500.0, 0.0}, {r2, r3, -2600.0, 0.0}, {r2, r4, 0.0, -0.175},
    {r2, s0, 7700.0, 0.0}, {r2, s1, 3750.0, 0.0}, {r2, s3, 337.5, 0.0},
    {r3, r3, -1100.0, 0.0}, {r3, r4, 5737.5, -0.175}, {r3, s0, 8037.5, 0.0},
    {r3, s1, -912.5, 0.0}, {r3, s2, -337.5, 0.0}, {r3, s3, 1700.0, 0.0},
    {r4, r4, -34500.0, -0.35}, {r4, s0, -4050.0, -0.175}, {r4, s1, -3925.0, -0.17125},
    {r4, s2, 6000.0, 0.175}, {r4, s3, 3037.5, 0.175},
    {s0, s0, -1125.0, 0.0}, {s0, s1, -375.0, 0.00375}, {s0, s2, 1125.0, 0.0},
    {s0, s3, 1125.0, 0.0}, {s1, s1, 0.0, 0.00375}, {s1, s2, 0.0, -0.00375},
    {s1, s3, 0.0, -0.00375},
};

// A quadratic c0 + lin . z + z' hess z / 2, with the columns of each row of
// hess that are not zero (the sums below skip exact zeros, which add nothing).
struct Quadratic {
  double c0 = 0.0;
  double lin[NZ] = {};
  double hess[NZ][NZ] = {};
  int count[NZ] = {};
  int column[NZ][NZ] = {};
};

constexpr Quadratic buildQuadratic(bool volumePart) {
  Quadratic q;
  for (const Term& term : kTerms) {
    const double c = volumePart ? term.v : term.h;
    if (term.a < 0) {
      q.c0 += c;
    } else if (term.b < 0) {
      q.lin[term.a] += c;
    } else if (term.a == term.b) {
      q.hess[term.a][term.a] += 2.0 * c;
    } else {
      q.hess[term.a][term.b] += c;
      q.hess[term.b][term.a] += c;
    }
  }
  for (int a = 0; a < NZ; ++a)
    for (int b = 0; b < NZ; ++b)
      if (q.hess[a][b] != 0.0) q.column[a][q.count[a]++] = b;
  return q;
}

constexpr Quadratic kEnthalpyPart = buildQuadratic(false);
constexpr Quadratic kVolumePart = buildQuadratic(true);
const Quadratic& enthalpyPart() { return kEnthalpyPart; }
const Quadratic& volumePart() { return kVolumePart; }

// The quadratics are known when compiling: their sums are written out term by
// term, each in the order of its columns, so no index is looked up at run time.
// start + sum_i hess[a][c_i] z[c_i] over the non-zero columns c_i of row a.
template <const Quadratic& Q, int A, std::size_t... I>
inline double rowSum(double start, const double* z, std::index_sequence<I...>) {
  double sum = start;
  ((sum += Q.hess[A][Q.column[A][I]] * z[Q.column[A][I]]), ...);
  return sum;
}
template <const Quadratic& Q, int A>
inline double rowSum(double start, const double* z) {
  return rowSum<Q, A>(start, z, std::make_index_sequence<Q.count[A]>{});
}

// dQ/dz_a for the rows First .. First + n - 1.
template <const Quadratic& Q, int First, std::size_t... A>
inline void gradientRows(const double* z, double* grad, std::index_sequence<A...>) {
  ((grad[First + A] = rowSum<Q, First + A>(Q.lin[First + A], z)), ...);
}

template <const Quadratic& Q, std::size_t... A>
inline double valueOf(const double* z, std::index_sequence<A...>) {
  double value = Q.c0;
  ((value += z[A] * (Q.lin[A] + 0.5 * rowSum<Q, A>(0.0, z))), ...);
  return value;
}

template <const Quadratic& Q>
double quadValue(const double* z) {
  return valueOf<Q>(z, std::make_index_sequence<NZ>{});
}

// dQ/dz over the composition rows and over the ordering rows.
template <const Quadratic& Q>
void quadGradientR(const double* z, double* grad) {
  gradientRows<Q, 0>(z, grad, std::make_index_sequence<NR>{});
}
template <const Quadratic& Q>
void quadGradientS(const double* z, double* grad) {
  gradientRows<Q, NR>(z, grad, std::make_index_sequence<NS>{});
}

// d2Q/dz2 at P, kept while P stays.
struct PressureHessian {
  double p = std::numeric_limits<double>::quiet_NaN();
  double hess[NZ][NZ] = {};
};
const double (&hessianAt(double p))[NZ][NZ] {
  PressureHessian& h = PerThread<PressureHessian>::get();
  if (!(p == h.p)) {
    const Quadratic& qh = enthalpyPart();
    const Quadratic& qv = volumePart();
    const double dp = p - 1.0;
    for (int a = 0; a < NZ; ++a)
      for (int b = 0; b < NZ; ++b) h.hess[a][b] = qh.hess[a][b] + dp * qv.hess[a][b];
    h.p = p;
  }
  return h.hess;
}

// Unfloored site fractions from r and s.
void rawSites(const double* r, const double* s, double* raw) {
  raw[MN1] = (1.0 + r[0] - s[0]) / 2.0;
  raw[FE1] = (1.0 + r[1] - s[1]) / 2.0;
  raw[CO1] = (1.0 + r[2] + s[2]) / 2.0;
  raw[NI1] = (1.0 + r[3] + s[3]) / 2.0;
  raw[MG1] = 1.0 - raw[MN1] - raw[FE1] - raw[CO1] - raw[NI1];
  raw[MN2] = (1.0 + r[0] + s[0]) / 2.0;
  raw[FE2] = (1.0 + r[1] + s[1]) / 2.0;
  raw[CO2] = (1.0 + r[2] - s[2]) / 2.0;
  raw[NI2] = (1.0 + r[3] - s[3]) / 2.0;
  raw[MG2] = 1.0 - r[4] - raw[MN2] - raw[FE2] - raw[CO2] - raw[NI2];
  raw[CA2] = r[4];
}

// Magnesium on both sites, per formula unit: 2 x5 + x4.
double magnesiumTotal(const double* r) { return -2.0 - (r[0] + r[1] + r[2] + r[3]) - r[4]; }

// With no magnesium both of its fractions are held at the floor, so the
// directions that would move magnesium stay locked symmetrically.
bool magnesiumLocked(const double* r) { return magnesiumTotal(r) <= kAbsentTolerance; }

bool absent(const double* r, int k) { return std::fabs(r[k] + 1.0) <= kAbsentTolerance; }

void flooredSites(const double* r, const double* raw, double* x) {
  for (int k = 0; k < NX; ++k) x[k] = raw[k] <= EPS ? EPS : raw[k];
  x[CA2] = raw[CA2] < EPS ? EPS : raw[CA2];
  if (magnesiumLocked(r)) x[MG1] = x[MG2] = EPS;
}

// Everything the formulas need at one point (r, s; T, P) with given sites.
struct Eval {
  double t = 0.0, p = 0.0, rt = 0.0;
  double z[NZ] = {};
  double x[NX] = {}, lnx[NX] = {}, inv[NX] = {};
  double hess[NZ][NZ] = {};  // d2Q/dz2 at p
  double qGrad[NZ] = {};     // dQ/dz at p
  double vGrad[NZ] = {};     // dV/dz (V = dQ/dP)
  double q = 0.0, v = 0.0;
  bool locked = false;  // no magnesium: its two fractions held at the floor
  double hessP = std::numeric_limits<double>::quiet_NaN();  // the P hess belongs to
};

// G alone at a trial point of the solve: the site fractions with their
// logarithms and the two parts of Q, which the next iteration takes over
// when the point is accepted.
struct Trial {
  double s[NS] = {};
  double x[NX] = {}, lnx[NX] = {};
  double qh = 0.0, qv = 0.0;
  bool valid = false;
};

// The solve reads only the ordering rows of the gradient at its iterates:
// the composition rows are added once, where it ends (completeGradient).
void makeEval(double t, double p, const double* r, const double* s, const double* x, Eval& e,
              const Trial* known = nullptr) {
  e.t = t;
  e.p = p;
  e.rt = R * t;
  e.locked = magnesiumLocked(r);
  for (int j = 0; j < NR; ++j) e.z[j] = r[j];
  for (int l = 0; l < NS; ++l) e.z[NR + l] = s[l];
  for (int k = 0; k < NX; ++k) {
    e.x[k] = x[k];
    e.lnx[k] = known != nullptr ? known->lnx[k] : std::log(x[k]);
    e.inv[k] = 1.0 / x[k];
  }
  const double dp = p - 1.0;
  double hGrad[NZ];
  quadGradientS<kEnthalpyPart>(e.z, hGrad);
  quadGradientS<kVolumePart>(e.z, e.vGrad);
  for (int a = NR; a < NZ; ++a) e.qGrad[a] = hGrad[a] + dp * e.vGrad[a];
  const double hValue = known != nullptr ? known->qh : quadValue<kEnthalpyPart>(e.z);
  const double vValue = known != nullptr ? known->qv : quadValue<kVolumePart>(e.z);
  // The Hessian depends on P alone: a point of the same solve keeps it.
  if (!(e.hessP == p)) {
    const double (&hess)[NZ][NZ] = hessianAt(p);
    for (int a = 0; a < NZ; ++a)
      for (int b = 0; b < NZ; ++b) e.hess[a][b] = hess[a][b];
    e.hessP = p;
  }
  e.v = vValue;
  e.q = hValue + dp * e.v;
}

void completeGradient(Eval& e) {
  const double dp = e.p - 1.0;
  double hGrad[NR];
  quadGradientR<kEnthalpyPart>(e.z, hGrad);
  quadGradientR<kVolumePart>(e.z, e.vGrad);
  for (int a = 0; a < NR; ++a) e.qGrad[a] = hGrad[a] + dp * e.vGrad[a];
}

double sumXlnX(const Eval& e) {
  double sum = 0.0;
  for (int k = 0; k < NX; ++k) sum += e.x[k] * e.lnx[k];
  return sum;
}

double gibbsValue(const Eval& e) { return e.q + e.rt * sumXlnX(e); }

// u = C w: the change of every site fraction along a direction w of z that
// follows the ordering equilibrium. Without magnesium the equilibrium keeps
// sigma . s = -r4, so both magnesium fractions change by exactly
// -(w0 + .. + w4)/2; taking that from the r-part alone keeps the rounding of
// the s-part from being multiplied by the 1/X of the floored fractions.
void siteChange(bool locked, const double* w, double* u) {
  for (int k = 0; k < NX; ++k) {
    double sum = 0.0;
    for (int a = 0; a < NZ; ++a) sum += kSlope[k][a] * w[a];
    u[k] = sum;
  }
  if (locked) u[MG1] = u[MG2] = -(w[0] + w[1] + w[2] + w[3] + w[4]) / 2.0;
}

// sum_k C[k][a] f[k]. The magnesium pair is summed on its own: its terms can
// be huge and opposite (cancelling exactly in s), and must not swallow the rest.
double slopeDot(const double* f, int a) {
  double sum = 0.0;
  for (int k = 0; k < NX; ++k)
    if (!isMagnesium(k)) sum += kSlope[k][a] * f[k];
  return sum + (kSlope[MG1][a] * f[MG1] + kSlope[MG2][a] * f[MG2]);
}

// dG/dz_a at fixed everything else.
double gradG(const Eval& e, int a) { return e.qGrad[a] + e.rt * slopeDot(e.lnx, a); }

// sum_b G_ab w_b + (T part) tDir dG_a/dT + (P part) pDir dG_a/dP: the total
// first derivative of dG/dz_a along the direction (w, tDir, pDir).
// With `skipMagnesium` the magnesium sites are left out (the caller adds them).
void totalGradDerivative(const Eval& e, const double* w, double tDir, double pDir, double* out,
                         bool skipMagnesium = false) {
  double u[NX], f[NX];
  siteChange(e.locked, w, u);
  for (int k = 0; k < NX; ++k) f[k] = e.rt * u[k] * e.inv[k] + tDir * R * e.lnx[k];
  if (skipMagnesium) f[MG1] = f[MG2] = 0.0;
  for (int a = 0; a < NZ; ++a) {
    double sum = 0.0;
    for (int b = 0; b < NZ; ++b) sum += e.hess[a][b] * w[b];
    out[a] = sum + slopeDot(f, a) + pDir * e.vGrad[a];
  }
}

// w' G w'' over z (second derivatives of G at fixed T and P), with the site
// changes u1, u2 of the two directions.
double secondForm(const Eval& e, const double* w1, const double* u1, const double* w2, const double* u2) {
  // A component of either direction that is exactly zero adds nothing.
  int at[NZ], n = 0;
  for (int b = 0; b < NZ; ++b)
    if (w2[b] != 0.0) at[n++] = b;
  double sum = 0.0;
  for (int a = 0; a < NZ; ++a) {
    if (w1[a] == 0.0) continue;
    for (int i = 0; i < n; ++i) sum += w1[a] * e.hess[a][at[i]] * w2[at[i]];
  }
  for (int k = 0; k < NX; ++k) sum += e.rt * u1[k] * u2[k] * e.inv[k];
  return sum;
}
double secondForm(const Eval& e, const double* w1, const double* w2) {
  double u1[NX], u2[NX];
  siteChange(e.locked, w1, u1);
  siteChange(e.locked, w2, u2);
  return secondForm(e, w1, u1, w2, u2);
}

// ---------------------------------------------------------------------------
// Linear algebra of the ordering: the Hessian in s is H' + alpha sigma sigma',
// alpha carrying the magnesium terms, which grow without bound as magnesium
// runs out. Working in the basis v_i = e_i - sigma_i sigma_p e_p (i != p),
// e_p confines alpha to one diagonal entry, so symmetric scaling keeps every
// solve well conditioned, whatever the magnesium content.

struct SVector {  // sv + beta sigma
  double v[NS] = {};
  double beta = 0.0;
};

// The sites besides magnesium that each ordering variable moves, in order.
struct SitesOfS {
  int count[NS] = {};
  int site[NS][NX] = {};
  constexpr SitesOfS() {
    for (int l = 0; l < NS; ++l)
      for (int k = 0; k < NX; ++k)
        if (k != MG1 && k != MG2 && kSlope[k][NR + l] != 0.0) site[l][count[l]++] = k;
  }
};
constexpr SitesOfS kSitesOfS;

// The s-part of sum_k C[k][s_l] f[k] + direct[l], magnesium split off (the
// other sites of zero slope add nothing).
SVector sProject(const double* f, const double* direct) {
  SVector out;
  for (int l = 0; l < NS; ++l) {
    double sum = direct != nullptr ? direct[l] : 0.0;
    for (int i = 0; i < kSitesOfS.count[l]; ++i) {
      const int k = kSitesOfS.site[l][i];
      sum += kSlope[k][NR + l] * f[k];
    }
    out.v[l] = sum;
  }
  out.beta = (f[MG1] - f[MG2]) / 2.0;
  return out;
}

struct Factor {
  int nf = 0;            // free ordering variables
  int freeIdx[NS] = {};  // their indices; the last is the pivot
  double scale[NS] = {};
  double val[NS] = {};
  double vec[NS][NS] = {};  // eigenvectors in columns
};

void symmetricEigen(int n, double a[NS][NS], double* val, double vec[NS][NS]) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) vec[i][j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0, diag = 0.0;
    for (int i = 0; i < n; ++i) {
      diag += a[i][i] * a[i][i];
      for (int j = i + 1; j < n; ++j) off += a[i][j] * a[i][j];
    }
    if (!(off > 1e-34 * diag)) break;  // also ends on NaN
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        for (int k = 0; k < n; ++k) {  // A J
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {  // J' (A J)
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = vec[k][p], vkq = vec[k][q];
          vec[k][p] = c * vkp - s * vkq;
          vec[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
  for (int i = 0; i < n; ++i) val[i] = a[i][i];
}

// Basis vector i of the reduced space, as a full s-vector.
void basisVector(const Factor& f, int i, double* out) {
  for (int l = 0; l < NS; ++l) out[l] = 0.0;
  const int p = f.freeIdx[f.nf - 1];
  if (i == f.nf - 1) {
    out[p] = 1.0;
  } else {
    const int k = f.freeIdx[i];
    out[k] = 1.0;
    out[p] = -kSigma[k] * kSigma[p];
  }
}

// For each pair of ordering variables, the sites besides magnesium that both
// move, in order (only those add to an entry of H').
struct SharedSites {
  int count[NS][NS] = {};
  int site[NS][NS][NX] = {};
  constexpr SharedSites() {
    for (int l = 0; l < NS; ++l)
      for (int m = 0; m < NS; ++m)
        for (int i = 0; i < kSitesOfS.count[l]; ++i) {
          const int k = kSitesOfS.site[l][i];
          if (kSlope[k][NR + m] != 0.0) site[l][m][count[l][m]++] = k;
        }
  }
};
constexpr SharedSites kSharedSites;

// H' (non-magnesium s-block) and alpha at a point.
void sHessian(const Eval& e, double h[NS][NS], double* alpha) {
  for (int l = 0; l < NS; ++l)
    for (int m = 0; m < NS; ++m) {
      double sum = e.hess[NR + l][NR + m];
      for (int i = 0; i < kSharedSites.count[l][m]; ++i) {
        const int k = kSharedSites.site[l][m][i];
        sum += e.rt * kSlope[k][NR + l] * kSlope[k][NR + m] * e.inv[k];
      }
      h[l][m] = sum;
    }
  *alpha = e.rt / 4.0 * (e.inv[MG1] + e.inv[MG2]);
}

void factorise(const Eval& e, const double* r, Factor& f) {
  f.nf = 0;
  int freeList[NS];
  int count = 0;
  for (int k = 0; k < NS; ++k)
    if (!absent(r, k)) freeList[count++] = k;
  f.nf = count;
  if (count == 0) return;
  double h[NS][NS], alpha;
  sHessian(e, h, &alpha);
  // The pivot takes the stiffest-free role: the variable with the softest
  // own curvature, so scarce cations keep their large entries on their own rows.
  int pivotPos = 0;
  for (int i = 1; i < count; ++i)
    if (h[freeList[i]][freeList[i]] < h[freeList[pivotPos]][freeList[pivotPos]]) pivotPos = i;
  std::swap(freeList[pivotPos], freeList[count - 1]);
  for (int i = 0; i < count; ++i) f.freeIdx[i] = freeList[i];
  // A basis vector has one or two components that are not zero: each entry
  // sums over those alone, in the order of the components.
  int nonZero[NS] = {}, at[NS][2];
  double by[NS][2];
  for (int i = 0; i < count; ++i) {
    double basis[NS];
    basisVector(f, i, basis);
    for (int l = 0; l < NS; ++l)
      if (basis[l] != 0.0) {
        at[i][nonZero[i]] = l;
        by[i][nonZero[i]++] = basis[l];
      }
  }
  double m[NS][NS];
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j) {
      double sum = 0.0;
      for (int a = 0; a < nonZero[i]; ++a)
        for (int b = 0; b < nonZero[j]; ++b) sum += by[i][a] * h[at[i][a]][at[j][b]] * by[j][b];
      m[i][j] = sum;
    }
  m[count - 1][count - 1] += alpha;
  for (int i = 0; i < count; ++i) f.scale[i] = m[i][i] > 0.0 ? 1.0 / std::sqrt(m[i][i]) : 1.0;
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j) m[i][j] *= f.scale[i] * f.scale[j];
  symmetricEigen(count, m, f.val, f.vec);
}

// x (free components; zero elsewhere) solving (H' + alpha sigma sigma') x = b.
// `newton` replaces every eigenvalue by a positive one, which turns the
// solve into a descent direction wherever G is not convex; otherwise
// eigenvalues that vanish are skipped (least squares).
void solveFactor(const Factor& f, const SVector& b, bool newton, double* x) {
  for (int l = 0; l < NS; ++l) x[l] = 0.0;
  const int n = f.nf;
  if (n == 0) return;
  const int p = f.freeIdx[n - 1];
  double rhs[NS];
  double basis[NS];
  for (int i = 0; i < n; ++i) {
    basisVector(f, i, basis);
    double sum = 0.0;
    for (int l = 0; l < NS; ++l) sum += basis[l] * b.v[l];
    if (i == n - 1) sum += b.beta * kSigma[p];
    rhs[i] = sum * f.scale[i];
  }
  double largest = 0.0;
  for (int i = 0; i < n; ++i) largest = std::max(largest, std::fabs(f.val[i]));
  double coef[NS];
  for (int j = 0; j < n; ++j) {
    double c = 0.0;
    for (int i = 0; i < n; ++i) c += f.vec[i][j] * rhs[i];
    double lambda = f.val[j];
    if (newton) {
      lambda = std::max(std::fabs(lambda), 1e-10 * largest);
    } else if (!(std::fabs(lambda) > 1e-14 * largest)) {
      coef[j] = 0.0;
      continue;
    }
    coef[j] = lambda != 0.0 ? c / lambda : 0.0;
  }
  for (int i = 0; i < n; ++i) {
    double zi = 0.0;
    for (int j = 0; j < n; ++j) zi += f.vec[i][j] * coef[j];
    zi *= f.scale[i];
    basisVector(f, i, basis);
    for (int l = 0; l < NS; ++l) x[l] += zi * basis[l];
  }
}

// ---------------------------------------------------------------------------
// Per-thread caches: the last solve and its site fractions.

struct OrderingCache {
  double t = -9999.0, p = -9999.0;
  double r[NR] = {-9999.0, -9999.0, -9999.0, -9999.0, -9999.0};
  double s[NS] = {2.0, 2.0, 2.0, 2.0};
  Factor factor;
  bool haveFirst = false, haveSecond = false;
  double d1[NQ][NS] = {};      // ds/dq
  double d2[NQ][NQ][NS] = {};  // d2s/dq dq'
  Eval eval;                   // at the solved state, for every operation there
  long solves = 0;
  int iterations = 0;
};

struct SiteFractionCache {
  double x[NX] = {};
};

OrderingCache& orderingCache() { return PerThread<OrderingCache>::get(); }
SiteFractionCache& siteFractionCache() { return PerThread<SiteFractionCache>::get(); }

void evalAt(double t, double p, const double* r, const double* s, Eval& e, const Trial* known = nullptr) {
  if (known != nullptr) {
    makeEval(t, p, r, s, known->x, e, known);
    return;
  }
  double raw[NX], x[NX];
  rawSites(r, s, raw);
  flooredSites(r, raw, x);
  makeEval(t, p, r, s, x, e);
}

// Gradient dG/ds, magnesium split off.
SVector sGradient(const Eval& e) {
  double f[NX];
  for (int k = 0; k < NX; ++k) f[k] = e.rt * e.lnx[k];
  return sProject(f, &e.qGrad[NR]);
}

// The largest fraction of a step ds that keeps every present site fraction
// strictly inside [0, 1] (the magnesium pair stays out when it is locked).
double stepLimit(const double* r, const double* s, const double* ds) {
  double raw[NX];
  rawSites(r, s, raw);
  double d[NX];
  const bool locked = magnesiumLocked(r);
  for (int k = 0; k < NX; ++k) {  // siteChange of (0, ds): the r part adds only zeros
    double sum = 0.0;
    for (int l = 0; l < NS; ++l) sum += kSlope[k][NR + l] * ds[l];
    d[k] = sum;
  }
  const double upper[NX] = {1, 1, 1, 1, 1, 1.0 - r[4], 1, 1, 1, 1, 1};
  double lambda = 1.0;
  for (int k = 0; k < NX; ++k) {
    if (k == CA2 || (locked && isMagnesium(k)) || d[k] == 0.0) continue;
    if (d[k] < 0.0 && raw[k] > 0.0 && raw[k] + lambda * d[k] < 0.0)
      lambda = kBoundaryFraction * raw[k] / -d[k];
    if (d[k] > 0.0 && raw[k] < upper[k] && raw[k] + lambda * d[k] > upper[k])
      lambda = kBoundaryFraction * (upper[k] - raw[k]) / d[k];
  }
  return lambda;
}

// G alone, for the line search, keeping its pieces in `out`.
double gibbsOnly(double t, double p, const double* r, const double* s, Trial& out) {
  double raw[NX], z[NZ];
  rawSites(r, s, raw);
  flooredSites(r, raw, out.x);
  for (int j = 0; j < NR; ++j) z[j] = r[j];
  for (int l = 0; l < NS; ++l) z[NR + l] = out.s[l] = s[l];
  double sum = 0.0;
  for (int k = 0; k < NX; ++k) {
    out.lnx[k] = std::log(out.x[k]);
    sum += out.x[k] * out.lnx[k];
  }
  out.qh = quadValue<kEnthalpyPart>(z);
  out.qv = quadValue<kVolumePart>(z);
  out.valid = true;
  return out.qh + (p - 1.0) * out.qv + R * t * sum;
}

// A strictly interior start: every present cation spread over the two sites
// in proportion to the room calcium leaves on M2.
void startingState(const double* r, double* s) {
  const double room = 2.0 - r[4];
  const double share = room > 0.0 ? r[4] / room : 0.0;
  s[0] = -(1.0 + r[0]) * share;
  s[1] = -(1.0 + r[1]) * share;
  s[2] = (1.0 + r[2]) * share;
  s[3] = (1.0 + r[3]) * share;
  for (int k = 0; k < NS; ++k)
    if (absent(r, k)) s[k] = 0.0;
}

// Damped Newton on G in s: descent directions from the positive-definite
// form of the Hessian, steps kept inside the site-fraction bounds and, away
// from the quadratic region, an Armijo decrease of G. It therefore ends at a
// minimum, not at a maximum, a saddle or a bound.
void solveOrdering(OrderingCache& c, double t, double p, const double* r) {
  double s[NS];
  startingState(r, s);
  Eval e;
  Trial trial;  // the last point the line search tried
  int it = 0;
  for (;; ++it) {
    bool accepted = trial.valid;
    for (int l = 0; l < NS; ++l) accepted = accepted && trial.s[l] == s[l];
    evalAt(t, p, r, s, e, accepted ? &trial : nullptr);
    trial.valid = false;
    factorise(e, r, c.factor);
    if (c.factor.nf == 0) break;
    const SVector g = sGradient(e);
    SVector minusG;
    for (int l = 0; l < NS; ++l) minusG.v[l] = -g.v[l];
    minusG.beta = -g.beta;
    double ds[NS];
    solveFactor(c.factor, minusG, true, ds);
    double largest = 0.0;
    for (int l = 0; l < NS; ++l) largest = std::max(largest, std::fabs(ds[l]));
    if (!(largest > kStepTolerance) || it >= kMaxIterations) break;
    double slope = 0.0;
    for (int l = 0; l < NS; ++l) slope += (g.v[l] + g.beta * kSigma[l]) * ds[l];
    double lambda = stepLimit(r, s, ds);
    const double g0 = gibbsValue(e);
    if (-slope > 1e-9 * (1.0 + std::fabs(g0))) {
      for (int halving = 0; halving < 60; ++halving) {
        double next[NS];
        for (int l = 0; l < NS; ++l) next[l] = s[l] + lambda * ds[l];
        if (gibbsOnly(t, p, r, next, trial) <= g0 + 1e-4 * lambda * slope) break;
        lambda *= 0.5;
      }
    }
    if (!(lambda * largest > kStepTolerance)) break;
    for (int l = 0; l < NS; ++l) s[l] += lambda * ds[l];
  }
  for (int l = 0; l < NS; ++l) c.s[l] = s[l];
  for (int j = 0; j < NR; ++j) c.r[j] = r[j];
  c.t = t;
  c.p = p;
  c.haveFirst = c.haveSecond = false;
  c.iterations = it;
  ++c.solves;
  SiteFractionCache& sites = siteFractionCache();
  for (int k = 0; k < NX; ++k) sites.x[k] = e.x[k];
  completeGradient(e);
  c.eval = e;
}

// Direction in z of parameter q: r-part e_j, s-part ds/dq.
void direction(const OrderingCache& c, int q, double* w) {
  for (int a = 0; a < NZ; ++a) w[a] = 0.0;
  if (q < NR) w[q] = 1.0;
  for (int l = 0; l < NS; ++l) w[NR + l] = c.d1[q][l];
}

void ensureFirst(OrderingCache& c, const Eval& e) {
  if (c.haveFirst) return;
  for (int q = 0; q < NQ; ++q) {
    double f[NX], direct[NS];
    for (int k = 0; k < NX; ++k) {
      if (q < NR) f[k] = e.rt * kSlope[k][q] * e.inv[k];
      else if (q == QT) f[k] = R * e.lnx[k];
      else f[k] = 0.0;
    }
    for (int l = 0; l < NS; ++l)
      direct[l] = q < NR ? e.hess[NR + l][q] : (q == QP ? e.vGrad[NR + l] : 0.0);
    SVector b = sProject(f, direct);
    for (int l = 0; l < NS; ++l) b.v[l] = -b.v[l];
    b.beta = -b.beta;
    solveFactor(c.factor, b, false, c.d1[q]);
  }
  c.haveFirst = true;
}

// Second total derivative of dG/ds along parameters q and q2 (without the
// term in d2s/dq dq2), magnesium split off.
SVector secondRhs(const OrderingCache& c, const Eval& e, int q, int q2) {
  double w1[NZ], w2[NZ], u1[NX], u2[NX];
  direction(c, q, w1);
  direction(c, q2, w2);
  siteChange(e.locked, w1, u1);
  siteChange(e.locked, w2, u2);
  double f[NX];
  for (int k = 0; k < NX; ++k) {
    f[k] = -e.rt * u1[k] * u2[k] * e.inv[k] * e.inv[k];
    if (q2 == QT) f[k] += R * u1[k] * e.inv[k];
    if (q == QT) f[k] += R * u2[k] * e.inv[k];
  }
  const Quadratic& qv = volumePart();
  double direct[NS] = {};
  for (int l = 0; l < NS; ++l) {
    for (int a = 0; a < NZ; ++a) {
      if (q2 == QP) direct[l] += qv.hess[NR + l][a] * w1[a];
      if (q == QP) direct[l] += qv.hess[NR + l][a] * w2[a];
    }
  }
  return sProject(f, direct);
}

void ensureSecond(OrderingCache& c, const Eval& e) {
  if (c.haveSecond) return;
  ensureFirst(c, e);
  for (int q = 0; q < NQ; ++q)
    for (int q2 = q; q2 < NQ; ++q2) {
      SVector b = secondRhs(c, e, q, q2);
      for (int l = 0; l < NS; ++l) b.v[l] = -b.v[l];
      b.beta = -b.beta;
      solveFactor(c.factor, b, false, c.d2[q][q2]);
      for (int l = 0; l < NS; ++l) c.d2[q2][q][l] = c.d2[q][q2][l];
    }
  c.haveSecond = true;
}

bool cacheHit(const OrderingCache& c, double t, double p, const double* r) {
  if (!(t == c.t && p == c.p)) return false;
  for (int j = 0; j < NR; ++j)
    if (!(r[j] == c.r[j])) return false;
  return true;
}

void order(int mask, double t, double p, const double* r, double* s, double* dsdr, double* dsdt,
           double* dsdp, double* d2sdr2, double* d2sdrdt, double* d2sdrdp, double* d2sdt2,
           double* d2sdtdp, double* d2sdp2) {
  OrderingCache& c = orderingCache();
  if (!cacheHit(c, t, p, r)) solveOrdering(c, t, p, r);
  if (mask & MASK_1)
    for (int l = 0; l < NS; ++l) s[l] = c.s[l];
  if ((mask & ~MASK_1) == 0) return;
  const Eval& e = c.eval;
  ensureFirst(c, e);
  if (mask & (MASK_5 | MASK_6 | MASK_7 | MASK_8 | MASK_9 | MASK_10)) ensureSecond(c, e);
  for (int l = 0; l < NS; ++l) {
    for (int j = 0; j < NR; ++j) {
      if (mask & MASK_2) dsdr[l * NR + j] = c.d1[j][l];
      if (mask & MASK_6) d2sdrdt[l * NR + j] = c.d2[j][QT][l];
      if (mask & MASK_7) d2sdrdp[l * NR + j] = c.d2[j][QP][l];
      if (mask & MASK_5)
        for (int i = 0; i < NR; ++i) d2sdr2[(l * NR + j) * NR + i] = c.d2[j][i][l];
    }
    if (mask & MASK_3) dsdt[l] = c.d1[QT][l];
    if (mask & MASK_4) dsdp[l] = c.d1[QP][l];
    if (mask & MASK_8) d2sdt2[l] = c.d2[QT][QT][l];
    if (mask & MASK_9) d2sdtdp[l] = c.d2[QT][QP][l];
    if (mask & MASK_10) d2sdp2[l] = c.d2[QP][QP][l];
  }
}

// ---------------------------------------------------------------------------
// The ordering state of the operations: s at (T, P, r), with the site
// fractions the solve left, and the derivatives of s as requested.

struct Ordered {
  double s[NS];
  const Eval* e = nullptr;  // the solve's, kept in this thread's cache
  double d1[NQ][NS] = {};      // ds/dq, filled on request
  double d2[NQ][NQ][NS] = {};  // d2s/dq dq2, filled on request
};

void orderedPoint(double t, double p, const double* r, Ordered& o) {
  order(MASK_1, t, p, r, o.s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr);
  o.e = &orderingCache().eval;
}

// Asks `order` for the derivative sets in `mask` and files them by parameter.
void requestDerivatives(int mask, double t, double p, const double* r, Ordered& o) {
  double dsdr[NS * NR], dsdt[NS], dsdp[NS], d2sdr2[NS * NR * NR], d2sdrdt[NS * NR],
      d2sdrdp[NS * NR], d2sdt2[NS], d2sdtdp[NS], d2sdp2[NS];
  order(mask, t, p, r, nullptr, dsdr, dsdt, dsdp, d2sdr2, d2sdrdt, d2sdrdp, d2sdt2, d2sdtdp,
        d2sdp2);
  for (int l = 0; l < NS; ++l) {
    for (int j = 0; j < NR; ++j) {
      if (mask & MASK_2) o.d1[j][l] = dsdr[l * NR + j];
      if (mask & MASK_6) o.d2[j][QT][l] = o.d2[QT][j][l] = d2sdrdt[l * NR + j];
      if (mask & MASK_7) o.d2[j][QP][l] = o.d2[QP][j][l] = d2sdrdp[l * NR + j];
      if (mask & MASK_5)
        for (int i = 0; i < NR; ++i) o.d2[j][i][l] = d2sdr2[(l * NR + j) * NR + i];
    }
    if (mask & MASK_3) o.d1[QT][l] = dsdt[l];
    if (mask & MASK_4) o.d1[QP][l] = dsdp[l];
    if (mask & MASK_8) o.d2[QT][QT][l] = d2sdt2[l];
    if (mask & MASK_9) o.d2[QT][QP][l] = o.d2[QP][QT][l] = d2sdtdp[l];
    if (mask & MASK_10) o.d2[QP][QP][l] = d2sdp2[l];
  }
}

// z-direction of parameter q (r-part e_q for a composition variable).
void zDirection(const Ordered& o, int q, double* w) {
  for (int a = 0; a < NZ; ++a) w[a] = 0.0;
  if (q < NR) w[q] = 1.0;
  for (int l = 0; l < NS; ++l) w[NR + l] = o.d1[q][l];
}

// z-vector with only an s-part.
void sOnly(const double* ds, double* w) {
  for (int a = 0; a < NZ; ++a) w[a] = 0.0;
  for (int l = 0; l < NS; ++l) w[NR + l] = ds[l];
}

// Total first derivative of dG/dz along parameter q (s following).
void gradAlong(const Ordered& o, int q, double* out) {
  double w[NZ];
  zDirection(o, q, w);
  totalGradDerivative(*o.e, w, q == QT ? 1.0 : 0.0, q == QP ? 1.0 : 0.0, out);
}

// sum_k u1 u2 u3 / X^2 over the sites (third derivatives of sum X ln X, sign
// and R T left to the caller).
double thirdSites(const Eval& e, const double* w1, const double* w2, const double* w3) {
  double u1[NX], u2[NX], u3[NX];
  siteChange(e.locked, w1, u1);
  siteChange(e.locked, w2, u2);
  siteChange(e.locked, w3, u3);
  double sum = 0.0;
  for (int k = 0; k < NX; ++k) sum += u1[k] * u2[k] * u3[k] * e.inv[k] * e.inv[k];
  return sum;
}

double sitesLog(const Eval& e, const double* w) {  // sum_k u_k ln X_k
  double u[NX];
  siteChange(e.locked, w, u);
  double sum = 0.0;
  for (int k = 0; k < NX; ++k) sum += u[k] * e.lnx[k];
  return sum;
}

double sitesInv(const Eval& e, const double* w1, const double* w2) {  // sum u1 u2 / X
  double u1[NX], u2[NX];
  siteChange(e.locked, w1, u1);
  siteChange(e.locked, w2, u2);
  double sum = 0.0;
  for (int k = 0; k < NX; ++k) sum += u1[k] * u2[k] * e.inv[k];
  return sum;
}

// dn r_j / dn_i times n for end member i.
double endMemberCoefficient(const double* r, int i, int j) {
  if (j < 4) return i == j ? 1.0 - r[j] : -(1.0 + r[j]);
  return i == 4 ? 1.0 - r[4] : -r[4];
}

double gibbsAtState(double t, double p, const double* r, const double* s) {
  double raw[NX];
  rawSites(r, s, raw);
  for (int k = 0; k < NX; ++k)
    if (raw[k] < -1e-14) return std::numeric_limits<double>::infinity();
  Eval e;
  evalAt(t, p, r, s, e);
  return gibbsValue(e);
}

long solveCount() { return orderingCache().solves; }
int lastIterations() { return orderingCache().iterations; }

}  // namespace

// ---------------------------------------------------------------------------

const char* olivine_ver() { return "olivine 2.0: ordered M1-M2 olivine, safeguarded ordering solve"; }

int testOlv(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = checkPhaseTable(mask, kModule, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  if ((mask & MASK_5) && result) {
    bool ok = true;
    for (int i = 0; i < 4; ++i) ok = ok && r[i] >= -1.0 && r[i] <= 1.0 - r[4];
    ok = ok && r[4] >= 0.0 && r[4] <= 1.0;
    ok = ok && r[0] + r[1] + r[2] + r[3] + 2.0 * r[4] >= -4.0;
    ok = ok && r[0] + r[1] + r[2] + r[3] + r[4] <= -2.0;
    result = ok ? 1 : 0;
  }
  if ((mask & MASK_6) && result) {
    double n = 0.0;
    for (int i = 0; i < NA; ++i) n += m[i];
    bool ok;
    if (!(n >= 0.0)) {
      ok = false;
    } else if (n == 0.0) {
      ok = true;
    } else {
      ok = true;
      for (int i = 0; i < 5; ++i) ok = ok && m[i] / n >= 0.0 && m[i] / n <= 1.0;
      const double x4 = m[4] / n, x5 = m[5] / n;
      ok = ok && x5 >= -x4 / 2.0 && x5 <= 1.0;
    }
    result = ok ? 1 : 0;
  }
  return result;
}

void conOlv(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    m[0] = e[25] / 2.0;
    m[1] = e[26] / 2.0;
    m[2] = e[27] / 2.0;
    m[3] = e[28] / 2.0;
    m[4] = e[20];
    m[5] = (e[12] - e[20]) / 2.0;
    return;
  }
  if (inpMask == MASK_2) {
    constexpr int legal = MASK_3 | MASK_4 | MASK_5 | MASK_6 | MASK_8;
    if (outMask & ~legal) reportIllegalCon("conOlv", inpMask, outMask);
    double n = 0.0;
    for (int i = 0; i < NA; ++i) n += m[i];
    const bool zero = n == 0.0;
    auto delta = [](int a, int b) { return a == b ? 1.0 : 0.0; };
    if (outMask & MASK_3) {
      for (int i = 0; i < 4; ++i) r[i] = zero ? 0.0 : 2.0 * m[i] / n - 1.0;
      r[4] = zero ? 0.0 : m[4] / n;
    }
    if (outMask & MASK_4)
      for (int i = 0; i < NA; ++i) x[i] = zero ? 0.0 : m[i] / n;
    if (outMask & MASK_5)
      for (int i = 0; i < NR; ++i)
        for (int j = 0; j < NA; ++j) {
          const double f = i < 4 ? 2.0 : 1.0;
          dm[i][j] = zero ? 0.0 : f * (delta(i, j) - m[i] / n) / n;
        }
    if (outMask & MASK_6)
      for (int i = 0; i < NR; ++i)
        for (int j = 0; j < NA; ++j)
          for (int k = 0; k < NA; ++k) {
            const double f = i < 4 ? 2.0 : 1.0;
            d2m[i][j][k] = zero ? 0.0 : f * (2.0 * m[i] / n - delta(i, j) - delta(i, k)) / (n * n);
          }
    if (outMask & MASK_8)
      for (int i = 0; i < NR; ++i)
        for (int j = 0; j < NA; ++j)
          for (int k = 0; k < NA; ++k)
            for (int l = 0; l < NA; ++l) {
              const double f = i < 4 ? 2.0 : 1.0;
              d3m[i][j][k][l] =
                  zero ? 0.0
                       : f * (2.0 * (delta(i, j) + delta(i, k) + delta(i, l)) - 6.0 * m[i] / n) /
                             (n * n * n);
            }
    return;
  }
  if (inpMask == MASK_3) {
    constexpr int legal = MASK_4 | MASK_7;
    if (outMask & ~legal) reportIllegalCon("conOlv", inpMask, outMask);
    if (outMask & MASK_4) {
      for (int i = 0; i < 4; ++i) x[i] = (1.0 + r[i]) / 2.0;
      x[4] = r[4];
      x[5] = -1.0 - (r[0] + r[1] + r[2] + r[3]) / 2.0 - r[4];
      for (int i = 0; i < NA; ++i)
        if (std::fabs(x[i]) < EPS) x[i] = 0.0;
    }
    if (outMask & MASK_7) {
      for (int i = 0; i < NA; ++i)
        for (int j = 0; j < NR; ++j) dr[i][j] = 0.0;
      for (int i = 0; i < 4; ++i) dr[i][i] = 0.5;
      dr[4][4] = 1.0;
      for (int j = 0; j < 4; ++j) dr[5][j] = -0.5;
      dr[5][4] = -1.0;
    }
    return;
  }
  reportIllegalCon("conOlv", inpMask, outMask);
}

void dispOlv(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  double x[4];
  for (int i = 0; i < 4; ++i) x[i] = (1.0 + r[i]) / 2.0;
  const double values[6] = {r[4] / 2.0, 1.0 - x[0] - x[1] - x[2] - x[3] - r[4] / 2.0,
                            x[1],       x[0],
                            x[2],       x[3]};
  *formula = fillFormulaTemplate(kTemplate, values, 6);
}

void gmixOlv(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  Ordered o;
  orderedPoint(t, p, r, o);
  const Eval& e = *o.e;
  if (mask & MASK_1) *g = gibbsValue(e);
  if (mask & MASK_2)
    for (int j = 0; j < NR; ++j) dgdr[j] = gradG(e, j);
  if (mask & (MASK_3 | MASK_4)) {
    requestDerivatives(MASK_2, t, p, r, o);
    double w[NR][NZ], u[NR][NX];
    for (int j = 0; j < NR; ++j) {
      zDirection(o, j, w[j]);
      siteChange(e.locked, w[j], u[j]);
    }
    if (mask & MASK_3) {
      for (int i = 0; i < NR; ++i)
        for (int j = i; j < NR; ++j) d2gdr2[i][j] = d2gdr2[j][i] = secondForm(e, w[i], u[i], w[j], u[j]);
    }
    if (mask & MASK_4) {
      double inv2[NX];
      for (int k = 0; k < NX; ++k) inv2[k] = e.inv[k] * e.inv[k];
      for (int i = 0; i < NR; ++i)
        for (int j = i; j < NR; ++j)
          for (int k = j; k < NR; ++k) {
            double sum = 0.0;
            for (int x = 0; x < NX; ++x) sum += u[i][x] * u[j][x] * u[k][x] * inv2[x];
            const double v = -e.rt * sum;
            d3gdr3[i][j][k] = d3gdr3[i][k][j] = d3gdr3[j][i][k] = v;
            d3gdr3[j][k][i] = d3gdr3[k][i][j] = d3gdr3[k][j][i] = v;
          }
    }
  }
}

void actOlv(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  Ordered o;
  orderedPoint(t, p, r, o);
  const Eval& e = *o.e;
  if (mask == 0 && a == nullptr) return;
  const double g = gibbsValue(e);
  double grad[NR];
  for (int j = 0; j < NR; ++j) grad[j] = gradG(e, j);
  double muLocal[NA], aLocal[NA];
  for (int i = 0; i < NA; ++i) {
    double sum = g;
    for (int j = 0; j < NR; ++j) sum += endMemberCoefficient(r, i, j) * grad[j];
    muLocal[i] = sum;
    aLocal[i] = std::exp(sum / e.rt);
  }
  if (mask == 0) {
    for (int i = 0; i < NA; ++i) a[i] = aLocal[i];
    return;
  }
  if (mask & MASK_1)
    for (int i = 0; i < NA; ++i) a[i] = aLocal[i];
  if (mask & MASK_2)
    for (int i = 0; i < NA; ++i) mu[i] = muLocal[i];
  if (mask & MASK_3) {
    requestDerivatives(MASK_2, t, p, r, o);
    for (int j = 0; j < NR; ++j) {
      double w[NZ], gw[NZ];
      zDirection(o, j, w);
      // Without magnesium its 1/X terms are enormous and cancel analytically
      // between the end-member coefficients; they are added in closed form.
      totalGradDerivative(e, w, 0.0, 0.0, gw, e.locked);
      const double uMg = -(w[0] + w[1] + w[2] + w[3] + w[4]) / 2.0;
      for (int i = 0; i < NA; ++i) {
        double bracket = 0.0;
        for (int k = 0; k < NR; ++k) bracket += endMemberCoefficient(r, i, k) * gw[k];
        for (int l = 0; l < NS; ++l) bracket -= o.s[l] * gw[NR + l];
        if (e.locked) {
          // sum_k c[i][k] dX_Mg/dr_k on each site, with r0 + .. + r3 = -2 - r4.
          const double onM1 = i < 4 ? -r[4] / 2.0 : (2.0 - r[4]) / 2.0;
          const double onM2 = i < 5 ? r[4] / 2.0 : (2.0 + r[4]) / 2.0;
          bracket += e.rt * uMg * (onM1 * e.inv[MG1] + onM2 * e.inv[MG2]);
        }
        dadr[i][j] = aLocal[i] / e.rt * bracket;
      }
    }
  }
  if (mask & MASK_4) {
    const double x[NA] = {(r[0] + 1.0) / 2.0, (r[1] + 1.0) / 2.0, (r[2] + 1.0) / 2.0,
                          (r[3] + 1.0) / 2.0, r[4],
                          1.0 - ((r[0] + 1.0) + (r[1] + 1.0) + (r[2] + 1.0) + (r[3] + 1.0)) / 2.0 - r[4]};
    for (int i = 0; i < NA; ++i) {
      if (!(x[i] < kExclusionFraction)) continue;
      if (mask & MASK_1) a[i] = 0.0;
      if (mask & MASK_2) mu[i] = 0.0;
      if (mask & MASK_3)
        for (int j = 0; j < NR; ++j) dadr[i][j] = 0.0;
    }
  }
}

void hmixOlv(int, double t, double p, double* r, double* h) {
  Ordered o;
  orderedPoint(t, p, r, o);
  *h = o.e->q;
}

void smixOlv(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  Ordered o;
  orderedPoint(t, p, r, o);
  const Eval& e = *o.e;
  if (mask & MASK_1) *entropy = -R * sumXlnX(e);
  if (mask & MASK_2) {
    requestDerivatives(MASK_2 | MASK_3, t, p, r, o);
    for (int j = 0; j < NR; ++j) {
      double w[NZ], gw[NZ];
      zDirection(o, j, w);
      gradAlong(o, j, gw);
      double value = R * sitesLog(e, w);
      for (int l = 0; l < NS; ++l) value += o.d1[QT][l] * gw[NR + l];
      dEntropyDr[j] = -value;
    }
  }
  if (mask & MASK_3) {
    requestDerivatives(MASK_2 | MASK_3 | MASK_5 | MASK_6, t, p, r, o);
    double w[NR][NZ], gw[NR][NZ], wT[NZ];
    for (int j = 0; j < NR; ++j) {
      zDirection(o, j, w[j]);
      gradAlong(o, j, gw[j]);
    }
    sOnly(o.d1[QT], wT);
    for (int i = 0; i < NR; ++i)
      for (int j = i; j < NR; ++j) {
        double w2[NZ];
        sOnly(o.d2[i][j], w2);
        // d2 of G_T along s(r), then of G_s . ds/dT without G_s d2(ds/dT).
        double value = R * sitesInv(e, w[i], w[j]) + R * sitesLog(e, w2);
        value += -e.rt * thirdSites(e, wT, w[i], w[j]) + secondForm(e, wT, w2);
        for (int l = 0; l < NS; ++l)
          value += gw[i][NR + l] * o.d2[j][QT][l] + gw[j][NR + l] * o.d2[i][QT][l];
        d2EntropyDr2[i][j] = d2EntropyDr2[j][i] = -value;
      }
  }
}

void cpmixOlv(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  Ordered o;
  orderedPoint(t, p, r, o);
  const Eval& e = *o.e;
  requestDerivatives(MASK_3, t, p, r, o);
  double wT[NZ];
  sOnly(o.d1[QT], wT);
  // W: second total T-derivative of G along s(T), without G_s d2s/dT2.
  const double w = 2.0 * R * sitesLog(e, wT) + secondForm(e, wT, wT);
  if (mask & MASK_1) *cp = -t * w;
  if (mask & MASK_2) {
    requestDerivatives(MASK_8, t, p, r, o);
    double wNu[NZ];
    sOnly(o.d2[QT][QT], wNu);
    const double third = 3.0 * R * sitesInv(e, wT, wT) + 3.0 * R * sitesLog(e, wNu) -
                         e.rt * thirdSites(e, wT, wT, wT) + 3.0 * secondForm(e, wNu, wT);
    *dcpdt = -w - t * third;
  }
  if (mask & MASK_3) {
    requestDerivatives(MASK_2 | MASK_6 | MASK_8, t, p, r, o);
    for (int j = 0; j < NR; ++j) {
      double wj[NZ], wTau[NZ], gw[NZ];
      zDirection(o, j, wj);
      sOnly(o.d2[j][QT], wTau);
      gradAlong(o, j, gw);
      double value = 2.0 * R * sitesInv(e, wT, wj) + 2.0 * R * sitesLog(e, wTau) +
                     2.0 * secondForm(e, wTau, wT) - e.rt * thirdSites(e, wT, wT, wj);
      for (int l = 0; l < NS; ++l) value += gw[NR + l] * o.d2[QT][QT][l];
      dcpdr[j] = -t * value;
    }
  }
}

void vmixOlv(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  Ordered o;
  orderedPoint(t, p, r, o);
  const Eval& e = *o.e;
  if (mask & MASK_1) *v = e.v;
  const Quadratic& qv = volumePart();
  // First derivative along q: D_q V + sum_k (D_q G_k) s_k,P.
  auto first = [&](int q) {
    double w[NZ], gw[NZ];
    zDirection(o, q, w);
    gradAlong(o, q, gw);
    double value = 0.0;
    for (int a = 0; a < NZ; ++a) value += e.vGrad[a] * w[a];
    for (int l = 0; l < NS; ++l) value += gw[NR + l] * o.d1[QP][l];
    return value;
  };
  // Second derivative along q, q2, with the s-Hessian term of D_y D_x G_k
  // kept (it cancels the right-hand side at the ordering equilibrium).
  auto second = [&](int q, int q2) {
    double w1[NZ], w2[NZ], w12[NZ], g1[NZ], g2[NZ];
    zDirection(o, q, w1);
    zDirection(o, q2, w2);
    sOnly(o.d2[q][q2], w12);
    gradAlong(o, q, g1);
    gradAlong(o, q2, g2);
    double value = 0.0;
    for (int a = 0; a < NZ; ++a) {
      double row = 0.0;
      for (int b = 0; b < NZ; ++b) row += qv.hess[a][b] * w2[b];
      value += w1[a] * row + e.vGrad[a] * w12[a];
    }
    // D_y D_x G_k for k in s: configurational third derivatives, the T and P
    // cross terms, and G_ss d2s.
    double u1[NX], u2[NX], f[NX];
    siteChange(e.locked, w1, u1);
    siteChange(e.locked, w2, u2);
    for (int k = 0; k < NX; ++k) {
      f[k] = -e.rt * u1[k] * u2[k] * e.inv[k] * e.inv[k];
      if (q2 == QT) f[k] += R * u1[k] * e.inv[k];
      if (q == QT) f[k] += R * u2[k] * e.inv[k];
    }
    double gss[NZ];
    totalGradDerivative(e, w12, 0.0, 0.0, gss);
    for (int l = 0; l < NS; ++l) {
      double dd = slopeDot(f, NR + l) + gss[NR + l];
      for (int a = 0; a < NZ; ++a) {
        if (q2 == QP) dd += qv.hess[NR + l][a] * w1[a];
        if (q == QP) dd += qv.hess[NR + l][a] * w2[a];
      }
      value += dd * o.d1[QP][l];
      value += g1[NR + l] * o.d2[QP][q2][l] + g2[NR + l] * o.d2[QP][q][l];
    }
    return value;
  };
  if (mask & MASK_2) {
    requestDerivatives(MASK_2 | MASK_4, t, p, r, o);
    for (int j = 0; j < NR; ++j) dvdr[j] = first(j);
  }
  if (mask & MASK_3) {
    requestDerivatives(MASK_2 | MASK_4 | MASK_5 | MASK_7, t, p, r, o);
    for (int i = 0; i < NR; ++i)
      for (int j = 0; j < NR; ++j) d2vdr2[i][j] = second(i, j);
  }
  if (mask & MASK_4) {
    requestDerivatives(MASK_3 | MASK_4, t, p, r, o);
    *dvdt = first(QT);
  }
  if (mask & MASK_5) {
    requestDerivatives(MASK_4, t, p, r, o);
    *dvdp = first(QP);
  }
  if (mask & MASK_6) {
    requestDerivatives(MASK_3 | MASK_4 | MASK_8 | MASK_9, t, p, r, o);
    *d2vdt2 = second(QT, QT);
  }
  if (mask & MASK_7) {
    requestDerivatives(MASK_3 | MASK_4 | MASK_9 | MASK_10, t, p, r, o);
    *d2vdtdp = second(QT, QP);
  }
  if (mask & MASK_8) {
    requestDerivatives(MASK_4 | MASK_10, t, p, r, o);
    *d2vdp2 = second(QP, QP);
  }
  if (mask & MASK_9) {
    requestDerivatives(MASK_2 | MASK_3 | MASK_4 | MASK_6 | MASK_9 | MASK_7, t, p, r, o);
    for (int j = 0; j < NR; ++j) d2vdrdt[j] = second(j, QT);
  }
  if (mask & MASK_10) {
    requestDerivatives(MASK_2 | MASK_4 | MASK_7 | MASK_10, t, p, r, o);
    for (int j = 0; j < NR; ++j) d2vdrdp[j] = second(j, QP);
  }
}

SolidPhaseTraits olivineTraits() { return {.role = ROLE_OLIVINE}; }

SolidPhaseOps olivineOps() {
  SolidPhaseOps ops;
  ops.test = testOlv;
  ops.con = conOlv;
  ops.act = actOlv;
  ops.gmix = gmixOlv;
  ops.hmix = hmixOlv;
  ops.smix = smixOlv;
  ops.cpmix = cpmixOlv;
  ops.vmix = vmixOlv;
  ops.disp = dispOlv;
  return ops;
}

const OrderingProbe& olivineOrderingProbe() {
  static const OrderingProbe probe = [] {
    OrderingProbe pr;
    pr.ns = NS;
    pr.nr = NR;
    pr.order = order;
    pr.gibbsAt = gibbsAtState;
    pr.solveCount = solveCount;
    pr.lastIterations = lastIterations;
    return pr;
  }();
  return probe;
}

}  // namespace orv
