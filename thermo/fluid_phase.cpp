// H2O-CO2 fluid: end-member standard states (ideal-gas heat capacity plus the
// residual of the Duan-Møller-Weare equation of state), the pressure-joined
// solver wrappers and the solution phase's operations.
#include "thermo/fluid_phase.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/constants.h"
#include "thermo/duan_eos.h"

namespace orv {
namespace {

// Scales only the ideal-gas fits. The residual terms in pureProperties use kGasConstant, so
// changing one constant does not change the other.
constexpr double kRideal = 8.31451;  // gas constant of the ideal-gas fits
// The boundary itself belongs to the low-pressure set: lowSetAt(2000.0) returns 1.
constexpr double kSwitchPressure = 2000.0;
constexpr double kEndLimit = 2.220446049250313e-14;  // 100 DBL_EPSILON
// Relative step of the forward differences, the square root of DBL_EPSILON, which balances
// truncation against rounding. At T = 1000 K the step is about 1.5e-5 K.
constexpr double kFdStep = 1.0 / 67108864.0;         // 2^-26

// Ideal-gas heat capacity Cp/R = Σ a_k tau^k + Σ b_k tau^-k, tau = T/1000,
// with the enthalpy and entropy constants of the 1-bar ideal gas.
struct IdealGasFit {
  double a[7];
  // b[k - 1] multiplies tau^-k, so the array starts at the power -1, while a[k] starts at the
  // power 0.
  double b[6];
  double hConst, sConst;
};
constexpr IdealGasFit kIdealH2O = {
    {31.0409601236035, -39.1422080460869, 37.9695277233575, -21.8374910952284, 7.42251494566339,
     -1.3817892960947, 0.108807067571454},
    {-12.0771176848589, 3.39105078851732, -0.58452097995506, 0.0589930846488082,
     -0.00312970001415882, 6.57460740981757e-5},
    -355665.4136,
    359.6505};
constexpr IdealGasFit kIdealCO2 = {
    {-1.8188731, 12.903022, -9.6634864, 4.2251879, -1.042164, 0.12683515, -0.0049939675},
    {2.4950242, -0.8272375, 0.15372481, -0.015861243, 0.0008601715, -1.9222165e-5},
    -385358.226,
    210.0304};

struct IdealGas {
  double h, s, cp, dcpdt;
};
// Integrates the fit term by term in tau. The integrals are antiderivatives without a lower limit,
// so hConst and sConst fix the zero of h and s. t must be positive because of the logarithms and
// negative powers. At t = 1000 tau is 1, the logarithms vanish and cp is kRideal times the plain
// sum of all coefficients.
IdealGas idealGas1Bar(const IdealGasFit& fit, double t) {
  const double tau = t / 1000.0;
  double cpr = 0.0, dcpr = 0.0, integralCp = 0.0, integralCpOverT = 0.0;
  for (int k = 0; k < 7; ++k) {
    const double tk = std::pow(tau, k);
    cpr += fit.a[k] * tk;
    if (k > 0) dcpr += k * fit.a[k] * tk / tau;
    integralCp += fit.a[k] * tk * tau / (k + 1);
    // The constant term of Cp/T integrates to a logarithm; the general form tk / k would divide by
    // zero at k = 0.
    integralCpOverT += (k == 0) ? fit.a[0] * std::log(tau) : fit.a[k] * tk / k;
  }
  for (int k = 1; k <= 6; ++k) {
    const double tk = std::pow(tau, -k);
    cpr += fit.b[k - 1] * tk;
    dcpr -= k * fit.b[k - 1] * tk / tau;
    // The tau^-1 term is the one whose integral is a logarithm; for k = 2 the general form gives
    // -b[1] / tau.
    integralCp += (k == 1) ? fit.b[0] * std::log(tau) : -fit.b[k - 1] * tk * tau / (k - 1);
    integralCpOverT -= fit.b[k - 1] * tk / k;
  }
  // Integrating over tau instead of T leaves a factor 1000 in h, and differentiating by T leaves
  // 1/1000 in dcpdt. The entropy integral needs neither, since dT/T equals dtau/tau.
  return {1000.0 * kRideal * integralCp + fit.hConst, kRideal * integralCpOverT + fit.sConst,
          kRideal * cpr, kRideal / 1000.0 * dcpr};
}

// One solver result in a record.
using Fluid = DuanSolution;

using PureDriver = int (*)(int, double, double, double*, double*, double*, double*, double*,
                           double*, double*, double*, double*, double*, double*, double*,
                           double*);

// Fills only slot 0 of the per-species arrays, for CO2 as well as for H2O. Slot 1 and dlnphidx
// keep their zero defaults.
Fluid runPure(PureDriver driver, int lowPressureSet, double t, double p) {
  Fluid f;
  f.ok = driver(lowPressureSet, t, p, &f.v, &f.z, &f.phi[0], &f.dvdt, &f.dvdp, &f.d2vdt2,
                &f.d2vdtdp, &f.d2vdp2, &f.dlnphidt[0], &f.dlnphidp[0], &f.d2lnphidt2[0],
                &f.d2lnphidtdp[0], &f.d2lnphidp2[0]);
  return f;
}

Fluid runMix(int lowPressureSet, const double* x, double t, double p) {
  Fluid f;
  f.ok = duanDriver(lowPressureSet, x, t, p, &f.v, &f.z, f.phi, &f.dvdt, &f.dvdp, &f.d2vdt2,
                    &f.d2vdtdp, &f.d2vdp2, f.dlnphidt, f.dlnphidp, f.d2lnphidt2, f.d2lnphidtdp,
                    f.d2lnphidp2, f.dlnphidx);
  return f;
}

// Above 2000 bar: the high-pressure solve with the fugacity coefficients
// moved onto the low-pressure set's values at 2000 bar. n species are shifted.
Fluid joined(int lowPressureSet, double t, double p, int n,
             Fluid (*run)(int, double, double, const void*), const void* ctx) {
  // The flag decides here, not p: a caller that passes nonzero gets the unshifted low-pressure set
  // even above 2000 bar.
  if (lowPressureSet) return run(1, t, p, ctx);
  Fluid hi = run(0, t, p, ctx);
  const Fluid low2 = run(1, t, kSwitchPressure, ctx);
  const Fluid high2 = run(0, t, kSwitchPressure, ctx);
  // The join needs all three solves. If one fails, the result is an all-zero record with ok = 0,
  // never a partly shifted one.
  if (!hi.ok || !low2.ok || !high2.ok) return Fluid{};
  for (int i = 0; i < n; ++i) {
    // Adds a constant in ln phi: with phi 0.8 (low) and 0.5 (high) at 2000 bar, a high-set phi of
    // 1.0 at p becomes 1.6. The factor depends on T and composition but not on P, so the T- and
    // x-derivatives are shifted too, while the P-derivatives, the mixed T-P derivative and the
    // volume stay those of the high-pressure set.
    hi.phi[i] *= low2.phi[i] / high2.phi[i];
    hi.dlnphidt[i] += low2.dlnphidt[i] - high2.dlnphidt[i];
    hi.d2lnphidt2[i] += low2.d2lnphidt2[i] - high2.d2lnphidt2[i];
    // Adds zero for the pure fluids, whose dlnphidx is never filled.
    hi.dlnphidx[i] += low2.dlnphidx[i] - high2.dlnphidx[i];
  }
  return hi;
}

Fluid runH2O(int set, double t, double p, const void*) { return runPure(duanH2ODriver, set, t, p); }
Fluid runCO2(int set, double t, double p, const void*) { return runPure(duanCO2Driver, set, t, p); }
// Adapts the mixture solve to the signature joined expects; the context pointer must address two
// mole fractions, H2O first.
Fluid runMixCtx(int set, double t, double p, const void* x) {
  return runMix(set, static_cast<const double*>(x), t, p);
}

int lowSetAt(double p) { return p <= kSwitchPressure ? 1 : 0; }

Fluid pureH2O(int set, double t, double p) { return joined(set, t, p, 1, runH2O, nullptr); }
Fluid pureCO2(int set, double t, double p) { return joined(set, t, p, 1, runCO2, nullptr); }
Fluid mixture(int set, const double* x, double t, double p) {
  return joined(set, t, p, 2, runMixCtx, x);
}

int pureProperties(const IdealGasFit& fit, Fluid (*solve)(int, double, double), double* g,
                   double* h, double* s, double* cp, double* dcpdt, double* v, double t,
                   double p, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
                   double* d2vdp2) {
  *g = *h = *s = *cp = *dcpdt = *v = *dvdt = *dvdp = *d2vdt2 = *d2vdtdp = *d2vdp2 = 0.0;
  // Chosen once from p and used for both temperatures, so the difference below never mixes
  // parameter sets.
  const int set = lowSetAt(p);
  const Fluid f = solve(set, t, p);
  const double tShift = t * (1.0 + kFdStep);
  const Fluid f2 = solve(set, tShift, p);
  // The negated comparison also rejects a NaN phi, and it comes before the logarithm. The outputs
  // were zeroed above, so returning here leaves them all 0.
  if (!f.ok || !f2.ok || !(f.phi[0] > 0.0)) return 0;
  const IdealGas ig = idealGas1Bar(fit, t);
  // With L = ln phi, the residual part of G is RT ln(phi P). The expressions below follow from S =
  // -dG/dT, H = G + TS and Cp = dH/dT, so a change to one of them must be carried through the
  // others. The third T-derivative of L, needed only for dcpdt, is not supplied by the solver and
  // comes from the shifted solve.
  const double l1 = f.dlnphidt[0], l2 = f.d2lnphidt2[0];
  const double l3 = (f2.d2lnphidt2[0] - l2) / (t * kFdStep);
  // p in bar equals the ratio to the 1-bar ideal-gas reference. When phi * p is 1 the logarithm
  // vanishes and g reduces to the ideal-gas h - t * s.
  const double lnFugacity = std::log(f.phi[0] * p);
  *g = ig.h - t * ig.s + kGasConstant * t * lnFugacity;
  *s = ig.s - kGasConstant * lnFugacity - kGasConstant * t * l1;
  *h = ig.h - kGasConstant * t * t * l1;
  *cp = ig.cp - kGasConstant * t * (2.0 * l1 + t * l2);
  *dcpdt = ig.dcpdt - kGasConstant * (2.0 * l1 + t * l2) - kGasConstant * t * (3.0 * l2 + t * l3);
  *v = f.v;
  *dvdt = f.dvdt;
  *dvdp = f.dvdp;
  *d2vdt2 = f.d2vdt2;
  *d2vdtdp = f.d2vdtdp;
  *d2vdp2 = f.d2vdp2;
  return 1;
}

}  // namespace

int propertiesOfPureH2O(double* g, double* h, double* s, double* cp, double* dcpdt, double* v,
                        double t, double p, double* dvdt, double* dvdp, double* d2vdt2,
                        double* d2vdtdp, double* d2vdp2) {
  return pureProperties(kIdealH2O, pureH2O, g, h, s, cp, dcpdt, v, t, p, dvdt, dvdp, d2vdt2,
                        d2vdtdp, d2vdp2);
}

int propertiesOfPureCO2(double* g, double* h, double* s, double* cp, double* dcpdt, double* v,
                        double t, double p, double* dvdt, double* dvdp, double* d2vdt2,
                        double* d2vdtdp, double* d2vdp2) {
  return pureProperties(kIdealCO2, pureCO2, g, h, s, cp, dcpdt, v, t, p, dvdt, dvdp, d2vdt2,
                        d2vdtdp, d2vdp2);
}

int duanH2O(int lowPressureSet, double t, double p, double* v, double* z, double* phi,
            double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
            double* dlnphidt, double* dlnphidp, double* d2lnphidt2, double* d2lnphidtdp,
            double* d2lnphidp2) {
  return writeDuanSolution(pureH2O(lowPressureSet, t, p), 0, v, z, phi, dvdt, dvdp, d2vdt2,
                           d2vdtdp, d2vdp2, dlnphidt, dlnphidp, d2lnphidt2, d2lnphidtdp,
                           d2lnphidp2, nullptr);
}

int duanCO2(int lowPressureSet, double t, double p, double* v, double* z, double* phi,
            double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
            double* dlnphidt, double* dlnphidp, double* d2lnphidt2, double* d2lnphidtdp,
            double* d2lnphidp2) {
  // Species 0 is right for CO2 too, because a pure solve keeps its values in slot 0.
  return writeDuanSolution(pureCO2(lowPressureSet, t, p), 0, v, z, phi, dvdt, dvdp, d2vdt2,
                           d2vdtdp, d2vdp2, dlnphidt, dlnphidp, d2lnphidt2, d2lnphidtdp,
                           d2lnphidp2, nullptr);
}

int duan(int lowPressureSet, const double* x, double t, double p, double* v, double* z,
         double* phi, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
         double* d2vdp2, double* dlnphidt, double* dlnphidp, double* d2lnphidt2,
         double* d2lnphidtdp, double* d2lnphidp2, double* dlnphidx) {
  return writeDuanSolution(mixture(lowPressureSet, x, t, p), -1, v, z, phi, dvdt, dvdp, d2vdt2,
                           d2vdtdp, d2vdp2, dlnphidt, dlnphidp, d2lnphidt2, d2lnphidtdp,
                           d2lnphidp2, dlnphidx);
}

namespace {

// Keeps compositions where ln x or 1/x would diverge out of solutionAt. An r of 1e-15 counts as an
// end, 1e-13 does not.
bool atAnEnd(double r) { return std::fabs(r) < kEndLimit || std::fabs(1.0 - r) < kEndLimit; }

// The mixture against its pure end members at one (T, P, r).
struct Solution {
  double x[2];
  // mix is indexed by species, whereas pure[i] holds its own values in slot 0 of each per-species
  // array.
  Fluid mix, pure[2];
  bool degenerate;  // a fugacity coefficient of the mixture is exactly 0
  // ln of the activity x_i phi_i / phi_i(pure).
  double lnA[2];
  // g is the Gibbs energy of mixing with its r-derivatives. d1 and d2 are the
  // mole-fraction-weighted first and second T-derivatives of ln(phi_i / phi_i(pure)).
  double g, dgdr, d2gdr2, d1, d2;
};

// Expects r strictly between 0 and 1; callers test for the ends first. One call costs three
// solves, and above 2000 bar each of these runs the driver three times, nine runs in total.
Solution solutionAt(double t, double p, double r) {
  // The value initialisation matters: d1 and d2 are accumulated in the loop below.
  Solution s{};
  s.x[0] = 1.0 - r;
  s.x[1] = r;
  const int set = lowSetAt(p);
  s.mix = mixture(set, s.x, t, p);
  s.pure[0] = pureH2O(set, t, p);
  s.pure[1] = pureCO2(set, t, p);
  // Exactly zero fugacity coefficients mark a solve without a stable fluid.
  s.degenerate = s.mix.phi[0] == 0.0 || s.mix.phi[1] == 0.0 || s.pure[0].phi[0] == 0.0 ||
                 s.pure[1].phi[0] == 0.0;
  for (int i = 0; i < 2; ++i) {
    const double phi0 = s.pure[i].phi[0];
    s.lnA[i] = std::log(s.x[i]) + std::log(s.mix.phi[i]) - std::log(phi0);
    s.d1 += s.x[i] * (s.mix.dlnphidt[i] - s.pure[i].dlnphidt[0]);
    s.d2 += s.x[i] * (s.mix.d2lnphidt2[i] - s.pure[i].d2lnphidt2[0]);
  }
  const double rt = kGasConstant * t;
  s.g = rt * (s.x[0] * s.lnA[0] + s.x[1] * s.lnA[1]);
  // The terms with d lnA/dr cancel by the Gibbs-Duhem relation, so only the difference of the two
  // logarithms remains.
  s.dgdr = rt * (s.lnA[1] - s.lnA[0]);
  // Derivative of lnA[1] - lnA[0]: the mole fractions give 1/x0 + 1/x1 and the fugacity
  // coefficients the rest. For an ideal mixture at r = 0.25 the bracket is 1/0.75 + 1/0.25 = 5.33.
  s.d2gdr2 = rt * (1.0 / s.x[0] + 1.0 / s.x[1] - s.mix.dlnphidx[0] + s.mix.dlnphidx[1]);
  // A zero phi makes the logarithms above non-finite, so the mixing energies are replaced by 0.
  if (s.degenerate) s.g = s.dgdr = s.d2gdr2 = 0.0;
  return s;
}

double d2gdr2At(double t, double p, double r) { return solutionAt(t, p, r).d2gdr2; }

// (species 1) - (species 0) of (mixture - pure end member) for a per-species
// derivative.
template <std::size_t N>
double speciesContrast(const Solution& s, double (Fluid::*field)[N]) {
  // The pure records are read at slot 0 for both species. Times RT, this is the r-derivative of
  // the matching mixing quantity; ln x does not appear because it depends on neither T nor P.
  return (s.mix.*field)[1] - (s.pure[1].*field)[0] - ((s.mix.*field)[0] - (s.pure[0].*field)[0]);
}

}  // namespace

// Each mask bit is an independent check and failures accumulate, so one call can report several. A
// mask without these bits returns 1.
int testFlu(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  static const char* const kNames[2] = {"h2oduan", "co2duan"};
  static const char* const kFormulas[2] = {"H2O", "CO2"};
  const char* tag = "fluidPhase";
  int result = 1;
  if (mask & MASK_1) {
    if (na != 2) {
      std::printf("<<%s>> Wrong number of components!\n", tag);
      result = 0;
    }
  }
  if (mask & MASK_2) {
    if (nr != 1) {
      std::printf("<<%s>> Wrong number of indep variables!\n", tag);
      result = 0;
    }
  }
  if (mask & MASK_3) {
    for (int i = 0; i < 2; ++i) {
      // A missing name is compared as an empty string, so it is reported as a mismatch instead of
      // being dereferenced.
      const char* name = (names != nullptr && names[i] != nullptr) ? names[i] : "";
      if (std::strcmp(name, kNames[i]) != 0) {
        std::printf("<<%s>> Component[%d] should be %s not %s.\n", tag, i, kNames[i], name);
        result = 0;
      }
    }
  }
  if (mask & MASK_4) {
    for (int i = 0; i < 2; ++i) {
      const char* f = (formulas != nullptr && formulas[i] != nullptr) ? formulas[i] : "";
      if (std::strcmp(f, kFormulas[i]) != 0) {
        std::printf("<<%s>> Component[%d] should have formula %s not %s.\n", tag, i,
                    kFormulas[i], f);
        result = 0;
      }
    }
  }
  if (mask & MASK_5) {
    // Written as a negated range test so that NaN fails as well. This check and the next fail
    // without printing.
    if (r == nullptr || !(r[0] >= 0.0 && r[0] <= 1.0)) result = 0;
  }
  if (mask & MASK_6) {
    if (m == nullptr || !(m[0] >= 0.0 && m[1] >= 0.0)) result = 0;
  }
  return result;
}

void conFlu(int inpMask, int outMask, double, double, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m) {
  auto illegal = [&] {
    std::printf("Illegal call to conFlu with inpMask = %o and outMask = %o\n",
                static_cast<unsigned>(inpMask), static_cast<unsigned>(outMask));
  };
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // e is indexed by atomic number. Hydrogen alone fixes H2O and carbon alone fixes CO2; oxygen
    // is not consulted. With 4 H and 1 C the result is m = (2, 1).
    m[0] = e[1] / 2.0;  // hydrogen, atomic number 1
    m[1] = e[6];        // carbon, atomic number 6
    return;
  }
  if (inpMask == MASK_2) {
    constexpr int legal = MASK_3 | MASK_4 | MASK_5 | MASK_6 | MASK_8;
    // Unsupported output bits only cause a message; the supported ones in the same mask are still
    // served.
    if (outMask & ~legal) illegal();
    const double sum = m[0] + m[1];
    // An empty phase has no composition, so every output below becomes 0 instead of a division by
    // zero.
    const bool zero = (sum == 0.0);
    if (outMask & MASK_3) r[0] = zero ? 0.0 : m[1] / sum;
    if (outMask & MASK_4) {
      x[0] = zero ? 0.0 : m[0] / sum;
      x[1] = zero ? 0.0 : m[1] / sum;
    }
    if (outMask & MASK_5) {
      // Gradient of r = m1 / sum. For m = (3, 1), r is 0.25 and the gradient is (-1/16, 3/16).
      dm[0][0] = zero ? 0.0 : -m[1] / (sum * sum);
      dm[0][1] = zero ? 0.0 : m[0] / (sum * sum);
    }
    if (outMask & MASK_6) {
      // Each index that refers to CO2 contributes one -1/sum². For m = (3, 1) the H2O-H2O entry is
      // 2/64 = 0.03125 and the CO2-CO2 entry 2/64 - 2/16 = -0.09375.
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          d2m[0][i][j] =
              zero ? 0.0 : 2.0 * m[1] / (sum * sum * sum) - ((i == 1) + (j == 1)) / (sum * sum);
    }
    if (outMask & MASK_8) {
      const double s3 = sum * sum * sum;
      // Differentiates the second-derivative formula once more; the count of CO2 indices again
      // makes the result symmetric in i, j and k.
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          for (int k = 0; k < 2; ++k)
            d3m[0][i][j][k] = zero ? 0.0
                                   : -6.0 * m[1] / (s3 * sum) +
                                         2.0 * ((i == 1) + (j == 1) + (k == 1)) / s3;
    }
    return;
  }
  if (inpMask == MASK_3) {
    constexpr int legal = MASK_4 | MASK_7;
    if (outMask & ~legal) illegal();
    if (outMask & MASK_4) {
      x[0] = 1.0 - r[0];
      x[1] = r[0];
    }
    if (outMask & MASK_7) {
      // dr[i][0] is dx_i/dr, the derivative of the mole fractions and not of r.
      dr[0][0] = -1.0;
      dr[1][0] = 1.0;
    }
    return;
  }
  illegal();
}

