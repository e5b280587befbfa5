// Householder least squares, singular value decomposition and simplex, with
// GSL's SVD and an exhaustive vertex search as independent references.
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "core/numerical.h"

namespace orv {
namespace {

// 0-based matrix with row pointers, as the Householder routines take it.
struct Rows {
  // The shape is m rows by n columns; data holds the elements row after row without gaps.
  int m, n;
  std::vector<double> data;
  // Each pointer refers into data, so data must not be resized once the constructor has run.
  std::vector<double*> rows;
  // The cast comes before the multiplication so the element count is formed in size_t rather than
  // int. For a 2 × 3 matrix rows[0] is data + 0 and rows[1] is data + 3.
  Rows(int mm, int nn) : m(mm), n(nn), data(static_cast<size_t>(mm) * nn, 0.0), rows(mm) {
    for (int i = 0; i < mm; ++i) rows[i] = data.data() + static_cast<size_t>(i) * nn;
  }
  double& operator()(int i, int j) { return rows[i][j]; }
  double operator()(int i, int j) const { return rows[i][j]; }
  // The callee can write elements through this pointer but cannot exchange the row pointers
  // themselves.
  double* const* p() { return rows.data(); }
};

// --- Householder ------------------------------------------------------------

TEST(Householder, ConstructsTheQuotedReflection) {
  // The vector (3, 4) has length 5. The pivot is positive, so the new pivot value takes the
  // opposite sign, s = -5, and up = 3 - (-5) = 8. Avoiding the difference 3 - 5 keeps cancellation
  // out of up. Since c holds the same vector, it must be mapped to (-5, 0).
  Rows u(2, 1), c(2, 1);
  u(0, 0) = 3.0, u(1, 0) = 4.0;
  c(0, 0) = 3.0, c(1, 0) = 4.0;
  double up = 0.0;
  householderColCol(1, 0, 1, 1, u.p(), 0, &up, c.p(), 0, 0);
  EXPECT_DOUBLE_EQ(u(0, 0), -5.0);
  EXPECT_DOUBLE_EQ(up, 8.0);
  EXPECT_DOUBLE_EQ(c(0, 0), -5.0);
  EXPECT_DOUBLE_EQ(c(1, 0), 0.0);
}

// Each case breaks one precondition: l1 beyond last, pivot equal to l1, pivot above l1, a negative
// pivot, and then two modes other than 1 and 2. The call has to return without touching u, up or
// c.
TEST(Householder, DegenerateCallsChangeNothing) {
  struct Case {
    int mode, pivot, l1, last;
  } cases[] = {{1, 0, 2, 1}, {1, 1, 1, 2}, {1, 2, 1, 2}, {1, -1, 1, 2}, {3, 0, 1, 2}, {0, 0, 1, 2}};
  for (const Case& k : cases) {
    Rows u(1, 3), c(2, 3);
    for (int j = 0; j < 3; ++j) u(0, j) = j + 1.0, c(0, j) = 2.0 * j - 1.0, c(1, j) = 0.5 * j;
    const std::vector<double> u0 = u.data, c0 = c.data;
    // A nonzero marker, so that a routine which clears or recomputes up before checking its
    // arguments is caught.
    double up = 0.25;
    householderRowRow(k.mode, k.pivot, k.l1, k.last, u.p(), 0, &up, c.p(), 0, 1);
    EXPECT_EQ(u.data, u0);
    EXPECT_EQ(c.data, c0);
    EXPECT_EQ(up, 0.25);
  }
  // A zero vector: nothing to reflect.
  Rows u(1, 3), c(1, 3);
  c(0, 0) = 1.0, c(0, 1) = 2.0, c(0, 2) = 3.0;
  double up = 0.0;
  householderRowRow(1, 0, 1, 2, u.p(), 0, &up, c.p(), 0, 0);
  EXPECT_EQ(c(0, 0), 1.0);
  EXPECT_EQ(c(0, 2), 3.0);
}

// In every storage layout the transformation zeroes the components l1..last of
// its own vector, preserves lengths and is its own inverse.
TEST(Householder, EveryLayoutIsAnOrthogonalInvolution) {
  using Fn = void (*)(int, int, int, int, double* const*, int, double*, double* const*, int, int);
  // All four routines share one signature, so a function pointer and two flags describing the
  // storage let a single test body cover them.
  struct Layout {
    Fn fn;
    bool uByColumn, cByColumn;
  } layouts[] = {{householderColCol, true, true},
                 {householderRowRow, false, false},
                 {householderRowCol, false, true},
                 {householderColRow, true, false}};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  // With these values the reflection acts on components 1, 3, 4 and 5. Components 0 and 2 lie
  // outside it, which the loop over {0, 2} below relies on. A uIndex other than 0 makes an ignored
  // vector index show up.
  const int len = 6, pivot = 1, l1 = 3, last = 5, nvec = 3, uIndex = 2;
  for (const Layout& L : layouts) {
    Rows u = L.uByColumn ? Rows(len, 4) : Rows(4, len);
    Rows c = L.cByColumn ? Rows(len, nvec) : Rows(nvec, len);
    // These two accessors hide the layout: k is always the component within a vector, whether the
    // vector runs down a column or along a row.
    auto uAt = [&](int k) -> double& { return L.uByColumn ? u(k, uIndex) : u(uIndex, k); };
    auto cAt = [&](int i, int k) -> double& { return L.cByColumn ? c(k, i) : c(i, k); };
    for (double& x : u.data) x = U(rng);
    for (double& x : c.data) x = U(rng);
    // Vector 0 of c is the Householder vector itself.
    for (int k = 0; k < len; ++k) cAt(0, k) = uAt(k);
    // This snapshot has to follow the overwrite of vector 0, because both the untouched components
    // and the final round trip are compared with it.
    const std::vector<double> c0 = c.data;
    // Squared lengths are taken over all six components. That is valid although only four of them
    // take part, since the other two must stay as they are.
    double norm0[nvec] = {};
    for (int i = 0; i < nvec; ++i)
      for (int k = 0; k < len; ++k) norm0[i] += cAt(i, k) * cAt(i, k);

    double up = 0.0;
    // Mode 1 builds the reflection from u, leaving s in its pivot and the extra value in up, and
    // applies it to vectors 0 to nvec - 1; the upper bound is inclusive.
    L.fn(1, pivot, l1, last, u.p(), uIndex, &up, c.p(), 0, nvec - 1);
    for (int k = l1; k <= last; ++k) EXPECT_NEAR(cAt(0, k), 0.0, 1e-15);
    EXPECT_NEAR(cAt(0, pivot), uAt(pivot), 1e-15);  // s in the pivot slot
    for (int i = 0; i < nvec; ++i) {
      double norm = 0.0;
      for (int k = 0; k < len; ++k) norm += cAt(i, k) * cAt(i, k);
      EXPECT_NEAR(norm, norm0[i], 1e-14);
      // Subtracting the start of data turns the element's address into its index in c0, which
      // works in both layouts because cAt returns a reference into data.
      for (int k : {0, 2}) EXPECT_EQ(cAt(i, k), c0[&cAt(i, k) - c.data.data()]);  // outside the vector
    }
    // Mode 2 applies the stored reflection again without rebuilding it, so u and up must be
    // unchanged since the mode 1 call. A reflection applied twice is the identity, hence c returns
    // to c0 within rounding.
    L.fn(2, pivot, l1, last, u.p(), uIndex, &up, c.p(), 0, nvec - 1);
    for (size_t q = 0; q < c.data.size(); ++q) EXPECT_NEAR(c.data[q], c0[q], 1e-14);
  }
}

// --- hfti against GSL's SVD -------------------------------------------------

struct LsReference {
  // The number of singular values kept, which serves as the expected pseudo-rank.
  int rank = 0;
  std::vector<double> x;  // n × nb, column k = solution k
  std::vector<double> rnorm;
};

// Minimal-norm least-squares solution through the pseudo-inverse, singular
// values below rel · σmax dropped.
LsReference pseudoInverseSolve(const Rows& A, const Rows& B, int nb, double rel) {
  const int m = A.m, n = A.n;
  // gsl_linalg_SV_decomp needs at least as many rows as columns. A wide matrix is therefore
  // decomposed as its transpose, so a 5 × 8 problem goes in as 8 × 5 and the two factors swap
  // roles afterwards.
  const bool tall = m >= n;
  const int M = tall ? m : n, N = tall ? n : m;
  gsl_matrix* X = gsl_matrix_alloc(M, N);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) tall ? gsl_matrix_set(X, i, j, A(i, j)) : gsl_matrix_set(X, j, i, A(i, j));
  gsl_matrix* V = gsl_matrix_alloc(N, N);
  gsl_vector* S = gsl_vector_alloc(N);
  gsl_vector* work = gsl_vector_alloc(N);
  // The call overwrites X with the left factor and fills V untransposed, so X no longer holds the
  // matrix after this point.
  gsl_linalg_SV_decomp(X, V, S, work);
  // tall: A = X S Vᵀ, pinv = V S⁺ Xᵀ.  wide: Aᵀ = X S Vᵀ, pinv = X S⁺ Vᵀ.
  LsReference ref;
  // GSL returns singular values in non-increasing order, so the first is the largest.
  const double smax = gsl_vector_get(S, 0);
  // The comparison below is strict, so a zero matrix keeps nothing (0 > 0 is false). The rank is
  // then 0 and no division by a zero singular value can happen.
  std::vector<int> keep;
  for (int k = 0; k < N; ++k)
    if (gsl_vector_get(S, k) > rel * smax) keep.push_back(k);
  ref.rank = static_cast<int>(keep.size());
  ref.x.assign(static_cast<size_t>(n) * nb, 0.0);
  ref.rnorm.assign(nb, 0.0);
  for (int col = 0; col < nb; ++col) {
    // Each kept singular direction adds its own share: the projection of b on the left vector,
    // divided by the singular value, times the right vector. Leaving the dropped directions out is
    // what makes the solution the shortest one.
    for (int k : keep) {
      const double sk = gsl_vector_get(S, k);
      double proj = 0.0;  // (left singular vector k)ᵀ b
      // Only the first m rows of B are read; in a wide problem B has more rows than there are
      // equations.
      for (int i = 0; i < m; ++i) proj += (tall ? gsl_matrix_get(X, i, k) : gsl_matrix_get(V, i, k)) * B(i, col);
      for (int j = 0; j < n; ++j)
        ref.x[static_cast<size_t>(j) * nb + col] +=
            (tall ? gsl_matrix_get(V, j, k) : gsl_matrix_get(X, j, k)) * proj / sk;
    }
    // The residual is computed from A and B themselves rather than from the factors, so it does
    // not inherit a mistake in the projection step.
    double r2 = 0.0;
    for (int i = 0; i < m; ++i) {
      double ax = 0.0;
      for (int j = 0; j < n; ++j) ax += A(i, j) * ref.x[static_cast<size_t>(j) * nb + col];
      r2 += (ax - B(i, col)) * (ax - B(i, col));
    }
    ref.rnorm[col] = std::sqrt(r2);
  }
  gsl_matrix_free(X);
  gsl_matrix_free(V);
  gsl_vector_free(S);
  gsl_vector_free(work);
  return ref;
}

struct HftiResult {
  // Starts at a value that is no valid rank, so a call that never sets it fails the comparison.
  int krank = -1;
  Rows x;  // max(m, n) × nb, first n rows the solutions
  std::vector<double> rnorm;
  Rows aOut;
};

// Arranges storage for hfti, which takes the right-hand sides and returns the solutions in the
// same array.
HftiResult runHfti(const Rows& A, const Rows& B, int nb, double tau) {
  const int m = A.m, n = A.n;
  // The shared array needs max(m, n) rows: m to hold the right-hand sides and n to hold the
  // solutions. For a 5 × 8 problem it has 8 rows, of which the first 5 are filled below and the
  // rest start at zero.
  HftiResult r{-1, Rows(std::max(m, n), nb), std::vector<double>(nb), A};
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < nb; ++k) r.x(i, k) = B(i, k);
  // Work arrays for hfti, one entry per column of A.
  std::vector<double> h(n), g(n);
  std::vector<int> ip(n);
  hfti(r.aOut.p(), m, n, r.x.p(), nb, &r.krank, tau, r.rnorm.data(), h.data(), g.data(), ip.data());
  return r;
}

