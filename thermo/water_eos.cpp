// Pure-water equations of state: the Haar-Gallagher-Kell (1984) Helmholtz
// function solved for density, and the Delany-Helgeson (1978) Gibbs
// polynomial for pressures above 10 kbar.
#include "thermo/water_eos.h"

#include <cfloat>
#include <cmath>

#include "core/tables.h"
#include "thermo/jet.h"

namespace orv {
namespace {

using jet::Jet;

// Haar, Gallagher and Kell (1984), NBS/NRC Steam Tables (Hemisphere): the
// published coefficient arrays, as recorded in the project's reference data
// shared/data/water-fluid-eos.md. Units of the formulation: rho g/cm3, p bar,
// energies bar cm3/g (the g_i are 10 times the literature's J/g values).
constexpr double gi[40] = {
    -5306.2968529023,  22744.901424408,   7877.9333020687,   -698.30527374994,
    178638.32875422,   -395147.31563338,  338038.84280753,   -138550.50202703,
    -2563743.661326,   4821257.5981415,   -3418301.696966,   1222315.6417448,
    11797433.655832,   -21734810.110373,  10829952.16862,    -2544199.8064049,
    -31377774.947767,  52911910.757704,   -13802577.177877,  -2510991.4369001,
    46561826.115608,   -72752773.275387,  4177424.6148294,   14016358.244614,
    -31555231.392127,  47929666.384584,   4091266.4781209,   -13626369.388386,
    6962522.0862664,   -10834900.096447,  -2272282.7401688,  3836548.600066,
    68833.257944332,   217572.45522644,   -26627.94482977,   -707304.18082074,
    // The four additional terms: the literature's -0.225, -1.68, 0.055, -93.0 J/g.
    -2.25,             -16.8,             0.55,              -930.0};
constexpr int ki[40] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
                        6, 6, 6, 6, 7, 7, 7, 7, 9, 9, 9, 9, 3, 3, 1, 5, 2, 2, 2, 4};
constexpr int li[40] = {1, 2, 4, 6, 1, 2, 4, 6, 1, 2, 4, 6, 1, 2, 4, 6, 1, 2, 4, 6,
                        1, 2, 4, 6, 1, 2, 4, 6, 1, 2, 4, 6, 0, 3, 3, 3, 0, 2, 0, 0};
constexpr double rhoi[4] = {0.319, 0.31, 0.31, 1.55};        // g/cm3, terms 37..40
constexpr double ttti[4] = {640.0, 640.0, 641.6, 270.0};     // K
constexpr double alpi[4] = {34.0, 40.0, 30.0, 1050.0};
constexpr double beti[4] = {20000.0, 20000.0, 40000.0, 25.0};
// Ideal-gas function of T/100.
constexpr double ci[18] = {19.730271018,    20.9662681977,    -0.483429455355,
                           6.05743189245,   22.56023885,      -9.87532442,
                           -4.3135538513,   0.458155781,      -0.047754901883,
                           0.0041238460633, -0.00027929052852, 1.4481695261e-05,
                           -5.6473658748e-07, 1.6200446e-08,  -3.303822796e-10,
                           4.51916067368e-12, -3.70734122708e-14, 1.37546068238e-16};
// Base function: co-volume b(T) and second virial B(T) in cm3/g, of tau = T/647.073.
constexpr double kTz = 647.073;
constexpr double kRw = 4.6152;      // bar cm3/(g K)
constexpr double kMolarMass = 18.0152;
constexpr double kP0 = 1.01325;     // bar
constexpr double kAlpha = 11.0;
constexpr double kBeta = 133.0 / 3.0;
constexpr double kGamma = 3.5;

constexpr double kEnergyToJ = kMolarMass / 10.0;  // bar cm3/g -> J/mol

constexpr double kRhoMax = 1.9;
constexpr double kRhoMin = 1e-8;

// Value with first and second derivatives in one variable: the density
// iteration needs only p and dp/drho at fixed temperature.
struct Dual2 {
  double v = 0.0, d = 0.0, dd = 0.0;
  Dual2() = default;
  Dual2(double x) : v(x) {}  // NOLINT: constants mix freely
  Dual2(double x, double dx, double ddx) : v(x), d(dx), dd(ddx) {}
};
Dual2 operator+(const Dual2& a, const Dual2& b) { return {a.v + b.v, a.d + b.d, a.dd + b.dd}; }
Dual2 operator-(const Dual2& a, const Dual2& b) { return {a.v - b.v, a.d - b.d, a.dd - b.dd}; }
Dual2 operator-(const Dual2& a) { return {-a.v, -a.d, -a.dd}; }
Dual2 operator*(const Dual2& a, const Dual2& b) {
  return {a.v * b.v, a.v * b.d + a.d * b.v, a.v * b.dd + 2.0 * a.d * b.d + a.dd * b.v};
}
Dual2 operator/(const Dual2& a, const Dual2& b) {
  const double i = 1.0 / b.v;
  const Dual2 r{i, -i * i * b.d, 2.0 * i * i * i * b.d * b.d - i * i * b.dd};
  return a * r;
}
Dual2 exp(const Dual2& a) {
  const double e = std::exp(a.v);
  return {e, e * a.d, e * (a.dd + a.d * a.d)};
}
Dual2 log(const Dual2& a) { return {std::log(a.v), a.d / a.v, a.dd / a.v - a.d * a.d / (a.v * a.v)}; }

template <class N>
N ipow(const N& x, int n) {
  N r(1.0);
  for (int i = 0; i < n; ++i) r = r * x;
  return r;
}

// Helmholtz energy A(rho, T) in bar cm3/g: base + residual + ideal gas.
template <class N>
N helmholtzOf(const N& rho, const N& temp) {
  const N tau = temp / N(kTz);
  const N invTau = N(1.0) / tau;
  N invTauPow[7];
  invTauPow[0] = N(1.0);
  for (int i = 1; i < 7; ++i) invTauPow[i] = invTauPow[i - 1] * invTau;

  const N b = N(-0.3540782) * log(tau) + N(0.7478629) + N(0.007159876) * invTauPow[3] -
              N(0.003528426) * invTauPow[5];
  const N bigB = N(1.1278334) - N(0.5944001) * invTauPow[1] - N(5.010996) * invTauPow[2] +
                 N(0.63684256) * invTauPow[4];
  const N y = b * rho / N(4.0);
  const N oneMinusY = N(1.0) - y;
  const N rt = N(kRw) * temp;
  const N base = rt * (-log(oneMinusY) - N(kBeta - 1.0) / oneMinusY +
                       N(kAlpha + kBeta + 1.0) / (N(2.0) * oneMinusY * oneMinusY) +
                       N(4.0) * y * (bigB / b - N(kGamma)) - N((kAlpha - kBeta + 3.0) / 2.0) +
                       log(rho * rt / N(kP0)));

  const N q = N(1.0) - exp(-rho);
  N qPow[10];
  qPow[0] = N(1.0);
  for (int i = 1; i < 10; ++i) qPow[i] = qPow[i - 1] * q;
  N residual(0.0);
  for (int i = 0; i < 36; ++i)
    residual = residual + N(gi[i] / ki[i]) * (invTauPow[li[i]] * qPow[ki[i]]);
  for (int i = 36; i < 40; ++i) {
    const int j = i - 36;
    const N delta = rho / N(rhoi[j]) - N(1.0);
    const N taui = temp / N(ttti[j]) - N(1.0);
    residual = residual + N(gi[i]) * ipow(delta, li[i]) *
                              exp(-N(alpi[j]) * ipow(delta, ki[i]) - N(beti[j]) * taui * taui);
  }

  const N tr = temp / N(100.0);
  N sum = N(1.0) + (N(ci[0]) / tr + N(ci[1])) * log(tr);
  const N invTr = N(1.0) / tr;
  for (int i = 3; i <= 18; ++i) {
    const int e = i - 6;
    sum = sum + N(ci[i - 1]) * (e >= 0 ? ipow(tr, e) : ipow(invTr, -e));
  }
  const N ideal = -rt * sum;
  return base + residual + ideal;
}

// All derivatives to third order; the jet's second variable (its P slot)
// carries the density.
Jet helmholtz(double rho, double t) { return helmholtzOf(jet::variableP(rho), jet::variableT(t)); }

// Pressure (bar) and its density derivative.
struct PressureState {
  double p, dpdrho;
};
PressureState pressureAt(double rho, double t) {
  const Dual2 a = helmholtzOf(Dual2(rho, 1.0, 0.0), Dual2(t));
  return {rho * rho * a.d, 2.0 * rho * a.d + rho * rho * a.dd};
}

// Vapour-pressure estimate (bar), used only to pick the root.
double vapourPressureEstimate(double t) {
  if (t <= 314.0) return std::exp(6.3573118 - 8858.843 / t + 607.56335 / std::pow(t, 0.6));
  if (t <= 647.25) {
    const double v = t / 647.25;
    const double w = 1.0 - v;
    return 220.93 * std::exp((-7.8889166 * w + 2.5514255 * std::pow(w, 1.5) - 6.716169 * w * w +
                              33.239495 * std::pow(w, 2.5) - 105.38479 * w * w * w +
                              174.35319 * std::pow(w, 3.5) - 148.39348 * std::pow(w, 4) +
                              48.631602 * std::pow(w, 4.5)) /
                             v);
  }
  return 220.55;
}

// Starting molar volume from the modified Redlich-Kwong cubic (cm3/mol).
double redlichKwongVolume(double p, double t, bool vapour) {
  const double r = 83.1441;
  const double b = 14.28062 + 0.0006092237 * t;
  const double a = 1.279186e8 - 22414.15 * t;
  const double rtp = r * t / p;
  const double aps = a / (p * std::sqrt(t));
  // V^3 + c2 V^2 + c1 V + c0 = 0
  const double c2 = -rtp;
  const double c1 = -(b * b + b * rtp - aps);
  const double c0 = -aps * b;
  const double q = (3.0 * c1 - c2 * c2) / 9.0;
  const double rr = (9.0 * c2 * c1 - 27.0 * c0 - 2.0 * c2 * c2 * c2) / 54.0;
  const double disc = q * q * q + rr * rr;
  if (disc > 0.0) {
    const double sq = std::sqrt(disc);
    return std::cbrt(rr + sq) + std::cbrt(rr - sq) - c2 / 3.0;
  }
  // Three real roots (q <= 0 here).
  const double mq = std::sqrt(-q);
  const double arg = (mq > 0.0) ? std::fmax(-1.0, std::fmin(1.0, rr / (mq * mq * mq))) : 0.0;
  const double theta = std::acos(arg);
  const double pi = 3.14159265358979323846;
  double roots[3];
  for (int k = 0; k < 3; ++k)
    roots[k] = 2.0 * mq * std::cos((theta + 2.0 * pi * k) / 3.0) - c2 / 3.0;
  double lo = roots[0], hi = roots[0];
  for (double x : roots) {
    lo = std::fmin(lo, x);
    hi = std::fmax(hi, x);
  }
  return vapour ? hi : lo;
}

bool acceptable(double rho, const PressureState& s, double p) {
  // The pressure of a dense liquid carries rounding noise far above 1 ulp of
  // p (large cancelling terms), so judge the root by the density error.
  return std::isfinite(rho) && rho > 0.0 && rho < kRhoMax && std::isfinite(s.p) &&
         s.dpdrho > 0.0 && std::fabs(p - s.p) <= 1e-10 * rho * s.dpdrho;
}

// Safeguarded search on the branch the iteration was meant to find: bracket
// the root by walking from the dilute end (vapour) or the dense end (liquid)
// while the pressure rises with density, then bisect. Returns the density, or
// a negative value when no stable root lies on that branch.
double bracketedDensity(double p, double t, bool vapour) {
  double lo, hi;
  if (vapour) {
    lo = std::fmin(kRhoMin, 1e-3 * p / (kRw * t));  // far below the ideal-gas density
    PressureState s = pressureAt(lo, t);
    if (!(s.p < p)) return -1.0;
    hi = lo;
    for (;;) {
      const double next = std::fmin(hi * 1.25, kRhoMax);
      const PressureState sn = pressureAt(next, t);
      if (!(sn.dpdrho > 0.0) || !std::isfinite(sn.p)) return -1.0;
      if (sn.p >= p) {
        lo = hi;
        hi = next;
        break;
      }
      if (next >= kRhoMax) return -1.0;
      hi = next;
    }
  } else {
    hi = kRhoMax;
    PressureState s = pressureAt(hi, t);
    if (!(s.p > p) || !(s.dpdrho > 0.0)) return -1.0;
    lo = hi;
    for (;;) {
      const double next = lo - 0.01;
      if (next <= kRhoMin) return -1.0;
      const PressureState sn = pressureAt(next, t);
      if (!(sn.dpdrho > 0.0) || !std::isfinite(sn.p)) return -1.0;
      if (sn.p <= p) {
        hi = lo;
        lo = next;
        break;
      }
      lo = next;
    }
  }
  for (int i = 0; i < 200 && hi - lo > 4.0 * DBL_EPSILON * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (pressureAt(mid, t).p < p)
      lo = mid;
    else
      hi = mid;
  }
  return 0.5 * (lo + hi);
}

struct WaterShift {
  double g, h;
};
WaterShift modeShift() {
  if (calculationMode >= 0 && calculationMode <= 4 && calculationMode != CALC_MODE_VUXORA)
    return {-251719.75828986, -251730.06769356003};
  return {-182174.76029986, -251730.10769356};
}

}  // namespace

