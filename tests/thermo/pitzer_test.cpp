#include "thermo/pitzer_sterner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/thermo/thermo_check.h"

namespace orv {
namespace {


// The reference shifts of the program's scale, removed so that the
// thermodynamic identities can be checked on the equation of state itself.
constexpr double kShiftG[2] = {-182044.1983503051, 109.0};
constexpr double kShiftH[2] = {-251246.96281231262, -62775.0};
constexpr double kShiftS[2] = {1.1474170489360063, -0.021000000000015007};

struct Result {
  int ok = 0;
  ThermoData d;
};

Result evaluate(const double* x, double t, double p) {
  Result r;
  ThermoData& d = r.d;
  r.ok = fluidPhase(x, &d.g, &d.h, t, p, &d.s, &d.cp, &d.dcpdt, &d.v, &d.dvdt, &d.dvdp,
                    &d.d2vdt2, &d.d2vdtdp, &d.d2vdp2);
  return r;
}

test::PropertyFn unshifted(const double* x) {
  return [x](double t, double p) {
    Result r = evaluate(x, t, p);
    EXPECT_EQ(r.ok, 1);
    r.d.g -= kShiftG[0] * x[0] + kShiftG[1] * x[1];
    r.d.h -= kShiftH[0] * x[0] + kShiftH[1] * x[1];
    r.d.s -= kShiftS[0] * x[0] + kShiftS[1] * x[1];
    return r.d;
  };
}

const double kWater[2] = {1.0, 0.0};
const double kCO2[2] = {0.0, 1.0};
const double kEven[2] = {0.5, 0.5};

TEST(PitzerSterner, EveryDerivativeMatchesFiniteDifferences) {
  struct Case {
    const char* what;
    const double* x;
  } species[] = {{"H2O", kWater}, {"CO2", kCO2}, {"H2O-CO2 50:50", kEven}};
  const double points[][2] = {{700.0, 1.0},     {900.0, 500.0},    {1200.0, 2000.0},
                              {1473.0, 9550.0}, {1673.0, 30000.0}, {2000.0, 100000.0}};
  for (const Case& c : species)
    for (const auto& tp : points)
      test::expectConsistent(c.what, unshifted(c.x), tp[0], tp[1], 2e-6, {0.01, 1e-4});
}

TEST(PitzerSterner, ShiftsMoveGHAndSPerMoleOfEachSpecies) {
  // The shifts are added to G, H and S separately, so G - (H - TS) is a
  // known function of T and the composition only.
  for (const double* x : {kWater, kCO2, kEven}) {
    const Result r = evaluate(x, 1400.0, 5000.0);
    ASSERT_EQ(r.ok, 1);
    double expected = 0.0;
    for (int i = 0; i < 2; ++i)
      expected += x[i] * (kShiftG[i] - kShiftH[i] + 1400.0 * kShiftS[i]);
    EXPECT_NEAR(r.d.g - (r.d.h - 1400.0 * r.d.s), expected, 1e-6);
  }
}

TEST(PitzerSterner, WaterDensitiesFollowAModernFormulation) {
  // Reference densities (g/cm3) of IAPWS-95 (Wagner and Pruss 2002), computed
  // with the python3-iapws 1.5.3 implementation. The fit reproduces them to
  // about 1.5 %.
  const struct {
    double t, p, rho;
  } cases[] = {{673.15, 1000.0, 0.69293}, {1000.0, 2000.0, 0.47738}, {1273.15, 5000.0, 0.60048},
               {500.0, 100.0, 0.83802},   {873.15, 500.0, 0.16372},  {1073.15, 1000.0, 0.23064}};
  for (const auto& c : cases) {
    const Result r = evaluate(kWater, c.t, c.p);
    ASSERT_EQ(r.ok, 1);
    const double rho = 18.0152 / (10.0 * r.d.v);
    EXPECT_NEAR(rho / c.rho, 1.0, 0.02) << c.t << " K, " << c.p << " bar";
  }
}

TEST(PitzerSterner, DiluteFluidIsAnIdealGas) {
  // Second virial coefficients near 5 (H2O) and 28 (CO2) cm3/mol at 1800 K.
  for (const double* x : {kWater, kCO2}) {
    const Result r = evaluate(x, 1800.0, 1.0);
    ASSERT_EQ(r.ok, 1);
    EXPECT_NEAR(r.d.v * 10.0 / (kPitzerSternerGasConstant * 1800.0), 1.0, 5e-4);
  }
}

TEST(PitzerSterner, StableRootOverTheWholeRangeOfUse) {
  for (const double* x : {kWater, kCO2, kEven})
    for (double t = 500.0; t <= 2500.0; t += 250.0)
      for (double p : {1.0, 10.0, 300.0, 2000.0, 9550.0, 30000.0, 100000.0}) {
        const Result r = evaluate(x, t, p);
        EXPECT_EQ(r.ok, 1) << t << " K, " << p << " bar";
        EXPECT_GT(r.d.v, 0.0);
        EXPECT_LT(r.d.dvdp, 0.0) << "mechanically unstable at " << t << " K, " << p << " bar";
        EXPECT_TRUE(std::isfinite(r.d.g) && std::isfinite(r.d.cp));
      }
}

TEST(PitzerSterner, NewtonLostBeyondTheVapourBranchEndsOnTheLiquid) {
  // Here the start lies on a vapour branch that ends below P; the Newton
  // iteration stalls at a density that is no root (at 288.4 K, 10.33 bar on
  // the 2.2e-15 mol/cm3 floor). The result must still be a stable root.
  const double points[][2] = {{288.4, 10.33}, {300.0, 10.0}, {280.0, 7.5}};
  for (const auto& tp : points) {
    const Result r = evaluate(kWater, tp[0], tp[1]);
    ASSERT_EQ(r.ok, 1);
    EXPECT_GT(18.0152 / (10.0 * r.d.v), 0.7) << tp[0] << " K, " << tp[1] << " bar";
    EXPECT_LT(r.d.dvdp, 0.0);
    test::expectConsistent("H2O", unshifted(kWater), tp[0], tp[1], 1e-5, {0.01, 1e-4});
  }
}

TEST(PitzerSterner, UnusableInputFailsWithZeroOutputs) {
  const double negative[2] = {-0.5, 1.5};
  const struct {
    const double* x;
    double t, p;
  } cases[] = {{nullptr, 1000.0, 1000.0}, {kWater, 0.0, 1000.0}, {kWater, 1000.0, -1.0},
               {kWater, NAN, 1000.0},     {negative, 1000.0, 1000.0}};
  for (const auto& c : cases) {
    ThermoData d;
    d.g = d.h = d.v = 7.0;
    testing::internal::CaptureStderr();
    const int ok = fluidPhase(c.x, &d.g, &d.h, c.t, c.p, &d.s, &d.cp, &d.dcpdt, &d.v, &d.dvdt,
                              &d.dvdp, &d.d2vdt2, &d.d2vdtdp, &d.d2vdp2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(d.g, 0.0);
    EXPECT_EQ(d.h, 0.0);
    EXPECT_EQ(d.v, 0.0);
    EXPECT_NE(err.find("fluidPhase"), std::string::npos);
  }
}

struct Ideal {
  double f[10];
};
Ideal ideal(const double* x, double t, double rho) {
  Ideal r;
  double* f = r.f;
  idealGas(x, &f[0], &f[1], &f[2], &f[3], &f[4], t, rho, &f[5], &f[6], &f[7], &f[8], &f[9]);
  return r;
}

TEST(PitzerSternerIdealGas, CO2StandardStateAt298K) {
  const double t = 298.15, rho = 1.0 / (kPitzerSternerGasConstant * t);  // 1 bar
  const Ideal a = ideal(kCO2, t, rho);
  EXPECT_NEAR(-a.f[1] / 10.0, 213.795, 5e-4);                  // S, J/(mol K)
  EXPECT_NEAR((-t * a.f[3] + kPitzerSternerGasConstant) / 10.0, 37.13, 5e-3);          // Cp = Cv + R
  // H = A + TS + PV at the reference: the published enthalpy.
  EXPECT_NEAR((a.f[0] - t * a.f[1] + kPitzerSternerGasConstant * t) / 10.0, -330694.503, 1e-6);
}

TEST(PitzerSternerIdealGas, WaterHeatCapacityAt298K) {
  // Ideal-gas Cp of H2O at 298.15 K: 33.58 J/(mol K) (JANAF).
  const double t = 298.15;
  const Ideal a = ideal(kWater, t, 1.0 / (kPitzerSternerGasConstant * t));
  EXPECT_NEAR((-t * a.f[3] + kPitzerSternerGasConstant) / 10.0, 33.58, 0.05);
}

TEST(PitzerSternerIdealGas, MixtureIsTheWeightedSumAndDensityTermsAreRTlnRho) {
  const double t = 1100.0, rho = 0.004;
  const Ideal w = ideal(kWater, t, rho), c = ideal(kCO2, t, rho), m = ideal(kEven, t, rho);
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(m.f[i], 0.5 * (w.f[i] + c.f[i]), 1e-9 * std::fabs(m.f[i]) + 1e-12);
  for (const Ideal& a : {w, c, m}) {
    EXPECT_NEAR(a.f[2], kPitzerSternerGasConstant * t / rho, 1e-9 * a.f[2]);
    EXPECT_NEAR(a.f[4], kPitzerSternerGasConstant / rho, 1e-9 * a.f[4]);
    EXPECT_NEAR(a.f[5], -kPitzerSternerGasConstant * t / (rho * rho), 1e-9 * std::fabs(a.f[5]));
    EXPECT_NEAR(a.f[7], 0.0, 1e-9);
    EXPECT_NEAR(a.f[8], -kPitzerSternerGasConstant / (rho * rho), 1e-9 * std::fabs(a.f[8]));
    EXPECT_NEAR(a.f[9], 2.0 * kPitzerSternerGasConstant * t / (rho * rho * rho), 1e-9 * a.f[9]);
  }
}

TEST(PitzerSternerIdealGas, TemperatureDerivativesMatchFiniteDifferences) {
  const double rho = 0.002, h = 0.01;
  for (const double* x : {kWater, kCO2})
    for (double t : {400.0, 1500.0}) {
      const Ideal a = ideal(x, t, rho), up = ideal(x, t + h, rho), dn = ideal(x, t - h, rho);
      EXPECT_NEAR(a.f[1], (up.f[0] - dn.f[0]) / (2 * h), 1e-6 * std::fabs(a.f[1]) + 1e-6);
      EXPECT_NEAR(a.f[3], (up.f[1] - dn.f[1]) / (2 * h), 1e-6 * std::fabs(a.f[3]) + 1e-8);
      EXPECT_NEAR(a.f[6], (up.f[3] - dn.f[3]) / (2 * h), 1e-5 * std::fabs(a.f[6]) + 1e-10);
    }
}

TEST(PitzerSterner, VersionText) { EXPECT_NE(std::string(fluid_ver()).find("pitzer_sterner"), std::string::npos); }

}  // namespace
}  // namespace orv