// The shapes cover square, tall and wide systems, each with full and with reduced rank. Two
// right-hand sides per problem also check that the columns are solved independently.
TEST(Hfti, RandomProblemsMatchThePseudoInverse) {
  struct Case {
    int m, n, rank;
  } cases[] = {{6, 6, 6}, {8, 5, 5}, {5, 8, 5}, {7, 7, 4}, {9, 6, 3}, {5, 9, 3},
               {1, 4, 1}, {4, 1, 1}, {10, 10, 1}, {12, 12, 11}, {15, 7, 6}};
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  const int nb = 2;
  for (const Case& cs : cases) {
    for (int rep = 0; rep < 4; ++rep) {
      // A = P Q with P m × r and Q r × n has rank r.
      Rows P(cs.m, cs.rank), Q(cs.rank, cs.n), A(cs.m, cs.n), B(std::max(cs.m, cs.n), nb);
      for (double& v : P.data) v = U(rng);
      for (double& v : Q.data) v = U(rng);
      for (int i = 0; i < cs.m; ++i)
        for (int j = 0; j < cs.n; ++j)
          for (int k = 0; k < cs.rank; ++k) A(i, j) += P(i, k) * Q(k, j);
      for (int i = 0; i < cs.m; ++i)
        for (int k = 0; k < nb; ++k) B(i, k) = U(rng);
      // The reference drops singular values relative to the largest one, while hfti receives a
      // plain threshold. Multiplying by the largest entry gives that threshold the scale of the
      // matrix.
      double amax = 0.0;
      for (double v : A.data) amax = std::max(amax, std::fabs(v));

      const LsReference ref = pseudoInverseSolve(A, B, nb, 1e-10);
      // Checks the construction itself. Had the random factors given another numerical rank, the
      // comparison with hfti would say nothing, so the test stops here.
      ASSERT_EQ(ref.rank, cs.rank);
      const HftiResult got = runHfti(A, B, nb, 1e-10 * amax);
      SCOPED_TRACE(testing::Message() << cs.m << "x" << cs.n << " rank " << cs.rank << " rep " << rep);
      EXPECT_EQ(got.krank, cs.rank);
      for (int k = 0; k < nb; ++k) {
        // The largest solution component sets the tolerance, because a poorly conditioned matrix
        // gives large components whose rounding errors grow with them.
        double xnorm = 0.0;
        for (int j = 0; j < cs.n; ++j) xnorm = std::max(xnorm, std::fabs(ref.x[static_cast<size_t>(j) * nb + k]));
        for (int j = 0; j < cs.n; ++j)
          EXPECT_NEAR(got.x(j, k), ref.x[static_cast<size_t>(j) * nb + k], 1e-9 * (1.0 + xnorm));
        EXPECT_NEAR(got.rnorm[k], ref.rnorm[k], 1e-10);
      }
    }
  }
}

