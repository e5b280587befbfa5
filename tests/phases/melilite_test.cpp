// Melilite: conversions, table test and display with their quoted values; the
// ordering of the solution and of pure gehlenite (true minima over the whole
// physical range of s, bounded solves at every temperature); values pinned
// against the independent evaluation in ordered_phases_reference.py; finite
// outputs at the edges; and the conformance kit.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/constants.h"
#include "ordered_phase_fixture.h"
#include "phases/models/melilite.h"

namespace orv::test {
namespace {

// Checks melilite's mixing, activity, conversion, table-test and display routines against pinned
// numbers, closed forms and exact zeros. Two ordering solvers are exercised, the solution's
// through meliliteOrderingProbe() and the pure end member's through gehlenitePureProbe(), and one
// test ties them together at the vertex r = (1, 0, 0). The model routines take a bit mask naming
// the outputs to fill, and pointers for outputs not asked for may be null. Iteration counts and
// the convergence flag describe the latest solve, so the tests read them before calling anything
// that could solve again.
constexpr double R = kGasConstant;

PhaseUnderTest meliPhase() { return orderedPhase("melilite", meliliteOrderingProbe()); }

// Solves for s at pressure 1. Mask 1 asks for s alone, which is why the nine derivative pointers
// can be null.
double orderingState(double t, Vec r) {
  double s = 0.0;
  meliliteOrderingProbe().order(1, t, 1.0, r.data(), &s, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr);
  return s;
}

double gmix(double t, Vec r) {
  double g = 0.0;
  gmixMel(1, t, 1.0, r.data(), &g, nullptr, nullptr, nullptr);
  return g;
}

// The smallest non-zero site fraction the ordering moves.
double smallestFraction(double t, double, const Vec& r) {
  // The fractions depend on s, so the state at this t and r is solved first. The pressure argument
  // is ignored.
  const double s = orderingState(t, r);
  double f = 1.0;
  // Fractions that are zero are skipped, otherwise any edge composition would return 0. For r =
  // (0.3, 0.1, 0.05) at 1500 K, s is about 0.1213 and the four are 0.1787, 0.1713, 0.2107 and
  // 0.7893, so 0.1713 is returned.
  for (double v : {r[0] - s, s + r[2], (s + r[0]) / 2, 1 - (s + r[0]) / 2})
    if (v > 0.0) f = std::min(f, v);
  return f;
}

// The pinned numbers are tied to each other: G is the sum of mole fraction times mu. In the first
// case the fractions are 0.25, 0.35, 0 and 0.4, and 0.25 * -2023.45 + 0.35 * -41002.89 + 0.4 *
// -14051.32 gives -20477.40. Changing one pinned value alone breaks this relation.
TEST(Melilite, ValuesAgainstTheIndependentEvaluation) {
  struct Case {
    double t;
    Vec r;
    double s, g, mu[4];
  };
  // The first is where an unguarded Newton iteration climbs to s = r0, the
  // maximum of G (about 14 kJ higher); the second lies beyond s = -r2/2.
  for (const Case& c :
       {Case{600.0, {0.35, 0.0, 0.4}, -0.34953350891035967, -20477.403032861996,
             {-2023.4516592910477, -41002.886152158375, -170914.45975917764, -14051.32491195951}},
        Case{1300.0, {0.7, 0.0, 0.3}, -0.28786372340239685, -27165.546983888584,
             {-387768.9939184593, -11299.289084118114, -387768.9939184593, -64186.8154166863}},
        Case{1500.0, {0.3, 0.1, 0.05}, 0.12130828144792061, -21720.777029274068,
             {-13791.379784592707, -20604.108088183133, -27852.06037953961, -103381.59366678353}}}) {
    EXPECT_NEAR(orderingState(c.t, c.r), c.s, 1e-12) << at(c.t, 1, c.r);
    EXPECT_NEAR(gmix(c.t, c.r), c.g, pinned(c.g)) << at(c.t, 1, c.r);
    Vec r = c.r;
    double a[4], mu[4];
    actMel(1 | 2, c.t, 1.0, r.data(), a, mu, nullptr);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(mu[i], c.mu[i], pinned(c.mu[i])) << at(c.t, 1, c.r) << " " << i;
      EXPECT_NEAR(a[i], std::exp(c.mu[i] / (R * c.t)), 1e-12 * a[i]) << i;
    }
  }
  const ordered::ModelProbe& pure = gehlenitePureProbe();
  struct Pure {
    double t, s, g;
  };
  for (const Pure& c : {Pure{600.0, 4.135395319068608e-05, -6915.846568705144},
                        Pure{1200.0, 0.006631949354303062, -13896.420972351229}}) {
    double s = 0.0, g[4];
    pure.pureOrder(1, c.t, 1.0, &s, nullptr, nullptr, nullptr, nullptr, nullptr);
    pure.properties(c.t, 1.0, g, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(s, c.s, 1e-15);
    EXPECT_NEAR(g[1], c.g, pinned(c.g));  // gehlenite
  }
}

// Pure gehlenite: a bounded solve at every whole kelvin, ending where dG/ds
// = 0 within the interval (0, 1) (an unguarded Newton iteration cycles for
// ever at most temperatures between 438 and 702 K).
TEST(Melilite, PureGehleniteSolveIsBoundedAtEveryTemperature) {
  const ordered::ModelProbe& pure = gehlenitePureProbe();
  int most = 0;
  for (int t = 300; t <= 3000; ++t) {
    double s = 0.0;
    pure.pureOrder(1, t, 1.0, &s, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pure.pureConverged()) << t;
    most = std::max(most, pure.pureIterations());
    ASSERT_GT(s, 0.0) << t;
    ASSERT_LT(s, 1.0) << t;
    const double rt = R * t;
    // dG/ds written out independently of the solver. It runs from minus infinity at s = 0 to plus
    // infinity at s = 1, so a root lies inside. At 600 K, s = 4.135e-05 gives 50354 - 3.2 against
    // RT ln s of about -50351, which cancel. log1p keeps the small-s terms accurate.
    const double slope = 50354.0 - 76708.0 * s + rt * (std::log(s) + std::log1p(s) - 2.0 * std::log1p(-s));
    const double curvature = rt * (1.0 / (1.0 + s) + 1.0 / s + 2.0 / (1.0 - s)) - 76708.0;
    ASSERT_LT(std::fabs(slope), 1e-8 * (rt + 76708.0)) << t;
    // A zero slope alone would also accept a maximum; positive curvature rules that out.
    ASSERT_GT(curvature, 0.0) << t;
  }
  EXPECT_LT(most, 100);
}

TEST(Melilite, PureGehleniteIsTheSolutionAtItsVertex) {
  for (double t : {500.0, 1100.0, 1700.0}) {
    double sp = 0.0;
    gehlenitePureProbe().pureOrder(1, t, 1.0, &sp, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Exact equality is meant: at the vertex the solution must reproduce the pure phase's s bit
    // for bit, so that its G of mixing is exactly 0.
    EXPECT_EQ(orderingState(t, {1, 0, 0}), sp);
    EXPECT_EQ(gmix(t, {1, 0, 0}), 0.0);
  }
  // Akermanite and soda-melilite: no Al, nothing to order.
  for (const Vec& r : {Vec{0, 0, 0}, Vec{0, 0, 1}, Vec{0, 1, 0}}) {
    EXPECT_EQ(orderingState(1200, r), 0.0);
    // Zero iterations shows that s = 0 was set without entering the solver, not merely converged
    // to.
    EXPECT_EQ(meliliteOrderingProbe().lastIterations(), 0);
    EXPECT_NEAR(gmix(1200, r), 0.0, 1e-9);
  }
}

TEST(Melilite, OrderingIsTheTrueMinimum) {
  for (const Vec& r : {Vec{0.35, 0.0, 0.4}, Vec{0.7, 0.0, 0.3}, Vec{0.5, 0.05, 0.2}, Vec{0.3, 0.1, 0.05},
                       Vec{0.9, 0.05, 0.0}, Vec{0.1, 0.1, 0.7}, Vec{0.02, 0.3, 0.3}})
    for (double t : {600.0, 900.0, 1200.0, 1500.0, 1800.0}) expectTrueMinimum(meliliteOrderingProbe(), t, 1, r);
}

TEST(Melilite, ConversionsDisplayAndTableTest) {
  double e[107] = {}, m[4] = {};
  e[12] = 0.5;
  e[13] = 0.6;
  e[26] = 0.1;
  e[25] = 0.05;
  e[11] = 0.2;
  conMel(1, 2, 0, 0, e, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Moles are indexed by atomic number. Mg gives 0.5, Al / 2 gives 0.3, Fe and Mn are pooled as
  // 0.1 + 0.05, and Na / 2 gives 0.1.
  const double expected[4] = {0.5, 0.3, 0.15, 0.1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(m[i], expected[i], 1e-15);
  double mm[4] = {0.55, 0.3, 0.1, 0.05}, r[3] = {};
  // The message prints masks in octal: 4 + 64 = 68 is 104. The legal part of the request, r, is
  // still filled in.
  EXPECT_EQ(printed([&] { conMel(2, 4 | 64, 0, 0, nullptr, mm, r, nullptr, nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conMel with inpMask = 2 and outMask = 104\n");
  EXPECT_NEAR(r[0], 0.3, 1e-15);
  EXPECT_NEAR(r[2], 0.05, 1e-15);

  struct Shown {
    Vec r;
    const char* text;
  };
  // In the first case Na is 2 * 0.05, Ca 2 - 0.1, Al 2 * 0.3, Mg 1 - 0.45 and Si 2 - 0.3 + 0.05.
  // The second has fractions summing to 1.3, so Mg is -0.3 and loses a decimal to stay four
  // characters wide.
  for (const Shown& c : {Shown{{0.3, 0.1, 0.05}, "Na0.10Ca1.90Al0.60Mg0.55Fe0.10Si1.75O7"},
                         Shown{{0.3, 0.1, 0.9}, "Na1.80Ca0.20Al0.60Mg-0.3Fe0.10Si2.60O7"}}) {
    Vec rr = c.r;
    char* text = nullptr;
    dispMel(1, 1000, 1, rr.data(), &text);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }

  const char* names[5] = {"akermanite", "gehlenite", "iron-akermanite", "soda-melilite", "x"};
  const char* formulas[5] = {"Ca2MgSi2O7", "Ca2Al2SiO7", "Ca2FeSi2O7", "Na2Si3O7", "x"};
  double rr[3] = {0.3, 0.1, 0.05}, m4[4] = {0.55, 0.3, 0.1, 0.05};
  int result = 1;
  EXPECT_EQ(printed([&] { result = testMel(63, 0, 0, 5, 3, names, formulas, rr, m4); }),
            "<<melilite>> Wrong number of components!\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(testMel(63, 0, 0, 4, 3, names, formulas, rr, m4), 1);
  struct Region {
    Vec v;
    int ok;
  };
  // Mask 16 tests r alone, so the name, formula and mole pointers can be null. A sum of exactly 1
  // is accepted; 0.6 + 0.5 leaves akermanite at -0.1 and is refused.
  for (const Region& c : {Region{{0, 0, 0}, 1}, Region{{1, 0, 0}, 1}, Region{{0.5, 0.5, 0}, 1},
                          Region{{0.6, 0.5, 0}, 0}, Region{{-0.1, 0.5, 0}, 0}, Region{{0.2, 0, 1.1}, 0}}) {
    Vec v = c.v;
    EXPECT_EQ(testMel(16, 0, 0, 0, 0, nullptr, nullptr, v.data(), nullptr), c.ok) << ::testing::PrintToString(c.v);
  }
}

TEST(Melilite, ExclusionAtFivePercent) {
  expectExclusion(meliPhase(), 1200, {0.3, 0.05, 0.2}, {});
  // One unit in the last place below 0.05 is enough to exclude component 2, iron-akermanite, so
  // the limit itself is inclusive.
  expectExclusion(meliPhase(), 1200, {0.3, std::nextafter(0.05, 0.0), 0.2}, {2});
}

TEST(Melilite, VolumeIsZeroAndUnaskedOutputsUntouched) {
  Vec r = {0.3, 0.1, 0.05}, dv(3, 7.0), rt(3, 7.0), rp(3, 7.0);
  RowMatrix d2v(3, 3);
  double v = 7, dt = 7, dp = 7, t2 = 7, tp = 7, p2 = 7;
  // The mask asks for v, dv, dp and rp only. The others keep the 7 they were filled with, which
  // shows that unrequested outputs are not written.
  vmixMel(1 | 2 | 16 | 512, 1200, 5000, r.data(), &v, dv.data(), d2v.ptr(), &dt, &dp, &t2, &tp, &p2, rt.data(),
          rp.data());
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(dv, Vec(3, 0.0));
  EXPECT_EQ(dp, 0.0);
  EXPECT_EQ(rp, Vec(3, 0.0));
  EXPECT_EQ(dt, 7.0);
  EXPECT_EQ(rt, Vec(3, 7.0));
}

TEST(Melilite, FiniteAtTheEdges) {
  const PhaseUnderTest ph = meliPhase();
  // Besides vertices and joins, traces are included: 1e-300 has a finite reciprocal, but its
  // squared reciprocal overflows.
  for (const Vec& r : {Vec{0, 0, 0}, Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}, Vec{0.5, 0.5, 0}, Vec{0.5, 0, 0.5},
                       Vec{1e-15, 0, 1e-15}, Vec{1 - 1e-12, 0, 0}, Vec{1e-300, 1e-300, 0}})
    for (double t : {300.0, 600.0, 1800.0, 3000.0}) EXPECT_EQ(firstNonFinite(ph, t, 1, r), "") << at(t, 1, r);
}

TEST(Melilite, SolveCacheShownByTheSolveCounter) {
  expectSolveCache(meliPhase(), 1234.5, 100, {0.3, 0.1, 0.05}, {0.5, 0.05, 0.2});
}

TEST(Melilite, ConformanceOverCompositionTemperatureAndPressure) {
  const PhaseUnderTest ph = meliPhase();
  const auto comps = gridCompositions(ph, {{0.55, 0.3, 0.1, 0.05}, {0.1, 0.5, 0.1, 0.3}, {0.2, 0.2, 0.2, 0.4}});
  expectConformance(ph, comps, smallestFraction);
}

}  // namespace
}  // namespace orv::test
