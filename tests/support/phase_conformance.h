// Conformance kit for solution-phase models: given a phase's nine operations,
// it checks at any (T, P, r) that the outputs hang together physically and
// that every analytic derivative matches finite differences of the output it
// derives. Each shifted point is a fresh call of the operations, so an ordered
// model re-solves its ordering there: the differences follow the ordering
// equilibrium, as the analytic derivatives must.
//
// Use from a test:
//   PhaseUnderTest phase = phaseFromRow(solids, row);   // or fill it by hand
//   phase.probe = &myOrderingProbe();                    // ordered models only
//   for (const ConformancePoint& point : grid) {
//     const auto failures = checkConformance(phase, point);
//     EXPECT_TRUE(failures.empty()) << describeFailures(failures);
//   }
//
// Each check returns a list of failure descriptions (empty: conformant), so a
// test can report every failing relation at every point at once.
//
// What checkConformance verifies at one point (T, P, r):
//  - derivatives against central differences (Richardson-extrapolated from
//    steps h and h/2) in r along every admissible direction (coordinate axes
//    and, where an axis leaves the admissible region, the pairs e_i +- e_j),
//    in T and in P: gmix (g, dg/dr, d2g/dr2, d3g/dr3), smix (s, ds/dr,
//    d2s/dr2), cpmix (cp, dcp/dT, dcp/dr), all ten vmix outputs, act (da/dr);
//  - identities: G = H - T S, S = -dG/dT, V = dG/dP, Cp = T dS/dT = dH/dT,
//    dV/dT = -dS/dP, dH/dP = V - T dV/dT, symmetry of every second and third
//    r-derivative, a = exp(mu / R T), sum x_i mu_i = G, Gibbs-Duhem
//    (sum x_i dmu_i/dr = 0), mu_i = d(n G)/dn_i (differences in end-member
//    moles), act mask 0 equal to bit 1;
//  - conversions: con(4, 8) x against con(2, 4) of m = x (round trip r -> x -> r),
//    dx/dr (con 4 -> 64) and dr/dm, d2r/dm2, d3r/dm3 (con 2 -> 16, 32, 128)
//    against differences, and elements -> end-member moles -> x (con 1 -> 2,
//    then 2 -> 8) with the element vectors of the end-member formulas;
//  - with a probe: the ordering state is a true minimum of G in s (zero
//    gradient, positive curvature along every feasible direction, no lower G
//    at randomly sampled feasible states), and every derivative output of the
//    ordering solve against differences of re-solved states.
// checkEndMembers verifies zero mixing properties (g, h, s, cp, v) at each end
// member, and there mu = 0, a = 1 for that end member.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/tables.h"
#include "phases/common/phase_contract.h"

namespace orv::test {

struct ConformanceOptions {
  double rStep = 1e-4;           // difference step in r (and in end-member moles)
  double tStepRel = 1e-3;        // step in T, relative to T
  double pStep = 20.0;           // step in P, bar
  double derivativeRel = 1e-6;   // |analytic - difference| <= rel * scale + floor
  double derivativeAbs = 1e-10;  // absolute part of the floor
  // The floor also carries noiseFactor * DBL_EPSILON * |f| / h: the rounding
  // (and ordering-solve) noise of the differenced output.
  double noiseFactor = 1e4;
  double identityRel = 1e-9;     // identities, relative to the size of their terms
  double identityAbs = 1e-9;
  double endMemberAbs = 1e-8;    // mixing properties at the end members
  double orderingStep = 1e-5;    // difference step in s
  double orderingGradientRel = 1e-7;  // |dG/ds| <= rel * (R T + |G|)
  int orderingSamples = 400;     // random states for the global-minimum check
  unsigned seed = 12345;
};

struct PhaseUnderTest {
  std::string name;
  SolidPhaseOps ops;
  int na = 0;
  int nr = 0;
  std::vector<std::string> formulas;       // end-member formulas, for con 1 -> 2
  const OrderingProbe* probe = nullptr;    // ordered models: their ordering solve
  // The con output mask that turns element moles into end-member moles (the
  // pyroxenes balance ferric iron by charge under mask 1).
  int elementsOutMask = 2;
  // act with mask 0 gives the activities of bit 1; false for a model whose
  // mask 0 leaves out the pure end-member reference.
  bool maskZeroReferenced = true;
  // The end-member fractions that weight the identities sum x mu = G and
  // Gibbs-Duhem, for a model whose formulas take floored fractions (at an end
  // member, x = 0 against a chemical potential that the floor keeps finite);
  // default: con 4 -> 8.
  std::function<std::vector<double>(const std::vector<double>& r)> identityFractions;
  // Admissible compositions; default: the phase's test with mask 16.
  std::function<bool(const std::vector<double>& r)> admissible;
};

// The phase on row `phaseRow` of a solid table (its ops, counts and the
// formulas of the end-member rows that follow it).
PhaseUnderTest phaseFromRow(const SolidTableEntry* rows, int phaseRow);

struct ConformancePoint {
  double t = 0.0;
  double p = 0.0;
  std::vector<double> r;
};

std::vector<std::string> checkConformance(const PhaseUnderTest& phase, const ConformancePoint& point,
                                          const ConformanceOptions& options = {});
std::vector<std::string> checkEndMembers(const PhaseUnderTest& phase, double t, double p,
                                         const ConformanceOptions& options = {});
// Ordering only (included in checkConformance when the phase has a probe).
std::vector<std::string> checkOrdering(const PhaseUnderTest& phase, const ConformancePoint& point,
                                       const ConformanceOptions& options = {});

// Number of directions in r along which checkConformance differences its
// outputs at r (none where every direction leaves the admissible region: an
// end member, or a phase whose test bit 16 rejects r's neighbourhood).
int admissibleDirectionCount(const PhaseUnderTest& phase, const std::vector<double>& r,
                             const ConformanceOptions& options = {});

// r of the end-member mole fractions x (through con 2 -> 4).
std::vector<double> compositionFromFractions(const PhaseUnderTest& phase, const std::vector<double>& x);

// Joins "context: failure" lines for a test message.
std::string describeFailures(const std::vector<std::string>& failures, std::size_t limit = 40);

}  // namespace orv::test
