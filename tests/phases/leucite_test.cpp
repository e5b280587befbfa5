// Leucite: the values an independent evaluation pins (Hessian included), the
// two-site entropy vanishing at every end member, the site-based exclusion,
// the square admissible region, conversions, checks and display, and the
// conformance kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "closed_form_fixture.h"
#include "phases/models/leucite.h"

namespace orv::test {
namespace {

TEST(Leucite, RegisteredOnEveryTableWithItsOwnOperations) {
  expectRegisteredEverywhere("leucite", leuciteOps());
  expectMaskContract("leucite", {0.3, 0.2});
}

TEST(Leucite, ValuesOfAnIndependentEvaluation) { expectPinnedValues("leucite"); }

// The configurational part of every mixed derivative vanishes identically:
// the mixed second derivative is the cross interaction alone.
TEST(Leucite, MixedDerivativesAreTheCrossInteraction) {
  // The entropy splits into a function of r0 plus a function of r1, so the comparisons are exact:
  // even a rounding residue in a mixed term would fail. The second and third points reach r0 + r1
  // = 1.5 and 1.0.
  for (Vec r : {Vec{0.3, 0.2}, Vec{0.8, 0.7}, Vec{0.05, 0.95}}) {
    Out d2g(2, 2), d3g(2, 2, 2), d2s(2, 2);
    // Bits 4 and 8 select the second and third derivatives alone, which is why g and its gradient
    // can be null.
    gmixLeu(4 | 8, 1200.0, 1.0, r.data(), nullptr, nullptr, d2g.mat(), d3g.cube());
    smixLeu(4, 1200.0, 1.0, r.data(), nullptr, nullptr, d2s.mat());
    EXPECT_EQ(d2g.mat()[0][1], 53000.0);
    EXPECT_EQ(d2g.mat()[1][0], 53000.0);
    EXPECT_EQ(d2s.mat()[0][1], 0.0);
    EXPECT_EQ(d2s.mat()[1][0], 0.0);
    // Six of the eight entries mix the two variables and must be zero; the pure ones, [0][0][0]
    // and [1][1][1], keep their entropy part and are passed over.
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k)
          if (!(i == j && j == k)) EXPECT_EQ(d3g.cube()[i][j][k], 0.0);
  }
}

TEST(Leucite, EndMembersHaveNoMixingProperties) {
  const PhaseUnderTest ph = closedFormPhase("leucite");
  for (double t : {900.0, 1700.0})
    for (double p : {1.0, 30000.0}) {
      const auto f = checkEndMembers(ph, t, p);
      EXPECT_TRUE(f.empty()) << describeFailures(f);
    }
}

// Each end member has its own site measure: leucite K on the first site,
// analcime the second site's Na, na-leucite the first site's Na.
TEST(Leucite, ExclusionBySiteMeasure) {
  struct Case {
    Vec r;
    bool excluded[3];
  };
  // At (0.5, 0.5) the mole fraction of na-leucite is 1 - 0.5 - 0.5 = 0, yet it is not excluded:
  // the test is on site occupancy. At (0.9, 0.8) it is the only one dropped.
  const Case cases[] = {{{0.04, 0.5}, {true, false, false}},
                        {{0.97, 0.01}, {false, true, true}},
                        {{0.5, 0.5}, {false, false, false}},
                        {{0.9, 0.8}, {false, false, true}}};
  for (const Case& c : cases) {
    Vec r = c.r;
    Out a(3), mu(3), dadr(3, 2);
    actLeu(15, 1100.0, 1.0, r.data(), a.vec(), mu.vec(), dadr.mat());
    for (int i = 0; i < 3; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      // Exclusion has to clear the activity, the potential and the whole derivative row together,
      // so one leftover value makes the component count as present.
      EXPECT_EQ(a[ui] == 0.0 && mu[ui] == 0.0 && dadr.mat()[i][0] == 0.0 && dadr.mat()[i][1] == 0.0,
                c.excluded[i])
          << c.r[0] << " " << c.r[1] << " [" << i << "]";
    }
  }
}

TEST(Leucite, AdmissibleRegions) {
  // The bounds carry no tolerance: the corners pass, while -1e-300 is already outside.
  for (auto [r, ok] : {std::pair{Vec{0.9, 0.9}, 1}, std::pair{Vec{1, 1}, 1}, std::pair{Vec{0, 0}, 1},
                       std::pair{Vec{1.01, 0.2}, 0}, std::pair{Vec{0.2, -1e-300}, 0}}) {
    EXPECT_EQ(testLeu(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), ok) << r[0] << " " << r[1];
  }
  // Negative na-leucite is allowed while its sum with each other amount stays non-negative. For
  // (1, 0.1, -0.2) the sum 0.1 - 0.2 is negative, which means r0 = 1 / 0.9 > 1. All-zero moles
  // pass, in line with their conversion to r = (0, 0).
  for (auto [m, ok] : {std::pair{Vec{1, 0.5, -0.2}, 1}, std::pair{Vec{1, 0.1, -0.2}, 0}, std::pair{Vec{0.1, 1, -0.2}, 0},
                       std::pair{Vec{0, 0, 0}, 1}}) {
    EXPECT_EQ(testLeu(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), ok) << m[0] << " " << m[1] << " " << m[2];
  }
  const RowStrings row = rowStrings("leucite");
  std::vector<const char*> names = row.names, formulas = row.formulas;
  Vec r = {0.2, 0.3}, m = {1, 1, 1};
  int result = 1;
  // Every check is requested but two components are declared instead of three. The output must be
  // this one message, so the later checks add nothing to it.
  EXPECT_EQ(captured([&] { result = testLeu(63, 0, 0, 2, 2, names.data(), formulas.data(), r.data(), m.data()); }),
            "<<leucite>> Wrong number of components!\n");
  EXPECT_EQ(result, 0);
}

TEST(Leucite, Conversions) {
  Vec e(kElementCount, 0.0), m(3);
  // K gives leucite, half the H gives analcime (0.4 / 2 = 0.2), and the Na left over gives
  // na-leucite (0.9 - 0.2 = 0.7). Al and Si stay zero here and do not affect the result.
  e[19] = 0.3;
  e[1] = 0.4;
  e[11] = 0.9;
  conLeu(1, 2, 0, 0, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(m[0], 0.3, 1e-15);
  EXPECT_NEAR(m[1], 0.2, 1e-15);
  EXPECT_NEAR(m[2], 0.7, 1e-15);
  Vec mm = {0.3, 0.2, 0.5};
  Out r(2), x(3), dm(2, 3), d2m(2, 3, 3), d3m(2, 3, 3, 3);
  // 252 is 374 in octal. It includes bit 64, the derivative by r, which does not go with mole
  // input and whose slot is null; the call reports it and still fills the five other outputs.
  EXPECT_EQ(captured([&] {
              conLeu(2, 252, 0, 0, nullptr, mm.data(), r.vec(), x.vec(), dm.mat(), d2m.cube(), nullptr, d3m.quad());
            }),
            "Illegal call to conLeu with inpMask = 2 and outMask = 374\n");
  // With r_i = m_i / N and N = 1, the derivative is 1 - r_i for the component's own amount and
  // -r_i for the others: 0.7 and -0.3 for r0 = 0.3.
  const double want[2][3] = {{0.7, -0.3, -0.3}, {-0.2, 0.8, -0.2}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(dm.mat()[i][j], want[i][j], 1e-15);
  EXPECT_TRUE(r.written() && x.written() && d2m.written() && d3m.written());
  // The nines show that r is really written: a zero total must give zeros, not a division by zero
  // or untouched values.
  Vec zero = {0, 0, 0}, rz = {9, 9};
  conLeu(2, 4, 0, 0, nullptr, zero.data(), rz.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(rz, (Vec{0, 0}));
}

TEST(Leucite, StructuralFormula) {
  struct Case {
    Vec r;
    const char* text;
  };
  // r0 sets K against Na, and each unit of r1 turns one O into two OH: 6 - 0.2 = 5.80 and 2 * 0.2
  // = 0.40.
  for (const Case& c : {Case{{0.3, 0.2}, "K0.30Na0.70AlSi2O5.80(OH)0.40"},
                        Case{{0, 0}, "K0.00Na1.00AlSi2O6.00(OH)0.00"}}) {
    Vec r = c.r;
    char* text = nullptr;
    dispLeu(1, 1000, 1, r.data(), &text);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }
}

// The negative third fractions are 1 - r0 - r1, as in 1 - 0.7 - 0.6 = -0.3; such points are still
// inside the admissible square, so the full kit has to hold there too.
TEST(Leucite, ConformanceOverTheSquare) {
  const PhaseUnderTest ph = closedFormPhase("leucite");
  // Mole fractions of leucite, analcime, na-leucite; the last two points lie
  // where r0 + r1 exceeds 1.
  const std::vector<Vec> interior = {{0.3, 0.2, 0.5}, {0.1, 0.1, 0.8}, {0.45, 0.45, 0.1}, {0.7, 0.6, -0.3}, {0.9, 0.8, -0.7}};
  expectConformance(ph, nearJoinsAndInterior(ph, interior), {900.0, 1300.0, 1700.0}, {1.0, 15000.0, 30000.0});
  for (double t : {900.0, 1700.0}) expectJoinsAreLimits("leucite", t, 1.0);
}

}  // namespace
}  // namespace orv::test
