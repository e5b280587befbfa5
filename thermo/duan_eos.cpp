// Duan, Møller and Weare (1992) equation of state for H2O-CO2 fluids: the two
// parameter sets, the mixing rules of the six composition-dependent
// quantities, the volume solve and the fugacity coefficients with their
// analytic derivatives.
#include "thermo/duan_eos.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "thermo/jet.h"

namespace orv {
namespace {

using jet::Jet;

// Parameters a1..a15 of the Duan-Møller-Weare (1992) equation of state by set
// (0 the low-pressure set, used up to 2000 bar; 1 the high-pressure set) and
// species (0 H2O, 1 CO2), with the interaction terms k1..k3 below, as the
// model's calibration tabulates them.
constexpr double kParam[2][2][15] = {
    {{0.0438269941, -0.168244362, -0.236923373, 0.0113027462, -0.0767764181, 0.0971820593,
      6.62674916e-5, 0.00106637349, -0.00123265258, -8.93953948e-6, -3.88124606e-5,
      5.61510206e-5, 0.00751274488, 2.51598931, 0.0394},
     {0.114400435, -0.938526684, 0.721857006, 0.00881072902, 0.0636473911, -0.0770822213,
      0.000901506064, -0.00681834166, 0.00732364258, -0.000110288237, 0.00126524193,
      -0.00149730823, 0.0078194073, -4.22918013, 0.1585}},
    {{0.0468071541, -0.281275941, -0.243926365, 0.0110016958, -0.0386603525, 0.0930095461,
      -1.15747171e-5, 0.000419873848, -0.000582739501, 1.00936e-6, -1.01713593e-5,
      1.63934213e-5, -0.0449505919, -0.315028174, 0.0125},
     {0.0057257344, 7.94836769, -38.4236281, 0.0371600369, -1.92888994, 6.6425477,
      -7.0220395e-6, 0.0177093234, -0.0481892026, 3.88344869e-6, -0.000554833167,
      0.00170489748, -0.41303922, -8.47988634, 0.028}}};

// Both arrays are indexed like the species index of kParam, 0 for H2O and 1 for CO2. Volumes here
// are in J/bar, where 1 J/bar is 10 cm³, so 24.33 stands for 243.3 cm³.
constexpr double kTc[2] = {647.25, 304.1282};
constexpr double kVc[2] = {24.32993700325512, 34.276278349387994};  // R Tc / Pc, J/bar

// The flag and the index run in opposite senses: a nonzero flag selects parameter set 0, and zero
// selects set 1.
int setIndex(int lowPressureSet) { return lowPressureSet ? 0 : 1; }

// A function of T with its first three derivatives.
struct TFun {
  double f = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0;
};

// a + b/Tr² + c/Tr³ of species s.
TFun speciesValue(double a, double b, double c, double tc, double t) {
  // Folding the powers of Tc into the coefficients turns the expression into one in 1/T, so the
  // derivatives below are with respect to T itself and not to the reduced temperature.
  const double b2 = b * tc * tc, c3 = c * tc * tc * tc;
  const double i = 1.0 / t;
  const double i2 = i * i, i3 = i2 * i, i4 = i3 * i, i5 = i4 * i, i6 = i5 * i;
  return {a + b2 * i2 + c3 * i3, -2.0 * b2 * i3 - 3.0 * c3 * i4, 6.0 * b2 * i4 + 12.0 * c3 * i5,
          -24.0 * b2 * i5 - 60.0 * c3 * i6};
}

// c0 + c1 T + c2 T² + c3/T.
TFun interaction(double c0, double c1, double c2, double c3, double t) {
  return {c0 + c1 * t + c2 * t * t + c3 / t, c1 + 2.0 * c2 * t - c3 / (t * t),
          2.0 * c2 + 2.0 * c3 / (t * t * t), -6.0 * c3 / (t * t * t * t)};
}

// |X|, kept away from zero: the T-derivatives of a cube root diverge where a
// species value crosses zero, and an exact zero would divide by zero.
double guardedMagnitude(double x) {
  // The floor limits the divisors alone. For X = 0, |X|^(2/3) becomes 1e-10, which leaves the
  // derivatives large but finite, while the root itself is still taken from the unchanged X.
  constexpr double kFloor = 1e-15;
  return std::fmax(std::fabs(x), kFloor);
}

// Cube root u of X and its first three T-derivatives.
TFun cubeRoot(double x, double d1, double d2, double d3) {
  const double ax = guardedMagnitude(x);
  // The divisors are built from |X|, so the sign must be put back where the power of X is odd in
  // its cube root: the -5/3 terms carry it, the -2/3 and -8/3 terms do not. For X = 8 and X' = 12,
  // u = 2 and u' = 12 / (3 * 4) = 1.
  const double sgn = (x < 0.0) ? -1.0 : 1.0;
  const double a23 = std::cbrt(ax * ax);   // |X|^(2/3)
  const double a53 = a23 * ax;             // |X|^(5/3)
  const double a83 = a53 * ax;             // |X|^(8/3)
  return {std::cbrt(x), d1 / (3.0 * a23), d2 / (3.0 * a23) - 2.0 * sgn * d1 * d1 / (9.0 * a53),
          d3 / (3.0 * a23) - 2.0 * sgn * d1 * d2 / (3.0 * a53) +
              10.0 * d1 * d1 * d1 / (27.0 * a83)};
}

// M³ with M the (w0, w1)-weighted mean of the species' cube roots, and its
// T-derivatives.
TFun cubedMean(const TFun& x0, double w0, const TFun& x1, double w1) {
  const TFun u0 = cubeRoot(x0.f, x0.d1, x0.d2, x0.d3);
  const TFun u1 = cubeRoot(x1.f, x1.d1, x1.d2, x1.d3);
  // Dividing by the sum lets callers pass plain species counts as weights. Values 1 and 8 with
  // weights 1 and 1 have the roots 1 and 2, so M = 1.5 and the result is 3.375.
  const double s = w0 + w1;
  const double m = (w0 * u0.f + w1 * u1.f) / s;
  const double m1 = (w0 * u0.d1 + w1 * u1.d1) / s;
  const double m2 = (w0 * u0.d2 + w1 * u1.d2) / s;
  const double m3 = (w0 * u0.d3 + w1 * u1.d3) / s;
  return {m * m * m, 3.0 * m * m * m1, 3.0 * m * m * m2 + 6.0 * m * m1 * m1,
          3.0 * m * m * m3 + 18.0 * m * m1 * m2 + 6.0 * m1 * m1 * m1};
}

// d^a/dx^a of x^n.
double monomialDerivative(double x, int n, int a) {
  // Multiplying in a loop makes x^0 equal 1 even at x = 0, which the pure fluids rely on, and
  // avoids any division by x. For n = 3, a = 2 and x = 0.5 the factor is 3 * 2 and one power is
  // left, giving 3.
  if (a > n) return 0.0;
  double c = 1.0;
  for (int k = 0; k < a; ++k) c *= n - k;
  double p = 1.0;
  for (int k = 0; k < n - a; ++k) p *= x;
  return c * p;
}

// After step k, b is itself a binomial coefficient, so the division leaves no remainder. For m = 5
// and j = 2 it runs 4 / 1 = 4, then 4 * 5 / 2 = 10.
double binomial(int m, int j) {
  double b = 1.0;
  for (int k = 1; k <= j; ++k) b = b * (m - j + k) / k;
  return b;
}

// One mixture quantity of order m and volume power n.
struct MixTerm {
  // The x-derivatives treat the two mole fractions as independent; the constraint that they sum to
  // 1 is applied later, in solve(). d2x is a 2 by 2 matrix stored by rows, with equal cross terms
  // in slots 1 and 2. T-derivatives stop at the second.
  double value = 0.0, dx[2] = {0, 0}, dt = 0.0, d2t = 0.0, dxdt[2] = {0, 0},
         dxdt2[2] = {0, 0}, d2x[4] = {0, 0, 0, 0};
};

// Species values X_H2O, X_CO2 (T-functions), the interaction parameter of the
// mixed tuples and the mixed volume factors W_j (index j = H2O count).
MixTerm mixQuantity(int m, int n, const TFun species[2], const TFun& k, const double* wMixed,
                    const double* x) {
  MixTerm out;
  if (x[0] == 0.0 && x[1] == 0.0) return out;
  // The mixing rule sums over ordered m-tuples of species. Tuples with the same H2O count j are
  // equal, so one term weighted by binomial(m, j) covers them; for m = 3 and j = 2 the weight is 3
  // x0² x1.
  for (int j = 0; j <= m; ++j) {
    TFun term;
    // The tuples of one species take its value directly, without the interaction parameter or the
    // trip through cube roots, so a pure fluid reproduces its own parameters.
    if (j == m || j == 0) {
      const int s = (j == m) ? 0 : 1;
      const double w = std::pow(kVc[s], n);
      term = {species[s].f * w, species[s].d1 * w, species[s].d2 * w, 0.0};
    } else {
      const TFun xj = cubedMean(species[0], j, species[1], m - j);
      const double w = wMixed[j];
      // Product rule for k(T) times the cubed mean. The third derivative is left at zero because
      // MixTerm has no place for it.
      term = {k.f * xj.f * w, (k.d1 * xj.f + k.f * xj.d1) * w,
              (k.d2 * xj.f + 2.0 * k.d1 * xj.d1 + k.f * xj.d2) * w, 0.0};
    }
    const double b = binomial(m, j);
    // a0 and a1 are the orders of differentiation in x_H2O and x_CO2, with the tuple count already
    // multiplied in.
    auto mono = [&](int a0, int a1) {
      return b * monomialDerivative(x[0], j, a0) * monomialDerivative(x[1], m - j, a1);
    };
    const double c = mono(0, 0), c0 = mono(1, 0), c1 = mono(0, 1);
    out.value += c * term.f;
    out.dt += c * term.d1;
    out.d2t += c * term.d2;
    out.dx[0] += c0 * term.f;
    out.dx[1] += c1 * term.f;
    out.dxdt[0] += c0 * term.d1;
    out.dxdt[1] += c1 * term.d1;
    out.dxdt2[0] += c0 * term.d2;
    out.dxdt2[1] += c1 * term.d2;
    out.d2x[0] += mono(2, 0) * term.f;
    const double cross = mono(1, 1) * term.f;
    out.d2x[1] += cross;
    out.d2x[2] += cross;
    out.d2x[3] += mono(0, 2) * term.f;
  }
  return out;
}

// Mixed volume factors W_j of each quantity, by H2O count j (0 and m unused).
constexpr double kWB[2] = {0.0, 29.01963493646689};
constexpr double kWF[2] = {0.0, 842.1392118458097};
constexpr double kWC[3] = {0.0, 942.9356862200987, 750.4863504430434};
constexpr double kWD[5] = {0.0, 1062210.1666387361, 812657.1185847126, 617944.3963916099,
                           466887.85488640494};
constexpr double kWE[6] = {0.0, 36031352.110648535, 27302673.824296083, 20580680.17827012,
                           15429682.680991307, 11502829.347925156};

enum Quantity { QB, QC, QD, QE, QF };

// The first switch picks the parameter triple of each species; the second picks the tuple order m
// and the volume power n. The power n must agree with the power of 1/V that the quantity
// multiplies in compressibility(): 1 for B, 2 for C and F, 4 for D and 5 for E.
MixTerm quantity(Quantity q, int lowPressureSet, const double* x, double t) {
  const int set = setIndex(lowPressureSet);
  TFun species[2];
  for (int s = 0; s < 2; ++s) {
    const double* a = kParam[set][s];
    switch (q) {
      case QB: species[s] = speciesValue(a[0], a[1], a[2], kTc[s], t); break;
      case QC: species[s] = speciesValue(a[3], a[4], a[5], kTc[s], t); break;
      case QD: species[s] = speciesValue(a[6], a[7], a[8], kTc[s], t); break;
      case QE: species[s] = speciesValue(a[9], a[10], a[11], kTc[s], t); break;
      case QF: species[s] = speciesValue(0.0, 0.0, a[12], kTc[s], t); break;
    }
  }
  // A constant 1 with zero derivatives leaves the mixed tuples of D, E and F at the plain cubed
  // mean; of the quantities built here, B and C alone have a fitted interaction.
  const TFun one{1.0, 0.0, 0.0, 0.0};
  switch (q) {
    case QB: {
      // The interaction parameter depends on T and may change sign. In the low-pressure set at
      // 1000 K it is 3.131 - 5.0624 + 1.8641 - 0.0314 = -0.0987.
      const TFun k1 = lowPressureSet ? interaction(3.131, -0.0050624, 1.8641e-6, -31.409, t)
                                     : interaction(9.034, -0.0079212, 2.3285e-6, -2422.1, t);
      return mixQuantity(2, 1, species, k1, kWB, x);
    }
    case QC: {
      const TFun k2 = lowPressureSet ? interaction(-46.646, 0.042877, -1.0892e-5, 15782.0, t)
                                     : interaction(-1.068, 0.0018756, -4.9371e-7, 661.8, t);
      return mixQuantity(3, 2, species, k2, kWC, x);
    }
    case QD: return mixQuantity(5, 4, species, one, kWD, x);
    case QE: return mixQuantity(6, 5, species, one, kWE, x);
    case QF: return mixQuantity(2, 2, species, one, kWF, x);
  }
  return MixTerm{};
}

// Gamma does not depend on temperature, so no t is taken and the T-derivatives come out as zero.
// It is of order 3 with volume power 2, like C, and therefore shares the table kWC.
MixTerm gammaQuantity(int lowPressureSet, const double* x) {
  const int set = setIndex(lowPressureSet);
  const TFun species[2] = {{kParam[set][0][14], 0.0, 0.0, 0.0}, {kParam[set][1][14], 0.0, 0.0, 0.0}};
  const TFun k3{lowPressureSet ? 0.9 : 1.0, 0.0, 0.0, 0.0};
  return mixQuantity(3, 2, species, k3, kWC, x);
}

// The pointers are written without a test, so none may be null. dx, dxdt and dxdt2 need room for
// two values and d2x for four.
void writeTerm(const MixTerm& q, double* value, double* dx, double* dt, double* d2t,
               double* dxdt, double* dxdt2, double* d2x) {
  *value = q.value;
  *dt = q.dt;
  *d2t = q.d2t;
  for (int i = 0; i < 2; ++i) {
    dx[i] = q.dx[i];
    dxdt[i] = q.dxdt[i];
    dxdt2[i] = q.dxdt2[i];
  }
  for (int i = 0; i < 4; ++i) d2x[i] = q.d2x[i];
}

}  // namespace

// This and the four functions after it differ only in the quantity they select. x holds the H2O
// fraction first, and the value already contains the critical-volume factor.
void BVcAndDerivative(int lowPressureSet, const double* x, double t, double* value,
                      double* dx, double* dt, double* d2t, double* dxdt, double* dxdt2,
                      double* d2x) {
  writeTerm(quantity(QB, lowPressureSet, x, t), value, dx, dt, d2t, dxdt, dxdt2, d2x);
}
void CVcAndDerivative(int lowPressureSet, const double* x, double t, double* value,
                      double* dx, double* dt, double* d2t, double* dxdt, double* dxdt2,
                      double* d2x) {
  writeTerm(quantity(QC, lowPressureSet, x, t), value, dx, dt, d2t, dxdt, dxdt2, d2x);
}
void DVcAndDerivative(int lowPressureSet, const double* x, double t, double* value,
                      double* dx, double* dt, double* d2t, double* dxdt, double* dxdt2,
                      double* d2x) {
  writeTerm(quantity(QD, lowPressureSet, x, t), value, dx, dt, d2t, dxdt, dxdt2, d2x);
}
void EVcAndDerivative(int lowPressureSet, const double* x, double t, double* value,
                      double* dx, double* dt, double* d2t, double* dxdt, double* dxdt2,
                      double* d2x) {
  writeTerm(quantity(QE, lowPressureSet, x, t), value, dx, dt, d2t, dxdt, dxdt2, d2x);
}
void FVcAndDerivative(int lowPressureSet, const double* x, double t, double* value,
                      double* dx, double* dt, double* d2t, double* dxdt, double* dxdt2,
                      double* d2x) {
  writeTerm(quantity(QF, lowPressureSet, x, t), value, dx, dt, d2t, dxdt, dxdt2, d2x);
}
// Shorter than its siblings because gamma has no T-derivatives to report.
void GammaVcAndDerivative(int lowPressureSet, const double* x, double* value, double* dx,
                          double* d2x) {
  const MixTerm q = gammaQuantity(lowPressureSet, x);
  *value = q.value;
  dx[0] = q.dx[0];
  dx[1] = q.dx[1];
  for (int i = 0; i < 4; ++i) d2x[i] = q.d2x[i];
}

// The second derivative of the cubed mean never uses the third derivatives of the inputs, so zeros
// stand in for them.
double D2powSum(double x0, double w0, double x1, double w1, double dx0, double dx1,
                double d2x0, double d2x1) {
  return cubedMean({x0, dx0, d2x0, 0.0}, w0, {x1, dx1, d2x1, 0.0}, w1).d2;
}

double D3powSum(double x0, double w0, double x1, double w1, double dx0, double dx1,
                double d2x0, double d2x1, double d3x0, double d3x1) {
  return cubedMean({x0, dx0, d2x0, d3x0}, w0, {x1, dx1, d2x1, d3x1}, w1).d3;
}

namespace {

// Value and derivative along one direction (the composition direction
// d/dx_CO2 - d/dx_H2O at constant T and V).
struct Dual1 {
  // The derivative defaults to zero, so a plain number converted to Dual1 acts as a constant along
  // the chosen direction.
  double v = 0.0, d = 0.0;
  Dual1() = default;
  Dual1(double x) : v(x) {}  // NOLINT: constants mix freely
  Dual1(double x, double dx) : v(x), d(dx) {}
};
Dual1 operator+(const Dual1& a, const Dual1& b) { return {a.v + b.v, a.d + b.d}; }
Dual1 operator-(const Dual1& a, const Dual1& b) { return {a.v - b.v, a.d - b.d}; }
Dual1 operator-(const Dual1& a) { return {-a.v, -a.d}; }
Dual1 operator*(const Dual1& a, const Dual1& b) { return {a.v * b.v, a.v * b.d + a.d * b.v}; }
Dual1 operator/(const Dual1& a, const Dual1& b) {
  return {a.v / b.v, (a.d * b.v - a.v * b.d) / (b.v * b.v)};
}
Dual1 exp(const Dual1& a) {
  const double e = std::exp(a.v);
  return {e, e * a.d};
}
Dual1 log(const Dual1& a) { return {std::log(a.v), a.d / a.v}; }

// The mixture quantities entering Z and ln phi_i, in some arithmetic.
template <class N>
struct EosInputs {
  N b, c, d, e, f, g, beta;
};
template <class N>
struct SpeciesInputs {
  N b, c, d, e, f, g;  // composition derivatives for species i
  // A plain double, because the species' beta parameters depend on neither T, V nor composition.
  double beta;
};

// One expression serves double, Dual1 and Jet, so Z and its derivatives cannot drift apart. The
// using declaration covers double, while argument lookup finds the exp of the other types. As V
// grows the correction terms vanish and Z goes to 1, the ideal gas.
template <class N>
N compressibility(const N& v, const EosInputs<N>& q) {
  using std::exp;
  const N v2 = v * v;
  const N v4 = v2 * v2;
  const N y = q.g / v2;
  return 1.0 + q.b / v + q.c / v2 + q.d / v4 + q.e / (v4 * v) + (q.f / v2) * (q.beta + y) * exp(-y);
}

// ln phi of one species from the mixture quantities q and their derivatives s with respect to that
// species' mole fraction. The divisors 2, 4 and 5 come from integrating the matching powers of 1/V
// over volume. Z must be positive for the logarithm, and gamma must not be zero because it divides
// the last three terms.
template <class N>
N lnPhiExpression(const N& v, const EosInputs<N>& q, const SpeciesInputs<N>& s) {
  using std::exp;
  using std::log;
  const N v2 = v * v;
  const N v4 = v2 * v2;
  const N y = q.g / v2;
  const N e = exp(-y);
  const N z = compressibility(v, q);
  const N g2 = 2.0 * q.g * q.g;
  return -log(z) + s.b / v + s.c / (2.0 * v2) + s.d / (4.0 * v4) + s.e / (5.0 * v4 * v) +
         (s.beta * q.f + q.beta * s.f) * (1.0 - e) / (2.0 * q.g) +
         (s.f * q.g + q.f * s.g - q.beta * q.f * (s.g - q.g)) * (1.0 - (1.0 + y) * e) / g2 +
         q.f * (s.g - q.g) * ((2.0 + 2.0 * y + y * y) * e - 2.0) / g2;
}

struct Mixture {
  MixTerm b, c, d, e, f, g;
  double beta = 0.0, betaI[2] = {0, 0};
};

// Gathers what depends on T and composition but not on V, so the volume searches can evaluate Z
// many times without repeating the mixing sums. Beta mixes linearly, which makes the species
// values betaI its composition derivatives.
Mixture mixtureAt(int lowPressureSet, const double* x, double t) {
  Mixture m;
  m.b = quantity(QB, lowPressureSet, x, t);
  m.c = quantity(QC, lowPressureSet, x, t);
  m.d = quantity(QD, lowPressureSet, x, t);
  m.e = quantity(QE, lowPressureSet, x, t);
  m.f = quantity(QF, lowPressureSet, x, t);
  m.g = gammaQuantity(lowPressureSet, x);
  const int set = setIndex(lowPressureSet);
  m.betaI[0] = kParam[set][0][13];
  m.betaI[1] = kParam[set][1][13];
  m.beta = x[0] * m.betaI[0] + x[1] * m.betaI[1];
  return m;
}

EosInputs<double> plainInputs(const Mixture& m) {
  return {m.b.value, m.c.value, m.d.value, m.e.value, m.f.value, m.g.value, m.beta};
}
SpeciesInputs<double> plainSpecies(const Mixture& m, int i) {
  return {m.b.dx[i], m.c.dx[i], m.d.dx[i], m.e.dx[i], m.f.dx[i], m.g.dx[i], m.betaI[i]};
}

// The stream receives just the iteration-limit messages of dampedSolve; the rejections reported in
// solve() go to stderr for each caller.
struct Solver {
  const char* tag;  // "H2O", "CO2" or "mix"
  FILE* stream;
};

// The damped substitution with its bisection, as the formulation's authors
// solve it. Returns the volume and its Z.
void dampedSolve(const Solver& who, const EosInputs<double>& q, double t, double p, double* vOut,
                 double* zOut) {
  constexpr double kEps = 100.0 * DBL_EPSILON;
  // The ideal-gas volume R T / P is both the starting guess and the factor that turns Z into a
  // volume.
  const double rtp = kDuanGasConstant * t / p;
  double v = rtp, vPrev = rtp, dPrev = 1.0, z = 1.0, d = 0.0;
  int i = 0;
  for (;;) {
    z = compressibility(v, q);
    d = z * rtp - v;
    // d is the volume implied by Z minus the volume tried. From the third evaluation on, a change
    // of its sign means that vPrev and v enclose a crossing, and the bisection below takes over;
    // otherwise the loop runs until d is negligible relative to v.
    if ((i >= 2 && dPrev * d < 0.0) || std::fabs(d) < kEps * v) break;
    vPrev = v;
    dPrev = d;
    // Moves halfway towards the volume that Z implies, which damps the swings of the plain
    // substitution.
    v = 0.5 * (z * rtp + v);
    ++i;
    // After 200 updates the last volume is handed back with only a message; solve() then tests it
    // with stableRoot before using it.
    if (i == 200) {
      std::fprintf(who.stream, "%s: z = %g, v = %g, vPrev = %g, delv = %g, delvPrev = %g, iter = %d\n",
                   who.tag, z, v, vPrev, d, d, 200);
      *vOut = v;
      *zOut = z;
      return;
    }
  }
  if (std::fabs(d) <= kEps * v) {
    *vOut = v;
    *zOut = z;
    return;
  }
  // lo is the end where d is negative and h the signed distance to the other end, so h may be
  // negative. With d < 0 at v = 5 and d > 0 at vPrev = 3, lo = 5 and h = -2, and the first
  // midpoint is 4.
  double lo = (d < 0.0) ? v : vPrev;
  double h = ((d < 0.0) ? vPrev : v) - lo;
  double vm = lo, zm = z, dm = d;
  int steps = 0;
  for (;;) {
    h *= 0.5;
    vm = lo + h;
    zm = compressibility(vm, q);
    dm = zm * rtp - vm;
    if (std::fabs(h) < kEps || dm == 0.0) break;
    // lo moves only onto points where the difference is still negative, so the sign change stays
    // between lo and lo + h as h is halved.
    if (dm < 0.0) lo = vm;
    if (++steps == 200) break;
  }
  if (std::fabs(h) > kEps)
    std::fprintf(who.stream, "%s: z = %g, v = %g, delv = %g, iter = %d\n", who.tag, zm, vm, dm, steps);
  *vOut = vm;
  *zOut = zm;
}

// dP/dV < 0 at v: Z_V/Z - 1/V < 0.
bool stableRoot(const EosInputs<double>& q, double t, double p, double v, double z) {
  // The negated comparisons also turn away NaN, which a direct test for v <= 0 would let through.
  if (!(v > 0.0) || !std::isfinite(v) || !(z > 0.0) || !std::isfinite(z)) return false;
  // The volume must satisfy V = Z R T / P to a relative 1e-8, which rejects an iterate left over
  // when the damped steps ran out.
  if (std::fabs(z * kDuanGasConstant * t / p - v) > 1e-8 * v) return false;
  // Seeding V with derivative 1 and the mixture quantities with 0 makes zv.d the slope dZ/dV at
  // constant T and composition.
  const Dual1 zv = compressibility(Dual1(v, 1.0), EosInputs<Dual1>{q.b, q.c, q.d, q.e, q.f, q.g, q.beta});
  return zv.d / zv.v - 1.0 / v < 0.0;
}

// Every mechanically stable root of V = Z R T/P on a bracket of physical
// volumes, bisected; the one of least residual Gibbs energy is the fluid.
// Returns 0 when there is none.
int safeguardedSolve(const Mixture& m, const double* x, double t, double p, double* vOut,
                     double* zOut) {
  const EosInputs<double> q = plainInputs(m);
  const double rtp = kDuanGasConstant * t / p;
  auto f = [&](double v) { return compressibility(v, q) * rtp - v; };
  const double vMin = 0.3;  // J/bar: a third of the densest H2O or CO2 fluid volume
  const double vMax = 100.0 * rtp + 100.0;
  const int n = 4000;
  // Grid points grow by a constant ratio, so the steps are finest at small volumes, where Z
  // changes fastest. With R T / P = 1 J/bar the range is 0.3 to 200 and the ratio about 1.0016.
  const double ratio = std::pow(vMax / vMin, 1.0 / n);
  double best = INFINITY;
  int found = 0;
  double vA = vMin, fA = f(vA);
  for (int k = 1; k <= n; ++k) {
    const double vB = vA * ratio;
    const double fB = f(vB);
    // f equals V (P(V) - P) / P, so a change from positive to not positive means that pressure
    // falls with volume, the mechanically stable case. Crossings in the other direction are
    // unstable and are passed over, as are intervals with a non-finite end.
    if (std::isfinite(fA) && std::isfinite(fB) && fA > 0.0 && fB <= 0.0) {
      double lo = vA, hi = vB;  // f(lo) > 0 >= f(hi)
      for (int it = 0; it < 200 && hi - lo > 4.0 * DBL_EPSILON * hi; ++it) {
        const double mid = 0.5 * (lo + hi);
        if (f(mid) > 0.0)
          lo = mid;
        else
          hi = mid;
      }
      const double v = 0.5 * (lo + hi);
      const double z = compressibility(v, q);
      // The sum of x_i ln phi_i is the residual Gibbs energy over R T. At equal T, P and
      // composition the root with the lowest sum is the stable one, which decides between a dense
      // and a dilute solution.
      double gres = 0.0;
      for (int i = 0; i < 2; ++i)
        if (x[i] != 0.0) gres += x[i] * lnPhiExpression(v, q, plainSpecies(m, i));
      // A root whose sum is not finite, as when Z is negative and has no logarithm, is dropped.
      // The outputs are written only here, so they stay untouched when nothing is found.
      if (std::isfinite(gres) && gres < best) {
        best = gres;
        *vOut = v;
        *zOut = z;
        found = 1;
      }
    }
    vA = vB;
    fA = fB;
  }
  return found;
}

// MixTerm carries two T-derivatives, so the third is given as zero. Only first and second
// derivatives of a result built on these jets are meaningful.
Jet tJet(const MixTerm& q) { return jet::fromTDerivatives(q.value, q.dt, q.d2t, 0.0); }
Jet tJetDx(const MixTerm& q, int i) {
  return jet::fromTDerivatives(q.dx[i], q.dxdt[i], q.dxdt2[i], 0.0);
}

// Solves for the volume first, then takes the derivatives analytically at that volume. An early
// return leaves ok without its success value of 1, which is set only at the end.
DuanSolution solve(const Solver& who, int lowPressureSet, const double* x, double t, double p) {
  DuanSolution out;
  // Written as negated comparisons so that NaN is refused along with zero and negative values. The
  // fractions are not required to sum to 1, only to be finite and not both zero.
  if (!(t > 0.0) || !(p > 0.0) || !std::isfinite(t) || !std::isfinite(p) ||
      !std::isfinite(x[0]) || !std::isfinite(x[1]) || (x[0] == 0.0 && x[1] == 0.0)) {
    std::fprintf(stderr, "%s: no fluid at T = %g K, P = %g bar, x = (%g, %g).\n", who.tag, t, p,
                 x[0], x[1]);
    return out;
  }
  const Mixture m = mixtureAt(lowPressureSet, x, t);
  const EosInputs<double> q = plainInputs(m);
  double v = 0.0, z = 0.0;
  // The damped result is tried first; the costlier scan over volumes runs only when stableRoot
  // refuses it.
  dampedSolve(who, q, t, p, &v, &z);
  // The damped steps from the ideal-gas volume can bracket V = 0 or an
  // unstable root for a dense fluid; such a volume is no state of the fluid.
  if (!stableRoot(q, t, p, v, z) && !safeguardedSolve(m, x, t, p, &v, &z)) {
    std::fprintf(stderr, "%s: no stable volume at T = %g K, P = %g bar.\n", who.tag, t, p);
    return out;
  }

  // Derivatives of ln P = ln Z + ln T - ln V (+ const) in (T, V); the jet's
  // second variable carries V.
  const Jet tj = jet::variableT(t);
  const Jet vj = jet::variableP(v);
  const EosInputs<Jet> qj{tJet(m.b), tJet(m.c), tJet(m.d), tJet(m.e), tJet(m.f), Jet(m.g.value), Jet(m.beta)};
  const Jet zj = compressibility(vj, qj);
  const Jet phiLn = log(zj) + log(tj) - log(vj);
  // Because the second jet variable is V, dP() here means the derivative with respect to volume:
  // hV is d ln P/dV at constant T, and hT is d ln P/dT at constant V.
  const double hV = phiLn.dP(), hT = phiLn.dT(), hVV = phiLn.dPP(), hTV = phiLn.dTP(),
               hTT = phiLn.dTT();
  out.v = v;
  out.z = z;
  // Implicit differentiation of ln P(T, V) turns these into derivatives of V(T, P). For an ideal
  // gas hV = -1/V, hVV = 1/V² and hT = 1/T, which gives dV/dP = -V/P, dV/dT = V/T and d²V/dP² =
  // 2V/P². The divisions need hV below zero, as it is at a stable root.
  out.dvdp = 1.0 / (p * hV);
  out.dvdt = -hT / hV;
  out.d2vdp2 = -(hV * hV + hVV) / (p * p * hV * hV * hV);
  out.d2vdtdp = (hT * hVV - hTV * hV) / (p * hV * hV * hV);
  out.d2vdt2 = -(hTT + 2.0 * hTV * out.dvdt + hVV * out.dvdt * out.dvdt) / hV;

  // Kept beyond the loop because the composition derivatives further down need the volume slope of
  // each ln phi again.
  double lV[2];
  for (int i = 0; i < 2; ++i) {
    const SpeciesInputs<Jet> sj{tJetDx(m.b, i), tJetDx(m.c, i), tJetDx(m.d, i), tJetDx(m.e, i),
                                tJetDx(m.f, i), Jet(m.g.dx[i]), m.betaI[i]};
    const Jet l = lnPhiExpression(vj, qj, sj);
    const double lT = l.dT(), lTT = l.dTT(), lTV = l.dTP(), lVV = l.dPP();
    lV[i] = l.dP();
    out.phi[i] = std::exp(l.value());
    // The jet gives derivatives at constant V; adding the slope in V times the change of V
    // converts them to constant P. The second derivatives below follow the same chain rule,
    // including the curvature of V itself.
    out.dlnphidt[i] = lT + lV[i] * out.dvdt;
    out.dlnphidp[i] = lV[i] * out.dvdp;
    out.d2lnphidt2[i] = lTT + 2.0 * lTV * out.dvdt + lVV * out.dvdt * out.dvdt + lV[i] * out.d2vdt2;
    out.d2lnphidtdp[i] = lTV * out.dvdp + lVV * out.dvdt * out.dvdp + lV[i] * out.d2vdtdp;
    out.d2lnphidp2[i] = lVV * out.dvdp * out.dvdp + lV[i] * out.d2vdp2;
  }

  // Composition derivative along x_H2O = 1 - X_CO2: first at constant T and V,
  // then the volume change at constant T and P.
  auto along = [](const double* dx) { return dx[1] - dx[0]; };
  const EosInputs<Dual1> qx{{m.b.value, along(m.b.dx)}, {m.c.value, along(m.c.dx)},
                            {m.d.value, along(m.d.dx)}, {m.e.value, along(m.e.dx)},
                            {m.f.value, along(m.f.dx)}, {m.g.value, along(m.g.dx)},
                            {m.beta, m.betaI[1] - m.betaI[0]}};
  // dV/dX_CO2 at constant T and P. It takes the gas constant of the volume
  // solve: with any other the result is no derivative of ln phi, and the
  // Gibbs-Duhem relation fails by a part in 1e5.
  const double dvdx = kDuanGasConstant * t * (out.dlnphidp[1] - out.dlnphidp[0]);
  for (int i = 0; i < 2; ++i) {
    // Row i of the second-derivative matrix, taken along the same direction: slots 1 and 0 for
    // H2O, slots 3 and 2 for CO2.
    auto row = [i](const MixTerm& q) { return Dual1(q.dx[i], q.d2x[2 * i + 1] - q.d2x[2 * i]); };
    const SpeciesInputs<Dual1> sx{row(m.b), row(m.c), row(m.d), row(m.e), row(m.f), row(m.g), m.betaI[i]};
    const Dual1 l = lnPhiExpression(Dual1(v), qx, sx);
    // l.d is the change at fixed volume; the second term adds the effect of the volume moving as
    // the composition changes at fixed pressure.
    out.dlnphidx[i] = l.d + lV[i] * dvdx;
  }
  out.ok = 1;
  return out;
}

// A pure fluid is solved as a mixture with one fraction at 1 and the other at 0. The null dlnphidx
// is allowed because writeDuanSolution touches it only for a negative species.
int pureDriver(const Solver& who, int species, int lowPressureSet, double t, double p, double* v,
               double* z, double* phi, double* dvdt, double* dvdp, double* d2vdt2,
               double* d2vdtdp, double* d2vdp2, double* dlnphidt, double* dlnphidp,
               double* d2lnphidt2, double* d2lnphidtdp, double* d2lnphidp2) {
  const double x[2] = {species == 0 ? 1.0 : 0.0, species == 1 ? 1.0 : 0.0};
  return writeDuanSolution(solve(who, lowPressureSet, x, t, p), species, v, z, phi, dvdt, dvdp,
                           d2vdt2, d2vdtdp, d2vdp2, dlnphidt, dlnphidp, d2lnphidt2, d2lnphidtdp,
                           d2lnphidp2, nullptr);
}

}  // namespace

// The outputs are written even when the solve failed, so callers must check the returned ok before
// using them.
int writeDuanSolution(const DuanSolution& s, int species, double* v, double* z, double* phi,
                      double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
                      double* d2vdp2, double* dlnphidt, double* dlnphidp, double* d2lnphidt2,
                      double* d2lnphidtdp, double* d2lnphidp2, double* dlnphidx) {
  *v = s.v;
  *z = s.z;
  *dvdt = s.dvdt;
  *dvdp = s.dvdp;
  *d2vdt2 = s.d2vdt2;
  *d2vdtdp = s.d2vdtdp;
  *d2vdp2 = s.d2vdp2;
  // A negative species writes both components to arrays of two; otherwise one value goes to slot
  // 0. For species 1, first = 1 and count = 1, so phi[0] receives s.phi[1].
  const int first = species < 0 ? 0 : species, count = species < 0 ? 2 : 1;
  for (int k = 0; k < count; ++k) {
    const int i = first + k;
    phi[k] = s.phi[i];
    dlnphidt[k] = s.dlnphidt[i];
    dlnphidp[k] = s.dlnphidp[i];
    d2lnphidt2[k] = s.d2lnphidt2[i];
    d2lnphidtdp[k] = s.d2lnphidtdp[i];
    d2lnphidp2[k] = s.d2lnphidp2[i];
    if (species < 0) dlnphidx[k] = s.dlnphidx[i];
  }
  return s.ok;
}

// Its iteration messages go to stdout, as do those of the CO2 driver, whereas the mixture driver
// sends them to stderr.
int duanH2ODriver(int lowPressureSet, double t, double p, double* v, double* z, double* phi,
                  double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
                  double* dlnphidt, double* dlnphidp, double* d2lnphidt2, double* d2lnphidtdp,
                  double* d2lnphidp2) {
  return pureDriver({"H2O", stdout}, 0, lowPressureSet, t, p, v, z, phi, dvdt, dvdp, d2vdt2,
                    d2vdtdp, d2vdp2, dlnphidt, dlnphidp, d2lnphidt2, d2lnphidtdp, d2lnphidp2);
}

int duanCO2Driver(int lowPressureSet, double t, double p, double* v, double* z, double* phi,
                  double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
                  double* dlnphidt, double* dlnphidp, double* d2lnphidt2, double* d2lnphidtdp,
                  double* d2lnphidp2) {
  return pureDriver({"CO2", stdout}, 1, lowPressureSet, t, p, v, z, phi, dvdt, dvdp, d2vdt2,
                    d2vdtdp, d2vdp2, dlnphidt, dlnphidp, d2lnphidt2, d2lnphidtdp, d2lnphidp2);
}

// The species argument -1 asks for both components, so phi and the ln phi derivative outputs must
// each have room for two values, H2O first.
int duanDriver(int lowPressureSet, const double* x, double t, double p, double* v, double* z,
               double* phi, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
               double* d2vdp2, double* dlnphidt, double* dlnphidp, double* d2lnphidt2,
               double* d2lnphidtdp, double* d2lnphidp2, double* dlnphidx) {
  return writeDuanSolution(solve({"mix", stderr}, lowPressureSet, x, t, p), -1, v, z, phi, dvdt,
                           dvdp, d2vdt2, d2vdtdp, d2vdp2, dlnphidt, dlnphidp, d2lnphidt2,
                           d2lnphidtdp, d2lnphidp2, dlnphidx);
}

}  // namespace orv