int whaar(double* g, double* h, double* s, double* cp, double* dcpdt, double* v, double p,
          double t, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
          double* d2vdp2) {
  *g = *h = *s = *cp = *dcpdt = *v = *dvdt = *dvdp = *d2vdt2 = *d2vdtdp = *d2vdp2 = 0.0;
  if (!(t > 0.0) || !(p > 0.0) || !std::isfinite(t) || !std::isfinite(p)) return 0;

  const double ps = vapourPressureEstimate(t);
  const bool vapour = ps > p;
  const double v0 = redlichKwongVolume(p, t, vapour);
  double rho = (v0 > 0.0) ? kMolarMass / v0 : kRhoMax;

  PressureState st{0.0, 0.0};
  for (int pass = 0; pass < 100; ++pass) {
    if (rho <= 0.0) rho = kRhoMin;
    if (rho > kRhoMax) rho = kRhoMax;
    st = pressureAt(rho, t);
    double next;
    if (st.dpdrho <= 0.0) {
      next = rho * ((ps >= p) ? 0.95 : 1.05);
    } else {
      double step = (p - st.p) / std::fmax(st.dpdrho, 0.01);
      if (step > 0.1) step = 0.1;
      if (step < -0.1) step = -0.1;
      next = rho + step;
    }
    const bool done = std::fabs(1.0 - st.p / p) <= 10.0 * DBL_EPSILON &&
                      std::fabs(1.0 - next / rho) <= 10.0 * DBL_EPSILON;
    rho = next;
    if (done) break;
  }
  if (rho <= 0.0) rho = kRhoMin;
  if (rho > kRhoMax) rho = kRhoMax;
  st = pressureAt(rho, t);

  // The iteration may stop in the mechanically unstable region, at a clamp or
  // short of the root; such a density is no state of water.
  int ok = 1;
  if (!acceptable(rho, st, p)) {
    const double repaired = bracketedDensity(p, t, vapour);
    if (repaired > 0.0 && acceptable(repaired, pressureAt(repaired, t), p)) {
      rho = repaired;
    } else {
      ok = 0;
    }
  }

  const Jet a = helmholtz(rho, t);
  const double aT = a.dT(), aR = a.dP(), aTT = a.dTT(), aTR = a.dTP(), aRR = a.dPP();
  const double aTTT = a.dTTT(), aTTR = a.dTTP(), aTRR = a.dTPP(), aRRR = a.dPPP();
  const double r2 = rho * rho;
  const double pR = 2.0 * rho * aR + r2 * aRR;
  const double pT = r2 * aTR;
  const double pRR = 2.0 * aR + 4.0 * rho * aRR + r2 * aRRR;
  const double pTR = 2.0 * rho * aTR + r2 * aTRR;
  const double pTT = r2 * aTTR;

  // With the requested pressure G is stationary in rho, so the last digits of
  // the root do not reach it.
  const double gg = a.value() + p / rho;
  const double ss = -aT;
  const double hh = gg + t * ss;

  // Density as a function of (T, P) and its derivatives.
  const double rhoP = 1.0 / pR;
  const double rhoT = -pT / pR;
  const double rhoPP = -pRR / (pR * pR * pR);
  const double rhoTP = (-pTR / pR + pT * pRR / (pR * pR)) / pR;
  const double rhoTT = -(pTT + pTR * rhoT) / pR + pT * (pTR + pRR * rhoT) / (pR * pR);

  const double cv = -t * aTT;
  const double cpp = cv + t * pT * pT / (r2 * pR);
  const double cpT = -aTT - t * aTTT + pT * pT / (r2 * pR) +
                     t * (2.0 * pT * pTT / (r2 * pR) - pT * pT * pTR / (r2 * pR * pR));
  const double cpR = -t * aTTR + t * (2.0 * pT * pTR / (r2 * pR) - 2.0 * pT * pT / (r2 * rho * pR) -
                                      pT * pT * pRR / (r2 * pR * pR));
  const double dcp = cpT + rhoT * cpR;

  const double r3 = r2 * rho;
  const double vv = 1.0 / rho;
  const double vT = -rhoT / r2;
  const double vP = -rhoP / r2;
  const double vTT = -rhoTT / r2 + 2.0 * rhoT * rhoT / r3;
  const double vTP = -rhoTP / r2 + 2.0 * rhoT * rhoP / r3;
  const double vPP = -rhoPP / r2 + 2.0 * rhoP * rhoP / r3;

  const WaterShift shift = modeShift();
  *g = gg * kEnergyToJ + shift.g;
  *h = hh * kEnergyToJ + shift.h;
  *s = ss * kEnergyToJ;
  *cp = cpp * kEnergyToJ;
  *dcpdt = dcp * kEnergyToJ;
  *v = vv * kMolarMass;
  *dvdt = vT * kMolarMass;
  *dvdp = vP * kMolarMass;
  *d2vdt2 = vTT * kMolarMass;
  *d2vdtdp = vTP * kMolarMass;
  *d2vdp2 = vPP * kMolarMass;
  return ok;
}

