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
  liquidInPlace,   // the same, with no further liquid allowed
};

struct TangentPlaneFinding {
  BelowThePlane kind = BelowThePlane::nothing;
  int row = -1;           // phase row of a solid
  int instance = -1;      // the instance or liquid whose plane it lies below
  double distance = 0.0;  // below the plane: negative
  std::vector<double> x;  // mole fractions of the composition found (none for a pure phase)
  // For a liquid present: every distinct minimum found below its plane, x among them.
  std::vector<std::vector<double>> otherMinima;
};

// The compositions the phases held in the run seed the test. Forgotten at a
// run's start; the engine remembers those the assemblage holds whenever it
// converges, and each composition it adds.
void forgetCompositionsOfTheRun();
void rememberCompositionsHeld();
// row: a solution phase row, or -1 for the liquid; x: its mole fractions.
void rememberComposition(int row, const std::vector<double>& x);

// The test, at the state and the reference potentials of the saturation pass
// just made over it (evaluateSaturationState), which found nothing
// supersaturated. An absent phase below the plane comes first (the most
// negative of them), then a second composition of a solid present, then of
// a liquid present. A phase at its allowance of instances is not offered a
// second composition.
TangentPlaneFinding findCompositionBelowThePlane();

}  // namespace orv
