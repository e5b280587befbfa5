/*
 * Exercises gibbs(), intEOSsolid() and HPproperties() on hand-built records, comparing results
 * with finite differences, closed-form values and one another. Builder functions return a record;
 * solid() and liquidFn() wrap one as a function of temperature and pressure, which
 * expectConsistent() then probes. Solids are evaluated with null liquid and cache pointers, while
 * liquids also pass a fusion cache that gibbs() fills and that lives in the component, so later
 * calls on that component reuse it. Liquid results also depend on the global calculationMode, so
 * the liquid tests set it through a ModeGuard before their first call.
 */
#include "thermo/gibbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/tables.h"
#include "tests/thermo/thermo_check.h"

namespace orv {
namespace {

using test::expectConsistent;

// Reference rows as the tables quote them (h, s, v; k0..k3; transition; volume).
EndMemberRef forsterite() {
  // Fields not assigned here keep the EndMemberRef defaults, which leave this row without a
  // transition. With the default eosType the 1 bar volume is v (1 + vCoef3 dT + vCoef4 dT^2), dT
  // counted from 298.15 K.
  EndMemberRef r;
  r.h = -2174420.0;
  r.s = 94.01;
  r.v = 4.366;
  r.k0 = 238.64;
  r.k1 = -2001.3;
  r.k3 = -116240000.0;
  r.vCoef1 = -7.91e-07;
  r.vCoef2 = 1.351e-12;
  r.vCoef3 = 2.9464e-05;
  r.vCoef4 = 8.8633e-09;
  return r;
}
EndMemberRef quartz() {
  EndMemberRef r;
  r.h = -910700.0;
  r.s = 41.46;
  r.v = 2.269;
  r.k0 = 80.01;
  r.k1 = -240.3;
  r.k2 = -3546700.0;
  r.k3 = 491570000.0;
  // Up to tTrans the lambda term adds T (l1 + l2 T)^2 to cp. At 848 K the bracket is about 0.1168,
  // so the term is about 11.6.
  r.tTrans = 848.0;
  r.l1 = -0.09187;
  r.l2 = 0.00024607;
  r.vCoef1 = -2.434e-06;
  r.vCoef2 = 1.0137e-11;
  r.vCoef3 = 2.3895e-05;
  return r;
}
EndMemberRef kNepheline() {
  EndMemberRef r;
  r.h = -8436178.56;
  r.s = 535.8612;
  r.v = 24.215752;
  r.k0 = 744.0;
  r.k2 = -52426800.0;
  r.k3 = 8555720000.0;
  r.tTrans = 800.15;
  // A first-order step on top of the lambda term: H jumps by 4616 and S by 4616 / 800.15, about
  // 5.77, so G stays continuous.
  r.deltaHTrans = 4616.0;
  r.l1 = -0.14192908;
  r.l2 = 0.00043364;
  r.vCoef1 = -2.05e-06;
  r.vCoef2 = 5.2e-12;
  r.vCoef3 = 3.1802e-05;
  r.vCoef4 = 2.13e-08;
  return r;
}
EndMemberRef fayaliteVinet() {
  EndMemberRef r;
  r.h = -1479360.0;
  r.s = 150.93;
  r.v = 4.63;
  r.k0 = 248.93;
  r.k1 = -1923.9;
  r.k3 = -139100000.0;
  // Type 3 is the Vinet form and reads the same vCoef fields differently: vCoef2 is 127.955797
  // here but 1.351e-12 in forsterite(). Change the type and the coefficients together.
  r.eosType = 3;
  r.vCoef1 = 2.9447e-05;
  r.vCoef2 = 127.955797;
  r.vCoef3 = 5.016956;
  return r;
}
EndMemberRef graphite() {
  EndMemberRef r;
  r.h = 0.0;
  r.s = 5.74;
  r.v = 0.5298;
  // cpType 1 puts k0 to k3 into another heat-capacity formula, so their sizes cannot be compared
  // with those of the Berman rows.
  r.cpType = 1;
  r.k0 = 60.86;
  r.k1 = -0.01024;
  r.k2 = 713900.0;
  r.k3 = 1.669e-06;
  r.deltaHTrans = -992.2;
  r.eosType = 3;
  r.vCoef1 = 3.46e-05;
  r.vCoef2 = 33.8;
  r.vCoef3 = 8.9;
  return r;
}
// Test-only coefficients for the Birch-Murnaghan form, which no table row
// carries: forsterite-like magnitudes.
EndMemberRef birchMurnaghanFixture() {
  EndMemberRef r = forsterite();
  // The heat-capacity data stay those of forsterite, but all four vCoef values must be replaced
  // because type 4 reads them, together with eosExtra, in its own way.
  r.eosType = 4;
  r.vCoef1 = 2.8e-05;
  r.vCoef2 = 1.0e-08;
  r.vCoef3 = -0.3;
  r.vCoef4 = 0.5;
  r.eosExtra[0] = 7.8e-07;
  r.eosExtra[1] = 1.2e-10;
  r.eosExtra[2] = 2.0e-14;
  r.eosExtra[3] = 0.0;
  r.eosExtra[4] = 4.5;
  r.eosExtra[5] = 1.0e-4;
  return r;
}

test::PropertyFn solid(const char* name, EndMemberRef r) {
  // The record is captured by value, so the returned function outlives the argument; the name is
  // captured as a pointer and must outlive it, as string literals do. EXPECT is used because
  // ASSERT macros cannot return from a function that yields a value.
  return [name, r](double t, double p) {
    ThermoData d;
    EXPECT_EQ(gibbs(name, &r, nullptr, nullptr, &d, t, p), 1) << name;
    return d;
  };
}

// Sets the global mode for one scope. The initializer of saved runs before the constructor body,
// so it holds the old mode, and the destructor restores it even when an ASSERT leaves the test
// early. Keep it a named local: an unnamed temporary would restore the mode at the end of its own
// statement.
struct ModeGuard {
  int saved = calculationMode;
  explicit ModeGuard(int m) { calculationMode = m; }
  ~ModeGuard() { calculationMode = saved; }
};

// ---- generic solid paths ---------------------------------------------------

TEST(GibbsGenericSolid, EveryPathMatchesItsFiniteDifferences) {
  EndMemberRef cp2 = forsterite();
  // Type 2 selects neither heat-capacity formula, so h and s start from their reference values
  // while the default volume form still adds its pressure part.
  cp2.cpType = 2;
  // The lambda rows come in pairs on either side of their transition: 600 and 1100 K around 848 K,
  // 700 and 1200 K around 800.15 K. Keep the points well away from it, since a finite-difference
  // step across the transition would not match the derivative.
  struct Case {
    const char* what;
    EndMemberRef r;
    double t, p;
  } cases[] = {
      {"Berman, no transition", forsterite(), 1200.0, 1.0},
      {"Berman, no transition, high P", forsterite(), 1500.0, 20000.0},
      {"lambda below transition", quartz(), 600.0, 5000.0},
      {"lambda above transition", quartz(), 1100.0, 5000.0},
      {"lambda + first-order, below", kNepheline(), 700.0, 2000.0},
      {"lambda + first-order, above", kNepheline(), 1200.0, 2000.0},
      {"Vinet, 1 bar", fayaliteVinet(), 1200.0, 1.0},
      {"Vinet, high P", fayaliteVinet(), 1400.0, 30000.0},
      {"cpType 1 + Vinet", graphite(), 1000.0, 10000.0},
      {"cpType other", cp2, 900.0, 3000.0},
      {"Birch-Murnaghan", birchMurnaghanFixture(), 1300.0, 40000.0},
  };
  for (const Case& c : cases)
    expectConsistent(c.what, solid("generic-row", c.r), c.t, c.p);
}

TEST(GibbsGenericSolid, TransitionTemperatureBelongsToTheLambdaBranch) {
  const EndMemberRef r = kNepheline();
  ThermoData at, above, below;
  gibbs("row", &r, nullptr, nullptr, &at, 800.15, 1.0);
  // std::nextafter gives the closest double above 800.15, so the three states differ by one
  // rounding step in T and any visible change comes from the choice of branch.
  gibbs("row", &r, nullptr, nullptr, &above, std::nextafter(800.15, 1e9), 1.0);
  gibbs("row", &r, nullptr, nullptr, &below, std::nextafter(800.15, 0.0), 1.0);
  // Here q is -0.14192908 + 0.34697705, about 0.20505, so the lambda heat capacity expected below
  // is 800.15 q^2, about 33.64.
  const double q = r.l1 + r.l2 * 800.15;
  const EndMemberRef noLambda = [&] {
    EndMemberRef x = r;
    // A zero tTrans switches the transition off and leaves the rest of the row alone, so at.cp -
    // plain.cp isolates the lambda term.
    x.tTrans = 0.0;
    return x;
  }();
  ThermoData plain;
  gibbs("row", &noLambda, nullptr, nullptr, &plain, 800.15, 1.0);
  EXPECT_NEAR(at.cp - plain.cp, 800.15 * q * q, 1e-9);
  EXPECT_EQ(above.cp, plain.cp);  // no lambda heat capacity above
  EXPECT_NEAR(above.h - at.h, 4616.0, 1e-6);
  EXPECT_NEAR(above.g, at.g, 1e-6);  // G continuous: the jump in H is T dS there
  EXPECT_NEAR(below.h, at.h, 1e-6);
}

TEST(GibbsGenericSolid, OtherCpTypeGivesReferenceValues) {
  EndMemberRef r = forsterite();
  r.cpType = 2;
  r.eosType = 7;  // no volume form either
  ThermoData d;
  ASSERT_EQ(gibbs("row", &r, nullptr, nullptr, &d, 1000.0, 5000.0), 1);
  // Exact comparison works because nothing is added to the reference values: g is -2174420 - 1000
  // x 94.01 = -2268430.
  EXPECT_EQ(d.h, r.h);
  EXPECT_EQ(d.s, r.s);
  EXPECT_EQ(d.g, r.h - 1000.0 * r.s);
  EXPECT_EQ(d.cp, 0.0);
  EXPECT_EQ(d.v, 0.0);
}

// ---- volume equations of state ---------------------------------------------

TEST(IntEosSolid, OneBarAddsOnlyTheVolume) {
  for (const EndMemberRef& r : {forsterite(), fayaliteVinet()}) {
    // intEOSsolid() adds to its outputs, so they must start at zero. The first five slots receive
    // pressure contributions, which vanish at 1 bar; a[5] is the volume, a[7] its pressure
    // derivative and a[10] the second one.
    double a[11] = {};
    intEOSsolid(&r, &a[0], &a[1], &a[2], &a[3], &a[4], 1100.0, 1.0, &a[5], &a[6], &a[7], &a[8],
                &a[9], &a[10]);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(a[i], 0.0, 1e-12) << "eosType " << r.eosType;
    EXPECT_GT(a[5], r.v);  // thermal expansion at 1100 K
  }
  const EndMemberRef fo = forsterite();
  double a[11] = {};
  intEOSsolid(&fo, &a[0], &a[1], &a[2], &a[3], &a[4], 1100.0, 1.0, &a[5], &a[6], &a[7], &a[8],
              &a[9], &a[10]);
  // dt is 801.85, so the bracket is 1 + 0.023626 + 0.005699 and the volume is about 4.494, against
  // 4.366 at 298.15 K.
  const double dt = 1100.0 - 298.15;
  EXPECT_DOUBLE_EQ(a[5], fo.v * (1.0 + fo.vCoef3 * dt + fo.vCoef4 * dt * dt));
}

TEST(IntEosSolid, UnknownTypesLeaveAccumulatorsUntouched) {
  for (int type : {1, 2, 5}) {
    EndMemberRef r = forsterite();
    r.eosType = type;
    double a[11];
    // Distinct nonzero starting values reveal a slot that is cleared or swapped as well as one
    // that is added to; an array of zeros would hide the first two.
    for (int i = 0; i < 11; ++i) a[i] = 1.0 + i;
    intEOSsolid(&r, &a[0], &a[1], &a[2], &a[3], &a[4], 1100.0, 5000.0, &a[5], &a[6], &a[7],
                &a[8], &a[9], &a[10]);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(a[i], 1.0 + i) << "eosType " << type;
  }
}

TEST(HPPropertiesTest, ReferenceStateAndLandauContinuity) {
  double g, s, h, cp, dcpdt, v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2;
  // At 298.15 K and zero pressure no heating or volume term is left, so g is just h - T s. The two
  // zeros before &dvdt switch the Landau term off; the lambda below passes 955.0 and 15.6 in those
  // places.
  HPproperties(&g, &s, &h, &cp, &dcpdt, &v, 298.15, 0.0, -825690.0, 87.4, 3.0274, 163.9, 0.0,
               -2257200.0, -657.6, 5.99e-05, 1996000.0, 0.0, 0.0, &dvdt, &dvdp, &d2vdt2,
               &d2vdtdp, &d2vdp2);
  EXPECT_NEAR(g, -825690.0 - 298.15 * 87.4, 1e-6);
  EXPECT_NEAR(h, -825690.0, 1e-6);
  EXPECT_NEAR(s, 87.4, 1e-10);
  EXPECT_NEAR(v, 3.0274, 1e-12);
  // The three terms are 163.9 - 25.39 - 38.08, giving a cp of about 100.42.
  EXPECT_NEAR(cp, 163.9 - 2257200.0 / (298.15 * 298.15) - 657.6 / std::sqrt(298.15), 1e-9);

  auto landau = [](double t, double p) {
    ThermoData o;
    HPproperties(&o.g, &o.s, &o.h, &o.cp, &o.dcpdt, &o.v, t, p, -825690.0, 87.4, 3.0274, 163.9,
                 0.0, -2257200.0, -657.6, 5.99e-05, 1996000.0, 955.0, 15.6, &o.dvdt, &o.dvdp,
                 &o.d2vdt2, &o.d2vdtdp, &o.d2vdp2);
    return o;
  };
  // A gap of 1e-11 K is still some 88 double steps near 955, so the two temperatures stay
  // distinct. A square-root term shrinks merely to sqrt(1e-11 / 955), about 1e-7 of its scale,
  // hence the looser tolerances on h and s than on g.
  const ThermoData below = landau(955.0 - 1e-11, 1000.0), at = landau(955.0, 1000.0);
  EXPECT_NEAR(below.g, at.g, 1e-6);
  EXPECT_NEAR(below.h, at.h, 1e-2);  // the ordering enthalpy vanishes like sqrt(Tc - T)
  EXPECT_NEAR(below.s, at.s, 1e-4);
  expectConsistent("Landau, ordered", landau, 700.0, 1000.0);
  expectConsistent("Landau, disordered", landau, 1200.0, 20000.0);
}

// ---- special solids --------------------------------------------------------

TEST(GibbsSpecialSolids, EveryBranchMatchesItsFiniteDifferences) {
  const EndMemberRef fo = forsterite(), qz = quartz();
  EndMemberRef en = forsterite();  // the row supplies only v, eosType, eosExtra
  en.v = 6.2676;
  // The name selects the branch, which is why forsterite's record can stand under so many of them.
  // Where a branch switches, there are points on both sides: at 5000 bar quartz changes near 848 +
  // 0.0237 x 4999 = 966.5 K, between 700 and 1400 K, and gehlenite changes at 1600 K, between 1000
  // and 1800 K.
  struct Case {
    const char* name;
    EndMemberRef r;
    double t, p;
  } cases[] = {
      {"quartz", qz, 700.0, 5000.0},          {"quartz", qz, 1400.0, 5000.0},
      {"quartz", qz, 330.0, 2000.0},          {"cristobalite", qz, 700.0, 3000.0},
      {"tridymite", qz, 700.0, 3000.0},       {"cristobalite", qz, 1500.0, 3000.0},
      {"enstatite", en, 1000.0, 10000.0},     {"Fe-metal", fo, 1200.0, 30000.0},
      {"Fe-liquid", fo, 1900.0, 30000.0},     {"Ni-metal", fo, 1200.0, 30000.0},
      {"Ni-liquid", fo, 1900.0, 30000.0},     {"eastTaj", fo, 900.0, 10000.0},
      {"annTaj", fo, 900.0, 10000.0},         {"phlTaj", fo, 900.0, 10000.0},
      {"fbiTaj", fo, 800.0, 10000.0},         {"fbiTaj", fo, 1100.0, 10000.0},
      {"tbiTaj", fo, 900.0, 10000.0},         {"gehlenite", fo, 1000.0, 5000.0},
      {"gehlenite", fo, 1800.0, 5000.0},      {"vc-nepheline", fo, 900.0, 5000.0},
      {"ca-nepheline", fo, 900.0, 5000.0},    {"iron-akermanite", fo, 1100.0, 5000.0},
      {"soda-melilite", fo, 900.0, 5000.0},   {"nepheline", kNepheline(), 1300.0, 5000.0},
      {"sanidine", fo, 1000.0, 5000.0},       {"sanidine", fo, 1600.0, 5000.0},
  };
  for (const Case& c : cases) expectConsistent(c.name, solid(c.name, c.r), c.t, c.p);
}

ThermoData eval(const char* name, const EndMemberRef& r, double t, double p) {
  ThermoData d;
  EXPECT_EQ(gibbs(name, &r, nullptr, nullptr, &d, t, p), 1) << name;
  return d;
}

TEST(GibbsSpecialSolids, QuartzTransitionMovesWithPressure) {
  const EndMemberRef qz = quartz();
  // At 1 bar, 848 K is still the low form: the lambda heat capacity is there.
  const ThermoData low = eval("quartz", qz, 848.0, 1.0);
  // One double step above 848 K already gives the high form, so the boundary itself belongs to the
  // low form.
  const ThermoData high = eval("quartz", qz, std::nextafter(848.0, 1e9), 1.0);
  EXPECT_GT(low.cp - high.cp, 1.0);
  // At 10001 bar the transition lies at 848 + 0.0237 x 10000 = 1085 K.
  EXPECT_GT(eval("quartz", qz, 1084.9, 10001.0).cp - eval("quartz", qz, 1085.1, 10001.0).cp, 1.0);
  // At 1 bar the two forms meet in G to the rounding of their constants (0.35 J).
  EXPECT_NEAR(eval("quartz", qz, 848.0, 1.0).g, eval("quartz", qz, 848.0 + 1e-7, 1.0).g, 1.0);
}

TEST(GibbsSpecialSolids, TridymiteLowFormAddsNoVolume) {
  const EndMemberRef qz = quartz();
  double a[11] = {};
  for (double p : {1.0, 20000.0}) {
    const ThermoData d = eval("tridymite", qz, 700.0, p);
    // Clear the slots for each pressure; otherwise the 20000 bar results would be added to those
    // of 1 bar.
    for (double& x : a) x = 0.0;
    intEOSsolid(&qz, &a[0], &a[1], &a[2], &a[3], &a[4], 700.0, p, &a[5], &a[6], &a[7], &a[8],
                &a[9], &a[10]);
    EXPECT_DOUBLE_EQ(d.v, a[5]);
    EXPECT_DOUBLE_EQ(d.dvdp, a[7]);
    EXPECT_DOUBLE_EQ(d.d2vdp2, a[10]);
  }
}

TEST(GibbsSpecialSolids, SharedRowsAreNotWritten) {
  SolidTableEntry row;
  row.label = "quartz";
  row.reference = quartz();
  // The copy must be taken before the first call. The calls write to row.current, which sits in
  // the same entry as the reference they read, and both temperatures are run so that low and high
  // forms are covered.
  const EndMemberRef before = row.reference;
  for (const char* n : {"quartz", "tridymite", "cristobalite", "enstatite"})
    for (double t : {500.0, 1500.0}) gibbs(n, &row.reference, nullptr, nullptr, &row.current, t, 5000.0);
  EXPECT_EQ(std::memcmp(&before, &row.reference, sizeof before), 0);
}

TEST(GibbsSpecialSolids, EnstatiteWithoutAComparableGFailsWithoutEndingTheProcess) {
  EndMemberRef en = forsterite();
  ThermoData d;
  // A nonzero seed shows that the failing call itself writes zeros. NaN is the trigger because
  // every ordering comparison with it is false, so no polymorph can be found lowest.
  d.g = 123.0;
  testing::internal::CaptureStderr();
  const int ok = gibbs("enstatite", &en, nullptr, nullptr, &d,
                       std::numeric_limits<double>::quiet_NaN(), 1.0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(err, "Absurd logic problem in GIBBS\n");
  EXPECT_EQ(d.g, 0.0);
  EXPECT_EQ(d.v, 0.0);
}

TEST(GibbsSpecialSolids, EnstatiteIsTheLowestPolymorph) {
  EndMemberRef en = forsterite();
  en.v = 6.2676;
  // The three polymorphs as generic rows: the evaluator must return the lowest G.
  const double data[3][10] = {
      {-3091852, 132.65, 279.92, -994, -8800400, 1071420000, -7.5e-07, 4.48e-13, 2.1915e-05, 7.492e-09},
      {-3091104, 132.34, 333.16, -2401.2, -4541200, 558300000, -7.49e-07, 4.47e-13, 2.4656e-05, 7.467e-09},
      {-3087918, 134.876, 333.16, -2401.2, -4541200, 558300000, -7.5e-07, 4.48e-13, 1.6832e-05, 1.1665e-08}};
  for (double t : {400.0, 900.0, 1500.0}) {
    double lowest = 1e300;
    for (const auto& d : data) {
      EndMemberRef q = en;
      // Columns follow the order h, s, k0 to k3, vCoef1 to vCoef4; v and eosType come from en and
      // are common to the three candidates.
      q.h = d[0]; q.s = d[1]; q.k0 = d[2]; q.k1 = d[3]; q.k2 = d[4]; q.k3 = d[5];
      q.vCoef1 = d[6]; q.vCoef2 = d[7]; q.vCoef3 = d[8]; q.vCoef4 = d[9];
      lowest = std::fmin(lowest, eval("row", q, t, 20000.0).g);
    }
    // The equality is exact, so the enstatite branch must use these same constants and the same
    // order of arithmetic as the generic path; a harmless-looking regrouping of terms could break
    // it.
    EXPECT_EQ(eval("enstatite", en, t, 20000.0).g, lowest) << t;
  }
}

TEST(GibbsSpecialSolids, NamedAdjustmentEdges) {
  const EndMemberRef fo = forsterite();
  // Gehlenite's disorder stops at 1600 K and is absent at or below 698 K.
  auto diff = [&](const char* n, const EndMemberRef& r, double t, double p) {
    // Subtracting the same record under a name with no special branch cancels the ordinary solid
    // part and leaves the adjustment tied to the name. Fields of d not assigned below keep their
    // defaults.
    ThermoData a = eval(n, r, t, p), b = eval("plain", r, t, p);
    ThermoData d;
    d.g = a.g - b.g; d.h = a.h - b.h; d.s = a.s - b.s; d.v = a.v - b.v; d.cp = a.cp - b.cp;
    return d;
  };
  const ThermoData g1600 = diff("gehlenite", fo, 1600.0, 1.0), g2000 = diff("gehlenite", fo, 2000.0, 1.0);
  EXPECT_NEAR(g2000.h, g1600.h, 1e-6);
  EXPECT_NEAR(g2000.s, g1600.s, 1e-9);
  EXPECT_EQ(g2000.cp, 0.0);
  EXPECT_EQ(diff("gehlenite", fo, 698.0, 1.0).g, 0.0);
  EXPECT_GT(diff("gehlenite", fo, 1599.0, 1.0).cp, 0.0);

  // Sanidine: no disorder volume term in G at 1 bar; V grows by Hd / 410630.
  const ThermoData s1 = diff("sanidine", fo, 1000.0, 1.0);
  // With P = 1001 bar, P - 1 is exactly 1000, so the G increment should grow by 1000 hd / 410630,
  // about hd / 410.6.
  const ThermoData s2 = diff("sanidine", fo, 1000.0, 1001.0);
  const double hd = s1.h;  // at 1 bar the H increment is Hd itself
  EXPECT_NEAR(s1.g, hd - 1000.0 * s1.s, 1e-6);
  EXPECT_NEAR(s1.v, hd / 410630.0, 1e-12);
  EXPECT_NEAR(s2.g - s1.g, 1000.0 * hd / 410630.0, 1e-6);
  EXPECT_EQ(diff("sanidine", fo, 298.15, 1000.0).g, 0.0);

  // Nepheline takes its transition at 1180.15 K, with G continuous.
  const EndMemberRef ne = kNepheline();
  // Here the boundary belongs to the high side, unlike the generic lambda branch: the 2393 is
  // present at 1180.15 K and gone one double step below. G does not move because S gains 2393 /
  // 1180.15, about 2.03. The row's own transition at 800.15 K cancels in diff().
  EXPECT_NEAR(diff("nepheline", ne, 1180.15, 1.0).h, 2393.0, 1e-6);
  EXPECT_NEAR(diff("nepheline", ne, 1180.15, 1.0).g, 0.0, 1e-9);
  EXPECT_EQ(diff("nepheline", ne, std::nextafter(1180.15, 0.0), 1.0).h, 0.0);

  // ca-nepheline = own + na-nepheline / 2 + its constants; vc-nepheline differs
  // from it only by those constants and the built-in record's volume.
  const ThermoData ca = diff("ca-nepheline", fo, 900.0, 1.0), vc = diff("vc-nepheline", fo, 900.0, 1.0);
  // At 1 bar the pressure integral is zero, so the differing volumes cannot reach h or s and the
  // constants alone remain.
  EXPECT_NEAR(ca.h - vc.h, 23096.0, 1e-3);
  EXPECT_NEAR(ca.s - vc.s, 15.8765, 1e-8);
  // The expected ratio is about 1.000184, far enough from 1 for the tolerance to tell the two
  // volumes apart.
  EXPECT_NEAR(vc.v / ca.v, 43.473448 / 43.465448, 1e-12);  // Vinet V scales with V0
}

TEST(GibbsSpecialSolids, MetalVolumeAtItsReferenceTemperature) {
  const EndMemberRef any = forsterite();
  // The expected volume has nothing to do with forsterite's 4.366: the name brings the metal's
  // constants. Equality is exact since expansion and compression terms should both drop out at 631
  // K and 1 bar.
  EXPECT_EQ(eval("Ni-metal", any, 631.0, 1.0).v, 0.669506776385);
  // H at the law's reference temperature is the tabulated H0.
  EXPECT_NEAR(eval("Fe-liquid", any, 1200.0, 1.0).h, 44423.0, 1e-8);
  EXPECT_NEAR(eval("Ni-metal", any, 750.0, 1.0).s, 57.71828, 1e-10);
}

TEST(GibbsSpecialSolids, MicaCombinationsAddTheirConstants) {
  const EndMemberRef any = forsterite();
  const ThermoData t = eval("tbiTaj", any, 1000.0, 5000.0);
  // Constants added to h and s must also reach g as h - T s, or this identity fails.
  EXPECT_NEAR(t.g, t.h - 1000.0 * t.s, 1e-6);
  const ThermoData f = eval("fbiTaj", any, 1000.0, 5000.0), e = eval("eastTaj", any, 1000.0, 5000.0);
  // Unequal G values show that the two names do not end in the same combination.
  EXPECT_NE(f.g, e.g);
}

// ---- liquid components -----------------------------------------------------

LiquidComponent mg2sio4Liquid() {
  // Test fixture: forsterite as the solid reference, liquid data of a
  // plausible magnitude (no calibration claim).
  LiquidComponent c;
  c.label = "Mg2SiO4";
  c.reference = forsterite();
  // v is the volume at 1673 K and 1 bar, and dvdt acts on T - 1673.
  c.liquidEos.v = 5.2;
  c.liquidEos.dvdt = 5.0e-4;
  c.liquidEos.dvdp = -2.0e-4;
  c.liquidEos.d2vdtdp = -1.0e-8;
  c.liquidEos.d2vdp2 = 1.0e-9;
  // Fusion adds sfus to the solid's entropy at tfus and tfus x sfus = 2163 x 57.2 = 123723.6 to
  // its enthalpy.
  c.liquidEos.tfus = 2163.0;
  c.liquidEos.sfus = 57.2;
  c.liquidEos.cp = 271.0;
  return c;
}

test::PropertyFn liquidFn(LiquidComponent* c) {
  // Unlike solid(), this captures a pointer: the cache persists between calls, later edits to the
  // component are seen, and the component must outlive the returned function.
  return [c](double t, double p) {
    ThermoData d;
    EXPECT_EQ(gibbs(c->label, &c->reference, &c->liquidEos, &c->fusionCache, &d, t, p), 1);
    return d;
  };
}

TEST(GibbsLiquid, PolynomialAndGlassPathsMatchTheirFiniteDifferences) {
  ModeGuard mode(CALC_MODE_ZARVO);
  LiquidComponent c = mg2sio4Liquid();
  expectConsistent("polynomial", liquidFn(&c), 1600.0, 10000.0);
  expectConsistent("polynomial, 1 bar", liquidFn(&c), 1900.0, 1.0);
  c.liquidEos.tglass = 1500.0;
  // This lies between the two glass checks, so 1400 K includes the lambda term and 1480 K does
  // not, both below tglass. The fusion cache was filled by the earlier checks and is not
  // recomputed for the edited row.
  c.reference.tTrans = 1450.0;
  c.reference.l1 = -0.05;
  c.reference.l2 = 1e-4;
  expectConsistent("glass with lambda", liquidFn(&c), 1400.0, 5000.0);
  expectConsistent("glass", liquidFn(&c), 1480.0, 5000.0);
}

TEST(GibbsLiquid, FusionCacheIsFilledOnceFromTheSolid) {
  ModeGuard mode(CALC_MODE_ZARVO);
  LiquidComponent c = mg2sio4Liquid();
  ThermoData d;
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &d, 1800.0, 1.0);
  // ASSERT stops here because the comparisons below mean nothing on an unfilled cache.
  ASSERT_NE(c.fusionCache.g, 0.0);
  ThermoData solidAtFusion;
  gibbs("dummy", &c.reference, nullptr, nullptr, &solidAtFusion, 2163.0, 1.0);
  EXPECT_DOUBLE_EQ(c.fusionCache.h, solidAtFusion.h + 2163.0 * 57.2);
  EXPECT_DOUBLE_EQ(c.fusionCache.s, solidAtFusion.s + 57.2);
  const ThermoData cached = c.fusionCache;
  // A different T and P on purpose: a cache recomputed from the current state instead of the
  // fusion point would change its bytes.
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &d, 1500.0, 3000.0);
  EXPECT_EQ(std::memcmp(&cached, &c.fusionCache, sizeof cached), 0);
  // At the fusion temperature and 1 bar the liquid has the fusion H and S.
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &d, 2163.0, 1.0);
  EXPECT_NEAR(d.h, cached.h, 1e-6);

