// Liquid components, gases and fluids with formulas of their own, run once
// per calculation mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/tables.h"
#include "support/calc_mode_env.h"
#include "tests/thermo/thermo_check.h"
#include "thermo/fluid_phase.h"
#include "thermo/gibbs.h"
#include "thermo/water_eos.h"

namespace orv {
namespace {


// Checks liquid, gas and fluid species that gibbs() computes by name, against closed forms, sums
// of other species, direct calls to the equations of state, and finite differences. A row or gas
// name goes through eval or evalGas into gibbs(), and liquidFn or gasFn wrap the same calls for
// expectConsistent. The calculation mode decides which expectations apply, so many tests branch or
// skip on it. Species built from partners find them through the globals liquid, nlc and nls, so a
// TableGuard must be alive while they are evaluated.
int mode() { return test::fixCalculationModeFromEnvironment(); }
// True in the modes where CO2 and CaCO3 have formulas of their own; in modes 1 and 2 the tests
// expect the generic path or skip.
bool ordered() { return mode() == 0 || mode() == 3 || mode() == 4; }

// A test liquid row (values chosen for the test, not calibration data).
LiquidComponent row(const char* label, double h = -1.0e6, double s = 80.0) {
  LiquidComponent c;
  c.label = label;
  c.reference.h = h;
  c.reference.s = s;
  c.reference.k0 = 150.0;
  c.reference.k1 = -1000.0;
  // This is the volume at 1673 K and 1 bar, so tests evaluating there can expect 3.0 back whenever
  // the row's volume is used.
  c.liquidEos.v = 3.0;
  c.liquidEos.dvdt = 2e-4;
  c.liquidEos.dvdp = -1.5e-4;
  c.liquidEos.d2vdtdp = 1e-8;
  c.liquidEos.d2vdp2 = 2e-9;
  c.liquidEos.tfus = 1400.0;
  c.liquidEos.sfus = 30.0;
  c.liquidEos.cp = 140.0;
  return c;
}

// Puts a test table in place of the mode's liquid table for one scope.
class TableGuard {
 public:
  TableGuard(std::vector<LiquidComponent> rows, int components)
      : rows_(std::move(rows)), liquid_(liquid), nlc_(nlc), nls_(nls) {
    // Fixing the mode comes before the three assignments, so the test table is what the globals
    // hold once the constructor ends.
    mode();
    // The global points into rows_ itself, so the vector must not be resized or replaced while the
    // guard lives.
    liquid = rows_.data();
    // The first nlc rows are components and the rest, up to nls, are further species. Four rows
    // with components = 3 make row 3 a species only.
    nlc = components;
    nls = static_cast<int>(rows_.size());
  }
  // Also runs when an ASSERT leaves the test early, so the test rows never stay in the globals
  // after their storage is gone.
  ~TableGuard() {
    liquid = liquid_;
    nlc = nlc_;
    nls = nls_;
  }
  // Gives the very row the global table points to, so a fusion cache filled through it stays
  // visible in the table. The index is not checked.
  LiquidComponent& operator[](int i) { return rows_[i]; }

