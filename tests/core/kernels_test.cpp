// Offset-indexed work arrays, the run-time error exit, and the fitting and
// sorting routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/numerical.h"

// Under AddressSanitizer a refused heap request must come back as a null
// pointer, so that the allocators' own failure path is what the tests see.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace orv {
namespace {

// The three-line report followed by SIGABRT.
std::string exitReport(const std::string& messageRegex) {
  // The text is matched as a regular expression, so literal dots are escaped here. messageRegex
  // goes in as it stands, so callers must escape the parentheses in their own messages.
  return "Numerical Recipes run-time error\\.\\.\\.\n" + messageRegex + "\n\\.\\.\\.now exiting to system\\.\\.\\.\n";
}

TEST(OffsetArrays, VectorCoversItsRangeAndReleases) {
  DVector v = vector(1, 5);
  for (int i = 1; i <= 5; ++i) v[i] = 10.0 * i;
  EXPECT_EQ(v[1], 10.0);
  EXPECT_EQ(v[5], 50.0);
  EXPECT_EQ(&v[5] - &v[1], 4);
  free_vector(v, 1, 5);
  EXPECT_FALSE(v.allocated());

  // The length is high - low + 1, here 2 - (-3) + 1 = 6, and element -3 is the first one stored.
  IVector iv = ivector(-3, 2);  // negative lower bound
  for (int i = -3; i <= 2; ++i) iv[i] = i;
  EXPECT_EQ(iv[-3], -3);
  EXPECT_EQ(iv.size(), 6);
  free_ivector(iv, -3, 2);

  DVector one = vector(7, 7);
  one[7] = 1.5;
  EXPECT_EQ(one.size(), 1);
  // A high bound one below the low bound gives length 7 - 8 + 1 = 0. That is a valid empty vector
  // which still counts as allocated until it is freed; a range shorter still, such as cvector(5,
  // 2) below, ends in the error exit.
  DVector none = vector(8, 7);
  EXPECT_EQ(none.size(), 0);
  EXPECT_TRUE(none.allocated());
  free_vector(none, 8, 7);
  EXPECT_FALSE(none.allocated());

  LVector lv = lvector(0, 3);
  lv[3] = UINT64_MAX;
  EXPECT_EQ(lv[3], UINT64_MAX);
  CVector cv = cvector(1, 2);
  cv[2] = 255;
  EXPECT_EQ(cv[2], 255);
}

TEST(OffsetArrays, MatrixIsOneContiguousRowMajorBlock) {
  const int r = 3, c = 4;
  DMatrix m = matrix(1, r, 1, c);
  for (int i = 1; i <= r; ++i)
    for (int j = 1; j <= c; ++j) m[i][j] = 10 * i + j;
  // The end of row 1 touches the start of row 2, so the elements can also be walked with one
  // pointer. For 3 by 4 the last element lies 3 * 4 - 1 = 11 places after the first.
  EXPECT_EQ(&m[1][c] + 1, &m[2][1]);
  EXPECT_EQ(&m[r][c] - &m[1][1], r * c - 1);
  EXPECT_EQ(m[3][4], 34.0);
  free_matrix(m, 1, r, 1, c);
  EXPECT_FALSE(m.allocated());

  IMatrix im = imatrix(0, 1, -1, 0);
  im[0][-1] = 1;
  im[1][0] = 4;
  // Columns run from -1 to 0, so im[0][0] ends row 0 and im[1][-1] begins row 1.
  EXPECT_EQ(&im[0][0] + 1, &im[1][-1]);
  EXPECT_EQ(im[1][0], 4);

  DMatrix empty = dmatrix(1, 0, 1, 5);
  EXPECT_TRUE(empty.allocated());
  free_dmatrix(empty, 1, 0, 1, 5);
}

TEST(OffsetArrays, TensorIsDepthFastest) {
  DTensor3 t = f3tensor(1, 2, 1, 3, 0, 1);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 0; k <= 1; ++k) t[i][j][k] = 100 * i + 10 * j + k;
  // k moves fastest, then j, then i: after the last depth index (k = 1) comes the next j at k = 0,
  // and after the last j (3) comes the next i.
  EXPECT_EQ(&t[1][1][1] + 1, &t[1][2][0]);
  EXPECT_EQ(&t[1][3][1] + 1, &t[2][1][0]);
  EXPECT_EQ(t[2][3][1], 231.0);
  free_f3tensor(t, 1, 2, 1, 3, 0, 1);
  EXPECT_FALSE(t.allocated());
}

