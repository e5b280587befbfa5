// Leucite: regular-solution excess in r plus the configurational entropy of two
// sites, the first holding (1 - r0)(1 - r1), r0 (1 - r1) and r1, the second (of
// weight 3/2) 2 r0 r1 / 3, 2 (1 - r0) r1 / 3 and 1 - 2 r1 / 3. A reference term
// linear in r1 takes pure analcime's configurational entropy to zero.
#include "phases/models/leucite.h"

#include <cfloat>
#include <cmath>

#include "core/constants.h"
#include "phases/common/phase_contract.h"
#include "phases/common/ternary_margules.h"

namespace orv {

namespace {

constexpr double R = kGasConstant;
constexpr double kExclusionFraction = 0.05;
// All three energies are constants, so the excess adds nothing to volume or heat capacity of
// mixing.
constexpr double kW0 = 7000.0;   // on r0 (1 - r0), J
constexpr double kW1 = 7000.0;   // on r1 (1 - r1), J
constexpr double kW01 = 53000.0; // on r0 r1, J
// 1.5 ln 3 - ln 2: minus the second site's weighted entropy term in pure analcime.
constexpr double kAnalcimeReference = 0.9547712524422194;

const char* const kModule = "leucite";
const char* const kNames[3] = {"leucite", "analcime", "na-leucite"};
const char* const kFormulas[3] = {"KAlSi2O6", "NaAlSi2O5(OH)2", "NaAlSi2O6"};
const char kTemplate[] = "K_.__Na_.__AlSi2O_.__(OH)_.__";
// End-member coordinates in r: leucite (1, 0), analcime (0, 1), na-leucite (0, 0).
constexpr double kCoords[3 * 2] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

// Element 0 is a placeholder that keeps the numbering at 1 to 6. Before flooring, q[1] to q[3] add
// up to 1, and so do q[4] to q[6].
struct Sites {
  double q[7];  // q[1] .. q[6], floored
  double lnq[7];
};

Sites sites(const double* r) {
  Sites s;
  s.q[0] = s.lnq[0] = 0.0;
  s.q[1] = (1.0 - r[0]) * (1.0 - r[1]);
  s.q[2] = r[0] * (1.0 - r[1]);
  s.q[3] = r[1];
  s.q[4] = 2.0 * r[0] * r[1] / 3.0;
  s.q[5] = 2.0 * (1.0 - r[0]) * r[1] / 3.0;
  s.q[6] = 1.0 - 2.0 * r[1] / 3.0;
  for (int k = 1; k <= 6; ++k) {
    // Each end member empties some of these fractions; pure leucite has q[1], q[3], q[4] and q[5]
    // at zero. The floor keeps their logarithms and the later divisions finite, and the negated
    // test also catches NaN.
    if (!(s.q[k] > DBL_EPSILON)) s.q[k] = DBL_EPSILON;
    s.lnq[k] = std::log(s.q[k]);
  }
  return s;
}

// The configurational bracket of G / RT and its r-derivatives (bits 1 value,
// 2 gradient, 4 Hessian, 8 third derivatives), written to the outputs.
void configurational(const double* r, const Sites& s, int mask, double* value, double* grad,
                     double (*hess)[2], double (*third)[2][2]) {
  const double* q = s.q;
  const double* lq = s.lnq;
  const double r0 = r[0], r1 = r[1], u0 = 1.0 - r0, u1 = 1.0 - r1;
  // At pure analcime q[3] = 1, q[5] = 2/3 and q[6] = 1/3, so the weighted second site gives ln 2 -
  // 1.5 ln 3 = -0.9548, which the reference term cancels.
  if (mask & 1)
    *value = q[1] * lq[1] + q[2] * lq[2] + q[3] * lq[3] +
             1.5 * (q[4] * lq[4] + q[5] * lq[5] + q[6] * lq[6]) + kAnalcimeReference * r1;
  if (mask & 2) {
    // The weight 3/2 times the slope 2/3 is 1, hence the bare r1. The +1 from differentiating each
    // x ln x cancels because each site's fractions have a constant sum. Unfloored, both log
    // differences equal ln(r0 / (1 - r0)), so this slope does not change with r1.
    grad[0] = u1 * (lq[2] - lq[1]) + r1 * (lq[4] - lq[5]);
    grad[1] = u0 * lq[5] + r0 * lq[4] + lq[3] - r0 * lq[2] - u0 * lq[1] - lq[6] + kAnalcimeReference;
  }
  if (mask & 4) {
    // Each term is a slope squared over its fraction. Leaving the quotients uncancelled lets the
    // floor work: at r1 = 0 the last two are 0 / epsilon = 0 and not 0 / 0.
    hess[0][0] = u1 * u1 / q[1] + u1 * u1 / q[2] + 2.0 * r1 * r1 / (3.0 * q[4]) +
                 2.0 * r1 * r1 / (3.0 * q[5]);
    hess[1][1] = u0 * u0 / q[1] + r0 * r0 / q[2] + 1.0 / q[3] + 2.0 * r0 * r0 / (3.0 * q[4]) +
                 2.0 * u0 * u0 / (3.0 * q[5]) + 2.0 / (3.0 * q[6]);
    // The configurational part of the mixed derivative vanishes identically.
    hess[0][1] = hess[1][0] = 0.0;
  }
  if (mask & 8) {
    // The mixed second derivative is identically zero, so every mixed third derivative is too, and
    // only the two pure entries are filled.
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) third[i][j][k] = 0.0;
    // Each term is minus the slope cubed over the fraction squared, so fractions that fall as r0
    // rises come in positive. The 4/9 is 3/2 times (2/3) cubed.
    third[0][0][0] = u1 * u1 * u1 / (q[1] * q[1]) - u1 * u1 * u1 / (q[2] * q[2]) +
                     4.0 * r1 * r1 * r1 / (9.0 * q[5] * q[5]) -
                     4.0 * r1 * r1 * r1 / (9.0 * q[4] * q[4]);
    third[1][1][1] = u0 * u0 * u0 / (q[1] * q[1]) + r0 * r0 * r0 / (q[2] * q[2]) -
                     1.0 / (q[3] * q[3]) - 4.0 * r0 * r0 * r0 / (9.0 * q[4] * q[4]) -
                     4.0 * u0 * u0 * u0 / (9.0 * q[5] * q[5]) + 4.0 / (9.0 * q[6] * q[6]);
  }
}

double excess(const double* r) {
  // At r = (0.5, 0.5) this is 1750 + 1750 + 13250 = 16750 J.
  return kW0 * r[0] * (1.0 - r[0]) + kW1 * r[1] * (1.0 - r[1]) + kW01 * r[0] * r[1];
}

}  // namespace