 private:
  std::vector<LiquidComponent> rows_;
  LiquidComponent* liquid_;
  int nlc_, nls_;
};

// The label selects the formula, and the cache is passed by address so that gibbs() can fill it in
// the caller's row. A wrong return code is recorded but does not stop the test; expect = 0 is for
// calls that must fail.
ThermoData eval(LiquidComponent& c, double t, double p, int expect = 1) {
  ThermoData d;
  EXPECT_EQ(gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &d, t, p), expect)
      << c.label;
  return d;
}
// Gases and fluids are found by name alone, so the three row pointers are null.
ThermoData evalGas(const char* name, double t, double p, int expect = 1) {
  ThermoData d;
  EXPECT_EQ(gibbs(name, nullptr, nullptr, nullptr, &d, t, p), expect) << name;
  return d;
}
// The lambda owns a copy of the row and is mutable because eval needs a non-const reference. A
// cache filled during the finite differences therefore stays in the copy and leaves the table row
// as it was.
test::PropertyFn liquidFn(LiquidComponent c) {
  return [c](double t, double p) mutable { return eval(c, t, p); };
}
// Only the pointer is captured, so the name must outlive the function; string literals do.
test::PropertyFn gasFn(const char* name) {
  return [name](double t, double p) { return evalGas(name, t, p); };
}

// ---- liquid silica ---------------------------------------------------------

TEST(SpecialLiquid, SilicaChangesHeatCapacityAt1480KWithHAndSContinuous) {
  if (mode() == 2) GTEST_SKIP() << "SiO2 is no special name in this mode";
  LiquidComponent c = row("SiO2");
  // This is about 1.5e-9 K below the switch. With Cp near 80, H moves by only about 1e-7 over that
  // gap, so the 1e-5 allowance would still expose a real jump.
  const ThermoData below = eval(c, 1480.0 * (1.0 - 1e-12), 1.0);
  const ThermoData at = eval(c, 1480.0, 1.0);
  EXPECT_NEAR(at.h, below.h, 1e-5);
  EXPECT_NEAR(at.s, below.s, 1e-8);
  // 1480 K itself belongs to the upper branch, where Cp is constant and its derivative zero.
  EXPECT_EQ(at.cp, 81.373);
  EXPECT_EQ(at.dcpdt, 0.0);
  // Shows that the point below really took the other branch; otherwise the continuity checks would
  // prove nothing.
  EXPECT_GT(std::fabs(below.cp - 81.373), 1.0);
  // The reference record does not enter; the row's volume does.
  LiquidComponent other = row("SiO2", -5.0, 3.0);
  EXPECT_EQ(eval(other, 1300.0, 1.0).g, eval(c, 1300.0, 1.0).g);
  EXPECT_DOUBLE_EQ(eval(c, 1673.0, 1.0).v, 3.0);
  // The temperatures lie on either side of 1480 K, far enough that the 0.01 K steps never straddle
  // the jump in Cp.
  for (double t : {1000.0, 1700.0}) test::expectConsistent("SiO2", liquidFn(c), t, 5000.0);
}

// ---- liquid water ----------------------------------------------------------

LiquidComponent water(double h = 663.955, double s = 9.219) {
  LiquidComponent c = row("H2O", h, s);
  c.liquidEos.v = 2.775;
  c.liquidEos.dvdt = 0.001086;
  c.liquidEos.dvdp = -6e-05;
  c.liquidEos.d2vdtdp = 0.0;
  c.liquidEos.d2vdp2 = 0.0;
  return c;
}

TEST(SpecialLiquid, WaterIsThermodynamicallyConsistentInEveryMode) {
  // The pressure step is the larger of 1e-3 bar and 1e-4 P: 1e-3 bar at 1 bar, 0.3 at 3000 and 1.5
  // at 15000.
  for (double t : {1200.0, 1673.0})
    for (double p : {1.0, 3000.0, 15000.0})
      test::expectConsistent("H2O", liquidFn(water()), t, p, 1e-6, {0.01, 1e-3});
}

TEST(SpecialLiquid, WaterVolumeOfTheFits) {
  LiquidComponent a = water(), b = water(-20000.0, 40.0);
  if (mode() == 1 || mode() == 3) {
    // h and s enter only the terms in 1/T and the constant.
    EXPECT_EQ(eval(a, 1400.0, 5000.0).v, eval(b, 1400.0, 5000.0).v);
    // Confirms that h and s do reach G, so the equal volumes above are not just two identical
    // results.
    EXPECT_NE(eval(a, 1400.0, 5000.0).g, eval(b, 1400.0, 5000.0).g);
  } else if (mode() == 0 || mode() == 4) {
    const ThermoData d = eval(a, 1673.15, 1.0);
    EXPECT_EQ(d.v, 2.775);
    EXPECT_EQ(d.dvdt, 0.001086);
    // The row says -6e-05, so this value can only come from the formula. The volume and its T
    // derivative equal the row's and cannot tell the two apart.
    EXPECT_EQ(d.dvdp, -3.82e-05);
  } else {
    // The Birch-Murnaghan form of the row: V near v + dvdt (T - 1673) at 1 bar.
    EXPECT_NEAR(eval(a, 1473.0, 1.0).v, 2.775 - 200.0 * 0.001086, 1e-4);
    EXPECT_LT(eval(a, 1473.0, 5000.0).v, eval(a, 1473.0, 1.0).v);
  }
}

// ---- liquid CO2 ------------------------------------------------------------

TEST(SpecialLiquid, CarbonDioxideOfTheCarbonateModes) {
  LiquidComponent c = row("CO2", 0.0, 0.0);
  if (!ordered()) {
    // Not special: the generic path with the row's data.
    EXPECT_NEAR(eval(c, 1673.0, 1.0).v, 3.0, 1e-3);
    return;
  }
  const ThermoData d = eval(c, 1673.0, 1.0);
  EXPECT_EQ(d.v, 4.0157994267547);
  EXPECT_EQ(d.dvdt, 0.001213189);
  EXPECT_EQ(d.dvdp, -4.267387e-05);
  double g, h, s, cp, dcpdt, v, a1, a2, a3, a4, a5;
  // Temperature comes before pressure here, while whaar and wdh78 take pressure first.
  ASSERT_EQ(propertiesOfPureCO2(&g, &h, &s, &cp, &dcpdt, &v, 1673.0, 1.0, &a1, &a2, &a3, &a4, &a5), 1);
  // Entropy is the pure fluid's less a constant. A constant drops out of T dS/dT, so Cp must match
  // exactly.
  EXPECT_NEAR(d.s, s - 109.3933141405, 1e-9);
  EXPECT_EQ(d.cp, cp);
  for (double p : {1.0, 20000.0}) test::expectConsistent("CO2", liquidFn(c), 1500.0, p, 1e-5);
}

// ---- carbonate -------------------------------------------------------------

TEST(SpecialLiquid, CarbonateIsTheReactionSumWithItsOffsets) {
  if (!ordered()) GTEST_SKIP() << "CaCO3 is no special name in this mode";
  TableGuard table({row("SiO2"), row("CaSiO3", -1.6e6, 90.0), row("CO2"), row("CaCO3")}, 3);
  for (double p : {1.0, 8000.0}) {
    const ThermoData cc = eval(table[3], 1600.0, p);
    const ThermoData ca = eval(table[1], 1600.0, p), co = eval(table[2], 1600.0, p),
                     si = eval(table[0], 1600.0, p);
    // The same offset enters G and H, so the entropy offset is zero, and its slope in P is the
    // volume offset. At 8000 bar it is -17574.50 - 1.90341 * 7999, about -32799.84 J.
    EXPECT_NEAR(cc.g - (ca.g + co.g - si.g), -17574.497522747 - 1.9034060173857 * (p - 1.0), 1e-6);
    EXPECT_NEAR(cc.h - (ca.h + co.h - si.h), -17574.497522747 - 1.9034060173857 * (p - 1.0), 1e-6);
    EXPECT_NEAR(cc.v - (ca.v + co.v - si.v), -1.9034060173857, 1e-12);
    EXPECT_NEAR(cc.s - (ca.s + co.s - si.s), 0.0, 1e-9);
  }
  test::expectConsistent("CaCO3", liquidFn(table[3]), 1600.0, 5000.0, 1e-5);
}

TEST(SpecialLiquid, CarbonateWithoutItsPartnerFailsAndTheProcessGoesOn) {
  if (!ordered()) GTEST_SKIP() << "CaCO3 is no special name in this mode";
  TableGuard table({row("SiO2"), row("CO2"), row("CaCO3")}, 2);
  // Capture has to start before the evaluation, because the message is printed during the call.
  testing::internal::CaptureStdout();
  const ThermoData d = eval(table[2], 1600.0, 1.0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "FATAL ERROR in Gibbs. Request for CaCO3 properties when nSiO2 = 0, nCaSiO3 = -1 and "
            "nCO2 = 1.\n");
  // A failed request yields zeros, not a partial sum over the partners that were found.
  EXPECT_EQ(d.g, 0.0);
  EXPECT_EQ(d.v, 0.0);
}

// ---- hydroxyl and ferric species --------------------------------------------

TEST(SpecialLiquid, HydroxylIsACombinationAtOneBarWithoutVolume) {
  TableGuard table({row("SiO2"), row("Al2O3", -1.7e6, 60.0), row("H2O"), row("Si0.25OH", -500.0, 4.0)},
                   3);
  const ThermoData at1 = eval(table[3], 1500.0, 1.0), at2 = eval(table[3], 1500.0, 20000.0);
  if (mode() != 0) {
    EXPECT_NE(at1.v, 0.0) << "the generic path outside mode 0";
    return;
  }
  // Pressure does not enter: the partners are taken at 1 bar even when 20000 bar is asked for.
  EXPECT_EQ(at1.g, at2.g);
  for (const ThermoData& d : {at1, at2})
    EXPECT_TRUE(d.v == 0.0 && d.dvdt == 0.0 && d.dvdp == 0.0 && d.d2vdt2 == 0.0 &&
                d.d2vdtdp == 0.0 && d.d2vdp2 == 0.0);
  const ThermoData si = eval(table[0], 1500.0, 1.0), w = eval(table[2], 1500.0, 1.0);
  // The row's own h and s act as a correction h - T s on the partner sum, here -500 - 1500 * 4 =
  // -6500 J.
  EXPECT_NEAR(at1.g, 0.25 * si.g + 0.5 * w.g - 500.0 - 1500.0 * 4.0, 1e-6);
  EXPECT_NEAR(at1.h, 0.25 * si.h + 0.5 * w.h - 500.0, 1e-6);
  test::expectConsistent("Si0.25OH", liquidFn(table[3]), 1500.0, 1000.0);
}

TEST(SpecialLiquid, SodiumHydroxidePrefersTheMetasilicate) {
  if (mode() != 0) GTEST_SKIP();
  TableGuard table({row("SiO2"), row("Na4SiO4", -2.1e6, 190.0), row("Na2SiO3", -1.5e6, 110.0),
                    row("H2O"), row("NaOH", 0.0, 0.0)},
                   4);
  // Na4SiO4 stands before Na2SiO3 in the table, so the choice does not follow row order. The NaOH
  // row has zero h and s and adds nothing to the sum.
  const ThermoData na = eval(table[4], 1400.0, 1.0);
  const ThermoData si = eval(table[0], 1400.0, 1.0), m = eval(table[2], 1400.0, 1.0),
                   w = eval(table[3], 1400.0, 1.0);
  EXPECT_NEAR(na.g, 0.5 * m.g + 0.5 * w.g - 0.5 * si.g, 1e-6);
}

TEST(SpecialLiquid, EveryCombinedSpeciesNamesItsMissingPartners) {
  if (mode() != 0) GTEST_SKIP();
  // Only SiO2 and H2O: every species but Si0.25OH lacks a partner.
  TableGuard table({row("SiO2"), row("H2O")}, 2);
  // The texts are compared exactly. Each number is the partner's row index, with -1 for absent, so
  // this table gives SiO2 = 0 and H2O = 1.
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"Al0.33OH", "FATAL ERROR in Gibbs. Request for Al0.33OH properties when nAl2O3 = -1 and nH2O = 1.\n"},
      {"Fe0.33OH", "FATAL ERROR in Gibbs. Request for Fe0.33OH properties when nSiO2 = 0, nFe2SiO5 = -1 and nH2O = 1.\n"},
      {"Fe0.5OH", "FATAL ERROR in Gibbs. Request for Fe0.5OH properties when nSiO2 = 0, nFe2SiO4 = -1 and nH2O = 1.\n"},
      {"Mg0.5OH", "FATAL ERROR in Gibbs. Request for Mg0.5OH properties when nSiO2 = 0, nMg2SiO4 = -1 and nH2O = 1.\n"},
      {"Ca0.5OH", "FATAL ERROR in Gibbs. Request for Ca0.5OH properties when nSiO2 = 0, nCa2SiO4 = -1 and nH2O = 1.\n"},
      {"NaOH", "FATAL ERROR in Gibbs. Request for NaOH properties when nSiO2 = 0, nNa2SiO3 = -1, nNa4SiO4 = -1 and nH2O = 1.\n"},
      {"KOH", "FATAL ERROR in Gibbs. Request for KOH properties when nSiO2 = 0, nK2SiO3 = -1 and nH2O = 1.\n"},
      {"Fe2AlO4.5", "FATAL ERROR in Gibbs. Request for Fe2AlO4.5 properties when nSiO2 = 0, nAl2O3 = -1, and nFe2SiO5 = -1.\n"},
      {"Fe2AlO4.1", "FATAL ERROR in Gibbs. Request for Fe2AlO4.1 properties when nSiO2 = 0, nAl2O3 = -1, and nFe2SiO4_6 = -1.\n"},
  };
  for (const auto& c : cases) {
    // The species itself need not be in the table; only its partners are looked up there.
    LiquidComponent species = row(c.name);
    testing::internal::CaptureStdout();
    const ThermoData d = eval(species, 1500.0, 1.0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(d.g, 0.0);
  }
  // The counterpart case: both partners are present, so the same table must give success.
  LiquidComponent ok = row("Si0.25OH");
  eval(ok, 1500.0, 1.0, 1);
}

