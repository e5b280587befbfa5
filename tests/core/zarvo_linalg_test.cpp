// LU operations on square systems with all-zero rows: reduced-system solutions,
// the degenerate shapes, singular blocks and the reported error codes.
#include "core/zarvo_linalg.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

// The three deleters hand each GSL object to its matching free function, so memory is returned
// even when a failed ASSERT leaves a test early.
struct MatrixFree {
  void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
struct VectorFree {
  void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
struct PermFree {
  void operator()(gsl_permutation* p) const { gsl_permutation_free(p); }
};
using Matrix = std::unique_ptr<gsl_matrix, MatrixFree>;
using Vector = std::unique_ptr<gsl_vector, VectorFree>;
using Perm = std::unique_ptr<gsl_permutation, PermFree>;

using Dense = std::vector<std::vector<double>>;

// The first row sets the number of columns. gsl_matrix_alloc does not clear its memory, so the
// rows must all have the same length: a shorter one would leave entries unset.
Matrix toMatrix(const Dense& a) {
  Matrix m(gsl_matrix_alloc(a.size(), a.empty() ? 0 : a[0].size()));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a[i].size(); ++j) gsl_matrix_set(m.get(), i, j, a[i][j]);
  return m;
}
Vector toVector(const std::vector<double>& v) {
  Vector g(gsl_vector_alloc(v.size()));
  for (size_t i = 0; i < v.size(); ++i) gsl_vector_set(g.get(), i, v[i]);
  return g;
}
// Reads through gsl_vector_get, which honours the vector's stride, and returns a copy that can be
// compared after the vector has changed.
std::vector<double> fromVector(const gsl_vector* v) {
  std::vector<double> out(v->size);
  for (size_t i = 0; i < v->size; ++i) out[i] = gsl_vector_get(v, i);
  return out;
}

// As in GSL, lu packs both triangular factors into one matrix, with the unit diagonal of the lower
// one left implicit. It is only meaningful together with p, the row order that the pivoting chose.
struct Factors {
  Matrix lu;
  Perm p;
  int signum = 0;
};

// The decomposition overwrites its matrix, so it works on a copy and the caller keeps the original
// a for residuals and for the reference solution.
Factors decompose(const Dense& a) {
  // The permutation comes uninitialised from the allocation, so the decomposition has to fill it
  // completely, whatever the number of zero rows.
  Factors f{toMatrix(a), Perm(gsl_permutation_alloc(a.size())), 0};
  EXPECT_EQ(zarvo_LU_decomp(f.lu.get(), f.p.get(), &f.signum), GSL_SUCCESS);
  return f;
}

std::vector<double> solve(const Factors& f, const std::vector<double>& b) {
  Vector gb = toVector(b);
  // x is left uninitialised on purpose of the check: the solver must write every entry, including
  // the zeros that belong to all-zero rows.
  Vector x(gsl_vector_alloc(b.size()));
  EXPECT_EQ(zarvo_LU_solve(f.lu.get(), f.p.get(), gb.get(), x.get()), GSL_SUCCESS);
  // Exact comparison, as the same right-hand side may be used again with other factors.
  EXPECT_EQ(fromVector(gb.get()), b) << "the right-hand side must not change";
  return fromVector(x.get());
}

// Tests for exact zeros without a tolerance, so a row of tiny values still counts as a row of the
// system.
bool rowIsZero(const Dense& a, size_t i) {
  for (double v : a[i])
    if (v != 0.0) return false;
  return true;
}

// Independent reference: Gaussian elimination with partial pivoting in long
// double on the rows that are not all zero and the columns of the same
// indices; 0 at every other index.
std::vector<double> referenceSolve(const Dense& a, const std::vector<double>& b) {
  // Maps an index of the reduced system to one of the full system. For the rows {0, 0} and {3, 4}
  // with b = {5, 8} it holds just 1, the reduced system is 4 x = 8, and the result is {0, 2}. The
  // 3 drops out because its unknown is fixed at 0.
  std::vector<size_t> keep;
  for (size_t i = 0; i < a.size(); ++i)
    if (!rowIsZero(a, i)) keep.push_back(i);
  const size_t n = keep.size();
  // The additional column holds the right-hand side, so that row swaps and eliminations carry it
  // along.
  std::vector<std::vector<long double>> m(n, std::vector<long double>(n + 1));
  for (size_t r = 0; r < n; ++r) {
    for (size_t c = 0; c < n; ++c) m[r][c] = a[keep[r]][keep[c]];
    m[r][n] = b[keep[r]];
  }
  for (size_t c = 0; c < n; ++c) {
    size_t piv = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[piv][c])) piv = r;
    std::swap(m[c], m[piv]);
    for (size_t r = c + 1; r < n; ++r) {
      // Divides by the pivot without a test for zero, so the reduced system must be regular. The
      // singular systems below are given with written-out answers and do not come through here.
      const long double f = m[r][c] / m[c][c];
      for (size_t k = c; k <= n; ++k) m[r][k] -= f * m[c][k];
    }
  }
  std::vector<double> x(a.size(), 0.0);
  // Back substitution from the last row up. The test-then-decrement form is needed because r is
  // unsigned, and it makes no pass at all when n is 0, which leaves x all zero.
  for (size_t r = n; r-- > 0;) {
    long double s = m[r][n];
    for (size_t k = r + 1; k < n; ++k) s -= m[r][k] * x[keep[k]];
    x[keep[r]] = static_cast<double>(s / m[r][r]);
  }
  return x;
}

