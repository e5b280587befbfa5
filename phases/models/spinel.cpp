// Spinel solid solution: composition conversions, the Gibbs energy with
// tetrahedral-octahedral cation ordering, the ordering solves of the mixture
// and of the pure end members, and the activity and mixing operations.
#include "phases/models/spinel.h"

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_permutation.h>
#include <gsl/gsl_vector.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/zarvo_linalg.h"

namespace orv {

namespace {

constexpr double R = kGasConstant;
constexpr double kFloor = DBL_EPSILON;       // site fractions never go below this
constexpr double kCap = 1.0 - DBL_EPSILON;   // nor above this
constexpr double kStepTol = 10.0 * DBL_EPSILON;
constexpr int kMaxIterations = 200;
// A cation total at or below this counts as absent: its site fractions are
// then fixed at zero for every ordering state.
constexpr double kAbsentTol = 10.0 * DBL_EPSILON;
// A Newton step stops short of a site-fraction bound by this share of the
// distance, so the iteration never settles on a bound it merely ran into.
constexpr double kToBoundary = 0.99;
constexpr double kExclusionFraction = 0.05;
constexpr double kTwoRLn2 = 11.526067206659105;  // 2 R ln 2, J/K
constexpr double kLn2 = 0.6931471805599453;

constexpr int NS = 3;   // ordering variables
constexpr int NR = 4;   // composition variables
constexpr int NA = 5;   // end members
constexpr int NV = 7;   // r0..r3, s0..s2
constexpr int NX = 10;  // site fractions

enum EndMember { kChromite = 0, kHercynite = 1, kMagnetite = 2, kSpinel = 3, kUlvospinel = 4 };
// The end member that each composition variable measures.
constexpr int kMemberOfR[NR] = {kSpinel, kChromite, kUlvospinel, kMagnetite};

constexpr const char* kModule = "spinel";
constexpr const char* kNames[NA] = {"chromite", "hercynite", "magnetite", "spinel", "ulvospinel"};
constexpr const char* kFormulas[NA] = {"FeCr2O4", "FeAl2O4", "Fe3O4", "MgAl2O4", "Fe2TiO4"};
constexpr const char* kTemplate = "Fe''_.__Mg_.__Fe'''_.__Al_.__Cr_.__Ti_.__O4";

// Calibration quantities W45, W45p, H55, S55, W55 (J; S55 in J/K) and the
// model parameters derived from them; defaults W45 = 25104, W45p = 8368,
// H55 = 26150, S55 = 0, W55 = 0 (the model's published calibration, with the
// constants 627.6, 128867.2 and 7112.8 of its parameter definitions).
double gx2s4 = -(8368.0 + 627.6);            // -(W45p + 627.6)
double gx4x5 = 25104.0 - 128867.2;           // W45 - 128867.2
double gx4s4 = 8368.0 - 25104.0 - 7112.8;    // W45p - W45 - 7112.8
double hs4 = 26150.0 + 7112.8;               // H55 + 7112.8
double ss4 = 0.0;                            // S55
double gx5s4 = 0.0 - 7112.8;                 // W55 - 7112.8
double gs4s4 = -0.0;                         // -W55
unsigned char noSave = 0;

// Site fractions are linear in (r, s): X = c0 + cr . r + cs . s. Slot order:
// tetrahedral Mg, Fe2+, Al, Fe3+; octahedral (per site) Mg, Fe2+, Al, Fe3+,
// Cr, Ti. n is the number of such sites per formula unit.
struct SiteFraction {
  double c0;
  double cr[NR];
  double cs[NS];
  double n;
};
constexpr SiteFraction kSites[NX] = {
    {0.0, {0.5, 0.0, 0.0, 0.0}, {0.5, 0.0, 0.0}, 1.0},
    {0.0, {-0.5, 1.0, 1.0, 0.0}, {-0.5, 1.0, 1.0}, 1.0},
    {1.0, {0.0, -1.0, -1.0, -1.0}, {0.0, -1.0, 0.0}, 1.0},
    {0.0, {0.0, 0.0, 0.0, 1.0}, {0.0, 0.0, -1.0}, 1.0},
    {0.0, {0.25, 0.0, 0.0, 0.0}, {-0.25, 0.0, 0.0}, 2.0},
    {0.5, {-0.25, -0.5, 0.0, 0.0}, {0.25, -0.5, -0.5}, 2.0},
    {0.5, {0.0, -0.5, -0.5, -0.5}, {0.0, 0.5, 0.0}, 2.0},
    {0.0, {0.0, 0.0, 0.0, 0.5}, {0.0, 0.0, 0.5}, 2.0},
    {0.0, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 2.0},
    {0.0, {0.0, 0.0, 0.5, 0.0}, {0.0, 0.0, 0.0}, 2.0},
};
constexpr int kOrderedFractions = 8;  // the first eight depend on s

// Floor and cap applied before any logarithm or reciprocal is taken.
double clampFraction(double x) {
  if (x <= 0.0) return kFloor;
  if (x >= 1.0) return kCap;
  return x;
}

void rawFractions(const double* r, const double* s, double* x) {
  for (int k = 0; k < NX; ++k) {
    const SiteFraction& f = kSites[k];
    double v = f.c0;
    for (int j = 0; j < NR; ++j) v += f.cr[j] * r[j];
    for (int a = 0; a < NS; ++a) v += f.cs[a] * s[a];
    x[k] = v;
  }
}

double csDot(int k, const double* d) {
  const double* c = kSites[k].cs;
  return c[0] * d[0] + c[1] * d[1] + c[2] * d[2];
}

// The enthalpy polynomial Q(r, s) = lin . v + v' hess v / 2, v = (r0..r3, s0..s2):
// the model's calibrated interaction and ordering energies (J per formula
// unit); terms not set are zero, and the named ones are the adjustable
// parameters above.
struct QModel {
  double lin[NV] = {};
  double hess[NV][NV] = {};
};

QModel qModel() {
  QModel q;
  enum { r0, r1, r2, r3, s0, s1, s2 };
  auto sq = [&q](int p, double c) { q.hess[p][p] = 2.0 * c; };
  auto cross = [&q](int p, int w, double c) { q.hess[p][w] = q.hess[w][p] = c; };
  q.lin[r1] = -78240.8;
  q.lin[s0] = -8891.0;
  q.lin[s1] = -17572.8;
  q.lin[s2] = hs4;
  sq(r0, -6694.4);
  sq(r1, -47279.2);
  sq(r2, -87027.2);
  sq(r3, -41840.0);
  sq(s0, -1673.6);
  sq(s1, -18828.0);
  sq(s2, gs4s4);
  cross(r0, r1, 39957.2);
  cross(r0, r2, 41317.0);
  cross(r0, r3, 35564.0);
  cross(r0, s1, 30543.2);
  cross(r0, s2, gx2s4);
  cross(r1, r2, -92466.4);
  cross(r1, r3, -47279.2);
  cross(r1, s0, 6694.4);
  cross(r1, s1, -41421.6);
  cross(r1, s2, -48952.8);
  cross(r2, r3, gx4x5);
  cross(r2, s0, 1359.8);
  cross(r2, s1, -53973.6);
  cross(r2, s2, gx4s4);
  cross(r3, s0, 1882.8);
  cross(r3, s1, -418.4);
  cross(r3, s2, gx5s4);
  cross(s0, s1, 5230.0);
  cross(s0, s2, -6066.8);
  cross(s1, s2, -38074.4);
  return q;
}

void packVariables(const double* r, const double* s, double* v) {
  for (int j = 0; j < NR; ++j) v[j] = r[j];
  for (int a = 0; a < NS; ++a) v[NR + a] = s[a];
}

double qValue(const QModel& q, const double* v) {
  double value = 0.0;
  for (int p = 0; p < NV; ++p) {
    double half = 0.0;
    for (int w = 0; w < NV; ++w) half += q.hess[p][w] * v[w];
    value += v[p] * (q.lin[p] + 0.5 * half);
  }
  return value;
}

void qGradient(const QModel& q, const double* v, double* g) {
  for (int p = 0; p < NV; ++p) {
    double value = q.lin[p];
    for (int w = 0; w < NV; ++w) value += q.hess[p][w] * v[w];
    g[p] = value;
  }
}

// Volume (J/bar) on the ulvospinel-magnetite join and its r-derivatives.
double volume(const double* r) { return (0.1018 * r[2] - 0.125 * r[3]) * r[2] * r[3]; }
void volumeGradient(const double* r, double* dv) {
  dv[0] = dv[1] = 0.0;
  dv[2] = 0.2036 * r[2] * r[3] - 0.125 * r[3] * r[3];
  dv[3] = 0.1018 * r[2] * r[2] - 0.25 * r[2] * r[3];
}
void volumeHessian(const double* r, double h[NR][NR]) {
  for (int i = 0; i < NR; ++i)
    for (int j = 0; j < NR; ++j) h[i][j] = 0.0;
  h[2][2] = 0.2036 * r[3];
  h[2][3] = h[3][2] = 0.2036 * r[2] - 0.25 * r[3];
  h[3][3] = -0.25 * r[2];
}
double volumeThird(int i, int j, int k) {
  int twos = (i == 2) + (j == 2) + (k == 2);
  int threes = (i == 3) + (j == 3) + (k == 3);
  if (twos == 2 && threes == 1) return 0.2036;
  if (twos == 1 && threes == 2) return -0.25;
  return 0.0;
}

// ---------------------------------------------------------------------------
// Free directions of the ordering state.
//
// Writing the ordering through the tetrahedral occupancies of Mg, Al and Fe3+
// (s0 = 2 Mg(T) - r0, s1 = Al - Al(T), s2 = r3 - Fe3+(T)), each occupancy lies
// between 0 and its cation total and their sum between 1 - Fe2+ and 1. A
// cation that is absent fixes its occupancy, an absent Fe2+ fixes the sum, and
// octahedral sites filled by Cr and Ti fix all three. Those directions carry
// fractions pinned at the floor, whose 1/X terms (near R T / DBL_EPSILON)
// would swamp every other entry of the Hessian; the solve and its derivatives
// therefore work in the remaining free directions only. Columns of `n` span
// them; a zero column is a fixed direction, which zarvo_LU leaves unresolved.
struct Basis {
  double n[NS][NS] = {};  // n[a][c]: component a of free direction c
};

Basis freeBasis(const double* r) {
  const double mgTotal = r[0];
  const double alTotal = 2.0 * (1.0 - r[1] - r[2] - r[3]);
  const double fe3Total = 2.0 * r[3];
  const double fe2Total = 1.0 - r[0] + r[2];
  const double octahedralRoom = 2.0 - 2.0 * r[1] - r[2];
  Basis b;
  if (octahedralRoom <= kAbsentTol) return b;
  const bool fixed[NS] = {mgTotal <= kAbsentTol, alTotal <= kAbsentTol, fe3Total <= kAbsentTol};
  constexpr double toS[NS] = {2.0, -1.0, -1.0};  // ds per unit of tetrahedral occupancy
  if (!(fe2Total <= kAbsentTol)) {
    for (int c = 0; c < NS; ++c)
      if (!fixed[c]) b.n[c][c] = 1.0;
    return b;
  }
  int free[NS];
  int count = 0;
  for (int c = 0; c < NS; ++c)
    if (!fixed[c]) free[count++] = c;
  // The occupancies trade against each other only: their sum stays 1.
  for (int i = 1; i < count; ++i) {
    b.n[free[0]][free[i]] = toS[free[0]];
    b.n[free[i]][free[i]] = -toS[free[i]];
  }
  return b;
}

// Slopes of each site fraction along the free directions.
void reducedSlopes(const Basis& b, double chat[NX][NS]) {
  for (int k = 0; k < NX; ++k)
    for (int c = 0; c < NS; ++c) {
      double v = 0.0;
      for (int a = 0; a < NS; ++a) v += b.n[a][c] * kSites[k].cs[a];
      chat[k][c] = v;
    }
}

bool pinned(const double chat[NS]) { return chat[0] == 0.0 && chat[1] == 0.0 && chat[2] == 0.0; }

void toS(const Basis& b, const double* z, double* ds) {
  for (int a = 0; a < NS; ++a) ds[a] = b.n[a][0] * z[0] + b.n[a][1] * z[1] + b.n[a][2] * z[2];
}

// ---------------------------------------------------------------------------
// Per-thread caches.

struct OrderingCache {
  double tOld = -9999.0;
  double pOld = -9999.0;
  double rOld[NR] = {-9999.0, -9999.0, -9999.0, -9999.0};
  double sOld[NS] = {2.0, 2.0, 2.0};
  double lu[NS * NS] = {};  // negated Hessian in the free directions, LU-factorised
  std::size_t perm[NS] = {0, 1, 2};
  Basis basis;
};

struct SiteFractionCache {
  double x[NX] = {};
};

struct PureCache {
  double tOld = -9999.0;
  double pOld = -9999.0;
  double t[NS] = {2.0, 2.0, 2.0};  // spinel, hercynite, magnetite
  double d2g[NS] = {};
};

struct SolveStats {
  long orderSolves = 0;
  int orderIterations = 0;
  long pureSolves = 0;
  int pureIterations = 0;
  bool pureConverged = false;
};

// Solves (-Hr) x = rhs in place with the kept factors.
void solveKept(const OrderingCache& c, double* rhs) {
  gsl_matrix_const_view lu = gsl_matrix_const_view_array(c.lu, NS, NS);
  gsl_permutation perm{NS, const_cast<std::size_t*>(c.perm)};
  gsl_vector_view x = gsl_vector_view_array(rhs, NS);
  zarvo_LU_svx(&lu.matrix, &perm, &x.vector);
}

// The s-dependent part of G (the volume term is constant in s).
double orderingEnergy(const QModel& q, double t, const double* r, const double* s) {
  double v[NV];
  packVariables(r, s, v);
  double x[NX];
  rawFractions(r, s, x);
  double conf = 0.0;
  for (int k = 0; k < NX; ++k) {
    const double xc = clampFraction(x[k]);
    conf += kSites[k].n * xc * std::log(xc);
  }
  return qValue(q, v) - t * ss4 * s[2] + R * t * conf;
}

void startingState(const double* r, double* s) {
  // Mg, Al and Fe3+ spread at random over the sites that Cr and Ti leave free.
  const double room = 2.0 - 2.0 * r[1] - r[2];
  const double k = (room + 1.0) != 0.0 ? room / (room + 1.0) : 0.0;
  s[0] = r[0] * (1.0 - 2.0 * k);
  s[1] = (1.0 - r[1] - r[2] - r[3]) * (2.0 * k - 1.0);
  s[2] = r[3] * (2.0 * k - 1.0);
}

// What stays fixed through one solve at (T, r): the part of each sum over
// (r, s) that r alone sets (c0 and the r terms come first in every one of
// them), and the configurational terms of the fractions that s does not
// move. Each sum then goes on over s as the full one does, so every value is
// the one the full sums give.
struct AtComposition {
  const QModel& q;
  double t;
  double site[NX] = {};     // c0 + cr . r
  double half[NV] = {};     // sum over w < NR of hess[p][w] r[w]
  double grad[NS] = {};     // lin[NR + a] + sum over w < NR of hess[NR + a][w] r[w]
  double r[NR] = {};
  double fixedConf[NX] = {};  // n X ln X of the fractions beyond kOrderedFractions