TEST(SpecialLiquid, FerricSilicateFusionPathAndItsAluminateAmongTheSpecies) {
  if (mode() != 0) GTEST_SKIP();
  // Fe2SiO4.6 stands among the species rows only (beyond nlc).
  TableGuard table({row("SiO2"), row("Al2O3", -1.7e6, 60.0), row("Fe2SiO4.6", 0.0, 0.0),
                    row("Fe2AlO4.1", 100.0, 2.0)},
                   2);
  const ThermoData fe = eval(table[2], 1600.0, 1.0);
  EXPECT_NE(table[2].fusionCache.g, 0.0);
  // A copy, because the next evaluation works on the same row. Its cached H must be unchanged at
  // 1800 K, so the cache does not depend on the temperature asked for.
  const ThermoData cache = table[2].fusionCache;
  eval(table[2], 1800.0, 1.0);
  EXPECT_EQ(table[2].fusionCache.h, cache.h);
  EXPECT_EQ(fe.v, 0.0);
  test::expectConsistent("Fe2SiO4.6", liquidFn(table[2]), 1600.0, 1.0);
  // Succeeds only if the partner search goes past nlc, since Fe2SiO4.6 is row 2 and nlc is 2. The
  // row's own term is 100 - 1600 * 2 = -3100 J.
  const ThermoData al = eval(table[3], 1600.0, 1.0);
  const ThermoData si = eval(table[0], 1600.0, 1.0), a = eval(table[1], 1600.0, 1.0);
  EXPECT_NEAR(al.g, fe.g + 0.5 * a.g - si.g + 100.0 - 1600.0 * 2.0, 1e-6);
}