TEST(Hfti, QuotedEdgeCases) {
  // Square full rank: exact solution, zero residual.
  Rows A(3, 3), B(3, 1);
  // Multiplying out gives the right-hand side (3, -7.5, -1); for instance the first row is 4·1 +
  // 1·(-2) + 2·0.5 = 3.
  const double a[3][3] = {{4, 1, 2}, {1, 5, 3}, {2, 3, 6}};
  const double x[3] = {1, -2, 0.5};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) A(i, j) = a[i][j], B(i, 0) += a[i][j] * x[j];
  HftiResult r = runHfti(A, B, 1, 2.220446049250313e-15);
  EXPECT_EQ(r.krank, 3);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.x(j, 0), x[j], 1e-14);
  EXPECT_NEAR(r.rnorm[0], 0.0, 1e-14);

  // Second column a multiple of the first: rank 2, minimal-length solution.
  Rows D(3, 3), E(3, 1);
  const double d[3][3] = {{1, 2, 0}, {2, 4, 1}, {3, 6, -1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) D(i, j) = d[i][j];
  E(0, 0) = 5, E(1, 0) = 11, E(2, 0) = 14;  // = D·(1, 2, 1)
  r = runHfti(D, E, 1, 1e-10);
  EXPECT_EQ(r.krank, 2);
  // Solutions are (t, (5 - t)/2, 1); the shortest has t = 1.
  EXPECT_NEAR(r.x(0, 0), 1.0, 1e-13);
  // The squared length t² + ((5 - t)/2)² + 1 is least where 2t = (5 - t)/2, that is at t = 1, so
  // the second component is 2.
  EXPECT_NEAR(r.x(1, 0), 2.0, 1e-13);
  EXPECT_NEAR(r.x(2, 0), 1.0, 1e-13);
  EXPECT_NEAR(r.rnorm[0], 0.0, 1e-13);

  // Zero matrix: rank 0, x = 0, rnorm = |b|.
  Rows Z(4, 2), F(4, 2);
  for (int i = 0; i < 4; ++i) F(i, 0) = i + 1.0, F(i, 1) = -2.0;
  r = runHfti(Z, F, 2, 1e-10);
  EXPECT_EQ(r.krank, 0);
  // With no column accepted the whole right-hand side is residual: √(1 + 4 + 9 + 16) = √30 for the
  // first and √(4 · 4) = 4 for the second.
  EXPECT_NEAR(r.rnorm[0], std::sqrt(30.0), 1e-14);
  EXPECT_NEAR(r.rnorm[1], 4.0, 1e-14);
  EXPECT_EQ(r.x(0, 0), 0.0);
  EXPECT_EQ(r.x(1, 1), 0.0);

  // tau < 0 forces the pseudo-rank whatever the diagonal.
  r = runHfti(A, B, 1, -2.0);
  EXPECT_EQ(r.krank, 2);
  r = runHfti(A, B, 1, -7.0);  // clamped to min(m, n)
  EXPECT_EQ(r.krank, 3);

  // Overdetermined: rnorm is the residual length of the least-squares fit
  // y ≈ c0 + c1 t through (0, 0), (1, 1), (2, 1): c = (1/6, 1/2), residual √(1/6).
  Rows G(3, 2), H(3, 1);
  // The normal equations are 3 c0 + 3 c1 = 2 and 3 c0 + 5 c1 = 3, which give c1 = 1/2 and c0 =
  // 1/6. The misfits 1/6, -1/3 and 1/6 have squares adding up to 6/36.
  for (int i = 0; i < 3; ++i) G(i, 0) = 1.0, G(i, 1) = i;
  H(0, 0) = 0.0, H(1, 0) = 1.0, H(2, 0) = 1.0;
  r = runHfti(G, H, 1, 1e-12);
  EXPECT_EQ(r.krank, 2);
  EXPECT_NEAR(r.x(0, 0), 1.0 / 6.0, 1e-14);
  EXPECT_NEAR(r.x(1, 0), 0.5, 1e-14);
  EXPECT_NEAR(r.rnorm[0], std::sqrt(1.0 / 6.0), 1e-14);
}

