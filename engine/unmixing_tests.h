// Tangent-plane tests for the unmixing of the liquids and of the solid
// solutions present; an unstable one gains a coexisting liquid or instance.
#pragma once

#include <cmath>
#include <vector>

namespace orv {

// Returns 1 when at least one liquid was added (a trace amount taken from the
// liquid that was found unstable), else 0. Never beyond liquidsAllowed, never
// of the composition of a liquid present; a liquid added in the call is tested
// only at the next one.
int checkForCoexistingLiquids();
// Returns 1 when at least one solid instance was added (a trace amount taken
// from the instance that was found unstable, never of the composition of an
// instance present), else 0.
int checkForCoexistingSolids();
// A new instance of solution row `row` of mole fractions x, a trace taken
// from instance j that leaves it admissible; false when none can be.
bool addInstanceOf(int row, int j, const std::vector<double>& x);
// A new liquid of mole fractions x, a trace taken from liquid i that leaves
// it admissible; false when none can be.
bool addLiquidFrom(int i, const std::vector<double>& x);
// Curvature of the Gibbs energy of every present solution instance; returns 1,
// or 0 when T <= 0 or P < 0. Changes nothing in the state.
int spinodeTest();

// The tangent-plane search of these tests, offered to the test of stability
// at convergence. A plane over the compositions r of one phase (a solid row,
// or -1 for the liquid) at the state's T and P: g(r) = gRef + dgRef . (r -
// bRef), the end members (liquid components) flagged in nullMembers held at
// zero. Distances are G of the phase less the plane, J per formula unit (per
// mole of components for the liquid); a buffered liquid is valued as the
// buffer splits its iron.
struct PhasePlane {
  int row = -1;
  double gRef = 0.0;
  std::vector<double> bRef, dgRef;  // nr
  std::vector<int> nullMembers;     // na
};
// The phase's own tangent plane at the amounts m; the members m lacks held at zero.
bool planeTangentAt(int row, const double* m, PhasePlane* plane);
// The plane of reference potentials: dG per end member (G less the potentials
// of what it is made of), members flagged in zeroFlags held at zero.
bool planeOfPotentials(int row, const double* dG, const int* zeroFlags, PhasePlane* plane);
// Makes `plane` the one the next two calls measure against; false when it
// leaves no composition free.
bool usePlane(const PhasePlane& plane);
// The distance above the plane of the composition of amounts m (the flagged
// members zero); NaN where the phase does not admit it.
double distanceAbovePlane(const double* m);
// The distance above the plane at the amounts m and its gradient in the
// phase's composition variables r (nr), with d2fdr2 its Hessian: of the
// distance as valued, under a buffer through the liquid's re-split iron.
// NaN where the phase does not admit m.
double slopeAbovePlane(const double* m, double* dfdr, double** d2fdr2 = nullptr);
// The descent to a minimum from the amounts `start` (Newton's method on the
// models' curvature): the lowest distance it evaluated and the mole
// fractions there, and how many distances it asked for. It stops once below
// `stopBelow`, or once within `radius` in every mole fraction of one of the
// compositions `known` (intoKnown: a basin already measured).
struct GuardedDescent {
  double least = INFINITY;
  std::vector<double> x;
  bool intoKnown = false;
  int evaluations = 0;
};
GuardedDescent descendBelowThePlane(const double* start, const std::vector<std::vector<double>>& known, double radius,
                                    double stopBelow);

const char* check_coexisting_liquids_ver();
const char* check_coexisting_solids_ver();

}  // namespace orv
