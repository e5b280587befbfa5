// Standard-state evaluator: dispatch by name, liquid data and calculation mode;
// the generic solid and liquid paths and the liquid volume forms.
#include "thermo/gibbs.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "thermo/gibbs_internal.h"

namespace orv {

namespace gibbs_detail {

// Evaluates the standard-state properties of one named species by routing it to formulas of its
// own or to a generic path. The generic paths first build enthalpy and entropy at 1 bar from
// closed heat-capacity integrals, form G = H - TS, and then add the pressure part from a volume
// equation of state. Two of the three liquid volume forms work in jet arithmetic, so the
// derivatives follow from a single expression for G. The liquid path depends on the global
// calculationMode and keeps its fusion-point properties in a cache owned by the caller, which
// carries state between calls.
int failGibbs(ThermoData* result, const char* format, ...) {
  if (result != nullptr) *result = ThermoData{};
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  return 0;
}

// Integrates the four-term law in closed form, so t and t1 must both be positive. With t equal to
// t1 the integrals dh and ds vanish and just the heat capacity and its derivatives remain, which
// genericLiquid uses to read Cp at the glass transition.
CpTerms bermanTerms(double k0, double k1, double k2, double k3, double t1, double t) {
  CpTerms r;
  const double st = std::sqrt(t), st1 = std::sqrt(t1);
  const double t2 = t * t, t3 = t2 * t;
  const double u2 = t1 * t1, u3 = u2 * t1;
  r.cp = k0 + k1 / st + k2 / t2 + k3 / t3;
  r.dh = k0 * (t - t1) + 2.0 * k1 * (st - st1) - k2 * (1.0 / t - 1.0 / t1) -
         0.5 * k3 * (1.0 / t2 - 1.0 / u2);
  r.ds = k0 * std::log(t / t1) - 2.0 * k1 * (1.0 / st - 1.0 / st1) -
         0.5 * k2 * (1.0 / t2 - 1.0 / u2) - k3 / 3.0 * (1.0 / t3 - 1.0 / u3);
  r.dcpdt = -0.5 * k1 / (t * st) - 2.0 * k2 / t3 - 3.0 * k3 / (t3 * t);
  r.d2cpdt2 = 0.75 * k1 / (t2 * st) + 6.0 * k2 / (t3 * t) + 12.0 * k3 / (t3 * t2);
  return r;
}

CpTerms powerTerms(const PowerTerm* terms, int n, double t1, double t) {
  CpTerms r;
  for (int i = 0; i < n; ++i) {
    const double c = terms[i].c, e = terms[i].e;
    const double te = std::pow(t, e);
    r.cp += c * te;
    r.dcpdt += c * e * te / t;
    r.d2cpdt2 += c * e * (e - 1.0) * te / (t * t);
    // The power rule would divide by e + 1 here, so x^-1 integrates to a logarithm instead. The
    // entropy integrand is one power lower, which moves its own logarithmic case to e = 0. Both
    // tests are exact comparisons.
    if (e == -1.0) {
      r.dh += c * std::log(t / t1);
    } else {
      r.dh += c * (te * t - std::pow(t1, e + 1.0)) / (e + 1.0);
    }
    if (e == 0.0) {
      r.ds += c * std::log(t / t1);
    } else {
      r.ds += c * (te - std::pow(t1, e)) / e;
    }
  }
  return r;
}

jet::Jet enthalpyJet(const CpTerms& k) {
  return jet::fromTDerivatives(k.dh, k.cp, k.dcpdt, k.d2cpdt2);
}

jet::Jet entropyJet(const CpTerms& k, double t) {
  // These are the quotient-rule derivatives of dS/dT = Cp/T. A T-jet needs three derivatives of S,
  // hence Cp with its first two derivatives.
  return jet::fromTDerivatives(k.ds, k.cp / t, k.dcpdt / t - k.cp / (t * t),
                               k.d2cpdt2 / t - 2.0 * k.dcpdt / (t * t) +
                                   2.0 * k.cp / (t * t * t));
}

jet::Jet gibbsOfCpLaw(const CpTerms& k, double h1, double s1, double t) {
  // Since h1 and s1 are the values at the lower limit t1 of the integrals, adding them turns the
  // increments into absolute H and S before G = H - TS is formed.
  return (enthalpyJet(k) + h1) - jet::variableT(t) * (entropyJet(k, t) + s1);
}

void addJet(ThermoData* out, const jet::Jet& g, double t) {
  addScaled(out, jet::toThermoData(g, t), 1.0);
}

void genericSolid(const EndMemberRef& r, double t, double p, ThermoData* out) {
  double h = r.h, s = r.s, cp = 0.0, dcpdt = 0.0;
  // cpType decides how the reference fields are read. A value other than 0 or 1 leaves H and S at
  // their reference values and Cp at zero.
  if (r.cpType == 0) {
    const CpTerms b = bermanTerms(r.k0, r.k1, r.k2, r.k3, kTr, t);
    h += b.dh;
    s += b.ds;
    cp = b.cp;
    dcpdt = b.dcpdt;
    if (r.tTrans != 0.0) {
      const double l1 = r.l1, l2 = r.l2;
      // Integrals of the lambda heat capacity x (l1 + l2 x)^2 from Tr.
      auto lambdaH = [&](double x) {
        // Expanding the integrand gives l1^2 x + 2 l1 l2 x^2 + l2^2 x^3, integrated term by term.
        // The entropy version divides by x first, so each of its powers is one lower.
        return 0.5 * l1 * l1 * (x * x - kTr * kTr) +
               2.0 / 3.0 * l1 * l2 * (x * x * x - kTr * kTr * kTr) +
               0.25 * l2 * l2 * (x * x * x * x - kTr * kTr * kTr * kTr);
      };
      auto lambdaS = [&](double x) {
        return l1 * l1 * (x - kTr) + l1 * l2 * (x * x - kTr * kTr) +
               l2 * l2 / 3.0 * (x * x * x - kTr * kTr * kTr);
      };
      // At exactly tTrans the lower branch applies, so the enthalpy of transition is not yet
      // counted.
      if (t <= r.tTrans) {
        const double q = l1 + l2 * t;
        cp += t * q * q;
        dcpdt += q * q + 2.0 * l2 * t * q;
        h += lambdaH(t);
        s += lambdaS(t);
      } else {
        // The first-order enthalpy of transition counts only above it.
        h += lambdaH(r.tTrans) + r.deltaHTrans;
        // Dividing by tTrans keeps G continuous across the transition: with deltaHTrans = 1000 and
        // tTrans = 500 the entropy rises by 2, and 1000 - 500 * 2 = 0.
        s += lambdaS(r.tTrans) + r.deltaHTrans / r.tTrans;
      }
    }
  } else if (r.cpType == 1) {
    // For this heat-capacity law tTrans, deltaHTrans and l1 hold the fifth to seventh
    // coefficients, not transition data, so no lambda term may be applied to such a record.
    const double c0 = r.k0, c1 = r.k1, c2 = r.k2, c3 = r.k3, c4 = r.tTrans,
                 c5 = r.deltaHTrans, c6 = r.l1;
    const double st = std::sqrt(t), str = std::sqrt(kTr);
    const double t2 = t * t, t3 = t2 * t, r2 = kTr * kTr, r3 = r2 * kTr;
    cp = c0 + c1 * t + c2 / t2 + c3 * t2 + c4 / t3 + c5 / st + c6 / t;
    h += c0 * (t - kTr) + 0.5 * c1 * (t2 - r2) - c2 * (1.0 / t - 1.0 / kTr) +
         c3 / 3.0 * (t3 - r3) - 0.5 * c4 * (1.0 / t2 - 1.0 / r2) + 2.0 * c5 * (st - str) +
         c6 * std::log(t / kTr);
    s += c0 * std::log(t / kTr) + c1 * (t - kTr) - 0.5 * c2 * (1.0 / t2 - 1.0 / r2) +
         0.5 * c3 * (t2 - r2) - c4 / 3.0 * (1.0 / t3 - 1.0 / r3) -
         2.0 * c5 * (1.0 / st - 1.0 / str) - c6 * (1.0 / t - 1.0 / kTr);
    dcpdt = c1 - 2.0 * c2 / t3 + 2.0 * c3 * t - 3.0 * c4 / (t3 * t) - 0.5 * c5 / (t * st) -
            c6 / t2;
  }
  ThermoData r0;
  r0.h = h;
  r0.s = s;
  r0.cp = cp;
  r0.dcpdt = dcpdt;
  // G must be complete at 1 bar before the call below, because intEOSsolid increments the values
  // it is given. Working in a local record also means old contents of *out cannot leak into the
  // sums.
  r0.g = h - t * s;
  intEOSsolid(&r, &r0.g, &r0.h, &r0.s, &r0.cp, &r0.dcpdt, t, p, &r0.v, &r0.dvdt, &r0.dvdp,
              &r0.d2vdt2, &r0.d2vdtdp, &r0.d2vdp2);
  *out = r0;
}

int liquidVolumePolynomial(const LiquidEosRef& e, const ThermoData& one, double t, double p,
                           ThermoData* result) {
  // The volume coefficients refer to 1673 K and 1 bar. At p = 1 every pressure term drops out and
  // the one-bar G, H and S come back unchanged.
  const double dT = t - 1673.0, dP = p - 1.0;
  ThermoData r;
  r.g = one.g + (e.v + e.dvdt * dT) * dP + (e.dvdp + e.d2vdtdp * dT) * dP * dP / 2.0 +
        e.d2vdp2 * dP * dP * dP / 6.0;
  r.s = one.s - e.dvdt * dP - e.d2vdtdp * dP * dP / 2.0;
  r.h = r.g + t * r.s;
  // The volume is linear in temperature, so its second T derivative is zero and pressure leaves
  // the heat capacity at its one-bar value.
  r.cp = one.cp;
  r.dcpdt = one.dcpdt;
  r.v = e.v + e.dvdt * dT + (e.dvdp + e.d2vdtdp * dT) * dP + e.d2vdp2 / 2.0 * dP * dP;
  r.dvdt = e.dvdt + e.d2vdtdp * dP;
  r.dvdp = e.dvdp + e.d2vdtdp * dT + e.d2vdp2 * dP;
  r.d2vdt2 = 0.0;
  r.d2vdp2 = e.d2vdp2;
  r.d2vdtdp = e.d2vdtdp;
  *result = r;
  return 1;
}

int liquidVolumeBirchMurnaghan(const char* name, const LiquidEosRef& e, const ThermoData& one,
                               double t, double p, ThermoData* result) {
  using jet::Jet;
  const Jet tj = jet::variableT(t), pj = jet::variableP(p);
  const Jet g1 = jet::fromOneBar(one.g, one.s, one.cp, one.dcpdt, t);
  const Jet dT = tj - 1673.0;
  const Jet v0 = e.v + e.dvdt * dT;
  const Jet b = e.dvdp + e.d2vdtdp * dT;
  // A zero compressibility would make the bulk modulus below infinite. The negated comparison also
  // sends a NaN pressure this way, along with zero and negative ones.
  if (b.value() == 0.0 || !(p > 0.0)) {
    // Incompressible: the volume is the zero-pressure volume at every pressure.
    *result = jet::toThermoData(g1 + v0 * (pj - 1.0), t);
    return 1;
  }
  // Bulk modulus at zero pressure, from K = -V / (dV/dP). It stays a jet because both V0 and the
  // compressibility vary with temperature.
  const Jet k = -v0 / b;
  const double kv = k.value(), v0v = v0.value();
  // Pressure of the equation of state at volume vol, and its slope in vol.
  auto eos = [&](double vol, double* slope) {
    const double x = v0v / vol;
    const double x23 = std::cbrt(x * x), x13 = std::cbrt(x);
    const double x53 = x * x23, x73 = x53 * x23;
    // The factor 0.75 is 3/4 (K' - 4) with K' = 5, the third-order Birch-Murnaghan form. The
    // Helmholtz energy further down uses the same K' in its (1 + f) factor, so the two must change
    // together.
    const double w = 1.0 + 0.75 * (x23 - 1.0);
    const double dpdx = 1.5 * kv * ((7.0 / 3.0 * x * x13 - 5.0 / 3.0 * x23) * w +
                                    (x73 - x53) * 0.5 / x13);
    *slope = dpdx * (-x / vol);
    return 1.5 * kv * (x73 - x53) * w;
  };
  constexpr double kTol = 2.220446049250313e-15;
  double vol = 0.99 * v0v;
  if (std::fabs(0.99 * v0v - v0v) > kTol) {
    double dv = 0.0, f = 0.0;
    int iter = 0;
    bool converged = false;
    for (iter = 1; iter <= 1000; ++iter) {
      double slope = 0.0;
      f = eos(vol, &slope) - p;
      double vn = vol - f / slope;
      // A positive pressure compresses the liquid, so the root is sought below V0. Clamping to
      // between 1% and 100% of V0 keeps an overshooting Newton step from reaching a zero or
      // negative volume.
      if (vn > v0v) vn = v0v;
      if (vn < 0.01 * v0v) vn = 0.01 * v0v;
      dv = std::fabs(vn - vol);
      vol = vn;
      // The bound scales with the volume: an absolute 10 DBL_EPSILON is below
      // one ulp of most volumes and would never be met.
      if (dv <= kTol * std::fmax(1.0, vol)) {
        converged = true;
        break;
      }
    }
    // Running out of iterations is reported but does not fail the call: the last volume is carried
    // on and the function still returns 1.
    if (!converged) {
      std::fprintf(stderr,
                   "Convergence error in Birch-Murnaghan Volume routine in function gibbs().\n");
      std::fprintf(stderr,
                   "  For %s,  v = %g, dV = %g, f = %g at T = %g and P = %g in %d iterations.\n",
                   name, vol, dv, f, t, p, 1000);
    }
  }
  // The volume as a function of (T, P): Newton steps in jet arithmetic from
  // the root, each fixing one more order of its Taylor coefficients.
  double slope = 0.0;
  eos(vol, &slope);
  Jet vj(vol);
  for (int i = 0; i < 3; ++i) {
    const Jet x = v0 / vj;
    const Jet x23 = jet::pow(x, 2.0 / 3.0);
    Jet res = 1.5 * k * (jet::pow(x, 7.0 / 3.0) - jet::pow(x, 5.0 / 3.0)) *
                  (1.0 + 0.75 * (x23 - 1.0)) -
              pj;
    // The value slot already holds the converged root, so its rounding residue is cleared and the
    // step corrects derivative slots alone. Three passes suffice because jets stop at third order.
    res.c[jet::C0] = 0.0;
    vj = vj - res / slope;
  }
  // Eulerian strain, zero at V0. PV plus the Helmholtz energy gives the integral of V from zero
  // pressure; subtracting V0 times 1 bar moves the lower limit to about 1 bar, where g1 applies.
  const Jet f = (jet::pow(v0 / vj, 2.0 / 3.0) - 1.0) * 0.5;
  const Jet helmholtz = 4.5 * k * v0 * f * f * (1.0 + f);
  *result = jet::toThermoData(g1 + pj * vj + helmholtz - v0, t);
  return 1;
}

namespace {

// ∫0^m u^n / (1 + a u + b u^2) du for n = 0, 1, 2; false when the
// denominator vanishes on the path.
bool rationalIntegrals(double a, double b, double m, double* k0, double* j1, double* j2) {
  // The end point m counts as on the path, since the logarithms diverge there too. A negative m,
  // meaning a pressure below 1 bar, is searched from m up to zero.
  auto onPath = [m](double root) {
    return (m > 0.0) ? (root > 0.0 && root <= m) : (root < 0.0 && root >= m);
  };
  if (b == 0.0) {
    if (a == 0.0) {
      *k0 = m;
      *j1 = m * m / 2.0;
      *j2 = m * m * m / 3.0;
      return true;
    }
    if (onPath(-1.0 / a)) return false;
    const double l = std::log(1.0 + a * m);
    *k0 = l / a;
    *j1 = m / a - l / (a * a);
    *j2 = m * m / (2.0 * a) - m / (a * a) + l / (a * a * a);
    return true;
  }
  // The sign of the discriminant selects the antiderivative: an arctangent without real roots, a
  // rational form for a double root, and a logarithm for two real roots.
  const double disc = a * a - 4.0 * b;
  double k = 0.0;
  if (disc < 0.0) {
    const double q = std::sqrt(-disc);
    k = 2.0 / q * (std::atan((2.0 * b * m + a) / q) - std::atan(a / q));
  } else if (disc == 0.0) {
    if (onPath(-2.0 / a)) return false;
    k = m / (1.0 + a * m / 2.0);
  } else {
    const double s = std::sqrt(disc);
    if (onPath((-a + s) / (2.0 * b)) || onPath((-a - s) / (2.0 * b))) return false;
    k = std::log(std::fabs(((2.0 * b * m + a - s) * (a + s)) / ((2.0 * b * m + a + s) * (a - s)))) /
        s;
  }
  // The higher integrals follow from k by writing u^2 as (d - 1 - a u) / b. With a = 0, b = 1, m =
  // 1, k is 0.7854 and j2 becomes 1 - 0.7854 = 0.2146.
  const double d = 1.0 + a * m + b * m * m;
  *k0 = k;
  *j1 = std::log(d) / (2.0 * b) - a / (2.0 * b) * k;
  *j2 = m / b - a / b * (*j1) - k / b;
  return true;
}

// A function of P alone with value j whose P-derivative is the jet d.
jet::Jet integratedInP(double j, const jet::Jet& d) {
  jet::Jet r(j);
  // Integrating a Taylor series in P raises each power by one and divides by the new power. The T
  // slots stay zero, which holds because a and b do not vary with temperature.
  r.c[jet::CP] = d.c[jet::C0];
  r.c[jet::CPP] = d.c[jet::CP] / 2.0;
  r.c[jet::CPPP] = d.c[jet::CPP] / 3.0;
  return r;
}

}  // namespace

int liquidVolumeSoundSpeed(const char* name, const LiquidEosRef& e, const ThermoData& one,
                           double t, double p, ThermoData* result) {
  using jet::Jet;
  // This form reads the shared volume fields differently from the polynomial: expansivity, sound
  // speed at 1673 K, its temperature slope and a heat capacity. A record must therefore match its
  // eosType.
  const double alpha = e.dvdt, c0 = e.dvdp, dcdt = e.d2vdtdp, cpc = e.d2vdp2;
  const double mw = e.eosExtra[0], v2 = e.eosExtra[1], v3 = e.eosExtra[2], v4 = e.eosExtra[3];
  if (cpc == 0.0 || mw == 0.0 || c0 == 0.0) {
    return failGibbs(result, "gibbs: incomplete sound-speed volume data for %s.\n", name);
  }
  const Jet tj = jet::variableT(t), pj = jet::variableP(p);
  const Jet dT = tj - 1673.0;
  const Jet v0 = e.v * jet::exp(alpha * dT);
  const Jet c = c0 + dcdt * dT;
  // Thermal term as in the oxide volume functions of the liquid model (alpha^2 T / Cp).
  const Jet slope = -(v0 * v0) * (alpha * alpha * tj / cpc + 1000.0 / (mw * c * c));
  const double slopeRef = -e.v * e.v * (1000.0 / (mw * c0 * c0) + 1673.0 * alpha * alpha / cpc);
  // a and b are chosen so that, at 1673 K, the pressure derivatives of volume at 1 bar equal
  // slopeRef, v2, v3 and v4. When d is zero, as with v2 = v3 = v4 = 0, both stay zero and the
  // volume is a plain quadratic in pressure.
  const double d = 2.0 * slopeRef * v3 - 3.0 * v2 * v2;
  double a = 0.0, b = 0.0;
  if (d != 0.0) {
    a = (v2 * v3 - slopeRef * v4 / 2.0) / d;
    b = (v4 * v2 / 4.0 - v3 * v3 / 3.0) / d;
  }
  const double m = p - 1.0;
  double k0 = 0.0, j1 = 0.0, j2 = 0.0;
  if (!rationalIntegrals(a, b, m, &k0, &j1, &j2)) {
    return failGibbs(result,
                     "gibbs: the sound-speed volume of %s has a pole between 1 bar and %g bar.\n",
                     name, p);
  }
  const Jet mj = pj - 1.0;
  const Jet den = 1.0 + a * mj + b * mj * mj;
  const Jet j1j = integratedInP(j1, mj / den);
  const Jet j2j = integratedInP(j2, mj * mj / den);
  // Integral over pressure of V0 + (slope m + (a slope + v2/2) m^2) / (1 + a m + b m^2). The a
  // slope part cancels the denominator's first-order effect, leaving v2 as the second derivative
  // at 1 bar.
  const Jet integral = v0 * mj + slope * j1j + (a * slope + v2 / 2.0) * j2j;
  const Jet g1 = jet::fromOneBar(one.g, one.s, one.cp, one.dcpdt, t);
  *result = jet::toThermoData(g1 + integral, t);
  return 1;
}

}  // namespace gibbs_detail

using namespace gibbs_detail;

namespace {

bool is(const char* name, const char* what) { return std::strcmp(name, what) == 0; }

bool isAnyOf(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (is(name, n)) return true;
  return false;
}

// Liquid names with formulas of their own in the current calculation mode.
bool isSpecialLiquid(const char* name, int mode) {
  const bool m0 = mode == CALC_MODE_YRVANE;
  const bool carbonate = m0 || mode == CALC_MODE_ZARVO_CO2 || mode == CALC_MODE_ZARVO_CO2_H2O;
  if (is(name, "SiO2")) return carbonate || mode == CALC_MODE_ZARVO;
  if (is(name, "H2O")) return mode >= 0 && mode <= 4;
  if (is(name, "CO2") || is(name, "CaCO3")) return carbonate;
  if (m0 && isAnyOf(name, {"Si0.25OH", "Al0.33OH", "Fe0.33OH", "Fe0.5OH", "Mg0.5OH", "Ca0.5OH",
                           "NaOH", "KOH", "Fe2SiO4.6", "Fe2AlO4.5", "Fe2AlO4.1"}))
    return true;
  return false;
}

bool isSpecialGasOrFluid(const char* name) {
  return isAnyOf(name, {"o2", "s2", "fluid", "h2oduan", "co2duan"});
}

int genericLiquid(const char* name, const EndMemberRef& r, const LiquidEosRef& e,
                  ThermoData* cache, ThermoData* result, double t, double p) {
  // A zero g marks the cache as unfilled. Once filled it is not checked against r or e, so each
  // liquid component needs a cache of its own.
  if (cache->g == 0.0 && r.h != 0.0) {
    ThermoData c;
    genericSolid(r, e.tfus, 1.0, &c);
    // Melting adds tfus * sfus to H and sfus to S, which cancel in G at tfus, so the solid's g
    // stays valid for the liquid.
    c.h += e.tfus * e.sfus;
    c.s += e.sfus;
    *cache = c;
  }
  const double hf = cache->h, sf = cache->s;
  const double cp = e.cp, tf = e.tfus, tg = e.tglass;
  ThermoData one;
  if (t > tg) {
    one.h = hf + cp * (t - tf);
    one.s = sf + cp * std::log(t / tf);
    one.cp = cp;
    one.dcpdt = 0.0;
  } else {
    // Glass: the solid's heat capacity shifted to meet the liquid's at tg.
    const CpTerms at = bermanTerms(r.k0, r.k1, r.k2, r.k3, tg, tg);
    // If the liquid has Cp 100 and the solid's law gives 80 at tg, delta is 20 and is added to the
    // constant term, so Cp has no step from this law at tg.
    const double delta = cp - at.cp;
    const CpTerms b = bermanTerms(r.k0 + delta, r.k1, r.k2, r.k3, tg, t);
    one.h = hf + cp * (tg - tf) + b.dh;
    one.s = sf + cp * std::log(tg / tf) + b.ds;
    one.cp = b.cp;
    one.dcpdt = b.dcpdt;
    if (r.tTrans > t) {
      const double l1 = r.l1, l2 = r.l2;
      auto lh = [&](double x) {
        return 0.5 * l1 * l1 * x * x + 2.0 / 3.0 * l1 * l2 * x * x * x +
               0.25 * l2 * l2 * x * x * x * x;
      };
      auto ls = [&](double x) {
        return l1 * l1 * x + l1 * l2 * x * x + l2 * l2 / 3.0 * x * x * x;
      };
      const double q = l1 + l2 * t;
      one.cp += t * q * q;
      one.dcpdt += q * q + 2.0 * l2 * t * q;
      // Integrals from tTrans down to t, hence the differences; the constants left out of lh and
      // ls cancel.
      one.h += lh(t) - lh(r.tTrans);
      one.s += ls(t) - ls(r.tTrans);
    }
  }
  one.g = one.h - t * one.s;
  if (calculationMode == CALC_MODE_VUXORA)
    return liquidVolumeBirchMurnaghan(name, e, one, t, p, result);
  if (calculationMode == CALC_MODE_YRVANE && e.eosType == 1)
    return liquidVolumeSoundSpeed(name, e, one, t, p, result);
  return liquidVolumePolynomial(e, one, t, p, result);
}

}  // namespace

int gibbs(const char* name, const EndMemberRef* reference, const LiquidEosRef* liquidEos,
          ThermoData* fusionCache, ThermoData* result, double t, double p) {
  if (result == nullptr) {
    std::fprintf(stderr, "gibbs: no result record given.\n");
    return 0;
  }
  if (name == nullptr) return failGibbs(result, "gibbs: no species name given.\n");

  if (liquidEos != nullptr) {
    if (reference == nullptr || fusionCache == nullptr)
      return failGibbs(result, "gibbs: liquid component %s lacks its reference or fusion cache.\n",
                       name);
    // Names with their own formulas must be caught before the generic path, and which names those
    // are changes with the calculation mode.
    if (isSpecialLiquid(name, calculationMode)) {
      if (calculationMode == CALC_MODE_YRVANE && liquidEos->eosType == 1) {
        // The sound-speed form replaces the branch's own volume terms, which
        // vanish at 1 bar.
        ThermoData one;
        if (!gibbsSpecialSpecies(name, reference, liquidEos, fusionCache, &one, t, 1.0)) {
          *result = ThermoData{};
          return 0;
        }
        return liquidVolumeSoundSpeed(name, *liquidEos, one, t, p, result);
      }
      return gibbsSpecialSpecies(name, reference, liquidEos, fusionCache, result, t, p);
    }
    return genericLiquid(name, *reference, *liquidEos, fusionCache, result, t, p);
  }

  if (isSpecialGasOrFluid(name))
    return gibbsSpecialSpecies(name, reference, nullptr, nullptr, result, t, p);
  const int special = specialSolid(name, reference, t, p, result);
  // A negative value means the name was not recognised, so the generic path goes on; 0 and 1 are
  // final results.
  if (special >= 0) return special;
  if (reference == nullptr)
    return failGibbs(result, "gibbs: no reference data given for %s.\n", name);
  genericSolid(*reference, t, p, result);
  // The generic values are already in *result at this point, so a failed adjustment has to clear
  // them.
  if (!namedAdjustment(name, t, p, result)) {
    *result = ThermoData{};
    return 0;
  }
  return 1;
}

const char* gibbs_ver() { return "gibbs.cpp 1.0 (standard-state evaluator and oxygen buffers)"; }

}  // namespace orv
