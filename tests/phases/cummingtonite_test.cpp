// Cummingtonite: conversions, table test and display; the ordering solve at
// reference states and its cache; the mixing properties against values
// computed apart from the model's code from its per-site regular-solution
// form (tests/phases/amphibole_mica_values.py), and the conformance kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "amphibole_mica_fixture.h"
#include "core/constants.h"
#include "phases/models/cummingtonite.h"

namespace orv::test {
namespace {

constexpr double R = kGasConstant;

// A fatal assertion in SetUp makes GoogleTest skip the test body, so without a registered
// cummingtonite row the tests below fail at once instead of running.
class Cummingtonite : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(solidPhaseRow("cummingtonite"), 0); }
};

// The expected numbers follow from r = 2·m1/n − 1 with n = m0 + m1. For m = (1, 3), n = 4 and r =
// 0.5; dr/dm0 = −2·m1/n² = −6/16 = −0.375, dr/dm1 = 2·m0/n² = 0.125, d²r/dm0² = 4·m1/n³ = 12/64 =
// 0.1875, and the third derivative in m0 is −12·m1/n⁴ = −9/64.
TEST_F(Cummingtonite, Conversions) {
  double m[2] = {1.0, 3.0}, r, x[2], dm[2], *dmRow[1] = {dm}, d2[2][2], *d2Rows[2] = {d2[0], d2[1]},
         **d2m[1] = {d2Rows}, d3[2][2][2], *d3Rows[2][2] = {{d3[0][0], d3[0][1]}, {d3[1][0], d3[1][1]}},
         **d3Planes[2] = {d3Rows[0], d3Rows[1]}, ***d3m[1] = {d3Planes};
  conCum(2, 4 | 8 | 16 | 32 | 128, 0, 0, nullptr, m, &r, x, dmRow, d2m, nullptr, d3m);
  EXPECT_NEAR(r, 0.5, 1e-15);
  EXPECT_NEAR(x[0], 0.25, 1e-15);
  EXPECT_NEAR(x[1], 0.75, 1e-15);
  EXPECT_NEAR(dm[0], -0.375, 1e-15);
  EXPECT_NEAR(dm[1], 0.125, 1e-15);
  EXPECT_NEAR(d2[0][0], 0.1875, 1e-15);
  EXPECT_NEAR(d2[0][1], 0.0625, 1e-15);
  EXPECT_NEAR(d2[1][0], 0.0625, 1e-15);
  EXPECT_NEAR(d2[1][1], -0.0625, 1e-15);
  EXPECT_NEAR(d3[0][0][0], -9.0 / 64.0, 1e-15);
  // With no moles the quotient m1/n is undefined, and the conversion must answer zeros. The 9.0
  // presets, and the 0.125 left in dm[1] by the call above, make an output that was skipped show
  // up.
  double zero[2] = {0, 0};
  r = 9.0;
  x[0] = x[1] = 9.0;
  conCum(2, 4 | 8 | 16, 0, 0, nullptr, zero, &r, x, dmRow, nullptr, nullptr, nullptr);
  EXPECT_EQ(r, 0.0);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(dm[1], 0.0);
  // The element array is indexed by atomic number. The formula unit holds seven Mg or Fe, so 3.5
  // Mg gives 0.5 mol and 7.0 Fe gives 1.0 mol; the 5.0 in slot 20 must not influence either.
  double e[107] = {};
  e[12] = 3.5;
  e[26] = 7.0;
  e[20] = 5.0;
  conCum(1, 2, 0, 0, e, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(m[0], 0.5);
  EXPECT_EQ(m[1], 1.0);
  // Bit 128 is not available from input 4, so the mask 8 | 128 = 136 is reported in octal as 210,
  // while the legal bit 8 still yields x = ((1 − r)/2, (1 + r)/2) = (0.4, 0.6).
  double rr = 0.2, dxRows[2][1], *dx[2] = {dxRows[0], dxRows[1]};
  x[0] = x[1] = 9.0;
  EXPECT_EQ(printed([&] { conCum(4, 8 | 128, 0, 0, nullptr, nullptr, &rr, x, nullptr, nullptr, dx, nullptr); }),
            "Illegal call to conCum with inpMask = 4 and outMask = 210\n");
  EXPECT_NEAR(x[0], 0.4, 1e-15);
  EXPECT_NEAR(x[1], 0.6, 1e-15);
  conCum(4, 64, 0, 0, nullptr, nullptr, &rr, nullptr, nullptr, nullptr, dx, nullptr);
  EXPECT_EQ(dxRows[0][0], -0.5);
  EXPECT_EQ(dxRows[1][0], 0.5);
}

// Three components are claimed where the model has two, which prints the first message. The
// variable count 1 and both names are right, yet they are reported too, because each later check
// prints once the running result is false. The third name is never mentioned: the name loop runs
// over the model's own two end members.
TEST_F(Cummingtonite, TableTestAndRegions) {
  const char* names[] = {"cummingtonite", "grunerite", "x"};
  std::string out;
  out = printed([&] { EXPECT_EQ(testCum(1 | 2 | 4, 0, 0, 3, 1, names, nullptr, nullptr, nullptr), 0); });
  EXPECT_EQ(out,
            "<<cummingtonite>> Wrong number of components!\n"
            "<<cummingtonite>> Wrong number of indep variables!\n"
            "<<cummingtonite>> Component[0] should be cummingtonite not cummingtonite.\n"
            "<<cummingtonite>> Component[1] should be grunerite not grunerite.\n");
  struct Case {
    std::vector<double> v;
    int ok;
  };
  // The bounds on r are inclusive and have no tolerance: ±1 passes, and an excess of 1e-7 fails.
  for (const Case& c : std::vector<Case>{{{-1}, 1}, {{1}, 1}, {{0.3}, 1}, {{1.0000001}, 0}, {{-1.0000001}, 0}}) {
    std::vector<double> r = c.v;
    EXPECT_EQ(testCum(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), c.ok) << c.v[0];
  }
  // The mole check is not symmetric. (−1, 1) passes with a negative first amount and a zero sum,
  // while (2, −1) fails although its sum is positive. NaN must be rejected, so a comparison
  // rewritten in negated form could let it through.
  for (const Case& c : std::vector<Case>{{{-1, 1}, 1}, {{2, -1}, 0}, {{0, 0}, 1}, {{1, 3}, 1}, {{NAN, 1}, 0}}) {
    std::vector<double> m = c.v;
    EXPECT_EQ(testCum(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), c.ok) << ::testing::PrintToString(c.v);
  }
}

TEST_F(Cummingtonite, StructuralFormula) {
  struct Case {
    double r;
    const char* text;
  };
  // The Fe fraction is (1 + r)/2. At r = −1.02 it is −0.01, whose text is cut to four characters
  // and becomes "-0.0", while Mg shows 1.01. The text belongs to the caller, who releases it with
  // free.
  for (const Case& c : {Case{0.0, "(Fe''0.50Mg0.50)7Si8O22(OH)2"}, Case{-1.0, "(Fe''0.00Mg1.00)7Si8O22(OH)2"},
                        Case{-1.02, "(Fe''-0.0Mg1.01)7Si8O22(OH)2"}}) {
    double r = c.r;
    char* text = nullptr;
    dispCum(1, 1000, 1, &r, &text);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }
}

// Iron orders onto M4 most and M2 least; the solve settles in a few steps
// and is reused for every later call at the same (T, P, r).
TEST_F(Cummingtonite, OrderingAtReferenceStates) {
  const OrderingProbe& probe = cummingtoniteOrderingProbe();
  struct Case {
    double r, t;
  };
  for (const Case& c : {Case{0.0, 1000.0}, Case{-0.6, 1200.0}, Case{0.3, 800.0}}) {
    // The pressure derivatives start at 1 so that the zeros expected below prove they were
    // written; the ordering state does not depend on pressure.
    double r = c.r, s[2], s2[2], dsdp[2] = {1, 1}, d2[2] = {1, 1};
    probe.order(1 | 8 | 64, c.t, 1, &r, s, nullptr, nullptr, dsdp, nullptr, nullptr, d2, nullptr, nullptr, nullptr);
    EXPECT_LE(probe.lastIterations(), 12) << c.r;
    EXPECT_GT(s[0], 0.0);
    EXPECT_LT(s[0], s[1]);
    EXPECT_LT(s[1], 0.6);
    EXPECT_EQ(dsdp[0], 0.0);
    EXPECT_EQ(d2[1], 0.0);
    // From here the counter must stand still: gmix, hmix and a request for other ordering outputs
    // at the same (T, P, r) have to reuse the stored solution. The contents of s2 do not matter
    // for this call, which is why one buffer can serve two outputs.
    const long solves = probe.solveCount();
    double g = 0.0, h = 0.0;
    gmixCum(15 & 1, c.t, 1, &r, &g, nullptr, nullptr, nullptr);
    hmixCum(0, c.t, 1, &r, &h);
    probe.order(2 | 4, c.t, 1, &r, nullptr, s2, s2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(probe.solveCount(), solves);
    // Changing only the pressure costs exactly one new solve, since P is part of what the cache
    // compares, yet it must reproduce the same s.
    probe.order(1, c.t, 2500, &r, s2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(probe.solveCount(), solves + 1);
    EXPECT_NEAR(s2[0], s[0], 1e-15);
    EXPECT_NEAR(s2[1], s[1], 1e-15);
  }
  // XFe(M4) > XFe(M13) > XFe(M2) at r = 0.
  double r = 0.0, s[2];
  probe.order(1, 1000, 1, &r, s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // s[0] is XFe(M4) − XFe(M13) and s[1] is XFe(M4) − XFe(M2). The weights 3/7 and 2/7 keep the
  // mean over the seven sites at (1 + r)/2. With the pinned s = (0.4656, 0.5607) this gives M4 =
  // 0.860, M13 = 0.394 and M2 = 0.299, and (2·0.860 + 3·0.394 + 2·0.299)/7 = 0.5.
  const double m4 = 0.5 + 3.0 / 7.0 * s[0] + 2.0 / 7.0 * s[1], m13 = m4 - s[0], m2 = m4 - s[1];
  EXPECT_GT(m4, m13);
  EXPECT_GT(m13, m2);
  // With a single cation on the sites there is nothing to order, so both parameters must vanish at
  // the end members.
  for (double end : {-1.0, 1.0}) {
    double re = end;
    probe.order(1, 1000, 1, &re, s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(s[0], 0.0, 1e-15);
    EXPECT_NEAR(s[1], 0.0, 1e-15);
  }
}

struct Pinned {
  double t, r, s0, s1, g, h, s, cp, mu[2];
};
// Each row must be consistent in itself. In the first, h − t·s = −3005.27 − 1000·33.6122 =
// −36617.51 = g, and the mean of the two potentials, weighted by x = (0.5, 0.5), gives the same g.
const Pinned kPinned[] = {
    {1000.0, 0.0, 0.4655840174343167, 0.5606898307390515, -36617.50691275996, -3005.269580802356, 33.61223733195761, 10.493139652192932, {-39399.20294933198, -33835.81087618795}},
    {1200.0, -0.6, 0.31459246189364387, 0.3643996093134784, -32311.1489618739, -2097.4100035672627, 25.178115798588863, 7.8298741539764904, {-14991.330614017883, -101590.42235329797}},
    {800.0, 0.3, 0.38192405871257457, 0.49766464549720657, -27085.011110996125, -1892.6177225776278, 31.490491735523122, 6.439445074390211, {-47687.012056443666, -15991.625986524376}},
    {950.0, 0.8, 0.10635447963830354, 0.14086054119421196, -15956.098242820253, 752.691056763278, 17.58819926271951, 1.3735739838822703, {-110644.7613424524, -5435.135676194461}},
};

TEST_F(Cummingtonite, AgreesWithAnIndependentEvaluation) {
  const OrderingProbe& probe = cummingtoniteOrderingProbe();
  for (const Pinned& v : kPinned) {
    double r = v.r, s[2], g, h, entropy, cp, a[2], mu[2];
    probe.order(1, v.t, 1, &r, s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    gmixCum(1, v.t, 1, &r, &g, nullptr, nullptr, nullptr);
    hmixCum(1, v.t, 1, &r, &h);
    smixCum(1, v.t, 1, &r, &entropy, nullptr, nullptr);
    cpmixCum(1, v.t, 1, &r, &cp, nullptr, nullptr);
    actCum(3, v.t, 1, &r, a, mu, nullptr);
    EXPECT_NEAR(s[0], v.s0, 1e-12) << v.r;
    EXPECT_NEAR(s[1], v.s1, 1e-12) << v.r;
    EXPECT_NEAR(g, v.g, 1e-10 * std::fabs(v.g)) << v.r;
    // The tolerance is scaled by g because h can be much smaller: at r = 0.8 it is 752.7 against a
    // g of −15956.
    EXPECT_NEAR(h, v.h, 1e-9 * std::fabs(v.g)) << v.r;
    // The entropy and heat capacity tolerances take no absolute value, so a new row needs positive
    // s and cp; a negative tolerance could not be met.
    EXPECT_NEAR(entropy, v.s, 1e-11 * v.s) << v.r;
    EXPECT_NEAR(cp, v.cp, 1e-7 * v.cp) << v.r;
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(mu[i], v.mu[i], 1e-9 * std::fabs(v.mu[i])) << v.r << " " << i;
      EXPECT_NEAR(a[i], std::exp(v.mu[i] / (R * v.t)), 1e-9 * a[i]);
    }
  }
  // The quoted shape at r = 0, 1000 K.
  double r = 0.0, g, h, entropy, cp, d2[1], *d2Row[1] = {d2}, a[2], mu[2];
  gmixCum(1 | 4, 1000, 1, &r, &g, nullptr, d2Row, nullptr);
  hmixCum(1, 1000, 1, &r, &h);
  smixCum(1, 1000, 1, &r, &entropy, nullptr, nullptr);
  cpmixCum(1, 1000, 1, &r, &cp, nullptr, nullptr);
  actCum(3, 1000, 1, &r, a, mu, nullptr);
  EXPECT_LT(g, 0.0);
  EXPECT_LT(h, 0.0);
  EXPECT_GT(entropy, 0.0);
  EXPECT_GT(cp, 0.0);
  // A positive second derivative means the mixing energy is convex in r here, so the solution is
  // stable against unmixing locally.
  EXPECT_GT(d2[0], 0.0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_LT(mu[i], 0.0);
    EXPECT_GT(a[i], 0.0);
    EXPECT_LT(a[i], 0.02);
  }
}

TEST_F(Cummingtonite, ExclusionAndMasks) {
  // x1 = (1 + r)/2 in floating point: r = -0.9 gives 0.04999999999999999.
  for (double r0 : {-0.97, -0.9}) {
    // Bit 8 drops an end member whose fraction is below 0.05. At r = −0.97 that is x1 = 0.015. The
    // activities in kept are taken without the bit, to show that dropping one component leaves the
    // other's value exactly alone.
    double r = r0, a[2], mu[2], row0[1], row1[1], *dadr[2] = {row0, row1}, kept[2];
    actCum(1, 1100, 1, &r, kept, nullptr, nullptr);
    actCum(1 | 2 | 4 | 8, 1100, 1, &r, a, mu, dadr);
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(mu[1], 0.0);
    EXPECT_EQ(row1[0], 0.0);
    EXPECT_EQ(a[0], kept[0]);
    EXPECT_NE(row0[0], 0.0);
  }
  // x1 = 0.055 lies just above the limit, so nothing is dropped, and mask 0 with an activity array
  // must return the same activities.
  double r = -0.89, a[2] = {7, 7}, a0[2] = {7, 7};
  actCum(1 | 8, 1100, 1, &r, a, nullptr, nullptr);
  EXPECT_GT(a[1], 0.0);
  actCum(0, 1100, 1, &r, a0, nullptr, nullptr);
  EXPECT_EQ(a0[0], a[0]);
  EXPECT_EQ(a0[1], a[1]);
  double v[10], d2v[1], *d2vRow[1] = {d2v};
  for (double& z : v) z = 5.0;
  d2v[0] = 5.0;
  vmixCum(1023, 1100, 5000, &r, &v[0], &v[1], d2vRow, &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
  // Index 2 is left out because the third output goes to the matrix d2v, leaving v[2] at its
  // preset 5.0.
  for (int k : {0, 1, 3, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(v[k], 0.0) << k;
  EXPECT_EQ(d2v[0], 0.0);
}

TEST_F(Cummingtonite, ConformanceAndEdges) {
  const PhaseUnderTest ph = orderedPhase("cummingtonite", cummingtoniteOrderingProbe());
  std::vector<std::vector<double>> comps = gridCompositions(ph, {{0.4, 0.6}, {0.9, 0.1}, {0.15, 0.85}});
  for (double r : {-0.999, -0.5, 0.1, 0.65, 0.995}) comps.push_back({r});
  for (const auto& r : comps)
    for (double t : {700.0, 1000.0, 1300.0})
      for (double p : {1.0, 10000.0}) {
        // Near an end member the state is probed with steps well inside the
        // small site fractions.
        ConformanceOptions options;
        // At r = −0.999 the smaller fraction is only 0.0005, so a step in the ordering state must
        // stay far below that.
        if (std::fabs(r[0]) > 0.99) options.orderingStep = 1e-8;
        const auto failures = checkConformance(ph, {t, p, r}, options);
        EXPECT_TRUE(failures.empty()) << describeFailures(failures);
        const auto bad = nonFiniteOutputs(ph.ops, 2, 1, t, p, r);
        EXPECT_TRUE(bad.empty()) << r[0] << ": " << ::testing::PrintToString(bad);
      }
  for (double t : {700.0, 1300.0})
    for (double p : {1.0, 10000.0}) {
      const auto failures = checkEndMembers(ph, t, p);
      EXPECT_TRUE(failures.empty()) << describeFailures(failures);
    }
  // These r lie outside the valid range and make one fraction negative, −0.25 at r = −1.5 and −0.1
  // at r = 1.2. The outputs must still be finite, so logarithms of such fractions have to be
  // guarded.
  for (double r : {-1.5, 1.2})
    EXPECT_TRUE(nonFiniteOutputs(ph.ops, 2, 1, 1000, 1, {r}).empty()) << r;
}

}  // namespace
}  // namespace orv::test