void actFlu(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  // An empty mask with a non-null a also requests activities.
  const bool wantA = (mask & MASK_1) || (mask == 0 && a != nullptr);
  const double rr = r[0];
  if (std::fabs(rr) < kEndLimit || std::fabs(1.0 - rr) < kEndLimit) {
    // Index of the component that makes up the whole phase at this end.
    const int present = std::fabs(rr) < kEndLimit ? 0 : 1;
    if (wantA) {
      a[0] = present == 0 ? 1.0 : 0.0;
      a[1] = present == 1 ? 1.0 : 0.0;
    }
    if (mask & MASK_2) {
      // The present component gets one DBL_EPSILON, not an exact 0. The absent one gets 0,
      // although its ln a would diverge.
      mu[0] = present == 0 ? 2.220446049250313e-16 : 0.0;
      mu[1] = present == 1 ? 2.220446049250313e-16 : 0.0;
    }
    if (mask & MASK_3) dadr[0][0] = dadr[1][0] = 0.0;
    return;
  }
  // Leaves before the costly solves when nothing was requested.
  if (!wantA && !(mask & (MASK_2 | MASK_3))) return;
  const Solution s = solutionAt(t, p, rr);
  const double rt = kGasConstant * t;
  for (int i = 0; i < 2; ++i) {
    const double phi = s.mix.phi[i], phi0 = s.pure[i].phi[0];
    // Formed from the ratio directly, not from lnA, so the only case to guard is a zero pure-fluid
    // phi.
    if (wantA) a[i] = (phi0 == 0.0) ? 0.0 : s.x[i] * phi / phi0;
    if (mask & MASK_2) mu[i] = s.degenerate ? 0.0 : rt * s.lnA[i];
  }
  if (mask & MASK_3) {
    // g - r g' equals RT lnA[0] and g + (1 - r) g' equals RT lnA[1]. Differentiating these cancels
    // g' and leaves only g''. Check with an ideal mixture at r = 0.25: g''/RT = 5.33 gives -0.25 *
    // 5.33 * 0.75 = -1 for H2O and 0.75 * 5.33 * 0.25 = +1 for CO2.
    const double a0 = std::exp((s.g - rr * s.dgdr) / rt);
    const double a1 = std::exp((s.g + (1.0 - rr) * s.dgdr) / rt);
    dadr[0][0] = -rr * s.d2gdr2 * a0 / rt;
    dadr[1][0] = (1.0 - rr) * s.d2gdr2 * a1 / rt;
  }
}

