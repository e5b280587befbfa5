// The step along the magnitudes of the curvatures, which the engine takes
// below the solidus after a solid's addition where the reduced Hessian is not
// positive definite, against the step written out from known eigenpairs.
// Without the magnitudes, the step along a negative curvature is scaled by
// the floor instead (a run of the example rhyolite at 5 kbar and 700 to
// 750 C then ends with sphene in place of plagioclase, or the reverse).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/absolute_curvature.h"

namespace orv {
namespace {

constexpr double kFloor = 1.4901161193847656e-8;

// V: the rotation by a about axis 3, then by b about axis 1 (columns are the
// eigenvectors); E = V diag(lambda) V^T.
struct Eigenpairs {
  double v[3][3];
  double lambda[3];
};
Eigenpairs rotated(double a, double b, double l0, double l1, double l2) {
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  const double rz[3][3] = {{ca, -sa, 0.0}, {sa, ca, 0.0}, {0.0, 0.0, 1.0}};
  const double rx[3][3] = {{1.0, 0.0, 0.0}, {0.0, cb, -sb}, {0.0, sb, cb}};
  Eigenpairs p{{}, {l0, l1, l2}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      p.v[i][j] = 0.0;
      for (int k = 0; k < 3; ++k) p.v[i][j] += rx[i][k] * rz[k][j];
    }
  return p;
}
std::vector<double> matrixOf(const Eigenpairs& p) {
  std::vector<double> e(9, 0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) e[static_cast<std::size_t>(3 * i + j)] += p.v[i][k] * p.lambda[k] * p.v[j][k];
  return e;
}
// sum_k v_k (v_k . r) / d_k.
std::vector<double> spectralStep(const Eigenpairs& p, const double* r, const double* d) {
  std::vector<double> s(3, 0.0);
  for (int k = 0; k < 3; ++k) {
    double c = 0.0;
    for (int i = 0; i < 3; ++i) c += p.v[i][k] * r[i];
    for (int i = 0; i < 3; ++i) s[static_cast<std::size_t>(i)] += p.v[i][k] * c / d[k];
  }
  return s;
}

TEST(AbsoluteCurvature, NewtonWherePositiveAndDescentAlongEveryNegativeCurvature) {
  const double r[3] = {0.7, -1.3, 2.1};
  struct Case {
    double l0, l1, l2;
  };
  for (const Case c : {Case{3.0, 0.5, 8.0}, Case{3.0, -2.0, 0.5}, Case{-4.0, -0.25, 6.0}}) {
    SCOPED_TRACE(testing::Message() << c.l0 << " " << c.l1 << " " << c.l2);
    const Eigenpairs p = rotated(0.4, 1.1, c.l0, c.l1, c.l2);
    const std::vector<double> e = matrixOf(p);
    std::vector<double> s(3);
    ASSERT_TRUE(stepAlongAbsoluteCurvatures(3, e.data(), r, kFloor, s.data()));
    const double magnitudes[3] = {std::fabs(c.l0), std::fabs(c.l1), std::fabs(c.l2)};
    const std::vector<double> expected = spectralStep(p, r, magnitudes);
    double rs = 0.0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(s[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1e-12) << i;
      rs += r[i] * s[static_cast<std::size_t>(i)];
    }
    EXPECT_GT(rs, 0.0);  // a descent
    if (c.l0 > 0.0 && c.l1 > 0.0 && c.l2 > 0.0)
      for (int i = 0; i < 3; ++i) {  // the Newton step: E s = r
        double es = 0.0;
        for (int j = 0; j < 3; ++j) es += e[static_cast<std::size_t>(3 * i + j)] * s[static_cast<std::size_t>(j)];
        EXPECT_NEAR(es, r[i], 1e-12) << i;
      }
  }
}

// A direction without curvature takes the floor's share of the largest one;
// a zero matrix has no step.
TEST(AbsoluteCurvature, AFlatDirectionIsBoundedAndAZeroMatrixHasNoStep) {
  const double r[3] = {1.0, 2.0, -0.5};
  const Eigenpairs p = rotated(0.9, -0.3, 4.0, 0.0, -1.0);
  const std::vector<double> e = matrixOf(p);
  std::vector<double> s(3);
  ASSERT_TRUE(stepAlongAbsoluteCurvatures(3, e.data(), r, 1e-3, s.data()));
  const double d[3] = {4.0, 4e-3, 1.0};
  const std::vector<double> expected = spectralStep(p, r, d);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1e-9) << i;
  const std::vector<double> zero(9, 0.0);
  std::vector<double> untouched = {5.0, 6.0, 7.0};
  EXPECT_FALSE(stepAlongAbsoluteCurvatures(3, zero.data(), r, kFloor, untouched.data()));
  EXPECT_EQ(untouched, (std::vector<double>{5.0, 6.0, 7.0}));
}

}  // namespace
}  // namespace orv
