// The projection's reflections against the general Householder routines:
// the same matrices to the bit, zero sums, signed zeros and non-finite
// entries among them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "core/numerical.h"
#include "engine/engine_state.h"
#include "engine/projection_reflections.h"

namespace orv {
namespace {

// A NaN matches any NaN: where two NaNs meet, which one an operation keeps
// (its sign and payload) is left open, and a compiler may order the operands
// of a sum or a product either way.
bool sameBits(const RowMatrix& a, const RowMatrix& b, int rows, int cols) {
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      if (std::isnan(a[i][j]) && std::isnan(b[i][j])) continue;
      if (std::memcmp(&a[i][j], &b[i][j], sizeof(double)) != 0) return false;
    }
  return true;
}

// m constraint rows over n variables, made into reflections as the engine
// makes them; and an n x n matrix with some zero columns and rows, -0s and,
// when asked, an infinity and a NaN.
struct Case {
  int m, n;
  bool nonFinite;
};

void PrintTo(const Case& k, std::ostream* os) {
  *os << k.m << " x " << k.n << (k.nonFinite ? ", non-finite entries" : "");
}

class ProjectionReflections : public ::testing::TestWithParam<Case> {};

TEST_P(ProjectionReflections, AgreeWithTheGeneralRoutinesToTheBit) {
  const Case k = GetParam();
  std::mt19937 gen(1234u + static_cast<unsigned>(k.m * 100 + k.n));
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    RowMatrix C(k.m, k.n), ref(k.n, k.n), got(k.n, k.n);
    std::vector<double> h(static_cast<std::size_t>(k.m));
    for (int i = 0; i < k.m; ++i)
      for (int j = 0; j < k.n; ++j) C[i][j] = (j + trial) % 5 == 0 ? 0.0 : d(gen);
    for (int i = 0; i < k.m; ++i)
      householderRowRow(1, i, i + 1, k.n - 1, C.ptrs(), i, &h[static_cast<std::size_t>(i)], C.ptrs(), i + 1, k.m - 1);
    for (int i = 0; i < k.n; ++i)
      for (int j = 0; j < k.n; ++j) {
        const bool zero = (i + trial) % 7 == 0 || (j + 2 * trial) % 6 == 0;
        ref[i][j] = got[i][j] = zero ? ((i + j) % 2 == 0 ? 0.0 : -0.0) : d(gen) * std::pow(10.0, (i * j) % 9 - 4);
      }
    if (k.nonFinite) {
      ref[k.n / 2][1] = got[k.n / 2][1] = std::numeric_limits<double>::infinity();
      ref[k.n - 1][k.n / 3] = got[k.n - 1][k.n / 3] = std::numeric_limits<double>::quiet_NaN();
    }
    std::vector<double> work;
    for (int i = 0; i < k.m; ++i) {
      householderRowCol(2, i, i + 1, k.n - 1, C.ptrs(), i, &h[static_cast<std::size_t>(i)], ref.ptrs(), 0, k.n - 1);
      reflectColumns(i, k.n - 1, C[i], h[static_cast<std::size_t>(i)], got.ptrs(), 0, k.n - 1, work);
    }
    ASSERT_TRUE(sameBits(ref, got, k.n, k.n)) << "columns, trial " << trial;
    for (int i = 0; i < k.m; ++i) {
      householderRowRow(2, i, i + 1, k.n - 1, C.ptrs(), i, &h[static_cast<std::size_t>(i)], ref.ptrs(), k.m, k.n - 1);
      reflectRows(i, k.n - 1, C[i], h[static_cast<std::size_t>(i)], got.ptrs(), k.m, k.n - 1);
    }
    ASSERT_TRUE(sameBits(ref, got, k.n, k.n)) << "rows, trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ProjectionReflections,
                         ::testing::Values(Case{1, 2, false}, Case{5, 12, false}, Case{14, 41, false},
                                           Case{12, 12, false}, Case{6, 20, true}));

}  // namespace
}  // namespace orv
