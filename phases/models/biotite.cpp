// Biotite: annite-phlogopite on one binary Fe-Mg site, symmetric regular.
#include "phases/models/biotite.h"

#include "phases/common/end_member_coordinates.h"
#include "phases/common/phase_contract.h"

namespace orv {

namespace {

// Computes the mixing properties of a two-member solution from one variable, the annite fraction
// r[0], and converts between element moles, end-member moles and r. Energy, enthalpy and entropy
// each build a BinarySite from r[0], so they treat the ends of the range alike. Activities start
// from the Gibbs energy and its derivatives. No state is kept between calls, and biotiteOps hands
// the functions out as one table.
constexpr double R = kGasConstant;
constexpr int NA = 2;
constexpr int NR = 1;
constexpr double kExclusionFraction = 0.05;

const char* const kModule = "biotite";
const char* const kNames[NA] = {"annite", "phlogopite"};
const char* const kFormulas[NA] = {"KFe3Si3AlO10(OH)2", "KMg3Si3AlO10(OH)2"};
const char kTemplate[] = "K(Fe''_.__Mg_.__)3AlSi3O10(OH)2";

// End members in r = x0 = 1 - x1.
constexpr double kEnds[NA * NR] = {1.0, 0.0};
// The map is r = kOffset + kScale x1, so x1 = 0.25 gives r = 0.75. It has to agree with kEnds and
// with the inverse written out in conBio.
constexpr double kScale[NR] = {-1.0};
constexpr double kOffset[NR] = {1.0};

// The model's own calibration: the Fe-Mg interaction energy (J per formula
// unit, no T or P dependence).
constexpr double kW = 13430.64;

}  // namespace

const char* biotite_ver() { return "biotite 2.0: one-site annite-phlogopite regular solution"; }

int testBio(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = checkPhaseTable(mask, kModule, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  // r and m are read only after the table check has passed. A NaN fails, because its comparisons
  // are false.
  if ((mask & MASK_5) && result) result = r[0] >= 0.0 && r[0] <= 1.0;
  if ((mask & MASK_6) && result) result = m[0] >= 0.0 && m[1] >= 0.0;
  return result;
}

void conBio(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // Iron and magnesium over the three octahedral sites; all iron is ferrous.
    m[0] = e[26] / 3.0;
    // 2.4 mol Mg gives 0.8 mol phlogopite. K, Al and Si are not consulted.
    m[1] = e[12] / 3.0;
    return;
  }
  if (inpMask == MASK_2) {
    conScaledMoleFractions("conBio", NA, kScale, kOffset, outMask, m, r, x, dm, d2m, d3m);
    return;
  }
  if (inpMask == MASK_3) {
    constexpr int legal = MASK_4 | MASK_7;
    if (outMask & ~legal) reportIllegalCon("conBio", inpMask, outMask);
    if (outMask & MASK_4) {
      x[0] = r[0];
      x[1] = 1.0 - r[0];
    }
    if (outMask & MASK_7) {
      // Rows are end members and the column is r; the entries cancel because the fractions sum to
      // one.
      dr[0][0] = 1.0;
      dr[1][0] = -1.0;
    }
    return;
  }
  reportIllegalCon("conBio", inpMask, outMask);
}

void gmixBio(int mask, double t, double, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  const BinarySite s(r[0]);
  const double rt = R * t;
  if (mask & MASK_1) *g = rt * s.xlnx() + kW * s.p * s.q;
  // With q = 1 - p the interaction term p q differentiates to q - p, then to -2, then to zero, so
  // the third derivative holds only the ideal part.
  if (mask & MASK_2) dgdr[0] = rt * s.dlog() + kW * (s.q - s.p);
  if (mask & MASK_3) d2gdr2[0][0] = rt * s.inv() - 2.0 * kW;
  if (mask & MASK_4) d3gdr3[0][0][0] = rt * s.inv2();
}

void hmixBio(int, double, double, double* r, double* h) {
  const BinarySite s(r[0]);
  *h = kW * s.p * s.q;
}

void smixBio(int mask, double, double, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  const BinarySite s(r[0]);
  // Must stay consistent with gmixBio and hmixBio: G = H - T S term by term.
  if (mask & MASK_1) *entropy = -R * s.xlnx();
  if (mask & MASK_2) dEntropyDr[0] = -R * s.dlog();
  if (mask & MASK_3) d2EntropyDr2[0][0] = -R * s.inv();
}

void cpmixBio(int mask, double, double, double*, double* cp, double* dcpdt, double* dcpdr) {
  // Neither kW nor the site entropy varies with temperature, so mixing adds no heat capacity.
  if (mask & MASK_1) *cp = 0.0;
  if (mask & MASK_2) *dcpdt = 0.0;
  if (mask & MASK_3) dcpdr[0] = 0.0;
}

void vmixBio(int mask, double, double, double*, double* v, double* dvdr, double** d2vdr2, double* dvdt,
             double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2, double* d2vdrdt,
             double* d2vdrdp) {
  zeroVolumeOfMixing(mask, NR, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp);
}

// The end members weight dG/dr with the floored fraction r' that G itself
// takes (mu_ann = G + (1 - r') g, mu_phl = G - r' g), so that outside [0, 1]
// the potentials belong to the floored G.
void actBio(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  double g = 0.0, grad[NR], row[NR], *hess[NR] = {row};
  // All three orders are computed whatever the caller's mask; leaving out MASK_4 is what makes the
  // null third-derivative pointer acceptable.
  gmixBio(MASK_1 | MASK_2 | MASK_3, t, p, r, &g, grad, hess, nullptr);
  const BinarySite s(r[0]);
  const double floored[NR] = {s.p};
  potentialsFromGibbs(mask, NA, NR, R * t, g, grad, hess, kEnds, floored, a, mu, dadr);
  if (mask & MASK_4) {
    const double measure[NA] = {s.p, s.q};
    excludeDilute(mask, NA, NR, measure, kExclusionFraction, a, mu, dadr);
  }
}

void dispBio(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  // Values follow the template's order, iron then magnesium: r = 0.3 fills in 0.3 and 0.7.
  const double values[2] = {r[0], 1.0 - r[0]};
  *formula = fillFormulaTemplate(kTemplate, values, 2);
}

SolidPhaseOps biotiteOps() {
  return {testBio, conBio, actBio, gmixBio, hmixBio, smixBio, cpmixBio, vmixBio, dispBio};
}

SolidPhaseTraits biotiteTraits() { return {}; }

}  // namespace orv