TEST(OffsetArrays, ViewsAddressTheirOwnersStorage) {
  DMatrix a = matrix(1, 4, 1, 3);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = 10 * i + j;
  // Selects rows 3 to 4 and columns 2 to 3 of a and renumbers both from 1, so s[1][1] is a[3][2] =
  // 32 and s[2][2] is a[4][3] = 43. No elements are copied, which is why the write to s[2][1]
  // below shows up in a[4][2].
  DMatrix s = submatrix(a, 3, 4, 2, 3, 1, 1);
  EXPECT_EQ(s[1][1], a[3][2]);
  EXPECT_EQ(s[2][2], a[4][3]);
  s[2][1] = -1.0;
  EXPECT_EQ(a[4][2], -1.0);
  free_submatrix(s, 1, 2, 1, 2);
  EXPECT_TRUE(a.allocated());
  EXPECT_EQ(a[4][3], 43.0);

  double flat[6] = {1, 2, 3, 4, 5, 6};
  // The flat array is read row by row: cm[2][1] is element (2 - 1) * 3 + (1 - 1) = 3.
  DMatrix cm = convert_matrix(flat, 1, 2, 1, 3);
  EXPECT_EQ(cm[2][1], flat[3]);
  EXPECT_EQ(cm[1][3], flat[2]);
  cm[2][3] = 60.0;
  EXPECT_EQ(flat[5], 60.0);
  // flat lives on the stack, so releasing the view must leave the elements themselves alone.
  free_convert_matrix(cm, 1, 2, 1, 3);
  EXPECT_EQ(flat[0], 1.0);
}

TEST(ErrorExitDeathTest, WritesThreeLinesAndAborts) {
  // EXPECT_EXIT runs the statement in a child process, so the abort ends that child and the test
  // itself carries on.
  EXPECT_EXIT(nrerror("something went wrong"), testing::KilledBySignal(SIGABRT),
              exitReport("something went wrong"));
}

TEST(ErrorExitDeathTest, EachAllocatorReportsItsOwnFailure) {
  // About 2^62 elements: at 8 bytes per double the byte count no longer fits in 64 bits, so the
  // request has to be refused before a wrapped, small size reaches the heap.
  const std::int64_t huge = INT64_MAX / 2;
  EXPECT_EXIT(vector(1, huge), testing::KilledBySignal(SIGABRT), exitReport("allocation failure in vector\\(\\)"));
  EXPECT_EXIT(dvector(1, huge), testing::KilledBySignal(SIGABRT), exitReport("allocation failure in dvector\\(\\)"));
  EXPECT_EXIT(ivector(1, huge), testing::KilledBySignal(SIGABRT), exitReport("allocation failure in ivector\\(\\)"));
  EXPECT_EXIT(lvector(1, huge), testing::KilledBySignal(SIGABRT), exitReport("allocation failure in lvector\\(\\)"));
  EXPECT_EXIT(cvector(5, 2), testing::KilledBySignal(SIGABRT), exitReport("allocation failure in cvector\\(\\)"));
  EXPECT_EXIT(matrix(5, 1, 1, 3), testing::KilledBySignal(SIGABRT),
              exitReport("allocation failure 1 in matrix\\(\\)"));
  // The number in the message names the stage that failed. The negative row count above stops at
  // stage 1; here the report must be number 2 although the row count is huge as well.
  EXPECT_EXIT(matrix(1, huge, 1, huge), testing::KilledBySignal(SIGABRT),
              exitReport("allocation failure 2 in matrix\\(\\)"));
  EXPECT_EXIT(f3tensor(1, 2, 1, 2, 1, huge), testing::KilledBySignal(SIGABRT),
              exitReport("allocation failure 3 in f3tensor\\(\\)"));
  // A request the size check lets through but the heap refuses.
  EXPECT_EXIT(vector(1, std::int64_t{1} << 46), testing::KilledBySignal(SIGABRT),
              exitReport("allocation failure in vector\\(\\)"));
}

// --- Gauss-Jordan -------------------------------------------------------------

