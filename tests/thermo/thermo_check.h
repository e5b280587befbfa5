// Thermodynamic consistency of a property function (T, P) -> ThermoData
// against central finite differences of its own outputs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/tables.h"
#include "support/finite_difference.h"

namespace orv::test {

using PropertyFn = std::function<ThermoData(double t, double p)>;

struct FdSteps {
  double t = 0.01;  // K
  double p = 0.1;   // bar, or 1e-4 P when larger
};

// Checks G = H - TS, S = -dG/dT, V = dG/dP, Cp = T dS/dT, dCp/dT and every
// volume derivative, each to `rel` with absolute floors scaled to the values.
inline void expectConsistent(const std::string& what, const PropertyFn& f, double t, double p,
                             double rel = 1e-6, FdSteps steps = {}) {
  SCOPED_TRACE(what + " at T = " + std::to_string(t) + " K, P = " + std::to_string(p) + " bar");
  const ThermoData r = f(t, p);
  const double ht = steps.t;
  const double hp = std::fmax(steps.p, 1e-4 * p);
  const ThermoData tp = f(t + ht, p), tm = f(t - ht, p);
  const ThermoData pp = f(t, p + hp), pm = f(t, p - hp);
  auto dT = [&](double ThermoData::*m) { return (tp.*m - tm.*m) / (2.0 * ht); };
  auto dP = [&](double ThermoData::*m) { return (pp.*m - pm.*m) / (2.0 * hp); };
  // Floors: a few rounding errors of the differenced quantity over the step.
  auto floorT = [&](double ThermoData::*m) { return 1e-13 * std::fabs(r.*m) / ht + 1e-300; };
  auto floorP = [&](double ThermoData::*m) { return 1e-13 * std::fabs(r.*m) / hp + 1e-300; };

  EXPECT_TRUE(closeRel(r.g, r.h - t * r.s, 1e-12, 1e-9 * std::fabs(r.h) + 1e-9)) << "G = H - TS";
  EXPECT_TRUE(closeRel(r.s, -dT(&ThermoData::g), rel, floorT(&ThermoData::g)))
      << "S " << r.s << " vs -dG/dT " << -dT(&ThermoData::g);
  EXPECT_TRUE(closeRel(r.v, dP(&ThermoData::g), rel, floorP(&ThermoData::g)))
      << "V " << r.v << " vs dG/dP " << dP(&ThermoData::g);
  EXPECT_TRUE(closeRel(r.cp, t * dT(&ThermoData::s), rel, t * floorT(&ThermoData::s)))
      << "Cp " << r.cp << " vs T dS/dT " << t * dT(&ThermoData::s);
  EXPECT_TRUE(closeRel(r.dcpdt, dT(&ThermoData::cp), rel, floorT(&ThermoData::cp)))
      << "dCp/dT " << r.dcpdt << " vs " << dT(&ThermoData::cp);
  EXPECT_TRUE(closeRel(r.dvdt, dT(&ThermoData::v), rel, floorT(&ThermoData::v)))
      << "dV/dT " << r.dvdt << " vs " << dT(&ThermoData::v);
  EXPECT_TRUE(closeRel(r.dvdp, dP(&ThermoData::v), rel, floorP(&ThermoData::v)))
      << "dV/dP " << r.dvdp << " vs " << dP(&ThermoData::v);
  EXPECT_TRUE(closeRel(r.d2vdt2, dT(&ThermoData::dvdt), rel, floorT(&ThermoData::dvdt)))
      << "d2V/dT2 " << r.d2vdt2 << " vs " << dT(&ThermoData::dvdt);
  EXPECT_TRUE(closeRel(r.d2vdtdp, dP(&ThermoData::dvdt), rel, floorP(&ThermoData::dvdt)))
      << "d2V/dTdP " << r.d2vdtdp << " vs d(dV/dT)/dP " << dP(&ThermoData::dvdt);
  EXPECT_TRUE(closeRel(r.d2vdtdp, dT(&ThermoData::dvdp), rel, floorT(&ThermoData::dvdp)))
      << "d2V/dTdP " << r.d2vdtdp << " vs d(dV/dP)/dT " << dT(&ThermoData::dvdp);
  EXPECT_TRUE(closeRel(r.d2vdp2, dP(&ThermoData::dvdp), rel, floorP(&ThermoData::dvdp)))
      << "d2V/dP2 " << r.d2vdp2 << " vs " << dP(&ThermoData::dvdp);
}

}  // namespace orv::test
