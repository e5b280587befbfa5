// H2O-CO2 fluid after Pitzer and Sterner (1994): density from the pressure
// equation, properties from the Helmholtz energy (residual plus ideal gas).
#include "thermo/pitzer_sterner.h"

#include <cmath>
#include <cstdio>

#include "thermo/jet.h"

namespace orv {
namespace {

using jet::Jet;

constexpr double kTiny = 2.220446049250313e-15;  // 10 DBL_EPSILON, mol/cm3
constexpr int kMaxNewton = 100;

// Pitzer, K. S. and Sterner, S. M. (1994), J. Chem. Phys. 101, 3111-3116,
// table of the coefficients of c_i(T) = c_i1 T^-4 + c_i2 T^-2 + c_i3 T^-1 +
// c_i4 + c_i5 T + c_i6 T^2 (rows i = 1..10), as recorded in the project's
// reference data shared/data/water-fluid-eos.md.
constexpr double kCoefH2O[10][6] = {
    {0.0, 0.0, 2.4657688e+05, 5.1359951e+01, 0.0, 0.0},
    {0.0, 0.0, 5.8638965e-01, -2.8646939e-03, 3.1375577e-05, 0.0},
    {0.0, 0.0, -6.2783840e+00, 1.4791599e-02, 3.5779579e-04, 1.5432925e-08},
    {0.0, 0.0, 0.0, -4.2719875e-01, -1.6325155e-05, 0.0},
    {0.0, 0.0, 5.6654978e+03, -1.6580167e+01, 7.6560762e-02, 0.0},
    {0.0, 0.0, 0.0, 1.0917883e-01, 0.0, 0.0},
    {3.8878656e+12, -1.3494878e+08, 3.0916564e+05, 7.5591105e+00, 0.0, 0.0},
    {0.0, 0.0, -6.5537898e+04, 1.8810675e+02, 0.0, 0.0},
    {-1.4182435e+13, 1.8165390e+08, -1.9769068e+05, -2.3530318e+01, 0.0, 0.0},
    {0.0, 0.0, 9.2093375e+04, 1.2246777e+02, 0.0, 0.0}};
constexpr double kCoefCO2[10][6] = {
    {0.0, 0.0, 1.8261340e+06, 7.9224365e+01, 0.0, 0.0},
    {0.0, 0.0, 0.0, 6.6560660e-05, 5.7152798e-06, 3.0222363e-10},
    {0.0, 0.0, 0.0, 5.9957845e-03, 7.1669631e-05, 6.2416103e-09},
    {0.0, 0.0, -1.3270279e+00, -1.5210731e-01, 5.3654244e-04, -7.1115142e-08},
    {0.0, 0.0, 1.2456776e-01, 4.9045367e+00, 9.8220560e-03, 5.5962121e-06},
    {0.0, 0.0, 0.0, 7.5522299e-01, 0.0, 0.0},
    {-3.9344644e+11, 9.0918237e+07, 4.2776716e+05, -2.2347856e+01, 0.0, 0.0},
    {0.0, 0.0, 4.0282608e+02, 1.1971627e+02, 0.0, 0.0},
    {0.0, 2.2995650e+07, -7.8971817e+04, -6.3376456e+01, 0.0, 0.0},
    {0.0, 0.0, 9.5029765e+04, 1.8038071e+01, 0.0, 0.0}};

// Reference shifts (J/mol, J/(mol K)) onto the program's scale, per mole of
// each species.
constexpr double kShiftG[2] = {-182044.1983503051, 109.0};
constexpr double kShiftH[2] = {-251246.96281231262, -62775.0};
constexpr double kShiftS[2] = {1.1474170489360063, -0.021000000000015007};

// The ten mixture coefficients as functions of T (jets in the T slot).
struct Coefficients {
  Jet c[10];
};
Coefficients coefficientsAt(const double* x, double t) {
  const Jet tj = jet::variableT(t);
  const Jet inv = 1.0 / tj;
  const Jet inv2 = inv * inv;
  const Jet powers[6] = {inv2 * inv2, inv2, inv, Jet(1.0), tj, tj * tj};
  Coefficients r;
  for (int i = 0; i < 10; ++i) {
    Jet ci(0.0);
    for (int k = 0; k < 6; ++k) {
      const double mixed = x[0] * kCoefH2O[i][k] + x[1] * kCoefCO2[i][k];
      if (mixed != 0.0) ci = ci + powers[k] * mixed;
    }
    r.c[i] = ci;
  }
  return r;
}

// Pressure of the equation of state at (T, rho); rho may carry (T, P) slots.
Jet pressureOf(const Coefficients& k, const Jet& rho, const Jet& tj) {
  const Jet* c = k.c;
  const Jet r2 = rho * rho;
  const Jet den = c[1] + rho * (c[2] + rho * (c[3] + rho * (c[4] + rho * c[5])));
  const Jet num = c[2] + rho * (2.0 * c[3] + rho * (3.0 * c[4] + rho * 4.0 * c[5]));
  return kPitzerSternerGasConstant * tj *
         (rho + c[0] * r2 - r2 * num / (den * den) + c[6] * r2 * jet::exp(-c[7] * rho) +
          c[8] * r2 * jet::exp(-c[9] * rho));
}

// Residual Helmholtz energy (bar cm3/mol).
Jet residualHelmholtz(const Coefficients& k, const Jet& rho, const Jet& tj) {
  const Jet* c = k.c;
  const Jet den = c[1] + rho * (c[2] + rho * (c[3] + rho * (c[4] + rho * c[5])));
  return kPitzerSternerGasConstant * tj *
         (c[0] * rho + 1.0 / den - 1.0 / c[1] - (c[6] / c[7]) * (jet::exp(-c[7] * rho) - 1.0) -
          (c[8] / c[9]) * (jet::exp(-c[9] * rho) - 1.0));
}

// Scalar pressure and its density slope at fixed T.
struct PressureState {
  double p = 0.0, dpdrho = 0.0;
};
PressureState pressureAt(const double* x, double rho, double t) {
  // The jet's T slot carries the density here; T is a constant.
  Coefficients k;
  const Coefficients full = coefficientsAt(x, t);
  for (int i = 0; i < 10; ++i) k.c[i] = Jet(full.c[i].value());
  const Jet pj = pressureOf(k, jet::variableT(rho), Jet(t));
  return {pj.value(), pj.dT()};
}

// Largest real root of the modified Redlich-Kwong cubic for Z.
double redlichKwongZ(const double* x, double t, double p) {
  const double tc = t - 273.15;
  const double xh = x[0], xc = x[1];
  const double b = 14.6 * xh + 29.7 * xc;
  const double aH2O = (111.3057 + 50.70033 * std::exp(-0.00982646 * tc)) * 1e6;
  const double aCO2 = (73.03 - 0.0714 * tc + 2.157e-5 * tc * tc) * 1e6;
  const double a0H2O =
      std::exp(4.881243 + 0.001823047 * tc - 1.712269e-5 * tc * tc + 6.479419e-8 * tc * tc * tc) *
      1e6;
  const double kEq = std::exp(-11.071 + 5953.0 / t - 2746000.0 / (t * t) + 4.646e8 / (t * t * t));
  const double a = xh * xh * aH2O + xc * xc * aCO2 +
                   2.0 * xh * xc * (std::sqrt(a0H2O * 4.6e7) + 6732.2025 * std::pow(t, 2.5) * kEq);
  const double rm = 82.05;
  const double bb = b * p / (rm * t);
  double u = a / (b * rm * std::pow(t, 1.5));
  if (!(u > 0.0)) u = 0.001;
  // Z^3 + a2 Z^2 + a1 Z + a0 = 0
  const double a2 = -1.0, a1 = bb * (u - 1.0 - bb), a0 = -u * bb * bb;
  const double q = (3.0 * a1 - a2 * a2) / 9.0;
  const double r = (9.0 * a2 * a1 - 27.0 * a0 - 2.0 * a2 * a2 * a2) / 54.0;
  const double disc = q * q * q + r * r;
  if (disc > 0.0) {
    const double sq = std::sqrt(disc);
    return std::cbrt(r + sq) + std::cbrt(r - sq) - a2 / 3.0;
  }
  if (disc == 0.0) return 1.0;
  const double mq = std::sqrt(-q);
  const double arg = std::fmax(-1.0, std::fmin(1.0, r / (mq * mq * mq)));
  return 2.0 * mq * std::cos(std::acos(arg) / 3.0) - a2 / 3.0;
}

bool stableRoot(const double* x, double rho, double t, double p) {
  if (!(rho > 0.0) || !std::isfinite(rho)) return false;
  const PressureState s = pressureAt(x, rho, t);
  // The pressure of a dense fluid carries rounding far above one ulp of p,
  // so the root is judged by the density error it implies.
  return std::isfinite(s.p) && s.dpdrho > 0.0 && std::fabs(s.p - p) <= 1e-9 * rho * s.dpdrho;
}

// Bisection on a stable branch: from the dilute end upwards while the
// pressure rises with density (the gas-like root the start aims at), else
// from a dense limit downwards. Returns a negative value when neither works.
double bracketedDensity(const double* x, double t, double p) {
  const double ideal = p / (kPitzerSternerGasConstant * t);
  double lo = 1e-3 * ideal, hi = lo;
  bool found = false;
  if (pressureAt(x, lo, t).p < p) {
    for (int i = 0; i < 2000; ++i) {
      const double next = hi * 1.05;
      const PressureState s = pressureAt(x, next, t);
      if (!(s.dpdrho > 0.0) || !std::isfinite(s.p)) break;
      if (s.p >= p) {
        lo = hi;
        hi = next;
        found = true;
        break;
      }
      hi = next;
    }
  }
  if (!found) {
    // Dense side: no fluid of these species is denser than 0.25 mol/cm3.
    hi = 0.25;
    const PressureState top = pressureAt(x, hi, t);
    if (!(top.p > p) || !(top.dpdrho > 0.0)) return -1.0;
    lo = hi;
    for (int i = 0; i < 5000 && !found; ++i) {
      const double next = lo - 5e-5;
      if (next <= 0.0) return -1.0;
      const PressureState s = pressureAt(x, next, t);
      if (!(s.dpdrho > 0.0) || !std::isfinite(s.p)) return -1.0;
      if (s.p <= p) {
        hi = lo;
        lo = next;
        found = true;
      } else {
        lo = next;
      }
    }
    if (!found) return -1.0;
  }
  for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (pressureAt(x, mid, t).p < p)
      lo = mid;
    else
      hi = mid;
  }
  return 0.5 * (lo + hi);
}

// Helmholtz energy of one species' ideal gas, in the jet's (T, rho) slots.
Jet idealH2O(const Jet& tj, const Jet& rho) {
  static constexpr double g[5] = {0.012436, 0.97315, 1.2795, 0.96956, 0.24873};
  static constexpr double theta[5] = {833.0, 2289.0, 5009.0, 5982.0, 17800.0};
  Jet sum = jet::log(rho * kPitzerSternerGasConstant * tj / 1.01325) - 1.0 + 0.134865 - 5.005143 / tj +
            4.00632 * (1.0 - jet::log(tj));
  for (int k = 0; k < 5; ++k) sum = sum + g[k] * jet::log(1.0 - jet::exp(-theta[k] / tj));
  return kPitzerSternerGasConstant * tj * sum;
}

Jet idealCO2(const Jet& tj, const Jet& rho) {
  // Cp = 930 - 0.02876 T + 63362/T + 1238000/T^2 - 13409/sqrt(T), bar cm3/(mol K);
  // H and S at 298.15 K and 1 bar: -330694.503 J/mol and 213.79469 J/(mol K).
  constexpr double tr = 298.15;
  constexpr double c0 = 930.0, c1 = -0.02876, c2 = 63362.0, c3 = 1238000.0, c4 = -13409.0;
  constexpr double h0 = -3306945.03, s0 = 2137.9469;
  const Jet inv = 1.0 / tj;
  const Jet sq = jet::sqrt(tj);
  const double sqr = std::sqrt(tr);
  const Jet hh = h0 + c0 * (tj - tr) + 0.5 * c1 * (tj * tj - tr * tr) + c2 * jet::log(tj / tr) -
                 c3 * (inv - 1.0 / tr) + 2.0 * c4 * (sq - sqr);
  const Jet ss = s0 + c0 * jet::log(tj / tr) + c1 * (tj - tr) - c2 * (inv - 1.0 / tr) -
                 0.5 * c3 * (inv * inv - 1.0 / (tr * tr)) - 2.0 * c4 * (1.0 / sq - 1.0 / sqr);
  // A = G(T, 1 bar) + RT ln(P/1 bar) - PV with P = rho R T.
  return hh - tj * ss + kPitzerSternerGasConstant * tj * jet::log(rho * kPitzerSternerGasConstant * tj) - kPitzerSternerGasConstant * tj;
}

Jet idealJet(const double* x, double t, double rho) {
  const Jet tj = jet::variableT(t), rj = jet::variableP(rho);
  if (x[0] == 1.0) return idealH2O(tj, rj);
  if (x[0] == 0.0) return idealCO2(tj, rj);
  return x[0] * idealH2O(tj, rj) + x[1] * idealCO2(tj, rj);
}

// f(T0 + u, rho0 + w) from the partial derivatives of f at (T0, rho0); u and
// w are jets without constant term.
Jet composeBivariate(const double f[10], const Jet& u, const Jet& w) {
  // f: value, T, rho, TT, Trho, rhorho, TTT, TTrho, Trhorho, rhorhorho
  const Jet u2 = u * u, w2 = w * w;
  return Jet(f[0]) + f[1] * u + f[2] * w + (f[3] / 2.0) * u2 + f[4] * (u * w) +
         (f[5] / 2.0) * w2 + (f[6] / 6.0) * (u2 * u) + (f[7] / 2.0) * (u2 * w) +
         (f[8] / 2.0) * (u * w2) + (f[9] / 6.0) * (w2 * w);
}

int failFluid(double* const outs[11], const char* why, double t, double p) {
  for (int i = 0; i < 11; ++i)
    if (outs[i] != nullptr) *outs[i] = 0.0;
  std::fprintf(stderr, "fluidPhase: %s at T = %g K, P = %g bar.\n", why, t, p);
  return 0;
}

}  // namespace