// ---- gases -----------------------------------------------------------------

TEST(SpecialGas, OxygenIsTheOneBarGasWhateverThePressure) {
  const ThermoData a = evalGas("o2", 1400.0, 1.0), b = evalGas("o2", 1400.0, 10000.0);
  EXPECT_EQ(a.g, b.g);
  EXPECT_EQ(a.h, b.h);
  // With P = 1 the ideal-gas volume RT/P is RT, and its mixed derivative -R/P^2 is -R.
  EXPECT_DOUBLE_EQ(a.v, kGasConstant * 1400.0);
  EXPECT_DOUBLE_EQ(a.d2vdtdp, -kGasConstant);
  const ThermoData r = evalGas("o2", 298.15, 1.0);
  EXPECT_NEAR(r.h, 0.0, 1e-9);
  EXPECT_NEAR(r.s, 205.15, 1e-12);
  // Heat-capacity identities in T (the volume is that of the 1-bar gas, not dG/dP).
  auto f = gasFn("o2");
  // The differences are written out because expectConsistent would reject this gas: G does not
  // change with P, yet V is RT.
  const double t = 1200.0, dt = 0.01;
  const ThermoData up = f(t + dt, 1.0), dn = f(t - dt, 1.0), mid = f(t, 1.0);
  EXPECT_NEAR(mid.s, -(up.g - dn.g) / (2 * dt), 1e-6);
  EXPECT_NEAR(mid.cp, t * (up.s - dn.s) / (2 * dt), 1e-5);
  EXPECT_NEAR(mid.dcpdt, (up.cp - dn.cp) / (2 * dt), 1e-7);
  EXPECT_DOUBLE_EQ(mid.g, mid.h - t * mid.s);
}

