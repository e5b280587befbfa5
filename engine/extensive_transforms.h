// Derivatives of an extensive property F = n f(r), n = sum of the moles m,
// from the r-derivatives of the molar f and the m-derivatives of r.
#pragma once

namespace orv {

// dFdm[i] = f + n sum_k dfdr[k] drdm[k][i].
void intenToExtenGradient(double f, double n, const double* dfdr, int nr, double* dFdm, int na,
                          const double* const* drdm);

// d2Fdm2[i][j] = sum_k [ n drdm[k][i] sum_l d2fdr2[k][l] drdm[l][j]
//                        + dfdr[k] (n d2rdm2[k][i][j] + drdm[k][i] + drdm[k][j]) ]; f is not read.
void intenToExtenHessian(double f, double n, const double* dfdr, const double* const* d2fdr2, int nr,
                         double* const* d2Fdm2, int na, const double* const* drdm,
                         const double* const* const* d2rdm2);

const char* gradient_hessian_ver();

}  // namespace orv
