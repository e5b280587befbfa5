// Truncated Taylor polynomials in (T, P) to third order, private to the thermo
// library. The equations of state carry implicit roots (Vinet, Birch-Murnaghan,
// the albite order parameters) and nested closed forms whose third derivatives
// are error-prone by hand; evaluating the closed forms in this arithmetic gives
// their exact derivatives (to rounding) from one expression.
#pragma once

#include <array>
#include <cmath>

#include "core/tables.h"

namespace orv::jet {

// Coefficient slots: the Taylor coefficient of dT^a dP^b (the derivative
// divided by a! b!), a + b <= 3.
enum Slot { C0 = 0, CT, CP, CTT, CTP, CPP, CTTT, CTTP, CTPP, CPPP, kSlots };

struct Jet {
  std::array<double, kSlots> c{};

  Jet() = default;
  Jet(double value) { c[C0] = value; }  // NOLINT: constants mix freely

  double value() const { return c[C0]; }
  double dT() const { return c[CT]; }
  double dP() const { return c[CP]; }
  double dTT() const { return 2.0 * c[CTT]; }
  double dTP() const { return c[CTP]; }
  double dPP() const { return 2.0 * c[CPP]; }
  double dTTT() const { return 6.0 * c[CTTT]; }
  double dTTP() const { return 2.0 * c[CTTP]; }
  double dTPP() const { return 2.0 * c[CTPP]; }
  double dPPP() const { return 6.0 * c[CPPP]; }
};

inline Jet variableT(double t) {
  Jet j(t);
  j.c[CT] = 1.0;
  return j;
}
inline Jet variableP(double p) {
  Jet j(p);
  j.c[CP] = 1.0;
  return j;
}

// A function of T alone from its value and first three derivatives.
inline Jet fromTDerivatives(double f, double f1, double f2, double f3) {
  Jet j(f);
  j.c[CT] = f1;
  j.c[CTT] = f2 / 2.0;
  j.c[CTTT] = f3 / 6.0;
  return j;
}

inline Jet operator+(const Jet& a, const Jet& b) {
  Jet r;
  for (int i = 0; i < kSlots; ++i) r.c[i] = a.c[i] + b.c[i];
  return r;
}
inline Jet operator-(const Jet& a, const Jet& b) {
  Jet r;
  for (int i = 0; i < kSlots; ++i) r.c[i] = a.c[i] - b.c[i];
  return r;
}
inline Jet operator-(const Jet& a) {
  Jet r;
  for (int i = 0; i < kSlots; ++i) r.c[i] = -a.c[i];
  return r;
}
inline Jet operator*(const Jet& a, double s) {
  Jet r;
  for (int i = 0; i < kSlots; ++i) r.c[i] = a.c[i] * s;
  return r;
}
inline Jet operator*(double s, const Jet& a) { return a * s; }
inline Jet operator/(const Jet& a, double s) { return a * (1.0 / s); }
inline Jet operator+(const Jet& a, double s) {
  Jet r = a;
  r.c[C0] += s;
  return r;
}
inline Jet operator+(double s, const Jet& a) { return a + s; }
inline Jet operator-(const Jet& a, double s) { return a + (-s); }
inline Jet operator-(double s, const Jet& a) { return (-a) + s; }

inline Jet operator*(const Jet& a, const Jet& b) {
  const auto& x = a.c;
  const auto& y = b.c;
  Jet r;
  auto& z = r.c;
  z[C0] = x[C0] * y[C0];
  z[CT] = x[C0] * y[CT] + x[CT] * y[C0];
  z[CP] = x[C0] * y[CP] + x[CP] * y[C0];
  z[CTT] = x[C0] * y[CTT] + x[CT] * y[CT] + x[CTT] * y[C0];
  z[CTP] = x[C0] * y[CTP] + x[CT] * y[CP] + x[CP] * y[CT] + x[CTP] * y[C0];
  z[CPP] = x[C0] * y[CPP] + x[CP] * y[CP] + x[CPP] * y[C0];
  z[CTTT] = x[C0] * y[CTTT] + x[CT] * y[CTT] + x[CTT] * y[CT] + x[CTTT] * y[C0];
  z[CTTP] = x[C0] * y[CTTP] + x[CT] * y[CTP] + x[CP] * y[CTT] + x[CTT] * y[CP] +
            x[CTP] * y[CT] + x[CTTP] * y[C0];
  z[CTPP] = x[C0] * y[CTPP] + x[CT] * y[CPP] + x[CP] * y[CTP] + x[CTP] * y[CP] +
            x[CPP] * y[CT] + x[CTPP] * y[C0];
  z[CPPP] = x[C0] * y[CPPP] + x[CP] * y[CPP] + x[CPP] * y[CP] + x[CPPP] * y[C0];
  return r;
}

// f(a) from f and its first three derivatives at a's value.
inline Jet compose(const Jet& a, double f0, double f1, double f2, double f3) {
  Jet n = a;
  n.c[C0] = 0.0;
  const Jet n2 = n * n;
  const Jet n3 = n2 * n;
  Jet r = n * f1 + n2 * (f2 / 2.0) + n3 * (f3 / 6.0);
  r.c[C0] = f0;
  return r;
}

inline Jet reciprocal(const Jet& a) {
  const double x = a.c[C0];
  const double i = 1.0 / x;
  return compose(a, i, -i * i, 2.0 * i * i * i, -6.0 * i * i * i * i);
}
inline Jet operator/(const Jet& a, const Jet& b) { return a * reciprocal(b); }
inline Jet operator/(double s, const Jet& b) { return reciprocal(b) * s; }

inline Jet exp(const Jet& a) {
  const double e = std::exp(a.c[C0]);
  return compose(a, e, e, e, e);
}
inline Jet log(const Jet& a) {
  const double x = a.c[C0];
  return compose(a, std::log(x), 1.0 / x, -1.0 / (x * x), 2.0 / (x * x * x));
}
inline Jet sqrt(const Jet& a) {
  const double x = a.c[C0];
  const double s = std::sqrt(x);
  return compose(a, s, 0.5 / s, -0.25 / (s * x), 0.375 / (s * x * x));
}
inline Jet pow(const Jet& a, double e) {
  const double x = a.c[C0];
  const double p = std::pow(x, e);
  return compose(a, p, e * p / x, e * (e - 1.0) * p / (x * x),
                 e * (e - 1.0) * (e - 2.0) * p / (x * x * x));
}
inline Jet atan(const Jet& a) {
  const double x = a.c[C0];
  const double d = 1.0 / (1.0 + x * x);
  return compose(a, std::atan(x), d, -2.0 * x * d * d, (6.0 * x * x - 2.0) * d * d * d);
}

// The properties of a Gibbs energy G(T, P) given as a jet.
inline ThermoData toThermoData(const Jet& g, double t) {
  ThermoData r;
  r.g = g.value();
  r.s = -g.dT();
  r.h = r.g + t * r.s;
  r.cp = -t * g.dTT();
  r.dcpdt = -g.dTT() - t * g.dTTT();
  r.v = g.dP();
  r.dvdt = g.dTP();
  r.dvdp = g.dPP();
  r.d2vdt2 = g.dTTP();
  r.d2vdtdp = g.dTPP();
  r.d2vdp2 = g.dPPP();
  return r;
}

// G(T) at fixed pressure from properties already evaluated there.
inline Jet fromOneBar(double g, double s, double cp, double dcpdt, double t) {
  return fromTDerivatives(g, -s, -cp / t, -dcpdt / t + cp / (t * t));
}

}  // namespace orv::jet
