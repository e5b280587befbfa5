// The H2O-CO2 equation of state: mixing terms (homogeneity, derivatives,
// signed cube roots) and the solvers (ideal-gas limit, pure limits of the
// mixture, thermodynamic identities, derivatives, a fluid without a state).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "thermo/duan_eos.h"

namespace orv {
namespace {


// ---- mixing terms -------------------------------------------------------

struct Term {
  double v, dx[2], dt, d2t, dxdt[2], dxdt2[2], d2x[4];
};
using TermFn = void (*)(int, const double*, double, double*, double*, double*, double*, double*,
                        double*, double*);
struct TermCase {
  const char* name;
  TermFn fn;
  int order;
};
const TermCase kTerms[] = {{"B", BVcAndDerivative, 2}, {"C", CVcAndDerivative, 3},
                           {"D", DVcAndDerivative, 5}, {"E", EVcAndDerivative, 6},
                           {"F", FVcAndDerivative, 2}};

Term term(TermFn fn, int set, double x0, double x1, double t) {
  Term r{};
  const double x[2] = {x0, x1};
  fn(set, x, t, &r.v, r.dx, &r.dt, &r.d2t, r.dxdt, r.dxdt2, r.d2x);
  return r;
}

TEST(DuanTerms, ZeroCompositionGivesZeros) {
  for (const TermCase& c : kTerms) {
    const Term r = term(c.fn, 1, 0.0, 0.0, 700.0);
    EXPECT_EQ(r.v, 0.0) << c.name;
    EXPECT_EQ(r.dxdt2[1], 0.0) << c.name;
    EXPECT_EQ(r.d2x[3], 0.0) << c.name;
  }
  double g = 1, dx[2] = {1, 1}, d2x[4] = {1, 1, 1, 1};
  const double zero[2] = {0.0, 0.0};
  GammaVcAndDerivative(0, zero, &g, dx, d2x);
  EXPECT_EQ(g, 0.0);
  EXPECT_EQ(dx[1], 0.0);
  EXPECT_EQ(d2x[2], 0.0);
}

// Each quantity is a form of degree m in the two mole fractions (treated as
// independent), so Euler's theorem holds for it and for its gradient.
TEST(DuanTerms, HomogeneousOfTheirOrderInTheMoleFractions) {
  const double comps[][2] = {{1.0, 0.0}, {0.0, 1.0}, {0.3, 0.7}, {0.8, 0.5}};
  for (int set : {0, 1}) {
    for (const TermCase& c : kTerms) {
      for (const auto& x : comps) {
        for (double t : {320.0, 900.0}) {
          const Term r = term(c.fn, set, x[0], x[1], t);
          const double m = c.order;
          EXPECT_NEAR(x[0] * r.dx[0] + x[1] * r.dx[1], m * r.v, 1e-10 * (1 + std::fabs(m * r.v)))
              << c.name << " set " << set;
          for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(x[0] * r.d2x[2 * i] + x[1] * r.d2x[2 * i + 1], (m - 1) * r.dx[i],
                        1e-10 * (1 + std::fabs(m * r.dx[i])))
                << c.name;
          EXPECT_EQ(r.d2x[1], r.d2x[2]);
        }
      }
    }
  }
}

TEST(DuanTerms, DerivativesAgreeWithFiniteDifferences) {
  // 340 K puts CO2's B and the high-pressure a13 terms below zero: negative
  // species values enter the cross terms through their real cube roots.
  const double points[][3] = {{0.3, 0.7, 340.0}, {0.6, 0.4, 1100.0}, {1.0, 0.0, 500.0},
                              {0.0, 1.0, 800.0}};
  for (int set : {0, 1}) {
    for (const TermCase& c : kTerms) {
      for (const auto& pt : points) {
        SCOPED_TRACE(std::string(c.name) + " set " + std::to_string(set) + " T " +
                     std::to_string(pt[2]));
        const double x0 = pt[0], x1 = pt[1], t = pt[2];
        const Term r = term(c.fn, set, x0, x1, t);
        const double ht = 1e-5 * t, hx = 1e-5;
        const Term tp = term(c.fn, set, x0, x1, t + ht), tm = term(c.fn, set, x0, x1, t - ht);
        auto near = [](double a, double n, double scale) {
          EXPECT_NEAR(a, n, 1e-6 * (std::fabs(a) + scale));
        };
        const double scale = std::fabs(r.v) / t + 1e-300;
        near(r.dt, (tp.v - tm.v) / (2 * ht), scale);
        near(r.d2t, (tp.dt - tm.dt) / (2 * ht), scale / t);
        const Term xp0 = term(c.fn, set, x0 + hx, x1, t), xm0 = term(c.fn, set, x0 - hx, x1, t);
        const Term xp1 = term(c.fn, set, x0, x1 + hx, t), xm1 = term(c.fn, set, x0, x1 - hx, t);
        const Term* plus[2] = {&xp0, &xp1};
        const Term* minus[2] = {&xm0, &xm1};
        for (int i = 0; i < 2; ++i) {
          near(r.dx[i], (plus[i]->v - minus[i]->v) / (2 * hx), std::fabs(r.v));
          near(r.dxdt[i], (tp.dx[i] - tm.dx[i]) / (2 * ht), std::fabs(r.dx[i]) / t);
          near(r.dxdt2[i], (tp.dxdt[i] - tm.dxdt[i]) / (2 * ht), std::fabs(r.dx[i]) / (t * t));
          for (int j = 0; j < 2; ++j)
            near(r.d2x[2 * i + j], (plus[j]->dx[i] - minus[j]->dx[i]) / (2 * hx),
                 std::fabs(r.dx[i]));
        }
      }
    }
  }
}

TEST(DuanTerms, CrossTermsKeepTheSignOfTheMeanCubeRoot) {
  // B of CO2 (low-pressure set) is negative at 320 K, that of H2O too; the
  // mixed term of two negative values is negative, as is the sum.
  const Term pure0 = term(BVcAndDerivative, 1, 1.0, 0.0, 320.0);
  const Term pure1 = term(BVcAndDerivative, 1, 0.0, 1.0, 320.0);
  ASSERT_LT(pure0.v, 0.0);
  ASSERT_LT(pure1.v, 0.0);
  const Term mix = term(BVcAndDerivative, 1, 0.5, 0.5, 320.0);
  EXPECT_LT(mix.v, 0.0);
  // Homogeneous pure values: X(1, 0) = X_H2O Vc_H2O.
  EXPECT_NEAR(pure0.dx[0], 2.0 * pure0.v, 1e-12);
}

TEST(DuanTerms, PowerSums) {
  // Equal species values: the mean cube is the common value, whatever the weights.
  for (double w : {1.0, 2.0, 5.0})
    EXPECT_NEAR(D2powSum(-0.7, w, -0.7, 6.0 - w, 0.02, 0.02, -3e-4, -3e-4), -3e-4, 1e-15);
  EXPECT_NEAR(D3powSum(2.0, 1.0, 2.0, 3.0, 0.1, 0.1, 0.01, 0.01, 5e-4, 5e-4), 5e-4, 1e-15);
  // Against finite differences of M³ for X_s(T) = c_s + d_s T + e_s T²+ f_s T³.
  auto xs = [](int s, double t, int k) {
    const double c[2] = {0.4, -1.3}, d[2] = {-0.01, 0.02}, e[2] = {3e-5, -1e-5}, f[2] = {1e-8, 2e-8};
    switch (k) {
      case 0: return c[s] + d[s] * t + e[s] * t * t + f[s] * t * t * t;
      case 1: return d[s] + 2 * e[s] * t + 3 * f[s] * t * t;
      case 2: return 2 * e[s] + 6 * f[s] * t;
      default: return 6 * f[s];
    }
  };
  auto m3 = [&](double t) {
    const double m = (2.0 * std::cbrt(xs(0, t, 0)) + 3.0 * std::cbrt(xs(1, t, 0))) / 5.0;
    return m * m * m;
  };
  auto d2 = [&](double t) {
    return D2powSum(xs(0, t, 0), 2.0, xs(1, t, 0), 3.0, xs(0, t, 1), xs(1, t, 1), xs(0, t, 2),
                    xs(1, t, 2));
  };
  const double t = 50.0, h = 1e-2;
  EXPECT_NEAR(d2(t), (m3(t + h) - 2 * m3(t) + m3(t - h)) / (h * h), 1e-5 * std::fabs(d2(t)));
  const double d3 = D3powSum(xs(0, t, 0), 2.0, xs(1, t, 0), 3.0, xs(0, t, 1), xs(1, t, 1),
                             xs(0, t, 2), xs(1, t, 2), xs(0, t, 3), xs(1, t, 3));
  const double h3 = 1e-4;
  EXPECT_NEAR(d3, (d2(t + h3) - d2(t - h3)) / (2 * h3), 1e-6 * std::fabs(d3));
}

TEST(DuanTerms, ExactZeroSpeciesValueStaysFinite) {
  // B of H2O (low-pressure set) changes sign between 320 and 2000 K; at the
  // root its cube root has a vertical tangent. Near it the derivatives stay
  // finite instead of dividing by zero.
  auto b0 = [](double t) { return term(BVcAndDerivative, 1, 1.0, 0.0, t).v; };
  double lo = 320.0, hi = 2000.0;
  ASSERT_LT(b0(lo) * b0(hi), 0.0);
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (b0(mid) * b0(lo) > 0.0 ? lo : hi) = mid;
  }
  const Term r = term(BVcAndDerivative, 1, 0.5, 0.5, lo);
  EXPECT_TRUE(std::isfinite(r.dt) && std::isfinite(r.d2t) && std::isfinite(r.dxdt2[0]));
}

// ---- solvers ------------------------------------------------------------

struct Result {
  double v, z, phi[2], dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, lt[2], lp[2], ltt[2], ltp[2],
      lpp[2], lx[2];
  int ok;
};

// species 0, 1: the pure solvers; -1: the mixture at x.
Result solve(int species, int set, double t, double p, double x1 = 0.0) {
  Result r{};
  if (species == 0)
    r.ok = duanH2ODriver(set, t, p, &r.v, &r.z, r.phi, &r.dvdt, &r.dvdp, &r.d2vdt2, &r.d2vdtdp,
                         &r.d2vdp2, r.lt, r.lp, r.ltt, r.ltp, r.lpp);
  else if (species == 1)
    r.ok = duanCO2Driver(set, t, p, &r.v, &r.z, r.phi, &r.dvdt, &r.dvdp, &r.d2vdt2, &r.d2vdtdp,
                         &r.d2vdp2, r.lt, r.lp, r.ltt, r.ltp, r.lpp);
  else {
    const double x[2] = {1.0 - x1, x1};
    r.ok = duanDriver(set, x, t, p, &r.v, &r.z, r.phi, &r.dvdt, &r.dvdp, &r.d2vdt2, &r.d2vdtdp,
                      &r.d2vdp2, r.lt, r.lp, r.ltt, r.ltp, r.lpp, r.lx);
  }
  return r;
}

TEST(DuanSolver, IdealGasAtLowPressure) {
  for (int s : {0, 1}) {
    const Result r = solve(s, 1, 1200.0, 1.0);
    EXPECT_EQ(r.ok, 1);
    EXPECT_NEAR(r.z, 1.0, 1e-3);
    EXPECT_NEAR(std::log(r.phi[0]), 0.0, 1e-3);
    EXPECT_NEAR(r.v, kDuanGasConstant * 1200.0, 0.01 * kDuanGasConstant * 1200.0);
  }
}

TEST(DuanSolver, MixtureAtAPureCompositionIsThePureFluid) {
  for (int set : {0, 1}) {
    for (int s : {0, 1}) {
      const double t = 900.0, p = set ? 1500.0 : 8000.0;
      const Result pure = solve(s, set, t, p);
      const Result mix = solve(-1, set, t, p, s == 0 ? 0.0 : 1.0);
      ASSERT_EQ(pure.ok, 1);
      ASSERT_EQ(mix.ok, 1);
      auto same = [](double a, double b) { EXPECT_NEAR(a, b, 1e-11 * (1.0 + std::fabs(a))); };
      same(pure.v, mix.v);
      same(pure.z, mix.z);
      same(pure.phi[0], mix.phi[s]);
      same(pure.dvdt, mix.dvdt);
      same(pure.d2vdp2, mix.d2vdp2);
      same(pure.lt[0], mix.lt[s]);
      same(pure.ltt[0], mix.ltt[s]);
      same(pure.lpp[0], mix.lpp[s]);
      EXPECT_GT(mix.phi[1 - s], 0.0);  // the other species at infinite dilution
    }
  }
}

TEST(DuanSolver, PureFluidIdentities) {
  // d ln phi/dP = (V - RT/P)/(RT), and ln phi takes the pure-fluid form.
  for (int set : {0, 1}) {
    for (int s : {0, 1}) {
      for (double t : {600.0, 1300.0}) {
        const double p = set ? 1000.0 : 6000.0;
        const Result r = solve(s, set, t, p);
        ASSERT_EQ(r.ok, 1);
        EXPECT_NEAR(r.lp[0], (r.v - kDuanGasConstant * t / p) / (kDuanGasConstant * t), 1e-10 * std::fabs(r.lp[0]) + 1e-15);
        const double x[2] = {s == 0 ? 1.0 : 0.0, s == 1 ? 1.0 : 0.0};
        double b, c, d, e, f, g, dx[2], dt, d2t, a2[2], b2[2], h4[4];
        BVcAndDerivative(set, x, t, &b, dx, &dt, &d2t, a2, b2, h4);
        CVcAndDerivative(set, x, t, &c, dx, &dt, &d2t, a2, b2, h4);
        DVcAndDerivative(set, x, t, &d, dx, &dt, &d2t, a2, b2, h4);
        EVcAndDerivative(set, x, t, &e, dx, &dt, &d2t, a2, b2, h4);
        FVcAndDerivative(set, x, t, &f, dx, &dt, &d2t, a2, b2, h4);
        GammaVcAndDerivative(set, x, &g, dx, h4);
        const double beta[2][2] = {{-0.315028174, -8.47988634}, {2.51598931, -4.22918013}};
        const double bt = beta[set][s], v = r.v, y = g / (v * v), ey = std::exp(-y);
        const double lnPhi = r.z - 1.0 - std::log(r.z) + b / v + c / (2 * v * v) +
                             d / (4 * std::pow(v, 4)) + e / (5 * std::pow(v, 5)) +
                             f / (2 * g) * (bt + 1.0 - (bt + 1.0 + y) * ey);
        EXPECT_NEAR(std::log(r.phi[0]), lnPhi, 1e-10 * (1.0 + std::fabs(lnPhi)));
      }
    }
  }
}

TEST(DuanSolver, DerivativesAgreeWithFiniteDifferences) {
  struct Case {
    int species, set;
    double t, p, x1;
  };
  const Case cases[] = {{0, 1, 700.0, 1000.0, 0.0},  {1, 1, 500.0, 1500.0, 0.0},
                        {0, 0, 1100.0, 9000.0, 0.0}, {1, 0, 1300.0, 20000.0, 0.0},
                        {-1, 1, 800.0, 1800.0, 0.3}, {-1, 0, 1000.0, 5000.0, 0.75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.species) + " set " + std::to_string(c.set) + " T " +
                 std::to_string(c.t) + " P " + std::to_string(c.p));
    const Result r = solve(c.species, c.set, c.t, c.p, c.x1);
    ASSERT_EQ(r.ok, 1);
    const double ht = 1e-5 * c.t, hp = 1e-5 * c.p;
    const Result tp = solve(c.species, c.set, c.t + ht, c.p, c.x1);
    const Result tm = solve(c.species, c.set, c.t - ht, c.p, c.x1);
    const Result pp = solve(c.species, c.set, c.t, c.p + hp, c.x1);
    const Result pm = solve(c.species, c.set, c.t, c.p - hp, c.x1);
    auto near = [](double a, double n, double scale) { EXPECT_NEAR(a, n, 1e-6 * (std::fabs(a) + scale)); };
    near(r.dvdt, (tp.v - tm.v) / (2 * ht), r.v / c.t);
    near(r.dvdp, (pp.v - pm.v) / (2 * hp), r.v / c.p);
    near(r.d2vdt2, (tp.dvdt - tm.dvdt) / (2 * ht), r.v / (c.t * c.t));
    near(r.d2vdtdp, (pp.dvdt - pm.dvdt) / (2 * hp), r.v / (c.t * c.p));
    near(r.d2vdp2, (pp.dvdp - pm.dvdp) / (2 * hp), r.v / (c.p * c.p));
    const int n = c.species < 0 ? 2 : 1;
    for (int i = 0; i < n; ++i) {
      near(r.lt[i], (std::log(tp.phi[i]) - std::log(tm.phi[i])) / (2 * ht), 1.0 / c.t);
      near(r.lp[i], (std::log(pp.phi[i]) - std::log(pm.phi[i])) / (2 * hp), 1.0 / c.p);
      near(r.ltt[i], (tp.lt[i] - tm.lt[i]) / (2 * ht), 1.0 / (c.t * c.t));
      near(r.ltp[i], (pp.lt[i] - pm.lt[i]) / (2 * hp), 1.0 / (c.t * c.p));
      near(r.lpp[i], (pp.lp[i] - pm.lp[i]) / (2 * hp), 1.0 / (c.p * c.p));
    }
    if (c.species < 0) {
      const double hx = 1e-6;
      const Result xp = solve(-1, c.set, c.t, c.p, c.x1 + hx);
      const Result xm = solve(-1, c.set, c.t, c.p, c.x1 - hx);
      for (int i = 0; i < 2; ++i)
        near(r.lx[i], (std::log(xp.phi[i]) - std::log(xm.phi[i])) / (2 * hx), 1e-3);
    }
  }
}

