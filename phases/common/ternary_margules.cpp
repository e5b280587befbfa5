/*
 * Evaluates the mixing properties of a three-end-member solution as a cubic form in the fractions
 * plus an ideal x ln x term. The entry points that take a model turn r into floored fractions,
 * then accumulate cubic and, where needed, configurational parts into the caller's outputs.
 * Because those helpers add rather than assign, outputs must be zeroed first. Activities are built
 * on the Gibbs energy and its derivatives, so the two stay consistent. No state is kept between
 * calls.
 */
#include "phases/common/ternary_margules.h"

#include <cfloat>
#include <cmath>

#include "core/constants.h"
#include "phases/common/phase_contract.h"

namespace orv {

namespace {

constexpr double R = kGasConstant;

// dx/dr: x0 = r0, x1 = r1, x2 = 1 - r0 - r1.
constexpr double kD[3][2] = {{1.0, 0.0}, {0.0, 1.0}, {-1.0, -1.0}};
// End-member coordinates in r, row by row.
constexpr double kCoords[3 * 2] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

// lnx holds the logarithms of the floored x, so the two arrays must be filled together.
struct Fractions {
  double x[3];
  double lnx[3];
};

Fractions fractions(const double* r) {
  Fractions f;
  f.x[0] = r[0];
  f.x[1] = r[1];
  f.x[2] = 1.0 - r[0] - r[1];
  for (int a = 0; a < 3; ++a) {
    // The negated comparison also floors a fraction that is not a number. The floor keeps ln x and
    // 1 / x finite: at r = (1, 0), x1 and x2 become DBL_EPSILON while x0 stays 1.
    if (!(f.x[a] > DBL_EPSILON)) f.x[a] = DBL_EPSILON;
    f.lnx[a] = std::log(f.x[a]);
  }
  return f;
}

using Cubic = double[3][3][3];

// c(T, P) = ch - T cs + (P - p0) cv.
void combine(const TernaryModel& m, double t, double p, Cubic& c) {
  const double dp = p - m.pressureOrigin;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int d = 0; d < 3; ++d) c[a][b][d] = m.ch[a][b][d] - t * m.cs[a][b][d] + dp * m.cv[a][b][d];
}

// A cubic form sum c x x x and its r-derivatives (bits 1 value, 2 gradient,
// 4 Hessian, 8 third derivatives), added to the outputs.
void addCubic(const Cubic& c, const double* x, int mask, double* value, double* grad,
              double** hess, double*** third) {
  // The factors 3 and 6 below rely on c being unchanged when its indices are swapped, as
  // makeTernaryModel builds it. With an asymmetric c the value would still be right but the
  // derivatives would not.
  double fx[3][3] = {};  // d2F/dx_a dx_b / 6
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int d = 0; d < 3; ++d) fx[a][b] += c[a][b][d] * x[d];
  double f1[3] = {};  // dF/dx_a / 3
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) f1[a] += fx[a][b] * x[b];
  // With one term i = 0, j = 1 of W = 8 and x = (0.5, 0.5, 0), f1 is (4/3, 2/3, ...) and the value
  // is 2/3 + 1/3 = 1.
  if (mask & 1) {
    double v = 0.0;
    for (int a = 0; a < 3; ++a) v += f1[a] * x[a];
    *value += v;
  }
  // Raising r_k raises x_k and lowers x2 equally, hence the differences against index 2 here and
  // in the Hessian.
  if (mask & 2)
    for (int k = 0; k < 2; ++k) grad[k] += 3.0 * (f1[k] - f1[2]);
  if (mask & 4)
    for (int k = 0; k < 2; ++k)
      for (int l = 0; l < 2; ++l) hess[k][l] += 6.0 * (fx[k][l] - fx[k][2] - fx[2][l] + fx[2][2]);
  if (mask & 8)
    for (int k = 0; k < 2; ++k)
      for (int l = 0; l < 2; ++l)
        for (int q = 0; q < 2; ++q) {
          // The third derivatives of a cubic do not depend on x, so the coefficients are projected
          // through dx/dr directly.
          double sum = 0.0;
          for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
              for (int d = 0; d < 3; ++d) sum += kD[a][k] * kD[b][l] * kD[d][q] * c[a][b][d];
          third[k][l][q] += 6.0 * sum;
        }
}

// f times sum x ln x and its r-derivatives, added to the outputs.
void addConfigurational(double f, const Fractions& x, int mask, double* value, double* grad,
                        double** hess, double*** third) {
  if (mask & 1) *value += f * (x.x[0] * x.lnx[0] + x.x[1] * x.lnx[1] + x.x[2] * x.lnx[2]);
  // Each x ln x has slope ln x + 1; the ones cancel between x_k and x2.
  if (mask & 2)
    for (int k = 0; k < 2; ++k) grad[k] += f * (x.lnx[k] - x.lnx[2]);
  if (mask & 4)
    for (int k = 0; k < 2; ++k)
      for (int l = 0; l < 2; ++l) hess[k][l] += f * ((k == l ? 1.0 / x.x[k] : 0.0) + 1.0 / x.x[2]);
  if (mask & 8)
    for (int k = 0; k < 2; ++k)
      for (int l = 0; l < 2; ++l)
        for (int q = 0; q < 2; ++q) {
          // x_k contributes only when all three indices agree, whereas x2 depends on both r and
          // enters every entry. Its sign is positive because dx2/dr is -1 three times over.
          const double own = k == l && l == q ? -1.0 / (x.x[k] * x.x[k]) : 0.0;
          third[k][l][q] += f * (own + 1.0 / (x.x[2] * x.x[2]));
        }
}