const char* leucite_ver() { return "leucite 1.0: two-site leucite-analcime-na-leucite"; }

int testLeu(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result =
      checkPhaseTableEach(mask, kModule, na, nr, names, formulas, 3, 2, kNames, kFormulas);
  // This runs even if the table check failed, and can only lower the result. Writing the bounds as
  // a negated conjunction makes a NaN coordinate fail.
  if ((mask & MASK_5) && !(r[0] >= 0.0 && r[0] <= 1.0 && r[1] >= 0.0 && r[1] <= 1.0)) result = 0;
  // Na-leucite may be negative as long as total Na (m1 + m2) and the anhydrous part (m0 + m2) are
  // not. m = (0.6, 0.6, -0.2) passes, so r0 + r1 may exceed 1.
  if ((mask & MASK_6) && !(m[0] >= 0.0 && m[1] >= 0.0 && m[2] >= -m[1] && m[2] >= -m[0]))
    result = 0;
  return result;
}

void conLeu(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  // K 0.7, Na 0.3 and H 0.4 give m = (0.7, 0.2, 0.1). With K 0.9 and Na 0.1 the last becomes -0.1,
  // which testLeu still admits. Al and Si are not consulted.
  if (inpMask == MASK_1 && outMask == MASK_2) {
    m[0] = e[19];               // K
    m[1] = e[1] / 2.0;          // H, two per analcime
    m[2] = e[11] - e[1] / 2.0;  // Na not in analcime
    return;
  }
  // r0 is the leucite fraction and r1 the analcime fraction; na-leucite is the remainder.
  static constexpr int kMember[2] = {0, 1};
  moleFractionCon("conLeu", inpMask, outMask, 3, 2, kMember, 0.0, m, r, x, dm, d2m, dr, d3m);
}