// --- SVD --------------------------------------------------------------------

DMatrix toOffset(const Rows& A) {
  // The SVD routines index from 1 with inclusive bounds, so every index shifts by one. The result
  // is separate storage, which leaves A available for checking after svdcmp has overwritten its
  // input with U.
  DMatrix a = matrix(1, A.m, 1, A.n);
  for (int i = 0; i < A.m; ++i)
    for (int j = 0; j < A.n; ++j) a[i + 1][j + 1] = A(i, j);
  return a;
}

// Takes the original matrix together with the three factors and checks the defining properties one
// at a time, so a failure names the property that broke. It assumes no order among the singular
// values.
void expectValidSvd(const Rows& A, const DMatrix& u, const DVector& w, const DMatrix& v, double tol) {
  const int m = A.m, n = A.n;
  for (int j = 1; j <= n; ++j) EXPECT_GE(w[j], 0.0);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) {
      // Sums u · w · v over the singular values. The factor is v[j][k], since v holds V and not
      // its transpose.
      double s = 0.0;
      for (int k = 1; k <= n; ++k) s += u[i][k] * w[k] * v[j][k];
      EXPECT_NEAR(s, A(i - 1, j - 1), tol) << "reconstruction " << i << "," << j;
    }
  // V must be orthogonal in full, even for a wide or rank-deficient matrix where some singular
  // values are zero.
  for (int j = 1; j <= n; ++j)
    for (int k = 1; k <= n; ++k) {
      double s = 0.0;
      for (int i = 1; i <= n; ++i) s += v[i][j] * v[i][k];
      EXPECT_NEAR(s, j == k ? 1.0 : 0.0, tol) << "VᵀV " << j << "," << k;
    }
  // Columns of U that carry a singular value are orthonormal (all of them
  // when m ≥ n and the matrix has full rank).
  double wmax = 0.0;
  for (int j = 1; j <= n; ++j) wmax = std::max(wmax, w[j]);
  for (int j = 1; j <= n; ++j)
    for (int k = 1; k <= n; ++k) {
      // A vanishing singular value does not determine its column of U. A 3 × 5 matrix has at most
      // three nonzero values, so at least two of its five columns are skipped. For a zero matrix
      // the test reads 0 <= 0 and skips everything.
      if (w[j] <= 1e-10 * wmax || w[k] <= 1e-10 * wmax) continue;
      double s = 0.0;
      for (int i = 1; i <= m; ++i) s += u[i][j] * u[i][k];
      EXPECT_NEAR(s, j == k ? 1.0 : 0.0, tol) << "UᵀU " << j << "," << k;
    }
}