TEST(SpecialGas, SulfurIsAnIdealGasAtPressure) {
  // G varies as ln P, so a central difference is off by about (step/P)^2 / 3. The default 0.1 bar
  // at 10 bar would give 3e-5, above the 1e-6 allowance; the step used here is 1e-3 bar.
  test::expectConsistent("s2", gasFn("s2"), 1300.0, 10.0, 1e-6, {0.01, 1e-4});
  EXPECT_NEAR(evalGas("s2", 298.15, 1.0).h, 128600.0, 1e-9);
  testing::internal::CaptureStderr();
  // Zero pressure has no logarithm, so the call must fail with zeros. This message goes to stderr,
  // unlike those of the liquids.
  const ThermoData d = evalGas("s2", 1300.0, 0.0, 0);
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(d.g, 0.0);
}

// ---- fluids ----------------------------------------------------------------

// The 10.3 J by which the water formulation's G and H shifts differ.
double fluidOffset() { return mode() == 2 ? 0.0 : -251719.75828986 - -251730.06769356003; }

// Only H is adjusted, and expectConsistent uses H in the G = H - TS check alone, so the derivative
// checks see the values unchanged.
test::PropertyFn fluidFn() {
  return [](double t, double p) {
    ThermoData d = evalGas("fluid", t, p);
    d.h += fluidOffset();
    return d;
  };
}

