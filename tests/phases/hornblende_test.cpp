// Hornblende: the iron-valence clamps of the element conversion, regions,
// display, exclusion, values against a closed-form evaluation written apart
// (tests/phases/amphibole_mica_values.py), finite outputs at the edges of
// the composition square, and the conformance kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "amphibole_mica_fixture.h"
#include "core/constants.h"
#include "phases/models/hornblende.h"

namespace orv::test {
namespace {

constexpr double R = kGasConstant;

class Hornblende : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so an unregistered phase never
  // reaches phaseFromRow with a negative row.
  void SetUp() override { ASSERT_GE(solidPhaseRow("hornblende"), 0); }
};

// Element moles of one formula unit with the given cations (O 22, H 2, plus
// what the charge balance leaves to ferric iron).
std::vector<double> formulaUnit(double na, double ca, double mg, double fe, double al, double si) {
  // Slots are indexed by atomic number. The oxygen count of 24 is the 22 of the framework plus the
  // two in (OH)2.
  std::vector<double> e(107, 0.0);
  e[11] = na;
  e[20] = ca;
  e[12] = mg;
  e[26] = fe;
  e[13] = al;
  e[14] = si;
  e[8] = 24.0;
  e[1] = 2.0;
  return e;
}

TEST_F(Hornblende, ElementsToEndMembersHoldTheFerricShare) {
  struct Case {
    std::vector<double> e;
    double m[3];
  };
  // Positive charge must come to 2 * 24 - 2 = 46. In the last row the other cations supply 1 + 4 +
  // 4.4 + 7.8 + 24 = 41.2, so 2.2 Fe carry 4.8: 0.4 ferric and 1.8 ferrous, giving m[2] = 0.4 and
  // m[1] = 1.8 / 4. Mg then gives m[0] = 2.2 / 4 - 0.4 = 0.15. In the third row all iron balances
  // as ferrous, yet 1 % of it is held ferric, so with no Mg m[0] becomes -0.04.
  const Case cases[] = {
      {formulaUnit(1, 2, 4, 0, 3, 6), {1.0, 0.0, 0.0}},                        // pargasite
      {formulaUnit(1, 2, 4, 1, 2, 6), {0.01, 0.01 / 4.0, 0.99}},               // magnesiohastingsite: all ferric
      {formulaUnit(1, 2, 0, 4, 3, 6), {-0.04, 0.99, 0.04}},                    // ferropargasite: all ferrous
      {formulaUnit(1, 2, 2.2, 2.2, 2.6, 6), {0.15, 0.45, 0.4}},                // both valences
  };
  for (const Case& c : cases) {
    std::vector<double> e = c.e;
    double m[3];
    conHrn(1, 2, 0, 0, e.data(), m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i], c.m[i], 1e-14) << i;
    // Iron is conserved whatever the clamps do.
    EXPECT_NEAR(4.0 * m[1] + m[2], e[26], 1e-14);
  }
}

