/*
 * Checks the ordering contribution of albite against quoted values, its vanishing from 1300 K
 * upward, the reuse of a repeated state and finite differences. The helper gathers the outputs of
 * one albite() call, and albiteOrderState then reports on the latest call, so it has to be read
 * before the next state is evaluated.
 */
#include "thermo/albite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/tables.h"
#include "tests/thermo/thermo_check.h"

namespace orv {
namespace {

ThermoData ordering(double t, double p) {
  ThermoData o;
  // Pressure goes in before temperature, the reverse of this helper's own parameters.
  albite(&o.g, &o.h, &o.s, &o.cp, &o.dcpdt, &o.v, p, t, &o.dvdt, &o.dvdp, &o.d2vdt2,
         &o.d2vdtdp, &o.d2vdp2);
  return o;
}

TEST(Albite, QuotedOrderParametersAndEnergy) {
  const ThermoData r = ordering(298.15, 1.0);
  double q1 = 0.0, q2 = 0.0;
  int steps = 0;
  albiteOrderState(&q1, &q2, &steps);
  EXPECT_NEAR(q1, 0.9495, 5e-4);
  EXPECT_NEAR(q2, 0.9162, 5e-4);
  EXPECT_GT(steps, 0);
  EXPECT_LT(steps, 20);
  EXPECT_NEAR(r.g, -8352.0, 1.0);

  ordering(1000.0, 1.0);
  albiteOrderState(&q1, &q2, &steps);
  EXPECT_NEAR(q1, 0.576, 1e-3);
  EXPECT_NEAR(q2, 0.206, 1e-3);
}

TEST(Albite, DisorderedAboveThirteenHundredKelvinContributesNothing) {
  for (double t : {1300.0, 1500.0}) {
    const ThermoData r = ordering(t, 1.0);
    for (double x : {r.g, r.h, r.s, r.v, r.cp, r.dcpdt, r.dvdt, r.dvdp, r.d2vdt2, r.d2vdp2,
                     r.d2vdtdp})
      EXPECT_EQ(x, 0.0) << t;
  }
}

TEST(Albite, RepeatedStateReusesTheCachedSolve) {
  const ThermoData a = ordering(900.0, 5000.0);
  int steps = 0;
  albiteOrderState(nullptr, nullptr, &steps);
  EXPECT_GT(steps, 0);
  const ThermoData b = ordering(900.0, 5000.0);
  albiteOrderState(nullptr, nullptr, &steps);
  // Zero steps mean the stored solution was used; the byte comparison then demands identical
  // results, not merely close ones.
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  // A change of P alone triggers a new solve from the fixed start.
  ordering(900.0, 5001.0);
  albiteOrderState(nullptr, nullptr, &steps);
  EXPECT_GT(steps, 0);
  const ThermoData c = ordering(900.0, 5000.0);
  // Identical bytes after a detour through 5001 bar show that the result does not depend on the
  // states visited before.
  EXPECT_EQ(std::memcmp(&a, &c, sizeof a), 0);
}

TEST(Albite, DerivativesFollowTheEquilibriumPath) {
  // Total derivatives along Q(T, P), so the finite differences of the outputs
  // (each a fresh solve) must agree with them.
  for (double t : {400.0, 800.0, 1100.0})
    for (double p : {1.0, 20000.0}) test::expectConsistent("albite ordering", ordering, t, p);
}

}  // namespace
}  // namespace orv