TEST(ZarvoLU, FullRankSystemIsExactlyTheLibraryDecompositionAndSolution) {
  // A fixed seed gives the same matrix in each run, which matters as the comparisons below allow
  // no rounding difference.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense a(6, std::vector<double>(6));
  for (auto& row : a)
    for (double& v : row) v = u(gen);
  const std::vector<double> b = {0.3, -1.2, 2.5, 0.0, 1.0, -0.7};

  Factors f = decompose(a);
  Matrix lib = toMatrix(a);
  Perm libP(gsl_permutation_alloc(6));
  int libSignum = 0;
  ASSERT_EQ(gsl_linalg_LU_decomp(lib.get(), libP.get(), &libSignum), GSL_SUCCESS);
  // gsl_linalg_LU_svx solves in place: the vector goes in as b and comes out as the solution.
  Vector libX = toVector(b);
  ASSERT_EQ(gsl_linalg_LU_svx(lib.get(), libP.get(), libX.get()), GSL_SUCCESS);

  // Equality to the last bit in factors, permutation, sign and solution. Without zero rows the
  // module must therefore choose the same pivots and do its arithmetic in the same order as the
  // library; being merely close is not enough.
  EXPECT_EQ(gsl_matrix_equal(f.lu.get(), lib.get()), 1);
  EXPECT_EQ(std::memcmp(f.p->data, libP->data, 6 * sizeof(size_t)), 0);
  EXPECT_EQ(f.signum, libSignum);
  EXPECT_EQ(solve(f, b), fromVector(libX.get()));
}

struct Case {
  const char* name;
  Dense a;
  std::vector<double> b;
  std::vector<double> x;
};