TEST(DuanSolver, MixtureGibbsDuhemAndPartialMolarVolumes) {
  for (int set : {0, 1}) {
    for (double x1 : {0.1, 0.5, 0.9}) {
      const double t = 900.0, p = set ? 1200.0 : 7000.0;
      const Result r = solve(-1, set, t, p, x1);
      ASSERT_EQ(r.ok, 1);
      const double x0 = 1.0 - x1;
      EXPECT_NEAR(x0 * r.lx[0] + x1 * r.lx[1], 0.0, 1e-10 * (std::fabs(r.lx[0]) + std::fabs(r.lx[1])));
      // Partial molar volumes RT d ln phi_i/dP + RT/P add up to V.
      const double vbar0 = kDuanGasConstant * t * r.lp[0] + kDuanGasConstant * t / p, vbar1 = kDuanGasConstant * t * r.lp[1] + kDuanGasConstant * t / p;
      EXPECT_NEAR(x0 * vbar0 + x1 * vbar1, r.v, 1e-10 * r.v);
    }
  }
}

// The damped steps from the ideal-gas volume bracket V = 0 where the chosen
// set has no state of the fluid (CO2 with the low-pressure set reaches only
// about 150 bar at 300 K); the solve reports it instead of returning a
// meaningless volume.
TEST(DuanSolver, ReportsAFluidWithoutAStableVolume) {
  testing::internal::CaptureStderr();
  const Result r = solve(1, 1, 300.0, 1000.0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.v, 0.0);
  EXPECT_EQ(r.phi[0], 0.0);
  EXPECT_NE(err.find("CO2: no stable volume at T = 300 K, P = 1000 bar."), std::string::npos);
  // Where a state exists the dense, stable root is returned: liquid-like
  // water at 400 K and 1 kbar.
  const Result w = solve(0, 1, 400.0, 1000.0);
  EXPECT_EQ(w.ok, 1);
  EXPECT_GT(w.v, 1.5);
  EXPECT_LT(w.v, 2.2);
  EXPECT_LT(w.dvdp, 0.0);
}

}  // namespace
}  // namespace orv
