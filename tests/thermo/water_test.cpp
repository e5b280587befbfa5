// Pure-water equations of state: root choice, reference scale, mode shifts,
// thermodynamic consistency of every output, the 10 kbar junction and
// densities against the modern reference formulation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/tables.h"
#include "support/finite_difference.h"
#include "thermo/water_eos.h"

namespace orv {
namespace {

using test::centralDifference;

struct Water {
  double g, h, s, cp, dcpdt, v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2;
  int ok;
};

Water haar(double p, double t) {
  Water w{};
  w.ok = whaar(&w.g, &w.h, &w.s, &w.cp, &w.dcpdt, &w.v, p, t, &w.dvdt, &w.dvdp, &w.d2vdt2,
               &w.d2vdtdp, &w.d2vdp2);
  return w;
}

Water dh78(double p, double t) {
  Water w{};
  wdh78(&w.g, &w.h, &w.s, &w.cp, &w.dcpdt, &w.v, p, t, &w.dvdt, &w.dvdp, &w.d2vdt2, &w.d2vdtdp,
        &w.d2vdp2);
  w.ok = 1;
  return w;
}

// Runs with a given calculation mode and restores the process's mode.
class ModeGuard {
 public:
  explicit ModeGuard(int mode) : saved_(calculationMode) { calculationMode = mode; }
  ~ModeGuard() { calculationMode = saved_; }