namespace {

// Delany and Helgeson (1978): G = Σ a(i, j) t^i P^j, cal/mol, t in °C, P in bar.
constexpr double dh78[5][5] = {
    {-56130.073, 0.38101798, -2.1167697e-06, 2.0266445e-11, -8.3225572e-17},
    {-15.285559, 0.0001375239, -1.5586868e-09, 6.6329577e-15, 0.0},
    {-0.026092451, 3.5988857e-08, -2.7916588e-14, 0.0, 0.0},
    {1.7140501e-05, -1.6860893e-11, 0.0, 0.0, 0.0},
    {-6.0126987e-09, 0.0, 0.0, 0.0, 0.0}};

// d^(dt+dp) G / dt^dt dP^dp at (tc, p).
double dh78Derivative(double tc, double p, int dt, int dp) {
  double sum = 0.0;
  for (int i = dt; i < 5; ++i) {
    for (int j = dp; j + i < 5; ++j) {
      if (dh78[i][j] == 0.0) continue;
      double fi = 1.0, fj = 1.0;
      for (int k = 0; k < dt; ++k) fi *= i - k;
      for (int k = 0; k < dp; ++k) fj *= j - k;
      sum += dh78[i][j] * fi * fj * std::pow(tc, i - dt) * std::pow(p, j - dp);
    }
  }
  return sum;
}

}  // namespace

