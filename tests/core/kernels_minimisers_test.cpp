// The compact minimisers on problems with known minima, and their result codes.
#include <gsl/gsl_eigen.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "core/numerical.h"

namespace orv {
namespace {

// --- min1d ------------------------------------------------------------------

int g_calls = 0;
// The argument of the latest evaluation, used to check where min1d made its final call.
double g_lastArg = 0.0;

double parabola(int* notcomp, double x) {
  ++g_calls;
  g_lastArg = x;
  *notcomp = 0;
  return (x - 3.0) * (x - 3.0);
}
// Returns an ordinary number with the flag set, so only a caller that checks the flag can tell
// that the value is unusable.
double neverComputable(int* notcomp, double) {
  ++g_calls;
  *notcomp = 1;
  return 0.0;
}
// cosh(x - 1), not computable beyond x = 4: the search has to step back.
double walledCosh(int* notcomp, double x) {
  ++g_calls;
  // The argument is recorded even when the point lies beyond the wall, as such attempts count as
  // evaluations too.
  g_lastArg = x;
  *notcomp = x > 4.0;
  return std::cosh(x - 1.0);
}

TEST(Min1d, ConvergesOnKnownMinima) {
  struct Case {
    double (*f)(int*, double);
    double x0, step, xmin, fmin;
  } cases[] = {{parabola, 0.0, 0.1, 3.0, 0.0}, {parabola, 10.0, 0.1, 3.0, 0.0},
               {walledCosh, -5.0, 2.0, 1.0, 1.0}, {walledCosh, 3.9, 1.0, 1.0, 1.0}};
  for (const Case& c : cases) {
    // x, step and count are both input and output, so each case works on fresh copies. Starting at
    // 3.9 with step 1 would lead to 4.9, beyond the wall.
    double x = c.x0, step = c.step, fmin = -1.0;
    int count = 100;
    g_calls = 0;
    ASSERT_EQ(min1d(&x, &step, &count, &fmin, c.f, 1e-10), 0) << c.x0;
    // Near its minimum a function is flat: moving 1e-6 from x = 1 changes the cosh by only 5e-13.
    // The position is therefore known less sharply than the value, while for a parabola the
    // interpolation is exact up to rounding.
    EXPECT_NEAR(x, c.xmin, c.f == parabola ? 1e-10 : 1e-6);
    EXPECT_NEAR(fmin, c.fmin, 1e-12);
    EXPECT_LE(count, 101);
    // The extra call leaves the function evaluated last at the returned x, so anything it stores
    // on the side belongs to the minimum and not to some trial point.
    EXPECT_EQ(g_calls, count + 1);  // plus the final call at x
    EXPECT_EQ(g_lastArg, x);
  }
}

TEST(Min1d, ResultCodes) {
  double x = 1.0, step = 0.5, fmin = -7.0;
  int count = 50;
  g_calls = 0;
  // An unusable start gives code 1 with zero evaluations counted, and x, step and fmin stay as
  // they were.
  EXPECT_EQ(min1d(&x, &step, &count, &fmin, neverComputable, 1e-8), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(step, 0.5);
  EXPECT_EQ(fmin, -7.0);

  // Limit 1: the second evaluation ends the search.
  x = 0.0, step = 0.1, count = 1, g_calls = 0;
  EXPECT_EQ(min1d(&x, &step, &count, &fmin, parabola, 1e-10), 2);
  EXPECT_EQ(g_calls, 2);
  // On code 2 count comes back as limit + 1, and fmin is not written.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(fmin, -7.0);
  EXPECT_EQ(x, 0.0);

  // Any limit bounds the work at limit + 1 evaluations.
  for (int limit : {2, 3, 5, 8}) {
    // count has to be set again for each limit because the previous call replaced it with the
    // number of evaluations.
    x = 0.0, step = 0.1, count = limit, g_calls = 0;
    EXPECT_EQ(min1d(&x, &step, &count, &fmin, parabola, 1e-10), 2);
    EXPECT_EQ(g_calls, limit + 1);
  }
  // A limit below 1 acts as 1 (the start is always evaluated).
  x = 0.0, step = 0.1, count = 0, g_calls = 0;
  EXPECT_EQ(min1d(&x, &step, &count, &fmin, parabola, 1e-10), 2);
  EXPECT_EQ(g_calls, 2);
}

// --- vmmin ------------------------------------------------------------------

// (b0 - 1)² + 4 (b1 + 2)² + (b0 - 1)(b1 + 2): convex, minimum 0 at (1, -2).
double quad(int, double* b, int* notcomp) {
  ++g_calls;
  *notcomp = 0;
  const double p = b[0] - 1.0, q = b[1] + 2.0;
  return p * p + 4.0 * q * q + p * q;
}
// Derivatives of p² + 4q² + pq with respect to p and q; both vanish only at p = q = 0.
void quadGrad(int, double* b, double* g) {
  const double p = b[0] - 1.0, q = b[1] + 2.0;
  g[0] = 2.0 * p + q;
  g[1] = 8.0 * q + p;
}
// A curved narrow valley with its minimum 0 at (1, 1), which needs many changes of direction to
// follow.
double rosenbrock(int, double* b, int* notcomp) {
  ++g_calls;
  *notcomp = 0;
  return 100.0 * (b[1] - b[0] * b[0]) * (b[1] - b[0] * b[0]) + (1.0 - b[0]) * (1.0 - b[0]);
}
void rosenbrockGrad(int, double* b, double* g) {
  g[0] = -400.0 * b[0] * (b[1] - b[0] * b[0]) - 2.0 * (1.0 - b[0]);
  g[1] = 200.0 * (b[1] - b[0] * b[0]);
}
double quadNotComputable(int n, double* b, int* notcomp) {
  // quad counts the call but also clears the flag, so the flag has to be set after it.
  quad(n, b, notcomp);
  *notcomp = 1;
  return 0.0;
}
void nanGrad(int, double*, double* g) { g[0] = g[1] = std::nan(""); }

TEST(Vmmin, ConvergesOnQuadraticAndRosenbrock) {
  double b[2] = {4.0, 3.0}, fmin = -1.0;
  ASSERT_EQ(vmmin(2, b, &fmin, quad, quadGrad, 1e-12), 0);
  EXPECT_NEAR(b[0], 1.0, 1e-6);
  EXPECT_NEAR(b[1], -2.0, 1e-6);
  EXPECT_NEAR(fmin, 0.0, 1e-12);

  // The customary start (-1.2, 1) lies on the far side of the valley, where the function value is
  // 24.2.
  double r[2] = {-1.2, 1.0};
  ASSERT_EQ(vmmin(2, r, &fmin, rosenbrock, rosenbrockGrad, 1e-12), 0);
  EXPECT_NEAR(r[0], 1.0, 1e-5);
  EXPECT_NEAR(r[1], 1.0, 1e-5);
  EXPECT_NEAR(fmin, 0.0, 1e-10);
}

// Started exactly at the minimum it reports convergence at once instead of
// spinning through its iteration limit.
TEST(Vmmin, StartAtTheMinimumIsConverged) {
  double b[2] = {1.0, -2.0}, fmin = -1.0;
  g_calls = 0;
  EXPECT_EQ(vmmin(2, b, &fmin, quad, quadGrad, 1e-12), 0);
  EXPECT_EQ(b[0], 1.0);
  EXPECT_EQ(b[1], -2.0);
  EXPECT_EQ(fmin, 0.0);
  // The zero gradient already settles the matter, so no trial point is evaluated after the first.
  EXPECT_EQ(g_calls, 1);
}

TEST(Vmmin, FailureCodes) {
  double b[2] = {4.0, 3.0}, fmin = -1.0;
  EXPECT_EQ(vmmin(2, b, &fmin, quadNotComputable, quadGrad, 1e-12), 1);
  EXPECT_EQ(fmin, -1.0);
  g_calls = 0;
  // A NaN gradient gives no usable direction. The routine must report it after the single
  // evaluation at the start and leave b there.
  EXPECT_EQ(vmmin(2, b, &fmin, quad, nanGrad, 1e-12), 1);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(b[0], 4.0);
}

// --- modmrt -----------------------------------------------------------------

double rosenResidual(int i, int, double* b, int* notcomp) {
  ++g_calls;
  *notcomp = 0;
  // The two squares add up to the rosenbrock function above. One call yields one residual, so a
  // full evaluation of a point costs two counts in g_calls.
  return i == 0 ? 10.0 * (b[1] - b[0] * b[0]) : 1.0 - b[0];
}
// Fills row i of the Jacobian, the derivatives of residual i; the signs must match those of
// rosenResidual.
void rosenJacobian(int i, int, double* b, double* row) {
  if (i == 0) {
    row[0] = -20.0 * b[0];
    row[1] = 10.0;
  } else {
    row[0] = -1.0;
    row[1] = 0.0;
  }
}
double badResidual(int, int, double*, int* notcomp) {
  *notcomp = 1;
  return 0.0;
}

// Linear least squares y ≈ b0 + b1 t + b2 t² over 7 points with a residual.
const double kT[7] = {-1.5, -1.0, -0.2, 0.3, 0.9, 1.4, 2.0};
const double kY[7] = {2.1, 0.9, 0.4, 0.2, 0.8, 1.7, 3.9};
double polyResidual(int i, int, double* b, int* notcomp) {
  *notcomp = 0;
  return b[0] + b[1] * kT[i] + b[2] * kT[i] * kT[i] - kY[i];
}
// The model is linear, so the row does not depend on the parameters. That is why the direct fit
// below can pass a null pointer for them.
void polyJacobian(int i, int, double*, double* row) {
  row[0] = 1.0;
  row[1] = kT[i];
  row[2] = kT[i] * kT[i];
}

TEST(Modmrt, ZeroResidualAndLinearProblems) {
  double b[2] = {-1.2, 1.0}, fmin = -1.0;
  // The parameter count comes first and the residual count second, as the later call with 3 and 7
  // shows.
  ASSERT_EQ(modmrt(2, 2, b, &fmin, 1000, rosenResidual, 1e-12, rosenJacobian), 0);
  EXPECT_NEAR(b[0], 1.0, 1e-9);
  EXPECT_NEAR(b[1], 1.0, 1e-9);
  EXPECT_NEAR(fmin, 0.0, 1e-18);

  // Against the normal equations solved by hfti.
  double p[3] = {0.0, 0.0, 0.0};
  ASSERT_EQ(modmrt(3, 7, p, &fmin, 1000, polyResidual, 1e-13, polyJacobian), 0);
  std::vector<double> data(7 * 3), rhs(7);
  std::vector<double*> rows(7), rrows(7);
  for (int i = 0; i < 7; ++i) {
    rows[i] = &data[i * 3];
    polyJacobian(i, 3, nullptr, rows[i]);
    rhs[i] = kY[i];
    // Each right-hand row pointer refers to a single element, which makes rhs a 7 × 1 matrix for
    // hfti. The three fitted parameters come back in rhs[0] to rhs[2].
    rrows[i] = &rhs[i];
  }
  int krank = 0;
  double rnorm = 0.0, h[3], g[3];
  int ip[3];
  hfti(rows.data(), 7, 3, rrows.data(), 1, &krank, 1e-12, &rnorm, h, g, ip);
  ASSERT_EQ(krank, 3);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(p[j], rhs[j], 1e-10);
  // modmrt returns the sum of squares, whereas hfti returns the residual's length, so the latter
  // is squared.
  EXPECT_NEAR(fmin, rnorm * rnorm, 1e-12);
}

TEST(Modmrt, ResultCodes) {
  double b[2] = {-1.2, 1.0}, fmin = 0.0;
  // With no parameters there is nothing to fit: the call succeeds, fmin gets the largest double
  // and b is not touched.
  EXPECT_EQ(modmrt(0, 2, b, &fmin, 100, rosenResidual, 1e-12, rosenJacobian), 0);
  EXPECT_EQ(fmin, DBL_MAX);
  EXPECT_EQ(b[0], -1.2);

  EXPECT_EQ(modmrt(2, 2, b, &fmin, 100, badResidual, 1e-12, rosenJacobian), 1);

  // Limit 3: two trial points evaluated, the third left unevaluated in b.
  g_calls = 0;
  EXPECT_EQ(modmrt(2, 2, b, &fmin, 3, rosenResidual, 1e-12, rosenJacobian), 2);
  // Each evaluated point costs at most two residual calls.
  EXPECT_LE(g_calls, 2 * 3);
  EXPECT_LT(fmin, 24.2);  // below the start value 4.84 + 19.36
}

// --- rqmcg ------------------------------------------------------------------

struct Sym {
  int n;
  std::vector<double> data;
  std::vector<double*> rows;
  // Starts as the zero matrix, with row pointers into data. Nothing here enforces symmetry, so
  // whoever fills it sets both halves.
  explicit Sym(int nn) : n(nn), data(static_cast<size_t>(nn) * nn, 0.0), rows(nn) {
    for (int i = 0; i < nn; ++i) rows[i] = &data[static_cast<size_t>(i) * nn];
  }
};

TEST(Rqmcg, DiagonalProblemFindsTheSmallestElement) {
  Sym A(3), B(3);
  A.rows[0][0] = 3.0, A.rows[1][1] = 1.0, A.rows[2][2] = 2.0;
  for (int i = 0; i < 3; ++i) B.rows[i][i] = 1.0;
  // The start has a part along every axis; without one along the second, the search could not
  // reach the smallest element in exact arithmetic.
  double x[3] = {1.0, 1.0, 1.0}, ev = 0.0;
  int count = 100;
  ASSERT_EQ(rqmcg(3, A.rows.data(), B.rows.data(), x, &count, &ev), 0);
  EXPECT_NEAR(ev, 1.0, 1e-12);
  // An eigenvector's sign is arbitrary, so only the magnitude is compared.
  EXPECT_NEAR(std::fabs(x[1]), 1.0, 1e-7);
  EXPECT_NEAR(x[0], 0.0, 1e-7);
  EXPECT_NEAR(x[2], 0.0, 1e-7);
  EXPECT_GT(count, 0);
  EXPECT_LE(count, 100);
}

TEST(Rqmcg, GeneralisedProblemMatchesGsl) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  for (int n : {2, 5, 8}) {
    Sym A(n), B(n);
    // A symmetric, B = CᵀC + I positive definite.
    std::vector<double> C(static_cast<size_t>(n) * n);
    for (double& c : C) c = U(rng);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) {
        A.rows[i][j] = A.rows[j][i] = U(rng);
        // Starting from 1 on the diagonal adds the identity, which keeps every eigenvalue of B at
        // 1 or above and so makes it positive definite for whatever C is drawn.
        double s = i == j ? 1.0 : 0.0;
        for (int k = 0; k < n; ++k) s += C[k * n + i] * C[k * n + j];
        B.rows[i][j] = B.rows[j][i] = s;
      }
    gsl_matrix* GA = gsl_matrix_alloc(n, n);
    gsl_matrix* GB = gsl_matrix_alloc(n, n);
    // GSL gets copies because gsl_eigen_gensymm overwrites both matrices, and the originals are
    // needed for rqmcg and the residual check.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) gsl_matrix_set(GA, i, j, A.rows[i][j]), gsl_matrix_set(GB, i, j, B.rows[i][j]);
    gsl_vector* eval = gsl_vector_alloc(n);
    gsl_eigen_gensymm_workspace* ws = gsl_eigen_gensymm_alloc(n);
    gsl_eigen_gensymm(GA, GB, eval, ws);
    double smallest = gsl_vector_get(eval, 0);
    // GSL does not return these eigenvalues sorted, so the smallest has to be searched for.
    for (int i = 1; i < n; ++i) smallest = std::min(smallest, gsl_vector_get(eval, i));
    gsl_eigen_gensymm_free(ws);
    gsl_vector_free(eval);
    gsl_matrix_free(GA);
    gsl_matrix_free(GB);

    std::vector<double> x(n, 1.0);
    double ev = 0.0;
    int count = 1000;
    ASSERT_EQ(rqmcg(n, A.rows.data(), B.rows.data(), x.data(), &count, &ev), 0) << n;
    EXPECT_NEAR(ev, smallest, 1e-10) << n;
    // x is a unit eigenvector: A x = λ B x.
    double norm = 0.0;
    for (int i = 0; i < n; ++i) {
      norm += x[i] * x[i];
      double r = 0.0;
      for (int j = 0; j < n; ++j) r += (A.rows[i][j] - ev * B.rows[i][j]) * x[j];
      // This bound is looser than the one on ev because an error e in the vector changes the
      // Rayleigh quotient only by about e².
      EXPECT_NEAR(r, 0.0, 1e-6) << n;
    }
    // The unit length is the ordinary Euclidean one, not the length measured with B.
    EXPECT_NEAR(norm, 1.0, 1e-14);
  }
}

TEST(Rqmcg, ResultCodes) {
  Sym A(2), B(2);
  A.rows[0][0] = 2.0, A.rows[1][1] = 1.0, A.rows[0][1] = A.rows[1][0] = 0.5;
  double x[2] = {1.0, 0.0}, ev = 0.0;
  int count = 50;
  // The quotient divides by xᵀBx, which is zero for every x here, so the call gives up with code 2
  // after one product.
  EXPECT_EQ(rqmcg(2, A.rows.data(), B.rows.data(), x, &count, &ev), 2);  // B = 0
  EXPECT_EQ(count, 1);

  B.rows[0][0] = B.rows[1][1] = 1.0;
  // The limit is exceeded before any work is counted, so count comes back as 0. With a limit of 0
  // the code is the same, but the count shows that some work was done first.
  count = -1;
  EXPECT_EQ(rqmcg(2, A.rows.data(), B.rows.data(), x, &count, &ev), 1);
  EXPECT_EQ(count, 0);
  count = 0;
  EXPECT_EQ(rqmcg(2, A.rows.data(), B.rows.data(), x, &count, &ev), 1);
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace orv