TEST(Gaussj, DiagonalSystem) {
  DMatrix a = matrix(1, 2, 1, 2);
  DMatrix b = matrix(1, 2, 1, 1);
  a[1][1] = 2, a[1][2] = 0, a[2][1] = 0, a[2][2] = 4;
  b[1][1] = 2, b[2][1] = 4;
  // gaussj works in place: a is replaced by its inverse (1/2 and 1/4 on the diagonal) and b by the
  // solutions 2/2 and 4/4.
  ASSERT_EQ(gaussj(a, 2, b, 1), 0);
  EXPECT_DOUBLE_EQ(a[1][1], 0.5);
  EXPECT_DOUBLE_EQ(a[2][2], 0.25);
  EXPECT_EQ(a[1][2], 0.0);
  EXPECT_EQ(a[2][1], 0.0);
  EXPECT_DOUBLE_EQ(b[1][1], 1.0);
  EXPECT_DOUBLE_EQ(b[2][1], 1.0);
}

TEST(Gaussj, RandomSystemInverseAndSolutions) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  const int n = 6, m = 2;
  // a0 and b0 keep the original system, because gaussj overwrites a and b and the checks below
  // need both versions.
  DMatrix a0 = matrix(1, n, 1, n), a = matrix(1, n, 1, n), b0 = matrix(1, n, 1, m), b = matrix(1, n, 1, m);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) a[i][j] = a0[i][j] = U(rng);
    for (int j = 1; j <= m; ++j) b[i][j] = b0[i][j] = U(rng);
  }
  ASSERT_EQ(gaussj(a, n, b, m), 0);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      double s = 0.0;
      // Multiplies the original matrix by the returned inverse, which must give the identity up to
      // rounding. The loop over b then puts the solutions back into the original equations.
      for (int k = 1; k <= n; ++k) s += a0[i][k] * a[k][j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
    }
    for (int j = 1; j <= m; ++j) {
      double s = 0.0;
      for (int k = 1; k <= n; ++k) s += a0[i][k] * b[k][j];
      EXPECT_NEAR(s, b0[i][j], 1e-12);
    }
  }
}

// A singular matrix is reported, not turned into a fake inverse.
TEST(Gaussj, SingularMatrixIsReported) {
  DMatrix a = matrix(1, 2, 1, 2), b = matrix(1, 2, 1, 1);
  a[1][1] = a[1][2] = a[2][1] = a[2][2] = 0.0;
  b[1][1] = 1.0, b[2][1] = 2.0;
  EXPECT_EQ(gaussj(a, 2, b, 1), 1);

  // Row 2 is twice row 1, so one elimination step leaves nothing to pivot on: with pivot 4 the
  // remaining entry is 1 - 2 * 2 / 4 = 0. The matrix is refilled because the previous call may
  // have changed it; b is not, since the return code is all that is checked.
  a[1][1] = 1.0, a[1][2] = 2.0, a[2][1] = 2.0, a[2][2] = 4.0;
  EXPECT_EQ(gaussj(a, 2, b, 1), 1);

  // Ordered comparisons with NaN are false, so a pivot search cannot rank these entries. The
  // result must still be the singular code and not a matrix of NaNs passed off as success.
  a[1][1] = a[1][2] = a[2][1] = a[2][2] = std::nan("");
  EXPECT_EQ(gaussj(a, 2, b, 1), 1);
}

// --- indexx and covsrt --------------------------------------------------------

TEST(Indexx, SmallAndLargeInputsGiveSortedPermutations) {
  DVector arr = vector(1, 3);
  LVector indx = lvector(1, 3);
  arr[1] = 3, arr[2] = 1, arr[3] = 2;
  // indx[j] receives the position in arr of the j-th smallest value: 1 sits at position 2, 2 at
  // position 3 and 3 at position 1. arr itself is not reordered.
  indexx(3, arr, indx);
  EXPECT_EQ(indx[1], 2u);
  EXPECT_EQ(indx[2], 3u);
  EXPECT_EQ(indx[3], 1u);
  EXPECT_EQ(arr[1], 3.0);

  indexx(0, arr, indx);  // nothing to sort, nothing touched
  EXPECT_EQ(indx[1], 2u);

  std::mt19937 rng(3);
  for (std::uint64_t n : {1u, 2u, 7u, 8u, 13u, 1000u, 20000u}) {
    DVector x = vector(1, static_cast<std::int64_t>(n));
    LVector ix = lvector(1, static_cast<std::int64_t>(n));
    // For n = 1000 the keys run from 0 to 334, so 335 possible values must serve 1000 elements and
    // ties are certain.
    std::uniform_int_distribution<int> keys(0, static_cast<int>(n / 3 + 1));  // many ties
    for (std::uint64_t i = 1; i <= n; ++i) x[static_cast<std::int64_t>(i)] = keys(rng);
    indexx(n, x, ix);
    std::vector<int> seen(n + 1, 0);
    for (std::uint64_t i = 1; i <= n; ++i) {
      const std::uint64_t k = ix[static_cast<std::int64_t>(i)];
      // The range checks must stop the test before k is used as a subscript of seen and x.
      // Together with the later check that each position was seen exactly once, they prove that ix
      // is a permutation.
      ASSERT_GE(k, 1u);
      ASSERT_LE(k, n);
      ++seen[k];
      // Neighbours in index order may be equal, so the order among ties is left open.
      if (i > 1) ASSERT_LE(x[static_cast<std::int64_t>(ix[static_cast<std::int64_t>(i - 1)])],
                           x[static_cast<std::int64_t>(k)]);
    }
    for (std::uint64_t k = 1; k <= n; ++k) ASSERT_EQ(seen[k], 1) << "n=" << n << " k=" << k;
  }
}