  // A component whose reference h is 0 keeps a zero cache.
  LiquidComponent z;
  z.label = "CO2";
  z.liquidEos.tfus = 1000.0;
  z.liquidEos.cp = 80.0;
  gibbs(z.label, &z.reference, &z.liquidEos, &z.fusionCache, &d, 1500.0, 1.0);
  EXPECT_EQ(z.fusionCache.g, 0.0);
  // With no reference values to start from, what remains is heating from 1000 to 1500 K at a cp of
  // 80: h = 40000 and s = 80 ln 1.5, about 32.44.
  EXPECT_NEAR(d.h, 80.0 * 500.0, 1e-9);
  EXPECT_NEAR(d.s, 80.0 * std::log(1.5), 1e-12);
  EXPECT_EQ(d.v, 0.0);
}

TEST(GibbsLiquid, PolynomialAndGlassEdges) {
  ModeGuard mode(CALC_MODE_ZARVO);
  LiquidComponent c = mg2sio4Liquid();
  ThermoData d, one;
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &d, 1673.0, 1.0);
  EXPECT_EQ(d.v, 5.2);
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &d, 1800.0, 1.0);
  // The volume is 5.2 + 0.0005 x (1800 - 1673) = 5.2635.
  EXPECT_DOUBLE_EQ(d.v, 5.2 + 5.0e-4 * 127.0);
  c.liquidEos.tglass = 1500.0;
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &d, 1500.0, 1.0);
  EXPECT_NEAR(d.cp, 271.0, 1e-10);
  // The pair straddles tglass by one double step, so h and s must join there without a jump.
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &one, std::nextafter(1500.0, 1e9), 1.0);
  EXPECT_NEAR(d.h, one.h, 1e-6);
  EXPECT_NEAR(d.s, one.s, 1e-9);
}