// Small systems with known answers, including singular reduced systems: the
// callers take Newton steps from these, so every entry must be finite.
TEST(ZarvoLU, DegenerateAndSingularSystems) {
  // Two of them traced. With the middle row and column zero, {2, 1} and {1, 3} with b = {3, 4}
  // remain, giving 1 and 1; the 9 is ignored. In the last case the reduced rows are {0, 0} and {1,
  // 0} with b = {3, 4}: the swap brings {1, 0} to the top, so x[0] = 4, and the unknown without a
  // pivot stays 0 although its equation asks for 3.
  const std::vector<Case> cases = {
      {"1x1", {{4.0}}, {2.0}, {0.5}},
      {"1x1 zero", {{0.0}}, {2.0}, {0.0}},
      {"all zero", Dense(3, std::vector<double>(3, 0.0)), {1.0, 2.0, 3.0}, {0.0, 0.0, 0.0}},
      {"middle row and column zero",
       {{2.0, 0.0, 1.0}, {0.0, 0.0, 0.0}, {1.0, 0.0, 3.0}}, {3.0, 9.0, 4.0}, {1.0, 0.0, 1.0}},
      {"first row zero", {{0.0, 0.0}, {3.0, 4.0}}, {5.0, 8.0}, {0.0, 2.0}},
      {"first row zero, zero diagonal", {{0.0, 0.0}, {3.0, 0.0}}, {5.0, 8.0}, {0.0, 0.0}},
      {"one row left, moved to the top", {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 2.0, 8.0}},
       {1.0, 1.0, 4.0}, {0.0, 0.0, 0.5}},
      // Rank-deficient without zero rows: the second variable is left at 0
      // and the consistent system is still met exactly.
      {"singular full system", {{1.0, 2.0}, {2.0, 4.0}}, {1.0, 2.0}, {1.0, 0.0}},
      {"singular block", {{1.0, 1.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 0.0, 0.0}}, {2.0, 2.0, 5.0},
       {2.0, 0.0, 0.0}},
      // The block row swapped to the top is zero within the block: its factor
      // row must still count as a row that is not all zero.
      {"singular block with pivoting", {{0.0, 0.0, 5.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
       {3.0, 4.0, 7.0}, {4.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Factors f = decompose(c.a);
    const std::vector<double> x = solve(f, c.b);
    // The sizes must agree before both vectors are read with one index.
    ASSERT_EQ(x.size(), c.x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_TRUE(std::isfinite(x[i])) << i;
      EXPECT_NEAR(x[i], c.x[i], 1e-15) << i;
    }
  }
}

// Every pattern of zero rows for N = 1..6 (and random patterns up to 9), with
// and without the matching columns zeroed: the solution is the reduced
// system's, 0 at each all-zero row, and the factors keep the all-zero rows last.
TEST(ZarvoLU, ZeroRowsInAnyPositionsSolveTheReducedSystem) {
  std::mt19937 gen(20240611);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int systems = 0;
  for (size_t N = 1; N <= 9; ++N) {
    // Up to N = 6 every subset of rows is used, 2^N of them. Beyond that 40 random subsets stand
    // for the rest.
    const unsigned patterns = N <= 6 ? (1u << N) : 40u;
    for (unsigned pat = 0; pat < patterns; ++pat) {
      // Bit i of the mask makes row i zero: mask 5 with N = 3 clears rows 0 and 2. The bitwise and
      // keeps only the N low bits of the random number.
      const unsigned mask = N <= 6 ? pat : static_cast<unsigned>(gen()) & ((1u << N) - 1);
      for (bool symmetricZeros : {false, true}) {
        Dense a(N, std::vector<double>(N));
        for (size_t i = 0; i < N; ++i)
          for (size_t j = 0; j < N; ++j) {
            const bool zeroRow = mask & (1u << i);
            // Without symmetric zeros the columns of zero rows keep their random entries, and the
            // solver has to leave them out by itself. With them, rows and columns vanish together.
            const bool zeroCol = symmetricZeros && (mask & (1u << j));
            a[i][j] = (zeroRow || zeroCol) ? 0.0 : u(gen);
          }
        // Counted from the finished matrix and not from the mask, so it is the size of the reduced
        // system whichever way the zeros arose.
        size_t n = 0;
        for (size_t i = 0; i < N; ++i) n += rowIsZero(a, i) ? 0 : 1;
        SCOPED_TRACE(::testing::Message() << "N=" << N << " mask=" << mask
                                          << " symmetric=" << symmetricZeros);

        Factors f = decompose(a);
        // The first n factor rows must each hold something and the others nothing. With fewer than
        // two rows left the layout of the factors is not examined, only the solution.
        for (size_t i = 0; i < N && n >= 2; ++i) {
          bool zero = true;
          for (size_t j = 0; j < N; ++j) zero = zero && gsl_matrix_get(f.lu.get(), i, j) == 0.0;
          EXPECT_EQ(zero, i >= n) << "factor row " << i;
        }
        // Several right-hand sides against the same factors.
        for (int rhs = 0; rhs < 2; ++rhs) {
          // Filled at the zero rows as well, where an equation 0 = b cannot hold; the solver must
          // ignore those entries and not let them reach x.
          std::vector<double> b(N);
          for (double& v : b) v = 4.0 * u(gen);
          const std::vector<double> x = solve(f, b);
          const std::vector<double> ref = referenceSolve(a, b);
          // The tolerance grows with the largest entry of the solution, because a nearly singular
          // random matrix gives large values with larger rounding errors. An entry of 50 allows
          // 5e-8; below 1 the bound stays at 1e-9.
          double scale = 1.0;
          for (double v : ref) scale = std::max(scale, std::fabs(v));
          for (size_t i = 0; i < N; ++i) {
            if (rowIsZero(a, i)) {
              // Exactly 0, with no tolerance, since this value is assigned and not computed.
              EXPECT_EQ(x[i], 0.0) << i;
              continue;
            }
            EXPECT_NEAR(x[i], ref[i], 1e-9 * scale) << i;
            // The equation of every row that is not all zero holds; the
            // columns of all-zero rows meet x = 0 there.
            double r = -b[i];
            for (size_t j = 0; j < N; ++j) r += a[i][j] * x[j];
            EXPECT_NEAR(r, 0.0, 1e-9 * scale) << "residual of row " << i;
          }
        }
        ++systems;
      }
    }
  }
  // Guards against loops that silently run too little. The count is 2 * (2 + 4 + 8 + 16 + 32 + 64)
  // = 252 for N up to 6 and 3 * 40 * 2 = 240 above, 492 together.
  EXPECT_GT(systems, 400);
}

TEST(ZarvoLU, RefinementImprovesAPerturbedSolutionAndSkipsTrivialSystems) {
  const Dense a = {{0.0, 0.0, 0.0, 0.0},
                   {0.3, 2.0, 0.0, -1.0},
                   {0.0, 0.0, 0.0, 0.0},
                   {1.0, 0.5, 7.0, 0.25}};
  const std::vector<double> b = {1.0, 2.0, 3.0, -1.0};
  // Rows and columns 1 and 3 remain: {2, -1} and {0.5, 0.25} with b = {2, -1}, whose solution is
  // -0.5 and -3. The entries 0.3, 1 and 7 stand in dropped columns and must not enter the
  // residual.
  const std::vector<double> ref = referenceSolve(a, b);
  Factors f = decompose(a);
  Matrix ga = toMatrix(a);
  Vector gb = toVector(b);
  std::vector<double> start = ref;
  // Only the two real unknowns are disturbed. One refinement has to bring errors of about 1e-3
  // below 1e-12, while entries 0 and 2 stay exactly 0.
  start[1] += 1e-3;
  start[3] -= 2e-3;
  Vector x = toVector(start);
  Vector work(gsl_vector_alloc(4));
  // Takes the original matrix besides its factors, as the residual is formed from the first and
  // the correction solved with the second.
  ASSERT_EQ(zarvo_LU_refine(ga.get(), f.lu.get(), f.p.get(), gb.get(), x.get(), work.get()),
            GSL_SUCCESS);
  const std::vector<double> refined = fromVector(x.get());
  EXPECT_NEAR(refined[1], ref[1], 1e-12);
  EXPECT_NEAR(refined[3], ref[3], 1e-12);
  EXPECT_EQ(refined[0], 0.0);
  EXPECT_EQ(refined[2], 0.0);

  // One row that is not all zero: nothing to refine, x untouched.
  const Dense single = {{0.0, 0.0}, {1.0, 3.0}};
  Factors fs = decompose(single);
  Matrix gs = toMatrix(single);
  Vector bs = toVector({1.0, 1.0});
  // Far from the solution, which is x[1] = 1/3. Any refinement would move it, so finding the same
  // values afterwards shows that none took place.
  Vector xs = toVector({0.25, -4.0});
  Vector ws(gsl_vector_alloc(2));
  EXPECT_EQ(zarvo_LU_refine(gs.get(), fs.lu.get(), fs.p.get(), bs.get(), xs.get(), ws.get()),
            GSL_SUCCESS);
  EXPECT_EQ(fromVector(xs.get()), (std::vector<double>{0.25, -4.0}));
}

// Captures what the module hands to the library's error function.
struct ErrorCapture {
  // Static because a GSL error handler is a plain function without a context argument. The values
  // outlive a single call and have to be cleared between cases.
  static inline std::string reason;
  static inline std::string file;
  static inline int code = 0;
  static void handler(const char* r, const char* f, int, int e) {
    reason = r;
    file = f;
    code = e;
  }
  // Installs the handler on construction and keeps the earlier one for the destructor. GSL's
  // default handler aborts the program, so the object must exist before the first call that fails;
  // this one returns, and the called function can go on to return its code.
  gsl_error_handler_t* previous = gsl_set_error_handler(&ErrorCapture::handler);
  ~ErrorCapture() { gsl_set_error_handler(previous); }
};

TEST(ZarvoLU, SizeErrorsAreReportedAndLeaveTheArgumentsAlone) {
  ErrorCapture capture;
  Matrix sq = toMatrix({{2.0, 1.0, 0.0}, {1.0, 3.0, 0.0}, {0.0, 0.0, 0.0}});
  // A second copy to compare with, so that a write to sq by a rejected call is noticed.
  Matrix sqCopy = toMatrix({{2.0, 1.0, 0.0}, {1.0, 3.0, 0.0}, {0.0, 0.0, 0.0}});
  Matrix rect(gsl_matrix_calloc(3, 2));
  Matrix sq2(gsl_matrix_calloc(2, 2));
  Perm p3(gsl_permutation_calloc(3));
  Perm p2(gsl_permutation_calloc(2));
  Vector v3 = toVector({1.0, 2.0, 3.0});
  Vector v2 = toVector({5.0, 6.0});
  Vector x3 = toVector({-1.0, -1.0, -1.0});
  Vector x2 = toVector({-1.0, -1.0});
  Vector w3(gsl_vector_calloc(3));
  Vector w2(gsl_vector_calloc(2));
  // A decomposition sets the sign to 1 or -1, so 42 can only survive if nothing was written.
  int signum = 42;

  // The call is a plain function pointer, which a lambda converts to only if it captures nothing.
  // The arguments therefore travel through the void pointer as an Args.
  struct ErrCase {
    const char* reason;
    int code;
    int (*call)(void*);
  };
  // Borrowed pointers only; the smart pointers above keep ownership and must outlive the calls.
  struct Args {
    gsl_matrix *sq, *rect, *sq2;
    gsl_permutation *p3, *p2;
    gsl_vector *v3, *v2, *x3, *x2, *w3, *w2;
    int* signum;
  } args{sq.get(), rect.get(), sq2.get(), p3.get(), p2.get(), v3.get(), v2.get(),
         x3.get(),  x2.get(),   w3.get(),  w2.get(), &signum};

  // Some cases break more than one size rule, and the expected reason then fixes the order of the
  // checks. Refining with the 2x2 matrix fits neither the 3x3 factors nor the b of length 3, and
  // the factors must be named first.
  const std::vector<ErrCase> cases = {
      {"LU decomposition requires square matrix", GSL_ENOTSQR,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_decomp(a->rect, a->p3, a->signum); }},
      {"permutation length must match matrix size", GSL_EBADLEN,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_decomp(a->sq, a->p2, a->signum); }},
      {"b size must match solution size", GSL_EBADLEN,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_solve(a->sq, a->p3, a->v2, a->x3); }},
      {"LU matrix must be square", GSL_ENOTSQR,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_svx(a->rect, a->p3, a->x3); }},
      {"permutation length must match matrix size", GSL_EBADLEN,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_svx(a->sq, a->p2, a->x3); }},
      {"matrix size must match solution/rhs size", GSL_EBADLEN,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_svx(a->sq, a->p3, a->x2); }},
      {"matrix size must match solution/rhs size", GSL_EBADLEN,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_solve(a->sq, a->p3, a->v2, a->x2); }},
      {"matrix a must be square", GSL_ENOTSQR,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_refine(a->rect, a->sq, a->p3, a->v3, a->x3, a->w3); }},
      {"LU matrix must be square", GSL_ENOTSQR,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_refine(a->sq, a->rect, a->p3, a->v3, a->x3, a->w3); }},
      {"LU matrix must be decomposition of a", GSL_ENOTSQR,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_refine(a->sq2, a->sq, a->p3, a->v3, a->x3, a->w3); }},
      {"permutation length must match matrix size", GSL_EBADLEN,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_refine(a->sq, a->sq, a->p2, a->v3, a->x3, a->w3); }},
      {"matrix size must match b size", GSL_EBADLEN,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_refine(a->sq, a->sq, a->p3, a->v2, a->x3, a->w3); }},
      {"matrix size must match solution size", GSL_EBADLEN,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_refine(a->sq, a->sq, a->p3, a->v3, a->x2, a->w3); }},
      {"matrix size must match workspace size", GSL_EBADLEN,
       [](void* v) { auto* a = static_cast<Args*>(v); return zarvo_LU_refine(a->sq, a->sq, a->p3, a->v3, a->x3, a->w2); }},
  };
  for (const ErrCase& c : cases) {
    SCOPED_TRACE(c.reason);
    // Neighbouring cases can expect the same reason and code, so without clearing, a call that
    // reported nothing could pass on the values left by the one before.
    ErrorCapture::reason.clear();
    ErrorCapture::code = 0;
    EXPECT_EQ(c.call(&args), c.code);
    EXPECT_EQ(ErrorCapture::reason, c.reason);
    EXPECT_EQ(ErrorCapture::code, c.code);
    EXPECT_NE(ErrorCapture::file.find("zarvo_linalg"), std::string::npos) << ErrorCapture::file;
    // All cases share these objects, so they are checked after each call: a write would otherwise
    // also spoil the cases that follow.
    EXPECT_EQ(gsl_matrix_equal(sq.get(), sqCopy.get()), 1);
    EXPECT_EQ(signum, 42);
    EXPECT_EQ(fromVector(x3.get()), (std::vector<double>{-1.0, -1.0, -1.0}));
    EXPECT_EQ(fromVector(x2.get()), (std::vector<double>{-1.0, -1.0}));
    EXPECT_EQ(fromVector(w3.get()), (std::vector<double>{0.0, 0.0, 0.0}));
  }

  // With the handler switched off the codes still come back.
  gsl_set_error_handler_off();
  EXPECT_EQ(zarvo_LU_decomp(rect.get(), p3.get(), &signum), GSL_ENOTSQR);
  EXPECT_EQ(zarvo_LU_svx(sq.get(), p2.get(), x3.get()), GSL_EBADLEN);
}

TEST(ZarvoLU, VersionText) { EXPECT_STRNE(zarvo_linalg_ver(), ""); }

}  // namespace
}  // namespace orv
