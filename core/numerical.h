// Numerical kernels: Householder least squares, compact minimisers, offset-
// indexed work arrays with the run-time error exit, singular value
// decomposition, simplex, and the fitting and sorting routines.
//
// None of them prints anything except svdcmp's one warning on standard output
// and the run-time error exit on standard error (allocation failure, and input
// that only a programming error produces). Ordinary numerical trouble is
// reported through result codes.
#pragma once

#include <cstdint>

#include "core/offset_arrays.h"

namespace orv {

// ---------------------------------------------------------------------------
// Householder least squares (0-based row-pointer matrices).

// Least squares a·x ≈ b[·][k], k < nb, with column interchanges; the minimal-
// length solution of pseudo-rank *krank. a is m × n, b has max(m, n) rows.
// tau ≥ 0: the pseudo-rank is the number of leading diagonal elements of the
// triangular factor larger than tau in magnitude; tau < 0 forces |tau| (at
// most min(m, n)). On return rows 0..n-1 of b hold the solutions, rnorm[k] the
// residual norms; h, g (n doubles) and ip (n ints) are work space.
void hfti(double* const* a, int m, int n, double* const* b, int nb, int* krank, double tau, double* rnorm,
          double* h, double* g, int* ip);

// Construct (mode 1) or apply again (mode 2) the transformation
// Q = I + u·uᵀ/(s·up) with pivot component `pivot` and components l1..last,
// to the vectors first..end of c; any other mode does nothing.
void householderColCol(int mode, int pivot, int l1, int last, double* const* u, int uIndex, double* up,
                       double* const* c, int first, int end);
void householderRowRow(int mode, int pivot, int l1, int last, double* const* u, int uIndex, double* up,
                       double* const* c, int first, int end);
void householderRowCol(int mode, int pivot, int l1, int last, double* const* u, int uIndex, double* up,
                       double* const* c, int first, int end);
void householderColRow(int mode, int pivot, int l1, int last, double* const* u, int uIndex, double* up,
                       double* const* c, int first, int end);
// Mode 2 of the routines above for one contiguous vector v (not u), with the
// same arithmetic: inline, for the searches that apply it at every evaluation.
inline void householderApply(int pivot, int l1, int last, const double* u, double up, double* v) {
  if (pivot < 0 || pivot >= l1 || l1 > last) return;
  const double bscale = u[pivot] * up;
  if (bscale == 0.0) return;
  double sum = v[pivot] * up;
  for (int l = l1; l <= last; ++l) sum += v[l] * u[l];
  if (sum == 0.0) return;
  const double t = sum / bscale;
  v[pivot] += up * t;
  for (int l = l1; l <= last; ++l) v[l] += u[l] * t;
}

const char* lawson_hanson_ver();

// ---------------------------------------------------------------------------
// Compact minimisers. Every function sets *notcomp on each call: 0 when the
// value could be computed, non-zero when not.

// Value substituted by min1d for a point where f is not computable.
inline constexpr double kMin1dBig = 1.3407807929942596e154;

// One-dimensional minimisation. On entry *count is the evaluation limit; on
// return *count the evaluations made, *x the best argument at the start of the
// last cycle, *step the last step and (result 0) *fmin the lowest value.
// Results: 0 converged, 1 f not computable at the start, 2 limit reached.
// On convergence f is called once more at *x (not counted).
int min1d(double* x, double* step, int* count, double* fmin, double (*f)(int* notcomp, double x), double tol);

// Variable-metric (BFGS) minimisation. Results: 0 converged, 1 f not
// computable at the start, 10,000 iterations spent, or a gradient that is not
// a number. A point whose gradient is exactly zero is returned at once as
// converged.
int vmmin(int n, double* b, double* fmin, double (*f)(int n, double* b, int* notcomp),
          void (*gradient)(int n, double* b, double* g), double tol);

// Marquardt nonlinear least squares over n parameters and m residuals.
// Results: 0 converged (also for n = 0, fmin then DBL_MAX), 1 a residual not
// computable at the start, 2 `limit` trial points reached (the trial numbered
// `limit` is left in b without being evaluated).
int modmrt(int n, int m, double* b, double* fmin, int limit,
           double (*residual)(int i, int n, double* b, int* notcomp), double tol,
           void (*jacobian)(int i, int n, double* b, double* row));

// Smallest eigenvalue of A·x = λ·B·x (A, B symmetric, B positive definite,
// 0-based row pointers). *count: limit on entry, product pairs used on return.
// Results: 0 converged, 1 limit exceeded, 2 xᵀBx too small, 3 negative
// discriminant in the line search.
int rqmcg(int n, double* const* A, double* const* B, double* x, int* count, double* eigenvalue);

const char* nash_ver();

// ---------------------------------------------------------------------------
// Singular value decomposition and simplex (arrays counted from 1).

// Line written on standard output when a singular value has not converged
// after 30 sweeps (the decomposition goes on with the values as they stand).
inline constexpr const char* kSvdNoConvergence = "Warning (SVA): No convergence in 30 svdcmp iterations.";

// a[1..m][1..n] = U·diag(w)·Vᵀ; a receives U, w the singular values (≥ 0,
// unsorted), v[1..n][1..n] the matrix V itself. m may be smaller than n.
void svdcmp(DMatrix& a, int m, int n, DVector& w, DMatrix& v);
// x = V·diag(1/w)·Uᵀ·b over the equations i with mask[i] ≠ 0; a zero w_j
// contributes nothing.
void svbksb(const DMatrix& u, const DVector& w, const DMatrix& v, int m, int n, const DVector& b,
            const CVector& mask, DVector& x);
double pythag(double a, double b);

// Two-phase simplex on the tableau a[1..m+2][1..n+1] (objective row 1,
// then m1 "≤", m2 "≥" and m3 equality rows). *icase: 0 optimum, 1 unbounded,
// -1 infeasible. Wrong counts or a negative right-hand side end in nrerror.
void simplx(DMatrix& a, int m, int n, int m1, int m2, int m3, int* icase, IVector& izrov, IVector& iposv);
// Ratio test of simplx over the rows l2[1..nl2]; *ip = 0 when no row qualifies.
void simp2(const DMatrix& a, int n, const IVector& l2, int nl2, int* ip, int kp, double* q1);

// ---------------------------------------------------------------------------
// Fitting and sorting (arrays counted from 1).

// Gauss-Jordan elimination with full pivoting: a becomes its inverse and
// b[1..n][1..m] the solutions. Returns 0, or 1 when a is singular (an exactly
// zero pivot, or no pivot that compares as a number); a and b then hold no
// result.
int gaussj(DMatrix& a, int n, DMatrix& b, int m);
void covsrt(DMatrix& covar, int ma, const IVector& ia, int mfit);
// arr[indx[1]] ≤ arr[indx[2]] ≤ ... ≤ arr[indx[n]]; arr is not changed.
void indexx(std::uint64_t n, const DVector& arr, LVector& indx);

using FitModel = void (*)(double x, const DVector& a, double* ymod, DVector& dyda, int ma);
using FitBasis = void (*)(double x, DVector& afunc, int ma);

void mrqcof(const DVector& x, const DVector& y, const DVector& sig, int ndata, const DVector& a, const IVector& ia,
            int ma, DMatrix& alpha, DVector& beta, double* chisq, FitModel model);
// One Levenberg-Marquardt iteration; start with *alamda < 0, go on with the
// returned *alamda, finish with *alamda = 0 (covar then holds the covariance).
// Returns 0; 1 when the damped curvature matrix is singular (a unchanged,
// *alamda raised tenfold; on the final call covar holds no result); 2 when
// called with *alamda ≥ 0 before a first call.
int mrqmin(const DVector& x, const DVector& y, const DVector& sig, int ndata, DVector& a, const IVector& ia, int ma,
           DMatrix& covar, DMatrix& alpha, double* chisq, FitModel model, double* alamda);
void svdfit(const DVector& x, const DVector& y, const DVector& sig, int ndata, DVector& a, int ma, DMatrix& u,
            DMatrix& v, DVector& w, double* chisq, FitBasis basis);
void svdvar(const DMatrix& v, int ma, const DVector& w, DMatrix& cvm);

}  // namespace orv