void gmixFlu(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  const double rr = r[0];
  // The slope and curvature diverge at the ends; finite zeros are returned there by convention.
  if (atAnEnd(rr)) {
    if (mask & MASK_1) *g = 0.0;
    if (mask & MASK_2) dgdr[0] = 0.0;
    if (mask & MASK_3) d2gdr2[0][0] = 0.0;
    if (mask & MASK_4) d3gdr3[0][0][0] = 0.0;
    return;
  }
  if (mask & (MASK_1 | MASK_2 | MASK_3)) {
    const Solution s = solutionAt(t, p, rr);
    if (mask & MASK_1) *g = s.g;
    if (mask & MASK_2) dgdr[0] = s.dgdr;
    if (mask & MASK_3) d2gdr2[0][0] = s.d2gdr2;
  }
  if (mask & MASK_4) {
    // solutionAt stops at the second derivative, so the third is a forward difference with a step
    // proportional to r.
    const double step = rr * kFdStep;
    d3gdr3[0][0][0] = (d2gdr2At(t, p, rr + step) - d2gdr2At(t, p, rr)) / step;
  }
}

void hmixFlu(int mask, double t, double p, double* r, double* h) {
  if (!(mask & MASK_1)) return;
  if (atAnEnd(r[0])) {
    *h = 0.0;
    return;
  }
  // From H = -T² d(G/T)/dT. The ln x terms of G/T do not depend on T, so ideal mixing contributes
  // nothing and only d1 remains.
  const Solution s = solutionAt(t, p, r[0]);
  *h = s.degenerate ? 0.0 : -kGasConstant * t * t * s.d1;
}

