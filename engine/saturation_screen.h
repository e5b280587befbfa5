// A cheap and safe screen before the full affinity estimate of an absent
// solution phase: within one run of the engine, a phase once estimated is not
// estimated again while a lower bound of its affinity proves it
// undersaturated. The bound can only say "certainly undersaturated"; every
// other phase gets its full estimate.
#pragma once

namespace orv {

// Forgets every remembered estimate. The engine calls it at the start of each
// run, so that no estimate outlives the model parameters it was made with.
void forgetSaturationEstimates();

// Remembers the full estimate of phase row phaseRow at (t, p): the relative
// potentials dG and zero flags it was made from (one per end member), the
// affinity (J) and the composition r (nr values) it gave.
void rememberSaturationEstimate(int phaseRow, double t, double p, const int* zeroFlags, const double* dG,
                                double affinity, const double* r);

// True when the estimate remembered for phaseRow proves the phase
// undersaturated at relative potentials dG: *bound then holds a value the
// affinity (J) certainly exceeds, and r (nr values) the remembered composition.
bool certainlyUndersaturated(int phaseRow, double t, double p, const int* zeroFlags, const double* dG,
                             double* bound, double* r);

// Lower bound of sum_k x_k delta_k over every admissible composition x of the
// phase's free end members (zero flag 0), from the vertices of the polytope
// that holds them; false when the phase offers no bounded polytope.
bool smallestChange(int phaseRow, const int* zeroFlags, const double* delta, double* smallest);

}  // namespace orv