std::vector<double> gslSingularValues(const Rows& A) {
  // As in pseudoInverseSolve, a wide matrix is transposed to suit GSL; its nonzero singular values
  // are the same.
  const bool tall = A.m >= A.n;
  const int M = tall ? A.m : A.n, N = tall ? A.n : A.m;
  gsl_matrix* X = gsl_matrix_alloc(M, N);
  for (int i = 0; i < A.m; ++i)
    for (int j = 0; j < A.n; ++j) tall ? gsl_matrix_set(X, i, j, A(i, j)) : gsl_matrix_set(X, j, i, A(i, j));
  gsl_matrix* V = gsl_matrix_alloc(N, N);
  gsl_vector* S = gsl_vector_alloc(N);
  gsl_vector* work = gsl_vector_alloc(N);
  gsl_linalg_SV_decomp(X, V, S, work);
  // Reading S->data directly relies on stride 1, which a vector from gsl_vector_alloc has.
  std::vector<double> s(S->data, S->data + N);
  s.resize(A.n, 0.0);  // a wide matrix has n - m further zero values
  gsl_matrix_free(X);
  gsl_matrix_free(V);
  gsl_vector_free(S);
  gsl_vector_free(work);
  // Ascending order makes the list comparable with the sorted values from svdcmp and leaves the
  // largest at the back, where the caller takes its tolerance scale.
  std::sort(s.begin(), s.end());
  return s;
}

TEST(Svdcmp, RandomMatricesReconstructAndAreOrthogonal) {
  struct Case {
    int m, n, rank;
  } cases[] = {{5, 3, 3}, {3, 5, 3}, {8, 8, 8}, {20, 12, 12}, {12, 20, 12}, {1, 1, 1},
               {1, 4, 1}, {4, 1, 1}, {9, 9, 5}, {30, 30, 30}, {6, 10, 2}};
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << cs.m << "x" << cs.n << " rank " << cs.rank);
    Rows P(cs.m, cs.rank), Q(cs.rank, cs.n), A(cs.m, cs.n);
    for (double& v : P.data) v = U(rng);
    for (double& v : Q.data) v = U(rng);
    for (int i = 0; i < cs.m; ++i)
      for (int j = 0; j < cs.n; ++j)
        for (int k = 0; k < cs.rank; ++k) A(i, j) += P(i, k) * Q(k, j);
    DMatrix a = toOffset(A);
    DVector w = vector(1, cs.n);
    DMatrix v = matrix(1, cs.n, 1, cs.n);
    // A failure to converge is reported on standard output only, so the output is captured and
    // must be empty. Capturing has to start before the call and end before the next matrix.
    testing::internal::CaptureStdout();
    svdcmp(a, cs.m, cs.n, w, v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // A is still the matrix as built, while a now holds U.
    expectValidSvd(A, a, w, v, 1e-12);
    std::vector<double> ws(w.data(), w.data() + cs.n);
    std::sort(ws.begin(), ws.end());
    const std::vector<double> ref = gslSingularValues(A);
    // The error bound scales with the largest singular value, since small ones are only as
    // accurate as the matrix norm allows.
    for (int j = 0; j < cs.n; ++j) EXPECT_NEAR(ws[j], ref[j], 1e-12 * (1.0 + ref.back()));
  }
}

TEST(Svdcmp, NegativeDiagonalEntryFlipsItsColumnOfV) {
  Rows A(2, 2);
  // Singular values cannot be negative, so diag(2, -3) must give 2 and 3, with the minus sign
  // carried by one of the vectors.
  A(0, 0) = 2.0, A(1, 1) = -3.0;
  DMatrix a = toOffset(A);
  DVector w = vector(1, 2);
  DMatrix v = matrix(1, 2, 1, 2);
  svdcmp(a, 2, 2, w, v);
  expectValidSvd(A, a, w, v, 1e-15);
  for (int j = 1; j <= 2; ++j) {
    // Each column of V is ±e_i; the one paired with 3 has opposite sign to its U column.
    const int i = std::fabs(v[1][j]) > 0.5 ? 1 : 2;
    if (w[j] == 3.0) {
      // The product a · 3 · v must reproduce -3, so the two unit entries have opposite signs. Only
      // their product is tested, as flipping both is equally valid.
      EXPECT_EQ(i, 2);
      EXPECT_EQ(v[i][j] * a[i][j], -1.0);
    } else {
      EXPECT_EQ(w[j], 2.0);
      EXPECT_EQ(v[i][j] * a[i][j], 1.0);
    }
  }
}