TEST(GibbsLiquid, BirchMurnaghanModeIsConsistentAndContinuousAtOneBar) {
  ModeGuard mode(CALC_MODE_VUXORA);
  LiquidComponent c = mg2sio4Liquid();
  for (double p : {1.0, 2.0, 10000.0, 60000.0})
    expectConsistent("Birch-Murnaghan liquid", liquidFn(&c), 1700.0, p);
  ThermoData a, b;
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &a, 1800.0, 1.0);
  // The next double above 1 bar leaves any special case for P = 1, so a and b must agree although
  // they may be computed by different paths.
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &b, 1800.0, std::nextafter(1.0, 2.0));
  const double v0 = 5.2 + 5.0e-4 * 127.0;
  EXPECT_NEAR(a.v, v0, 1e-3 * v0);  // the zero-pressure volume at T, not the 1673 K value
  EXPECT_NEAR(a.v, b.v, 1e-12);
  EXPECT_NEAR(a.dvdp, b.dvdp, 1e-12);
  // The expected slope is -2.0e-4 - 1.27e-6 = -2.0127e-4.
  EXPECT_NEAR(a.dvdp, -2.0e-4 - 1.0e-8 * 127.0, 1e-6);

  // Incompressible component: G gains V0 (P - 1), V = V0.
  c.liquidEos.dvdp = 0.0;
  // This must be zero as well, since at 1800 K it would otherwise bring back a slope of -1.27e-6.
  // With both zero, a bulk modulus formed as -V / (dV/dP) would divide by zero, which makes this a
  // case of its own.
  c.liquidEos.d2vdtdp = 0.0;
  ThermoData one, high;
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &one, 1800.0, 1.0);
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &high, 1800.0, 5001.0);
  // The gain is 5.2635 x 5000 = 26317.5.
  EXPECT_NEAR(high.g - one.g, v0 * 5000.0, 1e-6);
  EXPECT_DOUBLE_EQ(high.v, v0);
  EXPECT_EQ(high.dvdp, 0.0);
}

