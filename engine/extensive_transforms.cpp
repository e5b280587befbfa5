/*
 * Converts molar derivatives in r to derivatives of n f(r) in moles by the chain rule; both
 * functions overwrite their output arrays and keep no state.
 */
#include "engine/extensive_transforms.h"

namespace orv {

void intenToExtenGradient(double f, double n, const double* dfdr, int nr, double* dFdm, int na,
                          const double* const* drdm) {
  for (int i = 0; i < na; ++i) {
    double s = f;
    for (int k = 0; k < nr; ++k) s += n * dfdr[k] * drdm[k][i];
    dFdm[i] = s;
  }
}

void intenToExtenHessian(double /*f*/, double n, const double* dfdr, const double* const* d2fdr2, int nr,
                         double* const* d2Fdm2, int na, const double* const* drdm,
                         const double* const* const* d2rdm2) {
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < na; ++j) {
      double s = 0.0;
      for (int k = 0; k < nr; ++k) {
        double inner = 0.0;
        for (int l = 0; l < nr; ++l) inner += d2fdr2[k][l] * drdm[l][j];
        // The bare drdm[k][i] comes from differentiating n, which gains one per mole added, and
        // drdm[k][j] from differentiating f in the gradient.
        s += n * drdm[k][i] * inner + dfdr[k] * (n * d2rdm2[k][i][j] + drdm[k][i] + drdm[k][j]);
      }
      d2Fdm2[i][j] = s;
    }
}

const char* gradient_hessian_ver() { return "gradient_hessian 2.3.1"; }

}  // namespace orv