void idealGas(const double* x, double* a, double* dadt, double* dadrho, double* d2adt2,
              double* d2adtdrho, double t, double rho, double* d2adrho2, double* d3adt3,
              double* d3adt2drho, double* d3adtdrho2, double* d3adrho3) {
  const Jet j = idealJet(x, t, rho);
  *a = j.value();
  *dadt = j.dT();
  *dadrho = j.dP();
  *d2adt2 = j.dTT();
  *d2adtdrho = j.dTP();
  *d2adrho2 = j.dPP();
  *d3adt3 = j.dTTT();
  *d3adt2drho = j.dTTP();
  *d3adtdrho2 = j.dTPP();
  *d3adrho3 = j.dPPP();
}

int fluidPhase(const double* x, double* g, double* h, double t, double p, double* s, double* cp,
               double* dcpdt, double* v, double* dvdt, double* dvdp, double* d2vdt2,
               double* d2vdtdp, double* d2vdp2) {
  double* const outs[11] = {g, h, s, cp, dcpdt, v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2};
  if (x == nullptr || !std::isfinite(x[0]) || !std::isfinite(x[1]) || x[0] < 0.0 ||
      x[1] < 0.0 || !(x[0] + x[1] > 0.0))
    return failFluid(outs, "unusable composition", t, p);
  if (!(t > 0.0) || !(p > 0.0) || !std::isfinite(t) || !std::isfinite(p))
    return failFluid(outs, "unusable temperature or pressure", t, p);

  const double z = redlichKwongZ(x, t, p);
  double rho = (z > 0.0 && std::isfinite(z)) ? p / (z * kPitzerSternerGasConstant * t) : p / (kPitzerSternerGasConstant * t);
  for (int i = 0; i < kMaxNewton; ++i) {
    const PressureState st = pressureAt(x, rho, t);
    const double step = -(st.p - p) / st.dpdrho;
    if (!std::isfinite(step)) break;
    rho += step;
    if (rho < 0.0) rho = kTiny;
    if (std::fabs(step) <= kTiny) break;
  }
  if (rho < 0.0) rho = kTiny;
  // The Newton iteration may stop on an unstable branch or short of the root
  // (its step limit ends it silently); such a density is no state of the fluid.
  if (!stableRoot(x, rho, t, p)) {
    rho = bracketedDensity(x, t, p);
    if (!stableRoot(x, rho, t, p))
      return failFluid(outs, "no stable fluid density", t, p);
  }

  // Density as a function of (T, P): Newton steps in jet arithmetic from the
  // root, each fixing one more order of its Taylor coefficients.
  const Coefficients k = coefficientsAt(x, t);
  const Jet tj = jet::variableT(t), pj = jet::variableP(p);
  const double slope = pressureAt(x, rho, t).dpdrho;
  Jet rj(rho);
  for (int i = 0; i < 3; ++i) {
    Jet res = pressureOf(k, rj, tj) - pj;
    res.c[jet::C0] = 0.0;
    rj = rj - res / slope;
  }

  double f[10];
  idealGas(x, &f[0], &f[1], &f[2], &f[3], &f[4], t, rho, &f[5], &f[6], &f[7], &f[8], &f[9]);
  Jet u = tj;
  u.c[jet::C0] = 0.0;
  Jet w = rj;
  w.c[jet::C0] = 0.0;
  const Jet helmholtz = composeBivariate(f, u, w) + residualHelmholtz(k, rj, tj);
  const ThermoData r = jet::toThermoData(helmholtz + pj / rj, t);

  *g = r.g / 10.0 + kShiftG[0] * x[0] + kShiftG[1] * x[1];
  *h = r.h / 10.0 + kShiftH[0] * x[0] + kShiftH[1] * x[1];
  *s = r.s / 10.0 + kShiftS[0] * x[0] + kShiftS[1] * x[1];
  *cp = r.cp / 10.0;
  *dcpdt = r.dcpdt / 10.0;
  *v = r.v / 10.0;
  *dvdt = r.dvdt / 10.0;
  *dvdp = r.dvdp / 10.0;
  *d2vdt2 = r.d2vdt2 / 10.0;
  *d2vdtdp = r.d2vdtdp / 10.0;
  *d2vdp2 = r.d2vdp2 / 10.0;
  return 1;
}

const char* fluid_ver() { return "pitzer_sterner.cpp: H2O-CO2 fluid after Pitzer and Sterner (1994), rev 1"; }

}  // namespace orv