TEST_F(Hornblende, RegionsDisplayAndConversions) {
  struct Case {
    std::vector<double> v;
    int ok;
  };
  // The region is the closed unit square, corners included: (1, 1) passes although it makes the
  // first mole fraction 1 - r0 - r1 = -1.
  for (const Case& c : std::vector<Case>{{{0.8, 0.5}, 1}, {{0, 0}, 1}, {{1, 1}, 1}, {{-1e-9, 0.5}, 0}, {{0.5, 1.0000001}, 0}}) {
    std::vector<double> r = c.v;
    EXPECT_EQ(testHrn(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), c.ok) << ::testing::PrintToString(c.v);
  }
  // A negative first amount is allowed while it leaves both site balances non-negative. With -0.2,
  // m0 + m1 = 0.3 and m0 + m2 = 0.1; with -0.4, m0 + m2 = -0.1 and the moles are refused.
  for (const Case& c : std::vector<Case>{{{-0.2, 0.5, 0.3}, 1}, {{-0.4, 0.5, 0.3}, 0}, {{1, -0.1, 0}, 0}}) {
    std::vector<double> m = c.v;
    EXPECT_EQ(testHrn(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), c.ok) << ::testing::PrintToString(c.v);
  }
  // r0 is the ferrous share of four sites and r1 the ferric share of one: Mg 4 * 0.75, Fe2+ 4 *
  // 0.25, Al 0.90, Fe3+ 0.10.
  double r[2] = {0.25, 0.1};
  char* text = nullptr;
  dispHrn(1, 1000, 1, r, &text);
  EXPECT_STREQ(text, "NaCa2Mg3.00Fe2+1.00Al0.90Fe3+0.10Al2Si6O22(OH)2");
  // The string belongs to the caller and is released with free, not delete.
  std::free(text);
  double x[3], rr[2] = {0.8, 0.5};
  conHrn(4, 8, 0, 0, nullptr, nullptr, rr, x, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(x[0], -0.3, 1e-15);
  double m[3] = {-0.3, 0.8, 0.5};
  // The message gives the masks in octal: 4 + 1024 = 1028 is 2004.
  EXPECT_EQ(printed([&] { conHrn(2, 4 | 1024, 0, 0, nullptr, m, rr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conHrn with inpMask = 2 and outMask = 2004\n");
  EXPECT_NEAR(rr[0], 0.8, 1e-15);
  EXPECT_NEAR(rr[1], 0.5, 1e-15);
}

TEST_F(Hornblende, ClosedFormsAndExclusion) {
  const double t = 1150.0;
  double r[2] = {0.5, 0.5}, g, h = 0.0;
  gmixHrn(1, t, 1, r, &g, nullptr, nullptr, nullptr);
  // At the midpoint each interaction term is W / 4, and the four Mg-Fe2+ sites and the single
  // Al-Fe3+ site each add -R T ln 2, hence the factor 5.
  EXPECT_NEAR(g, 28116.48 / 4 + 16780.0 / 4 - 5 * R * t * std::log(2.0), 1e-10);
  hmixHrn(0, t, 1, r, &h);
  EXPECT_NEAR(h, 28116.48 / 4 + 16780.0 / 4, 1e-10);
  struct Case {
    double r0, r1;
    bool excluded[3];
  };
  // Exclusion goes by site share, not mole fraction: r1 = 0.03 drops the ferric end member, and 1
  // - r0 = 0.03 drops pargasite for want of Mg. The last case has only 0.03 Al on the mixed site,
  // yet pargasite stays.
  for (const Case& c : {Case{0.5, 0.03, {false, false, true}}, Case{0.97, 0.5, {true, false, false}},
                        Case{0.5, 0.97, {false, false, false}}}) {
    double rc[2] = {c.r0, c.r1}, a[3], mu[3], rows[3][2], *dadr[3] = {rows[0], rows[1], rows[2]};
    actHrn(1 | 2 | 4 | 8, t, 1, rc, a, mu, dadr);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(a[i] == 0.0 && mu[i] == 0.0 && rows[i][0] == 0.0 && rows[i][1] == 0.0, c.excluded[i]) << i;
      // An excluded component has a = 0, so its logarithm is never taken.
      if (!c.excluded[i]) EXPECT_NEAR(mu[i], R * t * std::log(a[i]), 1e-9 * std::fabs(mu[i]));
    }
  }
}

struct Pinned {
  double t, r0, r1, g, mu[3];
};
const Pinned kPinned[] = {
    {1100.0, 0.3, 0.2, -18334.484549955916, {-11887.33841167604, -31637.376254392282, -14498.012339001056}},
    {900.0, 0.75, 0.6, -12568.54194716852, {-26494.006372791933, -7669.154626768188, -26815.96367928259}},
    {1300.0, 0.05, 0.9, -9250.635271672132, {-13443.239765421858, -115439.34258873621, -3118.340171071365}},
};

TEST_F(Hornblende, AgreesWithAnIndependentEvaluation) {
  for (const Pinned& v : kPinned) {
    double r[2] = {v.r0, v.r1}, g, mu[3], a[3];
    gmixHrn(1, v.t, 1, r, &g, nullptr, nullptr, nullptr);
    // Mask 3 asks for activities and potentials without the exclusion bit 8, so the scarce ferrous
    // component at r0 = 0.05 keeps its strongly negative potential.
    actHrn(3, v.t, 1, r, a, mu, nullptr);
    EXPECT_NEAR(g, v.g, 1e-11 * std::fabs(v.g));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(mu[i], v.mu[i], 1e-10 * std::fabs(v.mu[i])) << i;
  }
}

TEST_F(Hornblende, ConformanceAndEdges) {
  const PhaseUnderTest ph = phaseFromRow(solids, solidPhaseRow("hornblende"));
  PhaseUnderTest joins = ph;
  // On a join without one iron valence the element conversion holds 1 % of
  // the iron in that valence (pinned above), so its round trip is not exact.
  joins.formulas.clear();
  std::vector<std::vector<double>> comps = gridCompositions(ph, {{0.5, 0.3, 0.2}, {0.2, 0.4, 0.4}, {0.6, 0.1, 0.3}, {0.1, 0.7, 0.2}});
  comps.push_back({0.6, 0.7});  // outside the end-member triangle, inside the square
  for (std::size_t k = 0; k < comps.size(); ++k)
    for (double t : {700.0, 1000.0, 1300.0})
      for (double p : {1.0, 10000.0}) {
        // r0 = 0 means no ferrous iron and r1 = 0 no ferric, the two cases where the valence clamp
        // shifts the recovered moles. Points with both positive keep their formulas, even where
        // the first mole fraction is negative.
        const bool interior = comps[k][0] > 0.0 && comps[k][1] > 0.0;
        const auto failures = checkConformance(interior ? ph : joins, {t, p, comps[k]});
        EXPECT_TRUE(failures.empty()) << describeFailures(failures);
      }
  for (double t : {700.0, 1300.0})
    for (double p : {1.0, 10000.0}) {
      const auto failures = checkEndMembers(ph, t, p);
      EXPECT_TRUE(failures.empty()) << describeFailures(failures);
    }
  // The four corners and two edge points put logarithm arguments at zero; (1, 1) and (1, 0.4) also
  // lie beyond the end-member triangle.
  for (const std::vector<double>& r : std::vector<std::vector<double>>{{0, 0}, {1, 1}, {0, 1}, {1, 0}, {0.3, 0}, {1, 0.4}})
    EXPECT_TRUE(nonFiniteOutputs(ph.ops, 3, 2, 1000, 1, r).empty()) << ::testing::PrintToString(r);
}

}  // namespace
}  // namespace orv::test