// Touches only the selected outputs, so pointers for unselected ones may be null.
void zeroOutputs(int mask, double* value, double* grad, double** hess, double*** third) {
  if (mask & 1) *value = 0.0;
  for (int k = 0; k < 2; ++k) {
    if (mask & 2) grad[k] = 0.0;
    for (int l = 0; l < 2; ++l) {
      if (mask & 4) hess[k][l] = 0.0;
      if (mask & 8)
        for (int q = 0; q < 2; ++q) third[k][l][q] = 0.0;
    }
  }
}

}  // namespace

void ternaryGmix(const TernaryModel& model, int mask, double t, double p, const double* r,
                 double* g, double* dgdr, double** d2gdr2, double*** d3gdr3) {
  const Fractions x = fractions(r);
  Cubic c;
  // G is linear in the coefficients, so merging the three forms at this T and P lets one cubic
  // pass serve every derivative.
  combine(model, t, p, c);
  zeroOutputs(mask, g, dgdr, d2gdr2, d3gdr3);
  addCubic(c, x.x, mask, g, dgdr, d2gdr2, d3gdr3);
  addConfigurational(model.sites * R * t, x, mask, g, dgdr, d2gdr2, d3gdr3);
}

void ternaryAct(const TernaryModel& model, int mask, double t, double p, const double* r,
                double exclusion, double* a, double* mu, double** dadr) {
  if (mask == 0 && a == nullptr) return;
  const Fractions x = fractions(r);
  // The Hessian rows stay unset unless bit 4 asks for them; potentialsFromGibbs reads them only in
  // that case.
  double g = 0.0, grad[2], hrows[2][2], *hess[2] = {hrows[0], hrows[1]};
  // Bit 8 means exclusion in this mask but third derivatives in ternaryGmix, so the mask is
  // rebuilt instead of passed on.
  ternaryGmix(model, 1 | 2 | ((mask & 4) ? 4 : 0), t, p, r, &g, grad, hess, nullptr);
  // The floored fractions serve as the expansion point because the gradient was evaluated there.
  // For end member 0 this gives mu = g + (1 - x0) grad0 - x1 grad1.
  potentialsFromGibbs(mask, 3, 2, R * t, g, grad, hess, kCoords, x.x, a, mu, dadr);
  if (mask & 8) excludeDilute(mask, 3, 2, x.x, exclusion, a, mu, dadr);
}

// H = G + T S: the entropy form and the configurational term cancel, which leaves no dependence on
// T.
void ternaryHmix(const TernaryModel& model, double p, const double* r, double* h) {
  const Fractions x = fractions(r);
  double value = 0.0, volume = 0.0;
  addCubic(model.ch, x.x, 1, &value, nullptr, nullptr, nullptr);
  addCubic(model.cv, x.x, 1, &volume, nullptr, nullptr, nullptr);
  *h = value + (p - model.pressureOrigin) * volume;
}

void ternarySmix(const TernaryModel& model, int mask, const double* r, double* s, double* dsdr,
                 double** d2sdr2) {
  const Fractions x = fractions(r);
  // Drops the third-derivative bit, since the helpers get a null pointer for that output.
  mask &= 7;
  zeroOutputs(mask, s, dsdr, d2sdr2, nullptr);
  // The entropy form enters G as -T cs, so S = -dG/dT takes it with a plus sign and the x ln x
  // term with a minus. Equal fractions give n R ln 3 for the latter.
  addCubic(model.cs, x.x, mask, s, dsdr, d2sdr2, nullptr);
  addConfigurational(-model.sites * R, x, mask, s, dsdr, d2sdr2, nullptr);
}

void ternaryCpmix(int mask, double t, double* cp, double* dcpdt, double* dcpdr) {
  // Cp = -T d2G/dT2 with d2G/dT2 = 0: the zeros carry the product's sign.
  const double zero = -t * 0.0;
  if (mask & 1) *cp = zero;
  if (mask & 2) *dcpdt = zero;
  if (mask & 4) dcpdr[0] = dcpdr[1] = zero;
}

void ternaryVmix(const TernaryModel& model, int mask, const double* r, double* v, double* dvdr,
                 double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
                 double* d2vdp2, double* d2vdrdt, double* d2vdrdp) {
  // V is linear in the parameters and depends on neither T nor P.
  zeroVolumeOfMixing(mask, 2, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                     d2vdrdp);
  // Must follow the zeroing, as it adds. The mask is cut to 7 because bit 8 selects dV/dT here but
  // third derivatives in addCubic, whose pointer is null.
  addCubic(model.cv, fractions(r).x, mask & 7, v, dvdr, d2vdr2, nullptr);
}

int ternaryTest(const char* module, int mask, int na, int nr, const char** names,
                const char** formulas, const double* r, const double* m,
                const char* const* modelNames, const char* const* modelFormulas) {
  int result =
      checkPhaseTableEach(mask, module, na, nr, names, formulas, 3, 2, modelNames, modelFormulas);
  // The ranges are tested positively and then negated, so a value that is not a number fails. The
  // bounds are inclusive, with no tolerance: (0.5, 0.5) passes.
  if ((mask & 16) &&
      !(r[0] >= 0.0 && r[0] <= 1.0 && r[1] >= 0.0 && r[1] <= 1.0 && r[0] + r[1] <= 1.0))
    result = 0;
  if ((mask & 32) && !(m[0] >= 0.0 && m[1] >= 0.0 && m[2] >= 0.0)) result = 0;
  return result;
}

}  // namespace orv
