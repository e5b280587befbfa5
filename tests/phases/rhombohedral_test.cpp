// The four-end-member rhombohedral oxide, through the rhm-oxide row of the
// mode-2 solid table.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/constants.h"
#include "phases/models/rhombohedral.h"
#include "rhombohedral_fixture.h"

namespace orv::test {
namespace {

constexpr double R = kGasConstant;

int row() {
  static const int at = rhmOxideRow(2);
  return at;
}

PhaseUnderTest phase() { return phaseOnRow(row(), rhombohedralOrderingProbe()); }
Vec ordering(double t, double p, Vec r) { return orderingOf(rhombohedralOrderingProbe(), t, p, r); }
Vec pureOrdering(double t) { return pureOrderingOf(rhombohedralProbe(), t, 1.0); }
double gmix(double t, Vec r) { return gmixOf(rhombohedralOps(), t, 1.0, r); }

Vec activities(double t, Vec r) {
  Vec a(4, 0.0);
  actRhm(1, t, 1.0, r.data(), a.data(), nullptr, nullptr);
  return a;
}

// The row as the product registers it: its operations are the model's, each
// answering as the independent evaluation does through the row.
TEST(RhombohedralRow, CarriesTheNineOperationsAndItsEndMembers) {
  ASSERT_EQ(calcModeFromEnvironment(2), 2);
  const int at = row();
  const SolidTableEntry& entry = solids[at];
  EXPECT_EQ(entry.na, 4);
  EXPECT_EQ(entry.nr, 3);
  expectRowComputes(
      at, rhombohedralOrderingProbe(), rhombohedralProbe(),
      {1200.0, 1.0, {0.5, 0.2, 0.1}, {0.42489863680039358, 0.18761161927980224, 0.08252522534355812}, -12262.199879672458},
      {1200.0, 1.0, {0.5, 0.2, 0.1}, {-11808.263062889229, -21197.993838251547, -7020.0480309708764, -21509.244839588657}},
      "Mn0.10Fe''0.50Mg0.20Fe'''0.40Ti0.80O3");
}

// ---------------------------------------------------------------------------
// Checks, conversions, formula

TEST(RhombohedralTest, EachMessageOnlyForItsOwnFailure) {
  const char* names[4] = {"geikielite", "hematite", "ilmenite", "pyrophanite"};
  const char* formulas[4] = {"MgTiO3", "Fe2O3", "FeTiO3", "MnTiO3"};
  const char* wrongFirst[4] = {"qandilite", "hematite", "ilmenite", "pyrophanite"};
  std::string out = captureStdout([&] {
    EXPECT_EQ(testRhm(4 | 8, 0, 0, 4, 3, wrongFirst, formulas, nullptr, nullptr), 0);
  });
  EXPECT_EQ(out, "<<rhombohedral>> Component[0] should be geikielite not qandilite.\n");
  out = captureStdout([&] { EXPECT_EQ(testRhm(1 | 2, 0, 0, 3, 3, names, formulas, nullptr, nullptr), 0); });
  EXPECT_EQ(out, "<<rhombohedral>> Wrong number of components!\n");
  // A short name list is reported, not read past its end.
  out = captureStdout([&] { EXPECT_EQ(testRhm(4, 0, 0, 3, 3, names, formulas, nullptr, nullptr), 0); });
  EXPECT_EQ(out, "<<rhombohedral>> Component[3] should be pyrophanite not (missing).\n");

  struct Case {
    Vec r;
    int expected;
  };
  for (const Case& c : {Case{{0.5, 0.3, 0.2}, 1}, Case{{0.5, 0.3, 0.3}, 0}, Case{{0, 0, 0}, 1},
                        Case{{-1e-300, 0, 0}, 0}, Case{{NAN, 0, 0}, 0}}) {
    Vec r = c.r;
    EXPECT_EQ(testRhm(16, 0, 0, 4, 3, nullptr, nullptr, r.data(), nullptr), c.expected) << r[0] << " " << r[1];
  }
  double m[4] = {0.1, 0, 0.2, 0.3};
  EXPECT_EQ(testRhm(32, 0, 0, 4, 3, nullptr, nullptr, nullptr, m), 1);
  m[1] = -1e-12;
  EXPECT_EQ(testRhm(32, 0, 0, 4, 3, nullptr, nullptr, nullptr, m), 0);
}

TEST(RhombohedralCon, ElementsToEndMembers) {
  struct Case {
    std::vector<std::pair<int, double>> elements;
    Vec m;
  };
  const std::vector<Case> cases = {
      {{{26, 1.0}, {22, 1.0}}, {0, 0, 1, 0}},
      {{{26, 2.0}}, {0, 1, 0, 0}},
      {{{26, 1.5}, {22, 0.5}}, {0, 0.5, 0.5, 0}},
      {{{13, 2.0}}, {0, 1, 0, 0}},
      // Ti in excess: no ferric iron, and the ilmenite moles exceed the iron.
      {{{26, 0.9}, {22, 1.1}}, {0, 0, 1.1, 0}},
      {{{12, 0.5}, {22, 1.0}, {25, 0.2}, {27, 0.1}, {28, 0.1}, {26, 0.5}}, {0.5, 0.2, 0.1, 0.4}},
  };
  for (const Case& c : cases) {
    Vec e(107, 0.0), m(4, -1.0);
    for (auto [z, n] : c.elements) e[static_cast<std::size_t>(z)] = n;
    conRhm(1, 2, 1000, 1, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(m[static_cast<std::size_t>(i)], c.m[static_cast<std::size_t>(i)], 1e-15) << i;
  }
}

TEST(RhombohedralCon, ZeroMolesAndMisuse) {
  Vec m(4, 0.0), r(3, 7.0), x(4, 7.0);
  conRhm(2, 4 | 8, 1000, 1, nullptr, m.data(), r.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  for (double v : r) EXPECT_EQ(v, 0.0);
  for (double v : x) EXPECT_EQ(v, 0.0);
  Vec e(107, 1.0), untouched(4, 9.0);
  std::string out = captureStdout([&] {
    conRhm(1, 6, 1000, 1, e.data(), untouched.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(out, "Illegal call to conRhm with inpMask = 1 and outMask = 6\n");
  for (double v : untouched) EXPECT_EQ(v, 9.0);
  // An illegal bit beside legal ones: reported in octal, the legal ones served.
  Vec rr = {0.2, 0.3, 0.1};
  out = captureStdout([&] {
    conRhm(4, 8 | 256, 1000, 1, nullptr, nullptr, rr.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(out, "Illegal call to conRhm with inpMask = 4 and outMask = 410\n");
  EXPECT_DOUBLE_EQ(x[1], 1.0 - 0.2 - 0.3 - 0.1);
  EXPECT_EQ(x[0], 0.3);
}

// An end member within rounding of zero (hematite as 1 - sum r) is handed on
// as exactly zero, not as noise that a caller would take for moles.
TEST(RhombohedralCon, RoundingOfTheDependentEndMemberIsZero) {
  Vec x(4);
  for (Vec r : {Vec{0.1, 0.2, 0.7}, Vec{0.3, 0.3, 0.4}, Vec{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}}) {
    ASSERT_LE(std::fabs(1.0 - r[0] - r[1] - r[2]), 10 * DBL_EPSILON);
    conRhm(4, 8, 1000, 1, nullptr, nullptr, r.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(x[1], 0.0) << r[0];
  }
  Vec r = {0.3, 0.3, 0.4 - 1e-12};
  conRhm(4, 8, 1000, 1, nullptr, nullptr, r.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(x[1], 1e-12, 1e-16);
}

TEST(RhombohedralDisp, FormulaSlots) {
  struct Case {
    Vec r;
    const char* text;
  };
  for (const Case& c : {Case{{0.5, 0.2, 0.1}, "Mn0.10Fe''0.50Mg0.20Fe'''0.40Ti0.80O3"},
                        Case{{0.5, 0.2, -0.05}, "Mn-0.0Fe''0.50Mg0.20Fe'''0.70Ti0.65O3"}}) {
    Vec r = c.r;
    char* text = nullptr;
    dispRhm(1, 1000, 1, r.data(), &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }
  char* untouched = nullptr;
  Vec r = {0.5, 0.2, 0.1};
  dispRhm(0, 1000, 1, r.data(), &untouched);
  EXPECT_EQ(untouched, nullptr);
}

// ---------------------------------------------------------------------------
// Values against the independent evaluation in rhombohedral_reference.py.

TEST(RhombohedralPinned, OrderingAndGibbsEnergyOfMixing) {
  expectPinned(rhombohedralOps(), rhombohedralOrderingProbe(), rhombohedralProbe(), {
      {1200.0, 1.0, {0.5, 0.2, 0.1}, {0.42489863680039358, 0.18761161927980224, 0.08252522534355812}, -12262.199879672458},
      {1000.0, 1.0, {0.5, 0.2, 0.1}, {0.46297661679519736, 0.19537597292005682, 0.090901722840684041}, -9255.0908396420291},
      {900.0, 1.0, {0.45, 0.45, 0.05}, {0.44397388219992839, 0.4480989674543211, 0.048353972708373126}, -6310.445371396384},
      {1400.0, 1.0, {0.3, 0.1, 0.02}, {0.0, 0.0, 0.0}, -16373.759547293435},
      {800.0, 1.0, {0.9, 0.05, 0.0}, {0.88654846271483978, 0.049879297985278258, 0.0}, -2335.7365067764872},
  });
}

// The chemical potentials of the end members (geikielite, hematite,
// ilmenite, pyrophanite).
TEST(RhombohedralPinned, ChemicalPotentials) {
  expectPotentials(rhombohedralOps(), {
      {1200.0, 1.0, {0.5, 0.2, 0.1}, {-11808.263062889229, -21197.993838251547, -7020.0480309708764, -21509.244839588657}},
      {1000.0, 1.0, {0.5, 0.2, 0.1}, {-9654.6601827878803, -14139.088217845016, -5546.9343278588649, -17228.739955860176}},
      // Pyrophanite below DBL_EPSILON: its fraction enters the logarithms as
      // it is, only a fraction that is not positive takes the floor.
      {1200.0, 1.0, {0.5, 0.2, 1e-17}, {-12094.41993763026, -17178.412137507235, -6877.6144980650652, -385240.12313654542}},
  });
}

// Pure titanates: the Bragg-Williams state 34000 s = R T ln((1 + s)/(1 - s)),
// ordered below T = 17000 / R and disordered above, the same for the three.
TEST(RhombohedralPinned, PureTitanatesFollowBraggWilliams) {
  const double tc = 17000.0 / R;
  struct Case {
    double t, s;
  };
  for (const Case& c : {Case{800.0, 0.98721643275578752}, Case{1000.0, 0.96154881252994695},
                        Case{1500.0, 0.79411058610044916}, Case{2000.0, 0.25376446147993692},
                        Case{2100.0, 0.0}}) {
    const Vec s = pureOrdering(c.t);
    for (double v : s) EXPECT_NEAR(v, c.s, 1e-12) << c.t;
    if (c.t < tc) EXPECT_NEAR(34000.0 * s[0], R * c.t * std::log((1 + s[0]) / (1 - s[0])), 1e-9 * 34000.0);
  }
  EXPECT_GT(pureOrdering(tc - 1.0)[0], 0.0);
  EXPECT_EQ(pureOrdering(tc + 1.0)[0], 0.0);
  // Near the critical point s^2 ~ 3 (1 - T/Tc).
  const double t = tc * (1.0 - 1e-4);
  EXPECT_NEAR(pureOrdering(t)[0] / std::sqrt(3e-4), 1.0, 1e-3);
  // Ordered pure ilmenite: H = 17000 (1 - s^2), S = -R [(1+s) ln(1+s) + (1-s) ln(1-s) - 2 ln 2].
  double g[4], h[4], s[4], cp[4], dcpdt[4];
  rhombohedralProbe().properties(1000.0, 1.0, g, h, s, cp, dcpdt, nullptr);
  const double sp = 0.96154881252994695;
  EXPECT_NEAR(h[2], 17000.0 * (1 - sp * sp), 1e-7);
  EXPECT_NEAR(s[2], -R * ((1 + sp) * std::log(1 + sp) + (1 - sp) * std::log(1 - sp) - 2 * std::log(2.0)), 1e-10);
  EXPECT_NEAR(g[1], 0.0, 1e-9);  // hematite: no ordering, no reference term
  EXPECT_GT(cp[2], 0.0);         // ordering lost on heating takes up heat
}

// The specified Newton step is unbounded: below about 1023 K it overshoots
// full order and the floors then hold it there. Solved within the site bounds,
// the state stays below full order and is the true minimum; the activities
// are those of that minimum (from the feasible-Newton reading of the model).
TEST(RhombohedralOrdering, LowTemperatureStaysFeasibleAndMinimal) {
  const Vec vertex = ordering(1000.0, 1.0, {1, 0, 0});
  EXPECT_LT(vertex[0], 1.0);
  EXPECT_NEAR(vertex[0], pureOrdering(1000.0)[0], 1e-12);
  EXPECT_NEAR(gmix(900.0, {1, 0, 0}), 0.0, 1e-8);
  const Vec s = ordering(1000.0, 1.0, {0.5, 0.2, 0.1});
  EXPECT_LT(s[1], 0.2);
  struct Case {
    Vec r;
    int member;
    double a;
  };
  for (const Case& c : {Case{{0.5, 0.2, 0.1}, 2, 0.51}, Case{{0.5, 0.2, 0.1}, 1, 0.18},
                        Case{{0.45, 0.45, 0.05}, 1, 0.034}, Case{{0.99, 0, 0}, 1, 0.0017}}) {
    const Vec a = activities(1000.0, c.r);
    EXPECT_NEAR(a[static_cast<std::size_t>(c.member)] / c.a, 1.0, 0.03) << c.r[0] << " member " << c.member;
  }
  const PhaseUnderTest ph = phase();
  for (double t : {800.0, 850.0, 900.0, 950.0, 1000.0})
    for (const Vec& r : {Vec{0.5, 0.2, 0.1}, Vec{0.45, 0.45, 0.05}, Vec{0.99, 0, 0}, Vec{0.3, 0.3, 0.3}}) {
      const auto f = checkOrdering(ph, {t, 1.0, r});
      EXPECT_TRUE(f.empty()) << describeFailures(f);
      EXPECT_TRUE(rhombohedralProbe().lastConverged()) << t;
    }
}

TEST(RhombohedralOrdering, EdgesOfTheCompositionSpace) {
  // Pure hematite: nothing to order; mixing zero up to the floored terms.
  EXPECT_EQ(ordering(1200.0, 1.0, {0, 0, 0}), (Vec{0, 0, 0}));
  EXPECT_NEAR(gmix(1200.0, {0, 0, 0}), 0.0, 1e-9);
  Vec r = {0, 0, 0};
  Vec a(4), mu(4);
  Matrix dadr(4, 3), d2(3, 3);
  Cube3 d3(3);
  actRhm(7, 1200.0, 1.0, r.data(), a.data(), mu.data(), dadr.ptr());
  EXPECT_NEAR(a[1], 1.0, 1e-9);
  for (int i : {0, 2, 3}) {
    EXPECT_GT(a[static_cast<std::size_t>(i)], 0.0);
    EXPECT_LT(a[static_cast<std::size_t>(i)], 1e-20);
    EXPECT_TRUE(std::isfinite(mu[static_cast<std::size_t>(i)]));
  }
  double g;
  Vec dg(3);
  gmixRhm(15, 1200.0, 1.0, r.data(), &g, dg.data(), d2.ptr(), d3.ptr());
  EXPECT_GT(d2[0][0], 1e-3 * R * 1200.0 / DBL_EPSILON);
  EXPECT_TRUE(std::isfinite(d3.at(0, 0, 0)));
  // Without hematite its fractions rest on the floor but add no curvature:
  // d2G/dr2 stays of the size of the interaction energies, so that a caller's
  // sums of its entries along the join keep their precision.
  Vec noHem = {0.5, 0.3, 0.2};
  gmixRhm(4, 1200.0, 1.0, noHem.data(), nullptr, nullptr, d2.ptr(), nullptr);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_LT(std::fabs(d2[i][j]), 1e6) << i << j;
  // Outside the simplex the Fe3+ fractions rest on the floor; all stays finite.
  Vec over = {0.6, 0.3, 0.2};
  actRhm(7, 1200.0, 1.0, over.data(), a.data(), mu.data(), dadr.ptr());
  for (double v : mu) EXPECT_TRUE(std::isfinite(v));
  // Without Mn, pyrophanite has a tiny positive activity that the exclusion zeroes.
  Vec noMn = {0.5, 0.3, 0.0};
  actRhm(1, 1200.0, 1.0, noMn.data(), a.data(), nullptr, nullptr);
  EXPECT_GT(a[3], 0.0);
  EXPECT_LT(a[3], 1e-12);
  actRhm(1 | 8, 1200.0, 1.0, noMn.data(), a.data(), nullptr, nullptr);
  EXPECT_EQ(a[3], 0.0);
}

TEST(RhombohedralOrdering, CacheReusedOnlyForIdenticalInputs) {
  const OrderingProbe& probe = rhombohedralOrderingProbe();
  const Vec s1 = ordering(1100.0, 1.0, {0.4, 0.2, 0.1});
  const long solves = probe.solveCount();
  EXPECT_EQ(ordering(1100.0, 1.0, {0.4, 0.2, 0.1}), s1);
  EXPECT_EQ(probe.solveCount(), solves);
  // Pressure enters no term, yet a new pressure solves again, to the same state.
  EXPECT_EQ(ordering(1100.0, 5000.0, {0.4, 0.2, 0.1}), s1);
  EXPECT_EQ(probe.solveCount(), solves + 1);
  ordering(1100.0, 5000.0, {0.4, 0.2, 0.1 + 1e-15});
  EXPECT_EQ(probe.solveCount(), solves + 2);
}

// ---------------------------------------------------------------------------
// Activities and mixing properties

TEST(RhombohedralAct, ExclusionKeepsFivePercentAndZeroesBelow) {
  Vec r = {0.3, 0.04, 0.6};
  Vec a(4), mu(4), a0(4), mu0(4);
  Matrix dadr(4, 3), dadr0(4, 3);
  actRhm(7, 1200.0, 1.0, r.data(), a0.data(), mu0.data(), dadr0.ptr());
  actRhm(15, 1200.0, 1.0, r.data(), a.data(), mu.data(), dadr.ptr());
  EXPECT_EQ(a[0], 0.0);
  EXPECT_EQ(mu[0], 0.0);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(dadr[0][j], 0.0);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(a[static_cast<std::size_t>(i)], a0[static_cast<std::size_t>(i)]);
    EXPECT_EQ(mu[static_cast<std::size_t>(i)], mu0[static_cast<std::size_t>(i)]);
  }
  // Bit 8 alone writes nothing; hmix writes whatever the mask.
  Vec untouched(4, 5.0);
  actRhm(8, 1200.0, 1.0, r.data(), untouched.data(), untouched.data(), nullptr);
  for (double v : untouched) EXPECT_EQ(v, 5.0);
  double h = 5.0;
  hmixRhm(0, 1200.0, 1.0, r.data(), &h);
  EXPECT_NE(h, 5.0);
}

// No term depends on pressure: every volume output is zero.
TEST(RhombohedralVmix, EveryOutputIsZero) {
  Vec r = {0.4, 0.3, 0.1};
  double v = 1, dvdt = 1, dvdp = 1, d2vdt2 = 1, d2vdtdp = 1, d2vdp2 = 1;
  Vec dvdr(3, 1.0), d2vdrdt(3, 1.0), d2vdrdp(3, 1.0);
  Matrix d2vdr2(3, 3);
  d2vdr2[1][2] = 1.0;
  vmixRhm(1023, 1100.0, 3000.0, r.data(), &v, dvdr.data(), d2vdr2.ptr(), &dvdt, &dvdp, &d2vdt2,
          &d2vdtdp, &d2vdp2, d2vdrdt.data(), d2vdrdp.data());
  for (double x : {v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2}) EXPECT_EQ(x, 0.0);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(dvdr[static_cast<std::size_t>(j)], 0.0);
    EXPECT_EQ(d2vdrdt[static_cast<std::size_t>(j)], 0.0);
    EXPECT_EQ(d2vdrdp[static_cast<std::size_t>(j)], 0.0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(d2vdr2[j][k], 0.0);
  }
}

// ---------------------------------------------------------------------------
// The conformance kit: derivatives against re-solved differences, identities,
// conversions, ordering states that are true minima, end members.

TEST(RhombohedralConformance, InteriorJoinsAndEndMembers) {
  const PhaseUnderTest ph = phase();
  const std::vector<Vec> compositions = {
      {0.5, 0.2, 0.1}, {0.25, 0.25, 0.25}, {0.1, 0.05, 0.02}, {0.8, 0.1, 0.05},  // interior
      {0.6, 0.0, 0.0}, {0.5, 0.5, 0.0},    {0.0, 0.4, 0.0},                      // joins
  };
  for (double t : {800.0, 1000.0, 1300.0, 1700.0})
    for (double p : {1.0, 10000.0})
      for (const Vec& r : compositions) {
        const auto f = checkConformance(ph, {t, p, r});
        EXPECT_TRUE(f.empty()) << describeFailures(f);
      }
  for (double t : {800.0, 1000.0, 1300.0, 1700.0, 2100.0}) {
    const auto f = checkEndMembers(ph, t, 1.0);
    EXPECT_TRUE(f.empty()) << describeFailures(f);
  }
}

}  // namespace
}  // namespace orv::test