void smixFlu(int mask, double t, double p, double* r, double* s, double* dsdr, double** d2sdr2) {
  const double rr = r[0];
  if (atAnEnd(rr)) {
    if (mask & MASK_1) *s = 0.0;
    if (mask & MASK_2) dsdr[0] = 0.0;
    if (mask & MASK_3) d2sdr2[0][0] = 0.0;
    return;
  }
  if (mask & (MASK_1 | MASK_2)) {
    // S = -dG/dT has two parts, one from the explicit factor T in RT lnA and one from the
    // T-dependence of phi. dsdr applies the same product rule to dgdr.
    const Solution q = solutionAt(t, p, rr);
    if (mask & MASK_1)
      *s = q.degenerate ? 0.0
                        : -(kGasConstant * t * q.d1 + kGasConstant * (q.x[0] * q.lnA[0] + q.x[1] * q.lnA[1]));
    if (mask & MASK_2)
      dsdr[0] = -(kGasConstant * t * speciesContrast(q, &Fluid::dlnphidt) + kGasConstant * (q.lnA[1] - q.lnA[0]));
  }
  if (mask & MASK_3) {
    // Uses d2S/dr2 = -d(d2G/dr2)/dT, hence a step in t and not in r.
    const double step = t * kFdStep;
    d2sdr2[0][0] = -(d2gdr2At(t + step, p, rr) - d2gdr2At(t, p, rr)) / step;
  }
}