// Input that cannot converge: the one warning per unconverged value on
// standard output, and the routine still returns.
TEST(Svdcmp, NonConvergenceWarnsAndGoesOn) {
  // Each comparison with NaN is false, so a NaN on the diagonal keeps the convergence tests from
  // succeeding.
  DMatrix a = matrix(1, 3, 1, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = i == j ? std::nan("") : 1.0;
  DVector w = vector(1, 3);
  DMatrix v = matrix(1, 3, 1, 3);
  testing::internal::CaptureStdout();
  svdcmp(a, 3, 3, w, v);
  // The constant carries no newline of its own. The output must be exactly two such lines for this
  // matrix, and the literal comparison below fixes the wording, so changing the constant fails
  // here too.
  const std::string line = std::string(kSvdNoConvergence) + "\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line + line);
  EXPECT_EQ(line, "Warning (SVA): No convergence in 30 svdcmp iterations.\n");
}

TEST(Svdcmp, PythagIsOverflowSafe) {
  EXPECT_EQ(pythag(3.0, 4.0), 5.0);
  EXPECT_EQ(pythag(-3.0, 4.0), 5.0);
  // Zero in both arguments must not lead to a division by the larger of them.
  EXPECT_EQ(pythag(0.0, 0.0), 0.0);
  // Squaring 1e200 would overflow to infinity and squaring 1e-200 would underflow to zero. Both
  // results are correct only if the smaller argument is first divided by the larger.
  EXPECT_DOUBLE_EQ(pythag(1e200, 1e200), std::sqrt(2.0) * 1e200);
  EXPECT_DOUBLE_EQ(pythag(1e-200, 1e-200), std::sqrt(2.0) * 1e-200);
}

TEST(Svbksb, SolvesSelectsEquationsAndDropsZeroSingularValues) {
  // 2 × 2 exact solve.
  Rows A(2, 2);
  // The equations are 3 x1 + x2 = 9 and x1 + 2 x2 = 8, solved by 3·2 + 3 = 9 and 2 + 2·3 = 8.
  A(0, 0) = 3, A(0, 1) = 1, A(1, 0) = 1, A(1, 1) = 2;
  DMatrix u = toOffset(A);
  DVector w = vector(1, 2), b = vector(1, 2), x = vector(1, 2);
  DMatrix v = matrix(1, 2, 1, 2);
  CVector mask = cvector(1, 2);
  // One decomposition serves all the solves below; svbksb is called again with other masks and
  // right-hand sides, so it must leave u, w and v alone.
  svdcmp(u, 2, 2, w, v);
  b[1] = 9, b[2] = 8;  // x = (2, 3)
  mask[1] = mask[2] = 1;
  svbksb(u, w, v, 2, 2, b, mask, x);
  EXPECT_NEAR(x[1], 2.0, 1e-14);
  EXPECT_NEAR(x[2], 3.0, 1e-14);

  // Leaving an equation out is the same as giving it a zero right-hand side.
  mask[2] = 0;
  svbksb(u, w, v, 2, 2, b, mask, x);
  DVector b0 = vector(1, 2), x0 = vector(1, 2);
  // A masked equation stays in the system as the condition "= 0" instead of disappearing from it.
  // A caller who wants a row removed has to decompose the smaller matrix.
  b0[1] = 9, b0[2] = 0;
  mask[2] = 1;
  svbksb(u, w, v, 2, 2, b0, mask, x0);
  EXPECT_DOUBLE_EQ(x[1], x0[1]);
  EXPECT_DOUBLE_EQ(x[2], x0[2]);
  EXPECT_EQ(b[2], 8.0);  // b untouched

  // With every equation masked the right-hand side is entirely zero, so x is exactly zero and
  // needs no tolerance.
  mask[1] = mask[2] = 0;
  svbksb(u, w, v, 2, 2, b, mask, x);
  EXPECT_EQ(x[1], 0.0);
  EXPECT_EQ(x[2], 0.0);

  // A zeroed singular value: no component along its column of V.
  mask[1] = mask[2] = 1;
  // Zeroing the smaller value keeps the dominant direction in the solution.
  const int drop = w[1] < w[2] ? 1 : 2;
  w[drop] = 0.0;
  svbksb(u, w, v, 2, 2, b, mask, x);
  // The dot product with the dropped column must vanish. The check after it rules out passing with
  // x = 0: the remaining direction gives roughly (2.8, 1.7).
  EXPECT_NEAR(x[1] * v[1][drop] + x[2] * v[2][drop], 0.0, 1e-15);
  EXPECT_GT(std::fabs(x[1]) + std::fabs(x[2]), 1.0);
}

// --- simplex -----------------------------------------------------------------

struct Lp {
  // Number of variables; each constraint row therefore has n + 1 entries, with the right-hand side
  // at index n.
  int n;
  std::vector<double> c;                    // maximise cᵀx
  std::vector<std::vector<double>> le, ge, eq;  // rows: coefficients then rhs
};

struct LpResult {
  // A code that none of the tests expects, so a solver that fails to set it is noticed.
  int icase = 99;
  double z = 0.0;
  std::vector<double> x;
};

// Translates the plain description into the tableau of simplx and reads the solution back. Callers
// look at icase first, since z and x describe an optimum only when it is 0.
LpResult solveSimplx(const Lp& lp) {
  const int m1 = static_cast<int>(lp.le.size()), m2 = static_cast<int>(lp.ge.size()),
            m3 = static_cast<int>(lp.eq.size());
  const int m = m1 + m2 + m3, n = lp.n;
  // Row 1 is the objective, rows 2 to m + 1 are the constraints, and row m + 2 is scratch space
  // for phase one. Column 1 holds constants and the variables start at column 2.
  DMatrix a = matrix(1, m + 2, 1, n + 1);
  for (int i = 1; i <= m + 2; ++i)
    for (int k = 1; k <= n + 1; ++k) a[i][k] = 0.0;
  for (int k = 0; k < n; ++k) a[1][k + 2] = lp.c[k];
  int row = 2;
  // The order of the groups must match m1, m2 and m3, because simplx knows a row's kind only from
  // its position.
  for (const auto* group : {&lp.le, &lp.ge, &lp.eq})
    for (const auto& r : *group) {
      a[row][1] = r[n];
      // Coefficients enter with reversed sign while the right-hand side does not: x1 - x2 ≤ 1
      // becomes the row 1, -1, 1.
      for (int k = 0; k < n; ++k) a[row][k + 2] = -r[k];
      ++row;
    }
  IVector izrov = ivector(1, n), iposv = ivector(1, m);
  LpResult res;
  simplx(a, m, n, m1, m2, m3, &res.icase, izrov, iposv);
  res.z = a[1][1];
  res.x.assign(n, 0.0);
  // iposv[i] names the variable whose value stands in tableau row i + 1. Numbers above n are not
  // variables of the program, and a variable that is not listed keeps the value 0. With iposv[2] =
  // 1, x[0] is read from a[3][1].
  for (int i = 1; i <= m; ++i)
    if (iposv[i] <= n) res.x[iposv[i] - 1] = a[i + 1][1];
  return res;
}

// Exhaustive vertex search: every choice of n active constraints (rows or
// x_k = 0), solved by elimination; the best feasible vertex. Bounded problems only.
bool bestVertex(const Lp& lp, double* zbest) {
  const int n = lp.n;
  std::vector<std::vector<double>> all;  // as equations
  std::vector<int> kind;                 // 0 ≤, 1 ≥, 2 =
  for (const auto& r : lp.le) all.push_back(r), kind.push_back(0);
  for (const auto& r : lp.ge) all.push_back(r), kind.push_back(1);
  for (const auto& r : lp.eq) all.push_back(r), kind.push_back(2);
  // The bounds x_k ≥ 0 join the list as ordinary ≥ rows, so that vertices on the axes are found
  // and negative solutions are rejected by the same code.
  for (int k = 0; k < n; ++k) {
    std::vector<double> r(n + 1, 0.0);
    r[k] = 1.0;
    all.push_back(r), kind.push_back(1);
  }
  const int total = static_cast<int>(all.size());
  bool found = false;
  std::vector<int> pick(n);
  // Picks rows in increasing order, so each subset is tried once: four rows in two variables give
  // 6 candidates. A std::function is used because the lambda calls itself.
  std::function<void(int, int)> choose = [&](int start, int depth) {
    if (depth == n) {
      // Elimination destroys its rows, so it works on copies.
      std::vector<std::vector<double>> M;
      for (int p : pick) M.push_back(all[p]);
      for (int col = 0; col < n; ++col) {  // Gaussian elimination, partial pivoting
        int best = col;
        for (int r = col + 1; r < n; ++r)
          if (std::fabs(M[r][col]) > std::fabs(M[best][col])) best = r;
        // The chosen rows are dependent and meet in no single point. The return leaves this
        // candidate only, and the search continues with the next.
        if (std::fabs(M[best][col]) < 1e-12) return;
        std::swap(M[col], M[best]);
        // Rows above the pivot are cleared as well as those below, which leaves a diagonal system
        // and makes back substitution unnecessary. The inner loop runs up to k = n to carry the
        // right-hand side along.
        for (int r = 0; r < n; ++r) {
          if (r == col) continue;
          const double f = M[r][col] / M[col][col];
          for (int k = col; k <= n; ++k) M[r][k] -= f * M[col][k];
        }
      }
      std::vector<double> x(n);
      for (int k = 0; k < n; ++k) x[k] = M[k][n] / M[k][k];
      // A vertex of the chosen rows may still violate the others, including equalities that were
      // not chosen. The 1e-9 margin allows for the chosen rows holding only to rounding.
      for (int q = 0; q < total; ++q) {
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += all[q][k] * x[k];
        const double slack = s - all[q][n];
        if ((kind[q] == 0 && slack > 1e-9) || (kind[q] == 1 && slack < -1e-9) ||
            (kind[q] == 2 && std::fabs(slack) > 1e-9))
          return;
      }
      double z = 0.0;
      for (int k = 0; k < n; ++k) z += lp.c[k] * x[k];
      // The first feasible vertex is taken whatever its value, since the optimum may be negative.
      // If none is found, *zbest keeps the caller's value.
      if (!found || z > *zbest) *zbest = z;
      found = true;
      return;
    }
    for (int p = start; p < total; ++p) {
      pick[depth] = p;
      choose(p + 1, depth + 1);
    }
  };
  choose(0, 0);
  return found;
}

// Checks the point against the program itself, independently of the tableau, and then recomputes
// the objective so that z and x are known to belong together.
void expectFeasible(const Lp& lp, const LpResult& r) {
  for (double x : r.x) EXPECT_GE(x, -1e-9);
  auto lhs = [&](const std::vector<double>& row) {
    double s = 0.0;
    for (int k = 0; k < lp.n; ++k) s += row[k] * r.x[k];
    return s;
  };
  for (const auto& row : lp.le) EXPECT_LE(lhs(row), row[lp.n] + 1e-9);
  for (const auto& row : lp.ge) EXPECT_GE(lhs(row), row[lp.n] - 1e-9);
  for (const auto& row : lp.eq) EXPECT_NEAR(lhs(row), row[lp.n], 1e-9);
  double z = 0.0;
  for (int k = 0; k < lp.n; ++k) z += lp.c[k] * r.x[k];
  EXPECT_NEAR(z, r.z, 1e-9);
}

TEST(Simplx, SmallProgramWithEveryConstraintKind) {
  // max x1 + x2 + 3 x3 - x4/2 under two ≤, one ≥ and one equality:
  // optimum 17.025 at (0, 3.325, 4.725, 0.95).
  Lp lp{4, {1, 1, 3, -0.5}, {{1, 0, 2, 0, 740}, {0, 2, 0, -7, 0}}, {{0, 1, -1, 2, 0.5}}, {{1, 1, 1, 1, 9}}};
  const LpResult r = solveSimplx(lp);
  ASSERT_EQ(r.icase, 0);
  EXPECT_NEAR(r.z, 17.025, 1e-12);
  // Here 2·3.325 - 7·0.95 = 0 and 3.325 - 4.725 + 2·0.95 = 0.5, so the second ≤ row and the ≥ row
  // are both tight; the four values add up to 9.
  const double x[4] = {0, 3.325, 4.725, 0.95};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.x[k], x[k], 1e-12);
  expectFeasible(lp, r);
}