  AtComposition(const QModel& model, double temp, const double* comp, const double* s)
      : q(model), t(temp) {
    for (int j = 0; j < NR; ++j) r[j] = comp[j];
    for (int k = 0; k < NX; ++k) {
      double v = kSites[k].c0;
      for (int j = 0; j < NR; ++j) v += kSites[k].cr[j] * r[j];
      site[k] = v;
    }
    for (int p = 0; p < NV; ++p) {
      double h = 0.0;
      for (int w = 0; w < NR; ++w) h += q.hess[p][w] * r[w];
      half[p] = h;
    }
    for (int a = 0; a < NS; ++a) {
      double g = q.lin[NR + a];
      for (int w = 0; w < NR; ++w) g += q.hess[NR + a][w] * r[w];
      grad[a] = g;
    }
    double x[NX];
    fractions(s, x);
    for (int k = kOrderedFractions; k < NX; ++k) {
      const double xc = clampFraction(x[k]);
      fixedConf[k] = kSites[k].n * xc * std::log(xc);
    }
  }

  void fractions(const double* s, double* x) const {
    for (int k = 0; k < NX; ++k) {
      double v = site[k];
      for (int a = 0; a < NS; ++a) v += kSites[k].cs[a] * s[a];
      x[k] = v;
    }
  }
  // dQ/ds.
  void gradient(const double* s, double* g) const {
    for (int a = 0; a < NS; ++a) {
      double value = grad[a];
      for (int w = 0; w < NS; ++w) value += q.hess[NR + a][NR + w] * s[w];
      g[a] = value;
    }
  }
  // orderingEnergy at s.
  double energy(const double* s) const {
    double value = 0.0;
    for (int p = 0; p < NV; ++p) {
      double h = half[p];
      for (int w = 0; w < NS; ++w) h += q.hess[p][NR + w] * s[w];
      value += (p < NR ? r[p] : s[p - NR]) * (q.lin[p] + 0.5 * h);
    }
    double x[NX];
    fractions(s, x);
    double conf = 0.0;
    for (int k = 0; k < NX; ++k) {
      if (k >= kOrderedFractions) {
        conf += fixedConf[k];
        continue;
      }
      const double xc = clampFraction(x[k]);
      conf += kSites[k].n * xc * std::log(xc);
    }
    return value - t * ss4 * s[2] + R * t * conf;
  }
};

// Newton iteration for the ordering state that minimises G at (T, r), in the
// free directions, with steps kept inside the site-fraction bounds and a
// descent safeguard where G is not convex in s. Returns the iterations taken.
int solveOrdering(double t, const double* r, OrderingCache& c, double* xOut) {
  const QModel q = qModel();
  const Basis b = freeBasis(r);
  double chat[NX][NS];
  reducedSlopes(b, chat);
  bool active[NS];
  for (int col = 0; col < NS; ++col)
    active[col] = b.n[0][col] != 0.0 || b.n[1][col] != 0.0 || b.n[2][col] != 0.0;
  // The part of the reduced Hessian that Q gives does not depend on s.
  double hessQ[NS][NS];
  for (int col = 0; col < NS; ++col)
    for (int d = 0; d < NS; ++d) {
      double h = 0.0;
      for (int a = 0; a < NS; ++a)
        for (int e = 0; e < NS; ++e) h += b.n[a][col] * q.hess[NR + a][NR + e] * b.n[e][d];
      hessQ[col][d] = h;
    }

  double s[NS];
  startingState(r, s);
  const AtComposition at(q, t, r, s);
  const double rt = R * t;
  // The configurational terms' factors that s does not change: R T n c and
  // R T n c c' of each fraction, c its slopes along the free directions.
  double gradSite[kOrderedFractions][NS], hessSite[kOrderedFractions][NS][NS];
  for (int k = 0; k < kOrderedFractions; ++k)
    for (int col = 0; col < NS; ++col) {
      gradSite[k][col] = rt * kSites[k].n * chat[k][col];
      for (int d = 0; d < NS; ++d) hessSite[k][col][d] = rt * kSites[k].n * chat[k][col] * chat[k][d];
    }
  int iterations = 0;
  double x[NX], xc[NX];
  bool gKnown = false;  // gAt is G at s: the line search's accepted trial
  double gAt = 0.0;
  for (;;) {
    at.fractions(s, x);
    for (int k = 0; k < NX; ++k) {
      xc[k] = clampFraction(x[k]);
      // A fraction fixed at zero sits at the floor, not at its rounding noise.
      if (pinned(chat[k]) && x[k] <= kAbsentTol) xc[k] = kFloor;
    }
    double fullGrad[NS];
    at.gradient(s, fullGrad);
    fullGrad[2] -= t * ss4;
    double grad[NS], hess[NS][NS], lnxc[kOrderedFractions];
    for (int k = 0; k < kOrderedFractions; ++k) lnxc[k] = std::log(xc[k]);
    for (int col = 0; col < NS; ++col) {
      double g = 0.0;
      for (int a = 0; a < NS; ++a) g += b.n[a][col] * fullGrad[a];
      for (int k = 0; k < kOrderedFractions; ++k) g += gradSite[k][col] * lnxc[k];
      grad[col] = g;
      for (int d = 0; d < NS; ++d) {
        double h = hessQ[col][d];
        for (int k = 0; k < kOrderedFractions; ++k) h += hessSite[k][col][d] / xc[k];
        hess[col][d] = h;
      }
    }
    for (int col = 0; col < NS; ++col)
      for (int d = 0; d < NS; ++d) c.lu[col * NS + d] = -hess[col][d];
    {
      gsl_matrix_view lu = gsl_matrix_view_array(c.lu, NS, NS);
      gsl_permutation perm{NS, c.perm};
      int sign = 0;
      zarvo_LU_decomp(&lu.matrix, &perm, &sign);
    }
    if (iterations >= kMaxIterations) break;

    // Newton step where G is convex in the free directions; elsewhere a step
    // on a shifted Hessian, which always points downhill.
    double z[NS] = {};
    double negGrad[NS];
    for (int col = 0; col < NS; ++col) negGrad[col] = -grad[col];
    const bool convex = choleskySolve(NS, hess, active, negGrad, z);
    if (convex) {
      for (int col = 0; col < NS; ++col) z[col] = grad[col];
      solveKept(c, z);
    } else {
      double shift = 0.0;
      double scale = 0.0;
      for (int i = 0; i < NS; ++i) {
        if (!active[i]) continue;
        double off = 0.0;
        for (int j = 0; j < NS; ++j)
          if (j != i && active[j]) off += std::fabs(hess[i][j]);
        shift = std::fmax(shift, off - hess[i][i]);
        scale = std::fmax(scale, std::fabs(hess[i][i]));
      }
      shift += 1e-6 * scale + DBL_MIN;
      double shifted[NS][NS];
      for (int tries = 0; tries < 64; ++tries) {
        for (int i = 0; i < NS; ++i)
          for (int j = 0; j < NS; ++j) shifted[i][j] = hess[i][j] + (i == j ? shift : 0.0);
        if (choleskySolve(NS, shifted, active, negGrad, z)) break;
        shift *= 2.0;
      }
    }
    double ds[NS];
    toS(b, z, ds);
    const double fullStep = std::fmax(std::fabs(ds[0]), std::fmax(std::fabs(ds[1]), std::fabs(ds[2])));
    if (convex && !(fullStep > kStepTol)) break;

    double lambda = 1.0;
    for (int k = 0; k < kOrderedFractions; ++k) {
      if (pinned(chat[k])) continue;
      const double dx = csDot(k, ds);
      if (dx < 0.0 && x[k] + lambda * dx < 0.0)
        lambda = x[k] > 0.0 ? kToBoundary * x[k] / -dx : 0.0;
      else if (dx > 0.0 && x[k] + lambda * dx > 1.0)
        lambda = x[k] < 1.0 ? kToBoundary * (1.0 - x[k]) / dx : 0.0;
    }
    // Backtrack until G decreases (to within its rounding).
    const double slope = grad[0] * z[0] + grad[1] * z[1] + grad[2] * z[2];
    bool accepted = false;
    if (lambda > 0.0 && slope < 0.0) {
      const double g0 = gKnown ? gAt : at.energy(s);
      const double noise = 1e-13 * (std::fabs(g0) + rt);
      for (int tries = 0; tries < 60; ++tries) {
        double trial[NS];
        for (int a = 0; a < NS; ++a) trial[a] = s[a] + lambda * ds[a];
        const double g1 = at.energy(trial);
        if (g1 <= g0 + 1e-4 * lambda * slope + noise) {
          accepted = true;
          gAt = g1;
          break;
        }
        lambda *= 0.5;
      }
    }
    double step = 0.0;
    for (int a = 0; a < NS; ++a) step = std::fmax(step, std::fabs(lambda * ds[a]));
    // A step this small changes nothing: the minimum lies at the floor of a
    // fraction (or the iteration has stalled), and s is kept as it is.
    if (!(step > kStepTol)) break;
    for (int a = 0; a < NS; ++a) s[a] += lambda * ds[a];
    gKnown = accepted;
    ++iterations;
  }
  for (int a = 0; a < NS; ++a) c.sOld[a] = s[a];
  c.basis = b;
  for (int k = 0; k < NX; ++k) xOut[k] = xc[k];
  return iterations;
}

// Ordering solve of the mixture (outputs by bits 1 .. 512, contiguous,
// row-major: s [3], ds/dr [3][4], ds/dT, ds/dP [3], d2s/dr2 [3][4][4],
// d2s/drdT, d2s/drdP [3][4], d2s/dT2, d2s/dTdP, d2s/dP2 [3]). Neither the
// ordering condition nor the site fractions involve P: its derivatives are 0.
void order(int mask, double t, double p, const double* r, double* s, double* dsdr, double* dsdt,
           double* dsdp, double* d2sdr2, double* d2sdrdt, double* d2sdrdp, double* d2sdt2,
           double* d2sdtdp, double* d2sdp2) {
  OrderingCache& c = PerThread<OrderingCache>::get();
  SiteFractionCache& xs = PerThread<SiteFractionCache>::get();
  const bool hit = noSave == 0 && t == c.tOld && p == c.pOld && r[0] == c.rOld[0] &&
                   r[1] == c.rOld[1] && r[2] == c.rOld[2] && r[3] == c.rOld[3];
  if (!hit) {
    SolveStats& stats = PerThread<SolveStats>::get();
    stats.orderIterations = solveOrdering(t, r, c, xs.x);
    ++stats.orderSolves;
    for (int j = 0; j < NR; ++j) c.rOld[j] = r[j];
    c.tOld = t;
    c.pOld = p;
  }

  if ((mask & MASK_1) && s != nullptr)
    for (int a = 0; a < NS; ++a) s[a] = c.sOld[a];
  auto zero = [](double* out, int count) {
    if (out != nullptr)
      for (int i = 0; i < count; ++i) out[i] = 0.0;
  };
  if (mask & MASK_4) zero(dsdp, NS);
  if (mask & MASK_7) zero(d2sdrdp, NS * NR);
  if (mask & MASK_9) zero(d2sdtdp, NS);
  if (mask & MASK_10) zero(d2sdp2, NS);
  const bool needZ = mask & (MASK_2 | MASK_5 | MASK_6);
  const bool needSigma = mask & (MASK_3 | MASK_6 | MASK_8);
  if (!needZ && !needSigma) return;

  const double* x = xs.x;
  const double rt = R * t;
  const QModel q = qModel();
  double chat[NX][NS];
  reducedSlopes(c.basis, chat);
  auto reduce = [&](double* rhs) {  // N' times a full s-vector, in place
    double out[NS];
    for (int col = 0; col < NS; ++col)
      out[col] = c.basis.n[0][col] * rhs[0] + c.basis.n[1][col] * rhs[1] + c.basis.n[2][col] * rhs[2];
    for (int col = 0; col < NS; ++col) rhs[col] = out[col];
  };
  auto solveToS = [&](double* rhs, double* ds) {
    solveKept(c, rhs);
    toS(c.basis, rhs, ds);
  };

  double z[NS][NR] = {};
  double dk[NX][NR] = {};  // total r-derivatives of the site fractions
  if (needZ) {
    for (int j = 0; j < NR; ++j) {
      double rhs[NS];
      for (int a = 0; a < NS; ++a) rhs[a] = q.hess[NR + a][j];
      reduce(rhs);
      for (int k = 0; k < NX; ++k) {
        if (kSites[k].cr[j] == 0.0) continue;
        for (int col = 0; col < NS; ++col) rhs[col] += rt * kSites[k].n * chat[k][col] * kSites[k].cr[j] / x[k];
      }
      double col[NS];
      solveToS(rhs, col);
      for (int a = 0; a < NS; ++a) z[a][j] = col[a];
    }
    for (int k = 0; k < NX; ++k)
      for (int j = 0; j < NR; ++j) {
        const double zj[NS] = {z[0][j], z[1][j], z[2][j]};
        dk[k][j] = kSites[k].cr[j] + csDot(k, zj);
      }
    if ((mask & MASK_2) && dsdr != nullptr)
      for (int a = 0; a < NS; ++a)
        for (int j = 0; j < NR; ++j) dsdr[a * NR + j] = z[a][j];
  }

  double sigma[NS] = {};
  double dkT[NX] = {};
  if (needSigma) {
    double rhs[NS] = {0.0, 0.0, -ss4};
    reduce(rhs);
    for (int k = 0; k < kOrderedFractions; ++k)
      for (int col = 0; col < NS; ++col) rhs[col] += R * kSites[k].n * chat[k][col] * std::log(x[k]);
    solveToS(rhs, sigma);
    for (int k = 0; k < NX; ++k) dkT[k] = csDot(k, sigma);
    if ((mask & MASK_3) && dsdt != nullptr)
      for (int a = 0; a < NS; ++a) dsdt[a] = sigma[a];
  }

  // Second derivatives: the same solve, with the terms of the third
  // derivatives of G along the first-order solution on the right.
  if ((mask & MASK_5) && d2sdr2 != nullptr) {
    for (int i = 0; i < NR; ++i)
      for (int j = i; j < NR; ++j) {
        double rhs[NS] = {};
        for (int k = 0; k < kOrderedFractions; ++k) {
          const double w = -rt * kSites[k].n * dk[k][i] * dk[k][j] / (x[k] * x[k]);
          for (int col = 0; col < NS; ++col) rhs[col] += w * chat[k][col];
        }
        double out[NS];
        solveToS(rhs, out);
        for (int a = 0; a < NS; ++a) d2sdr2[a * NR * NR + i * NR + j] = d2sdr2[a * NR * NR + j * NR + i] = out[a];
      }
  }
  if ((mask & MASK_6) && d2sdrdt != nullptr) {
    for (int j = 0; j < NR; ++j) {
      double rhs[NS] = {};
      for (int k = 0; k < kOrderedFractions; ++k) {
        const double w = R * kSites[k].n * dk[k][j] / x[k] -
                         rt * kSites[k].n * dk[k][j] * dkT[k] / (x[k] * x[k]);
        for (int col = 0; col < NS; ++col) rhs[col] += w * chat[k][col];
      }
      double out[NS];
      solveToS(rhs, out);
      for (int a = 0; a < NS; ++a) d2sdrdt[a * NR + j] = out[a];
    }
  }
  if ((mask & MASK_8) && d2sdt2 != nullptr) {
    double rhs[NS] = {};
    for (int k = 0; k < kOrderedFractions; ++k) {
      const double w = 2.0 * R * kSites[k].n * dkT[k] / x[k] -
                       rt * kSites[k].n * dkT[k] * dkT[k] / (x[k] * x[k]);
      for (int col = 0; col < NS; ++col) rhs[col] += w * chat[k][col];
    }
    solveToS(rhs, d2sdt2);
  }
}

// ---------------------------------------------------------------------------
// Pure end members with internal order: spinel (t = s0 in [-1, 1]), hercynite
// and magnetite (t = Fe2+ on T, in [0, 1]), each a one-variable problem.

enum PureIndex { kPureSpinel = 0, kPureHercynite = 1, kPureMagnetite = 2 };

// The configurational bracket of each and its first three t-derivatives: G =
// (enthalpy polynomial) - T (entropy constant) t + R T bracket(t).
void pureBracket(int e, double t, double* b0, double* b1, double* b2, double* b3) {
  if (e == kPureSpinel) {
    const double a = 1.0 - t, p = 1.0 + t, w = 3.0 + t;
    if (b0) *b0 = a * std::log(a) + 0.5 * p * std::log(p) + 0.5 * w * std::log(w) - 5.0 * kLn2;
    if (b1) *b1 = 0.5 * std::log(p) + 0.5 * std::log(w) - std::log(a);
    if (b2) *b2 = 0.5 / p + 0.5 / w + 1.0 / a;
    if (b3) *b3 = -0.5 / (p * p) - 0.5 / (w * w) + 1.0 / (a * a);
    return;
  }
  const double a = 1.0 - t, p = 1.0 + t;
  if (b0) *b0 = t * std::log(t) + 2.0 * a * std::log(a) + p * std::log(p) - 2.0 * kLn2;
  if (b1) *b1 = std::log(t) + std::log(p) - 2.0 * std::log(a);
  if (b2) *b2 = 1.0 / t + 1.0 / p + 2.0 / a;
  if (b3) *b3 = -1.0 / (t * t) - 1.0 / (p * p) + 2.0 / (a * a);
}

// Enthalpy polynomial, its first and second t-derivatives, and the entropy
// constant per unit t.
void purePolynomial(int e, double t, double* h0, double* h1, double* h2, double* sConst) {
  if (e == kPureSpinel) {
    const double u = 0.5 * (1.0 + t);
    if (h0)
      *h0 = -6694.4 - 8891.0 * t - 1673.6 * t * t + (30543.2 - 17572.8) * u - 18828.0 * u * u +
            5230.0 * t * u;
    if (h1) *h1 = -9204.8 - 7531.2 * t;
    if (h2) *h2 = -7531.2;
    if (sConst) *sConst = 0.0;
  } else if (e == kPureHercynite) {
    if (h0) *h0 = -17572.8 * t - 18828.0 * t * t;
    if (h1) *h1 = -17572.8 - 37656.0 * t;
    if (h2) *h2 = -37656.0;
    if (sConst) *sConst = 0.0;
  } else {
    if (h0) *h0 = -41840.0 + (hs4 + gx5s4) * t + gs4s4 * t * t;
    if (h1) *h1 = hs4 + gx5s4 + 2.0 * gs4s4 * t;
    if (h2) *h2 = 2.0 * gs4s4;
    if (sConst) *sConst = ss4;
  }
}

void pureDerivatives(int e, double temp, double t, double* f, double* h) {
  double h1, h2, sc, b1, b2;
  purePolynomial(e, t, nullptr, &h1, &h2, &sc);
  pureBracket(e, t, nullptr, &b1, &b2, nullptr);
  *f = h1 - temp * sc + R * temp * b1;
  *h = h2 + R * temp * b2;
}

// Safeguarded Newton on dG/dt = 0: the root stays bracketed by points where
// dG/dt < 0 and > 0 (so it is a minimum of G), and a Newton step that leaves
// the bracket or does not shrink |dG/dt| fast enough gives way to bisection.
// Where dG/dt keeps one sign over the whole range, the minimum is the bound.
bool solvePureOne(int e, double temp, double start, double* tOut, double* hOut, int* iterations) {
  double lo = e == kPureSpinel ? -kCap : kFloor;
  double hi = kCap;
  double f, h;
  *iterations = 0;
  pureDerivatives(e, temp, lo, &f, &h);
  if (f >= 0.0) {
    *tOut = lo;
    *hOut = h;
    return true;
  }
  pureDerivatives(e, temp, hi, &f, &h);
  if (f <= 0.0) {
    *tOut = hi;
    *hOut = h;
    return true;
  }
  double t = start;
  double stepBefore = hi - lo;
  double step = stepBefore;
  for (int i = 0; i < kMaxIterations; ++i) {
    *iterations = i;
    pureDerivatives(e, temp, t, &f, &h);
    *tOut = t;
    *hOut = h;
    if (f == 0.0) return true;
    if (f < 0.0) lo = t;
    else hi = t;
    double next = t - f / h;
    const bool newton = h > 0.0 && next > lo && next < hi && std::fabs(2.0 * f) <= std::fabs(stepBefore * h);
    if (!newton) next = 0.5 * (lo + hi);
    stepBefore = step;
    step = next - t;
    if (!(std::fabs(step) > kStepTol)) return true;
    t = next;
  }
  *iterations = kMaxIterations;
  return false;
}

void pureOrder(int mask, double temp, double p, double* s, double* dsdt, double* dsdp,
               double* d2sdt2, double* d2sdtdp, double* d2sdp2) {
  PureCache& c = PerThread<PureCache>::get();
  if (!(noSave == 0 && temp == c.tOld && p == c.pOld)) {
    SolveStats& stats = PerThread<SolveStats>::get();
    constexpr double kStart[NS] = {0.5, 0.9, 0.1};
    bool converged = true;
    int most = 0;
    for (int e = 0; e < NS; ++e) {
      int iterations = 0;
      converged = solvePureOne(e, temp, kStart[e], &c.t[e], &c.d2g[e], &iterations) && converged;
      most = iterations > most ? iterations : most;
    }
    ++stats.pureSolves;
    stats.pureIterations = most;
    stats.pureConverged = converged;
    if (converged) {
      c.tOld = temp;
      c.pOld = p;
    } else {
      c.tOld = c.pOld = -9999.0;
    }
  }
  double dtdt[NS] = {};
  double d2tdt2[NS] = {};
  if (mask & (MASK_2 | MASK_4)) {
    for (int e = 0; e < NS; ++e) {
      double b1, b2, b3, sc;
      pureBracket(e, c.t[e], nullptr, &b1, &b2, &b3);
      purePolynomial(e, c.t[e], nullptr, nullptr, nullptr, &sc);
      const double gtT = R * b1 - sc;
      dtdt[e] = -gtT / c.d2g[e];
      d2tdt2[e] = -(R * temp * b3 * dtdt[e] * dtdt[e] + 2.0 * R * b2 * dtdt[e]) / c.d2g[e];
    }
  }
  for (int e = 0; e < NS; ++e) {
    if ((mask & MASK_1) && s) s[e] = c.t[e];
    if ((mask & MASK_2) && dsdt) dsdt[e] = dtdt[e];
    if ((mask & MASK_3) && dsdp) dsdp[e] = 0.0;
    if ((mask & MASK_4) && d2sdt2) d2sdt2[e] = d2tdt2[e];
    if ((mask & MASK_5) && d2sdtdp) d2sdtdp[e] = 0.0;
    if ((mask & MASK_6) && d2sdp2) d2sdp2[e] = 0.0;
  }
}

// Properties of the five pure end members at their own ordering, in row order.
struct PureProperties {
  double g[NA], h[NA], s[NA], cp[NA], dcpdt[NA];
};

PureProperties pureProperties(double temp, double p, bool heatCapacity) {
  PureProperties out;
  double t[NS], dt[NS], d2t[NS];
  pureOrder(heatCapacity ? (MASK_1 | MASK_2 | MASK_4) : MASK_1, temp, p, t, dt, nullptr, d2t,
            nullptr, nullptr);
  out.g[kChromite] = out.h[kChromite] = -125520.0;
  out.s[kChromite] = out.cp[kChromite] = out.dcpdt[kChromite] = 0.0;
  out.h[kUlvospinel] = -87027.2;
  out.s[kUlvospinel] = kTwoRLn2;
  out.g[kUlvospinel] = -87027.2 - kTwoRLn2 * temp;
  out.cp[kUlvospinel] = out.dcpdt[kUlvospinel] = 0.0;
  constexpr int member[NS] = {kSpinel, kHercynite, kMagnetite};
  for (int e = 0; e < NS; ++e) {
    const int m = member[e];
    double h0, sc, b0, b1, b2;
    purePolynomial(e, t[e], &h0, nullptr, nullptr, &sc);
    pureBracket(e, t[e], &b0, &b1, &b2, nullptr);
    out.s[m] = sc * t[e] - R * b0;
    out.h[m] = h0;
    out.g[m] = h0 - temp * out.s[m];
    if (heatCapacity) {
      const double gtT = R * b1 - sc;  // d2G/dt dT
      out.cp[m] = -temp * gtT * dt[e];
      out.dcpdt[m] = -gtT * dt[e] - temp * R * b2 * dt[e] * dt[e] - temp * gtT * d2t[e];
    } else {
      out.cp[m] = out.dcpdt[m] = 0.0;
    }
  }
  return out;
}

// Pure end-member properties by bits (five values per output): 1 exp(G/RT),
// 2 and 4 G, 8 H, 16 S, 32 Cp, 64 dCp/dT, 128 .. 4096 V and its T and P
// derivatives (no end member has a volume term).
void pureSpn(int mask, double temp, double p, double* expG, double* g, double* gAgain, double* h,
             double* s, double* cp, double* dcpdt, double* v, double* dvdt, double* dvdp,
             double* d2vdt2, double* d2vdtdp, double* d2vdp2) {
  const PureProperties pp = pureProperties(temp, p, (mask & (MASK_6 | MASK_7)) != 0);
  double* zeros[] = {v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2};
  for (int i = 0; i < NA; ++i) {
    if ((mask & MASK_1) && expG) expG[i] = std::exp(pp.g[i] / (R * temp));
    if ((mask & MASK_2) && g) g[i] = pp.g[i];
    if ((mask & MASK_3) && gAgain) gAgain[i] = pp.g[i];
    if ((mask & MASK_4) && h) h[i] = pp.h[i];
    if ((mask & MASK_5) && s) s[i] = pp.s[i];
    if ((mask & MASK_6) && cp) cp[i] = pp.cp[i];
    if ((mask & MASK_7) && dcpdt) dcpdt[i] = pp.dcpdt[i];
    for (int b = 0; b < 6; ++b)
      if ((mask & (MASK_8 << b)) && zeros[b]) zeros[b][i] = 0.0;
  }
}

// ---------------------------------------------------------------------------
// Evaluation at the ordering equilibrium.

void moleFractions(const double* r, double* x) {
  x[kChromite] = r[1];
  x[kHercynite] = 1.0 - r[0] - r[1] - r[2] - r[3];
  x[kMagnetite] = r[3];
  x[kSpinel] = r[0];
  x[kUlvospinel] = r[2];
}

double weighted(const double* r, const double* values) {
  double x[NA];
  moleFractions(r, x);
  double sum = 0.0;
  for (int i = 0; i < NA; ++i) sum += x[i] * values[i];
  return sum;
}

// Difference of a pure property between the end member that r_j measures and
// hercynite.
double pureSlope(int j, const double* values) { return values[kMemberOfR[j]] - values[kHercynite]; }

// The state that `order` left for (T, P, r), with the pieces every operation
// builds on.
struct Equilibrium {
  double t, p, rt;
  double r[NR];
  double s[NS];
  double x[NX];
  double lnx[NX];
  QModel q;
  double v[NV];
  double qg[NV];  // gradient of Q

