/*
 * Converts end-member moles to composition variables that are scaled, shifted mole fractions, and
 * turns a mixing energy with its derivatives into potentials and activities. Activities come from
 * mixingPotentials, feed activityDerivatives at the same r and rt, and writeActivities then copies
 * the selected results to the caller.
 */
#include "phases/end_member_coordinates.h"

#include <cmath>

#include "core/tables.h"

namespace orv {

void fractionVariablesFromMoles(int na, int nr, const FractionVariable* vars, int outMask,
                                const double* m, double* r, double* x, double** dm, double*** d2m,
                                double**** d3m) {
  double n = 0.0;
  for (int i = 0; i < na; ++i) n += m[i];
  // Only an exact zero total is caught, which avoids dividing by n; every requested output is then
  // zero, offsets included.
  const bool zero = n == 0.0;
  auto delta = [](int a, int b) { return a == b ? 1.0 : 0.0; };
  if (outMask & MASK_4)
    for (int i = 0; i < na; ++i) x[i] = zero ? 0.0 : m[i] / n;
  for (int j = 0; j < nr; ++j) {
    const int k = vars[j].member;
    const double f = vars[j].scale;
    const double xk = zero ? 0.0 : m[k] / n;
    if (outMask & MASK_3) r[j] = zero ? 0.0 : f * xk + vars[j].offset;
    for (int a = 0; a < na; ++a) {
      // The offset drops out of the derivatives and the scale multiplies them. For m = (1, 3),
      // member 0 and scale 1, xk = 0.25 and the row is 0.75 / 4 = 0.1875 and -0.25 / 4 = -0.0625.
      if (outMask & MASK_5) dm[j][a] = zero ? 0.0 : f * (delta(a, k) - xk) / n;
      for (int b = 0; b < na; ++b) {
        if (outMask & MASK_6)
          d2m[j][a][b] = zero ? 0.0 : f * (2.0 * xk - delta(a, k) - delta(b, k)) / (n * n);
        if (outMask & MASK_8)
          for (int c = 0; c < na; ++c)
            d3m[j][a][b][c] =
                zero ? 0.0 : f * (2.0 * (delta(a, k) + delta(b, k) + delta(c, k)) - 6.0 * xk) / (n * n * n);
      }
    }
  }
}

void mixingPotentials(int na, int nr, const double (*at)[kMaxCoordinateVariables], const double* r,
                      double rt, double g, const double* grad, double* mu, double* a) {
  for (int i = 0; i < na; ++i) {
    // Extends the tangent plane of g at r to the coordinates of end member i, so grad must belong
    // to the same r.
    double sum = g;
    for (int j = 0; j < nr; ++j) sum += (at[i][j] - r[j]) * grad[j];
    mu[i] = sum;
    a[i] = std::exp(sum / rt);
  }
}

void activityDerivatives(int na, int nr, const double (*at)[kMaxCoordinateVariables], const double* r,
                         double rt, const double* a,
                         const double (*hess)[kMaxCoordinateVariables],
                         double (*dadr)[kMaxCoordinateVariables]) {
  for (int i = 0; i < na; ++i)
    for (int k = 0; k < nr; ++k) {
      // Differentiating the tangent expression cancels the gradient terms, which leaves just the
      // Hessian contracted with at[i] - r.
      double sum = 0.0;
      for (int j = 0; j < nr; ++j) sum += (at[i][j] - r[j]) * hess[j][k];
      dadr[i][k] = a[i] / rt * sum;
    }
}

void writeActivities(int mask, int na, int nr, const double* aValue, const double* muValue,
                     const double (*dadrValue)[kMaxCoordinateVariables], const bool* excluded,
                     double* a, double* mu, double** dadr) {
  // A zero mask delivers plain activities, without exclusion.
  if (mask == 0) {
    if (a != nullptr)
      for (int i = 0; i < na; ++i) a[i] = aValue[i];
    return;
  }
  for (int i = 0; i < na; ++i) {
    // The short circuit means excluded is read only under MASK_4. A dropped end member gets zeros,
    // each under its own output bit.
    const bool drop = (mask & MASK_4) && excluded[i];
    if (mask & MASK_1) a[i] = drop ? 0.0 : aValue[i];
    if (mask & MASK_2) mu[i] = drop ? 0.0 : muValue[i];
    if (mask & MASK_3)
      for (int k = 0; k < nr; ++k) dadr[i][k] = drop ? 0.0 : dadrValue[i][k];
  }
}

}  // namespace orv
