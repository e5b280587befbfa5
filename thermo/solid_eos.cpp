// Volume equations of state of solid end members and the Holland-Powell
// properties.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "thermo/gibbs.h"
#include "thermo/gibbs_internal.h"

namespace orv {

using gibbs_detail::kTr;
using jet::Jet;

namespace {

// Pointers to the caller's running totals, shared by the three volume laws. A law only adds to
// them, so the thermal part or zeros must be stored first, and running a law twice counts the
// volume twice.
struct Increments {
  double *g, *h, *s, *cp, *dcpdt, *v, *dvdt, *dvdp, *d2vdt2, *d2vdtdp, *d2vdp2;

  // The pressure integral gInc of V dP supplies the thermal properties; vol
  // supplies the volume terms.
  void add(const Jet& gInc, const Jet& vol, double t) const {
    *g += gInc.value();
    *s -= gInc.dT();
    *h += gInc.value() - t * gInc.dT();
    *cp -= t * gInc.dTT();
    *dcpdt -= gInc.dTT() + t * gInc.dTTT();
    *v += vol.value();
    *dvdt += vol.dT();
    *dvdp += vol.dP();
    *d2vdt2 += vol.dTT();
    *d2vdtdp += vol.dTP();
    *d2vdp2 += vol.dPP();
  }
};

void bermanVolume(const EndMemberRef& r, double t, double p, const Increments& o) {
  const double v0 = r.v, b1 = r.vCoef1, b2 = r.vCoef2, b3 = r.vCoef3, b4 = r.vCoef4;
  const double dt = t - kTr, u = p - 1.0;
  // Integral of V dP from 1 bar to P for V = v0 (1 + b1 u + b2 u^2 + b3 dt + b4 dt^2), expanded in
  // powers of P. It is zero at P = 1, where v still receives its thermal expansion. No term mixes
  // T and P, so d2vdtdp receives nothing.
  const double integral = v0 * ((1.0 - b1 + b2 + b3 * dt + b4 * dt * dt) * u +
                                (p * p - 1.0) * (b1 / 2.0 - b2) + (p * p * p - 1.0) * b2 / 3.0);
  const double thermal = v0 * (b3 + 2.0 * b4 * dt);
  *o.g += integral;
  *o.h += integral - t * thermal * u;
  *o.s -= thermal * u;
  *o.cp -= 2.0 * t * v0 * b4 * u;
  *o.dcpdt -= 2.0 * v0 * b4 * u;
  *o.v += v0 * (1.0 + b1 * u + b2 * u * u + b3 * dt + b4 * dt * dt);
  *o.dvdt += thermal;
  *o.dvdp += v0 * (b1 + 2.0 * b2 * u);
  *o.d2vdt2 += 2.0 * v0 * b4;
  *o.d2vdp2 += 2.0 * v0 * b2;
}

// Vinet compression with a thermal pressure; pressures of the law in GPa.
void vinetVolume(const EndMemberRef& r, double t, double p, const Increments& o) {
  const double v0 = r.v, alpha = r.vCoef1, k0 = r.vCoef2, kp = r.vCoef3;
  // The unknown x of this law is (V/v0)^(1/3). eta divides in gInc, so K' must not be 1; K' =
  // 1.4747 gives eta = 0.71205.
  const double eta = 1.5 * (kp - 1.0);
  const double dt = t - kTr;
  auto solve = [&](double pg, double* slope) {
    double x = 1.0;
    for (int i = 0; i < 500; ++i) {
      const double e = std::exp(eta * (1.0 - x));
      // The law P = 3 k0 (1 - x)/x^2 exp(eta (1 - x)) + alpha k0 dt, multiplied through by x^2.
      const double f = pg * x * x - 3.0 * k0 * (1.0 - x) * e - alpha * k0 * dt * x * x;
      const double fp =
          3.0 * k0 * e * (eta * (1.0 - x) + 1.0) + 2.0 * pg * x - 2.0 * alpha * k0 * dt * x;
      x -= f / fp;
      // The residual tested is the one before the step just taken; the limit is about 1.5e-8 GPa.
      if (f * f <= DBL_EPSILON) break;
    }
    // The slope must belong to the final x, because lift divides by it.
    const double e = std::exp(eta * (1.0 - x));
    *slope = 3.0 * k0 * e * (eta * (1.0 - x) + 1.0) + 2.0 * pg * x - 2.0 * alpha * k0 * dt * x;
    return x;
  };
  const Jet tj = jet::variableT(t), pj = jet::variableP(p);
  const Jet dtj = tj - kTr;
  // Lifts a root of the law at pressure pgj (GPa) into a jet in (T, P).
  auto lift = [&](double x0, double slope, const Jet& pgj) {
    Jet x(x0);
    // With a fixed scalar slope each pass makes one more order of derivatives exact, so third
    // derivatives, which dcpdt needs, take three passes.
    for (int i = 0; i < 3; ++i) {
      Jet res = pgj * x * x - 3.0 * k0 * (1.0 - x) * jet::exp(eta * (1.0 - x)) -
                alpha * k0 * dtj * x * x;
      // Clearing the value part keeps x at the solved root; only its derivatives are corrected.
      res.c[jet::C0] = 0.0;
      x = x - res / slope;
    }
    return x;
  };
  double slope = 0.0, slope1 = 0.0;
  const double xv = solve(p / 10000.0, &slope);
  // 1e-4 GPa is 1 bar, the lower limit of the pressure integral. Its root still varies with T.
  const double x1v = solve(1e-4, &slope1);
  const Jet x = lift(xv, slope, pj / 10000.0);
  const Jet x1 = lift(x1v, slope1, Jet(1e-4));
  const Jet vol = v0 * x * x * x;
  const Jet vol1 = v0 * x1 * x1 * x1;
  auto work = [&](const Jet& y) {
    const Jet w = eta * (1.0 - y);
    return (1.0 - w) * jet::exp(w);
  };
  // Integration by parts: PV at P less PV at 1 bar, less the integral of P dV. The factor 10000
  // turns GPa into bar, and work is the antiderivative of the cold compression term.
  const Jet gInc = pj * vol - vol1 -
                   10000.0 * (alpha * k0 * dtj * (vol - vol1) +
                              (9.0 * k0 * v0 / (eta * eta)) * (work(x) - work(x1)));
  o.add(gInc, vol, t);
}

// Birch-Murnaghan compression with a thermal 1-bar volume, bulk modulus and K'.
void birchMurnaghanVolume(const EndMemberRef& r, double t, double p, const Increments& o) {
  const double v0 = r.v, a0 = r.vCoef1, a1 = r.vCoef2, a2 = r.vCoef3, a3 = r.vCoef4;
  const double b0 = r.eosExtra[0], b1 = r.eosExtra[1], b2 = r.eosExtra[2], b3 = r.eosExtra[3];
  const double kp0 = r.eosExtra[4], kpc = r.eosExtra[5];
  const Jet tj = jet::variableT(t), pj = jet::variableP(p);
  // Integrates the expansivity a0 + a1 T + a2/T + a3/T^2 from kTr to T.
  const Jet v1 = v0 * jet::exp(a0 * (tj - kTr) + (a1 / 2.0) * (tj * tj - kTr * kTr) +
                               a2 * jet::log(tj / kTr) - a3 * (1.0 / tj - 1.0 / kTr));
  // The cubic in T is the compressibility, so its inverse is the bulk modulus.
  const Jet k = 1.0 / (b0 + b1 * tj + b2 * tj * tj + b3 * tj * tj * tj);
  const Jet kp = kp0 + kpc * (tj - 300.0) * jet::log(tj / 300.0);
  // y is the third-order strain coefficient; K' = 4 makes it zero and leaves the second-order law.
  const Jet y = 0.75 * (4.0 - kp);
  const double v1v = v1.value(), kv = k.value(), yv = y.value();
  auto eos = [&](double vol, double* slope) {
    const double x = v1v / vol;
    const double x13 = std::cbrt(x), x23 = x13 * x13;
    const double x53 = x * x23, x73 = x53 * x23;
    const double w = 1.0 - yv * (x23 - 1.0);
    const double dpdx = 1.5 * kv *
                        ((7.0 / 3.0 * x * x13 - 5.0 / 3.0 * x23) * w +
                         (x73 - x53) * (-yv * 2.0 / 3.0 / x13));
    *slope = dpdx * (-x / vol);
    return 1.5 * kv * (x73 - x53) * w;
  };
  constexpr double kTol = 2.220446049250313e-14;
  double vol = 0.99 * v1v;
  // For a v1 of about 2.2e-12 or less the search is skipped and vol stays 0.99 v1.
  if (0.01 * v1v > kTol) {
    double dv = 0.0, f = 0.0;
    bool converged = false;
    for (int iter = 1; iter <= 1000; ++iter) {
      double slope = 0.0;
      f = eos(vol, &slope) - p;
      double vn = vol - f / slope;
      // Keeps Newton between 0.01 and 2 times v1, so that an overlong step cannot make the volume
      // negative.
      if (vn < 0.01 * v1v) vn = 0.01 * v1v;
      if (vn > 2.0 * v1v) vn = 2.0 * v1v;
      dv = std::fabs(vn - vol);
      vol = vn;
      if (dv <= kTol * std::fmax(1.0, vol)) {  // scaled with V, as for the liquid form
        converged = true;
        break;
      }
    }
    if (!converged) {
      std::printf("Convergence error in Saxena Volume (BM) routine in function gibbs().\n");
      std::printf("  v = %g, dV = %g, f = %g at T = %g and P = %g in %d iterations.\n", vol, dv,
                  f, t, p, 1000);
    }
  }
  double slope = 0.0;
  eos(vol, &slope);
  Jet vj(vol);
  // Same lifting as in the Vinet law: three passes for three orders, with the value held at vol.
  for (int i = 0; i < 3; ++i) {
    const Jet x = v1 / vj;
    Jet res = 1.5 * k * (jet::pow(x, 7.0 / 3.0) - jet::pow(x, 5.0 / 3.0)) *
                  (1.0 - y * (jet::pow(x, 2.0 / 3.0) - 1.0)) -
              pj;
    res.c[jet::C0] = 0.0;
    vj = vj - res / slope;
  }
  const Jet x = v1 / vj;
  // The bracket is minus the integral of P dV from v1 to vj in closed form, and vanishes at x = 1.
  const Jet gInc =
      (pj - 1.0) * vj +
      1.5 * k * v1 *
          (0.75 * (2.0 * y + 1.0) * (jet::pow(x, 4.0 / 3.0) - 1.0) -
           1.5 * (1.0 + y) * (jet::pow(x, 2.0 / 3.0) - 1.0) - 0.5 * y * (x * x - 1.0));
  o.add(gInc, vj, t);
}

}  // namespace

// Adds the volume contribution of one end member to totals the caller has already filled. A null
// reference or an eosType other than 0, 3 or 4 leaves them unchanged.
void intEOSsolid(const EndMemberRef* reference, double* g, double* h, double* s, double* cp,
                 double* dcpdt, double t, double p, double* v, double* dvdt, double* dvdp,
                 double* d2vdt2, double* d2vdtdp, double* d2vdp2) {
  if (reference == nullptr) return;
  const Increments o{g, h, s, cp, dcpdt, v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2};
  switch (reference->eosType) {
    case 0:
      bermanVolume(*reference, t, p, o);
      break;
    case 3:
      vinetVolume(*reference, t, p, o);
      break;
    case 4:
      birchMurnaghanVolume(*reference, t, p, o);
      break;
    default:
      break;
  }
}

// Overwrites its outputs, unlike intEOSsolid. Everything is gathered in one Gibbs energy jet and
// differentiated at the end, which keeps the properties mutually consistent. Cp is a + b T + c/T^2
// + d/sqrt(T).
void HPproperties(double* g, double* s, double* h, double* cp, double* dcpdt, double* v,
                  double t, double p, double H0, double S0, double V0, double a, double b,
                  double c, double d, double alpha0, double K298, double Tc0, double Smax,
                  double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2) {
  const gibbs_detail::PowerTerm law[] = {{a, 0.0}, {b, 1.0}, {c, -2.0}, {d, -0.5}};
  const gibbs_detail::CpTerms k = gibbs_detail::powerTerms(law, 4, kTr, t);
  const Jet tj = jet::variableT(t), pj = jet::variableP(p);
  // Integral of the expansivity alpha0 (1 - 10/sqrt(T)) from kTr.
  const Jet v1 = V0 * (1.0 + alpha0 * (tj - kTr) -
                       20.0 * alpha0 * (jet::sqrt(tj) - std::sqrt(kTr)));
  const Jet kt = K298 * (1.0 - 1.5e-4 * (tj - kTr));
  // Integral of V dP from zero pressure for the Murnaghan law with K' = 4.
  const Jet j = kt * v1 / 3.0 * (jet::pow(1.0 + 4.0 * pj / kt, 0.75) - 1.0);
  Jet gj = gibbs_detail::gibbsOfCpLaw(k, H0, S0, t) + j;
  if (Tc0 > 0.0 && Smax > 0.0) {
    // Tc0 must lie above kTr for a real root. With kTr = 298.15, Tc0 = 955 and Smax = 15.6, q20 is
    // 0.8293, hl about 9523 and sl about 12.94.
    const double q20 = std::sqrt(1.0 - kTr / Tc0);
    const double hl = Smax * Tc0 * (q20 - q20 * q20 * q20 / 3.0);
    const double sl = Smax * q20;
    // These constants cancel the ordering term below at kTr, so H0 and S0 hold there unchanged.
    // From Tc0 upwards they are the whole correction.
    gj = gj + (hl - tj * sl);
    const double tc = Tc0;
    // Strict, because at tc the square root has infinite derivatives and above it no real value.
    if (t < tc) {
      const Jet q2 = jet::sqrt(1.0 - tj / tc);
      gj = gj + Smax * ((tj - tc) * q2 + tc * q2 * q2 * q2 / 3.0);
    }
  }
  const ThermoData r = jet::toThermoData(gj, t);
  *g = r.g;
  *s = r.s;
  *h = r.h;
  *cp = r.cp;
  *dcpdt = r.dcpdt;
  *v = r.v;
  *dvdt = r.dvdt;
  *dvdp = r.dvdp;
  *d2vdt2 = r.d2vdt2;
  *d2vdtdp = r.d2vdtdp;
  *d2vdp2 = r.d2vdp2;
}

}  // namespace orv
