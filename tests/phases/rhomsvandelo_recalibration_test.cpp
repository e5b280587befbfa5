// The five-end-member rhombohedral oxide after a host program has changed its
// parameters. Each test runs in a process of its own: a setter switches the
// ordering caches off for the rest of the process.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "phases/models/rhomsvandelo.h"
#include "rhombohedral_fixture.h"

extern "C" void recalibrateFromC(void);

namespace orv::test {
namespace {

PhaseUnderTest phase() {
  return phaseOnRow(rhmOxideRow(1), rhomsvandeloOrderingProbe());
}
double gmix(double t, double p, Vec r) { return gmixOf(rhomsvandeloOps(), t, p, r); }

std::string reportLine(int line) {
  const std::string out = captureStdout([] { printParameters(); });
  std::size_t at = 0;
  for (int i = 1; i < line; ++i) at = out.find('\n', at) + 1;
  return out.substr(at, out.find('\n', at) - at + 1);
}

// Every setter, called from C, lands on its own parameter: the report shows
// each value on its line.
TEST(RhomsvandeloSetters, EverySetterFromCReachesItsParameter) {
  recalibrateFromC();
  const std::string out = captureStdout([] { printParameters(); });
  EXPECT_EQ(out,
            "rhomsvandelo: dhilm\t   : 16000 + 0.010758 P\n"
            "rhomsvandelo: dhgei\t   : 18000 + 0.010758 P\n"
            "rhomsvandelo: dhpyr\t   : 17000 + 0.010758 P\n"
            "rhomsvandelo: whilm\t   : 2500 + 0.035089 P\n"
            "rhomsvandelo: whgei\t   : 3300 + 0.035089 P\n"
            "rhomsvandelo: whpyr\t   : 4000 + 0.035089 P\n"
            "rhomsvandelo: dwhhmilm   : -5000 + 0.013701 P\n"
            "rhomsvandelo: dwhhmgei   : -5700 + 0.013701 P\n"
            "rhomsvandelo: dwhhmpyr   : -6000 + 0.013701 P\n"
            "rhomsvandelo: whhmilm2   : -500 + 0 P\n"
            "rhomsvandelo: whhmgei2   : -900 + 0 P\n"
            "rhomsvandelo: whhmpyr2   : -1200 + 0 P\n"
            "rhomsvandelo: dwhcrnilm  : 0 + 0.013701 P\n"
            "rhomsvandelo: dwhcrngei  : 0 + 0.013701 P\n"
            "rhomsvandelo: dwhcrnpyr  : 0 + 0.013701 P\n"
            "rhomsvandelo: whmcrn     : 65000\n"
            "rhomsvandelo: whhmilm    : 21000 + -0.11764 P\n"
            "rhomsvandelo: whhmgei    : 23000 + -0.11764 P\n"
            "rhomsvandelo: whhmpyr    : 24000 + -0.11764 P\n"
            "rhomsvandelo: wcrnilm    : 20000\n"
            "rhomsvandelo: wcrngei    : 23500\n"
            "rhomsvandelo: wcrnpyr    : 22000\n"
            "rhomsvandelo: whilmgei   : 2500 + 0 P\n"
            "rhomsvandelo: whilmpyr   : 2300 + 0 P\n"
            "rhomsvandelo: whgeipyr   : 2700 + 0 P\n"
            "rhomsvandelo: whilmgeiT  : 80000\n"
            "rhomsvandelo: whilmpyrT  : 31000\n"
            "rhomsvandelo: whgeipyrT  : 2900\n"
            "rhomsvandelo: whilmilmgei: 4000\n"
            "rhomsvandelo: whilmgeigei: -3000\n"
            "rhomsvandelo: whilmilmpyr: 2000\n"
            "rhomsvandelo: whilmpyrpyr: 1000\n"
            "rhomsvandelo: whgeigeipyr: -1500\n"
            "rhomsvandelo: whgeipyrpyr: 2500\n"
            "rhomsvandelo: SROconst   : 0.07\n"
            "rhomsvandelo: SRO600     : 0.05\n"
            "rhomsvandelo: SRO700     : 0.06\n"
            "rhomsvandelo: SRO800     : 0.08\n"
            "rhomsvandelo: SRO900     : 0.09\n"
            "rhomsvandelo: SRO1000    : 0.1\n"
            "rhomsvandelo: SRO1100    : 0.12\n"
            "rhomsvandelo: SRO1200    : 0.11\n"
            "rhomsvandelo: SRO1300    : 0.13\n");
}

// The recalibrated model against the independent evaluation in
// rhombohedral_reference.py (RECALIBRATED there).
TEST(RhomsvandeloSetters, RecalibratedValuesMatchTheIndependentEvaluation) {
  recalibrateFromC();
  expectPinned(rhomsvandeloOps(), rhomsvandeloOrderingProbe(), rhomsvandeloProbe(), {
      {1100.0, 2000.0, {0.5, 0.2, 0.1, 0.05}, {0.43599581322595748, 0.1847112603099523, -0.035949484506059511}, -13507.296748593431},
      {1350.0, 1.0, {0.4, 0.3, 0.1, 0.02}, {0.27701155234938751, 0.22686089597873171, -0.040109717150819985}, -17290.343389264915},
  });
  struct Knot {
    double t, f;
  };
  for (const Knot& k : {Knot{700.0, 0.021287373188220098}, Knot{873.15, 0.05}, Knot{1000.0, 0.065041318276257282},
                        Knot{1173.15, 0.09}, Knot{1500.0, 0.11184419616035983}, Knot{1800.0, 0.077858738604537292}})
    EXPECT_NEAR(rhomsvandeloProbe().sro(0, k.t), k.f, 1e-14) << k.t;
}

// After a setter no solve is reused, even for identical inputs; the results
// do not change.
TEST(RhomsvandeloSetters, CachesSwitchedOffEvenForAnUnchangedValue) {
  Vec r = {0.5, 0.2, 0.1, 0.05};
  const double before = gmix(1200.0, 1.0, r);
  const long solves = rhomsvandeloOrderingProbe().solveCount();
  gmix(1200.0, 1.0, r);
  EXPECT_EQ(rhomsvandeloOrderingProbe().solveCount(), solves);
  resetValueOfDhilm(17477.0);
  const long pureSolves = rhomsvandeloProbe().pureSolveCount();
  EXPECT_EQ(gmix(1200.0, 1.0, r), before);
  EXPECT_EQ(gmix(1200.0, 1.0, r), before);
  EXPECT_EQ(rhomsvandeloOrderingProbe().solveCount(), solves + 2);
  EXPECT_EQ(rhomsvandeloProbe().pureSolveCount(), pureSolves + 2);
}

// SROconst sets every knot (the spline is flat at it) and enters no formula
// itself; a single knot then bends the curve around it.
TEST(RhomsvandeloSetters, ShortRangeOrderKnots) {
  resetValueOfSROconst(0.1);
  for (double t : {600.0, 1000.0, 1900.0}) {
    EXPECT_NEAR(rhomsvandeloProbe().sro(0, t), 0.1, 1e-15);
    EXPECT_NEAR(rhomsvandeloProbe().sro(1, t), 0.0, 1e-18);
  }
  resetValueOfSRO900(0.2);
  EXPECT_NEAR(rhomsvandeloProbe().sro(0, 1173.15), 0.2, 1e-15);
  EXPECT_NEAR(rhomsvandeloProbe().sro(0, 873.15), 0.1, 1e-15);
  EXPECT_GT(rhomsvandeloProbe().sro(0, 1100.0), 0.1);
  EXPECT_EQ(reportLine(35), "rhomsvandelo: SROconst   : 0.1\n");
  EXPECT_EQ(reportLine(39), "rhomsvandelo: SRO900     : 0.2\n");
}

// The kit with every parameter changed: the short-range-order fraction now
// varies with T (so do H, S and Cp of the disordered fractions), the ternary
// and asymmetric terms are on.
TEST(RhomsvandeloSetters, ConformanceWithRecalibratedParameters) {
  recalibrateFromC();
  const PhaseUnderTest ph = phase();
  for (double t : {850.0, 1300.0, 1700.0})
    for (double p : {1.0, 10000.0})
      for (const Vec& r : {Vec{0.5, 0.2, 0.1, 0.05}, Vec{0.15, 0.1, 0.05, 0.1}, Vec{0.6, 0.3, 0.0, 0.0}}) {
        const auto f = checkConformance(ph, {t, p, r});
        EXPECT_TRUE(f.empty()) << describeFailures(f);
      }
  for (double t : {800.0, 1300.0, 1700.0}) {
    const auto f = checkEndMembers(ph, t, 5000.0);
    EXPECT_TRUE(f.empty()) << describeFailures(f);
  }
}

}  // namespace
}  // namespace orv::test
