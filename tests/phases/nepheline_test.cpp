// Nepheline: conversions, table test and display with their quoted values; the
// ordering solve (a true minimum, no solve at the edges, derivatives that belong
// to the current state, the cache); values pinned against the independent
// evaluation in ordered_phases_reference.py; finite outputs at the edges of
// the admissible region; and the conformance kit over the composition
// triangle, temperature and pressure.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/constants.h"
#include "ordered_phase_fixture.h"
#include "phases/models/nepheline.h"

namespace orv::test {
namespace {

constexpr double kTau = 1.4901161193847656e-08;  // 2^-26

PhaseUnderTest nephelinePhase() { return orderedPhase("nepheline", nephelineOrderingProbe()); }

struct Order {
  double s = 0.0, dsdr[3] = {}, dsdt = 0.0, dsdp = 0.0, d2sdr2[9] = {}, d2sdrdt[3] = {},
         d2sdrdp[3] = {}, d2sdt2 = 0.0, d2sdtdp = 0.0, d2sdp2 = 0.0;
};
Order solve(double t, double p, Vec r) {
  Order o;
  nephelineOrderingProbe().order(1023, t, p, r.data(), &o.s, o.dsdr, &o.dsdt, &o.dsdp, o.d2sdr2,
                                 o.d2sdrdt, o.d2sdrdp, &o.d2sdt2, &o.d2sdtdp, &o.d2sdp2);
  return o;
}

// The smallest of the four site fractions the ordering moves.
double smallestFraction(double t, double p, const Vec& r) {
  const double s = solve(t, p, r).s;
  return std::min({r[0] + 0.75 * s, 1 - r[0] - r[1] - r[2] - 0.75 * s, r[0] - 0.25 * s,
                   1 - r[0] - r[2] / 3 + 0.25 * s});
}

TEST(Nepheline, GibbsEnergyAgainstTheIndependentEvaluation) {
  // G at a given ordering state: every term of the polynomial (from the table
  // of its H, S and V parts), the configurational sum, Ca and vacancy terms.
  struct AtState {
    double t, p;
    Vec r;
    double s, g;
  };
  for (const AtState& c : {AtState{900, 1, {0.2, 0.05, 0.03}, 0.1, -12338.049073179},
                           AtState{1600, 15000, {0.3, 0.15, 0.2}, -0.05, -25317.077385153}}) {
    Vec r = c.r;
    EXPECT_NEAR(nephelineOrderingProbe().gibbsAt(c.t, c.p, r.data(), &c.s), c.g, 1e-7);
  }
  // The equilibrium: the ordering state, G_mix and the chemical potentials of
  // the four end members there (ordered_phases_reference.py polishes the
  // brute-force minimum with Newton steps on complex-step derivatives).
  struct AtEquilibrium {
    double t, p;
    Vec r;
    double s, g, mu[4];
  };
  for (const AtEquilibrium& c :
       {AtEquilibrium{1200.0, 1.0, {0.2, 0.05, 0.03}, 0.6246636955793051, -22180.071826351323,
                      {-12422.390477208022, -54083.111661351315, -16181.05812281376, -53675.848145019845}},
        AtEquilibrium{1500.0, 10000.0, {0.1, 0.2, 0.1}, 0.32901103835336326, -22617.42611962189,
                      {-11437.289481373256, -106864.83048516027, -10353.86004698465, -29977.973728849774}},
        AtEquilibrium{1000.0, 1.0, {0.25, 0.1, 0.05}, 0.7427214988900652, -21797.284231442256,
                      {-23495.656537239694, -20156.02200408858, -7488.166340616512, -38241.36348029289}}}) {
    Vec r = c.r;
    double g = 0.0, a[4], mu[4];
    gmixNph(1, c.t, c.p, r.data(), &g, nullptr, nullptr, nullptr);
    actNph(1 | 2, c.t, c.p, r.data(), a, mu, nullptr);
    EXPECT_NEAR(solve(c.t, c.p, c.r).s, c.s, 1e-12) << at(c.t, c.p, c.r);
    EXPECT_NEAR(g, c.g, pinned(c.g)) << at(c.t, c.p, c.r);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(mu[i], c.mu[i], pinned(c.mu[i])) << at(c.t, c.p, c.r) << " " << i;
      EXPECT_NEAR(a[i], std::exp(c.mu[i] / (kGasConstant * c.t)), 1e-12 * a[i]) << i;
    }
  }
}

TEST(Nepheline, Conversions) {
  double e[107] = {}, m[4] = {};
  e[11] = 3;
  e[19] = 1;
  e[13] = 4;
  e[14] = 4;
  e[20] = 0.1;
  e[12] = 0.05;
  conNph(1, 2, 0, 0, e, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const double expected[4] = {0.9, 0.25, -0.3, 0.15};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(m[i], expected[i], 1e-15) << i;

  // A misused output mask is reported in octal and the legal outputs still served.
  double r[3] = {0.2, 0.05, 0.03}, x[4] = {}, rows[4][3] = {}, *dxdr[4] = {rows[0], rows[1], rows[2], rows[3]};
  const std::string text = printed([&] { conNph(4, 8 | 64 | 2, 0, 0, nullptr, nullptr, r, x, nullptr, nullptr, dxdr, nullptr); });
  EXPECT_EQ(text, "Illegal call to conNph with inpMask = 4 and outMask = 112\n");
  EXPECT_NEAR(x[0], 0.72, 1e-15);
  EXPECT_EQ(rows[0][1], -1.0);
  EXPECT_EQ(rows[2][1], 1.0);
  // Any other input does nothing but report.
  double untouched[4] = {7, 7, 7, 7};
  EXPECT_EQ(printed([&] { conNph(1, 6, 0, 0, e, untouched, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conNph with inpMask = 1 and outMask = 6\n");
  EXPECT_EQ(untouched[0], 7.0);
  // No moles at all: zero outputs.
  double zero[4] = {}, rz[3] = {9, 9, 9}, xz[4] = {9, 9, 9, 9};
  conNph(2, 4 | 8, 0, 0, nullptr, zero, rz, xz, nullptr, nullptr, nullptr, nullptr);
  for (double v : rz) EXPECT_EQ(v, 0.0);
  for (double v : xz) EXPECT_EQ(v, 0.0);
}

TEST(Nepheline, TableTestReportsEachFailedCheckOnly) {
  const char* names[5] = {"na-nepheline", "k-nepheline", "vc-nepheline", "ca-nepheline", "x"};
  const char* formulas[5] = {"Na4Al4Si4O16", "K4Al4Si4O16", "Na3Al3Si5O16", "CaNa2Al4Si4O16", "x"};
  double r[3] = {0.2, 0.05, 0.03}, m[4] = {0.7, 0.2, 0.05, 0.05};
  int result = 1;
  std::string text = printed([&] { result = testNph(63, 0, 0, 5, 3, names, formulas, r, m); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text, "<<nepheline>> Wrong number of components!\n");
  EXPECT_EQ(testNph(63, 0, 0, 4, 3, names, formulas, r, m), 1);
  const char* wrong[4] = {"na-nepheline", "K-nepheline", "vc-nepheline", "ca-nepheline"};
  text = printed([&] { result = testNph(4 | 8, 0, 0, 4, 3, wrong, formulas, r, m); });
  EXPECT_EQ(text, "<<nepheline>> Component[1] should be k-nepheline not K-nepheline.\n");
  EXPECT_EQ(result, 0);
}

TEST(Nepheline, AdmissibleRegions) {
  struct Case {
    Vec v;
    int ok;
  };
  for (const Case& c : {Case{{0, 0, 0}, 1}, Case{{1, 0, 0}, 1}, Case{{0, 1, 0}, 1}, Case{{0, 0, 1}, 1},
                        Case{{0.2, 0, 0.03}, 1}, Case{{-0.01, 0.1, 0}, 0}, Case{{0.9, 0.5, 0}, 0},
                        Case{{0.5, 0, 1.0}, 1}, Case{{0.6, 0, 1.0}, 0}, Case{{0, 1.1, 0}, 0}, Case{{NAN, 0, 0}, 0}}) {
    Vec r = c.v;
    EXPECT_EQ(testNph(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), c.ok) << ::testing::PrintToString(c.v);
  }
  for (const Case& c : {Case{{0, 0, 0, 0}, 1}, Case{{1, 0.5, 0.2, 0.1}, 1}, Case{{0, 0, 0, 1}, 1},
                        Case{{1, -0.1, 0, 0}, 0}, Case{{1, 1, 0, 0}, 1}, Case{{-0.1, 1, 0, 0}, 0}, Case{{-0.1, 1, 0.2, 0}, 1},
                        Case{{-1, 0, 0, 0}, 0}}) {
    Vec m = c.v;
    EXPECT_EQ(testNph(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), c.ok) << ::testing::PrintToString(c.v);
  }
}

TEST(Nepheline, StructuralFormula) {
  struct Case {
    Vec r;
    const char* text;
  };
  for (const Case& c : {Case{{0.2, 0.05, 0.03}, "neph Na3.09K0.80Ca0.03[]0.08Al3.95Si4.05O16"},
                        Case{{2.6, 0, 0}, "neph Na-6.4K10.4Ca0.00[]0.00Al4.00Si4.00O16"}}) {
    Vec r = c.r;
    char* text = nullptr;
    dispNph(1, 1000, 1, r.data(), &text);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }
  char* none = nullptr;
  Vec r = {0.2, 0.05, 0.03};
  dispNph(0, 1000, 1, r.data(), &none);
  EXPECT_EQ(none, nullptr);
}

TEST(Nepheline, NoSolveAtTheEdgesAndDerivativesOfTheStateItself) {
  const OrderingProbe& probe = nephelineOrderingProbe();
  // No K: s = 0; no Na; an A site vacant within 2^-26: s stays at its start.
  for (const Vec& r : {Vec{0, 0.1, 0.2}, Vec{1, 0, 0}, Vec{3e-8, 0.5, 0.49999997}}) {
    const Order o = solve(1300, 1, r);
    EXPECT_EQ(probe.lastIterations(), 0) << ::testing::PrintToString(r);
    if (r[0] == 0) EXPECT_EQ(o.s, 0.0);
    if (r[0] == 3e-8) EXPECT_LT(o.s, 0.0);
    // Whatever state came before, the derivatives of s are those of this one.
    solve(1500, 1, {0.3, 0.1, 0.1});
    const Order again = solve(1300, 1 + 1e-9, r);
    EXPECT_NEAR(again.dsdr[0], o.dsdr[0], 1e-9 * (1 + std::fabs(o.dsdr[0])));
    EXPECT_NEAR(again.dsdt, o.dsdt, 1e-9 * (1 + std::fabs(o.dsdt)));
  }
  // Ca on B is held below 1/3 at pure ca-nepheline, where the Ca entropy term
  // cancels the configurational sum ln(4/27) to six digits.
  Vec ca = {0, 0, 1};
  double s = 1.0;
  smixNph(1, 1300, 1, ca.data(), &s, nullptr, nullptr);
  EXPECT_NEAR(s, 0.0, 1e-4);
  EXPECT_TRUE(firstNonFinite(nephelinePhase(), 1300, 1, ca).empty());
}

// The vacancy barrier 2^-26 / r1 continues below 2^-26 as its Taylor
// polynomial: G stays finite at r1 = 0 (3 J of barrier) and smooth across 2^-26.
TEST(Nepheline, VacancyBarrierIsFiniteAtNoVacancy) {
  const PhaseUnderTest ph = nephelinePhase();
  for (const Vec& r : {Vec{0.2, 0, 0}, Vec{0, 0, 0}, Vec{0.2, 0, 0.05}, Vec{0.2, 1e-20, 0}, Vec{1, 0, 0}})
    for (double t : {600.0, 1800.0}) EXPECT_EQ(firstNonFinite(ph, t, 1, r), "") << at(t, 1, r);
  auto g = [](double r1, double* dgdr1) {
    Vec r = {0.2, r1, 0.05};
    double value = 0, dg[3];
    gmixNph(3, 1300, 1, r.data(), &value, dg, nullptr, nullptr);
    *dgdr1 = dg[1];
    return value;
  };
  double below, above;
  EXPECT_NEAR(g(kTau * (1 - 1e-12), &below), g(kTau * (1 + 1e-12), &above), 1e-6);
  EXPECT_NEAR(below, above, 1e-3 * std::fabs(above));
  // The barrier: 3 J and slope -3 / 2^-26 at 0, against 1 J and -1 / 2^-26 at 2^-26.
  double slope0, slopeTau;
  const double atZero = g(0.0, &slope0), atTau = g(kTau, &slopeTau);
  EXPECT_NEAR(atZero - atTau, 2.0, 0.01);
  EXPECT_NEAR(slope0 - slopeTau, -2.0 / kTau, 1e-6 / kTau);
}

TEST(Nepheline, OrderingIsTheTrueMinimum) {
  for (const Vec& r : {Vec{0.2, 0.05, 0.03}, Vec{0.5, 0.1, 0.1}, Vec{0.05, 0.3, 0.2}, Vec{0.7, 0.05, 0.1},
                       Vec{0.02, 0.02, 0.02}})
    for (double t : {600.0, 900.0, 1300.0, 1800.0})
      for (double p : {1.0, 20000.0}) expectTrueMinimum(nephelineOrderingProbe(), t, p, r);
}

// A trace of K (or of Na) far below 2^-26 still leaves s room to move: the
// state is the minimum of G there, and the potentials run on smoothly through
// 2^-26. Held at the random distribution below it, k-nepheline's potential
// jumped by about 40 kJ at 1573 K, a wall the saturation estimate stalled on.
TEST(Nepheline, TraceAlkalisAreOrderedAsAnyOther) {
  auto mu = [](double t, Vec r, int i) {
    double a[4], m[4];
    actNph(2, t, 1000, r.data(), a, m, nullptr);
    return m[i];
  };
  for (double t : {1200.0, 1573.15}) {
    // K: r0 on each side of 2^-26; Na: its fraction 1 - r0 - r1/4 - r2/2 so.
    for (double side : {1 - 1e-9, 1 + 1e-9}) {
      const Vec k = {kTau * side, 0.22, 0.35}, na = {1 - 0.0125 - 0.015 - kTau * side, 0.05, 0.03};
      EXPECT_NEAR(mu(t, k, 1), mu(t, {kTau, 0.22, 0.35}, 1), 1e-3) << at(t, 1000, k);
      EXPECT_NEAR(mu(t, na, 0), mu(t, {1 - 0.0125 - 0.015 - kTau, 0.05, 0.03}, 0), 1e-3) << at(t, 1000, na);
    }
    for (const Vec& r : {Vec{1e-12, 0.22, 0.35}, Vec{1e-9, 0.05, 0.03}}) {
      solve(t, 1000, r);
      EXPECT_GT(nephelineOrderingProbe().lastIterations(), 0) << at(t, 1000, r);
      expectTrueMinimum(nephelineOrderingProbe(), t, 1000, r);
    }
  }
}

TEST(Nepheline, SolveCacheShownByTheSolveCounter) {
  expectSolveCache(nephelinePhase(), 1234.5, 100, {0.2, 0.05, 0.03}, {0.3, 0.1, 0.1});
}

// Indicators: Na per formula over four, K, vacancy beyond Ca, Ca.
TEST(Nepheline, ExclusionOfMinorEndMembers) {
  expectExclusion(nephelinePhase(), 1200, {0.04, 0.06, 0.01}, {1, 3});
  expectExclusion(nephelinePhase(), 1200, {0.05, 0.06, 0.05}, {});
}

TEST(Nepheline, ConformanceOverCompositionTemperatureAndPressure) {
  const PhaseUnderTest ph = nephelinePhase();
  // End members and joins without vacancies sit on the barrier's steep side,
  // where differences cannot follow it: they are checked for finite outputs
  // above. The grid keeps some vacancy everywhere.
  std::vector<Vec> comps;
  for (const Vec& x : {Vec{0.75, 0.05, 0.2, 0}, Vec{0.75, 0.2, 0.05, 0}, Vec{0.25, 0.05, 0.7, 0},
                       Vec{0.6, 0.05, 0.1, 0.25}, Vec{0.2, 0.1, 0.3, 0.4}, Vec{0.1, 0.1, 0.6, 0.2},
                       Vec{0.72, 0.2, 0.05, 0.03}, Vec{0.4, 0.4, 0.1, 0.1}})
    comps.push_back(compositionFromFractions(ph, x));
  expectConformance(ph, comps, smallestFraction);
}

}  // namespace
}  // namespace orv::test