void cpmixFlu(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  const double rr = r[0];
  if (atAnEnd(rr)) {
    if (mask & MASK_1) *cp = 0.0;
    if (mask & MASK_2) *dcpdt = 0.0;
    if (mask & MASK_3) dcpdr[0] = 0.0;
    return;
  }
  // Cp = dH/dT of H = -RT² d1, with d2 as the T-derivative of d1. Taking the temperature as
  // argument lets the T-derivative below reuse it at a shifted point.
  auto cpAt = [&](double temp) {
    const Solution q = solutionAt(temp, p, rr);
    return -temp * (kGasConstant * temp * q.d2 + 2.0 * kGasConstant * q.d1);
  };
  if (mask & MASK_1) *cp = cpAt(t);
  if (mask & MASK_2) {
    const double step = t * kFdStep;
    *dcpdt = (cpAt(t + step) - cpAt(t)) / step;
  }
  if (mask & MASK_3) {
    const Solution q = solutionAt(t, p, rr);
    // The same expression as cpAt with d1 and d2 replaced by their r-derivatives.
    dcpdr[0] = -t * (kGasConstant * t * speciesContrast(q, &Fluid::d2lnphidt2) +
                     2.0 * kGasConstant * speciesContrast(q, &Fluid::dlnphidt));
  }
}