TEST(Covsrt, SpreadsFittedBlockOverAllParameters) {
  DMatrix c = matrix(1, 3, 1, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) c[i][j] = 99.0;
  // The leading 2 by 2 block belongs to the fitted parameters 1 and 3. covsrt must move the 2 from
  // (1,2) to (1,3) and the 5 from (2,2) to (3,3), and zero row and column 2. The 99s would reveal
  // any entry it failed to overwrite.
  c[1][1] = 1.0, c[1][2] = 2.0, c[2][1] = 2.0, c[2][2] = 5.0;
  IVector ia = ivector(1, 3);
  ia[1] = 1, ia[2] = 0, ia[3] = 1;
  covsrt(c, 3, ia, 2);
  const double expect[3][3] = {{1, 0, 2}, {0, 0, 0}, {2, 0, 5}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(c[i][j], expect[i - 1][j - 1]) << i << "," << j;
}

// --- Levenberg-Marquardt ------------------------------------------------------

// y = a1 exp(-a2 x) + a3
void expModel(double x, const DVector& a, double* ymod, DVector& dyda, int) {
  const double e = std::exp(-a[2] * x);
  *ymod = a[1] * e + a[3];
  dyda[1] = e;
  // Partial derivative with respect to a[2]; the factor -x comes from differentiating the
  // exponent.
  dyda[2] = -a[1] * x * e;
  dyda[3] = 1.0;
}

// The second parameter has no influence: the curvature matrix is singular.
void flatModel(double x, const DVector& a, double* ymod, DVector& dyda, int) {
  *ymod = a[1] * x;
  dyda[1] = x;
  // A zero derivative at each point makes row and column 2 of the curvature matrix zero whatever
  // the data.
  dyda[2] = 0.0;
}

struct FitData {
  int n;
  DVector x, y, sig;
  explicit FitData(int nd) : n(nd), x(vector(1, nd)), y(vector(1, nd)), sig(vector(1, nd)) {}
};

TEST(Mrqmin, RecoversExactParametersAndCovariance) {
  FitData d(25);
  // Entry 0 is padding, so that truth[k] lines up with the 1-based a[k].
  const double truth[4] = {0, 2.5, 0.7, -0.3};
  for (int i = 1; i <= d.n; ++i) {
    d.x[i] = 0.2 * i;
    // The data carry no noise, so chi-square can fall to nearly zero and the fit can be held to
    // the true parameters.
    d.y[i] = truth[1] * std::exp(-truth[2] * d.x[i]) + truth[3];
    d.sig[i] = 0.1;
  }
  for (int fixThird = 0; fixThird <= 1; ++fixThird) {
    DVector a = vector(1, 3);
    // A fixed parameter is never adjusted, so it has to start at its true value or chi-square
    // could not reach zero.
    a[1] = 1.0, a[2] = 0.3, a[3] = fixThird ? truth[3] : 0.0;
    IVector ia = ivector(1, 3);
    ia[1] = 1, ia[2] = 1, ia[3] = fixThird ? 0 : 1;
    DMatrix covar = matrix(1, 3, 1, 3), alpha = matrix(1, 3, 1, 3);
    // A negative alamda marks the call that starts a run; the calls after it pass back the value
    // mrqmin left there.
    double chisq = 0.0, alamda = -1.0;
    ASSERT_EQ(mrqmin(d.x, d.y, d.sig, d.n, a, ia, 3, covar, alpha, &chisq, expModel, &alamda), 0);
    for (int it = 0; it < 200 && chisq > 1e-24; ++it)
      ASSERT_EQ(mrqmin(d.x, d.y, d.sig, d.n, a, ia, 3, covar, alpha, &chisq, expModel, &alamda), 0);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(a[k], truth[k], 1e-9) << "fix=" << fixThird << " k=" << k;

    // Covariance = inverse curvature of the fitted parameters, zero for fixed.
    const int mfit = fixThird ? 2 : 3;
    // Copied before the closing call, so that the covariance is compared with the curvature the
    // iterations ended on.
    DMatrix curv = matrix(1, mfit, 1, mfit);
    for (int j = 1; j <= mfit; ++j)
      for (int k = 1; k <= mfit; ++k) curv[j][k] = alpha[j][k];
    // Zero asks for the closing call, which fills covar without damping and ends the run. Skipping
    // it would leave run state behind for the next test, which expects none.
    alamda = 0.0;
    ASSERT_EQ(mrqmin(d.x, d.y, d.sig, d.n, a, ia, 3, covar, alpha, &chisq, expModel, &alamda), 0);
    for (int j = 1; j <= mfit; ++j)
      for (int k = 1; k <= mfit; ++k) {
        double s = 0.0;
        for (int l = 1; l <= mfit; ++l) s += curv[j][l] * covar[l][k];
        EXPECT_NEAR(s, j == k ? 1.0 : 0.0, 1e-8);
      }
    if (fixThird)
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(covar[3][k], 0.0);
  }
}

TEST(Mrqmin, MisuseAndSingularCurvatureAreReported) {
  FitData d(5);
  for (int i = 1; i <= d.n; ++i) d.x[i] = i, d.y[i] = 2.0 * i, d.sig[i] = 1.0;
  DVector a = vector(1, 2);
  a[1] = 1.0, a[2] = 1.0;
  IVector ia = ivector(1, 2);
  ia[1] = ia[2] = 1;
  DMatrix covar = matrix(1, 2, 1, 2), alpha = matrix(1, 2, 1, 2);
  // A positive alamda continues a run, but none has been started here, hence return code 2.
  double chisq = 0.0, alamda = 0.5;
  EXPECT_EQ(mrqmin(d.x, d.y, d.sig, d.n, a, ia, 2, covar, alpha, &chisq, flatModel, &alamda), 2);

  alamda = -1.0;
  // The starting call also attempts a step and so meets the singular matrix. The failure leaves
  // the parameters as they were and hands back a positive alamda.
  EXPECT_EQ(mrqmin(d.x, d.y, d.sig, d.n, a, ia, 2, covar, alpha, &chisq, flatModel, &alamda), 1);
  EXPECT_EQ(a[1], 1.0);
  EXPECT_DOUBLE_EQ(alamda, 0.01);
  // The closing call fails on the same matrix, yet it still ends the run, as the last call shows.
  alamda = 0.0;
  EXPECT_EQ(mrqmin(d.x, d.y, d.sig, d.n, a, ia, 2, covar, alpha, &chisq, flatModel, &alamda), 1);
  // The run is over: a further call finds no state.
  alamda = 0.1;
  EXPECT_EQ(mrqmin(d.x, d.y, d.sig, d.n, a, ia, 2, covar, alpha, &chisq, flatModel, &alamda), 2);
}

// --- svdfit and svdvar ----------------------------------------------------------

void lineBasis(double x, DVector& afunc, int) {
  afunc[1] = 1.0;
  afunc[2] = x;
}
void quadraticBasis(double x, DVector& afunc, int) {
  afunc[1] = 1.0;
  afunc[2] = x;
  afunc[3] = x * x;
}
// Two identical basis functions: a rank-deficient design.
void doubledBasis(double x, DVector& afunc, int) {
  afunc[1] = x;
  afunc[2] = x;
}

TEST(Svdfit, ExactLineAndWeightedQuadratic) {
  FitData d(8);
  // The points lie exactly on the line, so the uneven weights cannot shift the answer: i = 1 gives
  // x = -2.5, y = 2.5 and sig = 0.6.
  for (int i = 1; i <= d.n; ++i) d.x[i] = i - 3.5, d.y[i] = 1.25 - 0.5 * d.x[i], d.sig[i] = 0.5 + 0.1 * i;
  DVector a = vector(1, 2), w = vector(1, 2);
  DMatrix u = matrix(1, d.n, 1, 2), v = matrix(1, 2, 1, 2);
  // Chi-square cannot be negative, so this start value shows whether svdfit stored a result.
  double chisq = -1.0;
  svdfit(d.x, d.y, d.sig, d.n, a, 2, u, v, w, &chisq, lineBasis);
  EXPECT_NEAR(a[1], 1.25, 1e-13);
  EXPECT_NEAR(a[2], -0.5, 1e-13);
  EXPECT_NEAR(chisq, 0.0, 1e-25);

  // Noisy quadratic: the covariance of svdvar equals (Aᵀ W A)⁻¹, and the
  // weighted normal equations hold at the fitted coefficients.
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int i = 1; i <= d.n; ++i) d.y[i] = 0.3 + 0.2 * d.x[i] - 0.1 * d.x[i] * d.x[i] + d.sig[i] * noise(rng);
  DVector a3 = vector(1, 3), w3 = vector(1, 3);
  DMatrix u3 = matrix(1, d.n, 1, 3), v3 = matrix(1, 3, 1, 3), cvm = matrix(1, 3, 1, 3);
  svdfit(d.x, d.y, d.sig, d.n, a3, 3, u3, v3, w3, &chisq, quadraticBasis);
  svdvar(v3, 3, w3, cvm);
  double normal[3][3] = {}, rhs[3] = {}, chi = 0.0;
  for (int i = 1; i <= d.n; ++i) {
    const double f[3] = {1.0, d.x[i], d.x[i] * d.x[i]};
    const double wt = 1.0 / (d.sig[i] * d.sig[i]);
    const double r = d.y[i] - (a3[1] * f[0] + a3[2] * f[1] + a3[3] * f[2]);
    chi += r * r * wt;
    for (int j = 0; j < 3; ++j) {
      // Sums the weighted residuals against each basis function. This is the gradient of
      // chi-square up to a factor, so it vanishes at the minimum.
      rhs[j] += f[j] * r * wt;
      for (int k = 0; k < 3; ++k) normal[j][k] += f[j] * f[k] * wt;
    }
  }
  EXPECT_NEAR(chisq, chi, 1e-10 * chi);
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(rhs[j], 0.0, 1e-10);
    for (int k = 0; k < 3; ++k) {
      double s = 0.0;
      // normal counts from 0 and cvm from 1, hence the shifted subscripts.
      for (int l = 0; l < 3; ++l) s += normal[j][l] * cvm[l + 1][k + 1];
      EXPECT_NEAR(s, j == k ? 1.0 : 0.0, 1e-9);
    }
  }
}