TEST(GibbsLiquid, SoundSpeedFormOfModeZero) {
  ModeGuard mode(CALC_MODE_YRVANE);
  LiquidComponent c = mg2sio4Liquid();
  // Test fixture of the sound-speed form (no table row carries it).
  c.liquidEos.eosType = 1;
  c.liquidEos.dvdt = 1.0e-4;    // alpha
  c.liquidEos.dvdp = 2500.0;    // sound speed at 1673 K
  c.liquidEos.d2vdtdp = -0.05;  // its T-derivative
  c.liquidEos.d2vdp2 = 270.0;   // Cp
  c.liquidEos.eosExtra[0] = 140.69;
  c.liquidEos.eosExtra[1] = 2.0e-9;
  c.liquidEos.eosExtra[2] = -3.0e-14;
  c.liquidEos.eosExtra[3] = 5.0e-19;
  for (double p : {1.0, 5000.0, 30000.0})
    expectConsistent("sound-speed liquid", liquidFn(&c), 1800.0, p);
  ThermoData d;
  gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &d, 1673.0, 1.0);
  EXPECT_NEAR(d.v, 5.2, 1e-12);
}

TEST(GibbsDispatch, SpecialNamesAreRoutedAndMissingRecordsFail) {
  ModeGuard mode(CALC_MODE_ZARVO);
  ThermoData d;
  // "o2" needs no reference record.
  EXPECT_EQ(gibbs("o2", nullptr, nullptr, nullptr, &d, 1400.0, 1.0), 1);
  EXPECT_NE(d.g, 0.0);
  // Liquid "SiO2" takes its own heat capacity, not the row's reference.
  LiquidComponent c = mg2sio4Liquid();
  c.label = "SiO2";
  // The generic call gets a cache of its own, so the "SiO2" call starts from an untouched one and
  // the difference in g cannot come from reused fusion values.
  ThermoData generic;
  ThermoData cache;
  EXPECT_EQ(gibbs("Mg2SiO4", &c.reference, &c.liquidEos, &cache, &generic, 1400.0, 1.0), 1);
  EXPECT_EQ(gibbs("SiO2", &c.reference, &c.liquidEos, &c.fusionCache, &d, 1400.0, 1.0), 1);
  EXPECT_NE(d.g, generic.g);
  // "CO2" is an ordinary component in mode 1.
  c.label = "CO2";
  EXPECT_EQ(gibbs("CO2", &c.reference, &c.liquidEos, &c.fusionCache, &d, 1400.0, 1.0), 1);
  // A missing reference is an error, not a crash.
  testing::internal::CaptureStderr();
  // The return value is what is tested; the captured message is read to end the capture and then
  // dropped.
  EXPECT_EQ(gibbs("forsterite", nullptr, nullptr, nullptr, &d, 1400.0, 1.0), 0);
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace orv
