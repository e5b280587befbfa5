// Orthorhombic oxide solid solution: conversions, table test, structural
// formula, the three-variable M1-M2 ordering of the solution and of each pure
// end member, and the mixing properties along them.
//
// Energy model (J per formula unit of five oxygens):
//   G(r, s) = Q(r, s) + R T Z(r, s),
//   G_mix = G(r, s*) - sum_i x_i gPure_i(T),
// Q a quadratic with temperature-independent coefficients, Z the
// configurational sum over the eight site fractions (raised to DBL_EPSILON),
// and gPure_i = min over s of G at the vertex of end member i: the reference of
// each end member is the solution itself at that composition, so every mixing
// property vanishes at every vertex.
//
// The ordering solve keeps every site fraction it moves strictly positive
// (steps cut short of a bound), descends G (a positive-definite model of the
// Hessian and an Armijo decrease), and below 962 K, where G can fail to be
// convex in s, starts from three states and keeps the lowest minimum.
#include "phases/models/ortho_oxide.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "phases/common/phase_contract.h"

namespace orv {

namespace {

constexpr double R = kGasConstant;
constexpr double EPS = DBL_EPSILON;
constexpr double kExclusionFraction = 0.05;
constexpr int kMaxIterations = 200;
constexpr double kStepTolerance = 10.0 * DBL_EPSILON;
// A share of the distance to a site-fraction bound that a step may cover.
constexpr double kToBoundary = 0.99;
// An end member below this fraction is absent: its ordering variable stays 0.
constexpr double kAbsentFraction = 10.0 * DBL_EPSILON;
// Above this temperature d2G/ds2 >= (0.375 R T - 3000) I is positive definite,
// so G has one minimum in s.
constexpr double kConvexAbove = 3000.0 / (0.375 * R);

constexpr int NA = 3, NR = 2, NS = 3, NV = NR + NS, NX = 8;
using Tensor = GibbsTensor<NR, NS>;
using Reduced = ReducedGibbs<NR, NS>;

const char* const kModule = "ortho-oxide";
const char* const kNames[NA] = {"pseudobrookite", "ferropseudobrookite", "karrooite"};
const char* const kFormulas[NA] = {"Fe2TiO5", "FeTi2O5", "MgTi2O5"};
const char kTemplate[] = "Fe''_.__Mg_.__Fe'''_.__Ti_.__O5";
constexpr double kEnds[NA][NR] = {{0, 0}, {1, 0}, {0, 1}};

// Mixing and ordering energies (J per formula unit).
constexpr TemperaturePressurePolynomial<NV> buildPolynomial() {
  TemperaturePressurePolynomial<NV> q;
  q.h.add(-1, -1, 12500.0);
  q.h.add(0, -1, 23000.0);
  q.h.add(1, -1, 42000.0);
  q.h.add(0, 0, -23000.0);
  q.h.add(0, 1, -59600.0);
  q.h.add(1, 1, -42000.0);
  for (int l = 0; l < NS; ++l) {
    q.h.add(NR + l, -1, -11000.0);
    q.h.add(NR + l, NR + l, -1500.0);
  }
  return q;
}
constexpr TemperaturePressurePolynomial<NV> kPolynomial = buildPolynomial();

// Site fractions: M1 (1) Mg, Fe2+, Ti, Fe3+; M2 (2) Mg, Fe2+, Ti, Fe3+.
enum Site { MGM1, FE2M1, TIM1, FE3M1, MGM2, FE2M2, TIM2, FE3M2 };
constexpr double kSlope[NX][NV] = {
    {0.0, 0.5, 0.0, 0.0, 0.5},          {0.5, 0.0, 0.0, 0.5, 0.0},
    {0.0, 0.0, -0.5, -0.5, -0.5},       {-0.5, -0.5, 0.5, 0.0, 0.0},
    {0.0, 0.25, 0.0, 0.0, -0.25},       {0.25, 0.0, 0.0, -0.25, 0.0},
    {0.5, 0.5, 0.25, 0.25, 0.25},       {-0.75, -0.75, -0.25, 0.0, 0.0},
};
constexpr double kMultiplicity[NX] = {1.0, 1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 2.0};

void rawSites(const double* r, const double* s, double* raw) {
  raw[MGM1] = (r[1] + s[2]) / 2.0;
  raw[FE2M1] = (r[0] + s[1]) / 2.0;
  raw[TIM1] = (1.0 - s[0] - s[1] - s[2]) / 2.0;
  raw[FE3M1] = (1.0 - r[0] - r[1] + s[0]) / 2.0;
  raw[MGM2] = (r[1] - s[2]) / 4.0;
  raw[FE2M2] = (r[0] - s[1]) / 4.0;
  raw[TIM2] = (1.0 + 2.0 * r[0] + 2.0 * r[1] + s[0] + s[1] + s[2]) / 4.0;
  raw[FE3M2] = (3.0 - 3.0 * r[0] - 3.0 * r[1] - s[0]) / 4.0;
}

// Below DBL_EPSILON, not only at or below zero: a fraction of 1e-300 would
// overflow the third derivatives.
void flooredSites(const double* raw, double* x) {
  for (int k = 0; k < NX; ++k) x[k] = raw[k] >= EPS ? raw[k] : EPS;
}

// The fraction of the end member that each ordering variable belongs to.
void memberFractions(const double* r, double* x) {
  x[0] = (1.0 - r[0]) - r[1];
  x[1] = r[0];
  x[2] = r[1];
}

// G of the solution (no reference terms) and its derivatives.
void fillSolution(double t, double p, const double* r, const double* s, const bool* sFree,
                  int level, Tensor& G, double* x) {
  G.clear(level);
  const double v[NV] = {r[0], r[1], s[0], s[1], s[2]};
  addPolynomial(G, kPolynomial, t, p, v);
  double raw[NX];
  rawSites(r, s, raw);
  flooredSites(raw, x);
  addConfigurational<NR, NS, NX>(G, R, t, v, raw, x, kSlope, kMultiplicity, sFree);
}

// ---------------------------------------------------------------------------
// The ordering solve.

struct Point {
  double s[NS] = {};
  double raw[NX] = {}, x[NX] = {};
  double g = 0.0;
  double grad[NS] = {};
  double hess[NS][NS] = {};
};

void evaluate(double t, const double* r, const double* s, const bool* isFree, Point& pt) {
  const double rt = R * t;
  for (int l = 0; l < NS; ++l) pt.s[l] = s[l];
  rawSites(r, s, pt.raw);
  flooredSites(pt.raw, pt.x);
  const double v[NV] = {r[0], r[1], s[0], s[1], s[2]};
  double conf = 0.0;
  double lnx[NX];
  for (int k = 0; k < NX; ++k) {
    lnx[k] = std::log(pt.x[k]);
    conf += kMultiplicity[k] * pt.x[k] * lnx[k];
  }
  pt.g = kPolynomial.h.value(v) + rt * conf;
  for (int l = 0; l < NS; ++l) {
    const int a = NR + l;
    double sum = 0.0;
    for (int k = 0; k < NX; ++k) sum += kMultiplicity[k] * kSlope[k][a] * (lnx[k] + 1.0);
    pt.grad[l] = isFree[l] ? kPolynomial.h.slope(v, a) + rt * sum : 0.0;
    for (int n = 0; n < NS; ++n) {
      const int b = NR + n;
      double h = kPolynomial.h.hess[a][b];
      for (int k = 0; k < NX; ++k) h += rt * kMultiplicity[k] * kSlope[k][a] * kSlope[k][b] / pt.x[k];
      pt.hess[l][n] = isFree[l] && isFree[n] ? h : (l == n ? 1.0 : 0.0);
    }
  }
}

// Cholesky solve of the symmetrically scaled system (h + shift D) d = b;
// false when the matrix is not positive definite.
bool scaledCholeskySolve(const double (&h)[NS][NS], double shift, const double* b, double* d) {
  static_assert(NS == 3, "the shared Cholesky solve takes at most three variables");
  double scale[NS], a[3][3], scaledB[NS];
  const bool all[NS] = {true, true, true};
  for (int i = 0; i < NS; ++i) scale[i] = h[i][i] > 0.0 ? 1.0 / std::sqrt(h[i][i]) : 1.0;
  for (int i = 0; i < NS; ++i) {
    for (int j = 0; j < NS; ++j) a[i][j] = h[i][j] * scale[i] * scale[j] + (i == j ? shift : 0.0);
    scaledB[i] = b[i] * scale[i];
  }
  if (!choleskySolve(NS, a, all, scaledB, d)) return false;
  for (int i = 0; i < NS; ++i) d[i] *= scale[i];
  return true;
}

// Damped Newton from `start`; returns the final point and adds its steps.
Point descend(double t, const double* r, const double* start, const bool* isFree, int* steps,
              bool* converged) {
  Point pt;
  evaluate(t, r, start, isFree, pt);
  for (int it = 0;; ++it) {
    double minusGrad[NS], d[NS] = {};
    for (int l = 0; l < NS; ++l) minusGrad[l] = -pt.grad[l];
    // Where G is not convex in s the shifted Hessian still gives a way down.
    double shift = 0.0;
    bool solved = false;
    for (int tries = 0; tries < 60 && !solved; ++tries) {
      solved = scaledCholeskySolve(pt.hess, shift, minusGrad, d);
      shift = shift == 0.0 ? 1e-8 : 4.0 * shift;
    }
    if (!solved) break;
    double largest = 0.0;
    for (int l = 0; l < NS; ++l) largest = std::max(largest, std::fabs(d[l]));
    if (!(largest > kStepTolerance)) break;
    if (it >= kMaxIterations) {
      *converged = false;
      break;
    }
    ++*steps;
    double lambda = 1.0;
    for (int k = 0; k < NX; ++k) {
      double dk = 0.0;
      for (int l = 0; l < NS; ++l) dk += kSlope[k][NR + l] * d[l];
      if (dk < 0.0 && pt.raw[k] > 0.0 && pt.raw[k] + lambda * dk <= 0.0)
        lambda = kToBoundary * pt.raw[k] / -dk;
    }
    double slope = 0.0;
    for (int l = 0; l < NS; ++l) slope += pt.grad[l] * d[l];
    Point trial;
    for (int halving = 0; halving < 60; ++halving) {
      double s[NS];
      for (int l = 0; l < NS; ++l) s[l] = pt.s[l] + lambda * d[l];
      evaluate(t, r, s, isFree, trial);
      // Near the minimum G changes by less than its rounding: accept there.
      if (trial.g <= pt.g + 1e-4 * lambda * slope || !(-slope > 1e-10 * (1.0 + std::fabs(pt.g))))
        break;
      lambda *= 0.5;
    }
    const double moved = lambda * largest;
    pt = trial;
    if (!(moved > kStepTolerance)) break;
  }
  return pt;
}

struct OrderingSolve {
  double s[NS];
  bool isFree[NS];
  int iterations = 0;
  bool converged = true;
};

OrderingSolve solveOrdering(double t, const double* r) {
  OrderingSolve out;
  double x[NA];
  memberFractions(r, x);
  for (int l = 0; l < NS; ++l) out.isFree[l] = x[l] > kAbsentFraction;
  // Random distribution, the cation mostly on M1 (the state the energies
  // favour), and mostly on M2.
  const double starts[3][NS] = {{x[0] / 3.0, -x[1] / 3.0, -x[2] / 3.0},
                                {0.9 * x[0], 0.9 * x[1], 0.9 * x[2]},
                                {-0.9 * x[0], -0.9 * x[1], -0.9 * x[2]}};
  const int tries = t > kConvexAbove ? 1 : 3;
  Point best;
  best.g = std::numeric_limits<double>::infinity();
  for (int k = 0; k < tries; ++k) {
    double s[NS];
    for (int l = 0; l < NS; ++l) s[l] = out.isFree[l] ? starts[tries == 1 ? 1 : k][l] : 0.0;
    const Point pt = descend(t, r, s, out.isFree, &out.iterations, &out.converged);
    if (k == 0 || pt.g < best.g) best = pt;
  }
  for (int l = 0; l < NS; ++l) out.s[l] = best.s[l];
  return out;
}

// ---------------------------------------------------------------------------
// Per-thread caches: the pure end members at (T, P), the last solve of the
// solution, and its site fractions.

struct PureCache {
  double t = -9999.0, p = -9999.0;
  double s[NA] = {2.0, 2.0, 2.0};
  double g[5][NA] = {};  // gPure_i, its first three temperature derivatives, hPure_i
  long solves = 0;
  int iterations = 0;
  bool converged = true;
};

using OrderingCache = OrderedState<NR, NS>;

struct SiteFractionCache {
  double x[NX] = {};
};

OrderingCache& orderingCache() { return PerThread<OrderingCache>::get(); }
SiteFractionCache& siteFractionCache() { return PerThread<SiteFractionCache>::get(); }

const PureCache& pureMembers(double t, double p) {
  PureCache& c = PerThread<PureCache>::get();
  if (t == c.t && p == c.p) return c;
  c.iterations = 0;
  c.converged = true;
  constexpr int T = NR;
  for (int i = 0; i < NA; ++i) {
    const double* vertex = kEnds[i];
    const OrderingSolve solve = solveOrdering(t, vertex);
    OrderingCache state;
    for (int l = 0; l < NS; ++l) state.isFree[l] = solve.isFree[l];
    state.record(t, p, vertex, solve.s, solve.iterations, solve.converged);
    const Reduced& e = state.raise(3, [&](int order, Tensor& G) {
      double x[NX];
      fillSolution(t, p, vertex, solve.s, solve.isFree, order, G, x);
    });
    c.s[i] = solve.s[i];
    c.g[0][i] = e.g;
    c.g[1][i] = e.g1[T];
    c.g[2][i] = e.g2[T][T];
    c.g[3][i] = e.g3[T][T][T];
    c.g[4][i] = e.h;
    c.iterations = std::max(c.iterations, solve.iterations);
    c.converged = c.converged && solve.converged;
  }
  c.t = t;
  c.p = p;
  ++c.solves;
  return c;
}

constexpr double kReferenceX0[NA] = {1.0, 0.0, 0.0};
constexpr double kReferenceDx[NA][NR] = {{-1.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}};

// G_mix and its derivatives.
void fillMixing(double t, double p, const double* r, const double* s, const bool* sFree, int level,
                Tensor& G, double* x) {
  fillSolution(t, p, r, s, sFree, level, G, x);
  const PureCache& pure = pureMembers(t, p);
  subtractReferences<NR, NS, NA>(G, r, kReferenceX0, kReferenceDx, pure.g);
}

const Reduced& equilibrium(double t, double p, const double* r, int level) {
  OrderingCache& c = orderingCache();
  if (!c.matches(t, p, r)) {
    const OrderingSolve solve = solveOrdering(t, r);
    for (int l = 0; l < NS; ++l) c.isFree[l] = solve.isFree[l];
    c.record(t, p, r, solve.s, solve.iterations, solve.converged);
    double raw[NX];
    rawSites(r, solve.s, raw);
    flooredSites(raw, siteFractionCache().x);
  }
  return c.raise(level, [&](int order, Tensor& G) {
    double x[NX];
    fillMixing(t, p, r, c.s, c.isFree, order, G, x);
  });
}

void order(int mask, double t, double p, const double* r, double* s, double* dsdr, double* dsdt,
           double* dsdp, double* d2sdr2, double* d2sdrdt, double* d2sdrdp, double* d2sdt2,
           double* d2sdtdp, double* d2sdp2) {
  const Reduced& e = equilibrium(t, p, r, orderLevel(mask));
  writeOrder(e, orderingCache().s, mask, s, dsdr, dsdt, dsdp, d2sdr2, d2sdrdt, d2sdrdp, d2sdt2,
             d2sdtdp, d2sdp2);
}

double gibbsAtState(double t, double p, const double* r, const double* s) {
  double raw[NX];
  rawSites(r, s, raw);
  for (double v : raw)
    if (v < -1e-14) return std::numeric_limits<double>::infinity();
  Tensor G;
  double x[NX];
  fillMixing(t, p, r, s, nullptr, 1, G, x);
  return G.g;
}

long solveCount() { return orderingCache().solves; }
int lastIterations() { return orderingCache().iterations; }

void pureState(double t, double p, double* s) {
  const PureCache& c = pureMembers(t, p);
  for (int i = 0; i < NA; ++i) s[i] = c.s[i];
}
void pureGibbs(double t, double p, double* g) {
  const PureCache& c = pureMembers(t, p);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < NA; ++i) g[k * NA + i] = c.g[k][i];
}
int pureIterations() { return PerThread<PureCache>::get().iterations; }
bool pureConverged() { return PerThread<PureCache>::get().converged; }
long pureSolves() { return PerThread<PureCache>::get().solves; }

}  // namespace

