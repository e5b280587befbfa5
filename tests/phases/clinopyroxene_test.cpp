#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/constants.h"
#include "pyroxene_fixture.h"

namespace orv::test {
namespace {

constexpr double R = kGasConstant;
const PyroxeneModule kCpx = PyroxeneModule::Clino;

// Interior compositions (every end member present) as end-member fractions.
const std::vector<Vec>& interiorCompositions() {
  static const std::vector<Vec> x = {
      {0.4, 0.1, 0.15, 0.1, 0.05, 0.1, 0.1},    {0.15, 0.3, 0.3, 0.05, 0.05, 0.05, 0.1},
      {0.6, 0.05, 0.05, 0.08, 0.04, 0.08, 0.1}, {0.2, 0.1, 0.1, 0.05, 0.05, 0.1, 0.4},
  };
  return x;
}

TEST(ClinopyroxeneConformance, InteriorCompositionsFrom800To1800KAnd1BarTo30Kbar) {
  expectConformanceOver(kCpx, interiorCompositions());
}

// Binary joins hold one or both ordering variables at their bounds (no Fe3+,
// no Al, no M2 Fe2+ or Mg); their derivatives follow those bounds. Joins
// whose absent cations leave a compound argument or Ti at the floor (Di-Jd,
// Di-Ess, Hd-Ess) carry second derivatives of order R T / DBL_EPSILON in
// single r directions, beyond what differences of combined directions can
// resolve; JoinDerivativesFollowTheJoin covers them along the join.
const std::vector<Vec>& joinCompositions() {
  static const std::vector<Vec> x = {
      {0.5, 0, 0.5, 0, 0, 0, 0}, {0.7, 0.3, 0, 0, 0, 0, 0}, {0, 0.4, 0.6, 0, 0, 0, 0},
      {0.6, 0, 0, 0.4, 0, 0, 0}, {0.5, 0, 0, 0, 0.5, 0, 0},
  };
  return x;
}

TEST(ClinopyroxeneConformance, BinaryJoins) {
  const PhaseUnderTest ph = pyroxenePhase(kCpx);
  for (const Vec& x : joinCompositions())
    for (double t : {800.0, 1300.0, 1800.0})
      for (double p : {1.0, 30000.0}) {
        const auto f = checkConformance(ph, {t, p, pyroxeneR(x)});
        EXPECT_TRUE(f.empty()) << describeFailures(f, 12);
      }
}

TEST(ClinopyroxeneConformance, EndMembersHaveNoMixingProperties) {
  const PhaseUnderTest ph = pyroxenePhase(kCpx);
  for (double t : {800.0, 1300.0, 1800.0})
    for (double p : {1.0, 30000.0}) {
      const auto f = checkEndMembers(ph, t, p);
      EXPECT_TRUE(f.empty()) << describeFailures(f);
    }
}

TEST(ClinopyroxeneModel, ValuesMatchTheSeparateEvaluation) { expectPinnedPyroxenes(kCpx); }

// Along a join where an ordering variable is held by its bounds (Di-En, no
// Fe2+; Di-Jd, no Fe3+ and no Fe2+; Di-Ess, no Ti), the gradient and the
// Hessian are those of g itself: the held variable moves with r, so dG/ds
// times its change stays in. Taken at fixed s instead, Di70Jd30 would be out
// by about 206 kJ per unit jadeite. (On Di-Jd the Na charge-balance argument
// sits at its floor, so single Hessian entries are of order R T /
// DBL_EPSILON and the curvature along the join is lost to their rounding;
// only its gradient is checked.)
TEST(ClinopyroxeneModel, JoinDerivativesFollowTheJoin) {
  struct Join {
    Vec from, to;
  };
  const Join joins[] = {{pyroxeneR({1, 0, 0, 0, 0, 0, 0}), pyroxeneR({0, 1, 0, 0, 0, 0, 0})},
                        {pyroxeneR({1, 0, 0, 0, 0, 0, 0}), pyroxeneR({0, 0, 0, 0, 0, 0, 1})},
                        {pyroxeneR({1, 0, 0, 0, 0, 0, 0}), pyroxeneR({0, 0, 0, 0, 0, 1, 0})}};
  for (const Join& j : joins) {
    const bool jadeite = j.to[4] == 1.0;
    for (double x : {0.2, 0.5, 0.8})
      for (double t : {900.0, 1400.0}) {
        auto at = [&](double f) {
          Vec r(6);
          for (int k = 0; k < 6; ++k) r[k] = j.from[k] + f * (j.to[k] - j.from[k]);
          return r;
        };
        auto g = [&](double f) {
          Vec r = at(f);
          double v = 0.0;
          gmixCpx(1, t, 5000.0, r.data(), &v, nullptr, nullptr, nullptr);
          return v;
        };
        const double h = 1e-5;
        const double difference = (g(x + h) - g(x - h)) / (2 * h);
        Vec r = at(x);
        double dgdr[6];
        gmixCpx(2, t, 5000.0, r.data(), nullptr, dgdr, nullptr, nullptr);
        double along = 0.0;
        for (int k = 0; k < 6; ++k) along += dgdr[k] * (j.to[k] - j.from[k]);
        EXPECT_NEAR(along, difference, 1e-4 * (1.0 + std::fabs(difference))) << x << " " << t;
        if (jadeite) continue;
        Matrix h2(6, 6);
        gmixCpx(4, t, 5000.0, r.data(), nullptr, nullptr, h2.ptr(), nullptr);
        double curvature = 0.0;
        for (int a = 0; a < 6; ++a)
          for (int b = 0; b < 6; ++b) curvature += (j.to[a] - j.from[a]) * h2[a][b] * (j.to[b] - j.from[b]);
        const double second = (g(x + 1e-3) - 2 * g(x) + g(x - 1e-3)) / 1e-6;
        EXPECT_NEAR(curvature, second, 1e-3 * std::fabs(second)) << x << " " << t;
      }
  }
}

// hmix ignores its mask and writes h = G + T S; with a null h it writes
// nothing but still brings the ordering to its state, which later calls there
// reuse.
TEST(ClinopyroxeneModel, HmixWithNullOutput) {
  Vec r = pyroxeneR({0.3, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1});
  const double t = 1311.0;
  const PyroxeneProbe& probe = pyroxeneProbe(kCpx);
  const long solves = probe.solves();
  hmixCpx(0, t, 1.0, r.data(), nullptr);
  EXPECT_EQ(probe.solves(), solves + 1);
  double h = 0.0, g = 0.0, s = 0.0;
  hmixCpx(0, t, 1.0, r.data(), &h);
  gmixCpx(1, t, 1.0, r.data(), &g, nullptr, nullptr, nullptr);
  smixCpx(1, t, 1.0, r.data(), &s, nullptr, nullptr);
  EXPECT_EQ(probe.solves(), solves + 1);
  EXPECT_NEAR(h, g + t * s, 1e-9 * (std::fabs(g) + std::fabs(t * s)));
}

// ---------------------------------------------------------------------------
// Activities.

TEST(ClinopyroxeneActivities, MaskZeroLeavesOutThePureReference) {
  Vec r = pyroxeneR({0.3, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1});
  double a[7], mu[7], a0[7], gp[7];
  actCpx(3, 1300.0, 1.0, r.data(), a, mu, nullptr);
  actCpx(0, 1300.0, 1.0, r.data(), a0, nullptr, nullptr);
  pyroxeneProbe(kCpx).purePyx(2, 1300.0, 1.0, nullptr, gp, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(a[i], std::exp(mu[i] / (R * 1300.0)), 1e-12 * a[i]);
    EXPECT_NEAR(a0[i], std::exp((mu[i] + gp[i]) / (R * 1300.0)), 1e-12 * a0[i]);
  }
  EXPECT_NE(a0[1], a[1]);  // clinoenstatite's reference is 1.08018328 T
  // Mask 0 without an activity array writes nothing, whatever else is passed.
  double muUntouched[7] = {7, 7, 7, 7, 7, 7, 7};
  Matrix dadrUntouched(7, 6);
  dadrUntouched[3][2] = 7.0;
  actCpx(0, 1300.0, 1.0, r.data(), nullptr, muUntouched, dadrUntouched.ptr());
  for (double v : muUntouched) EXPECT_EQ(v, 7.0);
  EXPECT_EQ(dadrUntouched[3][2], 7.0);
  EXPECT_EQ(dadrUntouched[0][0], 0.0);
}

// An end member is excluded when a site fraction of its own cations is
// strictly below 0.05; exactly 0.05 excludes none. Na on M2 is the probe:
// only jadeite lists it.
TEST(ClinopyroxeneActivities, ExclusionRule) {
  struct Case {
    double na;
    bool jadeiteExcluded;
  };
  for (const Case c : {Case{0.049, true}, Case{0.05, false}, Case{0.2, false}}) {
    Vec r = pyroxeneR({0.6 - c.na, 0.2, 0.2, 0, 0, 0, c.na});
    double a[7], mu[7], aAll[7];
    Matrix dadr(7, 6);
    actCpx(1 | 2 | 4 | 8, 1300.0, 1.0, r.data(), a, mu, dadr.ptr());
    double xs[12];
    pyroxeneProbe(kCpx).siteFractions(xs);
    actCpx(1, 1300.0, 1.0, r.data(), aAll, nullptr, nullptr);
    ASSERT_NEAR(xs[8], c.na, 1e-15);
    EXPECT_EQ(a[6] == 0.0, c.jadeiteExcluded) << c.na;
    if (c.jadeiteExcluded) {
      EXPECT_EQ(mu[6], 0.0);
      for (int j = 0; j < 6; ++j) EXPECT_EQ(dadr[6][j], 0.0);
    }
    // Ti is absent: both buffonites go, and essenite with no Al on T; the
    // Ca-Mg-Fe2+ end members stay.
    for (int i : {3, 4, 5}) EXPECT_EQ(a[i], 0.0);
    for (int i : {0, 1, 2}) EXPECT_EQ(a[i], aAll[i]);
  }
  // The exclusion bit alone writes nothing.
  Vec r = pyroxeneR({0.5, 0.2, 0.3, 0, 0, 0, 0});
  double a[7] = {7, 7, 7, 7, 7, 7, 7};
  actCpx(8, 1300.0, 1.0, r.data(), a, nullptr, nullptr);
  for (double v : a) EXPECT_EQ(v, 7.0);
}

// ---------------------------------------------------------------------------
// Composition operations.

TEST(ClinopyroxeneComposition, TableChecksAndTheirMessages) {
  const int at = pyroxeneRow("clinopyroxene");
  ASSERT_GE(at, 0);
  EXPECT_EQ(solids[at].ops.gmix, &gmixCpx);
  const char* names[7];
  const char* formulas[7];
  for (int i = 0; i < 7; ++i) {
    names[i] = solids[at + 1 + i].label;
    formulas[i] = solids[at + 1 + i].formula;
  }
  std::string out = captureStdout([&] { EXPECT_EQ(testCpx(15, 0, 0, 7, 6, names, formulas, nullptr, nullptr), 1); });
  EXPECT_EQ(out, "");
  out = captureStdout([&] { EXPECT_EQ(testCpx(3, 0, 0, 6, 6, names, formulas, nullptr, nullptr), 0); });
  EXPECT_EQ(out, "<<clinopyroxene>> Wrong number of components!\n");
  const char* wrong[7] = {names[0], names[1], names[2], names[3], "magnetite", names[5], names[6]};
  out = captureStdout([&] { EXPECT_EQ(testCpx(4, 0, 0, 7, 6, wrong, formulas, nullptr, nullptr), 0); });
  EXPECT_EQ(out, "<<clinopyroxene>> Component[4] should be buffonite not magnetite.\n");
  const char* wrongFormula[7] = {formulas[0], "MgSiO3", formulas[2], formulas[3], formulas[4], formulas[5], formulas[6]};
  out = captureStdout([&] { EXPECT_EQ(testCpx(8, 0, 0, 7, 6, names, wrongFormula, nullptr, nullptr), 0); });
  EXPECT_EQ(out, "<<clinopyroxene>> Component[1] should have formula Mg2Si2O6 not MgSiO3.\n");
}

TEST(ClinopyroxeneComposition, AdmissibleCompositions) {
  struct Case {
    Vec v;
    int expected;
  };
  const Case rCases[] = {{{0, 0, 0, 0, 0, 0}, 1},
                         {{0, 0, 0, 0, 1, 0.5}, 0},           // Ca = -0.5
                         {{0, 0.5, 0, 1, 0, 0.5}, 0},         // Si = 0.5
                         {{0, 0.5, -0.5, 0.5, 1, 0}, 1},      // jadeite
                         {{0.25, 0, 0, 0.5, 0.5, 0}, 1},
                         {{0, 0.5, 0.25, -0.25, 0, 0.5}, 0},  // r3 + r4/2 < 0
                         {{NAN, 0, 0, 0, 0, 0}, 0}};
  for (const Case& c : rCases) {
    Vec r = c.v;
    EXPECT_EQ(testCpx(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), c.expected) << r[0] << " " << r[5];
  }
  const Case mCases[] = {{{0, 0, 0, 0, 0, 0, 0}, 0},
                         {{1, 0, 0, 0, 0, 0, 0}, 1},
                         {{0.5, -0.1, 0, 0, 0, 0, 0.6}, 1},  // a negative amount within the ratios
                         {{NAN, 1, 0, 0, 0, 0, 0}, 0}};
  for (const Case& c : mCases) {
    Vec m = c.v;
    EXPECT_EQ(testCpx(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), c.expected) << m[0] << " " << m[1];
  }
}

Vec elements(double na, double mg, double al, double si, double ca, double fe) {
  Vec e(107, 0.0);
  e[11] = na;
  e[12] = mg;
  e[13] = al;
  e[14] = si;
  e[20] = ca;
  e[26] = fe;
  return e;
}

// Element moles to end-member moles: the ferric estimate applies below 1000
// bar or when Na exceeds Al, held within 1 % to 99 % of the iron; the
// charge-balance conversion (mask 1 to 1) clamps it to [0, Fe].
TEST(ClinopyroxeneComposition, FerricIronFromElementMoles) {
  double m[7];
  // Di80 with 0.2 NaFe3+Si2O6: Na > Al, so ferric at 10 kbar, capped at 99 %.
  Vec e = elements(0.2, 0.8, 0.0, 2.0, 0.8, 0.2);
  conCpx(1, 2, 0, 10000.0, e.data(), m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(m[4] + m[5], 0.198, 1e-12);
  EXPECT_NEAR(m[2], 0.002, 1e-12);
  conCpx(1, 1, 0, 10000.0, e.data(), m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(m[4] + m[5], 0.2, 1e-12);
  // Al >= Na at 10 kbar: no estimate, all iron ferrous.
  e = elements(0.2, 0.8, 0.2, 1.9, 0.8, 0.2);
  conCpx(1, 2, 0, 10000.0, e.data(), m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(m[4] + m[5], 0.0);
  EXPECT_DOUBLE_EQ(m[2], 0.2);
  // At 999 bar it applies; a negative estimate keeps 1 % ferric there, none
  // under charge balance.
  e = elements(0.0, 0.5, 0.0, 2.2, 1.0, 0.5);
  conCpx(1, 2, 0, 999.0, e.data(), m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(m[4] + m[5], 0.005, 1e-15);
  conCpx(1, 1, 0, 999.0, e.data(), m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(m[4] + m[5], 0.0);
  EXPECT_DOUBLE_EQ(m[2], 0.5);
}

TEST(ClinopyroxeneComposition, ConversionsAndMisuse) {
  double m[7] = {2, 0, 0, 0, 0, 0, 0}, r[6], x[7];
  conCpx(2, 4 | 8, 0, 0, nullptr, m, r, x, nullptr, nullptr, nullptr, nullptr);
  for (double v : r) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(x[0], 1.0);
  double zero[7] = {}, rz[6] = {1, 1, 1, 1, 1, 1};
  conCpx(2, 4, 0, 0, nullptr, zero, rz, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (double v : rz) EXPECT_EQ(v, 0.0);
  double rr[6] = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
  std::string out = captureStdout([&] { conCpx(4, 4 | 8, 0, 0, nullptr, nullptr, rr, x, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(out, "Illegal call to conCpx with inpMask = 4 and outMask = 14\n");
  EXPECT_NEAR(x[0], 1 - 0.5 - 0.05, 1e-15);  // x is still written
  double untouched[7] = {5, 5, 5, 5, 5, 5, 5};
  out = captureStdout([&] { conCpx(1, 8, 0, 0, nullptr, untouched, nullptr, untouched, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(out, "Illegal call to conCpx with inpMask = 1 and outMask = 10\n");
  for (double v : untouched) EXPECT_EQ(v, 5.0);
}

TEST(ClinopyroxeneComposition, StructuralFormula) {
  struct Case {
    Vec r;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, "    Na0.00Ca1.00Fe''0.00Mg1.00Fe'''0.00Ti0.00Al0.00Si2.00O6"},
      {{0, 0, 0, 0, 1, 1.05}, "    Na1.00Ca-1.0Fe''0.00Mg1.55Fe'''0.00Ti0.00Al0.00Si2.50O6"},
      {{NAN, 0, 0, 0, 0, 0}, "    Na0.00Ca1.00Fe'' nanMg nanFe'''0.00Ti0.00Al0.00Si2.00O6"},
  };
  for (const Case& c : cases) {
    Vec r = c.r;
    char* text = nullptr;
    dispCpx(1, 0, 0, r.data(), &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }
  char* untouched = nullptr;
  Vec r(6, 0.0);
  dispCpx(0, 0, 0, r.data(), &untouched);
  EXPECT_EQ(untouched, nullptr);
}

}  // namespace
}  // namespace orv::test
