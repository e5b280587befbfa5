// Orthorhombic oxide: conversions, table test and display with their quoted
// values; the ordering of the solution (feasible, a true minimum at low
// temperature too) and of the pure end members (bounded solves at every
// temperature, the solution itself at each vertex); values pinned against the
// independent evaluation in ordered_phases_reference.py; and the conformance kit.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/constants.h"
#include "ordered_phase_fixture.h"
#include "phases/models/ortho_oxide.h"

namespace orv::test {
namespace {

constexpr double R = kGasConstant;

PhaseUnderTest oxidePhase() { return orderedPhase("ortho-oxide", orthoOxideOrderingProbe()); }

// Solves the ordering at 1 bar. Mask 1 asks for s alone, so the pointers of the derivative outputs
// may be null.
Vec orderingState(double t, Vec r) {
  Vec s(3);
  orthoOxideOrderingProbe().order(1, t, 1.0, r.data(), s.data(), nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr);
  return s;
}

// The eight site fractions, linear in r and s: the first four add up to 1, and so do the last
// four, whatever r and s are. With r = {0.3, 0.2} and s = {0.7, 0, 0} they are 0.1, 0.15, 0.15,
// 0.6 and 0.05, 0.075, 0.675, 0.2. Nothing is clipped, so an infeasible s shows up as a negative
// entry.
Vec rawSites(const Vec& r, const Vec& s) {
  return {(r[1] + s[2]) / 2, (r[0] + s[1]) / 2, (1 - s[0] - s[1] - s[2]) / 2, (1 - r[0] - r[1] + s[0]) / 2,
          (r[1] - s[2]) / 4, (r[0] - s[1]) / 4, (1 + 2 * r[0] + 2 * r[1] + s[0] + s[1] + s[2]) / 4,
          (3 - 3 * r[0] - 3 * r[1] - s[0]) / 4};
}

// Handed to expectConformance, which shortens its steps by this value. Zero entries of absent end
// members are skipped: at r = {0, 0} four of the eight vanish, and counting them would reduce the
// edges to the finiteness check. The pressure is ignored because the ordering is solved at 1 bar.
double smallestFraction(double t, double, const Vec& r) {
  double f = 1.0;
  for (double v : rawSites(r, orderingState(t, r)))
    if (v > 0.0) f = std::min(f, v);
  return f;
}

TEST(OrthoOxide, ValuesAgainstTheIndependentEvaluation) {
  struct Case {
    double t;
    Vec r, s;
    double g, mu[3];
  };
  // The pinned numbers are tied together: g is the sum of x_i mu_i with x = {1 - r0 - r1, r0, r1}.
  // For the first case 0.5, 0.3 and 0.2 times the three mu give -1612.80 - 3972.19 - 1449.20 =
  // -7034.18.
  for (const Case& c :
       {Case{1200.0, {0.3, 0.2}, {0.7058073383130017, -0.0011335456299872441, -0.0007315207058367313},
             -7034.1838537618805, {-3225.5936544851797, -13240.619743529463, -7246.005517302257}},
        Case{1500.0, {0.1, 0.6}, {0.394522742653228, 0.006543920137525228, 0.04475084373924244},
             -8174.836598523938, {-5265.474283262472, -31139.832185689986, -5802.018491626996}}}) {
    const Vec s = orderingState(c.t, c.r);
    for (std::size_t l = 0; l < 3; ++l) EXPECT_NEAR(s[l], c.s[l], 1e-12) << l;
    Vec r = c.r;
    double g = 0.0, a[3], mu[3];
    gmixOox(1, c.t, 1.0, r.data(), &g, nullptr, nullptr, nullptr);
    actOox(1 | 2, c.t, 1.0, r.data(), a, mu, nullptr);
    EXPECT_NEAR(g, c.g, pinned(c.g)) << at(c.t, 1, c.r);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(mu[i], c.mu[i], pinned(c.mu[i])) << at(c.t, 1, c.r) << " " << i;
      // The activity is compared with the pinned mu, not the computed one, so an error common to a
      // and mu would still show.
      EXPECT_NEAR(a[i], std::exp(c.mu[i] / (R * c.t)), 1e-12 * a[i]) << i;
    }
  }
  struct Pure {
    double t;
    Vec s, g;
  };
  for (const Pure& c : {Pure{1000.0, {0.9345244765319578, 0.4910295477995555, 0.4910295477995555},
                             {-11805.299098992193, -4316.283664808677, -4316.283664808677}},
                        Pure{1500.0, {0.8237938456487948, 0.22146678762658706, 0.22146678762658706},
                             {-18489.93171713333, -10639.51548998923, -10639.51548998923}}}) {
    Vec s(3), g(3);
    orthoOxidePureProbe().pureOrder(1, c.t, 1, s.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    orthoOxidePureProbe().properties(c.t, 1, g.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(s[i], c.s[i], 1e-12) << i;
      EXPECT_NEAR(g[i], c.g[i], pinned(c.g[i])) << i;
    }
  }
}

// Each pure end member is the solution at its vertex, at its own ordering, so
// the mixing properties vanish at every vertex; ferropseudobrookite and
// karrooite order there with Ti on both sites.
TEST(OrthoOxide, EveryVertexIsItsOwnReference) {
  for (double t : {700.0, 1000.0, 1500.0}) {
    Vec pure(3);
    orthoOxidePureProbe().pureOrder(1, t, 1, pure.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    for (std::size_t i = 0; i < 3; ++i) {
      // i = 0, 1, 2 gives r = {0, 0}, {1, 0}, {0, 1}. The comparisons that follow are exact: the
      // solution has to reproduce the pure solve bit for bit at its vertex.
      Vec r = {i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0};
      EXPECT_EQ(orderingState(t, r)[i], pure[i]);
      double g = 1.0, h = 1.0, s = 1.0, cp = 1.0, a[3], mu[3];
      gmixOox(1, t, 1, r.data(), &g, nullptr, nullptr, nullptr);
      hmixOox(0, t, 1, r.data(), &h);
      smixOox(1, t, 1, r.data(), &s, nullptr, nullptr);
      cpmixOox(1, t, 1, r.data(), &cp, nullptr, nullptr);
      actOox(3, t, 1, r.data(), a, mu, nullptr);
      EXPECT_EQ(g, 0.0);
      EXPECT_EQ(h, 0.0);
      EXPECT_EQ(s, 0.0);
      EXPECT_EQ(cp, 0.0);
      EXPECT_EQ(a[i], 1.0);
    }
  }
}

// Three times 100 steps at most, at every whole kelvin from 300 to 3000 K,
// each ending where its slope vanishes strictly inside (-1, 1).
TEST(OrthoOxide, PureSolvesAreBoundedAtEveryTemperature) {
  const ordered::ModelProbe& pure = orthoOxidePureProbe();
  int most = 0;
  for (int t = 300; t <= 3000; ++t) {
    Vec s(3);
    pure.pureOrder(1, t, 1.0, s.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pure.pureConverged()) << t;
    most = std::max(most, pure.pureIterations());
    const double rt = R * t;
    for (std::size_t i = 0; i < 3; ++i) {
      const double v = s[i];
      ASSERT_GT(v, -1.0);
      ASSERT_LT(v, 1.0);
      // dG/ds of G = 12500 - 11000 s - 1500 s^2 + R T [c1 ln c1 + t1 ln t1 + 2 c2 ln c2 + 2 t2 ln t2].
      const double c2 = i == 0 ? (3 - v) / 4 : (1 - v) / 4, t2 = i == 0 ? (1 + v) / 4 : (3 + v) / 4;
      // c1 = (1 + v)/2 and t1 = (1 - v)/2 share one site, c2 and t2 the other; the 2 in front of
      // the second site's terms cancels against its quarters, so all four logarithms carry the
      // factor 0.5. At 1000 K and v = 0.93452 the energy part is about -13804 and the logarithms
      // return about +13804.
      const double slope = -11000 - 3000 * v +
                           0.5 * rt * (std::log((1 + v) / 2) - std::log((1 - v) / 2) - std::log(c2) + std::log(t2));
      // The tolerance follows the size of the terms that cancel: at 1000 K it is about 0.002 J.
      ASSERT_LT(std::fabs(slope), 1e-7 * (rt + 11000)) << t << " " << i;
    }
  }
  EXPECT_LE(most, 30);
}

TEST(OrthoOxide, OrderingIsFeasibleAndTheTrueMinimum) {
  const OrderingProbe& probe = orthoOxideOrderingProbe();
  for (const Vec& r : {Vec{0, 0}, Vec{0.1, 0.1}, Vec{0.3, 0.2}, Vec{0.5, 0.45}, Vec{0.02, 0.9}, Vec{0.8, 0.05}})
    for (double t : {500.0, 700.0, 800.0, 1200.0, 1800.0}) {
      const Vec s = orderingState(t, r);
      for (double v : rawSites(r, s)) EXPECT_GE(v, 0.0) << at(t, 1, r);
      expectTrueMinimum(probe, t, 1, r);
    }
  // Below 962 K G need not be convex in s: a scan of the whole feasible box.
  for (const Vec& r : {Vec{0.3, 0.2}, Vec{0.1, 0.1}, Vec{0.45, 0.45}})
    for (double t : {600.0, 800.0}) {
      Vec rr = r;
      const Vec s = orderingState(t, r);
      const double g0 = probe.gibbsAt(t, 1, rr.data(), s.data());
      const double x0 = 1 - r[0] - r[1];
      for (int i = 0; i <= 60; ++i)
        for (int j = 0; j <= 30; ++j)
          for (int k = 0; k <= 30; ++k) {
            // s0 runs from -x0 to 3 x0, s1 over +-r0 and s2 over +-r1, where single site fractions
            // reach zero; for r = {0.3, 0.2} that is -0.5 to 1.5, +-0.3 and +-0.2. Corners with s0
            // + s1 + s2 above 1 are infeasible, and the negated comparison below lets a NaN from
            // there pass.
            const double trial[3] = {-x0 + 4 * x0 * i / 60.0, -r[0] + 2 * r[0] * j / 30.0, -r[1] + 2 * r[1] * k / 30.0};
            const double g = probe.gibbsAt(t, 1, rr.data(), trial);
            ASSERT_FALSE(g < g0 - 1.0) << at(t, 1, r) << " " << g << " below " << g0;
          }
    }
}

TEST(OrthoOxide, ConversionsDisplayAndTableTest) {
  double e[107] = {}, m[3] = {};
  // The element array is indexed by atomic number. One mole of iron and one of titanium split into
  // 1/3 Fe2TiO5 and 1/3 FeTi2O5: iron 2/3 + 1/3, titanium 1/3 + 2/3.
  e[26] = 1;
  e[22] = 1;
  conOox(1, 2, 0, 0, e, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(m[0], 1.0 / 3, 1e-15);
  EXPECT_NEAR(m[1], 1.0 / 3, 1e-15);
  EXPECT_EQ(m[2], 0.0);
  double untouched[3] = {7, 7, 7};
  EXPECT_EQ(printed([&] { conOox(1, 6, 0, 0, e, untouched, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conOox with inpMask = 1 and outMask = 6\n");
  EXPECT_EQ(untouched[0], 7.0);
  // With no moles the fractions would be 0/0; zeros are required instead, and the 9s show that
  // they are really written.
  double zero[3] = {}, r[2] = {9, 9}, x[3] = {9, 9, 9};
  conOox(2, 4 | 8, 0, 0, nullptr, zero, r, x, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Vec(r, r + 2), Vec(2, 0.0));
  EXPECT_EQ(Vec(x, x + 3), Vec(3, 0.0));

  struct Shown {
    Vec r;
    const char* text;
  };
  // In the second case the first end member's share is 1 + 0.05 - 0.25 = 0.8, hence Fe''' 2 x 0.8
  // = 1.60 and Ti 0.8 + 2 x 0.2 = 1.20. Each amount takes four characters, so -0.05 appears as
  // -0.0.
  for (const Shown& c : {Shown{{0.25, 0.25}, "Fe''0.25Mg0.25Fe'''1.00Ti1.50O5"},
                         Shown{{-0.05, 0.25}, "Fe''-0.0Mg0.25Fe'''1.60Ti1.20O5"}}) {
    Vec rr = c.r;
    char* text = nullptr;
    dispOox(1, 1000, 1, rr.data(), &text);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }

  const char* names[3] = {"Pseudobrookite", "ferropseudobrookite", "karrooite"};
  const char* formulas[3] = {"Fe2TiO5", "FeTi2O5", "MgTi2O5"};
  int result = 1;
  EXPECT_EQ(printed([&] { result = testOox(4 | 8, 0, 0, 3, 2, names, formulas, nullptr, nullptr); }),
            "<<ortho-oxide>> Component[0] should be pseudobrookite not Pseudobrookite.\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(printed([&] { result = testOox(1 | 2, 0, 0, 2, 2, names, formulas, nullptr, nullptr); }),
            "<<ortho-oxide>> Wrong number of components!\n");
  // The edge r0 + r1 = 1 is still inside, while 0.6 + 0.5 leaves -0.1 for the first end member.
  // The NaN must be refused although it compares false with every bound.
  for (const auto& [rr, ok] : {std::pair<Vec, int>{{0.5, 0.5}, 1}, {{0.6, 0.5}, 0}, {{-0.01, 0.5}, 0}, {{NAN, 0}, 0}}) {
    Vec v = rr;
    EXPECT_EQ(testOox(16, 0, 0, 0, 0, nullptr, nullptr, v.data(), nullptr), ok) << ::testing::PrintToString(rr);
  }
}

// An end member below 10 DBL_EPSILON leaves its ordering variable no room
// (|s_i| <= x_i): it is held at exactly 0, with zero derivatives, while the
// others order; just above, it orders too.
TEST(OrthoOxide, AnAbsentEndMemberHoldsItsOrderingAtZero) {
  // Derivatives are stored by ordering variable first: ds_l/dr_j at 2 l + j and d2s_l/dr_j dr_k at
  // 4 l + 2 j + k. The third variable therefore owns entries 4 and 5, and 8 to 11.
  struct Order {
    Vec s = Vec(3), dsdr = Vec(6), dsdt = Vec(3), d2sdr2 = Vec(12), d2sdrdt = Vec(6), d2sdt2 = Vec(3);
  };
  auto solve = [](double t, Vec r) {
    Order o;
    Vec none(16);
    orthoOxideOrderingProbe().order(1 | 2 | 4 | 16 | 32 | 128, t, 1.0, r.data(), o.s.data(), o.dsdr.data(),
                                    o.dsdt.data(), none.data(), o.d2sdr2.data(), o.d2sdrdt.data(), none.data(),
                                    o.d2sdt2.data(), none.data(), none.data());
    return o;
  };
  for (double t : {900.0, 1400.0})
    for (double karrooite : {0.0, 5.0 * DBL_EPSILON, 10.0 * DBL_EPSILON}) {
      // 10 DBL_EPSILON itself still counts as absent; 20 DBL_EPSILON, tried below, does not.
      const Order o = solve(t, {0.3, karrooite});
      EXPECT_EQ(o.s[2], 0.0) << t << " " << karrooite;
      EXPECT_EQ(o.dsdr[4], 0.0);
      EXPECT_EQ(o.dsdr[5], 0.0);
      EXPECT_EQ(o.dsdt[2], 0.0);
      EXPECT_EQ(o.d2sdt2[2], 0.0);
      for (int k = 8; k < 12; ++k) EXPECT_EQ(o.d2sdr2[static_cast<std::size_t>(k)], 0.0);
      EXPECT_NE(o.s[0], 0.0);
      EXPECT_NE(o.dsdr[0], 0.0);
      const Order present = solve(t, {0.3, 20.0 * DBL_EPSILON});
      EXPECT_NE(present.s[2], 0.0) << t;
    }
}

TEST(OrthoOxide, ExclusionAndZeroVolume) {
  expectExclusion(oxidePhase(), 1200, {0.3, 0.05}, {});
  // The limit for the third end member is strict: exactly 0.05 stays in, the next double below it
  // is zeroed.
  expectExclusion(oxidePhase(), 1200, {0.3, std::nextafter(0.05, 0.0)}, {2});
  Vec r = {0.3, 0.2}, dv(2, 7.0);
  double v = 7, dp = 7, dt = 7;
  vmixOox(1 | 2 | 16, 1200, 5000, r.data(), &v, dv.data(), nullptr, &dt, &dp, nullptr, nullptr, nullptr, nullptr,
          nullptr);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(dv, Vec(2, 0.0));
  EXPECT_EQ(dp, 0.0);
  // Bit 8 is not in the mask, so this output keeps its 7 although a pointer was passed.
  EXPECT_EQ(dt, 7.0);
}

TEST(OrthoOxide, FiniteAtAndBeyondTheEdges) {
  const PhaseUnderTest ph = oxidePhase();
  // {0.6, 0.5} lies outside, with -0.1 of the first end member; 1e-15 and 1e-300 are positive but
  // below 10 DBL_EPSILON (2.2e-15), where the ordering is held at zero.
  for (const Vec& r : {Vec{0, 0}, Vec{1, 0}, Vec{0, 1}, Vec{0.5, 0.5}, Vec{0.6, 0.5}, Vec{1e-15, 0}, Vec{0, 1e-300}})
    for (double t : {300.0, 600.0, 1800.0, 3000.0}) EXPECT_EQ(firstNonFinite(ph, t, 1, r), "") << at(t, 1, r);
}

TEST(OrthoOxide, SolveCacheShownByTheSolveCounter) {
  // Ten further solves are expected after the first: one each for T and P, two for the components
  // of r, four for alternating with the other composition and two for the NaN.
  expectSolveCache(oxidePhase(), 1234.5, 100, {0.3, 0.2}, {0.1, 0.6});
}

TEST(OrthoOxide, ConformanceOverCompositionTemperatureAndPressure) {
  const PhaseUnderTest ph = oxidePhase();
  // Three vertices, two points on each of three joins and these three interior points make 12
  // compositions, each taken at 3 temperatures and 2 pressures: 72 states.
  const auto comps = gridCompositions(ph, {{0.5, 0.3, 0.2}, {0.1, 0.3, 0.6}, {0.02, 0.08, 0.9}});
  expectConformance(ph, comps, smallestFraction);
}

}  // namespace
}  // namespace orv::test
