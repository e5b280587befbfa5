// Melilite solid solution: conversions, table test, structural formula, the
// Al-Si ordering between T1 and T2 in the solution and in pure gehlenite, and
// the mixing properties along it.
//
// Energy model (J per formula unit of seven oxygens):
//   G(r, s) = Q(r, s) + R T C(r, s),  G_mix = G(r, s*) - r0 G_p(T),
// Q a quadratic with temperature-independent coefficients, C the
// configurational sum over the eight site fractions (clamped into (0, 1)), and
// G_p = min over s of G at pure gehlenite, the reference of that end member.
//
// The ordering minimises G over the whole interval the site fractions allow
// (Si on T1 and Al on T2 non-negative: s >= -r2 and s >= -r0; Al on T1:
// s <= r0). G is not convex in s below about 1440 K, so both minima are
// found and the lower kept.
#include "phases/models/melilite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace orv {

namespace {

constexpr double R = kGasConstant;
constexpr double EPS = DBL_EPSILON;
constexpr double kExclusionFraction = 0.05;

constexpr int NA = 4, NR = 3, NS = 1, NV = NR + NS, NX = 8;
constexpr int S = 3;  // the ordering variable in v = (r0, r1, r2, s)
using Tensor = GibbsTensor<NR, NS>;
using Reduced = ReducedGibbs<NR, NS>;

const char* const kModule = "melilite";
const char* const kNames[NA] = {"akermanite", "gehlenite", "iron-akermanite", "soda-melilite"};
const char* const kFormulas[NA] = {"Ca2MgSi2O7", "Ca2Al2SiO7", "Ca2FeSi2O7", "Na2Si3O7"};
const char kTemplate[] = "Na_.__Ca_.__Al_.__Mg_.__Fe_.__Si_.__O7";
constexpr double kEnds[NA][NR] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr double kGehlenite[NR] = {1.0, 0.0, 0.0};

// Mixing and Al-Si ordering energies (J per formula unit).
constexpr TemperaturePressurePolynomial<NV> buildPolynomial() {
  TemperaturePressurePolynomial<NV> q;
  q.h.add(0, -1, 9000.0);  // r0 (1 - r0)
  q.h.add(0, 0, -9000.0);
  q.h.add(1, -1, 16000.0);  // r1 (1 - r1)
  q.h.add(1, 1, -16000.0);
  q.h.add(0, 1, -16000.0);
  q.h.add(1, 2, -16000.0);
  q.h.add(S, -1, 16000.0);
  q.h.add(S, S, -38354.0);
  q.h.add(0, S, 34354.0);
  return q;
}
constexpr TemperaturePressurePolynomial<NV> kPolynomial = buildPolynomial();

// Site fractions: A (2) Ca, Na; T1 (1) Mg, Fe, Al, Si; T2 (2) Al, Si.
enum Site { CAA, NAA, MGT1, FET1, ALT1, SIT1, ALT2, SIT2 };
constexpr double kSlope[NX][NV] = {
    {0.0, 0.0, -1.0, 0.0},    {0.0, 0.0, 1.0, 0.0},   {-1.0, -1.0, -1.0, 0.0},
    {0.0, 1.0, 0.0, 0.0},     {1.0, 0.0, 0.0, -1.0},  {0.0, 0.0, 1.0, 1.0},
    {0.5, 0.0, 0.0, 0.5},     {-0.5, 0.0, 0.0, -0.5},
};
constexpr double kMultiplicity[NX] = {2.0, 2.0, 1.0, 1.0, 1.0, 1.0, 2.0, 2.0};

void rawSites(const double* r, double s, double* raw) {
  raw[CAA] = 1.0 - r[2];
  raw[NAA] = r[2];
  raw[MGT1] = 1.0 - r[0] - r[1] - r[2];
  raw[FET1] = r[1];
  raw[ALT1] = r[0] - s;
  raw[SIT1] = s + r[2];
  raw[ALT2] = (s + r[0]) / 2.0;
  raw[SIT2] = 1.0 - (s + r[0]) / 2.0;
}

// Raised to DBL_EPSILON, not only at or below zero: a fraction of 1e-300
// would overflow the third derivatives.
void clampedSites(const double* raw, double* x) {
  for (int k = 0; k < NX; ++k) {
    double v = raw[k];
    if (!(v >= EPS)) v = EPS;
    if (v >= 1.0) v = 1.0 - EPS;
    x[k] = v;
  }
}

// G of the solution (no reference term) and its derivatives.
void fillSolution(double t, double p, const double* r, double s, int level, Tensor& G, double* x) {
  G.clear(level);
  const double v[NV] = {r[0], r[1], r[2], s};
  addPolynomial(G, kPolynomial, t, p, v);
  double raw[NX];
  rawSites(r, s, raw);
  clampedSites(raw, x);
  addConfigurational<NR, NS, NX>(G, R, t, v, raw, x, kSlope, kMultiplicity);
}

OrderingLine orderingLine(double t, const double* r) {
  OrderingLine line;
  line.p1 = 16000.0 + 34354.0 * r[0];
  line.p2 = -38354.0;
  line.rt = R * t;
  line.addFraction(r[0], -1.0, 1.0);              // Al on T1
  line.addFraction(r[2], 1.0, 1.0);               // Si on T1
  line.addFraction(r[0] / 2.0, 0.5, 2.0);         // Al on T2
  line.addFraction(1.0 - r[0] / 2.0, -0.5, 2.0);  // Si on T2
  return line;
}

LineSolve solveLine(double t, const double* r) {
  const OrderingLine line = orderingLine(t, r);
  double lo, hi;
  line.interval(&lo, &hi);
  return minimiseOrderingLine(line, lo, hi, 0.1 * r[0]);
}

// ---------------------------------------------------------------------------
// Per-thread caches: pure gehlenite at (T, P), the last solve of the solution,
// and its site fractions.

struct PureCache {
  double t = -9999.0, p = -9999.0;
  double s = 2.0;
  double g[5] = {};  // G_p, its first three temperature derivatives, H_p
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

// G_p = G of the solution at gehlenite along its own ordering, so the mixing
// properties vanish there exactly.
const PureCache& pureGehlenite(double t, double p) {
  PureCache& c = PerThread<PureCache>::get();
  if (t == c.t && p == c.p) return c;
  const LineSolve result = solveLine(t, kGehlenite);
  OrderedState<NR, NS> state;
  state.record(t, p, kGehlenite, &result.s, result.iterations, result.converged);
  const Reduced& e = state.raise(3, [&](int order, Tensor& G) {
    double x[NX];
    fillSolution(t, p, kGehlenite, result.s, order, G, x);
  });
  constexpr int T = NR;
  c.g[0] = e.g;
  c.g[1] = e.g1[T];
  c.g[2] = e.g2[T][T];
  c.g[3] = e.g3[T][T][T];
  c.g[4] = e.h;
  c.s = result.s;
  c.t = t;
  c.p = p;
  c.iterations = result.iterations;
  c.converged = result.converged;
  ++c.solves;
  return c;
}

constexpr double kReferenceX0[1] = {0.0};
constexpr double kReferenceDx[1][NR] = {{1.0, 0.0, 0.0}};

// G_mix and its derivatives.
void fillMixing(double t, double p, const double* r, double s, int level, Tensor& G, double* x) {
  fillSolution(t, p, r, s, level, G, x);
  const PureCache& pure = pureGehlenite(t, p);
  const double gp[5][1] = {{pure.g[0]}, {pure.g[1]}, {pure.g[2]}, {pure.g[3]}, {pure.g[4]}};
  subtractReferences<NR, NS, 1>(G, r, kReferenceX0, kReferenceDx, gp);
}

void solveOrdering(OrderingCache& c, double t, double p, const double* r) {
  const LineSolve result = solveLine(t, r);
  c.record(t, p, r, &result.s, result.iterations, result.converged);
  double raw[NX];
  rawSites(r, result.s, raw);
  clampedSites(raw, siteFractionCache().x);
}

const Reduced& equilibrium(double t, double p, const double* r, int level) {
  OrderingCache& c = orderingCache();
  if (!c.matches(t, p, r)) solveOrdering(c, t, p, r);
  return c.raise(level, [&](int order, Tensor& G) {
    double x[NX];
    fillMixing(t, p, r, c.s[0], order, G, x);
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
  rawSites(r, s[0], raw);
  for (int k : {ALT1, SIT1, ALT2, SIT2})
    if (raw[k] < -1e-14) return std::numeric_limits<double>::infinity();
  Tensor G;
  double x[NX];
  fillMixing(t, p, r, s[0], 1, G, x);
  return G.g;
}

long solveCount() { return orderingCache().solves; }
int lastIterations() { return orderingCache().iterations; }

void pureState(double t, double p, double* s) { *s = pureGehlenite(t, p).s; }
void pureGibbs(double t, double p, double* g) {
  const PureCache& c = pureGehlenite(t, p);
  for (int k = 0; k < 4; ++k) g[k] = c.g[k];
}
int pureIterations() { return PerThread<PureCache>::get().iterations; }
bool pureConverged() { return PerThread<PureCache>::get().converged; }
long pureSolves() { return PerThread<PureCache>::get().solves; }

}  // namespace

// ---------------------------------------------------------------------------

const char* melilite_ver() {
  return "melilite 2.0: T1-T2 Al-Si ordering over its full range, bracketed solves of the "
         "solution and of pure gehlenite";
}

int testMel(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = checkPhaseTableEach(mask, kModule, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  if (mask & MASK_5) {
    const bool ok = 2.0 - r[0] + r[2] >= 0.0 && 2.0 * r[0] >= 0.0 && r[1] >= 0.0 &&
                    2.0 * r[2] >= 0.0 && 2.0 * (1.0 - r[2]) >= 0.0 &&
                    1.0 - r[0] - r[1] - r[2] >= 0.0;
    if (!ok) result = 0;
  }
  if (mask & MASK_6) {
    const bool ok = 2.0 * m[3] >= 0.0 && m[0] >= 0.0 && m[2] >= 0.0 && 2.0 * m[1] >= 0.0 &&
                    2.0 * (m[0] + m[1] + m[2]) >= 0.0 &&
                    2.0 * m[0] + m[1] + 2.0 * m[2] + 3.0 * m[3] >= 0.0;
    if (!ok) result = 0;
  }
  return result;
}

void conMel(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    m[0] = e[12];
    m[1] = e[13] / 2.0;
    m[2] = e[26] + e[25];
    m[3] = e[11] / 2.0;
    return;
  }
  if (inpMask == MASK_1 ||
      !conMoleFractions("conMel", NA, inpMask, outMask, m, r, x, dm, d2m, dr, d3m))
    reportIllegalCon("conMel", inpMask, outMask);
}

void dispMel(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  const double values[6] = {2.0 * r[2], 2.0 * (1.0 - r[2]), 2.0 * r[0],
                            1.0 - r[0] - r[1] - r[2], r[1], 2.0 - r[0] + r[2]};
  *formula = fillFormulaTemplate(kTemplate, values, 6);
}

void actMel(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  const Reduced& e = equilibrium(t, p, r, actLevel(mask));
  const double x[NA] = {1.0 - r[0] - r[1] - r[2], r[0], r[1], r[2]};
  writeAct(e, R * t, r, kEnds, mask, x, kExclusionFraction, a, mu, dadr);
}

void gmixMel(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  writeGmix(equilibrium(t, p, r, gmixLevel(mask)), mask, g, dgdr, d2gdr2, d3gdr3);
}

void hmixMel(int, double t, double p, double* r, double* h) {
  *h = enthalpyOf(equilibrium(t, p, r, 1));
}

void smixMel(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  writeSmix(equilibrium(t, p, r, smixLevel(mask)), mask, entropy, dEntropyDr, d2EntropyDr2);
}

void cpmixMel(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  writeCpmix(equilibrium(t, p, r, cpmixLevel(mask)), t, mask, cp, dcpdt, dcpdr);
}

// Nothing in the model depends on pressure: every volume output is zero.
void vmixMel(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  equilibrium(t, p, r, 1);
  writeZeroVmix(mask, NR, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp);
}

SolidPhaseTraits meliliteTraits() { return {}; }

SolidPhaseOps meliliteOps() {
  SolidPhaseOps ops;
  ops.test = testMel;
  ops.con = conMel;
  ops.act = actMel;
  ops.gmix = gmixMel;
  ops.hmix = hmixMel;
  ops.smix = smixMel;
  ops.cpmix = cpmixMel;
  ops.vmix = vmixMel;
  ops.disp = dispMel;
  return ops;
}

const OrderingProbe& meliliteOrderingProbe() {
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

const PureOrderingProbe& gehlenitePureProbe() {
  static const PureOrderingProbe probe = [] {
    PureOrderingProbe pr;
    pr.members = 1;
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
