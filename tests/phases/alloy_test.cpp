// The iron-nickel alloys: the values an independent evaluation pins (second
// derivative included), the two modules' strings, the edges r = 0 and 1, the
// exclusion at 3 per cent, conversions and display, and the conformance kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "closed_form_fixture.h"
#include "phases/models/alloy.h"

namespace orv::test {
namespace {

// The iron-nickel solid and liquid alloys are run through two kinds of check. Shared fixture
// helpers take a phase label and cover registration, pinned values and conformance, while direct
// calls to the module functions cover the edges, exclusion, conversions, messages and display. In
// the direct calls, integer masks select the inputs and outputs, and outputs that are not wanted
// are passed as null. Each test builds its own inputs, so the tests can run in any order.
TEST(Alloy, RegisteredOnEveryTableWithItsOwnOperations) {
  expectRegisteredEverywhere("alloy-solid", alloySolidOps());
  expectRegisteredEverywhere("alloy-liquid", alloyLiquidOps());
  expectMaskContract("alloy-solid", {0.3});
  expectMaskContract("alloy-liquid", {0.3});
}

TEST(Alloy, ValuesOfAnIndependentEvaluation) {
  expectPinnedValues("alloy-solid");
  expectPinnedValues("alloy-liquid");
}

// At the pure metals G is zero up to the floor terms, and its derivatives are
// large (R T / DBL_EPSILON) but finite.
TEST(Alloy, PureMetalsAreFiniteEdges) {
  for (auto gmix : {&gmixAlS, &gmixAlL})
    for (double r0 : {0.0, 1.0}) {
      Vec r = {r0};
      double g, d1, d2v, d3v;
      // With one composition variable each derivative holds one number, so every pointer level is
      // just the address of a local.
      double* d2row = &d2v;
      double* d3row = &d3v;
      double** d3plane = &d3row;
      gmix(15, 1600.0, 1.0, r.data(), &g, &d1, &d2row, &d3plane);
      EXPECT_NEAR(g, 0.0, 1e-9);
      for (double x : {d1, d2v, d3v}) EXPECT_TRUE(std::isfinite(x));
      EXPECT_GT(std::fabs(d2v), 1e18);
      // G falls on leaving either pure metal, so the slope is negative at r = 0 and positive at r
      // = 1.
      EXPECT_EQ(std::signbit(d1), r0 == 0.0);
    }
}

TEST(Alloy, ExclusionBelowThreePerCent) {
  struct Case {
    double r;
    bool fe, ni;
  };
  // r is the nickel fraction: 0.02 drops nickel, 0.99 leaves 0.01 iron and drops iron, and exactly
  // 0.03 is kept.
  for (const Case& c : {Case{0.02, false, true}, Case{0.99, true, false}, Case{0.03, false, false}, Case{0.5, false, false}}) {
    Vec r = {c.r};
    Out a(2), mu(2), dadr(2, 1);
    actAlL(15, 1800.0, 1.0, r.data(), a.vec(), mu.vec(), dadr.mat());
    EXPECT_EQ(a[0] == 0.0 && mu[0] == 0.0 && dadr.mat()[0][0] == 0.0, c.fe) << c.r;
    EXPECT_EQ(a[1] == 0.0 && mu[1] == 0.0 && dadr.mat()[1][0] == 0.0, c.ni) << c.r;
  }
}

TEST(Alloy, ConversionsChecksAndDisplay) {
  Vec e(kElementCount, 0.0), m(2);
  // The element array is indexed by atomic number.
  e[26] = 0.7;
  e[28] = 0.2;
  e[27] = 5.0;  // cobalt is not read
  conAlS(1, 2, 0, 0, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(m, (Vec{0.7, 0.2}));
  Out r(1), x(2), dm(1, 2), d2m(1, 2, 2), d3m(1, 2, 2, 2);
  // The moles sum to 0.9, so r = 0.2 / 0.9 = 2/9, and dr/dm0 = -0.2 / 0.81 = -20/81.
  conAlL(2, 4 | 8 | 16 | 32 | 128, 0, 0, nullptr, m.data(), r.vec(), x.vec(), dm.mat(), d2m.cube(), nullptr, d3m.quad());
  EXPECT_NEAR(r[0], 2.0 / 9.0, 1e-15);
  EXPECT_NEAR(x[0], 7.0 / 9.0, 1e-15);
  EXPECT_NEAR(dm.mat()[0][0], -20.0 / 81.0, 1e-15);
  EXPECT_NEAR(dm.mat()[0][1], 70.0 / 81.0, 1e-15);
  // d3r/dm_j dm_k dm_l = 2 n / s^3 - 6 m1 / s^4, n the count of Ni indices.
  const double s = 0.9;
  // Two of the three indices are nickel, so n = 2 and the first term is 4 / s^3.
  EXPECT_NEAR(d3m.quad()[0][1][1][0], 4.0 / (s * s * s) - 6.0 * 0.2 / (s * s * s * s), 1e-12);
  Vec rr = {0.25}, xx(2);
  Out dxdr(2, 1);
  conAlS(4, 8 | 64, 0, 0, nullptr, nullptr, rr.data(), xx.data(), nullptr, nullptr, dxdr.mat(), nullptr);
  EXPECT_EQ(xx, (Vec{0.75, 0.25}));
  EXPECT_EQ(dxdr.values(), (Vec{-1.0, 1.0}));
  EXPECT_EQ(captured([&] { conAlL(3, 2, 0, 0, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conAlL with inpMask = 3 and outMask = 2\n");
  RowStrings row = rowStrings("alloy-liquid");
  row.names[0] = "Fe-metal";
  EXPECT_EQ(captured([&] { testAlL(15, 0, 0, 2, 1, row.names.data(), row.formulas.data(), nullptr, nullptr); }),
            "<<alloy-liquid>> Component[0] should be Fe-liquid not Fe-metal.\n");
  // The bounds are exact, with no tolerance: even -1e-300 is refused.
  for (auto [rv, ok] : {std::pair{0.0, 1}, std::pair{1.0, 1}, std::pair{1.0000001, 0}, std::pair{-1e-300, 0}}) {
    Vec rx = {rv};
    EXPECT_EQ(testAlS(16, 0, 0, 0, 0, nullptr, nullptr, rx.data(), nullptr), ok) << rv;
  }
  struct Case {
    void (*disp)(int, double, double, double*, char**);
    double r;
    const char* text;
  };
  for (const Case& c : {Case{dispAlS, 0.3, "solid Fe0.70Ni0.30"}, Case{dispAlL, 0.02, "liquid Fe0.98Ni0.02"}}) {
    Vec rx = {c.r};
    char* text = nullptr;
    c.disp(1, 1500, 1, rx.data(), &text);
    EXPECT_STREQ(text, c.text);
    // The caller owns the string that the display call hands back and must release it with free.
    std::free(text);
  }
}

TEST(Alloy, Conformance) {
  for (const char* label : {"alloy-solid", "alloy-liquid"}) {
    const PhaseUnderTest ph = closedFormPhase(label);
    std::vector<Vec> comps;
    // The grid stops just short of the pure metals, where the derivatives become huge; the end
    // members are checked separately below.
    for (double r : {1e-4, 0.05, 0.3, 0.5, 0.8, 0.9999}) comps.push_back({r});
    expectConformance(ph, comps, {900.0, 1300.0, 1700.0}, {1.0, 30000.0});
    for (double t : {900.0, 1700.0}) {
      const auto f = checkEndMembers(ph, t, 1.0);
      EXPECT_TRUE(f.empty()) << describeFailures(f);
    }
  }
}

}  // namespace
}  // namespace orv::test