TEST(Simplx, RandomProgramsMatchVertexSearch) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> coef(-1.0, 2.0), pos(0.1, 2.0);
  int feasible = 0, infeasible = 0;
  for (int rep = 0; rep < 300; ++rep) {
    // The shape follows from rep and repeats every 18 runs. For rep = 14 there are n = 4
    // variables, two extra ≤ rows, one ≥ row and one equality.
    const int n = 2 + rep % 3;
    Lp lp{n, {}, {}, {}, {}};
    for (int k = 0; k < n; ++k) lp.c.push_back(coef(rng));
    std::vector<double> box(n, 1.0);  // Σx ≤ 10 keeps it bounded
    box.push_back(10.0);
    lp.le.push_back(box);
    const int nle = rep % 3, nge = (rep / 3) % 3, neq = (rep / 9) % 2;
    // The right-hand side is drawn from a positive range because simplx rejects a tableau with a
    // negative constant; the coefficients may have either sign.
    auto randomRow = [&](double rhsScale) {
      std::vector<double> r;
      for (int k = 0; k < n; ++k) r.push_back(coef(rng));
      r.push_back(rhsScale * pos(rng));
      return r;
    };
    for (int i = 0; i < nle; ++i) lp.le.push_back(randomRow(5.0));
    for (int i = 0; i < nge; ++i) lp.ge.push_back(randomRow(1.0));
    for (int i = 0; i < neq; ++i) lp.eq.push_back(randomRow(2.0));
    double zref = 0.0;
    // The vertex search decides which outcome is right. The box row rules out an unbounded
    // program, so without a feasible vertex the only correct code is -1.
    const bool ok = bestVertex(lp, &zref);
    const LpResult r = solveSimplx(lp);
    SCOPED_TRACE(testing::Message() << "rep " << rep);
    if (ok) {
      ++feasible;
      ASSERT_EQ(r.icase, 0);
      EXPECT_NEAR(r.z, zref, 1e-9 * (1.0 + std::fabs(zref)));
      expectFeasible(lp, r);
    } else {
      ++infeasible;
      EXPECT_EQ(r.icase, -1);
    }
  }
  // Guards the generator: if changed ranges made nearly all programs fall on one side, the other
  // branch would pass without testing much.
  EXPECT_GT(feasible, 100);
  EXPECT_GT(infeasible, 5);
}

