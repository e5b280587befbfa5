// Kalsilite: the values an independent evaluation pins (Hessian included),
// finite outputs over the whole admissible region with its edges, the linear
// terms at the end members, the wall at r1 -> 0, the site-based exclusion, the
// formula-unit admissibility tests, conversions and display, and the
// conformance kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "closed_form_fixture.h"
#include "phases/models/kalsilite.h"

namespace orv::test {
namespace {

constexpr double R = kGasConstant;

TEST(Kalsilite, RegisteredOnEveryTableWithItsOwnOperations) {
  expectRegisteredEverywhere("kalsilite", kalsiliteOps());
  expectMaskContract("kalsilite", {0.2, 0.1, 0.05});
}

TEST(Kalsilite, ValuesOfAnIndependentEvaluation) { expectPinnedValues("kalsilite"); }

// Every output is a finite number wherever test bit 16 admits r: at the
// vertices, on the faces r0 = 0, r1 = 0 and r2 = 0, with vc-nepheline at
// 0, 1e-20, 1e-17 (free vacancies below the clamps) and around 2^-26.
TEST(Kalsilite, EveryOutputIsFiniteOverTheAdmissibleRegionAndItsEdges) {
  int points = 0;
  for (double r0 : {0.0, 0.3, 0.75})
    for (double r1 : {0.0, 1e-20, 1e-17, 1e-9, 1.4901161193847656e-08, 3e-8, 0.2, 1.0})
      for (double r2 : {0.0, 0.1, 0.5, 1.0})
        for (double t : {900.0, 1700.0}) {
          Vec r = {r0, r1, r2};
          if (!testKal(16, t, 1.0, 0, 0, nullptr, nullptr, r.data(), nullptr)) continue;
          ++points;
          double g, h, s, v;
          Out dg(3), d2g(3, 3), d3g(3, 3, 3), ds(3), d2s(3, 3), a(4), mu(4), dadr(4, 3), dv(3);
          gmixKal(15, t, 1.0, r.data(), &g, dg.vec(), d2g.mat(), d3g.cube());
          hmixKal(0, t, 1.0, r.data(), &h);
          smixKal(7, t, 1.0, r.data(), &s, ds.vec(), d2s.mat());
          vmixKal(3, t, 1.0, r.data(), &v, dv.vec(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
          actKal(7, t, 1.0, r.data(), a.vec(), mu.vec(), dadr.mat());
          const std::string at = "r = (" + std::to_string(r0) + ", " + std::to_string(r1) + ", " + std::to_string(r2) + ")";
          for (double x : {g, h, s, v}) EXPECT_TRUE(std::isfinite(x)) << at;
          for (const Out* o : {&dg, &d2g, &d3g, &ds, &d2s, &a, &mu, &dadr})
            for (double x : o->values()) EXPECT_TRUE(std::isfinite(x)) << at;
          EXPECT_NEAR(g, h - t * s, 1e-9 * (std::fabs(h) + std::fabs(t * s))) << at;
        }
  EXPECT_GT(points, 50);
}

// Above r1 = 2^-26 the wall is 2^-26 / r1; below, its second-order Taylor
// polynomial there, 1 - d + d^2 with d = r1 / 2^-26 - 1 (3 J at r1 = 0). Its
// slope turns every step away from r1 = 0, and the activities stay finite
// down to r1 = 0, where vc-nepheline's vanishes.
TEST(Kalsilite, TheWallStaysFiniteAndPushesAwayFromNoVacancies) {
  const double t = 1200.0, r0 = 0.2, r2 = 0.1, wall = 1.4901161193847656e-08;
  // The wall is H less the quadratic's enthalpy (at 1 bar).
  auto quadratic = [&](double r1) {
    const double x0 = 1 - r0 - r1 - r2;
    return 32145.67 * x0 - 5648.4 * r0 + 14644 * r1 + 35184 * r2 + 29288 * r0 * x0 + 14646 * r1 * x0 +
           30334 * r0 * r1 + 14644 * r0 * r2;
  };
  struct Case {
    double r1, wall;
  };
  auto taylor = [&](double r1) {
    const double d = r1 / wall - 1.0;
    return 1.0 - d + d * d;
  };
  for (const Case& c : {Case{1e-6, wall / 1e-6}, Case{0.3, wall / 0.3}, Case{wall, 1.0}, Case{1e-12, taylor(1e-12)},
                        Case{0.0, 3.0}}) {
    Vec r = {r0, c.r1, r2};
    double h = 0.0, g = 0.0, s = 0.0;
    Vec dg(3);
    hmixKal(0, t, 1.0, r.data(), &h);
    gmixKal(3, t, 1.0, r.data(), &g, dg.data(), nullptr, nullptr);
    smixKal(1, t, 1.0, r.data(), &s, nullptr, nullptr);
    EXPECT_NEAR(h - quadratic(c.r1), c.wall, 1e-9 * std::fabs(h)) << c.r1;
    EXPECT_NEAR(g, h - t * s, 1e-9 * std::fabs(h)) << c.r1;
    if (c.r1 <= wall) EXPECT_LT(dg[1], -6.7e7) << c.r1;  // -2^26 from the wall alone
    Vec a(4);
    actKal(1, t, 1.0, r.data(), a.data(), nullptr, nullptr);
    for (double x : a) EXPECT_TRUE(std::isfinite(x)) << c.r1;
    if (c.r1 <= wall) EXPECT_EQ(a[2], 0.0) << c.r1;
    EXPECT_GT(a[0], 0.0) << c.r1;
  }
}

// Below r1 = 2^-26 the wall goes on as its second-order Taylor polynomial
// there: each derivative of G that gmix returns is the slope of the output
// below it (central differences), on both sides of 2^-26.
TEST(Kalsilite, TheWallsDerivativesAreThoseOfItsValue) {
  const double wall = 1.4901161193847656e-08, t = 1200.0;
  for (double r1 : {0.25 * wall, 0.75 * wall, 2.0 * wall}) {
    const double h = r1 / 4096.0;
    struct Values {
      double g, d1, d2, d3;
    };
    auto at = [&](double x) {
      Vec r = {0.2, x, 0.1};
      Out dg(3), d2g(3, 3), d3g(3, 3, 3);
      Values v{};
      gmixKal(15, t, 1.0, r.data(), &v.g, dg.vec(), d2g.mat(), d3g.cube());
      v.d1 = dg[1];
      v.d2 = d2g.mat()[1][1];
      v.d3 = d3g.cube()[1][1][1];
      return v;
    };
    const Values c = at(r1), plus = at(r1 + h), minus = at(r1 - h);
    EXPECT_NEAR(c.d1, (plus.g - minus.g) / (2 * h), 1e-6 * std::fabs(c.d1)) << r1;
    EXPECT_NEAR(c.d2, (plus.d1 - minus.d1) / (2 * h), 1e-6 * std::fabs(c.d2)) << r1;
    EXPECT_NEAR(c.d3, (plus.d2 - minus.d2) / (2 * h), 1e-5 * std::fabs(c.d3)) << r1;
  }
}

// G carries the linear terms of its quadratic, so it is not zero at the end
// members: there it is the end member's own term (plus the wall where there
// are no vacancies, and floor terms).
TEST(Kalsilite, EndMembersCarryTheirOwnTerms) {
  for (double t : {900.0, 1500.0})
    for (double p : {1.0, 20000.0}) {
      struct Case {
        Vec r;
        double g;
      };
      // Without vc-nepheline the wall is 3 J, its Taylor polynomial at r1 = 0.
      const Case cases[] = {
          {{0, 0, 0}, 32145.67 - 10.46 * t + 3.0},
          {{1, 0, 0}, -5648.4 - 0.04 * (p - 1.0) + 3.0},
          {{0, 0, 1}, 35184.0 + 23.0465 * t + 4.0 * R * t * (0.5 * std::log(0.5) + 0.25 * std::log(0.25)) + 3.0},
      };
      for (const Case& c : cases) {
        Vec r = c.r;
        double g = 0.0;
        gmixKal(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
        EXPECT_NEAR(g, c.g, 1e-6) << r[0] << r[1] << r[2] << " T " << t;
      }
    }
  // Activities above one.
  Vec r = {0.05, 0.1, 0.8}, a(4);
  actKal(1, 1200.0, 1.0, r.data(), a.data(), nullptr, nullptr);
  EXPECT_GT(a[3], 1.0);
}

TEST(Kalsilite, ExclusionBySiteMeasure) {
  struct Case {
    Vec r;
    bool excluded[4];
  };
  const Case cases[] = {{{0.04, 0.01, 0.02}, {false, true, true, true}},
                        {{0.3, 0.04, 0.2}, {false, false, true, false}},
                        {{0.3, 0.2, 0.04}, {false, false, false, true}},
                        {{0.74, 0.96, 0.0}, {true, false, false, true}}};
  for (const Case& c : cases) {
    Vec r = c.r;
    Out a(4), mu(4), dadr(4, 3);
    actKal(15, 1200.0, 1000.0, r.data(), a.vec(), mu.vec(), dadr.mat());
    for (int i = 0; i < 4; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      bool zero = a[ui] == 0.0 && mu[ui] == 0.0;
      for (int k = 0; k < 3; ++k) zero = zero && dadr.mat()[i][k] == 0.0;
      EXPECT_EQ(zero, c.excluded[i]) << c.r[0] << " " << c.r[1] << " " << c.r[2] << " [" << i << "]";
    }
  }
}

TEST(Kalsilite, AdmissibleRegions) {
  for (auto [r, ok] : {std::pair{Vec{0, 0, 0}, 1}, std::pair{Vec{1, 0, 0}, 1}, std::pair{Vec{0, 1, 0}, 1},
                       std::pair{Vec{0, 0, 1}, 1}, std::pair{Vec{0.5, 1, 0}, 1}, std::pair{Vec{0.2, 0.5, 0.6}, 0},
                       std::pair{Vec{0.8, 0, 0.5}, 0}, std::pair{Vec{NAN, 0, 0}, 0}}) {
    EXPECT_EQ(testKal(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), ok) << r[0] << " " << r[1] << " " << r[2];
  }
  for (auto [m, ok] : {std::pair{Vec{1, 0, 0, 0}, 1}, std::pair{Vec{0, 1, 0, 0}, 1}, std::pair{Vec{0, 0, 1, 0}, 1},
                       std::pair{Vec{0, 0, 0, 1}, 1}, std::pair{Vec{-0.2, 0, 0.2, 0}, 1},
                       std::pair{Vec{-0.1, 0, 0.2, 0}, 0}, std::pair{Vec{0.5, 0.5, -0.01, 0}, 0},
                       std::pair{Vec{-1, 0, 0, 0}, 0}, std::pair{Vec{NAN, 1, 0, 0}, 0}}) {
    EXPECT_EQ(testKal(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), ok)
        << m[0] << " " << m[1] << " " << m[2] << " " << m[3];
  }
  const RowStrings row = rowStrings("kalsilite");
  std::vector<const char*> names = row.names, formulas = row.formulas;
  Vec r = {0.2, 0.1, 0.1}, m = {1, 1, 1, 1};
  int result = 1;
  EXPECT_EQ(captured([&] { result = testKal(63, 0, 0, 4, 2, names.data(), formulas.data(), r.data(), m.data()); }),
            "<<kalsilite>> Wrong number of indep variables!\n");
  EXPECT_EQ(result, 0);
}

TEST(Kalsilite, Conversions) {
  Vec e(kElementCount, 0.0), m(4);
  e[11] = 3.0;
  e[19] = 0.4;
  e[20] = 0.1;
  e[13] = 3.9;
  e[14] = 4.1;
  conKal(1, 2, 0, 0, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const double want[4] = {0.4, 0.1, 0.4, 0.1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(m[static_cast<std::size_t>(i)], want[i], 1e-15);
  Vec r = {0.1, 0.3, 0.1};
  Out x(4), dxdr(4, 3);
  EXPECT_EQ(captured([&] { conKal(4, 74, 0, 0, nullptr, nullptr, r.data(), x.vec(), nullptr, nullptr, dxdr.mat(), nullptr); }),
            "Illegal call to conKal with inpMask = 4 and outMask = 112\n");
  const double wantX[4] = {0.5, 0.1, 0.3, 0.1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[static_cast<std::size_t>(i)], wantX[i], 1e-15);
  const double wantD[4][3] = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dxdr.mat()[i][k], wantD[i][k]);
  // r from moles: the last three fractions.
  Vec mm = {0.5, 0.1, 0.3, 0.1}, rr(3);
  conKal(2, 4, 0, 0, nullptr, mm.data(), rr.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(rr[0], 0.1, 1e-15);
  EXPECT_NEAR(rr[1], 0.3, 1e-15);
  EXPECT_NEAR(rr[2], 0.1, 1e-15);
}

TEST(Kalsilite, StructuralFormula) {
  struct Case {
    Vec r;
    const char* text;
  };
  for (const Case& c : {Case{{0.3, 0.2, 0.1}, "kals Na2.40K1.20Ca0.10[]0.30Al3.80Si4.20O16"},
                        Case{{0, 0, 0}, "kals Na4.00K0.00Ca0.00[]0.00Al4.00Si4.00O16"}}) {
    Vec r = c.r;
    char* text = nullptr;
    dispKal(1, 1000, 1, r.data(), &text);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }
}

TEST(Kalsilite, Conformance) {
  const PhaseUnderTest ph = closedFormPhase("kalsilite");
  // Mole fractions of na-, k-, vc- and ca-nepheline, vc-nepheline present
  // throughout (free vacancies); the last point has x0 < 0.
  const std::vector<Vec> interior = {{0.65, 0.2, 0.1, 0.05}, {0.1, 0.5, 0.3, 0.1},   {0.63, 0.05, 0.02, 0.3},
                                     {0.25, 0.25, 0.25, 0.25}, {0.4, 0.3, 0.29, 0.01}, {-0.1, 0.55, 0.5, 0.05}};
  expectConformance(ph, nearJoinsAndInterior(ph, interior), {900.0, 1300.0, 1700.0}, {1.0, 15000.0, 30000.0});
  for (double t : {900.0, 1700.0}) expectJoinsAreLimits("kalsilite", t, 1000.0);
}

}  // namespace
}  // namespace orv::test