TEST(Svdvar, ZeroSingularValueLeavesItsDirectionOut) {
  FitData d(5);
  // With two identical functions any split with a[1] + a[2] = 3 fits perfectly. 1.5 and 1.5 has
  // squared norm 4.5, against 9 for 3 and 0.
  for (int i = 1; i <= d.n; ++i) d.x[i] = i, d.y[i] = 3.0 * i, d.sig[i] = 1.0;
  DVector a = vector(1, 2), w = vector(1, 2);
  DMatrix u = matrix(1, d.n, 1, 2), v = matrix(1, 2, 1, 2), cvm = matrix(1, 2, 1, 2);
  double chisq = -1.0;
  svdfit(d.x, d.y, d.sig, d.n, a, 2, u, v, w, &chisq, doubledBasis);
  // Minimal-norm split of the slope over the two identical functions.
  EXPECT_NEAR(a[1], 1.5, 1e-12);
  EXPECT_NEAR(a[2], 1.5, 1e-12);
  EXPECT_NEAR(chisq, 0.0, 1e-20);
  // The order of the singular values is not assumed: zero is the column of the dropped one, and 3
  // - zero gives the other.
  const int zero = w[1] == 0.0 ? 1 : 2;
  ASSERT_EQ(w[3 - zero] > 0.0, true);
  // The value must be exactly zero, because a rounding-sized remainder would turn 1/w² into an
  // enormous variance.
  ASSERT_EQ(w[zero], 0.0);
  svdvar(v, 2, w, cvm);
  for (int i = 1; i <= 2; ++i) {
    double s = 0.0;
    // Applies the covariance to the dropped direction; the product must vanish, as no variance is
    // assigned there.
    for (int j = 1; j <= 2; ++j) s += cvm[i][j] * v[j][zero];
    EXPECT_NEAR(s, 0.0, 1e-15);
  }
  // Along the kept direction the variance is 1/w².
  double q = 0.0;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) q += v[i][3 - zero] * cvm[i][j] * v[j][3 - zero];
  // Here w² is the sum of 2x² over the points, 2 * (1 + 4 + 9 + 16 + 25) = 110, so q is about
  // 0.0091.
  EXPECT_NEAR(q, 1.0 / (w[3 - zero] * w[3 - zero]), 1e-15);
}

}  // namespace
}  // namespace orv
