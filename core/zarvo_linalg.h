// LU decomposition and solves for square systems that may hold all-zero rows.
// The solution entries of all-zero rows are left unresolved and returned as 0;
// the rows that are not all zero, with the columns of the same indices, are
// solved exactly. A zero pivot of that reduced system leaves its variable
// unresolved (0) as well, so the solves never divide by zero.
// Errors are reported through gsl_error and returned as GSL codes
// (GSL_EBADLEN 19, GSL_ENOTSQR 20).
#pragma once

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_permutation.h>
#include <gsl/gsl_vector.h>

namespace orv {

// Factors A in place. p and signum are only meaningful to the solves below.
int zarvo_LU_decomp(gsl_matrix* A, gsl_permutation* p, int* signum);
// x = solution for right-hand side b (b is left unchanged).
int zarvo_LU_solve(const gsl_matrix* LU, const gsl_permutation* p, const gsl_vector* b,
                   gsl_vector* x);
// x holds the right-hand side on entry and the solution on return.
int zarvo_LU_svx(const gsl_matrix* LU, const gsl_permutation* p, gsl_vector* x);
// One step of iterative refinement of x against the undecomposed A.
int zarvo_LU_refine(const gsl_matrix* A, const gsl_matrix* LU, const gsl_permutation* p,
                    const gsl_vector* b, gsl_vector* x, gsl_vector* work);

const char* zarvo_linalg_ver();

}  // namespace orv