 private:
  int saved_;
};

constexpr double kMolarMass = 18.0152;

TEST(Whaar, LiquidRootAtRoomConditionsOnTheFormationScale) {
  ModeGuard mode(1);
  const Water w = haar(1.0, 298.15);
  EXPECT_EQ(w.ok, 1);
  EXPECT_NEAR(kMolarMass / w.v, 0.99705, 2e-4);  // g/cm3
  EXPECT_NEAR(w.v, 18.07, 0.01);
  // The shifted scale puts liquid water at its tabulated enthalpy of
  // formation and third-law entropy (CODATA 1989: -285.830 kJ/mol, 69.95 J/(mol K)),
  // which only a faithful set of Helmholtz coefficients reproduces.
  EXPECT_NEAR(w.h, -285830.0, 40.0);
  EXPECT_NEAR(w.s, 69.95, 0.1);
  EXPECT_NEAR(w.cp, 75.3, 0.2);
}

TEST(Whaar, VapourRootAboveTheBoilingPoint) {
  ModeGuard mode(1);
  const Water w = haar(1.0, 500.0);
  EXPECT_EQ(w.ok, 1);
  const double z = 1.0 * w.v / (83.14472 * 500.0);
  EXPECT_NEAR(z, 1.0, 0.01);
  EXPECT_LT(z, 1.0);  // attractive second virial coefficient
  // A little below the vapour-pressure estimate at 400 K (about 2.45 bar) the
  // vapour is chosen, a little above it the liquid.
  EXPECT_GT(haar(2.3, 400.0).v, 1000.0);
  EXPECT_LT(haar(2.6, 400.0).v, 20.0);
}

TEST(Whaar, ModeShiftsMoveOnlyGAndH) {
  Water m1, m2;
  {
    ModeGuard mode(1);
    m1 = haar(1500.0, 800.0);
  }
  {
    ModeGuard mode(2);
    m2 = haar(1500.0, 800.0);
  }
  EXPECT_NEAR(m2.g - m1.g, -182174.76029986 - -251719.75828986, 1e-6);
  EXPECT_NEAR(m2.h - m1.h, -251730.10769356 - -251730.06769356003, 1e-6);
  EXPECT_EQ(m2.s, m1.s);
  EXPECT_EQ(m2.cp, m1.cp);
  EXPECT_EQ(m2.v, m1.v);
  EXPECT_EQ(m2.d2vdp2, m1.d2vdp2);
  for (int m : {0, 3, 4}) {
    ModeGuard mode(m);
    EXPECT_EQ(haar(1500.0, 800.0).g, m1.g) << "mode " << m;
  }
}

// Raw G = H - TS holds; the reference shifts add a constant difference.
TEST(Whaar, GEqualsHMinusTSUpToTheShiftDifference) {
  for (int m : {1, 2}) {
    ModeGuard mode(m);
    const double offset = (m == 2) ? -251730.10769356 - -182174.76029986
                                   : -251730.06769356003 - -251719.75828986;
    for (double t : {300.0, 650.0, 1200.0}) {
      const Water w = haar(2000.0, t);
      EXPECT_NEAR(w.h - w.g - t * w.s, offset, 1e-6 * std::fabs(w.h)) << t;
    }
  }
}

struct Point {
  double t, p;
};
// Liquid, vapour, near-saturation, supercritical and the 10 kbar edge.
const Point kPoints[] = {{298.15, 1.0},   {298.15, 5000.0}, {373.15, 100.0},  {500.0, 1.0},
                         {500.0, 1000.0}, {700.0, 220.0},   {900.0, 7000.0},  {1000.0, 2000.0},
                         {1300.0, 10000.0}, {640.0, 150.0}};

TEST(Whaar, EveryDerivativeAgreesWithFiniteDifferences) {
  ModeGuard mode(1);
  for (const Point& pt : kPoints) {
    SCOPED_TRACE("T " + std::to_string(pt.t) + " P " + std::to_string(pt.p));
    const Water w = haar(pt.p, pt.t);
    ASSERT_EQ(w.ok, 1);
    auto dT = [&](double Water::*f) {
      const double h = 1e-2;
      return (haar(pt.p, pt.t + h).*f - haar(pt.p, pt.t - h).*f) / (2.0 * h);
    };
    auto dP = [&](double Water::*f) {
      const double h = 1e-3 * pt.p;
      return (haar(pt.p + h, pt.t).*f - haar(pt.p - h, pt.t).*f) / (2.0 * h);
    };
    // Relative agreement, with an absolute floor where a value passes near zero.
    auto near = [](double analytic, double numeric, double rel, double scale) {
      EXPECT_NEAR(analytic, numeric, rel * std::fmax(std::fabs(analytic), std::fabs(scale)));
    };
    const double t = pt.t;
    near(w.s, -dT(&Water::g), 1e-6, w.s);
    near(w.cp, dT(&Water::h), 1e-5, w.cp);
    near(w.dcpdt, dT(&Water::cp), 1e-4, w.cp / t);
    near(w.v / 10.0, dP(&Water::g), 1e-5, w.v);  // cm3 -> J/bar
    near(w.dvdt, dT(&Water::v), 1e-5, w.v / t);
    near(w.dvdp, dP(&Water::v), 1e-5, w.dvdp);
    near(w.d2vdt2, dT(&Water::dvdt), 1e-4, w.dvdt / t);
    near(w.d2vdtdp, dP(&Water::dvdt), 1e-4, w.dvdp / t);
    near(w.d2vdtdp, dT(&Water::dvdp), 1e-4, w.dvdp / t);
    near(w.d2vdp2, dP(&Water::dvdp), 1e-4, w.d2vdp2);
  }
}

TEST(Whaar, StableRootOverThePetrologicalRange) {
  ModeGuard mode(1);
  for (double t = 300.0; t <= 1300.0; t += 50.0) {
    for (double p : {1.0, 10.0, 100.0, 220.0, 500.0, 1000.0, 3000.0, 6000.0, 10000.0}) {
      const Water w = haar(p, t);
      EXPECT_EQ(w.ok, 1) << t << " K " << p << " bar";
      EXPECT_TRUE(std::isfinite(w.g) && std::isfinite(w.dcpdt) && std::isfinite(w.d2vdp2));
      EXPECT_LT(w.dvdp, 0.0) << t << " K " << p << " bar";
    }
  }
}

// The iteration as first written ends silently wherever it stops; here a
// state that is no stable root is reported, and unusable inputs are refused.
TEST(Whaar, ReportsWhenNoStableRootIsFound) {
  ModeGuard mode(1);
  const Water cold = haar(1.0, 213.0);  // supercooled, outside the formulation's range
  EXPECT_EQ(cold.ok, 0);
  EXPECT_TRUE(std::isfinite(cold.v) && std::isfinite(cold.g));
  for (const Point& bad : {Point{0.0, 1.0}, Point{-300.0, 1.0}, Point{300.0, 0.0},
                           Point{300.0, -5.0}, Point{NAN, 1.0}, Point{300.0, NAN}}) {
    const Water w = haar(bad.p, bad.t);
    EXPECT_EQ(w.ok, 0);
    EXPECT_EQ(w.g, 0.0);
    EXPECT_EQ(w.v, 0.0);
  }
}

// IAPWS-95 (Revised Release on the IAPWS Formulation 1995 for the
// Thermodynamic Properties of Ordinary Water Substance for General and
// Scientific Use, 2018), Table 7: pressures computed from the formulation at
// the stated (T, rho). The older formulation is run at that pressure and its
// density compared. The allowance grows with pressure and temperature as the
// older formulation's own deviations from the modern one do; 647 K sits at
// the critical point, where the older formulation was never accurate, and is
// left out.
TEST(Whaar, DensitiesAgreeWithTheModernReferenceFormulation) {
  ModeGuard mode(1);
  struct Ref {
    double t, pMPa, rho;  // K, MPa, kg/m3
    double allowance;     // relative
  };
  const Ref refs[] = {
      {300.0, 0.992418352e-1, 0.9965560e3, 1e-4}, {300.0, 0.200022515e2, 0.1005308e4, 1e-4},
      {300.0, 0.700004704e3, 0.1188202e4, 3e-3},  {500.0, 0.999679423e-1, 0.4350000, 5e-4},
      {500.0, 0.999938125, 0.4532000e1, 1e-3},    {500.0, 0.100003858e2, 0.8380250e3, 5e-4},
      {500.0, 0.700000405e3, 0.1084564e4, 5e-3},  {900.0, 0.100062559, 0.2410000, 5e-4},
      {900.0, 0.200000690e2, 0.5261500e2, 1e-3},  {900.0, 0.700000006e3, 0.8707690e3, 1.5e-2},
  };
  for (const Ref& r : refs) {
    const Water w = haar(r.pMPa * 10.0, r.t);
    ASSERT_EQ(w.ok, 1);
    const double rho = kMolarMass / w.v * 1000.0;
    EXPECT_NEAR(rho / r.rho - 1.0, 0.0, r.allowance) << r.t << " K, " << r.pMPa << " MPa";
  }
}

TEST(Wdh78, IncrementsStartFromZeroAt10kbar) {
  for (double t : {300.0, 800.0, 1500.0}) {
    const Water at = dh78(10000.0, t);
    EXPECT_EQ(at.g, 0.0);
    EXPECT_EQ(at.h, 0.0);
    EXPECT_EQ(at.s, 0.0);
    EXPECT_EQ(at.cp, 0.0);
    EXPECT_EQ(at.dcpdt, 0.0);
    EXPECT_GT(at.v, 10.0);
    // Just above, G grows as V dP from zero and the volume is continuous.
    const Water above = dh78(10000.001, t);
    EXPECT_NEAR(above.g, at.v / 10.0 * 0.001, 1e-9);
    EXPECT_NEAR(above.v, at.v, 1e-6);
    EXPECT_NEAR(above.s, -at.dvdt / 10.0 * 0.001, 1e-9);
  }
}

TEST(Wdh78, EveryOutputIsConsistentWithTheIncrementOfG) {
  for (const Point& pt : {Point{500.0, 15000.0}, Point{1200.0, 30000.0}, Point{1600.0, 50000.0}}) {
    SCOPED_TRACE(pt.t);
    const Water w = dh78(pt.p, pt.t);
    auto dT = [&](double Water::*f) {
      return centralDifference([&](double t) { return dh78(pt.p, t).*f; }, pt.t, 1e-5);
    };
    auto dP = [&](double Water::*f) {
      return centralDifference([&](double p) { return dh78(p, pt.t).*f; }, pt.p, 1e-5);
    };
    EXPECT_NEAR(w.h, w.g + pt.t * w.s, 1e-8 * std::fabs(w.h));
    EXPECT_NEAR(w.s, -dT(&Water::g), 1e-6 * std::fabs(w.s));
    EXPECT_NEAR(w.cp, pt.t * dT(&Water::s), 1e-6 * std::fabs(w.cp));
    EXPECT_NEAR(w.dcpdt, dT(&Water::cp), 1e-6 * std::fabs(w.dcpdt));
    EXPECT_NEAR(w.v / 10.0, dP(&Water::g), 1e-6 * w.v);
    EXPECT_NEAR(w.dvdt, dT(&Water::v), 1e-6 * std::fabs(w.dvdt));
    EXPECT_NEAR(w.dvdp, dP(&Water::v), 1e-6 * std::fabs(w.dvdp));
    EXPECT_NEAR(w.d2vdt2, dT(&Water::dvdt), 1e-6 * std::fabs(w.d2vdt2) + 1e-15);
    EXPECT_NEAR(w.d2vdtdp, dP(&Water::dvdt), 1e-6 * std::fabs(w.d2vdtdp) + 1e-15);
    EXPECT_NEAR(w.d2vdp2, dP(&Water::dvdp), 1e-6 * std::fabs(w.d2vdp2) + 1e-15);
  }
}

TEST(Water, VersionText) { EXPECT_NE(std::string(water_ver()), ""); }

}  // namespace
}  // namespace orv
