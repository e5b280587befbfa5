// The H2O-CO2 fluid: end-member standard states, the joins at 2000 bar and
// the solution phase's nine operations (thermodynamic consistency, end-member
// limits, messages and misuse).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/constants.h"
#include "thermo/duan_eos.h"
#include "thermo/fluid_phase.h"

namespace orv {
namespace {


struct Pure {
  double g, h, s, cp, dcpdt, v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2;
  int ok;
};
// Species 0 is H2O and 1 is CO2. Both functions share one signature, in which T and P stand
// between the volume and its derivatives.
Pure pure(int species, double t, double p) {
  Pure r{};
  auto fn = species == 0 ? propertiesOfPureH2O : propertiesOfPureCO2;
  r.ok = fn(&r.g, &r.h, &r.s, &r.cp, &r.dcpdt, &r.v, t, p, &r.dvdt, &r.dvdp, &r.d2vdt2,
            &r.d2vdtdp, &r.d2vdp2);
  return r;
}

TEST(FluidEndMembers, IdealGasReferenceValues) {
  // At vanishing pressure only the ideal gas remains (S referred to 1 bar).
  const double p = 1e-6;
  const Pure w = pure(0, 298.15, p), c = pure(1, 298.15, p);
  EXPECT_NEAR(w.h, -241826.5, 0.1);
  // The ideal-gas entropy contains -R ln P, so adding R ln P brings it back to 1 bar. At 1e-6 bar
  // that term is about -114.87, which means the raw value for water is near 303.59.
  EXPECT_NEAR(w.s + kGasConstant * std::log(p), 188.72, 0.01);
  EXPECT_NEAR(c.h, -393521.9, 0.1);
  EXPECT_NEAR(c.s + kGasConstant * std::log(p), 213.68, 0.01);
}

TEST(FluidEndMembers, ConsistentPropertiesOnBothSidesOf2000Bar) {
  for (int sp : {0, 1}) {
    for (double t : {700.0, 1400.0}) {
      // Two pressures lie on each side of the switch at 2000 bar. The difference step is 1e-5 * P,
      // only 0.019 bar at 1900, so no difference straddles the two parameter sets.
      for (double p : {500.0, 1900.0, 2500.0, 12000.0}) {
        SCOPED_TRACE(std::to_string(sp) + " T " + std::to_string(t) + " P " + std::to_string(p));
        const Pure r = pure(sp, t, p);
        ASSERT_EQ(r.ok, 1);
        EXPECT_NEAR(r.g, r.h - t * r.s, 1e-9 * std::fabs(r.h));
        const double ht = 1e-5 * t, hp = 1e-5 * p;
        const Pure tp = pure(sp, t + ht, p), tm = pure(sp, t - ht, p);
        const Pure pp = pure(sp, t, p + hp), pm = pure(sp, t, p - hp);
        // Compares an analytic value a with a numerical one n. The scale term keeps the tolerance
        // from shrinking to nothing where a is close to zero.
        auto near = [](double a, double n, double rel, double scale) {
          EXPECT_NEAR(a, n, rel * (std::fabs(a) + scale));
        };
        // Each property is tested against a first difference of a lower one, in a chain from g to
        // s and from h through cp to dcpdt, since repeated differencing of g would lose too many
        // digits.
        near(r.s, -(tp.g - tm.g) / (2 * ht), 1e-6, 1.0);
        near(r.cp, (tp.h - tm.h) / (2 * ht), 1e-6, 1.0);
        near(r.dcpdt, (tp.cp - tm.cp) / (2 * ht), 1e-4, r.cp / t);  // its L3 is a difference quotient
        // The residual G takes the solution models' gas constant, the volume
        // the equation of state's own: they differ by a part in 5e4.
        near(r.v, (pp.g - pm.g) / (2 * hp) * kDuanGasConstant / kGasConstant, 1e-6, 0.0);
        near(r.dvdt, (tp.v - tm.v) / (2 * ht), 1e-6, r.v / t);
        near(r.dvdp, (pp.v - pm.v) / (2 * hp), 1e-6, 0.0);
      }
    }
  }
}

TEST(FluidEndMembers, FugacityJoinsAt2000Bar) {
  for (int sp : {0, 1}) {
    const Pure at = pure(sp, 1000.0, 2000.0);
    // 2e-9 bar above the join: far enough to be a distinct double and select the other set, yet
    // too close for a real pressure effect to reach the tolerances.
    const Pure above = pure(sp, 1000.0, 2000.0 * (1.0 + 1e-12));
    // G, S and H (through ln phi and its T-derivatives) join; V switches sets.
    EXPECT_NEAR(above.g, at.g, 1e-6);
    EXPECT_NEAR(above.s, at.s, 1e-8);
    EXPECT_NEAR(above.h, at.h, 1e-6);
    EXPECT_GT(std::fabs(above.v - at.v), 1e-4);
  }
  // Exactly at 2000 bar the wrapper is the low-pressure solve itself.
  double v1, z1, phi1, d1[10], v2, z2, phi2, d2[10];
  // The first argument picks the parameter set, 1 for low and 0 for high pressure. The d arrays
  // only give the ten derivative outputs somewhere to go.
  duanH2O(1, 900.0, 2000.0, &v1, &z1, &phi1, d1, d1 + 1, d1 + 2, d1 + 3, d1 + 4, d1 + 5, d1 + 6,
          d1 + 7, d1 + 8, d1 + 9);
  duanH2O(0, 900.0, 2000.0, &v2, &z2, &phi2, d2, d2 + 1, d2 + 2, d2 + 3, d2 + 4, d2 + 5, d2 + 6,
          d2 + 7, d2 + 8, d2 + 9);
  EXPECT_NEAR(phi2, phi1, 1e-12 * phi1);  // the high-pressure set shifted onto it
  // The shift applies to the fugacity coefficient, not to the volume, so the two sets still
  // disagree here.
  EXPECT_NE(v2, v1);
}

// ---- solution phase -----------------------------------------------------

struct Mix {
  double g, dgdr, d2gdr2, d3gdr3, h, s, dsdr, d2sdr2, cp, dcpdt, dcpdr;
  double v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp;
  // Index 0 is H2O and index 1 is CO2.
  double a[2], mu[2], dadr[2];
};
// Evaluates the mixing functions at one state, with r as the CO2 fraction. Each mask has one bit
// per output, so 15 asks for four, 7 for three and 1023 for ten. There is a single composition
// variable, so the matrix arguments are 1 x 1 tables of row pointers that lead straight into the
// fields of m; the pointer tables need to live only as long as the calls.
Mix mix(double t, double p, double r) {
  Mix m{};
  double rr = r;
  double* d2g[1] = {&m.d2gdr2};
  double* d3gRow[1] = {&m.d3gdr3};
  double** d3g[1] = {d3gRow};
  gmixFlu(15, t, p, &rr, &m.g, &m.dgdr, d2g, d3g);
  hmixFlu(1, t, p, &rr, &m.h);
  double* d2s[1] = {&m.d2sdr2};
  smixFlu(7, t, p, &rr, &m.s, &m.dsdr, d2s);
  cpmixFlu(7, t, p, &rr, &m.cp, &m.dcpdt, &m.dcpdr);
  double* d2v[1] = {&m.d2vdr2};
  vmixFlu(1023, t, p, &rr, &m.v, &m.dvdr, d2v, &m.dvdt, &m.dvdp, &m.d2vdt2, &m.d2vdtdp,
          &m.d2vdp2, &m.d2vdrdt, &m.d2vdrdp);
  // One row per species, each with a single column because r is the only variable.
  double* dadr[2] = {&m.dadr[0], &m.dadr[1]};
  actFlu(7, t, p, &rr, m.a, m.mu, dadr);
  return m;
}

TEST(FluidPhase, MixingPropertiesAreConsistent) {
  struct Case {
    double t, p, r;
  };
  // The last case sits just below the 2000 bar switch; its pressure step of 0.0199 bar keeps both
  // neighbours on the low-pressure side.
  for (const Case& c : {Case{800.0, 1000.0, 0.3}, Case{1200.0, 5000.0, 0.6}, Case{1000.0, 1990.0, 0.8}}) {
    SCOPED_TRACE("T " + std::to_string(c.t) + " P " + std::to_string(c.p) + " r " + std::to_string(c.r));
    const Mix m = mix(c.t, c.p, c.r);
    // The steps in T and P are relative, the one in r absolute, and r +/- 1e-5 stays well inside
    // (0, 1) for these cases.
    const double ht = 1e-5 * c.t, hp = 1e-5 * c.p, hr = 1e-5;
    const Mix tp = mix(c.t + ht, c.p, c.r), tm = mix(c.t - ht, c.p, c.r);
    const Mix pp = mix(c.t, c.p + hp, c.r), pm = mix(c.t, c.p - hp, c.r);
    const Mix rp = mix(c.t, c.p, c.r + hr), rm = mix(c.t, c.p, c.r - hr);
    auto near = [](double a, double n, double rel, double scale) {
      EXPECT_NEAR(a, n, rel * (std::fabs(a) + scale));
    };
    const double rt = kGasConstant * c.t;
    near(m.dgdr, (rp.g - rm.g) / (2 * hr), 1e-6, rt);
    // Higher r-derivatives are compared with differences of the next lower analytic one, so an
    // error in one order shows up at that order.
    near(m.d2gdr2, (rp.dgdr - rm.dgdr) / (2 * hr), 1e-6, rt);
    near(m.d3gdr3, (rp.d2gdr2 - rm.d2gdr2) / (2 * hr), 1e-4, rt);
    near(m.s, -(tp.g - tm.g) / (2 * ht), 1e-6, kGasConstant);
    near(m.h, m.g + c.t * m.s, 1e-9, rt);
    near(m.dsdr, (rp.s - rm.s) / (2 * hr), 1e-6, kGasConstant);
    near(m.d2sdr2, (rp.dsdr - rm.dsdr) / (2 * hr), 1e-4, kGasConstant);
    near(m.cp, (tp.h - tm.h) / (2 * ht), 1e-5, kGasConstant);
    near(m.dcpdt, (tp.cp - tm.cp) / (2 * ht), 1e-3, kGasConstant / c.t);
    near(m.dcpdr, (rp.cp - rm.cp) / (2 * hr), 1e-5, kGasConstant);
    // The volumes come from the equation of state with its own gas constant,
    // G and the r-derivatives of V with the solution models' 8.3143: the two
    // meet to a part in 5e4, not closer.
    const double kGas = 5e-5;
    // A part in 5e4 is 2e-5, which the bound of 5e-5 covers. The T- and P-derivatives of v below
    // are compared with volumes that use the same constant, so they can keep tighter bounds.
    near(m.v, (pp.g - pm.g) / (2 * hp), kGas, 1e-3);
    near(m.dvdr, (rp.v - rm.v) / (2 * hr), kGas, 1e-3);
    near(m.d2vdr2, (rp.dvdr - rm.dvdr) / (2 * hr), 1e-4, 1e-3);
    near(m.dvdt, (tp.v - tm.v) / (2 * ht), 1e-6, 1e-6);
    near(m.dvdp, (pp.v - pm.v) / (2 * hp), 1e-6, 1e-7);
    near(m.d2vdt2, (tp.dvdt - tm.dvdt) / (2 * ht), 1e-5, 1e-9);
    near(m.d2vdtdp, (pp.dvdt - pm.dvdt) / (2 * hp), 1e-5, 1e-10);
    near(m.d2vdp2, (pp.dvdp - pm.dvdp) / (2 * hp), 1e-5, 1e-11);
    near(m.d2vdrdt, (rp.dvdt - rm.dvdt) / (2 * hr), kGas, 1e-6);
    near(m.d2vdrdp, (rp.dvdp - rm.dvdp) / (2 * hr), kGas, 1e-7);
    // Chemical potentials and activities are the partial molar Gibbs energies of mixing.
    near(m.mu[0], m.g - c.r * m.dgdr, 1e-9, rt);
    // With the line before, the mole-weighted sum (1 - r) mu0 + r mu1 gives back g, because the
    // dgdr terms cancel.
    near(m.mu[1], m.g + (1.0 - c.r) * m.dgdr, 1e-9, rt);
    for (int i = 0; i < 2; ++i) {
      // The activities include the ideal part, the mole fraction itself, since mu is the full
      // mixing potential RT ln a.
      near(m.a[i], std::exp(m.mu[i] / rt), 1e-9, 0.0);
      near(m.dadr[i], (rp.a[i] - rm.a[i]) / (2 * hr), 1e-6, 1e-6);
    }
    // Gibbs-Duhem at constant T and P.
    EXPECT_NEAR((1.0 - c.r) * (rp.mu[0] - rm.mu[0]) + c.r * (rp.mu[1] - rm.mu[1]), 0.0,
                1e-6 * rt * hr);
  }
}

TEST(FluidPhase, EndMembersGiveZeroMixingAndUnitActivity) {
  // Compositions within 1e-15 of an end are treated as the end itself. 1.0 - 1e-15 is still a
  // distinct double below 1, so this exercises the tolerance and not just equality with 1.
  for (double r : {0.0, 1e-15, 1.0, 1.0 - 1e-15}) {
    const Mix m = mix(1000.0, 3000.0, r);
    const bool co2 = r > 0.5;
    EXPECT_EQ(m.g, 0.0);
    EXPECT_EQ(m.d2gdr2, 0.0);
    EXPECT_EQ(m.d3gdr3, 0.0);
    EXPECT_EQ(m.h, 0.0);
    EXPECT_EQ(m.s, 0.0);
    EXPECT_EQ(m.cp, 0.0);
    EXPECT_EQ(m.v, 0.0);
    EXPECT_EQ(m.d2vdrdp, 0.0);
    EXPECT_EQ(m.a[0], co2 ? 0.0 : 1.0);
    EXPECT_EQ(m.a[1], co2 ? 1.0 : 0.0);
    // The species that is present gets the double epsilon as its potential and the absent one an
    // exact 0. The relation a = exp(mu / RT) therefore does not carry over to the absent species,
    // whose activity is 0.
    EXPECT_EQ(m.mu[co2 ? 1 : 0], 2.220446049250313e-16);
    EXPECT_EQ(m.mu[co2 ? 0 : 1], 0.0);
    EXPECT_EQ(m.dadr[0], 0.0);
  }
  // Near an end the mixing energy vanishes as R T x ln x does.
  const Mix near0 = mix(1000.0, 3000.0, 1e-6);
  // For x = 1e-6 the ideal part is about 1.5e-5 RT, well inside the bound of 1e-3 RT. This shows
  // that the exact zeros at the ends join on to the general formula.
  EXPECT_LT(std::fabs(near0.g), 1e-3 * kGasConstant * 1000.0);
  EXPECT_NEAR(near0.a[0], 1.0, 1e-5);
}

TEST(FluidPhase, ThirdDerivativeAloneEqualsItsValueWithTheSecond) {
  double r = 0.4, alone = 0.0, together = 0.0, second = 0.0;
  double* d3Row[1] = {&alone};
  double** d3[1] = {d3Row};
  // Bit 8 asks for the third derivative and bit 4 for the second. Asking for 8 alone catches a
  // third derivative that relies on something worked out only when the second is requested.
  // Outputs that are not requested may be null.
  gmixFlu(8, 900.0, 1500.0, &r, nullptr, nullptr, nullptr, d3);
  double* d2[1] = {&second};
  double* d3Row2[1] = {&together};
  double** d3b[1] = {d3Row2};
  gmixFlu(12, 900.0, 1500.0, &r, nullptr, nullptr, d2, d3b);
  EXPECT_EQ(alone, together);
  // A mask of 0 with an activity array asks for the activities.
  double a[2] = {-1.0, -1.0}, aRef[2];
  // The -1 set beforehand is no possible activity, so equality with the reference also proves that
  // both entries were written.
  actFlu(0, 900.0, 1500.0, &r, a, nullptr, nullptr);
  actFlu(1, 900.0, 1500.0, &r, aRef, nullptr, nullptr);
  EXPECT_EQ(a[0], aRef[0]);
  EXPECT_EQ(a[1], aRef[1]);
}

TEST(FluidPhase, Conversions) {
  // Element amounts are indexed by atomic number: 1 is hydrogen and 6 is carbon. Two H make one
  // H2O and one C makes one CO2; oxygen stays at zero here and does not affect the result.
  double e[107] = {};
  e[1] = 2.0;
  e[6] = 1.0;
  double m[2] = {0, 0};
  // The first mask names the input (1 elements, 2 moles, 4 r) and the second the outputs (2 moles,
  // 4 r, 8 mole fractions, 16, 32 and 128 the first to third derivatives of r by moles, 64 those
  // of the mole fractions by r).
  conFlu(1, 2, 1000.0, 1000.0, e, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(m[0], 1.0);
  EXPECT_EQ(m[1], 1.0);

  double r = 0, x[2], dm0[2], d2a[2], d2b[2], d3s[8];
  double* dm[1] = {dm0};
  double* d2row[2] = {d2a, d2b};
  double** d2m[1] = {d2row};
  // The pointer tables lay the third derivatives over the flat array d3s, with element [i][j][k]
  // at 4i + 2j + k; [1][1][0], for example, is d3s[6].
  double* d3r0[2] = {d3s, d3s + 2};
  double* d3r1[2] = {d3s + 4, d3s + 6};
  double** d3rows[2] = {d3r0, d3r1};
  double*** d3m[1] = {d3rows};
  conFlu(2, 4 | 8 | 16 | 32 | 128, 0, 0, nullptr, m, &r, x, dm, d2m, nullptr, d3m);
  EXPECT_EQ(r, 0.5);
  EXPECT_EQ(x[1], 0.5);
  // dr/dm0 = -m1 / (m0 + m1)^2, which is -1/4 for one mole of each; dr/dm1 is m0 over the same
  // square.
  EXPECT_EQ(dm0[0], -0.25);
  EXPECT_EQ(dm0[1], 0.25);
  // Higher derivatives against differences of r(m) = m1/(m0 + m1).
  auto rOf = [](double a, double b) { return b / (a + b); };
  auto dr = [&](int i, double a, double b) {
    const double h = 1e-6;
    return i == 0 ? (rOf(a + h, b) - rOf(a - h, b)) / (2 * h) : (rOf(a, b + h) - rOf(a, b - h)) / (2 * h);
  };
  const double m0 = 0.7, m1 = 1.9;
  double mm[2] = {m0, m1};
  conFlu(2, 16 | 32 | 128, 0, 0, nullptr, mm, nullptr, nullptr, dm, d2m, nullptr, d3m);
  // Larger than the inner step of 1e-6 because dr is itself a difference: its rounding noise of
  // about 1e-10 is divided by this step and has to stay below the 1e-5 tolerance.
  const double h = 1e-4;
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(dm0[i], dr(i, m0, m1), 1e-8);
    for (int j = 0; j < 2; ++j) {
      const double fd = j == 0 ? (dr(i, m0 + h, m1) - dr(i, m0 - h, m1)) / (2 * h)
                               : (dr(i, m0, m1 + h) - dr(i, m0, m1 - h)) / (2 * h);
      EXPECT_NEAR(d2m[0][i][j], fd, 1e-5);
    }
  }
  // Returns the analytic second derivative, already checked in the loop above, so the third
  // derivative needs only one level of differencing.
  auto d2Of = [&](double a, double b, int i, int j) {
    double q0[2], q1[2];
    double* rows[2] = {q0, q1};
    double** d2local[1] = {rows};
    double mloc[2] = {a, b};
    conFlu(2, 32, 0, 0, nullptr, mloc, nullptr, nullptr, nullptr, d2local, nullptr, nullptr);
    return rows[i][j];
  };
  EXPECT_NEAR(d3m[0][0][1][1], (d2Of(m0, m1 + h, 0, 1) - d2Of(m0, m1 - h, 0, 1)) / (2 * h), 1e-6);
  EXPECT_NEAR(d3m[0][1][1][0], (d2Of(m0 + h, m1, 1, 1) - d2Of(m0 - h, m1, 1, 1)) / (2 * h), 1e-6);

  // A zero total gives zeros, not a division by zero.
  double zero[2] = {0.0, 0.0}, rz = -1.0;
  // rz starts at -1 and dm0 still holds nonzero derivatives from the earlier call, so the zeros
  // below must have been written by this one.
  conFlu(2, 4 | 16, 0, 0, nullptr, zero, &rz, nullptr, dm, nullptr, nullptr, nullptr);
  EXPECT_EQ(rz, 0.0);
  EXPECT_EQ(dm0[1], 0.0);

  double rr = 0.2, xr[2], dxr0[1], dxr1[1];
  double* dxr[2] = {dxr0, dxr1};
  // From r the fractions are x0 = 1 - r and x1 = r, hence the constant derivatives -1 and 1.
  conFlu(4, 8 | 64, 0, 0, nullptr, nullptr, &rr, xr, nullptr, nullptr, dxr, nullptr);
  EXPECT_DOUBLE_EQ(xr[0], 0.8);
  EXPECT_EQ(dxr0[0], -1.0);
  EXPECT_EQ(dxr1[0], 1.0);
}

TEST(FluidPhase, ConversionMisuseIsReportedAndLegalBitsServed) {
  double m[2] = {1.0, 3.0}, r = 0.0;
  testing::internal::CaptureStdout();
  // Moles from moles is not a legal request, but r is: the message reports the whole output mask,
  // 4 | 2 = 6, and r = 3 / (1 + 3) is still delivered.
  conFlu(2, 4 | 2, 0, 0, nullptr, m, &r, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Illegal call to conFlu with inpMask = 2 and outMask = 6\n");
  EXPECT_EQ(r, 0.75);
  double e[107] = {};
  e[1] = 4.0;
  testing::internal::CaptureStdout();
  conFlu(1, 1, 0, 0, e, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // For the unknown input mask 8 the expected message shows 10, which equals 8 | 2.
  conFlu(8, 2, 0, 0, e, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Illegal call to conFlu with inpMask = 1 and outMask = 1\n"
            "Illegal call to conFlu with inpMask = 10 and outMask = 2\n");
  // Had the element amounts been converted, four H would have made this 2.
  EXPECT_EQ(m[0], 1.0);  // untouched
}

TEST(FluidPhase, TableChecks) {
  const char* good[2] = {"h2oduan", "co2duan"};
  const char* formulas[2] = {"H2O", "CO2"};
  double r = 0.3, m[2] = {0.7, 0.3};
  testing::internal::CaptureStdout();
  // 63 sets all six check bits. Below, 4 tests the names, 8 the formulas, 16 the range of r and 32
  // the sign of the moles.
  EXPECT_EQ(testFlu(63, 0, 0, 2, 1, good, formulas, &r, m), 1);
  const char* wrong[2] = {"h2o", "co2duan"};
  EXPECT_EQ(testFlu(4, 0, 0, 2, 1, wrong, formulas, &r, m), 0);
  EXPECT_EQ(testFlu(3, 0, 0, 3, 1, good, formulas, &r, m), 0);
  const char* badFormulas[2] = {"H2O", "CO3"};
  EXPECT_EQ(testFlu(8, 0, 0, 2, 1, good, badFormulas, &r, m), 0);
  EXPECT_EQ(testFlu(4 | 8, 0, 0, 2, 1, good, formulas, &r, m), 1);
  EXPECT_EQ(testFlu(16, 0, 0, 2, 1, good, formulas, &r, m), 1);
  double outside = 1.2, negative[2] = {-0.1, 1.0};
  // Values out of range give 0 without a message, which is why the expected output has only three
  // lines.
  EXPECT_EQ(testFlu(16, 0, 0, 2, 1, good, formulas, &outside, m), 0);
  EXPECT_EQ(testFlu(32, 0, 0, 2, 1, good, formulas, &r, negative), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "<<fluidPhase>> Component[0] should be h2oduan not h2o.\n"
            "<<fluidPhase>> Wrong number of components!\n"
            "<<fluidPhase>> Component[1] should have formula CO2 not CO3.\n");
}

TEST(FluidPhase, DisplayAndOperationTable) {
  double r = 0.25;
  char* text = nullptr;
  dispFlu(1, 1000.0, 1000.0, &r, &text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "H2O0.75CO20.25");
  // The string is handed over to the caller, who releases it with free, not delete.
  std::free(text);
  char* untouched = nullptr;
  // With a mask of 0 nothing is allocated and the pointer is left as it was.
  dispFlu(0, 1000.0, 1000.0, &r, &untouched);
  EXPECT_EQ(untouched, nullptr);

  // Comparing addresses pins each of the nine slots to its function without having to call it
  // through the table.
  const SolidPhaseOps& ops = fluidPhaseOps();
  EXPECT_EQ(ops.test, &testFlu);
  EXPECT_EQ(ops.con, &conFlu);
  EXPECT_EQ(ops.act, &actFlu);
  EXPECT_EQ(ops.gmix, &gmixFlu);
  EXPECT_EQ(ops.hmix, &hmixFlu);
  EXPECT_EQ(ops.smix, &smixFlu);
  EXPECT_EQ(ops.cpmix, &cpmixFlu);
  EXPECT_EQ(ops.vmix, &vmixFlu);
  EXPECT_EQ(ops.disp, &dispFlu);
  EXPECT_NE(std::string(fluidPhase_ver()), "");
}

}  // namespace
}  // namespace orv
