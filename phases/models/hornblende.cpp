// Hornblende: two independent binary sites, Fe2+-Mg (four per formula unit)
// and Fe3+-Al (one), each ideal with one symmetric interaction energy.
#include "phases/models/hornblende.h"

#include <cmath>

#include "phases/common/end_member_coordinates.h"
#include "phases/common/phase_contract.h"

namespace orv {

namespace {

constexpr double R = kGasConstant;
// Two binary sites have four corners but only three end members. The fourth corner, r = (1, 1), is
// reached with a pargasite fraction of -1.
constexpr int NA = 3;
constexpr int NR = 2;
constexpr double kExclusionFraction = 0.05;

const char* const kModule = "hornblende";
const char* const kNames[NA] = {"pargasite", "ferropargasite", "magnesiohastingsite"};
const char* const kFormulas[NA] = {"NaCa2Mg4AlAl2Si6O22(OH)2", "NaCa2Fe4AlAl2Si6O22(OH)2",
                                   "NaCa2Mg4FeAl2Si6O22(OH)2"};
const char kTemplate[] = "NaCa2Mg_.__Fe2+_.__Al_.__Fe3+_.__Al2Si6O22(OH)2";

// Rows are end members and columns are r0, r1: (0, 0), (1, 0), (0, 1). The order must match
// kNames, because potentialsFromGibbs reads both by the same row number.
constexpr double kEnds[NA * NR] = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0};

// The model's own calibration (J per formula unit, no T or P dependence):
// Fe2+-Mg on the M sites and Fe3+-Al on the octahedral site.
constexpr double kWM = 28116.48;
constexpr double kWO = 16780.0;
// This multiplies only the M-site entropy terms; kWM is already per formula unit and is not scaled
// by it.
constexpr double kMSites = 4.0;

struct Sites {
  BinarySite m, o;  // M: fraction Fe2+; octahedral: fraction Fe3+
  explicit Sites(const double* r) : m(r[0]), o(r[1]) {}
  // In each binary site p is the fraction named above and q the rest. The product peaks at an even
  // mix, where the M site gives 28116.48 / 4 = 7029.12 J.
  double enthalpy() const { return kWM * m.p * m.q + kWO * o.p * o.q; }
  double configuration() const { return kMSites * m.xlnx() + o.xlnx(); }  // sum n x ln x
};

}  // namespace

const char* hornblende_ver() { return "hornblende 2.0: two-site Fe2+-Mg, Fe3+-Al regular solution"; }

int testHrn(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = checkPhaseTable(mask, kModule, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  // Each coordinate is bounded by itself and their sum is not, so r = (0.8, 0.7) passes although
  // pargasite is then -0.5. The bounds are looked at only if the table check succeeded.
  if ((mask & MASK_5) && result) result = r[0] >= 0.0 && r[0] <= 1.0 && r[1] >= 0.0 && r[1] <= 1.0;
  // The last two conditions keep octahedral Al (m0 + m1) and M-site Mg (m0 + m2) from going
  // negative. m = (-0.5, 0.8, 0.7) passes, with 0.3 and 0.2.
  if ((mask & MASK_6) && result) result = m[1] >= 0.0 && m[2] >= 0.0 && m[0] >= -m[1] && m[0] >= -m[2];
  return result;
}

void conHrn(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // Ferric iron from the charge balance of 46 positive charges on 16
    // cations, its share of the iron held within 1 % and 99 %.
    const double na = e[11], mg = e[12], al = e[13], si = e[14], k = e[19], ca = e[20], ti = e[22],
                 cr = e[24], mn = e[25], fe = e[26];
    const double cations = na + mg + al + si + k + ca + ti + cr + mn + fe;
    // The charge required is 46/16 = 23/8 per cation. What remains after counting all iron as
    // divalent is the number of ferric ions. Na 1, Ca 2, Mg 4, Fe 1, Al 2, Si 6 give 46 - 43 - 2 =
    // 1.
    const double ferric =
        23.0 / 8.0 * cations - (na + k + 2.0 * mg + 2.0 * ca + 2.0 * mn + 3.0 * al + 3.0 * cr + 4.0 * ti + 4.0 * si) -
        2.0 * fe;
    // A small or negative ferric result leaves 99 % of the iron ferrous. The next two statements
    // hold the opposite end, so the two shares still add up to fe: with fe = 1 and ferric = 1 they
    // become 0.01 and 0.99. Without iron both are zero.
    const double ferrous = ferric < 0.01 * fe ? 0.99 * fe : fe - ferric;
    const double ferricHeld = ferrous < 0.01 * fe ? 0.99 * fe : std::fmax(0.01 * fe, ferric);
    m[1] = std::fmax(0.01 * fe, ferrous) / 4.0;
    m[2] = ferricHeld;
    // Magnesiohastingsite also carries four Mg, so its share is taken off first. The result can be
    // negative, within the limits testHrn applies.
    m[0] = mg / 4.0 - m[2];
    return;
  }
  // A true return means the conversion was handled; any other mask pair falls through to the error
  // report.
  if (conMoleFractions("conHrn", NA, inpMask, outMask, m, r, x, dm, d2m, dr, d3m)) return;
  reportIllegalCon("conHrn", inpMask, outMask);
}

