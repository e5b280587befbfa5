// Melilite solid solution: conversions, table test, structural formula, and
// the description of its energy with the Al-Si ordering between T1 and T2,
// which the ordered-solution calculus turns into the mixing properties along
// it, relative to pure gehlenite at its own ordering.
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

#include <cfloat>

namespace orv {

namespace {

using ordered::Freedom;
using ordered::Polynomial;

constexpr double EPS = DBL_EPSILON;
constexpr double kExclusionFraction = 0.05;

constexpr int NA = 4, NR = 3, NS = 1, NX = 8;

const char* const kModule = "melilite";
const char* const kNames[NA] = {"akermanite", "gehlenite", "iron-akermanite", "soda-melilite"};
const char* const kFormulas[NA] = {"Ca2MgSi2O7", "Ca2Al2SiO7", "Ca2FeSi2O7", "Na2Si3O7"};
const char kTemplate[] = "Na_.__Ca_.__Al_.__Mg_.__Fe_.__Si_.__O7";

// z = (r0, r1, r2, s); s = Al moved from T1 to T2.
ordered::EnergyModel buildEnergy() {
  ordered::EnergyModel m;
  m.nr = NR;
  m.ns = NS;
  const Polynomial r0 = Polynomial::variable(0), r1 = Polynomial::variable(1), r2 = Polynomial::variable(2),
                   s = Polynomial::variable(3), one(1.0);
  // Mixing and Al-Si ordering energies (J per formula unit).
  m.enthalpy = 9000.0 * r0 * (one - r0) + 16000.0 * r1 * (one - r1) - 16000.0 * r0 * r1 - 16000.0 * r1 * r2 +
               16000.0 * s - 38354.0 * s * s + 34354.0 * r0 * s;
  // Site fractions: A (2) Ca, Na; T1 (1) Mg, Fe, Al, Si; T2 (2) Al, Si.
  const double caA[] = {0, 0, -1, 0}, naA[] = {0, 0, 1, 0}, mgT1[] = {-1, -1, -1, 0}, feT1[] = {0, 1, 0, 0},
               alT1[] = {1, 0, 0, -1}, siT1[] = {0, 0, 1, 1}, alT2[] = {0.5, 0, 0, 0.5},
               siT2[] = {-0.5, 0, 0, -0.5};
  constexpr double kCap = 1.0 - EPS;
  ordered::setSite(m, 0, 1.0, caA, 2.0, 0.0, EPS, kCap);
  ordered::setSite(m, 1, 0.0, naA, 2.0, 0.0, EPS, kCap);
  ordered::setSite(m, 2, 1.0, mgT1, 1.0, 0.0, EPS, kCap);
  ordered::setSite(m, 3, 0.0, feT1, 1.0, 0.0, EPS, kCap);
  ordered::setSite(m, 4, 0.0, alT1, 1.0, 0.0, EPS, kCap);
  ordered::setSite(m, 5, 0.0, siT1, 1.0, 0.0, EPS, kCap);
  ordered::setSite(m, 6, 0.0, alT2, 2.0, 0.0, EPS, kCap);
  ordered::setSite(m, 7, 1.0, siT2, 2.0, 0.0, EPS, kCap);
  m.nsites = NX;
  m.starts = [](double, const double* r, Freedom* freedom, double (*start)[ordered::kMaxS]) {
    freedom[0] = Freedom::kFree;
    start[0][0] = 0.1 * r[0];
    return 1;
  };
  ordered::compile(m);
  return m;
}

// Pure gehlenite, the one end member that orders, is its own reference: the
// solution at its vertex along its own ordering, so the mixing properties
// vanish there exactly.
const ordered::PhaseModel& model() {
  static const ordered::EnergyModel energy = buildEnergy();
  static const double vertex[NA][ordered::kMaxR] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  static const bool reference[NA] = {false, true, false, false};
  static const ordered::PhaseModel pm =
      ordered::phaseModel<struct Melilite>(energy, NA, vertex, reference);
  return pm;
}
using Probes = ordered::Probes<model>;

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
  ordered::act(model(), mask, t, p, r, a, mu, dadr);
  if (mask & MASK_4) {
    const double x[NA] = {1.0 - r[0] - r[1] - r[2], r[0], r[1], r[2]};
    excludeDilute(mask, NA, NR, x, kExclusionFraction, a, mu, dadr);
  }
}

void gmixMel(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  ordered::gmix(model(), mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}

void hmixMel(int, double t, double p, double* r, double* h) { ordered::hmix(model(), t, p, r, h); }

void smixMel(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  ordered::smix(model(), mask, t, p, r, entropy, dEntropyDr, d2EntropyDr2);
}

void cpmixMel(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  ordered::cpmix(model(), mask, t, p, r, cp, dcpdt, dcpdr);
}

// Nothing in the model depends on pressure: every volume output is zero.
void vmixMel(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  ordered::vmix(model(), mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                d2vdrdp);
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
  ops.bound = ordered::boundOf<model>;
  return ops;
}

const OrderingProbe& meliliteOrderingProbe() { return Probes::ordering(); }

const ordered::ModelProbe& gehlenitePureProbe() { return Probes::pure(); }

}  // namespace orv