TEST(SpecialFluid, PureWaterIsConsistentBelowAndAbove10kbar) {
  // The largest pressure step is 2 bar, at 20000 bar, so no difference reaches across the change
  // of formulation at 10 kbar.
  for (double p : {500.0, 5000.0, 20000.0}) test::expectConsistent("fluid", fluidFn(), 1200.0, p, 1e-5);
}

TEST(SpecialFluid, PureWaterAcross10kbar) {
  const double t = 1100.0;
  const ThermoData at = evalGas("fluid", t, 10000.0);
  // Only 1e-8 bar higher, yet enough to select the high-pressure branch.
  const ThermoData above = evalGas("fluid", t, 10000.0 * (1.0 + 1e-12));
  if (mode() == 2) {
    EXPECT_NEAR(above.v, at.v, 1e-9);
    EXPECT_DOUBLE_EQ(at.g, at.h - t * at.s);
    return;
  }
  double g, h, s, cp, dcpdt, v, a1, a2, a3, a4, a5;
  ASSERT_EQ(whaar(&g, &h, &s, &cp, &dcpdt, &v, 10000.0, t, &a1, &a2, &a3, &a4, &a5), 1);
  EXPECT_EQ(at.g, g);
  // Converts cm3 to J/bar: 10 cm3 are 1 J/bar.
  EXPECT_EQ(at.v, v / 10.0);
  // The increments start from zero; the volume becomes the polynomial's.
  EXPECT_NEAR(above.g, g, 1e-6);
  EXPECT_NEAR(above.s, s, 1e-9);
  EXPECT_NEAR(above.cp, cp, 1e-9);
  double dg, dh, ds, dcp, ddcp, vd, b1, b2, b3, b4, b5;
  // Gives increments counted from 10 kbar for G, H, S and Cp, but a full volume.
  wdh78(&dg, &dh, &ds, &dcp, &ddcp, &vd, 10000.0 * (1.0 + 1e-12), t, &b1, &b2, &b3, &b4, &b5);
  // The volume is replaced, not added to whaar's, whereas G, S and Cp continue from the values at
  // 10 kbar.
  EXPECT_EQ(above.v, vd / 10.0);
  EXPECT_EQ(above.d2vdp2, b5 / 10.0);
}

TEST(SpecialFluid, DuanEndMembersFieldByField) {
  for (bool h2o : {true, false}) {
    ThermoData e;
    // Both functions share one signature, so a single call serves either fluid.
    auto fn = h2o ? propertiesOfPureH2O : propertiesOfPureCO2;
    ASSERT_EQ(fn(&e.g, &e.h, &e.s, &e.cp, &e.dcpdt, &e.v, 1300.0, 4000.0, &e.dvdt, &e.dvdp,
                 &e.d2vdt2, &e.d2vdtdp, &e.d2vdp2),
              1);
    const ThermoData d = evalGas(h2o ? "h2oduan" : "co2duan", 1300.0, 4000.0);
    // Exact equality throughout: these two names pass the results on with no shift and no unit
    // change, unlike "fluid".
    EXPECT_EQ(d.g, e.g);
    EXPECT_EQ(d.h, e.h);
    EXPECT_EQ(d.s, e.s);
    EXPECT_EQ(d.cp, e.cp);
    EXPECT_EQ(d.dcpdt, e.dcpdt);
    EXPECT_EQ(d.v, e.v);
    EXPECT_EQ(d.dvdt, e.dvdt);
    EXPECT_EQ(d.dvdp, e.dvdp);
    EXPECT_EQ(d.d2vdt2, e.d2vdt2);
    EXPECT_EQ(d.d2vdtdp, e.d2vdtdp);
    EXPECT_EQ(d.d2vdp2, e.d2vdp2);
  }
}

}  // namespace
}  // namespace orv
