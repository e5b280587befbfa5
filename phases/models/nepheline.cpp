// Nepheline solid solution: conversions, table test, structural formula, the
// K-Na ordering between the A and B sites, and the mixing properties along it.
//
// Energy model (J per formula unit of 16 oxygens):
//   G(r, s) = Q(r, s; T, P) + R T C(r, s) + 15.8765 T r2 + B(r1),
// Q a quadratic whose coefficients are combinations of eight interaction
// parameters W = H - T S + (P - 1) V, C the configurational sum over the six
// site fractions (clamped into (0, 1)) less (1 - 3 Ca_B) ln(1 - 3 Ca_B), and B
// the barrier 2^-26 / r1 that keeps some vacancy. Below r1 = 2^-26 the barrier
// goes on as its second-order Taylor polynomial there, so that G and its
// derivatives stay finite at r1 = 0, a composition `test` accepts.
#include "phases/models/nepheline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "phases/common/ordered_model.h"

namespace orv {

namespace {

constexpr double R = kGasConstant;
constexpr double EPS = DBL_EPSILON;
constexpr double kTau = 1.4901161193847656e-08;  // 2^-26
constexpr double kCap = 1.0 - EPS;
constexpr double kCaCap = 0.3333333333333331;    // 1/3 - 2^-52: keeps 1 - 3 Ca_B > 0
// R ln(27/4) to six digits: cancels the configurational sum ln(4/27) of pure
// ca-nepheline.
constexpr double kCaEntropy = 15.8765;
constexpr double kExclusionFraction = 0.05;

constexpr int NA = 4, NR = 3, NS = 1, NV = NR + NS, NX = 7;
constexpr int S = 3;  // the ordering variable in v = (r0, r1, r2, s)
constexpr int TI = NR;  // T in z
using Tensor = GibbsTensor<NR, NS>;
using Reduced = ReducedGibbs<NR, NS>;

const char* const kModule = "nepheline";
const char* const kNames[NA] = {"na-nepheline", "k-nepheline", "vc-nepheline", "ca-nepheline"};
const char* const kFormulas[NA] = {"Na4Al4Si4O16", "K4Al4Si4O16", "Na3Al3Si5O16", "CaNa2Al4Si4O16"};
const char kTemplate[] = "neph Na_.__K_.__Ca_.__[]_.__Al_.__Si_.__O16";
constexpr double kEnds[NA][NR] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Interaction parameters W1 .. W8 (J, J/K, J/bar per formula unit).
struct W {
  double h, s, v;
};
constexpr W kW[8] = {{-31744.63, -20.92, -1.05}, {-13893.18, 12.55, 0.0}, {6861.76, 0.0, 0.33},
                     {51002.96, 0.0, 0.54},      {73520.0, 0.0, 0.0},     {42560.0, 0.0, 0.0},
                     {14644.0, 0.0, 0.0},        {16736.0, 0.0, 0.0}};

// (k1 W1 + .. + k8 W8) / divisor.
constexpr W combine(const double (&k)[8], double divisor) {
  W out{0.0, 0.0, 0.0};
  for (int i = 0; i < 8; ++i) {
    out.h += k[i] * kW[i].h;
    out.s += k[i] * kW[i].s;
    out.v += k[i] * kW[i].v;
  }
  return {out.h / divisor, out.s / divisor, out.v / divisor};
}

constexpr TemperaturePressurePolynomial<NV> buildPolynomial() {
  TemperaturePressurePolynomial<NV> q;
  auto put = [&q](int a, int b, W c) {
    q.h.add(a, b, c.h);
    q.s.add(a, b, c.s);
    q.v.add(a, b, c.v);
  };
  put(S, -1, combine({2, 1, 3, -1, 0, 0, 0, 0}, 4));             // s
  put(0, S, combine({0, -1, -3, 1, 0, 0, 0, 0}, 2));             // r0 s
  put(S, S, combine({0, 3, -9, -1, 0, 0, 0, 0}, 16));            // s^2
  put(1, S, combine({-1, 1, -6, 0, -2, 0, -6, 3}, 8));           // r1 s
  put(2, S, combine({-9, -3, -18, 4, 6, -36, 18, -9}, 24));      // r2 s
  const W k0 = combine({0, 1, 1, 1, 0, 0, 0, 0}, 1);             // r0 (1 - r0)
  put(0, -1, k0);
  put(0, 0, {-k0.h, -k0.s, -k0.v});
  put(0, 1, combine({1, -1, -2, 0, 2, 0, -2, 1}, 2));            // r0 r1
  put(0, 2, combine({3, -15, -18, -4, 6, 0, 18, -9}, 18));       // r0 r2
  put(1, -1, kW[6]);                                             // r1 (1 - r1)
  put(1, 1, {-kW[6].h, 0.0, 0.0});
  put(1, 2, {-kW[6].h, 0.0, 0.0});                               // r1 r2
  return q;
}
constexpr TemperaturePressurePolynomial<NV> kPolynomial = buildPolynomial();

// Site fractions, slots 0-5 as kept in the site-fraction cache, and 6, the
// term 1 - 3 Ca_B, which enters C with multiplicity -1.
enum Site { KA, VA, NAA, KB, NAB, CAB, CAFREE };
constexpr double kSlope[NX][NV] = {
    {1.0, 0.0, 0.0, 0.75},           // K on A
    {0.0, 1.0, 1.0, 0.0},            // vacancy on A
    {-1.0, -1.0, -1.0, -0.75},       // Na on A
    {1.0, 0.0, 0.0, -0.25},          // K on B
    {-1.0, 0.0, -1.0 / 3.0, 0.25},   // Na on B
    {0.0, 0.0, 1.0 / 3.0, 0.0},      // Ca on B
    {0.0, 0.0, -1.0, 0.0},           // 1 - 3 Ca_B
};
constexpr double kMultiplicity[NX] = {1.0, 1.0, 1.0, 3.0, 3.0, 3.0, -1.0};

void rawSites(const double* r, double s, double* raw) {
  raw[KA] = r[0] + 0.75 * s;
  raw[VA] = r[1] + r[2];
  raw[NAA] = 1.0 - r[0] - r[1] - r[2] - 0.75 * s;
  raw[KB] = r[0] - 0.25 * s;
  raw[NAB] = 1.0 - r[0] - r[2] / 3.0 + 0.25 * s;
  raw[CAB] = r[2] / 3.0;
  raw[CAFREE] = 1.0 - 3.0 * raw[CAB];
}

double clampSite(double x, double cap) {
  if (!(x >= EPS)) x = EPS;
  return x > cap ? cap : x;
}

void clampedSites(const double* raw, double* x) {
  for (int k = KA; k <= NAB; ++k) x[k] = clampSite(raw[k], kCap);
  x[CAB] = clampSite(raw[CAB], kCaCap);
  x[CAFREE] = 1.0 - 3.0 * x[CAB];
}

// G and its derivatives at (r, s; T, P), to the order G.level asks; x
// receives the clamped site fractions.
void fillTensor(double t, double p, const double* r, double s, int level, Tensor& G, double* x) {
  G.clear(level);
  const double v[NV] = {r[0], r[1], r[2], s};
  addPolynomial(G, kPolynomial, t, p, v);
  double raw[NX];
  rawSites(r, s, raw);
  clampedSites(raw, x);
  addConfigurational<NR, NS, NX>(G, R, t, v, raw, x, kSlope, kMultiplicity);
  G.g += kCaEntropy * t * r[2];
  G.d1[2] += kCaEntropy * t;
  G.d1[TI] += kCaEntropy * r[2];
  double b[4];
  inverseBarrier(r[1], kTau, b);
  G.g += b[0];
  G.h += b[0];
  G.d1[1] += b[1];
  if (level >= 2) {
    G.d2[2][TI] += kCaEntropy;
    G.d2[TI][2] += kCaEntropy;
    G.d2[1][1] += b[2];
  }
  if (level >= 3) G.d3[1][1][1] += b[3];
}

// ---------------------------------------------------------------------------
// Per-thread caches: the last solve with its derivatives, and its site fractions.

using OrderingCache = OrderedState<NR, NS>;

struct SiteFractionCache {
  double x[6] = {};
};

OrderingCache& orderingCache() { return PerThread<OrderingCache>::get(); }
SiteFractionCache& siteFractionCache() { return PerThread<SiteFractionCache>::get(); }

// The random distribution of Na and K over the alkali positions that
// vacancies and Ca leave free, as the clamped fractions give it.
double startingState(const double* r) {
  const double room = 4.0 - r[1] - 2.0 * r[2];
  const double s0 = room != 0.0 ? -4.0 * r[0] * (r[1] + 2.0 * r[2] / 3.0) / room : 0.0;
  double raw[NX], x[NX];
  rawSites(r, s0, raw);
  clampedSites(raw, x);
  return x[KA] - x[KB];
}

// No K, no Na, or an A site all vacant: s has no room to move.
bool edgeComposition(const double* r) {
  return r[0] < kTau || 1.0 - r[0] - r[1] / 4.0 - r[2] / 2.0 < kTau ||
         (r[1] + r[2]) / 4.0 > 0.25 - kTau;
}

// G along s at fixed (r, T, P), less what does not depend on s.
OrderingLine orderingLine(double t, double p, const double* r) {
  const double v[NV] = {r[0], r[1], r[2], 0.0};
  const double dp = p - 1.0;
  const auto& q = kPolynomial;
  OrderingLine line;
  line.p1 = q.h.slope(v, S) - t * q.s.slope(v, S) + dp * q.v.slope(v, S);
  line.p2 = 0.5 * (q.h.hess[S][S] - t * q.s.hess[S][S] + dp * q.v.hess[S][S]);
  line.rt = R * t;
  line.addFraction(r[0], 0.75, 1.0);
  line.addFraction(1.0 - r[0] - r[1] - r[2], -0.75, 1.0);
  line.addFraction(r[0], -0.25, 3.0);
  line.addFraction(1.0 - r[0] - r[2] / 3.0, 0.25, 3.0);
  return line;
}

void solveOrdering(OrderingCache& c, double t, double p, const double* r) {
  const double start = startingState(r);
  LineSolve result;
  result.s = start;
  if (!edgeComposition(r)) {
    const OrderingLine line = orderingLine(t, p, r);
    double lo, hi;
    line.interval(&lo, &hi);
    result = minimiseOrderingLine(line, lo, hi, start);
  }
  c.record(t, p, r, &result.s, result.iterations, result.converged);
  double raw[NX], x[NX];
  rawSites(r, result.s, raw);
  clampedSites(raw, x);
  SiteFractionCache& sites = siteFractionCache();
  for (int k = 0; k < 6; ++k) sites.x[k] = x[k];
}

// G* at (T, P, r) to the given order, solving the ordering when an input
// changed. Where the ordering has no room to move the factor of d2G/ds2 is
// still formed at the state, so the derivatives of s belong to it.
const Reduced& equilibrium(double t, double p, const double* r, int level) {
  OrderingCache& c = orderingCache();
  if (!c.matches(t, p, r)) solveOrdering(c, t, p, r);
  return c.raise(level, [&](int order, Tensor& G) {
    double x[NX];
    fillTensor(t, p, r, c.s[0], order, G, x);
  });
}

void order(int mask, double t, double p, const double* r, double* s, double* dsdr, double* dsdt,
           double* dsdp, double* d2sdr2, double* d2sdrdt, double* d2sdrdp, double* d2sdt2,
           double* d2sdtdp, double* d2sdp2) {
  const Reduced& e = equilibrium(t, p, r, orderLevel(mask));
  writeOrder(e, orderingCache().s, mask, s, dsdr, dsdt, dsdp, d2sdr2, d2sdrdt, d2sdrdp, d2sdt2, d2sdtdp, d2sdp2);
}

double gibbsAtState(double t, double p, const double* r, const double* s) {
  double raw[NX];
  rawSites(r, s[0], raw);
  for (int k : {KA, NAA, KB, NAB})
    if (raw[k] < -1e-14) return std::numeric_limits<double>::infinity();
  Tensor G;
  double x[NX];
  fillTensor(t, p, r, s[0], 1, G, x);
  return G.g;
}

long solveCount() { return orderingCache().solves; }
int lastIterations() { return orderingCache().iterations; }

}  // namespace

// ---------------------------------------------------------------------------

const char* nepheline_ver() {
  return "nepheline 2.0: A-B site K-Na ordering, bracketed ordering solve, finite vacancy barrier";
}

int testNph(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = checkPhaseTableEach(mask, kModule, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  if (mask & MASK_5) {
    const double k = 4.0 * r[0], na4 = 4.0 - 4.0 * r[0] - r[1] - 2.0 * r[2];
    const double vac = r[1] + r[2], al = 4.0 - r[1], si = 4.0 + r[1];
    const bool ok = r[0] >= 0.0 && r[0] <= 1.0 - r[1] / 4.0 - r[2] / 2.0 && r[1] >= 0.0 &&
                    r[1] <= 1.0 && r[2] >= 0.0 && r[2] <= 1.0 && k >= 0.0 && k <= 4.0 + kTau &&
                    na4 >= 0.0 && na4 <= 4.0 + kTau && r[2] <= 1.0 + kTau && vac >= 0.0 &&
                    vac <= 1.0 + kTau && al >= 3.0 - kTau && al <= 5.0 + kTau &&
                    si >= 3.0 - kTau && si <= 5.0 + kTau;
    if (!ok) result = 0;
  }
  if (mask & MASK_6) {
    const double n = m[0] + m[1] + m[2] + m[3];
    bool ok = n >= 0.0;
    if (ok && n > 0.0) {
      const double na4 = 4.0 * m[0] + 3.0 * m[2] + 2.0 * m[3];
      const double al = 4.0 * m[0] + 4.0 * m[1] + 3.0 * m[2] + 4.0 * m[3];
      const double si = 4.0 * m[0] + 4.0 * m[1] + 5.0 * m[2] + 4.0 * m[3];
      ok = m[0] >= -0.75 * m[2] - 0.5 * m[3] - EPS && m[0] <= n + EPS && m[1] >= 0.0 &&
           m[1] <= n - m[2] / 4.0 - m[3] / 2.0 + EPS && m[2] >= 0.0 && m[2] <= n + EPS &&
           m[3] >= 0.0 && m[3] <= n + EPS && 4.0 * m[1] <= 4.0 * n + kTau && na4 >= 0.0 &&
           na4 <= 4.0 * n + kTau && m[3] <= n + kTau && m[2] + m[3] <= n + kTau &&
           al >= 3.0 * n - kTau && al <= 5.0 * n + kTau && si >= 3.0 * n - kTau &&
           si <= 5.0 * n + kTau;
    }
    if (!ok) result = 0;
  }
  return result;
}

void conNph(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // Four alkali positions per eight tetrahedral cations; Mg counts with Ca,
    // Fe with Al and Si.
    const double ca = e[20] + e[12];
    const double vac = (e[13] + e[26] + e[14]) / 2.0 - e[11] - e[19] - ca;
    m[0] = (e[11] - 3.0 * vac + ca) / 4.0;
    m[1] = e[19] / 4.0;
    m[2] = vac - ca;
    m[3] = ca;
    return;
  }
  if (inpMask == MASK_1 ||
      !conMoleFractions("conNph", NA, inpMask, outMask, m, r, x, dm, d2m, dr, d3m))
    reportIllegalCon("conNph", inpMask, outMask);
}

void dispNph(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  const double x0 = 1.0 - r[0] - r[1] - r[2];
  const double values[6] = {4.0 * x0 + 3.0 * r[1] + 2.0 * r[2],
                            4.0 * r[0],
                            r[2],
                            r[1] + r[2],
                            4.0 * x0 + 4.0 * r[0] + 3.0 * r[1] + 4.0 * r[2],
                            4.0 * x0 + 4.0 * r[0] + 5.0 * r[1] + 4.0 * r[2]};
  *formula = fillFormulaTemplate(kTemplate, values, 6);
}

void actNph(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  const Reduced& e = equilibrium(t, p, r, actLevel(mask));
  // Exclusion measures: Na per formula over four, K, vacancy beyond Ca, Ca.
  const double x0 = 1.0 - r[0] - r[1] - r[2];
  const double measure[NA] = {(4.0 * x0 + 3.0 * r[1] + 2.0 * r[2]) / 4.0, r[0], (r[1] + r[2]) - r[2],
                              r[2]};
  writeAct(e, R * t, r, kEnds, mask, measure, kExclusionFraction, a, mu, dadr);
}

void gmixNph(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  writeGmix(equilibrium(t, p, r, gmixLevel(mask)), mask, g, dgdr, d2gdr2, d3gdr3);
}

void hmixNph(int, double t, double p, double* r, double* h) {
  *h = enthalpyOf(equilibrium(t, p, r, 1));
}

void smixNph(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  writeSmix(equilibrium(t, p, r, smixLevel(mask)), mask, entropy, dEntropyDr, d2EntropyDr2);
}

void cpmixNph(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  writeCpmix(equilibrium(t, p, r, cpmixLevel(mask)), t, mask, cp, dcpdt, dcpdr);
}

void vmixNph(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  writeVmix(equilibrium(t, p, r, vmixLevel(mask)), mask, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2,
            d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp);
}

// A failed least-squares estimate of its saturation is made once more.
SolidPhaseTraits nephelineTraits() { return {.retryEstimate = true}; }

SolidPhaseOps nephelineOps() {
  SolidPhaseOps ops;
  ops.test = testNph;
  ops.con = conNph;
  ops.act = actNph;
  ops.gmix = gmixNph;
  ops.hmix = hmixNph;
  ops.smix = smixNph;
  ops.cpmix = cpmixNph;
  ops.vmix = vmixNph;
  ops.disp = dispNph;
  return ops;
}

const OrderingProbe& nephelineOrderingProbe() {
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