TEST(Simplx, UnboundedInfeasibleAndTinyCoefficients) {
  // max x1 + x2 with x1 - x2 ≤ 1: unbounded.
  Lp unbounded{2, {1, 1}, {{1, -1, 1}}, {}, {}};
  // Along x1 = x2 = t the constraint reads 0 ≤ 1 while the objective 2t grows without limit.
  EXPECT_EQ(solveSimplx(unbounded).icase, 1);
  // x1 + x2 = 1 and x1 + x2 = 2: contradictory equalities.
  Lp contradictory{2, {1, 0}, {}, {}, {{1, 1, 1}, {1, 1, 2}}};
  EXPECT_EQ(solveSimplx(contradictory).icase, -1);
  // x1 ≥ 3 and x1 ≤ 2.
  Lp crossing{1, {1}, {{1, 2}}, {{1, 3}}, {}};
  EXPECT_EQ(solveSimplx(crossing).icase, -1);

  // A column whose objective coefficient is only 5e-7 still enters.
  Lp tiny{1, {5e-7}, {{1, 1}}, {}, {}};
  // If the entering test used a tolerance as coarse as 1e-6, this would stop at x1 = 0 and report
  // an optimum of 0.
  const LpResult r = solveSimplx(tiny);
  ASSERT_EQ(r.icase, 0);
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_DOUBLE_EQ(r.z, 5e-7);
}

TEST(Simplx, OnlyLessEqualRowsSkipPhaseOne) {
  DMatrix a = matrix(1, 4, 1, 3);
  // Maximise 3 x1 + 2 x2 under x1 + x2 ≤ 4 and 2 x1 + x2 ≤ 6. Both rows are tight at (2, 2), which
  // gives 6 + 4 = 10. The last row holds a marker value instead of zeros to reveal any write.
  const double tab[4][3] = {{0, 3, 2}, {4, -1, -1}, {6, -2, -1}, {-77, -77, -77}};
  for (int i = 1; i <= 4; ++i)
    for (int k = 1; k <= 3; ++k) a[i][k] = tab[i - 1][k - 1];
  IVector izrov = ivector(1, 2), iposv = ivector(1, 2);
  int icase = 99;
  simplx(a, 2, 2, 2, 0, 0, &icase, izrov, iposv);
  ASSERT_EQ(icase, 0);
  EXPECT_NEAR(a[1][1], 10.0, 1e-14);  // x = (2, 2)
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(a[4][k], -77.0);  // phase-one row untouched
}

TEST(SimplxDeathTest, BadInputEndsInTheErrorExit) {
  DMatrix a = matrix(1, 3, 1, 2);
  for (int i = 1; i <= 3; ++i) a[i][1] = a[i][2] = 0.0;
  // A negative constant in the constraint row makes the starting point x = 0 infeasible, which the
  // tableau form does not allow.
  a[2][1] = -1.0;
  IVector izrov = ivector(1, 1), iposv = ivector(1, 1);
  int icase = 0;
  EXPECT_EXIT(simplx(a, 1, 1, 1, 0, 0, &icase, izrov, iposv), testing::KilledBySignal(SIGABRT),
              "Numerical Recipes run-time error\\.\\.\\.\nBad input tableau in simplx\n\\.\\.\\.now exiting to "
              "system\\.\\.\\.\n");
  // The counts 1 + 1 + 0 exceed m = 1. The constant is still -1, so this also fixes that the
  // counts are checked before the tableau. Each call runs in a child process, which lets the test
  // survive the abort.
  EXPECT_EXIT(simplx(a, 1, 1, 1, 1, 0, &icase, izrov, iposv), testing::KilledBySignal(SIGABRT),
              "Numerical Recipes run-time error\\.\\.\\.\nBad input constraint counts in simplx\n\\.\\.\\.now "
              "exiting to system\\.\\.\\.\n");
}

}  // namespace
}  // namespace orv