// ---------------------------------------------------------------------------

const char* ortho_oxide_ver() {
  return "ortho-oxide 2.0: M1-M2 ordering of Fe3+, Fe2+ and Mg, feasible descent solves, "
         "end members at their own ordering as references";
}

int testOox(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = checkPhaseTableEach(mask, kModule, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  if ((mask & MASK_5) &&
      !(r[0] >= 0.0 && r[0] <= 1.0 && r[1] >= 0.0 && r[1] <= 1.0 && r[0] + r[1] <= 1.0))
    result = 0;
  if ((mask & MASK_6) && !(m[0] >= 0.0 && m[1] >= 0.0 && m[2] >= 0.0)) result = 0;
  return result;
}

void conOox(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // Three cations and ten positive charges per formula unit; ferric iron
    // makes up what the charges with all iron ferrous lack.
    const double n = e[12] + e[13] + e[22] + e[24] + e[25] + e[26] + e[27] + e[28];
    const double q = 2.0 * e[12] + 3.0 * e[13] + 4.0 * e[22] + 3.0 * e[24] + 2.0 * e[25] +
                     2.0 * e[27] + 2.0 * e[28] + 2.0 * e[26];
    const double ferric = std::max(10.0 * n / 3.0 - q, 0.0);
    m[0] = ferric / 2.0;
    m[1] = e[26] - ferric;
    m[2] = e[12];
    return;
  }
  if (inpMask == MASK_1 ||
      !conMoleFractions("conOox", NA, inpMask, outMask, m, r, x, dm, d2m, dr, d3m))
    reportIllegalCon("conOox", inpMask, outMask);
}

