/*
 * Diagonalises a copy of the Hessian with GSL and sums the step one eigenvector at a time, so the
 * caller's e stays unchanged.
 */
#include "engine/absolute_curvature.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gsl/gsl_eigen.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

namespace orv {

namespace {

// Eigenvalues and eigenvectors (columns of the row-major `vectors`) of the
// symmetric n x n row-major matrix a, which is overwritten.
bool symmetricEigen(int n, double* a, double* values, double* vectors) {
  // The views wrap the caller's arrays without copying, so GSL writes its results straight into
  // values and vectors.
  const std::size_t u = static_cast<std::size_t>(n);
  gsl_matrix_view A = gsl_matrix_view_array(a, u, u);
  gsl_vector_view v = gsl_vector_view_array(values, u);
  gsl_matrix_view V = gsl_matrix_view_array(vectors, u, u);
  gsl_eigen_symmv_workspace* w = gsl_eigen_symmv_alloc(u);
  if (w == nullptr) return false;
  const int rc = gsl_eigen_symmv(&A.matrix, &v.vector, &V.matrix, w);
  gsl_eigen_symmv_free(w);
  return rc == 0;
}

}  // namespace

bool stepAlongAbsoluteCurvatures(int n, const double* e, const double* r, double floor, double* s) {
  if (n < 1) return false;
  auto U = [](int i) { return static_cast<std::size_t>(i); };
  std::vector<double> a(e, e + U(n) * U(n)), values(U(n)), vectors(U(n) * U(n));
  if (!symmetricEigen(n, a.data(), values.data(), vectors.data())) return false;
  double largest = 0.0;
  for (double v : values) largest = std::max(largest, std::fabs(v));
  if (!(largest > 0.0)) return false;
  // s accumulates from zero while r is still being read, so the two arrays must not overlap.
  std::fill(s, s + n, 0.0);
  for (int k = 0; k < n; ++k) {
    double c = 0.0;
    for (int i = 0; i < n; ++i) c += vectors[U(i * n + k)] * r[i];
    // With eigenvalues 4, -2 and 0 and floor 0.01 the divisors are 4, 2 and 0.04; since largest is
    // above zero, a positive floor rules out division by zero.
    const double curvature = std::max(std::fabs(values[U(k)]), floor * largest);
    for (int i = 0; i < n; ++i) s[i] += vectors[U(i * n + k)] * c / curvature;
  }
  return true;
}

}  // namespace orv
