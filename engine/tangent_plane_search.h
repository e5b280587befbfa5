// The test a converged assemblage passes before the engine calls it stable:
// at the potentials of the assemblage no phase of the system lies below the
// tangent plane. Each allowed phase is measured, not only those a local
// estimate reaches: a pure phase exactly, a solution phase (the liquid among
// them) at compositions spread over its whole composition space and at every
// composition it held in the run, the lowest of them brought down to their
// minima by the tangent-plane search of the unmixing tests. An absent phase
// is measured against the reference potentials of the assemblage, a phase
// present (each instance, each liquid) against its own tangent plane, for a
// second composition.
#pragma once

#include <vector>

namespace orv {

// A composition below the plane counts when it lies this far below it
// (J per formula unit of a solid, per mole of components of the liquid):
// above the rounding of the converged potentials, and small enough that the
// phase it misses would change the system's G by less than it per mole formed.
inline constexpr double kBelowThePlane = 0.1;

enum class BelowThePlane {
  nothing,
  absentSolid,     // an absent solid phase (row)
  absentLiquid,    // the liquid, absent
  membersLacking,  // an instance of a solution present, lower with end members it lacks (row, instance)
  secondInstance,  // a second composition of a solution present (row, the instance it comes from)
  secondLiquid,    // a second composition of a liquid present (instance: the liquid), one more allowed
  otherBasin,      // a liquid below the plane of the liquids present, no further liquid allowed
};

struct TangentPlaneFinding {
  BelowThePlane kind = BelowThePlane::nothing;
  int row = -1;           // phase row of a solid
  int instance = -1;      // the instance or liquid whose plane it lies below
  double distance = 0.0;  // below the plane: negative
  std::vector<double> x;  // mole fractions of the composition found (none for a pure phase)
};

// The compositions the phases held in the run seed the test. Forgotten at a
// run's start; the engine remembers those the assemblage holds whenever it
// converges, and each composition it adds.
void forgetCompositionsOfTheRun();
void rememberCompositionsHeld();
// row: a solution phase row, or -1 for the liquid; x: its mole fractions.
void rememberComposition(int row, const std::vector<double>& x);
// The compositions a solution phase (row; -1 the liquid) held in the run.
const std::vector<std::vector<double>>& compositionsOfTheRun(int row);

// What the test measured: whether the potentials of the assemblage could be
// found at all (without them nothing is measured, and nothing may pass for
// stable), how far the phases present lie from them at most (J: a rounding
// where they are at equilibrium with one another), the bar below the plane
// a finding passes (kBelowThePlane, or that misfit where it is larger), and
// each composition found below the plane by more than the bar, the deepest
// first.
struct TangentPlaneTest {
  bool measured = false;
  double misfit = 0.0;
  double bar = kBelowThePlane;
  std::vector<TangentPlaneFinding> findings;
};

// The test, at the state and the reference potentials of the saturation pass
// just made over it (evaluateSaturationState), which found nothing
// supersaturated. Every allowed phase is measured before anything is acted
// on, so that no finding hides another (a liquid of another basin: one
// finding per distinct minimum). A phase at its allowance of instances is
// not offered a second composition.
TangentPlaneTest findCompositionsBelowThePlane();

// Compositions spread over the whole composition space of a solution phase
// (row; -1 the liquid): each free end member and each admissible corner of
// its polytope, the points halfway between two and, `fine`, the centres of
// three, drawn in toward its centre. Members flagged are held at zero.
std::vector<std::vector<double>> spreadOver(int row, const std::vector<int>& flags, bool fine);
// Its corners: each free end member (component of the liquid), each
// admissible corner of its polytope and, of a liquid whose components may
// be negative, each further species of free components (none where no end
// member is free).
std::vector<std::vector<double>> cornersOf(int row, const std::vector<int>& flags);

// The least distance above the plane in use (usePlane) of a solution phase
// (row; -1 the liquid), found as the test finds it for an absent phase: over
// its spread compositions and the seeds (mole fractions), the lowest
// descended wherever they lie. *least and its mole fractions *x; false where
// no composition was admissible. Members flagged are held at zero.
bool lowestAgainstThePlaneInUse(int row, const std::vector<int>& flags, const std::vector<std::vector<double>>& seeds,
                                double* least, std::vector<double>* x);

}  // namespace orv
