// Biotite: conversions, regions, display, the closed forms and their floors at
// the ends of the join, exclusion, values against an evaluation written apart
// (tests/phases/amphibole_mica_values.py), and the conformance kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "amphibole_mica_fixture.h"
#include "core/constants.h"
#include "phases/models/biotite.h"

namespace orv::test {
namespace {

constexpr double R = kGasConstant;
constexpr double W = 13430.64;

class Biotite : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(solidPhaseRow("biotite"), 0); }
};

TEST_F(Biotite, ConversionsRegionsAndDisplay) {
  double e[107] = {}, m[2], r, x[2];
  e[26] = 3.0;
  e[12] = 3.0;
  e[25] = 0.4;  // manganese plays no part
  conBio(1, 2, 0, 0, e, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(m[0], 1.0);
  EXPECT_EQ(m[1], 1.0);
  conBio(2, 4 | 8, 0, 0, nullptr, m, &r, x, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(r, 0.5);
  EXPECT_EQ(x[1], 0.5);
  struct Case {
    std::vector<double> v;
    int ok;
  };
  for (const Case& c : std::vector<Case>{{{0}, 1}, {{1}, 1}, {{-1e-12}, 0}, {{1.0000001}, 0}}) {
    std::vector<double> rr = c.v;
    EXPECT_EQ(testBio(16, 0, 0, 0, 0, nullptr, nullptr, rr.data(), nullptr), c.ok) << c.v[0];
  }
  for (const Case& c : std::vector<Case>{{{0, 0}, 1}, {{1, 2}, 1}, {{-0.1, 2}, 0}, {{1, -0.1}, 0}}) {
    std::vector<double> mm = c.v;
    EXPECT_EQ(testBio(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, mm.data()), c.ok) << ::testing::PrintToString(c.v);
  }
  double r25 = 0.25;
  char* text = nullptr;
  dispBio(1, 1000, 1, &r25, &text);
  EXPECT_STREQ(text, "K(Fe''0.25Mg0.75)3AlSi3O10(OH)2");
  std::free(text);
  EXPECT_EQ(printed([&] { conBio(8, 4, 0, 0, nullptr, m, &r, nullptr, nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conBio with inpMask = 10 and outMask = 4\n");
}

TEST_F(Biotite, ClosedFormsFloorsAndExclusion) {
  const double t = 1000.0;
  double r = 0.5, g, dg, h = 0.0;
  gmixBio(1 | 2, t, 1, &r, &g, &dg, nullptr, nullptr);
  EXPECT_NEAR(g, W / 4 - R * t * std::log(2.0), 1e-10);
  EXPECT_NEAR(dg, 0.0, 1e-10);
  hmixBio(0, t, 1, &r, &h);
  EXPECT_NEAR(h, W / 4, 1e-10);
  // At the ends of the join every output is finite; the absent end member
  // has its Henry's-law activity at the floor, DBL_EPSILON exp(W / R T), and
  // none once excluded.
  for (double end : {0.0, 1.0}) {
    double rr = end, a[2], mu[2];
    actBio(1 | 2, t, 1, &rr, a, mu, nullptr);
    const int absent = end == 0.0 ? 0 : 1;
    EXPECT_NEAR(a[absent], DBL_EPSILON * std::exp(W / (R * t)), 1e-6 * a[absent]);
    EXPECT_NEAR(a[1 - absent], 1.0, 1e-12);
    actBio(1 | 8, t, 1, &rr, a, nullptr, nullptr);
    EXPECT_EQ(a[absent], 0.0);
    EXPECT_TRUE(nonFiniteOutputs(biotiteOps(), 2, 1, t, 1, {end}).empty());
  }
  for (double rr : {0.04, 0.96}) {
    double rc = rr, a[2], mu[2], d0[1], d1[1], *dadr[2] = {d0, d1};
    actBio(1 | 2 | 4 | 8, t, 1, &rc, a, mu, dadr);
    const int excluded = rr < 0.5 ? 0 : 1;
    EXPECT_EQ(a[excluded], 0.0);
    EXPECT_EQ(mu[excluded], 0.0);
    EXPECT_EQ((excluded == 0 ? d0 : d1)[0], 0.0);
    EXPECT_GT(a[1 - excluded], 0.0);
    EXPECT_NEAR(mu[1 - excluded], R * t * std::log(a[1 - excluded]), 1e-9);
  }
}

TEST_F(Biotite, AgreesWithAnIndependentEvaluation) {
  struct Pinned {
    double t, r, g, mu[2];
  };
  const Pinned pinned[] = {{1000.0, 0.35, -2327.594990925645, {-3054.0906897193563, -1936.404999267493}},
                           {1150.0, 0.8, -2635.667850527089, {-1596.3491929954944, -6792.942480653468}}};
  for (const Pinned& v : pinned) {
    double r = v.r, g, a[2], mu[2];
    gmixBio(1, v.t, 1, &r, &g, nullptr, nullptr, nullptr);
    actBio(3, v.t, 1, &r, a, mu, nullptr);
    EXPECT_NEAR(g, v.g, 1e-11 * std::fabs(v.g));
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(mu[i], v.mu[i], 1e-10 * std::fabs(v.mu[i])) << i;
  }
}

// Outside [0, 1] the chemical potentials weight dG/dr with the floored
// fractions too (mu_ann = G + (1 - r') g, mu_phl = G - r' g), as G and g
// themselves take them: with the unfloored r, phlogopite's activity at
// r = -0.05 would be 0.185 instead of 1.053.
TEST_F(Biotite, ActivitiesOutsideTheJoinTakeTheFlooredFractions) {
  struct Pinned {
    double t, r, g, mu[2], a[2];
  };
  const Pinned pinned[] = {
      {1300.0, -0.05, 553.7205245670023, {-375452.5319410507, 553.7205245670857}, {8.206007753546441e-16, 1.052564610541253}},
      {1300.0, 1.05, 553.7205245670023, {-18246.592098713903, -394252.8445643317}, {0.18485998862249584, 1.4412060644682457e-16}}};
  for (const Pinned& v : pinned) {
    double r = v.r, g, a[2], mu[2], d0[1], d1[1], *dadr[2] = {d0, d1};
    gmixBio(1, v.t, 1, &r, &g, nullptr, nullptr, nullptr);
    actBio(1 | 2 | 4, v.t, 1, &r, a, mu, dadr);
    EXPECT_NEAR(g, v.g, 1e-11 * std::fabs(v.g)) << v.r;
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(mu[i], v.mu[i], 1e-10 * std::fabs(v.mu[i]) + 1e-9) << v.r << " " << i;
      EXPECT_NEAR(a[i], v.a[i], 1e-10 * v.a[i]) << v.r << " " << i;
    }
    // da/dr with the same weights: a0 (1 - r') G2 / R T and -a1 r' G2 / R T.
    double d2row[1], *d2[1] = {d2row};
    gmixBio(4, v.t, 1, &r, nullptr, nullptr, d2, nullptr);
    const double rp = std::max(v.r, DBL_EPSILON), rt = R * v.t;
    EXPECT_NEAR(d0[0], a[0] * (1 - rp) * d2row[0] / rt, 1e-12 * std::fabs(d0[0]) + 1e-300) << v.r;
    EXPECT_NEAR(d1[0], -a[1] * rp * d2row[0] / rt, 1e-12 * std::fabs(d1[0]) + 1e-300) << v.r;
  }
}

TEST_F(Biotite, Conformance) {
  PhaseUnderTest ph = phaseFromRow(solids, solidPhaseRow("biotite"));
  // The chemical potentials are those of the composition r' = max(r, eps):
  // at r = 0 the identities hold for the fractions (r', 1 - r'), where
  // da_phl/dr = -a r' G2 / R T is the limit -1, balanced by r' dmu_ann/dr.
  ph.identityFractions = [](const std::vector<double>& r) {
    const double rp = std::max(r[0], DBL_EPSILON);
    return std::vector<double>{rp, 1.0 - rp};
  };
  std::vector<std::vector<double>> comps = gridCompositions(ph, {{0.35, 0.65}, {0.8, 0.2}, {0.05, 0.95}});
  for (double r : {0.01, 0.5, 0.99}) comps.push_back({r});
  for (const auto& r : comps)
    for (double t : {700.0, 1000.0, 1300.0})
      for (double p : {1.0, 10000.0}) {
        const auto failures = checkConformance(ph, {t, p, r});
        EXPECT_TRUE(failures.empty()) << describeFailures(failures);
      }
  for (double t : {700.0, 1300.0}) {
    const auto failures = checkEndMembers(ph, t, 5000.0);
    EXPECT_TRUE(failures.empty()) << describeFailures(failures);
  }
}

}  // namespace
}  // namespace orv::test