void wdh78(double* dg, double* dh, double* ds, double* dcp, double* ddcpdt, double* v, double p,
           double t, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
           double* d2vdp2) {
  constexpr double kCal = 4.184;
  constexpr double kCalPerBarToCm3 = 41.84;
  constexpr double kPref = 10000.0;
  const double tc = t - 273.15;
  auto diff = [&](int i) { return dh78Derivative(tc, p, i, 0) - dh78Derivative(tc, kPref, i, 0); };
  const double g0 = diff(0), g1 = diff(1), g2 = diff(2), g3 = diff(3);
  *dg = g0 * kCal;
  *ds = -g1 * kCal;
  *dh = *dg + t * *ds;
  *dcp = -t * g2 * kCal;
  *ddcpdt = (-g2 - t * g3) * kCal;
  *v = dh78Derivative(tc, p, 0, 1) * kCalPerBarToCm3;
  *dvdt = dh78Derivative(tc, p, 1, 1) * kCalPerBarToCm3;
  *dvdp = dh78Derivative(tc, p, 0, 2) * kCalPerBarToCm3;
  *d2vdt2 = dh78Derivative(tc, p, 2, 1) * kCalPerBarToCm3;
  *d2vdtdp = dh78Derivative(tc, p, 1, 2) * kCalPerBarToCm3;
  *d2vdp2 = dh78Derivative(tc, p, 0, 3) * kCalPerBarToCm3;
}

const char* water_ver() { return "water_eos.cpp: Haar-Gallagher-Kell and Delany-Helgeson water, rev 1"; }

}  // namespace orv