void gmixLeu(int mask, double t, double, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  const Sites s = sites(r);
  const double rt = R * t;
  double value = 0.0, grad[2], hess[2][2], third[2][2][2];
  // The mask is handed over as it is, which relies on MASK_1 to MASK_4 being the bits 1, 2, 4 and
  // 8 tested there.
  configurational(r, s, mask, &value, grad, hess, third);
  if (mask & MASK_1) *g = excess(r) + rt * value;
  if (mask & MASK_2) {
    dgdr[0] = kW0 - 2.0 * kW0 * r[0] + kW01 * r[1] + rt * grad[0];
    dgdr[1] = kW1 - 2.0 * kW1 * r[1] + kW01 * r[0] + rt * grad[1];
  }
  if (mask & MASK_3) {
    d2gdr2[0][0] = -2.0 * kW0 + rt * hess[0][0];
    d2gdr2[1][1] = -2.0 * kW1 + rt * hess[1][1];
    // Only the r0 r1 excess term contributes, as the configurational part is zero.
    d2gdr2[0][1] = d2gdr2[1][0] = kW01;
  }
  // The excess is quadratic in r, so only the configurational part has third derivatives.
  if (mask & MASK_4)
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) d3gdr3[i][j][k] = rt * third[i][j][k];
}

void actLeu(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  if (mask == 0 && a == nullptr) return;
  double g = 0.0, grad[2], rows[2][2], *hess[2] = {rows[0], rows[1]};
  // Value and gradient are needed for any potential; the Hessian is computed only when the
  // composition derivatives are requested.
  gmixLeu(MASK_1 | MASK_2 | ((mask & MASK_3) ? MASK_3 : 0), t, p, r, &g, grad, hess, nullptr);
  potentialsFromGibbs(mask, 3, 2, R * t, g, grad, hess, kCoords, r, a, mu, dadr);
  if (mask & MASK_4) {
    const Sites s = sites(r);
    // Dilution is judged on site fractions, in the row order of kNames. At r = (0.9, 0.5) analcime
    // measures 2 (0.1)(0.5) / 3 = 0.033, below the 0.05 limit although r1 is 0.5.
    const double measure[3] = {s.q[2], s.q[5], s.q[1]};
    excludeDilute(mask, 3, 2, measure, kExclusionFraction, a, mu, dadr);
  }
}

void hmixLeu(int, double, double, double* r, double* h) { *h = excess(r); }

void smixLeu(int mask, double, double, double* r, double* s, double* dsdr, double** d2sdr2) {
  double value = 0.0, grad[2], hess[2][2];
  // Masking with 7 drops the third-derivative bit, which would otherwise write through the null
  // pointer. The reference term is part of the bracket, so it enters the entropy as well.
  configurational(r, sites(r), mask & 7, &value, grad, hess, nullptr);
  if (mask & MASK_1) *s = -R * value;
  if (mask & MASK_2)
    for (int k = 0; k < 2; ++k) dsdr[k] = -R * grad[k];
  if (mask & MASK_3) {
    d2sdr2[0][0] = -R * hess[0][0];
    d2sdr2[1][1] = -R * hess[1][1];
    d2sdr2[0][1] = d2sdr2[1][0] = 0.0;
  }
}

void cpmixLeu(int mask, double, double, double*, double* cp, double* dcpdt, double* dcpdr) {
  // Neither the excess nor the bracket depends on temperature, which makes this zero.
  zeroHeatCapacityOfMixing(mask, 2, cp, dcpdt, dcpdr);
}

void vmixLeu(int mask, double, double, double*, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  zeroVolumeOfMixing(mask, 2, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                     d2vdrdp);
}

void dispLeu(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  // Each unit of r1 swaps one O for two OH: r = (0.7, 0.2) prints K 0.7, Na 0.3, O 5.8, OH 0.4.
  const double values[4] = {r[0], 1.0 - r[0], 6.0 - r[1], 2.0 * r[1]};
  *formula = fillFormulaTemplate(kTemplate, values, 4);
}

SolidPhaseOps leuciteOps() {
  // The order is fixed by position; actLeu and smixLeu have identical parameter types, so
  // exchanging them would still compile.
  return {testLeu, conLeu, actLeu, gmixLeu, hmixLeu, smixLeu, cpmixLeu, vmixLeu, dispLeu};
}

SolidPhaseTraits leuciteTraits() { return {}; }

}  // namespace orv