void dispOox(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  const double values[4] = {r[0], r[1], 2.0 * (1.0 - r[0] - r[1]), 1.0 + r[0] + r[1]};
  *formula = fillFormulaTemplate(kTemplate, values, 4);
}

void actOox(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  const Reduced& e = equilibrium(t, p, r, actLevel(mask));
  double x[NA];
  memberFractions(r, x);
  writeAct(e, R * t, r, kEnds, mask, x, kExclusionFraction, a, mu, dadr);
}

void gmixOox(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  writeGmix(equilibrium(t, p, r, gmixLevel(mask)), mask, g, dgdr, d2gdr2, d3gdr3);
}

void hmixOox(int, double t, double p, double* r, double* h) {
  *h = enthalpyOf(equilibrium(t, p, r, 1));
}

void smixOox(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  writeSmix(equilibrium(t, p, r, smixLevel(mask)), mask, entropy, dEntropyDr, d2EntropyDr2);
}

void cpmixOox(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  writeCpmix(equilibrium(t, p, r, cpmixLevel(mask)), t, mask, cp, dcpdt, dcpdr);
}

// Nothing in the model depends on pressure: every volume output is zero.
void vmixOox(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  equilibrium(t, p, r, 1);
  writeZeroVmix(mask, NR, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp);
}

SolidPhaseTraits orthoOxideTraits() { return {}; }

SolidPhaseOps orthoOxideOps() {
  SolidPhaseOps ops;
  ops.test = testOox;
  ops.con = conOox;
  ops.act = actOox;
  ops.gmix = gmixOox;
  ops.hmix = hmixOox;
  ops.smix = smixOox;
  ops.cpmix = cpmixOox;
  ops.vmix = vmixOox;
  ops.disp = dispOox;
  return ops;
}

const OrderingProbe& orthoOxideOrderingProbe() {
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

const PureOrderingProbe& orthoOxidePureProbe() {
  static const PureOrderingProbe probe = [] {
    PureOrderingProbe pr;
    pr.members = NA;
    pr.state = pureState;
    pr.gibbs = pureGibbs;
    pr.lastIterations = pureIterations;
    pr.lastConverged = pureConverged;
    pr.solveCount = pureSolves;
    return pr;
  }();
  return probe;
}

}  // namespace orv