void gmixHrn(int mask, double t, double, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  const Sites s(r);
  const double rt = R * t;
  if (mask & MASK_1) *g = s.enthalpy() + rt * s.configuration();
  if (mask & MASK_2) {
    // The slope of p q is q - p. Only the logarithmic part carries the factor of four sites.
    dgdr[0] = kWM * (s.m.q - s.m.p) + kMSites * rt * s.m.dlog();
    dgdr[1] = kWO * (s.o.q - s.o.p) + rt * s.o.dlog();
  }
  if (mask & MASK_3) {
    // At r0 = 0.5 the inverse term is 4, so this entry turns negative below about 423 K. The
    // octahedral entry does so at r1 = 0.5 below about 1009 K.
    d2gdr2[0][0] = kMSites * rt * s.m.inv() - 2.0 * kWM;
    d2gdr2[1][1] = rt * s.o.inv() - 2.0 * kWO;
    // No term holds both r0 and r1, so the sites do not couple.
    d2gdr2[0][1] = d2gdr2[1][0] = 0.0;
  }
  if (mask & MASK_4) {
    // The interaction terms are quadratic and drop out here, leaving only the entropy terms on the
    // diagonal.
    for (int i = 0; i < NR; ++i)
      for (int j = 0; j < NR; ++j)
        for (int k = 0; k < NR; ++k) d3gdr3[i][j][k] = 0.0;
    d3gdr3[0][0][0] = kMSites * rt * s.m.inv2();
    d3gdr3[1][1][1] = rt * s.o.inv2();
  }
}

void hmixHrn(int, double, double, double* r, double* h) { *h = Sites(r).enthalpy(); }

void smixHrn(int mask, double, double, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  const Sites s(r);
  if (mask & MASK_1) *entropy = -R * s.configuration();
  if (mask & MASK_2) {
    dEntropyDr[0] = -kMSites * R * s.m.dlog();
    dEntropyDr[1] = -R * s.o.dlog();
  }
  if (mask & MASK_3) {
    d2EntropyDr2[0][0] = -kMSites * R * s.m.inv();
    d2EntropyDr2[1][1] = -R * s.o.inv();
    d2EntropyDr2[0][1] = d2EntropyDr2[1][0] = 0.0;
  }
}

void cpmixHrn(int mask, double, double, double*, double* cp, double* dcpdt, double* dcpdr) {
  // Neither the enthalpy nor the entropy of mixing depends on temperature, so the heat capacity of
  // mixing is zero.
  if (mask & MASK_1) *cp = 0.0;
  if (mask & MASK_2) *dcpdt = 0.0;
  if (mask & MASK_3) dcpdr[0] = dcpdr[1] = 0.0;
}

void vmixHrn(int mask, double, double, double*, double* v, double* dvdr, double** d2vdr2, double* dvdt,
             double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2, double* d2vdrdt,
             double* d2vdrdp) {
  zeroVolumeOfMixing(mask, NR, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp);
}

void actHrn(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  double g = 0.0, grad[NR], rows[NR][NR], *hess[NR] = {rows[0], rows[1]};
  // All three orders are computed whatever the mask asks for. The null last argument is allowed
  // because MASK_4 is not requested.
  gmixHrn(MASK_1 | MASK_2 | MASK_3, t, p, r, &g, grad, hess, nullptr);
  potentialsFromGibbs(mask, NA, NR, R * t, g, grad, hess, kEnds, r, a, mu, dadr);
  if (mask & MASK_4) {
    // Each end member is judged on the cation that sets it apart; pargasite's
    // own fraction may be negative and is not.
    const double measure[NA] = {1.0 - r[0], r[0], r[1]};
    // This has to follow potentialsFromGibbs, since it works on the outputs filled there.
    excludeDilute(mask, NA, NR, measure, kExclusionFraction, a, mu, dadr);
  }
}

void dispHrn(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  // r = (0.25, 0.1) prints Mg 3, Fe2+ 1, Al 0.9, Fe3+ 0.1.
  const double values[4] = {4.0 * (1.0 - r[0]), 4.0 * r[0], 1.0 - r[1], r[1]};
  *formula = fillFormulaTemplate(kTemplate, values, 4);
}

SolidPhaseOps hornblendeOps() {
  return {testHrn, conHrn, actHrn, gmixHrn, hmixHrn, smixHrn, cpmixHrn, vmixHrn, dispHrn};
}

SolidPhaseTraits hornblendeTraits() { return {}; }

}  // namespace orv
