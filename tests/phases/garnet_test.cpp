// Garnet: the values an independent evaluation pins, the volume terms counted
// from zero pressure, floors and exclusion, conversions, checks and display,
// and the conformance kit from 1 bar to 40 kbar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "closed_form_fixture.h"
#include "phases/models/garnet.h"

namespace orv::test {
namespace {

TEST(Garnet, RegisteredOnEveryTableWithItsOwnOperations) {
  expectRegisteredEverywhere("garnet", garnetOps());
  expectMaskContract("garnet", {0.3, 0.5});
}

TEST(Garnet, ValuesOfAnIndependentEvaluation) { expectPinnedValues("garnet"); }

// W = W_H - T W_S + P W_V with P itself: at 1 bar the volume terms still add
// W_V times one bar to G and H, and H - P V does not depend on P.
TEST(Garnet, VolumeTermsCountFromZeroPressure) {
  Vec r = {0.3, 0.5};
  const double xa = 0.3, xg = 0.5, xp = 0.2;
  const double wh = 3720.0 * xa * xp * (xa + xg / 2) + 230.0 * xa * xp * (xp + xg / 2) +
                    2620.0 * xa * xg * (xa + xp / 2) + 20320.0 * xa * xg * (xg + xp / 2) +
                    69200.0 * xg * xp * (xp + xa / 2) + 21560.0 * xg * xp * (xg + xa / 2);
  double v = 0.0;
  vmixGrn(1, 1000.0, 1.0, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr);
  EXPECT_GT(v, 0.0);
  for (double p : {1.0, 20000.0, 40000.0}) {
    double h = 0.0;
    hmixGrn(0, 1000.0, p, r.data(), &h);
    EXPECT_NEAR(h - p * v, wh, 1e-9 * wh) << p;
  }
}

TEST(Garnet, AbsentAlmandineIsFlooredAndExcluded) {
  Vec r = {0.0, 0.4};
  double g;
  Out dg(2), d2g(2, 2), d3g(2, 2, 2), a(3), mu(3), dadr(3, 2);
  gmixGrn(15, 1300.0, 20000.0, r.data(), &g, dg.vec(), d2g.mat(), d3g.cube());
  actGrn(7, 1300.0, 20000.0, r.data(), a.vec(), mu.vec(), dadr.mat());
  EXPECT_TRUE(std::isfinite(g));
  for (const Out* o : {&dg, &d2g, &d3g, &a, &mu, &dadr})
    for (double x : o->values()) EXPECT_TRUE(std::isfinite(x));
  // The ideal part is 3 R T ln DBL_EPSILON, the 3R of three cations (-1.17 MJ
  // at 1300 K), while the activity takes R T alone.
  EXPECT_LT(mu[0], -1.1e6);
  EXPECT_NEAR(std::log(a[1]), mu[1] / (kGasConstant * 1300.0), 1e-12);
  actGrn(15, 1300.0, 20000.0, r.data(), a.vec(), mu.vec(), dadr.mat());
  EXPECT_EQ(a[0], 0.0);
  EXPECT_EQ(mu[0], 0.0);
  EXPECT_EQ(dadr.mat()[0][0], 0.0);
  EXPECT_EQ(dadr.mat()[0][1], 0.0);
  for (auto [rr, excluded] : {std::pair{Vec{0.0499999999, 0.5}, true}, std::pair{Vec{0.05, 0.5}, false}}) {
    actGrn(9, 1300.0, 1.0, rr.data(), a.vec(), nullptr, nullptr);
    EXPECT_EQ(a[0] == 0.0, excluded) << rr[0];
  }
}

TEST(Garnet, Conversions) {
  Vec e(kElementCount, 0.0), m(3);
  e[26] = 0.9;
  e[20] = 0.5;
  e[12] = 0.6;
  conGrn(1, 2, 0, 0, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(m[0], 0.3, 1e-15);
  EXPECT_NEAR(m[1], 0.5 / 3.0, 1e-15);
  EXPECT_NEAR(m[2], 0.2, 1e-15);
  Vec mm = {0.6, 1.0, 0.4};
  Out r(2), dm(2, 3);
  conGrn(2, 4 | 16, 0, 0, nullptr, mm.data(), r.vec(), nullptr, dm.mat(), nullptr, nullptr, nullptr);
  EXPECT_NEAR(r[0], 0.3, 1e-15);
  EXPECT_NEAR(r[1], 0.5, 1e-15);
  const double want[2][3] = {{0.35, -0.15, -0.15}, {-0.25, 0.25, -0.25}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(dm.mat()[i][j], want[i][j], 1e-15);
  // From r, pyrope is not snapped to zero.
  Vec rr = {0.3, 0.7 + 1e-9}, x(3);
  conGrn(4, 8, 0, 0, nullptr, nullptr, rr.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(x[2], -1e-9, 1e-15);
  EXPECT_EQ(captured([&] { conGrn(4, 8 | 16, 0, 0, nullptr, nullptr, rr.data(), x.data(), nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conGrn with inpMask = 4 and outMask = 30\n");
}

TEST(Garnet, ChecksAndDisplay) {
  RowStrings row = rowStrings("garnet");
  row.formulas[2] = "Mg3Al2Si3O11";
  EXPECT_EQ(captured([&] { testGrn(15, 0, 0, 3, 2, row.names.data(), row.formulas.data(), nullptr, nullptr); }),
            "<<garnet>> Component[2] should have formula Mg3Al2Si3O12 not Mg3Al2Si3O11.\n");
  for (auto [r, ok] : {std::pair{Vec{0, 1}, 1}, std::pair{Vec{1, 0}, 1}, std::pair{Vec{0.6, 0.5}, 0},
                       std::pair{Vec{-1e-300, 0.2}, 0}}) {
    EXPECT_EQ(testGrn(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), ok);
  }
  struct Case {
    Vec r;
    const char* text;
  };
  for (const Case& c : {Case{{0.3, 0.5}, "(Ca0.50Fe''0.30Mg0.20)3Al2Si3O12"},
                        Case{{0, 0}, "(Ca0.00Fe''0.00Mg1.00)3Al2Si3O12"}}) {
    Vec r = c.r;
    char* text = nullptr;
    dispGrn(1, 1000, 1, r.data(), &text);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }
}

TEST(Garnet, ConformanceFromOneBarToFortyKilobars) {
  const PhaseUnderTest ph = closedFormPhase("garnet");
  const std::vector<Vec> interior = {{0.5, 0.2, 0.3}, {0.2, 0.1, 0.7}, {0.15, 0.45, 0.4}, {0.7, 0.25, 0.05}};
  expectConformance(ph, nearJoinsAndInterior(ph, interior), {900.0, 1300.0, 1700.0},
                    {1.0, 15000.0, 20000.0, 30000.0, 40000.0});
  for (double t : {900.0, 1700.0})
    for (double p : {1.0, 40000.0}) {
      const auto f = checkEndMembers(ph, t, p);
      EXPECT_TRUE(f.empty()) << describeFailures(f);
      expectJoinsAreLimits("garnet", t, p);
    }
}

}  // namespace
}  // namespace orv::test
