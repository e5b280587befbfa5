// A volume model of the liquid from the oxides' reference volumes, thermal
// expansion, sound speeds and heat capacities: the reference record of a
// composition, the rational pressure dependence of its volume and the integral
// of one oxide's volume over pressure. Nothing in the system calls these; the
// volume of the liquid in use comes from its species' standard states.
//
// The pressure dependence is the [2/2] Pade form in m = P - 1,
// V = E + (V1 m + (a V1 + V2/2) m^2) / (1 + a m + b m^2), whose a and b
// reproduce the second to fourth pressure derivatives V2, V3, V4 at 1 bar.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "liquid/liquid.h"
#include "liquid/ordered_liquid.h"

namespace orv {

namespace {

constexpr double kTr = 1673.15;
constexpr double kEmpty = 100.0 * DBL_EPSILON;  // 2.220446049250313e-14

// The oxide sums of a composition, with c and dc/dT as mole-fraction averages
// and c raised by the Al2O3 cross term.
OxideVolumeSums oxideSums(const double* r) {
  double y[kOlComponents];
  componentFractions(r, y);
  double x[kOxideRows] = {};
  for (int i = 0; i < kOxideCount; ++i)
    for (int j = 0; j < kOlComponents; ++j) x[i] += y[j] * liquid[j].oxStoich[static_cast<std::size_t>(i)];
  OxideVolumeSums o = oxideVolumeSums(x);
  if (o.moles != 0.0) {
    o.c = o.c / o.moles + o.cross / (o.moles * o.moles);
    o.dcdt /= o.moles;
  }
  return o;
}

// dV/dP at 1673.15 K and 1 bar from the sound speed and the thermal term.
double referenceCompressibility(double v, double alpha, double mw, double c, double cp) {
  return -v * v * (1000.0 / (mw * c * c) + kTr * alpha * alpha / cp);
}

void padeCoefficients(double v1, double v2, double v3, double v4, double* a, double* b) {
  const double d = 2.0 * v1 * v3 - 3.0 * v2 * v2;
  *a = d != 0.0 ? (v2 * v3 - 0.5 * v1 * v4) / d : 0.0;
  *b = d != 0.0 ? (0.25 * v2 * v4 - v3 * v3 / 3.0) / d : 0.0;
}

}  // namespace

const double* getEosRefParameters(OrderedLiquid& m, const double* r) {
  liqERRstate = LIQ_ERR_NONE;
  double* f = m.eosReference;
  for (int i = 0; i < 21; ++i) f[i] = 0.0;
  if (!setUpOrderedLiquid(m)) return f;
  const OxideVolumeSums o = oxideSums(r);
  if (!(o.moles >= kEmpty)) return f;
  order(m, 0, kTr, 1.0, r, OrderOutputs{});
  f[0] = o.v;
  f[1] = o.dvdt;
  f[2] = o.c;
  f[3] = o.dcdt;
  f[4] = o.cp;
  f[5] = o.v2;
  f[6] = o.v3;
  f[7] = o.v4;
  f[8] = o.mw;
  if (!(o.v >= kEmpty)) return f;
  const double v = o.v, alpha = o.dvdt / v;
  const double v1 = referenceCompressibility(v, alpha, o.mw, o.c, o.cp);
  f[9] = alpha;
  f[10] = v;
  f[11] = v1;
  f[12] = o.v2;
  f[13] = o.v3;
  f[14] = o.v4;
  padeCoefficients(v1, o.v2, o.v3, o.v4, &f[15], &f[16]);
  const double k = -v / v1;
  const double k1 = o.v2 * k * k / v - 1.0;
  const double k2 = ((k1 + 1.0) * (2.0 * k1 + 1.0) + o.v3 * k * k * k / v) / k;
  const double k3 = ((6.0 * k1 + 4.0) * k2 * k + o.v4 * k * k * k * k / v - (3.0 * k1 + 1.0) * (2.0 * k1 + 1.0) * (k1 + 1.0)) /
                    (k * k);
  f[17] = k;
  f[18] = k1;
  f[19] = k2;
  f[20] = k3;
  return f;
}

double retLiqEosParam(OrderedLiquid& m, const double* r, double t, double p, double* v1Ref, double* v2, double* v3,
                      double* v4, double* a, double* b) {
  liqERRstate = LIQ_ERR_NONE;
  if (!setUpOrderedLiquid(m)) return 0.0;
  const OxideVolumeSums o = oxideSums(r);
  if (o.moles == 0.0) return 0.0;
  order(m, 0, t, p, r, OrderOutputs{});
  if (o.v == 0.0) return 0.0;
  *v1Ref = referenceCompressibility(o.v, o.dvdt / o.v, o.mw, o.c, o.cp);
  *v2 = o.v2;
  *v3 = o.v3;
  *v4 = o.v4;
  padeCoefficients(*v1Ref, o.v2, o.v3, o.v4, a, b);
  const double dp = p - 1.0;
  return 1.0 + *a * dp + *b * dp * dp;
}

double integralV_QWsp(int oxide, double t, double p) {
  const double m = p - 1.0;
  const OxideEntry& ox = bulkSystem[oxide];
  if (std::fabs(m) < 10.0 * DBL_EPSILON || ox.v == 0.0) return 0.0;
  const double alpha = ox.dvdt / ox.v;
  const double e = ox.v * std::exp(alpha * (t - kTr));
  const double v1Ref = referenceCompressibility(ox.v, alpha, ox.mw, ox.c, ox.cp);
  const double cT = ox.c + ox.dcdt * (t - kTr);
  const double v1 = -e * e * (t * alpha * alpha / ox.cp + 1000.0 / (ox.mw * cT * cT));
  double v2 = 0.0, v3 = 0.0, v4 = 0.0, a = 0.0, b = 0.0;
  oxidePressureTerms(oxide, &v2, &v3, &v4);
  padeCoefficients(v1Ref, v2, v3, v4, &a, &b);

  if (a == 0.0 && b == 0.0) return e * m + v1 * m * m / 2.0 + v2 * m * m * m / 6.0;
  if (b == 0.0) return e * m + v1 * m * m / 2.0 + 0.5 * v2 * (m * m / (2.0 * a) - m / (a * a) + std::log1p(a * m) / (a * a * a));
  if (a == 0.0) {
    double f = 0.0;
    if (b > 0.0) {
      f = std::atan(m * std::sqrt(b)) / std::sqrt(b);
    } else {
      const double q = std::sqrt(-b);
      f = std::log((1.0 + m * q) / (1.0 - m * q)) / (2.0 * q);
    }
    return e * m + v1 * std::log1p(b * m * m) / (2.0 * b) + v2 * m / (2.0 * b) - v2 * f / (2.0 * b);
  }
  // (N / D) = c0 + (alpha0 + beta0 x) / D with D = 1 + a x + b x^2.
  const double c0 = (a * v1 + 0.5 * v2) / b;
  const double alpha0 = -c0, beta0 = v1 - a * c0;
  const double denominator = 1.0 + a * m + b * m * m;
  const double delta = a * a - 4.0 * b;
  double inverse = 0.0;  // integral of 1 / D from 0 to m
  if (delta > 0.0) {
    const double sq = std::sqrt(delta);
    const double roots[2] = {(2.0 * b - a + sq) / (2.0 * b), (2.0 * b - a - sq) / (2.0 * b)};
    for (double root : roots) {
      if ((root > 1.0 && root < p) || (root < 1.0 && root > p)) {
        std::fprintf(stderr, "index %d, v %g,alpha %g, v1Ref %g, v1 %g\nc %g, v2 %g, a %g, b %g\n", oxide, ox.v, alpha,
                     v1Ref, v1, cT, v2, a, b);
        std::fprintf(stderr, "*-->Exception in %s (%d) (file liquid). Bad argument to log(%s = %13.6e)\n",
                     "integralV_QWsp", 18, "1.0+a*(p-pr)+b*(p-pr)*(p-pr)", denominator);
        liqERRstate = LIQ_ERR_VOLUME_INTEGRAL;
        return 0.0;
      }
    }
    const double y = (2.0 * b * m + a) / sq;
    const double ratio = ((1.0 - a / sq) * (y + 1.0)) / ((1.0 + a / sq) * (1.0 - y));
    if (!(ratio > 0.0)) {
      std::fprintf(stderr, "*-->Exception in %s (%d) (file liquid). Bad argument to log(%s = %13.6e)\n",
                   "integralV_QWsp", 18, "arg", ratio);
      liqERRstate = LIQ_ERR_VOLUME_INTEGRAL;
      return 0.0;
    }
    inverse = -std::log(ratio) / sq;
  } else if (delta == 0.0) {
    inverse = m / (1.0 + 0.5 * a * m);
  } else {
    const double q = std::sqrt(-delta);
    inverse = 2.0 / q * (std::atan((2.0 * b * m + a) / q) - std::atan(a / q));
  }
  return e * m + c0 * m + beta0 / (2.0 * b) * std::log(denominator) + (alpha0 - beta0 * a / (2.0 * b)) * inverse;
}

}  // namespace orv
