#include "core/zarvo_linalg.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_permute_vector.h>

// Layout of the factors, shared by the decomposition and the solves.
// p maps factor rows to the caller's indices: factor row i is the caller's row
// p[i]. The all-zero rows stand last (rows n..N-1, still all zero). In the
// partial case (2 <= n < N) the leading n x n block holds the LU factors of the
// reduced system (rows that are not all zero, columns of the same indices, both
// in ascending caller order) with the block's own row interchanges folded into
// p[0..n-1]. The solution entries follow only the moves of the all-zero rows;
// since those moves keep the other rows in ascending order, the solves recover
// that order as the ascending list of indices that are not in p[n..N-1].

// Reports through the library's error function, then returns the code.
#define ZLU_FAIL(reason, code)                     \
  do {                                             \
    gsl_error(reason, __FILE__, __LINE__, code);   \
    return code;                                   \
  } while (0)

namespace orv {

namespace {

bool rowIsZero(const gsl_matrix* m, size_t i) {
  for (size_t j = 0; j < m->size2; ++j)
    if (gsl_matrix_get(m, i, j) != 0.0) return false;
  return true;
}

size_t countNonZeroRows(const gsl_matrix* m) {
  size_t n = 0;
  for (size_t i = 0; i < m->size1; ++i)
    if (!rowIsZero(m, i)) ++n;
  return n;
}

bool hasZeroPivot(const gsl_matrix* LU, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (gsl_matrix_get(LU, i, i) == 0.0) return true;
  return false;
}

// Solves v (right-hand side in factor row order) in place against the factors
// of the leading n x n block. A zero pivot means its column depends on the
// columns before it: that variable is left at 0 and its equation is dropped,
// which gives the exact solution of a consistent singular system and a finite
// one otherwise.
void solveBlock(const gsl_matrix* LU, size_t n, gsl_vector* v) {
  gsl_matrix_const_view block = gsl_matrix_const_submatrix(LU, 0, 0, n, n);
  gsl_blas_dtrsv(CblasLower, CblasNoTrans, CblasUnit, &block.matrix, v);
  if (!hasZeroPivot(LU, n)) {
    gsl_blas_dtrsv(CblasUpper, CblasNoTrans, CblasNonUnit, &block.matrix, v);
    return;
  }
  for (size_t i = n; i-- > 0;) {
    const double u = gsl_matrix_get(LU, i, i);
    if (u == 0.0) {
      gsl_vector_set(v, i, 0.0);
      continue;
    }
    double s = gsl_vector_get(v, i);
    for (size_t j = i + 1; j < n; ++j) s -= gsl_matrix_get(LU, i, j) * gsl_vector_get(v, j);
    gsl_vector_set(v, i, s / u);
  }
}

bool isUnresolvedIndex(const gsl_permutation* p, size_t n, size_t idx) {
  for (size_t k = n; k < p->size; ++k)
    if (gsl_permutation_get(p, k) == idx) return true;
  return false;
}

int checkSvxArguments(const gsl_matrix* LU, const gsl_permutation* p, const gsl_vector* x) {
  if (LU->size1 != LU->size2) ZLU_FAIL("LU matrix must be square", GSL_ENOTSQR);
  if (p->size != LU->size1) ZLU_FAIL("permutation length must match matrix size", GSL_EBADLEN);
  if (x->size != LU->size1) ZLU_FAIL("matrix size must match solution/rhs size", GSL_EBADLEN);
  return GSL_SUCCESS;
}

int solveInPlace(const gsl_matrix* LU, const gsl_permutation* p, gsl_vector* x) {
  const size_t N = LU->size1;
  if (N == 0) return GSL_SUCCESS;
  const size_t n = countNonZeroRows(LU);

  if (n == N) {
    if (!hasZeroPivot(LU, N)) return gsl_linalg_LU_svx(LU, p, x);
    gsl_permute_vector(p, x);
    solveBlock(LU, N, x);
    return GSL_SUCCESS;
  }

  if (n >= 2) {
    gsl_permute_vector(p, x);
    gsl_vector_view head = gsl_vector_subvector(x, 0, n);
    solveBlock(LU, n, &head.vector);
    // Scatter the block solution to the resolved indices, from the top down:
    // the j-th resolved index is never below j, so no unread entry is
    // overwritten.
    size_t j = n;
    for (size_t idx = N; idx-- > 0;) {
      if (isUnresolvedIndex(p, n, idx)) {
        gsl_vector_set(x, idx, 0.0);
      } else {
        --j;
        gsl_vector_set(x, idx, gsl_vector_get(x, j));
      }
    }
    return GSL_SUCCESS;
  }

  const size_t k = gsl_permutation_get(p, 0);
  const double xk = gsl_vector_get(x, k) * gsl_matrix_get(LU, 0, 0);
  gsl_vector_set_zero(x);
  gsl_vector_set(x, k, xk);
  return GSL_SUCCESS;
}

}  // namespace

int zarvo_LU_decomp(gsl_matrix* A, gsl_permutation* p, int* signum) {
  if (A->size1 != A->size2) ZLU_FAIL("LU decomposition requires square matrix", GSL_ENOTSQR);
  if (p->size != A->size1) ZLU_FAIL("permutation length must match matrix size", GSL_EBADLEN);

  const size_t N = A->size1;
  gsl_permutation_init(p);
  if (N == 0) return GSL_SUCCESS;

  // Stable for the rows that are not all zero: each all-zero row trades places
  // with the first such row below it.
  for (size_t i = 0; i < N; ++i) {
    if (!rowIsZero(A, i)) continue;
    size_t j = i + 1;
    while (j < N && rowIsZero(A, j)) ++j;
    if (j == N) break;
    gsl_matrix_swap_rows(A, i, j);
    gsl_permutation_swap(p, i, j);
  }
  const size_t n = countNonZeroRows(A);

  if (n == N) return gsl_linalg_LU_decomp(A, p, signum);

  if (n >= 2) {
    for (size_t i = 0; i < N; ++i) {
      gsl_vector_view row = gsl_matrix_row(A, i);
      gsl_permute_vector(p, &row.vector);
    }
    gsl_permutation* q = gsl_permutation_alloc(n);
    if (q == nullptr) return GSL_ENOMEM;
    gsl_matrix_view block = gsl_matrix_submatrix(A, 0, 0, n, n);
    const int status = gsl_linalg_LU_decomp(&block.matrix, q, signum);
    if (status != GSL_SUCCESS) {
      gsl_permutation_free(q);
      return status;
    }
    // The entries beyond the block follow the block's row interchanges, so that
    // every factor row above the all-zero ones stays not all zero even when the
    // block is singular; the solves count n on the factors.
    for (size_t j = n; j < N; ++j) {
      gsl_vector_view col = gsl_matrix_subcolumn(A, j, 0, n);
      gsl_permute_vector(q, &col.vector);
    }
    for (size_t i = 0; i < n; ++i) q->data[i] = p->data[q->data[i]];
    for (size_t i = 0; i < n; ++i) p->data[i] = q->data[i];
    gsl_permutation_free(q);
    return GSL_SUCCESS;
  }

  // At most one row to resolve: keep the reciprocal of its diagonal element.
  const size_t k = gsl_permutation_get(p, 0);
  const double d = gsl_matrix_get(A, 0, k);
  gsl_matrix_set(A, 0, k, 0.0);
  gsl_matrix_set(A, 0, 0, d != 0.0 ? 1.0 / d : 0.0);
  return GSL_SUCCESS;
}

int zarvo_LU_solve(const gsl_matrix* LU, const gsl_permutation* p, const gsl_vector* b,
                   gsl_vector* x) {
  if (x->size != b->size) ZLU_FAIL("b size must match solution size", GSL_EBADLEN);
  // The solve's own checks come first, so that x is left alone on every error.
  const int status = checkSvxArguments(LU, p, x);
  if (status != GSL_SUCCESS) return status;
  gsl_vector_memcpy(x, b);
  return solveInPlace(LU, p, x);
}

int zarvo_LU_svx(const gsl_matrix* LU, const gsl_permutation* p, gsl_vector* x) {
  const int status = checkSvxArguments(LU, p, x);
  if (status != GSL_SUCCESS) return status;
  return solveInPlace(LU, p, x);
}

int zarvo_LU_refine(const gsl_matrix* A, const gsl_matrix* LU, const gsl_permutation* p,
                    const gsl_vector* b, gsl_vector* x, gsl_vector* work) {
  if (A->size1 != A->size2) ZLU_FAIL("matrix a must be square", GSL_ENOTSQR);
  if (LU->size1 != LU->size2) ZLU_FAIL("LU matrix must be square", GSL_ENOTSQR);
  if (A->size1 != LU->size1) ZLU_FAIL("LU matrix must be decomposition of a", GSL_ENOTSQR);
  if (p->size != LU->size1) ZLU_FAIL("permutation length must match matrix size", GSL_EBADLEN);
  if (b->size != LU->size1) ZLU_FAIL("matrix size must match b size", GSL_EBADLEN);
  if (x->size != LU->size1) ZLU_FAIL("matrix size must match solution size", GSL_EBADLEN);
  if (work->size != LU->size1) ZLU_FAIL("matrix size must match workspace size", GSL_EBADLEN);

  const size_t N = LU->size1;
  if (N == 0) return GSL_SUCCESS;
  const size_t n = countNonZeroRows(LU);
  if (n <= 1) return GSL_SUCCESS;
  if (n == N && !hasZeroPivot(LU, N)) return gsl_linalg_LU_refine(A, LU, p, b, x, work);

  gsl_vector_memcpy(work, b);
  gsl_blas_dgemv(CblasNoTrans, 1.0, A, x, -1.0, work);
  const int status = zarvo_LU_svx(LU, p, work);
  gsl_blas_daxpy(-1.0, work, x);
  return status;
}

const char* zarvo_linalg_ver() { return "zarvo_linalg 2.3.1"; }

}  // namespace orv

#undef ZLU_FAIL