  Equilibrium(double temp, double pres, const double* comp) : t(temp), p(pres), rt(R * temp) {
    for (int j = 0; j < NR; ++j) r[j] = comp[j];
    order(MASK_1, t, p, r, s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr);
    const SiteFractionCache& xs = PerThread<SiteFractionCache>::get();
    for (int k = 0; k < NX; ++k) {
      x[k] = xs.x[k];
      lnx[k] = std::log(x[k]);
    }
    q = qModel();
    packVariables(r, s, v);
    qGradient(q, v, qg);
  }

  double configurational() const {  // sum n X ln X
    double sum = 0.0;
    for (int k = 0; k < NX; ++k) sum += kSites[k].n * x[k] * lnx[k];
    return sum;
  }
  double gibbs() const { return enthalpy() - t * entropy(); }
  double enthalpy() const { return qValue(q, v) + (p - 1.0) * volume(r); }
  double entropy() const { return ss4 * s[2] - R * configurational(); }
  // dG/dr_j at fixed s.
  double gibbsR(int j) const {
    double dv[NR];
    volumeGradient(r, dv);
    double sum = 0.0;
    for (int k = 0; k < NX; ++k) sum += kSites[k].n * kSites[k].cr[j] * lnx[k];
    return qg[j] + rt * sum + (p - 1.0) * dv[j];
  }
  // Second total r-derivatives of G along the ordering equilibrium.
  void gibbsRR(const double z[NS][NR], const double dk[NX][NR], double out[NR][NR]) const {
    double vh[NR][NR];
    volumeHessian(r, vh);
    for (int i = 0; i < NR; ++i)
      for (int j = i; j < NR; ++j) {
        double qt = q.hess[i][j];
        for (int a = 0; a < NS; ++a) {
          qt += q.hess[i][NR + a] * z[a][j] + q.hess[j][NR + a] * z[a][i];
          for (int b = 0; b < NS; ++b) qt += z[a][i] * q.hess[NR + a][NR + b] * z[b][j];
        }
        double conf = 0.0;
        for (int k = 0; k < NX; ++k) conf += kSites[k].n * dk[k][i] * dk[k][j] / x[k];
        out[i][j] = out[j][i] = qt + rt * conf + (p - 1.0) * vh[i][j];
      }
  }
  // G_ab y_b contracted with u_a: u' G_ss y.
  double sHess(const double* u, const double* y) const {
    double sum = 0.0;
    for (int a = 0; a < NS; ++a)
      for (int b = 0; b < NS; ++b) sum += u[a] * q.hess[NR + a][NR + b] * y[b];
    double conf = 0.0;
    for (int k = 0; k < kOrderedFractions; ++k) conf += kSites[k].n * csDot(k, u) * csDot(k, y) / x[k];
    return sum + rt * conf;
  }
  // u . (G_sj + G_ss Z_j): the change of the ordering gradient along r_j.
  double sRowR(const double* u, int j, const double z[NS][NR], const double dk[NX][NR]) const {
    double sum = 0.0;
    for (int a = 0; a < NS; ++a) {
      double qa = q.hess[NR + a][j];
      for (int b = 0; b < NS; ++b) qa += q.hess[NR + a][NR + b] * z[b][j];
      sum += u[a] * qa;
    }
    double conf = 0.0;
    for (int k = 0; k < kOrderedFractions; ++k) conf += kSites[k].n * csDot(k, u) * dk[k][j] / x[k];
    return sum + rt * conf;
  }
  // G_Ta u_a = -S_a u_a.
  double tRow(const double* u) const {
    double conf = 0.0;
    for (int k = 0; k < kOrderedFractions; ++k) conf += kSites[k].n * csDot(k, u) * lnx[k];
    return -ss4 * u[2] + R * conf;
  }
};

struct OrderingDerivatives {
  double z[NS][NR] = {};
  double sigma[NS] = {};
  double z2[NS][NR][NR] = {};
  double tau[NS][NR] = {};
  double nu[NS] = {};
  double dk[NX][NR] = {};  // total dX_k/dr_j
  double dkT[NX] = {};     // total dX_k/dT

