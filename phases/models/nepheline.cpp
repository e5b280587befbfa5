// Nepheline solid solution: conversions, table test, structural formula, and
// the description of its energy with the K-Na ordering between the A and B
// sites, which the ordered-solution calculus turns into the mixing properties.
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

#include <cfloat>

#include "phases/common/ordered_solution.h"

namespace orv {

namespace {

using ordered::Freedom;
using ordered::Polynomial;

constexpr double EPS = DBL_EPSILON;
constexpr double kTau = 1.4901161193847656e-08;  // 2^-26
constexpr double kCap = 1.0 - EPS;
constexpr double kCaCap = 0.3333333333333331;    // 1/3 - 2^-52: keeps 1 - 3 Ca_B > 0
// R ln(27/4) to six digits: cancels the configurational sum ln(4/27) of pure
// ca-nepheline.
constexpr double kCaEntropy = 15.8765;
constexpr double kExclusionFraction = 0.05;

constexpr int NA = 4, NR = 3, NS = 1, NX = 7;

const char* const kModule = "nepheline";
const char* const kNames[NA] = {"na-nepheline", "k-nepheline", "vc-nepheline", "ca-nepheline"};
const char* const kFormulas[NA] = {"Na4Al4Si4O16", "K4Al4Si4O16", "Na3Al3Si5O16", "CaNa2Al4Si4O16"};
const char kTemplate[] = "neph Na_.__K_.__Ca_.__[]_.__Al_.__Si_.__O16";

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

// z = (r0, r1, r2, s); s = K on A less K on one B site.
ordered::EnergyModel buildEnergy() {
  ordered::EnergyModel m;
  m.nr = NR;
  m.ns = NS;
  const Polynomial r0 = Polynomial::variable(0), r1 = Polynomial::variable(1), r2 = Polynomial::variable(2),
                   s = Polynomial::variable(3), one(1.0);
  Polynomial h, e, v;  // the H, S and V parts of Q
  auto put = [&](W w, const Polynomial& monomial) {
    h = h + w.h * monomial;
    e = e + w.s * monomial;
    v = v + w.v * monomial;
  };
  put(combine({2, 1, 3, -1, 0, 0, 0, 0}, 4), s);
  put(combine({0, -1, -3, 1, 0, 0, 0, 0}, 2), r0 * s);
  put(combine({0, 3, -9, -1, 0, 0, 0, 0}, 16), s * s);
  put(combine({-1, 1, -6, 0, -2, 0, -6, 3}, 8), r1 * s);
  put(combine({-9, -3, -18, 4, 6, -36, 18, -9}, 24), r2 * s);
  put(combine({0, 1, 1, 1, 0, 0, 0, 0}, 1), r0 * (one - r0));
  put(combine({1, -1, -2, 0, 2, 0, -2, 1}, 2), r0 * r1);
  put(combine({3, -15, -18, -4, 6, 0, 18, -9}, 18), r0 * r2);
  put(kW[6], r1 * (one - r1));
  put({-kW[6].h, 0.0, 0.0}, r1 * r2);
  m.enthalpy = h;
  m.entropy = e - kCaEntropy * r2;  // + 15.8765 T r2 in G
  m.pressure = v;
  // Site fractions: K, vacancy and Na on A; K, Na and Ca on the three B
  // sites; and 1 - 3 Ca_B, which enters C with weight -1, clamped as Ca_B is.
  const double ka[] = {1, 0, 0, 0.75}, va[] = {0, 1, 1, 0}, naa[] = {-1, -1, -1, -0.75},
               kb[] = {1, 0, 0, -0.25}, nab[] = {-1, 0, -1.0 / 3.0, 0.25}, cab[] = {0, 0, 1.0 / 3.0, 0},
               caFree[] = {0, 0, -1, 0};
  ordered::setSite(m, 0, 0.0, ka, 1.0, 0.0, EPS, kCap);
  ordered::setSite(m, 1, 0.0, va, 1.0, 0.0, EPS, kCap);
  ordered::setSite(m, 2, 1.0, naa, 1.0, 0.0, EPS, kCap);
  ordered::setSite(m, 3, 0.0, kb, 3.0, 0.0, EPS, kCap);
  ordered::setSite(m, 4, 1.0, nab, 3.0, 0.0, EPS, kCap);
  ordered::setSite(m, 5, 0.0, cab, 3.0, 0.0, EPS, kCaCap);
  ordered::setSite(m, 6, 1.0, caFree, -1.0, 0.0, 1.0 - 3.0 * kCaCap, 1.0 - 3.0 * EPS);
  m.nsites = NX;
  m.barrier = 1;
  m.barrierTau = kTau;
  m.starts = [](double, const double* r, Freedom* freedom, double (*start)[ordered::kMaxS]) {
    // The random distribution of Na and K over the alkali positions that
    // vacancies and Ca leave free, as the clamped fractions give it.
    const double room = 4.0 - r[1] - 2.0 * r[2];
    const double s0 = room != 0.0 ? -4.0 * r[0] * (r[1] + 2.0 * r[2] / 3.0) / room : 0.0;
    auto clamp = [](double x) { return !(x >= EPS) ? EPS : (x > kCap ? kCap : x); };
    start[0][0] = clamp(r[0] + 0.75 * s0) - clamp(r[0] - 0.25 * s0);
    // No K, no Na, or an A site all vacant: s has no room to move. A trace
    // of K or Na, however small, is ordered like any other amount: held at
    // the random distribution, its potential would jump where the hold began.
    const bool edge = r[0] <= ordered::kAbsent || 1.0 - r[0] - r[1] / 4.0 - r[2] / 2.0 <= ordered::kAbsent ||
                      (r[1] + r[2]) / 4.0 > 0.25 - kTau;
    freedom[0] = edge ? Freedom::kHeld : Freedom::kFree;
    return 1;
  };
  ordered::compile(m);
  return m;
}

const ordered::PhaseModel& model() {
  static const ordered::EnergyModel energy = buildEnergy();
  static const double vertex[NA][ordered::kMaxR] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  static const ordered::PhaseModel pm = ordered::phaseModel<struct Nepheline>(energy, NA, vertex, nullptr);
  return pm;
}
using Probes = ordered::Probes<model>;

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
  ordered::act(model(), mask, t, p, r, a, mu, dadr);
  if (mask & MASK_4) {
    // Exclusion measures: Na per formula over four, K, vacancy beyond Ca, Ca.
    const double x0 = 1.0 - r[0] - r[1] - r[2];
    const double measure[NA] = {(4.0 * x0 + 3.0 * r[1] + 2.0 * r[2]) / 4.0, r[0], (r[1] + r[2]) - r[2],
                                r[2]};
    excludeDilute(mask, NA, NR, measure, kExclusionFraction, a, mu, dadr);
  }
}

void gmixNph(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  ordered::gmix(model(), mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}

void hmixNph(int, double t, double p, double* r, double* h) { ordered::hmix(model(), t, p, r, h); }

void smixNph(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  ordered::smix(model(), mask, t, p, r, entropy, dEntropyDr, d2EntropyDr2);
}

void cpmixNph(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  ordered::cpmix(model(), mask, t, p, r, cp, dcpdt, dcpdr);
}

void vmixNph(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  ordered::vmix(model(), mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                d2vdrdp);
}

// A failed least-squares estimate of its saturation is made once more.
SolidPhaseTraits nephelineTraits() { return {}; }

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
  ops.bound = ordered::boundOf<model>;
  return ops;
}

const OrderingProbe& nephelineOrderingProbe() { return Probes::ordering(); }

}  // namespace orv