void vmixFlu(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  const double rr = r[0];
  if (atAnEnd(rr)) {
    if (mask & MASK_1) *v = 0.0;
    if (mask & MASK_2) dvdr[0] = 0.0;
    if (mask & MASK_3) d2vdr2[0][0] = 0.0;
    if (mask & MASK_4) *dvdt = 0.0;
    if (mask & MASK_5) *dvdp = 0.0;
    if (mask & MASK_6) *d2vdt2 = 0.0;
    if (mask & MASK_7) *d2vdtdp = 0.0;
    if (mask & MASK_8) *d2vdp2 = 0.0;
    if (mask & MASK_9) d2vdrdt[0] = 0.0;
    if (mask & MASK_10) d2vdrdp[0] = 0.0;
    return;
  }
  const Solution q = solutionAt(t, p, rr);
  // Mixture value minus the mole-fraction-weighted pure values. The weights do not depend on T or
  // P, so the same form serves the volume and its T- and P-derivatives.
  auto excess = [&](double Fluid::*field) {
    return q.mix.*field - q.x[0] * q.pure[0].*field - q.x[1] * q.pure[1].*field;
  };
  if (mask & MASK_1) *v = excess(&Fluid::v);
  // Uses dV/dr = d(dG/dr)/dP, which turns ln phi into its P-derivative.
  if (mask & MASK_2) dvdr[0] = kGasConstant * t * speciesContrast(q, &Fluid::dlnphidp);
  if (mask & MASK_3) {
    const double step = p * kFdStep;
    // Uses d2V/dr2 = d(d2G/dr2)/dP; the solution already at hand serves as the base point, so only
    // one more is solved.
    d2vdr2[0][0] = (d2gdr2At(t, p + step, rr) - q.d2gdr2) / step;
  }
  if (mask & MASK_4) *dvdt = excess(&Fluid::dvdt);
  if (mask & MASK_5) *dvdp = excess(&Fluid::dvdp);
  if (mask & MASK_6) *d2vdt2 = excess(&Fluid::d2vdt2);
  if (mask & MASK_7) *d2vdtdp = excess(&Fluid::d2vdtdp);
  if (mask & MASK_8) *d2vdp2 = excess(&Fluid::d2vdp2);
  // Two terms, because the factor RT in dvdr depends on T as well. The P-derivative below needs
  // only one.
  if (mask & MASK_9)
    d2vdrdt[0] = kGasConstant * t * speciesContrast(q, &Fluid::d2lnphidtdp) +
                 kGasConstant * speciesContrast(q, &Fluid::dlnphidp);
  if (mask & MASK_10) d2vdrdp[0] = kGasConstant * t * speciesContrast(q, &Fluid::d2lnphidp2);
}