  void fill() {
    for (int k = 0; k < NX; ++k) {
      for (int j = 0; j < NR; ++j) {
        const double zj[NS] = {z[0][j], z[1][j], z[2][j]};
        dk[k][j] = kSites[k].cr[j] + csDot(k, zj);
      }
      dkT[k] = csDot(k, sigma);
    }
  }
};

void requestOrder(int mask, const Equilibrium& e, OrderingDerivatives& d) {
  double flatZ[NS * NR], flatZ2[NS * NR * NR], flatTau[NS * NR];
  order(mask, e.t, e.p, e.r, nullptr, flatZ, d.sigma, nullptr, flatZ2, flatTau, nullptr, d.nu,
        nullptr, nullptr);
  for (int a = 0; a < NS; ++a)
    for (int j = 0; j < NR; ++j) {
      if (mask & MASK_2) d.z[a][j] = flatZ[a * NR + j];
      if (mask & MASK_6) d.tau[a][j] = flatTau[a * NR + j];
      if (mask & MASK_5)
        for (int i = 0; i < NR; ++i) d.z2[a][j][i] = flatZ2[a * NR * NR + j * NR + i];
    }
  d.fill();
}

// Mixture chemical potentials mu_i = G + sum_j (e_i - r)_j dG/dr_j, and dG/dr.
void mixturePotentials(const Equilibrium& e, double* mu, double* g, double* gr) {
  *g = e.gibbs();
  for (int j = 0; j < NR; ++j) gr[j] = e.gibbsR(j);
  double rDotG = 0.0;
  for (int j = 0; j < NR; ++j) rDotG += e.r[j] * gr[j];
  mu[kHercynite] = *g - rDotG;
  for (int j = 0; j < NR; ++j) mu[kMemberOfR[j]] = *g - rDotG + gr[j];
}

// ---------------------------------------------------------------------------
// Probes.

double gibbsAtProbe(double t, double p, const double* r, const double* s) {
  double x[NX];
  rawFractions(r, s, x);
  for (int k = 0; k < NX; ++k)
    if (x[k] < 0.0) return std::numeric_limits<double>::infinity();
  const QModel q = qModel();
  const PureProperties pp = pureProperties(t, p, false);
  return orderingEnergy(q, t, r, s) + (p - 1.0) * volume(r) - weighted(r, pp.g);
}

long orderSolveCount() { return PerThread<SolveStats>::get().orderSolves; }
int orderIterationsProbe() { return PerThread<SolveStats>::get().orderIterations; }
int pureIterationsProbe() { return PerThread<SolveStats>::get().pureIterations; }
bool pureConvergedProbe() { return PerThread<SolveStats>::get().pureConverged; }
long pureSolveCount() { return PerThread<SolveStats>::get().pureSolves; }

void pureGradientProbe(double temp, double, const double* t, double* dgdt) {
  for (int e = 0; e < NS; ++e) {
    double h;
    pureDerivatives(e, temp, t[e], &dgdt[e], &h);
  }
}

void purePropertiesProbe(double temp, double p, double* g, double* h, double* s, double* cp,
                         double* dcpdt) {
  const PureProperties pp = pureProperties(temp, p, true);
  for (int i = 0; i < NA; ++i) {
    if (g) g[i] = pp.g[i];
    if (h) h[i] = pp.h[i];
    if (s) s[i] = pp.s[i];
    if (cp) cp[i] = pp.cp[i];
    if (dcpdt) dcpdt[i] = pp.dcpdt[i];
  }
}

bool inRegion(double r0, double r1, double r2, double r3, double hercynite) {
  return r0 >= 0.0 && r0 <= 1.0 + r2 && r1 >= 0.0 && r1 <= 1.0 && r2 >= 0.0 && r2 <= 1.0 &&
         r3 >= 0.0 && r3 <= 1.0 && hercynite >= -r0 && hercynite <= 1.0;
}

}  // namespace

// ---------------------------------------------------------------------------

const char* spinel_ver() { return "spinel.cpp 2.3.1"; }

void resetValueOfW45andW45p(double w45, double w45p) {
  gx2s4 = -(w45p + 627.6);
  gx4x5 = w45 - 128867.2;
  gx4s4 = w45p - w45 - 7112.8;
  noSave = 1;
}

void resetValueOfH55(double h55) {
  hs4 = h55 + 7112.8;
  noSave = 1;
}

void resetValueOfS55(double s55) {
  ss4 = s55;
  noSave = 1;
}

void resetValueOfW55(double w55) {
  gx5s4 = w55 - 7112.8;
  gs4s4 = -w55;
  noSave = 1;
}

int testSpn(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = checkPhaseTable(mask, kModule, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  if (mask & MASK_5)
    result = result && r != nullptr && inRegion(r[0], r[1], r[2], r[3], 1.0 - r[0] - r[1] - r[2] - r[3]);
  if (mask & MASK_6) {
    bool ok = m != nullptr;
    if (ok) {
      const double sum = m[0] + m[1] + m[2] + m[3] + m[4];
      if (sum < 0.0) ok = false;
      else if (sum != 0.0)
        ok = inRegion(m[3] / sum, m[0] / sum, m[4] / sum, m[2] / sum, m[1] / sum);
    }
    result = result && ok;
  }
  return result ? 1 : 0;
}

void conSpn(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    if (e == nullptr || m == nullptr) return;
    const double mg = e[12], al = e[13], ti = e[22], cr = e[24], mn = e[25], fe = e[26], co = e[27],
                 ni = e[28];
    const double total = mg + al + ti + cr + mn + fe + co + ni;
    // Ferric iron by charge balance on three cations per four oxygens.
    const double ferric =
        8.0 * total / 3.0 - (2.0 * mg + 3.0 * al + 4.0 * ti + 3.0 * cr + 2.0 * mn + 2.0 * fe + 2.0 * co + 2.0 * ni);
    double ferrous, magnetite, a = 1.0, b = 1.0;
    if (ferric >= 0.0) {
      ferrous = fe - ferric;
      magnetite = ferric / 2.0;
    } else {
      // Too much charge for the oxygen: all iron ferrous, and the divalent and
      // the octahedral cations rescaled to three cations per formula unit.
      ferrous = fe;
      magnetite = 0x1p-53;
      if (mg + fe > 0.0) a = (total / 3.0 + ti) / (mg + fe);
      if (al + cr + 2.0 * ti > 0.0) b = (2.0 * total / 3.0) / (al + cr + 2.0 * ti);
    }
    const double divalent = mg + ferrous + mn;
    const double k = divalent != 0.0 ? (divalent + co + ni) / divalent : 1.0;
    m[kChromite] = b * cr / 2.0;
    m[kUlvospinel] = b * ti;
    m[kSpinel] = k * a * mg;
    m[kMagnetite] = magnetite;
    m[kHercynite] = k * (a * (ferrous + mn) - b * cr / 2.0 - magnetite - 2.0 * b * ti);
    if (m[kHercynite] < 0.0 && m[kHercynite] > -0x1p-26) m[kHercynite] = 0.0;
    return;
  }
  if (inpMask == MASK_2) {
    constexpr int legal = MASK_3 | MASK_4 | MASK_5 | MASK_6 | MASK_8;
    if (outMask & ~legal) reportIllegalCon("conSpn", inpMask, outMask);
    if (m == nullptr) return;
    const double sum = m[0] + m[1] + m[2] + m[3] + m[4];
    const bool empty = sum == 0.0;
    double rr[NR];
    for (int i = 0; i < NR; ++i) rr[i] = empty ? 0.0 : m[kMemberOfR[i]] / sum;
    auto delta = [](int j, int i) { return j == kMemberOfR[i] ? 1.0 : 0.0; };
    if ((outMask & MASK_3) && r)
      for (int i = 0; i < NR; ++i) r[i] = rr[i];
    if ((outMask & MASK_4) && x)
      for (int j = 0; j < NA; ++j) x[j] = empty ? 0.0 : m[j] / sum;
    if ((outMask & MASK_5) && dm)
      for (int i = 0; i < NR; ++i)
        for (int j = 0; j < NA; ++j) dm[i][j] = empty ? 0.0 : (delta(j, i) - rr[i]) / sum;
    if ((outMask & MASK_6) && d2m)
      for (int i = 0; i < NR; ++i)
        for (int j = 0; j < NA; ++j)
          for (int l = 0; l < NA; ++l)
            d2m[i][j][l] = empty ? 0.0 : (2.0 * rr[i] - delta(j, i) - delta(l, i)) / (sum * sum);
    if ((outMask & MASK_8) && d3m)
      for (int i = 0; i < NR; ++i)
        for (int j = 0; j < NA; ++j)
          for (int l = 0; l < NA; ++l)
            for (int n = 0; n < NA; ++n)
              d3m[i][j][l][n] =
                  empty ? 0.0
                        : (2.0 * (delta(j, i) + delta(l, i) + delta(n, i)) - 6.0 * rr[i]) / (sum * sum * sum);
    return;
  }
  if (inpMask == MASK_3) {
    constexpr int legal = MASK_4 | MASK_7 | MASK_8;
    // x and s share the x array: asking for both would lose one of them, so
    // the pair is refused for s and x is served.
    const bool clash = (outMask & MASK_4) && (outMask & MASK_8);
    if ((outMask & ~legal) || clash) reportIllegalCon("conSpn", inpMask, outMask);
    if (r == nullptr) return;
    if ((outMask & MASK_4) && x) moleFractions(r, x);
    if ((outMask & MASK_7) && dr) {
      for (int i = 0; i < NA; ++i)
        for (int j = 0; j < NR; ++j) dr[i][j] = 0.0;
      dr[kChromite][1] = 1.0;
      for (int j = 0; j < NR; ++j) dr[kHercynite][j] = -1.0;
      dr[kMagnetite][3] = 1.0;
      dr[kSpinel][0] = 1.0;
      dr[kUlvospinel][2] = 1.0;
    }
    if ((outMask & MASK_8) && !clash && x)
      order(MASK_1, t, p, r, x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr);
    return;
  }
  reportIllegalCon("conSpn", inpMask, outMask);
}

void actSpn(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  // Mask 0 is the library's request for activities: the same activities as
  // bit 1 (relative to the pure end members), without exclusion.
  if (mask == 0) {
    if (a == nullptr) return;
    mask = MASK_1;
    mu = nullptr;
    dadr = nullptr;
  }
  if (!(mask & (MASK_1 | MASK_2 | MASK_3))) return;
  const Equilibrium e(t, p, r);
  double muMix[NA], g, gr[NR];
  mixturePotentials(e, muMix, &g, gr);
  double pureG[NA];
  pureSpn(MASK_2, t, p, nullptr, pureG, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr, nullptr, nullptr);
  double act[NA];
  for (int i = 0; i < NA; ++i) act[i] = std::exp((muMix[i] - pureG[i]) / e.rt);
  if ((mask & MASK_1) && a)
    for (int i = 0; i < NA; ++i) a[i] = act[i];
  if ((mask & MASK_2) && mu)
    for (int i = 0; i < NA; ++i) mu[i] = muMix[i] - pureG[i];
  if ((mask & MASK_3) && dadr) {
    OrderingDerivatives d;
    requestOrder(MASK_2, e, d);
    double hess[NR][NR];
    e.gibbsRR(d.z, d.dk, hess);
    // dmu_i/dr_k = sum_j (e_i - r)_j d2G/dr_j dr_k.
    double rDotH[NR];
    for (int k = 0; k < NR; ++k) {
      rDotH[k] = 0.0;
      for (int j = 0; j < NR; ++j) rDotH[k] += e.r[j] * hess[j][k];
    }
    for (int i = 0; i < NA; ++i)
      for (int k = 0; k < NR; ++k) dadr[i][k] = act[i] * (-rDotH[k]) / e.rt;
    for (int j = 0; j < NR; ++j)
      for (int k = 0; k < NR; ++k) dadr[kMemberOfR[j]][k] += act[kMemberOfR[j]] * hess[j][k] / e.rt;
  }
  if (mask & MASK_4) {
    const double divalent = 1.0 + r[2];
    const double fFe = divalent != 0.0 ? (1.0 - r[0] + r[2]) / divalent : 0.0;
    const double fMg = divalent != 0.0 ? r[0] / divalent : 0.0;
    const double aluminous = 1.0 - r[1] - r[2] - r[3];
    double share[NA];
    share[kChromite] = r[1] * fFe;
    share[kHercynite] = aluminous * fFe;
    share[kMagnetite] = r[3] * fFe;
    share[kSpinel] = aluminous * fMg;
    share[kUlvospinel] = r[2] * fFe;
    for (int i = 0; i < NA; ++i) {
      if (!(share[i] < kExclusionFraction)) continue;
      if ((mask & MASK_1) && a) a[i] = 0.0;
      if ((mask & MASK_2) && mu) mu[i] = 0.0;
      if ((mask & MASK_3) && dadr)
        for (int k = 0; k < NR; ++k) dadr[i][k] = 0.0;
    }
  }
}

void gmixSpn(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  const Equilibrium e(t, p, r);
  if (!(mask & (MASK_1 | MASK_2 | MASK_3 | MASK_4))) return;
  double pureG[NA] = {};
  if (mask & (MASK_1 | MASK_2))
    pureSpn(MASK_3, t, p, nullptr, nullptr, pureG, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr);
  if ((mask & MASK_1) && g) *g = e.gibbs() - weighted(r, pureG);
  if ((mask & MASK_2) && dgdr)
    for (int j = 0; j < NR; ++j) dgdr[j] = e.gibbsR(j) - pureSlope(j, pureG);
  if (!(mask & (MASK_3 | MASK_4))) return;
  OrderingDerivatives d;
  requestOrder(MASK_2, e, d);
  if ((mask & MASK_3) && d2gdr2) {
    double hess[NR][NR];
    e.gibbsRR(d.z, d.dk, hess);
    for (int i = 0; i < NR; ++i)
      for (int j = 0; j < NR; ++j) d2gdr2[i][j] = hess[i][j];
  }
  if ((mask & MASK_4) && d3gdr3) {
    // Q is quadratic: only the configurational and volume terms have third
    // derivatives; the second derivatives of s drop out at the equilibrium.
    for (int i = 0; i < NR; ++i)
      for (int j = i; j < NR; ++j)
        for (int l = j; l < NR; ++l) {
          double conf = 0.0;
          for (int k = 0; k < NX; ++k)
            conf += kSites[k].n * d.dk[k][i] * d.dk[k][j] * d.dk[k][l] / (e.x[k] * e.x[k]);
          const double value = -e.rt * conf + (p - 1.0) * volumeThird(i, j, l);
          d3gdr3[i][j][l] = d3gdr3[i][l][j] = d3gdr3[j][i][l] = value;
          d3gdr3[j][l][i] = d3gdr3[l][i][j] = d3gdr3[l][j][i] = value;
        }
  }
}

void hmixSpn(int, double t, double p, double* r, double* h) {
  if (h == nullptr) return;
  const Equilibrium e(t, p, r);
  double pureH[NA];
  pureSpn(MASK_4, t, p, nullptr, nullptr, nullptr, pureH, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr, nullptr, nullptr);
  *h = e.enthalpy() - weighted(r, pureH);
}

void smixSpn(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  const Equilibrium e(t, p, r);
  if (!(mask & (MASK_1 | MASK_2 | MASK_3))) return;
  double pureS[NA] = {};
  if (mask & (MASK_1 | MASK_2))
    pureSpn(MASK_5, t, p, nullptr, nullptr, nullptr, nullptr, pureS, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr);
  if ((mask & MASK_1) && entropy) *entropy = e.entropy() - weighted(r, pureS);
  if ((mask & MASK_2) && dEntropyDr) {
    OrderingDerivatives d;
    requestOrder(MASK_2 | MASK_3, e, d);
    for (int j = 0; j < NR; ++j) {
      double conf = 0.0;
      for (int k = 0; k < NX; ++k) conf += kSites[k].n * d.dk[k][j] * e.lnx[k];
      // -(G_Tj + G_Ta Z_aj), less sigma times the change of the ordering
      // gradient along r_j: zero at the equilibrium, it makes the result
      // insensitive to first order to errors in Z and sigma.
      const double total = ss4 * d.z[2][j] - R * conf;
      dEntropyDr[j] = total - e.sRowR(d.sigma, j, d.z, d.dk) - pureSlope(j, pureS);
    }
  }
  if ((mask & MASK_3) && d2EntropyDr2) {
    OrderingDerivatives d;
    requestOrder(MASK_2 | MASK_3 | MASK_5 | MASK_6, e, d);
    for (int i = 0; i < NR; ++i)
      for (int j = i; j < NR; ++j) {
        double z2[NS], tauI[NS], tauJ[NS];
        for (int a = 0; a < NS; ++a) {
          z2[a] = d.z2[a][i][j];
          tauI[a] = d.tau[a][i];
          tauJ[a] = d.tau[a][j];
        }
        double conf1 = 0.0, conf3 = 0.0;
        for (int k = 0; k < NX; ++k) {
          conf1 += kSites[k].n * d.dk[k][i] * d.dk[k][j] / e.x[k];
          conf3 += kSites[k].n * d.dkT[k] * d.dk[k][i] * d.dk[k][j] / (e.x[k] * e.x[k]);
        }
        const double terms = R * conf1             // G_Tij and its ordering chain terms
                             + e.tRow(z2)          // G_Ta Z2
                             - e.rt * conf3        // sigma_a d2(G_a)/dr_i dr_j (third derivatives)
                             + e.sHess(d.sigma, z2)  // sigma G_ss Z2
                             + e.sRowR(tauJ, i, d.z, d.dk) + e.sRowR(tauI, j, d.z, d.dk);
        d2EntropyDr2[i][j] = d2EntropyDr2[j][i] = -terms;
      }
  }
}

void cpmixSpn(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  const Equilibrium e(t, p, r);
  if (!(mask & (MASK_1 | MASK_2 | MASK_3))) return;
  OrderingDerivatives d;
  requestOrder(MASK_3, e, d);
  double pureCp[NA], pureDcp[NA];
  pureSpn(MASK_6 | MASK_7, t, p, nullptr, nullptr, nullptr, nullptr, nullptr, pureCp, pureDcp,
          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // W: the second total T-derivative of G along s(T), without sum_a G_a nu_a.
  const double gTsigma = e.tRow(d.sigma);
  const double w = 2.0 * gTsigma + e.sHess(d.sigma, d.sigma);
  if ((mask & MASK_1) && cp) *cp = -t * w - weighted(r, pureCp);
  if ((mask & MASK_2) && dcpdt) {
    requestOrder(MASK_3 | MASK_8, e, d);
    double tss = 0.0, sss = 0.0;
    for (int k = 0; k < kOrderedFractions; ++k) {
      tss += kSites[k].n * d.dkT[k] * d.dkT[k] / e.x[k];
      sss += kSites[k].n * d.dkT[k] * d.dkT[k] * d.dkT[k] / (e.x[k] * e.x[k]);
    }
    const double inner = 3.0 * R * tss + 3.0 * e.tRow(d.nu) - e.rt * sss + 3.0 * e.sHess(d.nu, d.sigma);
    *dcpdt = -w - t * inner - weighted(r, pureDcp);
  }
  if ((mask & MASK_3) && dcpdr) {
    requestOrder(MASK_2 | MASK_3 | MASK_6 | MASK_8, e, d);
    for (int j = 0; j < NR; ++j) {
      double tau[NS];
      for (int a = 0; a < NS; ++a) tau[a] = d.tau[a][j];
      double tsj = 0.0, ssj = 0.0;
      for (int k = 0; k < kOrderedFractions; ++k) {
        tsj += kSites[k].n * d.dkT[k] * d.dk[k][j] / e.x[k];
        ssj += kSites[k].n * d.dkT[k] * d.dkT[k] * d.dk[k][j] / (e.x[k] * e.x[k]);
      }
      const double inner = 2.0 * R * tsj + 2.0 * e.tRow(tau) + 2.0 * e.sHess(tau, d.sigma) -
                           e.rt * ssj + e.sRowR(d.nu, j, d.z, d.dk);
      dcpdr[j] = -t * inner - pureSlope(j, pureCp);
    }
  }
}

void vmixSpn(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  // The volume involves neither the ordering nor T or P, and no end member has
  // a volume: every ordering and pure term is zero and the closed forms remain.
  // The solve still runs, so that the kept state belongs to this call.
  const Equilibrium e(t, p, r);
  if ((mask & MASK_1) && v) *v = volume(r);
  if ((mask & MASK_2) && dvdr) volumeGradient(r, dvdr);
  if ((mask & MASK_3) && d2vdr2) {
    double h[NR][NR];
    volumeHessian(r, h);
    for (int i = 0; i < NR; ++i)
      for (int j = 0; j < NR; ++j) d2vdr2[i][j] = h[i][j];
  }
  if ((mask & MASK_4) && dvdt) *dvdt = 0.0;
  if ((mask & MASK_5) && dvdp) *dvdp = 0.0;
  if ((mask & MASK_6) && d2vdt2) *d2vdt2 = 0.0;
  if ((mask & MASK_7) && d2vdtdp) *d2vdtdp = 0.0;
  if ((mask & MASK_8) && d2vdp2) *d2vdp2 = 0.0;
  if ((mask & MASK_9) && d2vdrdt)
    for (int j = 0; j < NR; ++j) d2vdrdt[j] = 0.0;
  if ((mask & MASK_10) && d2vdrdp)
    for (int j = 0; j < NR; ++j) d2vdrdp[j] = 0.0;
}

void dispSpn(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1) || formula == nullptr || r == nullptr) return;
  const double values[6] = {1.0 - r[0] + r[2], r[0], 2.0 * r[3], 2.0 * (1.0 - r[1] - r[2] - r[3]),
                            2.0 * r[1], r[2]};
  *formula = fillFormulaTemplate(kTemplate, values, 6);
}

// Spinel's saturation is estimated by the constrained least squares; the
// iteration with its three dependent species (ESTIMATE_SPINEL_ITERATION) is
// there for a model that asks for it.
SolidPhaseTraits spinelTraits() { return {.role = ROLE_SPINEL}; }

SolidPhaseOps spinelOps() {
  SolidPhaseOps ops;
  ops.test = testSpn;
  ops.con = conSpn;
  ops.act = actSpn;
  ops.gmix = gmixSpn;
  ops.hmix = hmixSpn;
  ops.smix = smixSpn;
  ops.cpmix = cpmixSpn;
  ops.vmix = vmixSpn;
  ops.disp = dispSpn;
  return ops;
}

const OrderingProbe& spinelOrderingProbe() {
  static const OrderingProbe probe{NS, NR, order, gibbsAtProbe, orderSolveCount, orderIterationsProbe};
  return probe;
}

const SpinelPureProbe& spinelPureProbe() {
  static const SpinelPureProbe probe{pureOrder,           pureGradientProbe,   purePropertiesProbe,
                                     pureIterationsProbe, pureConvergedProbe, pureSolveCount};
  return probe;
}

}  // namespace orv
