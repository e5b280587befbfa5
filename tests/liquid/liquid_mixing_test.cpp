// Regular-solution liquid: activities, mixing properties, oxygen and water
// chemical potentials and viscosity, checked against the thermodynamic
// identities they must obey and against finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/tables.h"
#include "liquid/liquid.h"
#include "liquid/liquid_v34.h"
#include "tests/liquid/liquid_fixture.h"

namespace orv {
namespace {

using test::agrees;
using test::countOf;
using test::Cube;
using test::kNlc;
using test::kNr;
using test::Rows;
using test::stdoutOf;

// Default state point of the helpers below, which the tests share so that values from different
// calls can be compared exactly. kStep is the change in one r variable used by dR. A larger step
// raises the truncation error of a central difference, a smaller one its rounding error, and the
// tolerances given to agrees were chosen with this step in place.
constexpr double kT = 1523.15;
constexpr double kP = 3000.0;
constexpr double kStep = 1e-6;

// In mode 1 some pairs receive entropy and volume parts, so that the T and P
// dependence is exercised; the table is restored afterwards. Mode 2's table is
// fixed (its S and V parts are 0).
class Mixing : public test::LiquidTest {
 protected:
  // The base SetUp has to run first because it sets mode, which decides whether the table is
  // edited at all.
  void SetUp() override {
    test::LiquidTest::SetUp();
    if (mode != CALC_MODE_ZARVO) return;
    // Kind 1 is the entropy part and kind 2 the volume part of a pair, combined as W = H - T S +
    // (P - 1) V. For pair 0,1 at kT and kP, 12.5 contributes -12.5 * 1523.15 = -19039.375 and 0.35
    // contributes 0.35 * 2999 = 1049.65.
    const Change changes[] = {{1, 0, 1, 12.5}, {2, 0, 1, 0.35},  {1, 2, 7, -8.0}, {2, 2, 7, -0.2},
                              {1, 0, 18, 4.0}, {2, 11, 18, 0.6}, {1, 5, 10, 3.3}, {2, 3, 17, 0.1}};
    for (const Change& c : changes) {
      // The old value is stored before the change. googletest still runs TearDown after a fatal
      // failure in SetUp, so even a table that was only partly edited is put back.
      saved.push_back({c.kind, c.i, c.j, outputParamLiq(c.kind, c.i, c.j)});
      ASSERT_EQ(changeParamLiq(c.kind, c.i, c.j, c.value), 1);
    }
  }
  void TearDown() override {
    // Forward order is enough because each kind and pair occurs once in the list. A repeated entry
    // would need reverse order, or the edited value would be the one left behind. In the other
    // mode saved is empty and nothing is written.
    for (const Change& c : saved) changeParamLiq(c.kind, c.i, c.j, c.value);
  }
  struct Change {
    int kind, i, j;
    double value;
  };
  std::vector<Change> saved;
};

// Mask bit 1 asks for G alone, so the pointers of the unselected outputs can be null. The other
// helpers follow the same pattern with their own bits.
double gAt(const std::vector<double>& r, double t = kT, double p = kP) {
  double g = 0.0;
  gmixLiq_v34(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
  return g;
}
// Element k is the derivative with respect to r[k], the mole fraction of component k + 1.
// Component 0 has no variable of its own.
std::vector<double> dgdrAt(const std::vector<double>& r) {
  std::vector<double> d(kNr);
  gmixLiq_v34(2, kT, kP, r.data(), nullptr, d.data(), nullptr, nullptr);
  return d;
}
// Rows keeps pointers into its own data, so it may be returned or moved, which keeps the vector's
// buffer, but a copy would still point into the source object.
Rows d2gdr2At(const std::vector<double>& r) {
  Rows d(kNr, kNr);
  gmixLiq_v34(4, kT, kP, r.data(), nullptr, nullptr, d.p(), nullptr);
  return d;
}
double sAt(const std::vector<double>& r, double t = kT, double p = kP) {
  double s = 0.0;
  smixLiq_v34(1, t, p, r.data(), &s, nullptr, nullptr);
  return s;
}
// The mask is 0 here, and the tests rely on the enthalpy being written all the same.
double hAt(const std::vector<double>& r, double t = kT, double p = kP) {
  double h = 0.0;
  hmixLiq_v34(0, t, p, r.data(), &h);
  return h;
}
// No T or P parameters are offered, since the volume of mixing is checked further down to be
// independent of both.
double vAt(const std::vector<double>& r) {
  double v = 0.0;
  vmixLiq_v34(1, kT, kP, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr);
  return v;
}
std::vector<double> activitiesAt(const std::vector<double>& r) {
  std::vector<double> a(kNlc);
  actLiq_v34(1, kT, kP, r.data(), a.data(), nullptr, nullptr);
  return a;
}

// Central difference in r_k of a function of r.
double dR(const std::function<double(const std::vector<double>&)>& f, std::vector<double> r, int k) {
  const double r0 = r[k];
  r[k] = r0 + kStep;
  const double up = f(r);
  r[k] = r0 - kStep;
  const double dn = f(r);
  return (up - dn) / (2 * kStep);
}

TEST_F(Mixing, GibbsDuhemAndActivitiesAgreeWithChemicalPotentials) {
  const double rt = kGasConstant * kT;
  std::vector<double> basalt(kNr);
  std::vector<double> m = test::basaltMoles();
  // Turns moles into the r variables: the first argument names the input form and the second the
  // output form, here 2 for moles and 4 for r.
  conLiq_v34(2, 4, 0, 0, nullptr, m.data(), basalt.data(), nullptr, nullptr, nullptr, nullptr);
  for (const std::vector<double>& r : {test::interiorR(), basalt}) {
    std::vector<double> a(kNlc), mu(kNlc);
    actLiq_v34(3, kT, kP, r.data(), a.data(), mu.data(), nullptr);
    std::vector<double> x(kNlc);
    // From r to all 19 mole fractions, including the dependent component 0. The parameter is a
    // non-const pointer although r is the input here, hence the const_cast.
    conLiq_v34(4, 8, 0, 0, nullptr, nullptr, const_cast<double*>(r.data()), x.data(), nullptr, nullptr, nullptr);
    double sum = 0.0;
    for (int i = 0; i < kNlc; ++i) {
      sum += x[i] * mu[i];
      if (x[i] > 0.0) {
        EXPECT_NEAR(mu[i], rt * std::log(a[i]), 1e-9 * rt) << i;
      } else {
        // An absent component has no activity; its potential is the water term alone.
        EXPECT_EQ(a[i], 0.0);
        // The ideal activity is x_i (1 - x_18). For an absent component the ln x_i part is dropped
        // and ln(1 - x_18) remains, while absent water leaves nothing. With x_18 = 0.2 the
        // expected value would be RT ln 0.8.
        EXPECT_EQ(mu[i], i == 18 ? 0.0 : rt * std::log(1.0 - x[18]));
      }
    }
    // Euler's relation for a molar quantity: the potentials weighted by mole fraction add up to G.
    // Absent components have weight zero, so their reduced potentials don't disturb the sum.
    EXPECT_NEAR(sum, gAt(r), 1e-9 * rt);

    // mu_i is the partial molar G: dG/dr_k = mu_(k+1) - mu_0.
    std::vector<double> d = dgdrAt(r);
    // Absent components are skipped because their potential holds only the water term and is
    // therefore not a partial molar G.
    for (int k = 0; k < kNr; ++k)
      if (x[k + 1] > 0.0) EXPECT_NEAR(d[k], mu[k + 1] - mu[0], 1e-8 * rt) << k;
  }
}

TEST_F(Mixing, GibbsEnergyIsEnthalpyLessTSAndItsTAndPDerivatives) {
  const std::vector<double> r = test::interiorR();
  const double g = gAt(r), h = hAt(r), s = sAt(r), v = vAt(r);
  EXPECT_NEAR(g, h - kT * s, 1e-9 * std::fabs(h) + 1e-8);
  const double dT = 1e-3, dP = 1e-2;
  // With no heat capacity of mixing G is linear in T, so this difference has no truncation error
  // and the tight tolerance only has to cover rounding.
  EXPECT_TRUE(agrees(s, -(gAt(r, kT + dT) - gAt(r, kT - dT)) / (2 * dT), 1e-7, 1e-7));
  EXPECT_TRUE(agrees(v, (gAt(r, kT, kP + dP) - gAt(r, kT, kP - dP)) / (2 * dP), 1e-7, 1e-9));
  // H does not depend on T; T dS/dT is the heat capacity of mixing, which is 0.
  EXPECT_EQ(hAt(r, 900.0), h);
  EXPECT_NEAR((sAt(r, kT + dT) - sAt(r, kT - dT)) / (2 * dT), 0.0, 1e-9);
  // Outputs start at 1 so that the zeros expected below prove they were written.
  double cp = 1, dcpdt = 1;
  std::vector<double> dcpdr(kNr, 1.0);
  cpmixLiq_v34(7, kT, kP, r.data(), &cp, &dcpdt, dcpdr.data());
  EXPECT_EQ(cp, 0.0);
  EXPECT_EQ(dcpdt, 0.0);
  for (double d : dcpdr) EXPECT_EQ(d, 0.0);
  // Guards the pressure check above: with the volume parts set in SetUp, v must not be zero, or
  // that comparison would hold trivially.
  if (mode == CALC_MODE_ZARVO) EXPECT_NE(v, 0.0);
}

TEST_F(Mixing, GibbsEnergyDerivativesAgreeWithDifferences) {
  const std::vector<double> r = test::interiorR();
  std::vector<double> dg(kNr);
  Rows d2g(kNr, kNr);
  Cube d3g(kNr, kNr, kNr);
  double g = 0.0;
  // 15 is 1 + 2 + 4 + 8, all four outputs in one call. G must then equal the single-bit result
  // exactly, not just within a tolerance.
  gmixLiq_v34(15, kT, kP, r.data(), &g, dg.data(), d2g.p(), d3g.p());
  EXPECT_EQ(g, gAt(r));
  for (int k = 0; k < kNr; ++k) {
    EXPECT_TRUE(agrees(dg[k], dR([](const std::vector<double>& rr) { return gAt(rr); }, r, k), 1e-7, 1e-4)) << k;
    for (int j = 0; j < kNr; ++j) {
      // Each second derivative is tested against a difference of the analytic gradient, not a
      // second difference of G, which would lose far more digits. The gradient itself has been
      // checked against G just above.
      EXPECT_TRUE(agrees(d2g[j][k], dR([j](const std::vector<double>& rr) { return dgdrAt(rr)[j]; }, r, k), 1e-6,
                         1e-3))
          << j << "," << k;
      EXPECT_EQ(d2g[j][k], d2g[k][j]);
    }
  }
  // A sample of the cube: 4 * 3 * 18 = 216 entries instead of 18 * 18 * 18 = 5832, since each one
  // costs two full Hessians. Index 17 is water, which enters the ideal part differently from the
  // other components.
  for (int i : {0, 3, 16, 17}) {
    for (int j : {0, 3, 17}) {
      for (int k = 0; k < kNr; ++k) {
        auto f = [i, j](const std::vector<double>& rr) {
          Rows d = d2gdr2At(rr);
          return d[i][j];
        };
        EXPECT_TRUE(agrees(d3g.p()[i][j][k], dR(f, r, k), 1e-5, 1e-1)) << i << "," << j << "," << k;
      }
    }
  }
}

TEST_F(Mixing, EntropyAndVolumeDerivativesAgreeWithDifferences) {
  const std::vector<double> r = test::interiorR();
  std::vector<double> ds(kNr), dv(kNr), dvdt(kNr, 1.0), dvdp(kNr, 1.0);
  Rows d2s(kNr, kNr), d2v(kNr, kNr);
  double s = 0, v = 0, vT = 1, vP = 1, vTT = 1, vTP = 1, vPP = 1;
  smixLiq_v34(7, kT, kP, r.data(), &s, ds.data(), d2s.p());
  // 1023 sets all ten bits, which follow the order of the output pointers: 1 for v, 2 and 4 for
  // its r derivatives, 8 to 128 for the scalar T and P derivatives, 256 and 512 for the T and P
  // derivatives of the gradient.
  vmixLiq_v34(1023, kT, kP, r.data(), &v, dv.data(), d2v.p(), &vT, &vP, &vTT, &vTP, &vPP, dvdt.data(), dvdp.data());
  auto dsAt = [](const std::vector<double>& rr) {
    std::vector<double> d(kNr);
    smixLiq_v34(2, kT, kP, rr.data(), nullptr, d.data(), nullptr);
    return d;
  };
  auto dvAt = [](const std::vector<double>& rr) {
    std::vector<double> d(kNr);
    vmixLiq_v34(2, kT, kP, rr.data(), nullptr, d.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
    return d;
  };
  for (int k = 0; k < kNr; ++k) {
    EXPECT_TRUE(agrees(ds[k], dR([](const std::vector<double>& rr) { return sAt(rr); }, r, k), 1e-7, 1e-8)) << k;
    EXPECT_TRUE(agrees(dv[k], dR([](const std::vector<double>& rr) { return vAt(rr); }, r, k), 1e-7, 1e-9)) << k;
    for (int j = 0; j < kNr; ++j) {
      EXPECT_TRUE(agrees(d2s[j][k], dR([&](const std::vector<double>& rr) { return dsAt(rr)[j]; }, r, k), 1e-6, 1e-6));
      EXPECT_TRUE(agrees(d2v[j][k], dR([&](const std::vector<double>& rr) { return dvAt(rr)[j]; }, r, k), 1e-6, 1e-8));
    }
    EXPECT_EQ(dvdt[k], 0.0);
    EXPECT_EQ(dvdp[k], 0.0);
  }
  // V_ij does not depend on T or P.
  auto volumeAt = [&r](double t, double p) {
    double vv = 0;
    std::vector<double> d(kNr);
    vmixLiq_v34(3, t, p, r.data(), &vv, d.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr);
    return std::make_pair(vv, d);
  };
  // Exact zero is required, so T and P must not enter the volume even through rounding.
  EXPECT_EQ(volumeAt(kT + 1, kP).first - volumeAt(kT - 1, kP).first, 0.0);
  EXPECT_EQ(volumeAt(kT, kP + 10).first - volumeAt(kT, kP - 10).first, 0.0);
  EXPECT_EQ(volumeAt(kT + 1, kP).second, volumeAt(kT - 1, kP).second);
  EXPECT_EQ(volumeAt(kT, kP + 10).second, volumeAt(kT, kP - 10).second);
  EXPECT_EQ(vT, 0.0);
  EXPECT_EQ(vP, 0.0);
  EXPECT_EQ(vTT, 0.0);
  EXPECT_EQ(vTP, 0.0);
  EXPECT_EQ(vPP, 0.0);
  // dS/dr = -d(dG/dr)/dT.
  const double dT = 1e-3;
  // Ties two separate functions together: the entropy gradient from smixLiq_v34 must match the
  // temperature slope of the gradient from gmixLiq_v34. Three variables, the last being water,
  // stand for the rest.
  for (int k : {0, 9, 17}) {
    std::vector<double> up(kNr), dn(kNr);
    gmixLiq_v34(2, kT + dT, kP, r.data(), nullptr, up.data(), nullptr, nullptr);
    gmixLiq_v34(2, kT - dT, kP, r.data(), nullptr, dn.data(), nullptr, nullptr);
    EXPECT_TRUE(agrees(ds[k], -(up[k] - dn[k]) / (2 * dT), 1e-6, 1e-7)) << k;
  }
}

TEST_F(Mixing, ActivityDerivativesAgreeWithDifferences) {
  const std::vector<double> r = test::interiorR();
  Rows dadr(kNlc, kNr);
  std::vector<double> a(kNlc);
  // 5 is 1 + 4, activities and their derivatives. The result has 19 rows, one per component, and
  // 18 columns, one per r variable.
  actLiq_v34(5, kT, kP, r.data(), a.data(), nullptr, dadr.p());
  for (int i = 0; i < kNlc; ++i) {
    for (int k = 0; k < kNr; ++k) {
      const double fd = dR([i](const std::vector<double>& rr) { return activitiesAt(rr)[i]; }, r, k);
      EXPECT_TRUE(agrees(dadr[i][k], fd, 1e-6, 1e-9)) << i << "," << k;
    }
  }
}

TEST_F(Mixing, MasksThatShareAnOutput) {
  const std::vector<double> r = test::interiorR();
  std::vector<double> full(kNlc), ideal(kNlc), both(kNlc), x(kNlc);
  actLiq_v34(1, kT, kP, r.data(), full.data(), nullptr, nullptr);
  actLiq_v34(8, kT, kP, r.data(), ideal.data(), nullptr, nullptr);
  // Bits 1 and 8 write to the same array. With both set the ideal activities win, as the
  // comparison with the separate calls shows.
  actLiq_v34(9, kT, kP, r.data(), both.data(), nullptr, nullptr);
  conLiq_v34(4, 8, 0, 0, nullptr, nullptr, const_cast<double*>(r.data()), x.data(), nullptr, nullptr, nullptr);
  EXPECT_EQ(both, ideal);
  EXPECT_NE(full, ideal);
  // With interiorR, x_1 is 0.02 and water is 0.02 + 0.003 * 17 = 0.071, so component 1 gets 0.02 *
  // 0.929 = 0.01858 and water 0.071 squared, 0.005041.
  for (int i = 0; i < 18; ++i) EXPECT_DOUBLE_EQ(ideal[i], x[i] * (1 - x[18]));
  EXPECT_DOUBLE_EQ(ideal[18], x[18] * x[18]);

  // The engine's volume masks give the values of the separate calls.
  double v = 0, vP = 1, vPP = 1;
  std::vector<double> dv(kNr), dvP(kNr, 1.0);
  Rows d2v(kNr, kNr);
  // 0x297 is 512 + 128 + 16 + 4 + 2 + 1: v, its gradient and Hessian, the first and second P
  // derivatives and the P derivative of the gradient. Pointers are null exactly where a bit is
  // clear.
  vmixLiq_v34(0x297, kT, kP, r.data(), &v, dv.data(), d2v.p(), nullptr, &vP, nullptr, nullptr, &vPP, nullptr,
              dvP.data());
  EXPECT_EQ(v, vAt(r));
  // A combined gmix call equals the single-bit calls.
  double g = 0;
  std::vector<double> dg(kNr);
  Rows d2g(kNr, kNr);
  gmixLiq_v34(7, kT, kP, r.data(), &g, dg.data(), d2g.p(), nullptr);
  EXPECT_EQ(g, gAt(r));
  EXPECT_EQ(dg, dgdrAt(r));
  // The data vectors are compared because the row pointers of two Rows objects hold different
  // addresses.
  EXPECT_EQ(d2g.data, d2gdr2At(r).data);
}

TEST_F(Mixing, PureSilicaAndSilicaWaterValues) {
  const double rt = kGasConstant * kT;
  // All r variables at zero means x_0 = 1, the corner of the domain where every other component is
  // absent.
  std::vector<double> r(kNr, 0.0);
  std::vector<double> a(kNlc, -1), mu(kNlc, -1), dg(kNr);
  double g = -1;
  const std::string out = stdoutOf([&] {
    actLiq_v34(3, kT, kP, r.data(), a.data(), mu.data(), nullptr);
    gmixLiq_v34(3, kT, kP, r.data(), &g, dg.data(), nullptr, nullptr);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(g, 0.0);
  EXPECT_DOUBLE_EQ(a[0], 1.0);
  for (int i = 1; i < kNlc; ++i) EXPECT_EQ(a[i], 0.0);
  for (double v : mu) EXPECT_EQ(v, 0.0);
  for (int k = 0; k < kNr; ++k) {
    // At pure component 0 the slope toward component k + 1 is the interaction energy of that pair.
    // The logarithm of the absent component, which would be infinite, is not part of the expected
    // gradient.
    const double w0k = outputParamLiq(0, 0, k + 1) - kT * outputParamLiq(1, 0, k + 1) + (kP - 1) * outputParamLiq(2, 0, k + 1);
    EXPECT_DOUBLE_EQ(dg[k], w0k) << k;
  }

  // Silica component and water, half each.
  r[17] = 0.5;
  const double w = outputParamLiq(0, 0, 18) - kT * outputParamLiq(1, 0, 18) + (kP - 1) * outputParamLiq(2, 0, 18);
  actLiq_v34(1, kT, kP, r.data(), a.data(), nullptr, nullptr);
  // With x_0 = x_18 = 0.5 the interaction term is W * 0.5 * 0.5 = W/4. Both ideal activities are
  // 0.5 * 0.5 = 0.25, so the ideal part is RT ln 0.25 = -2 RT ln 2. Each activity coefficient is
  // exp(W / (4 RT)).
  EXPECT_NEAR(gAt(r), w / 4 - 2 * rt * std::log(2.0), 1e-9 * rt);
  EXPECT_NEAR(a[18], 0.25 * std::exp(w / (4 * rt)), 1e-14);
  EXPECT_NEAR(a[0], 0.25 * std::exp(w / (4 * rt)), 1e-14);
}

TEST_F(Mixing, NegativeMoleFractionIsRefusedWithoutEndingTheProcess) {
  std::vector<double> r = test::interiorR();
  r[4] = -0.01;  // component 5
  const std::string caution = std::string("CAUTION: Liquid component ") + liquid[5].label +
                              " has negative mole fraction.\n";
  struct Call {
    const char* name;
    std::function<void()> call;
    int error;  // liqERRstate afterwards
  };
  // Nonzero starting values let the checks at the end tell a result that was zeroed from one that
  // was never written.
  double g = 5, s = 5, h = 5, cp = 5, v = 5;
  std::vector<double> a(kNlc, 5), mu(kNlc, 5), dg(kNr, 5), ds(kNr, 5);
  Rows d2g(kNr, kNr), dadr(kNlc, kNr);
  // Every call prints the caution, even act with mask 0, which computes nothing. Only G, its
  // gradient, the entropy and the potentials, which need the logarithm of a mole fraction, are
  // expected to set the error state; the other calls leave it at 0.
  const Call calls[] = {
      {"gmix 1", [&] { gmixLiq_v34(1, kT, kP, r.data(), &g, nullptr, nullptr, nullptr); }, LIQ_ERR_NEGATIVE_FRACTION},
      {"gmix 2", [&] { gmixLiq_v34(2, kT, kP, r.data(), nullptr, dg.data(), nullptr, nullptr); },
       LIQ_ERR_NEGATIVE_FRACTION},
      {"gmix 4", [&] { gmixLiq_v34(4, kT, kP, r.data(), nullptr, nullptr, d2g.p(), nullptr); }, 0},
      {"smix 3", [&] { smixLiq_v34(3, kT, kP, r.data(), &s, ds.data(), nullptr); }, LIQ_ERR_NEGATIVE_FRACTION},
      {"act 2", [&] { actLiq_v34(2, kT, kP, r.data(), nullptr, mu.data(), nullptr); }, LIQ_ERR_NEGATIVE_FRACTION},
      {"act 5", [&] { actLiq_v34(5, kT, kP, r.data(), a.data(), nullptr, dadr.p()); }, 0},
      {"act 0", [&] { actLiq_v34(0, kT, kP, r.data(), nullptr, nullptr, nullptr); }, 0},
      {"hmix", [&] { hmixLiq_v34(0, kT, kP, r.data(), &h); }, 0},
      {"cpmix", [&] { cpmixLiq_v34(1, kT, kP, r.data(), &cp, nullptr, nullptr); }, 0},
      {"vmix", [&] { vmixLiq_v34(1, kT, kP, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr); },
       0},
  };
  for (const Call& c : calls) {
    // The error state is global and has to be cleared for each call, or an earlier entry's error
    // would show up in the entries that expect 0.
    liqERRstate = 0;
    const std::string out = stdoutOf(c.call);
    // Comparing the whole output requires the message to appear once per call with nothing beside
    // it.
    EXPECT_EQ(out, caution) << c.name;
    EXPECT_EQ(liqERRstate, c.error) << c.name;
  }
  EXPECT_EQ(g, 0.0);
  EXPECT_EQ(s, 0.0);
  for (double d : dg) EXPECT_EQ(d, 0.0);
  for (double d : mu) EXPECT_EQ(d, 0.0);
  for (double d : d2g.data) EXPECT_TRUE(std::isfinite(d));
  for (double d : dadr.data) EXPECT_TRUE(std::isfinite(d));
  EXPECT_TRUE(std::isfinite(h));
  EXPECT_TRUE(std::isfinite(v));
}

// A liquid without component 0 (the dependent one of the r variables) keeps
// it absent: the derivatives it gets are those of its own face. With f = n G
// and P_ki = n dr_k/dm_i, the mole gradient is G + sum_k dG/dr_k P_ki and the
// mole Hessian is P^T (d2G/dr2) P / n, both checked by moving the moles of the
// components present.
TEST_F(Mixing, LiquidWithoutComponentZeroHasTheDerivativesOfItsFace) {
  std::vector<double> m(kNlc, 0.0);
  m[5] = 0.3;   // Fe2SiO4
  m[7] = 0.5;   // Mg2SiO4
  m[18] = 0.2;  // water
  auto rOf = [](const std::vector<double>& moles) {
    double n = 0.0;
    for (double v : moles) n += v;
    std::vector<double> r(kNr);
    for (int k = 0; k < kNr; ++k) r[static_cast<std::size_t>(k)] = moles[static_cast<std::size_t>(k) + 1] / n;
    return r;
  };
  // n G is homogeneous of degree one in the moles, so its derivatives with respect to moles are
  // the chemical potentials. The moles used here add up to 1.
  auto f = [&](const std::vector<double>& moles) {
    double n = 0.0;
    for (double v : moles) n += v;
    return n * gAt(rOf(moles));
  };
  const std::vector<double> r = rOf(m);
  double g = 0.0, a0 = 0.0;
  std::vector<double> dg(kNr), a(kNlc);
  Rows d2g(kNr, kNr), dadr(kNlc, kNr);
  Cube d3g(kNr, kNr, kNr, 5);
  liqERRstate = 0;
  const std::string out = stdoutOf([&] {
    gmixLiq_v34(1 | 2 | 4 | 8, kT, kP, r.data(), &g, dg.data(), d2g.p(), d3g.p());
    actLiq_v34(1 | 4, kT, kP, r.data(), a.data(), nullptr, dadr.p());
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(liqERRstate, 0);
  for (double v : d3g.data) EXPECT_TRUE(std::isfinite(v));
  const int present[] = {5, 7, 18};
  // From r_k = m_(k+1) / n: n dr_k/dm_i is 1 - r_k when component i owns variable k, and -r_k
  // otherwise. For i = 5, k = 4 gives 1 - 0.3 = 0.7 and k = 6 gives -0.5.
  auto P = [&](int k, int i) { return (i == k + 1 ? 1.0 : 0.0) - r[static_cast<std::size_t>(k)]; };
  const double h = 1e-6;
  for (int i : present) {
    std::vector<double> up = m, down = m;
    up[static_cast<std::size_t>(i)] += h;
    down[static_cast<std::size_t>(i)] -= h;
    double mu = g;
    for (int k = 0; k < kNr; ++k) mu += dg[static_cast<std::size_t>(k)] * P(k, i);
    EXPECT_TRUE(agrees(mu, (f(up) - f(down)) / (2.0 * h), 1e-6, 1e-3)) << i;
    for (int j : present) {
      auto fd = [&](double si, double sj) {
        std::vector<double> q = m;
        q[static_cast<std::size_t>(i)] += si;
        q[static_cast<std::size_t>(j)] += sj;
        return f(q);
      };
      // Four-point mixed difference. When i equals j the two steps add up and it becomes the
      // ordinary second difference with a step of 2h. Only components already present are moved,
      // so every point stays on the face without component 0.
      const double numeric = (fd(h, h) - fd(h, -h) - fd(-h, h) + fd(-h, -h)) / (4.0 * h * h);
      double analytic = 0.0;
      for (int k = 0; k < kNr; ++k)
        for (int l = 0; l < kNr; ++l) analytic += P(k, i) * d2g[k][l] * P(l, j);
      // The division by n from the formula above is left out because n is 1 for this composition.
      EXPECT_TRUE(agrees(analytic, numeric, 1e-4, 1.0)) << i << " " << j;
    }
  }
  // Component 0's activity grows from zero as it enters: one-sided difference.
  for (int k : {4, 6, 17}) {
    std::vector<double> in = r;
    in[static_cast<std::size_t>(k)] -= h;
    std::vector<double> ain(kNlc);
    actLiq_v34(1, kT, kP, in.data(), ain.data(), nullptr, nullptr);
    EXPECT_EQ(a[0], 0.0);
    a0 = ain[0];
    EXPECT_TRUE(agrees(dadr[0][k], -a0 / h, 1e-4, 0.0)) << k;
  }
}

TEST_F(Mixing, WaterAloneGivesFiniteValuesAndRefusesDerivatives) {
  double g = 5;
  std::vector<double> a(kNlc), mu(kNlc);
  std::vector<double> water(kNr, 0.0);
  water[17] = 1.0;
  liqERRstate = 0;
  stdoutOf([&] {
    gmixLiq_v34(1, kT, kP, water.data(), &g, nullptr, nullptr, nullptr);
    // At x_18 = 1 the term ln(1 - x_18) of the other potentials has no finite value. The calls
    // must leave the error state set and still return finite numbers.
    actLiq_v34(3, kT, kP, water.data(), a.data(), mu.data(), nullptr);
  });
  EXPECT_EQ(g, 0.0);
  EXPECT_DOUBLE_EQ(a[18], 1.0);
  EXPECT_EQ(liqERRstate, LIQ_ERR_OUTSIDE_DOMAIN);
  for (double v : mu) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(Mixing, GmixBit8IsTheThirdDerivativeOnly) {
  const std::vector<double> r = test::interiorR();
  double g = 5;
  std::vector<double> dg(kNr, 5);
  Cube d3g(kNr, kNr, kNr, 5);
  // Real pointers are passed for G and the gradient although their bits are clear, which shows
  // that the mask and not the pointer decides what is written.
  gmixLiq_v34(8, kT, kP, r.data(), &g, dg.data(), nullptr, d3g.p());
  EXPECT_EQ(g, 5);
  EXPECT_EQ(dg, std::vector<double>(kNr, 5));
  EXPECT_NE(d3g.data[0], 5);
}

// ---------------------------------------------------------------------------
// Oxygen chemical potential

std::vector<double> oxidisedBasalt(double t, double p, double logfO2) {
  std::vector<double> m = test::basaltMoles();
  std::vector<double> ox(kOxideCount, 0.0);
  for (int i = 0; i < kOxideCount; ++i)
    for (int j = 0; j < kNlc; ++j) ox[i] += m[j] * liquid[j].oxStoich[i];
  conLiq_v34(65, 1, t, p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
  std::vector<double> out(kNlc, 0.0);
  for (int j = 0; j < kNlc; ++j)
    for (int i = 0; i < kOxideCount; ++i) out[j] += ox[i] * bulkSystem[i].liqStoich[j];
  return out;
}

double muO2At(const std::vector<double>& m, double t, double p) {
  double mu = 0;
  muO2Liq_v34(1, t, p, m.data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr);
  return mu;
}

TEST_F(Mixing, OxygenPotentialMatchesTheRedoxSplit) {
  struct Case {
    double t, p, logfO2;
  };
  for (const Case& c : {Case{1473.15, 1.0, -8.0}, Case{1673.15, 10000.0, -5.5}, Case{1873.15, 60000.0, -2.0}}) {
    const std::vector<double> m = oxidisedBasalt(c.t, c.p, c.logfO2);
    // Recovers the imposed fugacity from mu = RT ln(10) log fO2. The first case gives roughly
    // 8.314 * 1473.15 * 2.3026 * -8, about -225600.
    EXPECT_NEAR(muO2At(m, c.t, c.p), kGasConstant * c.t * std::log(10.0) * c.logfO2, 1e-8 * kGasConstant * c.t * 10);
  }
}

TEST_F(Mixing, OxygenPotentialDerivativesAgreeWithDifferences) {
  const double t = 1473.15, p = 2000.0;
  std::vector<double> m = oxidisedBasalt(t, p, -7.0);
  // Makes every component present, so that the downward steps of 1e-7 below cannot produce a
  // negative amount.
  for (double& v : m) v += 0.001;
  std::vector<double> dm(kNlc), d2mT(kNlc), d2mP(kNlc, 5);
  Rows d2m(kNlc, kNlc);
  double mu = 0, muT = 0, muP = 0, muTT = 0, muTP = 0, muPP = 0;
  // The bits follow the pointer order here too, but that order differs from vmixLiq_v34: 4 and 8
  // are the T and P derivatives, and the second mole derivatives are bit 16.
  muO2Liq_v34(1023, t, p, m.data(), &mu, dm.data(), &muT, &muP, d2m.p(), d2mT.data(), d2mP.data(), &muTT, &muTP,
              &muPP);
  EXPECT_EQ(mu, muO2At(m, t, p));
  auto gradAt = [](const std::vector<double>& mm, double tt, double pp) {
    std::vector<double> d(kNlc);
    muO2Liq_v34(2, tt, pp, mm.data(), nullptr, d.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
    return d;
  };
  for (int j = 0; j < kNlc; ++j) {
    const double h = 1e-7;
    std::vector<double> up = m, dn = m;
    up[j] += h;
    dn[j] -= h;
    EXPECT_TRUE(agrees(dm[j], (muO2At(up, t, p) - muO2At(dn, t, p)) / (2 * h), 1e-6, 1e-2)) << j;
    const std::vector<double> gu = gradAt(up, t, p), gd = gradAt(dn, t, p);
    for (int k = 0; k < kNlc; ++k)
      EXPECT_TRUE(agrees(d2m[k][j], (gu[k] - gd[k]) / (2 * h), 1e-5, 1.0)) << k << "," << j;
    const std::vector<double> gtu = gradAt(m, t + 1e-3, p), gtd = gradAt(m, t - 1e-3, p);
    EXPECT_TRUE(agrees(d2mT[j], (gtu[j] - gtd[j]) / 2e-3, 1e-6, 1e-4)) << j;
    const std::vector<double> gpu = gradAt(m, t, p + 1), gpd = gradAt(m, t, p - 1);
    EXPECT_TRUE(agrees(d2mP[j], (gpu[j] - gpd[j]) / 2, 1e-6, 1e-6)) << j;
  }
  const double dT = 1e-3, dP = 1e-1;
  EXPECT_TRUE(agrees(muT, (muO2At(m, t + dT, p) - muO2At(m, t - dT, p)) / (2 * dT), 1e-7, 1e-6));
  EXPECT_TRUE(agrees(muP, (muO2At(m, t, p + dP) - muO2At(m, t, p - dP)) / (2 * dP), 1e-7, 1e-7));
  // The mask also chooses which pointer slot receives v, so it works for 4 and 8 only; with
  // another mask both slots would be null.
  auto scalarAt = [&m](int mask, double tt, double pp) {
    double v = 0;
    double* out = &v;
    muO2Liq_v34(mask, tt, pp, m.data(), nullptr, nullptr, mask == 4 ? out : nullptr, mask == 8 ? out : nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return v;
  };
  EXPECT_TRUE(agrees(muTT, (scalarAt(4, t + dT, p) - scalarAt(4, t - dT, p)) / (2 * dT), 1e-6, 1e-8));
  EXPECT_TRUE(agrees(muTP, (scalarAt(4, t, p + dP) - scalarAt(4, t, p - dP)) / (2 * dP), 1e-6, 1e-8));
  EXPECT_TRUE(agrees(muPP, (scalarAt(8, t, p + dP) - scalarAt(8, t, p - dP)) / (2 * dP), 1e-6, 1e-10));
  // The closed form contains T but neither moles nor pressure. Its 1/T shape is what a T ln T term
  // leaves after two differentiations.
  EXPECT_DOUBLE_EQ(muTT, -3.364 * kGasConstant / (0.196 * t));
  for (double v : d2mP) EXPECT_EQ(v, 0.0);

  double only = 0;
  // Evaluated alone at a very different T and P, because the second pressure derivative is
  // expected to be a constant.
  muO2Liq_v34(512, 900.0, 123.0, m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, &only);
  EXPECT_DOUBLE_EQ(only, -7.7e-7 * kGasConstant / 0.196);
}

TEST_F(Mixing, OxygenPotentialWithoutFerricIronIsZeroAndFlagged) {
  std::vector<double> m(kNlc, 0.0);
  m[0] = 0.6;
  m[5] = 0.2;  // ferrous component only
  double mu = 5, muT = 5;
  std::vector<double> dm(kNlc, 5);
  Rows d2m(kNlc, kNlc, 5);
  liqERRstate = 0;
  // With no ferric component the ferric to ferrous ratio is zero and its logarithm undefined. Each
  // requested output starts at 5 and must come back as 0, with the reason left in the error state.
  muO2Liq_v34(1 | 2 | 4 | 16, 1473.15, 1.0, m.data(), &mu, dm.data(), &muT, nullptr, d2m.p(), nullptr, nullptr,
              nullptr, nullptr, nullptr);
  EXPECT_EQ(mu, 0.0);
  EXPECT_EQ(muT, 0.0);
  for (double v : dm) EXPECT_EQ(v, 0.0);
  for (double v : d2m.data) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(liqERRstate, LIQ_ERR_REDOX_UNDEFINED);
}

// ---------------------------------------------------------------------------
// Water chemical potential

TEST_F(Mixing, WaterPotentialAndItsMoleDerivatives) {
  std::vector<double> m = test::basaltMoles();
  for (double& v : m) v += 0.002;
  std::vector<double> r(kNr), a(kNlc), mu(kNlc);
  conLiq_v34(2, 4, 0, 0, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  actLiq_v34(2, kT, kP, r.data(), nullptr, mu.data(), nullptr);
  double muW = 0;
  std::vector<double> dm(kNlc);
  Rows d2m(kNlc, kNlc);
  muH2OLiq(1 | 2 | 16, kT, kP, m.data(), &muW, dm.data(), nullptr, nullptr, d2m.p(), nullptr, nullptr, nullptr,
           nullptr, nullptr);
  EXPECT_EQ(liqERRstate, 0);
  // The potential obtained from moles must match the one actLiq_v34 gives for the same liquid
  // expressed in r.
  EXPECT_DOUBLE_EQ(muW, mu[18]);
  auto muAt = [](const std::vector<double>& mm) {
    double v = 0;
    muH2OLiq(1, kT, kP, mm.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr);
    return v;
  };
  auto gradAt = [](const std::vector<double>& mm) {
    std::vector<double> d(kNlc);
    muH2OLiq(2, kT, kP, mm.data(), nullptr, d.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr);
    return d;
  };
  for (int j = 0; j < kNlc; ++j) {
    const double h = 1e-7;
    std::vector<double> up = m, dn = m;
    up[j] += h;
    dn[j] -= h;
    EXPECT_TRUE(agrees(dm[j], (muAt(up) - muAt(dn)) / (2 * h), 1e-6, 1e-2)) << j;
    const std::vector<double> gu = gradAt(up), gd = gradAt(dn);
    for (int k = 0; k < kNlc; ++k) {
      EXPECT_TRUE(agrees(d2m[k][j], (gu[k] - gd[k]) / (2 * h), 1e-5, 5.0)) << k << "," << j;
      EXPECT_NEAR(d2m[k][j], d2m[j][k], 1e-9 * std::fabs(d2m[k][j]));
    }
  }
  // Bits it does not serve leave their outputs alone.
  double sentinel = 5;
  // One variable serves as both targets, since neither the T nor the P derivative may be written.
  muH2OLiq(4 | 8, kT, kP, m.data(), nullptr, nullptr, &sentinel, &sentinel, nullptr, nullptr, nullptr, nullptr,
           nullptr, nullptr);
  EXPECT_EQ(sentinel, 5);
}

TEST_F(Mixing, WaterPotentialOfADryLiquidRefusesItsDerivatives) {
  std::vector<double> m = test::basaltMoles();
  // Without water the slope of ln x_18 is infinite, so the potential and its derivatives are
  // expected as zeros together with the domain error.
  m[18] = 0.0;
  double mu = 5;
  std::vector<double> dm(kNlc, 5);
  Rows d2m(kNlc, kNlc, 5);
  muH2OLiq(1 | 2 | 16, kT, kP, m.data(), &mu, dm.data(), nullptr, nullptr, d2m.p(), nullptr, nullptr, nullptr,
           nullptr, nullptr);
  EXPECT_EQ(mu, 0.0);
  for (double v : dm) EXPECT_EQ(v, 0.0);
  for (double v : d2m.data) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(liqERRstate, LIQ_ERR_OUTSIDE_DOMAIN);
}

// ---------------------------------------------------------------------------
// Viscosity

double viscosityAt(const std::vector<double>& r, double t) {
  double v = 0;
  visLiq_v34(1, t, 1.0, r.data(), &v);
  return v;
}

TEST_F(Mixing, ViscosityValues) {
  std::vector<double> silica(kNr, 0.0);
  // The result is a base-10 logarithm: -6.4 / ln 10 is about -2.78. Pure silica must give it at
  // both temperatures, so its value carries no T dependence here.
  for (double t : {1273.15, 1873.15}) EXPECT_DOUBLE_EQ(viscosityAt(silica, t), -6.4 / std::log(10.0));

  // Oxide fractions X_Si = X_MgO = 0.5 from the silica and forsterite components.
  const double siPerComponent0 = liquid[0].oxStoich[0];
  std::vector<double> r(kNr, 0.0);
  // With s SiO2 per unit of component 0 and a fraction y of Mg2SiO4, SiO2 is s (1 - y) + y and MgO
  // is 2y. They are equal when y = s / (1 + s). For s = 1, y is 0.5 and both amounts are 1.
  r[6] = siPerComponent0 / (1.0 + siPerComponent0);  // component 7: Mg2SiO4
  EXPECT_NEAR(viscosityAt(r, 1473.15), 1.12478, 5e-6);

  std::vector<double> m = test::basaltMoles();
  std::vector<double> basalt(kNr);
  conLiq_v34(2, 4, 0, 0, nullptr, m.data(), basalt.data(), nullptr, nullptr, nullptr, nullptr);
  // Checks only the direction: the same basalt must be more viscous at the lower temperature.
  EXPECT_GT(viscosityAt(basalt, 1373.15), viscosityAt(basalt, 1573.15));

  double untouched = 42;
  visLiq_v34(0, 1473.15, 1.0, basalt.data(), &untouched);
  EXPECT_EQ(untouched, 42);
}

}  // namespace
}  // namespace orv