void dispFlu(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  static const char kTemplate[] = "H2O_.__CO2_.__";
  // The buffer comes from malloc and is handed over through *formula, so the caller must release
  // it with free. On allocation failure *formula is null.
  char* text = static_cast<char*>(std::malloc(sizeof kTemplate));
  if (text == nullptr) {
    *formula = nullptr;
    return;
  }
  std::memcpy(text, kTemplate, sizeof kTemplate);
  const double values[2] = {1.0 - r[0], r[0]};
  char* slot = text;
  for (double value : values) {
    // Each search resumes after the previous slot, so the first value lands behind H2O and the
    // second behind CO2. The number replaces the whole placeholder, underscore included: r = 0.25
    // gives "H2O0.75CO20.25".
    slot = std::strstr(slot, "_.__");
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "%4.2f", value);
    // Copies four characters without the terminator, which would otherwise cut off the rest of the
    // text.
    std::memcpy(slot, buffer, 4);
    slot += 4;
  }
  *formula = text;
}

SolidPhaseTraits fluidPhaseTraits() { return {.role = ROLE_FLUID}; }

const SolidPhaseOps& fluidPhaseOps() {
  // Positional initialisation: the order must match the members of SolidPhaseOps. The table is
  // built once and the returned reference stays valid for later calls.
  static const SolidPhaseOps ops{testFlu,  conFlu,   actFlu,  gmixFlu, hmixFlu,
                                 smixFlu,  cpmixFlu, vmixFlu, dispFlu};
  return ops;
}

const char* fluidPhase_ver() { return "fluid_phase.cpp: H2O-CO2 fluid phase, built " __DATE__ " " __TIME__; }

}  // namespace orv
