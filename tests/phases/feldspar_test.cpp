// Alkali feldspar and plagioclase: the values an independent evaluation pins,
// what the two parameter sets share and where they differ, the floors and the
// exclusion at the edges of the triangle, conversions, checks and display, and
// the conformance kit over the triangle.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "closed_form_fixture.h"
#include "phases/models/feldspar.h"

namespace orv::test {
namespace {

TEST(Feldspar, RegisteredOnEveryTableWithItsOwnOperations) {
  expectRegisteredEverywhere("alkali-feldspar", feldsparOps());
  expectRegisteredEverywhere("plagioclase", plagioclaseOps());
  // The two variables are the albite and anorthite fractions; sanidine takes the remainder, here
  // 0.2.
  expectMaskContract("alkali-feldspar", {0.3, 0.5});
  expectMaskContract("plagioclase", {0.3, 0.5});
}

TEST(Feldspar, ValuesOfAnIndependentEvaluation) {
  expectPinnedValues("alkali-feldspar");
  expectPinnedValues("plagioclase");
}

// One form, two enthalpy sets: the entropy and volume parameters, the
// conversions and the display are common, the energies are not.
TEST(Feldspar, TheTwoPhasesDifferInTheirEnthalpiesOnly) {
  for (Vec r : {Vec{0.3, 0.5}, Vec{0.05, 0.9}, Vec{0.7, 0.1}}) {
    const double t = 1150.0, p = 4000.0;
    double sF, sP, vF, vP, hF, hP, gF, gP, cpF, cpP;
    Vec dsF(2), dsP(2), aF(3), aP(3);
    // Mask 3 asks for the value and the first derivatives only, so the second-derivative pointer
    // may be null. The comparisons below are exact, not approximate: both phases must go through
    // the same arithmetic with the same entropy and volume parameters.
    smixFld(3, t, p, r.data(), &sF, dsF.data(), nullptr);
    smixPlg(3, t, p, r.data(), &sP, dsP.data(), nullptr);
    vmixFld(1, t, p, r.data(), &vF, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    vmixPlg(1, t, p, r.data(), &vP, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    cpmixFld(1, t, p, r.data(), &cpF, nullptr, nullptr);
    cpmixPlg(1, t, p, r.data(), &cpP, nullptr, nullptr);
    EXPECT_EQ(sF, sP);
    EXPECT_EQ(dsF, dsP);
    EXPECT_EQ(vF, vP);
    EXPECT_EQ(cpF, cpP);
    // hmix writes its result whatever the mask, so 0 still fills hF and hP.
    hmixFld(0, t, p, r.data(), &hF);
    hmixPlg(0, t, p, r.data(), &hP);
    gmixFld(1, t, p, r.data(), &gF, nullptr, nullptr, nullptr);
    gmixPlg(1, t, p, r.data(), &gP, nullptr, nullptr, nullptr);
    actFld(1, t, p, r.data(), aF.data(), nullptr, nullptr);
    actPlg(1, t, p, r.data(), aP.data(), nullptr, nullptr);
    EXPECT_NE(hF, hP);
    EXPECT_NE(gF, gP);
    EXPECT_NE(aF, aP);
    // The enthalpy difference is the difference of the W_H sums alone.
    const double xa = r[0], xn = r[1], xs = 1.0 - r[0] - r[1];
    // Each pair contributes two terms, weighted by one member's fraction plus half of the third
    // component's, and the last term is the ternary one. The brackets hold the alkali feldspar
    // parameter minus the plagioclase one, so a change to either set must be repeated here. At
    // (0.3, 0.5) the terms are 1116.01 + 683.33 − 1169.22 − 2466.99 + 844.25 + 454.60 + 213.81 =
    // −324.21.
    const double dWh = (27320.0 + 6498.5) * xa * xs * (xa + xn / 2) + (18810.0 + 6498.5) * xa * xs * (xs + xn / 2) +
                       (-19487.0) * xa * xn * (xa + xs / 2) + (-19487.0 - 7924.0) * xa * xn * (xn + xs / 2) +
                       (19487.0 - 6498.5) * xn * xs * (xn + xa / 2) + (19487.0 - 6498.5) * xn * xs * (xs + xa / 2) +
                       (16182.5 - 9055.5) * xa * xn * xs;
    EXPECT_NEAR(hF - hP, dWh, 1e-9 * std::fabs(dWh));
    // Since g = h − T·s plus a volume part, and the entropy and volume agree, the Gibbs energies
    // differ by the same amount as the enthalpies.
    EXPECT_NEAR(gF - gP, dWh, 1e-9 * std::fabs(dWh));
    // On its first pass the loop compares dispFld with itself, on the second dispPlg with dispFld.
    // Each call hands over its own string, so both are freed.
    for (auto disp : {dispFld, dispPlg}) {
      char* text = nullptr;
      disp(1, t, p, r.data(), &text);
      char* other = nullptr;
      dispFld(1, t, p, r.data(), &other);
      EXPECT_STREQ(text, other);
      std::free(text);
      std::free(other);
    }
  }
}

// At r = (0, 0.4) albite's fraction is held at DBL_EPSILON: everything stays
// finite, albite's potential is far below the others, and the exclusion bit
// removes it from every output.
TEST(Feldspar, AbsentAlbiteIsFloored) {
  for (auto [act, gmix] : {std::pair{&actFld, &gmixFld}, std::pair{&actPlg, &gmixPlg}}) {
    Vec r = {0.0, 0.4};
    double g;
    Out dg(2), d2g(2, 2), d3g(2, 2, 2), a(3), mu(3), dadr(3, 2);
    gmix(15, 1300.0, 1.0, r.data(), &g, dg.vec(), d2g.mat(), d3g.cube());
    // Mask 7 leaves out the exclusion bit, so the floored albite values stay visible here. The
    // second call reuses the same arrays with mask 15 and must overwrite them with zeros.
    act(7, 1300.0, 1.0, r.data(), a.vec(), mu.vec(), dadr.mat());
    EXPECT_TRUE(std::isfinite(g));
    for (const Out* o : {&dg, &d2g, &d3g, &a, &mu, &dadr})
      for (double x : o->values()) EXPECT_TRUE(std::isfinite(x));
    // R T ln DBL_EPSILON at 1300 K is -389 kJ.
    EXPECT_LT(mu[0], -3.0e5);
    EXPECT_GT(mu[1], -3.0e4);
    act(15, 1300.0, 1.0, r.data(), a.vec(), mu.vec(), dadr.mat());
    EXPECT_EQ(a[0], 0.0);
    EXPECT_EQ(mu[0], 0.0);
    EXPECT_EQ(dadr.mat()[0][0], 0.0);
    EXPECT_EQ(dadr.mat()[0][1], 0.0);
    // Anorthite at 0.4 and sanidine at 0.6 are well above the limit and must survive the
    // exclusion.
    EXPECT_GT(a[1], 0.0);
    EXPECT_GT(a[2], 0.0);
  }
}

TEST(Feldspar, ExclusionBelowFivePerCentOnly) {
  struct Case {
    Vec r;
    bool excluded[3];
  };
  // The limit is strict: 0.05 itself is kept and 0.0499999999 is dropped. Sanidine is tested
  // through the remainder, 1 − 0.5 − 0.4500000001 = 0.0499999999, and (0.97, 0.01) drops two
  // components at once, as sanidine is left with 0.02.
  const Case cases[] = {
      {{0.0499999999, 0.5}, {true, false, false}},
      {{0.05, 0.5}, {false, false, false}},
      {{0.5, 0.4500000001}, {false, false, true}},
      {{0.45, 0.0499999999}, {false, true, false}},
      {{0.97, 0.01}, {false, true, true}},
  };
  for (const Case& c : cases) {
    Vec r = c.r;
    Out a(3), mu(3), dadr(3, 2);
    actPlg(15, 1200.0, 1000.0, r.data(), a.vec(), mu.vec(), dadr.mat());
    for (int i = 0; i < 3; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      // Comparing the two booleans checks both directions: a dropped component must be exactly
      // zero, and a kept one must not be.
      EXPECT_EQ(a[ui] == 0.0, c.excluded[i]) << c.r[0] << " " << c.r[1] << " [" << i << "]";
      EXPECT_EQ(mu[ui] == 0.0, c.excluded[i]);
      // A kept component may have one zero derivative; the check fails only if both vanish.
      EXPECT_EQ(dadr.mat()[i][0] == 0.0 && dadr.mat()[i][1] == 0.0, c.excluded[i]);
    }
  }
}

TEST(Feldspar, HeatCapacityOfMixingIsANegativeZero) {
  Vec r = {0.3, 0.5};
  double cp = 1, dcpdt = 1, dcpdr[2] = {1, 1};
  cpmixFld(7, 1200.0, 1.0, r.data(), &cp, &dcpdt, dcpdr);
  for (double x : {cp, dcpdt, dcpdr[0], dcpdr[1]}) {
    EXPECT_EQ(x, 0.0);
    // −0.0 compares equal to 0.0, so the sign needs a test of its own. Adding a positive zero
    // somewhere in the sum would turn the result into +0.0 and fail here.
    EXPECT_TRUE(std::signbit(x));
  }
}

TEST(Feldspar, Conversions) {
  // Input 1: Na, Ca and K, in that order.
  Vec e(kElementCount, 0.0), m(3, -1.0);
  // The slots are atomic numbers, while the output order is albite, anorthite, sanidine, so K from
  // slot 19 comes after Ca from slot 20. One such atom per formula unit means that no scaling is
  // needed.
  e[11] = 0.2;
  e[20] = 0.5;
  e[19] = 0.3;
  conFld(1, 2, 0, 0, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(m, (Vec{0.2, 0.5, 0.3}));
  // Input 2 with all derivatives.
  struct Case {
    Vec m, r, x;
    double dm[2][3];
  };
  // With n = 2 the first derivatives are dr_i/dm_j = (δ_ij − x_i)/n: (1 − 0.3)/2 = 0.35 on the
  // diagonal, −0.3/2 = −0.15 beside it, and likewise 0.25 and −0.25 in the second row. The empty
  // composition must give zeros instead of dividing by n = 0.
  const Case cases[] = {
      {{0.6, 1.0, 0.4}, {0.3, 0.5}, {0.3, 0.5, 0.2}, {{0.35, -0.15, -0.15}, {-0.25, 0.25, -0.25}}},
      {{0, 0, 0}, {0, 0}, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    Vec mm = c.m;
    Out r(2), x(3), dm(2, 3), d2m(2, 3, 3), d3m(2, 3, 3, 3);
    conPlg(2, 4 | 8 | 16 | 32 | 128, 0, 0, nullptr, mm.data(), r.vec(), x.vec(), dm.mat(), d2m.cube(), nullptr,
           d3m.quad());
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(r[static_cast<std::size_t>(i)], c.r[static_cast<std::size_t>(i)], 1e-15);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[static_cast<std::size_t>(i)], c.x[static_cast<std::size_t>(i)], 1e-15);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(dm.mat()[i][j], c.dm[i][j], 1e-15);
    EXPECT_TRUE(d2m.written() && d3m.written());
    // Higher derivatives are compared by value only for the empty composition; for the other case
    // the test asks just that they were written.
    if (c.m[0] == 0.0)
      for (const Out* o : {&d2m, &d3m})
        for (double v : o->values()) EXPECT_EQ(v, 0.0);
  }
  // Input 4: sanidine within 2^-26 of zero is zero.
  struct Snap {
    double r1, x2;
  };
  // 2^-26 is about 1.5e-8. The first case leaves 1 − 0.3 − 0.700000001 = −1e-9, which is snapped
  // to zero, while the remainder 1e-7 of the second is larger and must survive.
  for (const Snap s : {Snap{0.7 + 1e-9, 0.0}, Snap{0.6999999, 1e-7}}) {
    Vec r = {0.3, s.r1}, x(3);
    conFld(4, 8, 0, 0, nullptr, nullptr, r.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(x[2], s.x2, 1e-12) << s.r1;
    if (s.x2 == 0.0) EXPECT_EQ(x[2], 0.0);
  }
}

TEST(Feldspar, MisuseOfConIsReportedInOctal) {
  Vec e(kElementCount, 1.0), m = {9, 9, 9};
  EXPECT_EQ(captured([&] { conFld(1, 4, 0, 0, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conFld with inpMask = 1 and outMask = 4\n");
  EXPECT_EQ(m, (Vec{9, 9, 9}));
  Vec mm = {0.6, 1.0, 0.4}, r(2, 0.0);
  Out dr(3, 2);
  // 4 | 64 = 68 is 104 in octal. The legal bit 4 is still served, so r[0] = 0.6/2 = 0.3, and the
  // derivative matrix that input 2 cannot supply is left alone.
  EXPECT_EQ(captured([&] { conPlg(2, 4 | 64, 0, 0, nullptr, mm.data(), r.data(), nullptr, nullptr, nullptr, dr.mat(), nullptr); }),
            "Illegal call to conPlg with inpMask = 2 and outMask = 104\n");
  EXPECT_NEAR(r[0], 0.3, 1e-15);
  EXPECT_TRUE(dr.untouched());
  EXPECT_EQ(captured([&] { conPlg(8, 8, 0, 0, nullptr, nullptr, r.data(), nullptr, nullptr, nullptr, nullptr, nullptr); }),
            "Illegal call to conPlg with inpMask = 10 and outMask = 10\n");
}

TEST(Feldspar, ChecksPrintOnlyForTheirOwnFailure) {
  RowStrings row = rowStrings("plagioclase");
  std::vector<const char*> names = row.names, formulas = row.formulas;
  // Only the capital letter is wrong. Unlike the olivine and cummingtonite checks, a failure here
  // does not make the following ones report, so the third name and the formulas stay silent. The
  // second call shows the same for a wrong variable count, with "feldspar" and not the table label
  // as its prefix.
  names[1] = "Anorthite";
  std::string said = captured([&] { EXPECT_EQ(testPlg(4 | 8, 0, 0, 3, 2, names.data(), formulas.data(), nullptr, nullptr), 0); });
  EXPECT_EQ(said, "<<plagioclase>> Component[1] should be anorthite not Anorthite.\n");
  said = captured([&] { EXPECT_EQ(testFld(15, 0, 0, 3, 3, row.names.data(), row.formulas.data(), nullptr, nullptr), 0); });
  EXPECT_EQ(said, "<<feldspar>> Wrong number of indep variables!\n");
  struct Case {
    Vec r;
    int ok;
  };
  // The triangle is closed, so its corners pass, but there is no tolerance: even the smallest
  // negative subnormal number fails, as does a sum of 1.1. NaN must fail too.
  const Case cases[] = {{{0, 1}, 1}, {{1, 0}, 1}, {{0, 0}, 1}, {{0.6, 0.5}, 0}, {{-DBL_TRUE_MIN, 0.5}, 0},
                        {{0.2, 1.0000001}, 0}, {{NAN, 0.1}, 0}};
  for (const Case& c : cases) {
    Vec r = c.r;
    EXPECT_EQ(testFld(16, 0, 0, 0, 0, nullptr, nullptr, r.data(), nullptr), c.ok) << c.r[0] << " " << c.r[1];
  }
  // An empty composition is valid, and a negative amount is refused however small it is.
  for (auto [m, ok] : {std::pair{Vec{0, 0, 0}, 1}, std::pair{Vec{1, 2, 0}, 1}, std::pair{Vec{1, -1e-300, 0}, 0}}) {
    EXPECT_EQ(testPlg(32, 0, 0, 0, 0, nullptr, nullptr, nullptr, m.data()), ok);
  }
}

TEST(Feldspar, StructuralFormula) {
  struct Case {
    Vec r;
    const char* text;
  };
  // Al is 1 + Ca and Si is 3 − Ca, which gives 1.50 and 2.50 at Ca = 0.5. In the second case Si =
  // 1.996 prints as 2.00, so values are rounded to two decimals before the cut to four characters;
  // the cut then shortens −0.004 to "-0.0".
  const Case cases[] = {{{0.3, 0.5}, "K0.20Na0.30Ca0.50Al1.50Si2.50O8"},
                        {{-0.004, 1.004}, "K0.00Na-0.0Ca1.00Al2.00Si2.00O8"},
                        {{0, 0}, "K1.00Na0.00Ca0.00Al1.00Si3.00O8"}};
  for (const Case& c : cases) {
    Vec r = c.r;
    char* text = nullptr;
    dispPlg(1, 1000, 1, r.data(), &text);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }
  char* untouched = nullptr;
  Vec r = {0.3, 0.5};
  dispFld(0, 1000, 1, r.data(), &untouched);
  EXPECT_EQ(untouched, nullptr);
}

TEST(Feldspar, ConformanceOverTheTriangle) {
  // These points are full fractions that sum to 1, unlike the (albite, anorthite) pairs used as r
  // elsewhere in this file.
  const std::vector<Vec> interior = {{0.3, 0.5, 0.2}, {0.6, 0.05, 0.35}, {0.1, 0.1, 0.8}, {0.33, 0.33, 0.34}};
  for (const char* label : {"alkali-feldspar", "plagioclase"}) {
    const PhaseUnderTest ph = closedFormPhase(label);
    expectConformance(ph, nearJoinsAndInterior(ph, interior), {900.0, 1300.0, 1700.0}, {1.0, 15000.0, 30000.0});
    // The corners of the temperature and pressure range are enough for the end members and the
    // joins; the loop repeats both checks for each phase.
    for (double t : {900.0, 1700.0})
      for (double p : {1.0, 30000.0}) {
        const auto f = checkEndMembers(ph, t, p);
        EXPECT_TRUE(f.empty()) << describeFailures(f);
        expectJoinsAreLimits(label, t, p);
      }
  }
}

}  // namespace
}  // namespace orv::test
