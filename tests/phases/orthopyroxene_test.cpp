/*
 * Checks the orthopyroxene solution model, partly by itself and partly side by side with
 * clinopyroxene, whose functions take the same arguments. Conformance and pinned values run
 * through the shared pyroxene fixture, selected by kOpx; the other tests call the Opx and Cpx
 * functions directly and compare them with fixed numbers or with each other. Compositions are
 * mostly written as seven end-member fractions, which pyroxeneR turns into the six independent r
 * that the mixing functions take. The side-by-side tests pin down where the modules part:
 * reference state, accepted compositions and the treatment of iron.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/constants.h"
#include "pyroxene_fixture.h"

namespace orv::test {
namespace {

constexpr double R = kGasConstant;
const PyroxeneModule kOpx = PyroxeneModule::Ortho;

TEST(OrthopyroxeneConformance, InteriorCompositionsFrom800To1800KAnd1BarTo30Kbar) {
  expectConformanceOver(kOpx, {{0.1, 0.5, 0.2, 0.05, 0.05, 0.05, 0.05},
                               {0.05, 0.3, 0.4, 0.08, 0.04, 0.08, 0.05},
                               {0.3, 0.3, 0.15, 0.05, 0.05, 0.1, 0.05}});
  const PhaseUnderTest ph = pyroxenePhase(kOpx);
  // Two binary joins with five end members at exactly zero, run at 1 bar in addition to the
  // interior points.
  for (const Vec& x : {Vec{0.7, 0.3, 0, 0, 0, 0, 0}, Vec{0, 0.4, 0.6, 0, 0, 0, 0}})
    for (double t : {800.0, 1800.0}) {
      const auto f = checkConformance(ph, {t, 1.0, pyroxeneR(x)});
      EXPECT_TRUE(f.empty()) << describeFailures(f);
    }
}

// At the end members whose ordering the composition forces, g, mu, a and v
// are the ortho - clino difference of that end member: its mixing properties
// are referred to the clino end members.
TEST(OrthopyroxeneModel, EndMembersCarryTheStructuralDifference) {
  struct Case {
    int member;
    double g1000, a1000, v;
  };
  // With a single end member present mu equals g and a = exp(g / (R T)), so the columns are tied
  // together: 951.0232 J at 1000 K gives a = 1.12118.
  const Case cases[] = {{0, 951.0232, 1.1211826, 0.075312},  {1, -2697.0064, 0.7229743, -0.0619232},
                        {2, 1497.872, 1.1974043, 0.0983008}, {3, 27119.24, 26.09539, -0.05129},
                        {4, 27119.24, 26.09539, -0.05129},   {6, 27119.24, 26.09539, -0.05129}};
  for (const Case& c : cases) {
    Vec x(7, 0.0);
    x[static_cast<std::size_t>(c.member)] = 1.0;
    Vec r = pyroxeneR(x);
    double g = 0.0, gc = 1.0, mu[7], a[7], v = 0.0, vc = 1.0;
    gmixOpx(1, 1000.0, 1.0, r.data(), &g, nullptr, nullptr, nullptr);
    actOpx(3, 1000.0, 1.0, r.data(), a, mu, nullptr);
    vmixOpx(1, 1000.0, 1.0, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr);
    gmixCpx(1, 1000.0, 1.0, r.data(), &gc, nullptr, nullptr, nullptr);
    vmixCpx(1, 1000.0, 1.0, r.data(), &vc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr);
    EXPECT_NEAR(g, c.g1000, 1e-6) << c.member;
    EXPECT_NEAR(mu[c.member], c.g1000, 1e-6) << c.member;
    EXPECT_NEAR(a[c.member], c.a1000, 1e-6 * c.a1000) << c.member;
    EXPECT_NEAR(v, c.v, 1e-12) << c.member;
    EXPECT_NEAR(gc, 0.0, 1e-8) << c.member;
    EXPECT_NEAR(vc, 0.0, 1e-12) << c.member;
  }
  // At 1 bar and 1000 K each closed form, at another T and P the same forms.
  Vec r(6, 0.0);
  double g = 0.0;
  gmixOpx(1, 1500.0, 20000.0, r.data(), &g, nullptr, nullptr, nullptr);
  // All-zero r is the first end member. Its closed form is 2331.7432 - 1.38072 T + 0.075312 (P -
  // 1), which gives the table's 951.0232 at 1000 K and 1 bar, and 1766.83 here.
  EXPECT_NEAR(g, 2331.7432 - 1.38072 * 1500.0 + 0.075312 * 19999.0, 1e-6);
}

TEST(OrthopyroxeneModel, ValuesMatchTheSeparateEvaluation) { expectPinnedPyroxenes(kOpx); }

TEST(OrthopyroxeneComposition, BoundsDifferFromClinopyroxene) {
  struct Case {
    Vec v;
    int opx, cpx;
  };
  // Both modules get the same r and must answer differently. The first two cases differ in
  // opposite directions, so neither module's accepted range contains the other's.
  const Case rCases[] = {{{0.25, 0, 0, 0.5, 0.5, 0}, 0, 1},
                         {{0, 0.5, 0.25, -0.25, 0, 0.5}, 1, 0},
                         {{0, 0.5, -0.5, 0.5, 1, 0}, 0, 1}};  // jadeite: Mg below r4/2
  for (const Case& c : rCases) {
    Vec r = c.v;
    EXPECT_EQ(testOpx(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), c.opx);
    EXPECT_EQ(testCpx(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), c.cpx);
  }
  // Mask 32 judges moles instead of r. The first set adds up to 1 with -0.1 of one end member,
  // which clinopyroxene accepts and orthopyroxene refuses; no moles at all, or a NaN, is refused
  // by both.
  const Case mCases[] = {{{0.5, -0.1, 0, 0, 0, 0, 0.6}, 0, 1},
                         {{0, 0, 0, 0, 0, 0, 0}, 0, 0},
                         {{NAN, 1, 0, 0, 0, 0, 0}, 0, 0},
                         {{1, 0, 0, 0, 0, 0, 0}, 1, 1}};
  for (const Case& c : mCases) {
    Vec m = c.v;
    EXPECT_EQ(testOpx(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), c.opx);
    EXPECT_EQ(testCpx(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), c.cpx);
  }
}

TEST(OrthopyroxeneComposition, MessagesNameTheModule) {
  const int at = pyroxeneRow("orthopyroxene");
  ASSERT_GE(at, 0);
  EXPECT_EQ(solids[at].ops.act, &actOpx);
  const char* names[7];
  const char* formulas[7];
  for (int i = 0; i < 7; ++i) {
    // The end-member rows follow their phase row directly in the table, hence the offset 1 + i.
    names[i] = solids[at + 1 + i].label;
    formulas[i] = solids[at + 1 + i].formula;
  }
  EXPECT_EQ(testOpx(15, 0, 0, 7, 6, names, formulas, nullptr, nullptr), 1);
  // Names out of order: one line per entry that differs.
  const char* swapped[7] = {names[1], names[0], names[2], names[3], names[4], names[5], names[6]};
  std::string out = captureStdout([&] { EXPECT_EQ(testOpx(4, 0, 0, 7, 6, swapped, formulas, nullptr, nullptr), 0); });
  EXPECT_EQ(out,
            "<<orthopyroxene>> Component[0] should be diopside not clinoenstatite.\n"
            "<<orthopyroxene>> Component[1] should be clinoenstatite not diopside.\n");
  out = captureStdout([&] { EXPECT_EQ(testOpx(2, 0, 0, 7, 5, names, formulas, nullptr, nullptr), 0); });
  EXPECT_EQ(out, "<<orthopyroxene>> Wrong number of indep variables!\n");
  double r[6] = {0, 0, 0, 0, 0, 0}, x[7];
  out = captureStdout([&] { conOpx(4, 4 | 8 | 16, 0, 0, nullptr, nullptr, r, x, nullptr, nullptr, nullptr, nullptr); });
  // The masks are printed in octal: 4 | 8 | 16 is 28, shown as 34. The call still fills x from r,
  // as the next check shows.
  EXPECT_EQ(out, "Illegal call to conOpx with inpMask = 4 and outMask = 34\n");
  EXPECT_EQ(x[0], 1.0);
  char* text = nullptr;
  dispOpx(1, 0, 0, r, &text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "    Na0.00Ca1.00Fe''0.00Mg1.00Fe'''0.00Ti0.00Al0.00Si2.00O6");
  std::free(text);
}

// From element moles the orthopyroxene puts all iron ferrous (mask 1 to 2),
// where clinopyroxene at 1 bar makes at least 1 % ferric; by charge balance
// (mask 1 to 1) the two agree.
TEST(OrthopyroxeneComposition, IronFromElementMoles) {
  Vec e(107, 0.0);
  e[11] = 0.2;
  e[12] = 0.8;
  e[14] = 2.0;
  e[20] = 0.8;
  e[26] = 0.2;
  e[25] = 0.01;
  double mo[7], mc[7];
  // Manganese, element 25, is counted with the ferrous iron: 0.2 + 0.01 = 0.21. The later calls
  // with output mask 1 overwrite mo and mc, so these checks have to come before them.
  conOpx(1, 2, 0, 1.0, e.data(), mo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(mo[2], 0.21);
  EXPECT_DOUBLE_EQ(mo[4] + mo[5], 0.0);
  conCpx(1, 2, 0, 1.0, e.data(), mc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_GT(mc[4] + mc[5], 0.0);
  conOpx(1, 1, 0, 1.0, e.data(), mo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  conCpx(1, 1, 0, 1.0, e.data(), mc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(mo[i], mc[i]);
}

}  // namespace
}  // namespace orv::test
