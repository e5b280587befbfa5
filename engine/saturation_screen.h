// What the engine's saturation passes keep of the estimates made within one
// run: each solution's last estimate, given again when it is asked for with
// the very same arguments, and a screen before the full affinity estimate: a
// phase once estimated is not estimated again while a lower bound of its
// affinity says it is undersaturated. That bound holds only if the estimate
// it starts from is the phase's least affinity, which no estimator ensures;
// the engine therefore screens only passes after which it looks again. A
// phase whose model proves it undersaturated over all its compositions is
// not estimated in any pass of the run, the last one too
// (saturation_screen.cpp says what the proof rests on).
#pragma once

#include "core/tables.h"

namespace orv {

// Forgets every estimate kept. The engine calls it at the start of each run,
// so that none outlives the model parameters it was made with.
void forgetSaturationEstimates();

// Keeps the estimate of phase row phaseRow at (t, p) from the relative
// potentials dG and zero flags (one per end member): whether it succeeded
// (ok), the affinity (J) and the composition r (nr values).
void keepSaturationEstimate(int phaseRow, double t, double p, const int* zeroFlags, const double* dG, int ok,
                            double affinity, const double* r);

// The estimate kept for phaseRow when it was made from the very same t, p,
// zero flags and dG: an estimate is a function of these alone, so it is the
// one a new estimate would give. False when there is none.
bool recallSaturationEstimate(int phaseRow, double t, double p, const int* zeroFlags, const double* dG, int* ok,
                              double* affinity, double* r);

// Remembers, for the screen, an estimate of phase row phaseRow at (t, p): the
// relative potentials dG and zero flags it was made from, the affinity (J) it
// takes for the least over the phase's compositions, and the composition r
// (nr values) it gave.
void rememberSaturationEstimate(int phaseRow, double t, double p, const int* zeroFlags, const double* dG,
                                double affinity, const double* r);

// True when the estimate remembered for phaseRow, moved by the least change
// of the relative potentials over the phase's compositions, stays above the
// screen's margin at relative potentials dG: *bound then holds that value and
// r (nr values) the remembered composition. The affinity exceeds the bound
// only if the remembered affinity was the least.
bool certainlyUndersaturated(int phaseRow, double t, double p, const int* zeroFlags, const double* dG,
                             double* bound, double* r);

// The compositions a proof about phase row phaseRow with the given zero
// flags covers: the corners and oxide rows of its polytope, into the query.
// False when the phase offers no bounded polytope.
bool compositionsOf(int phaseRow, const int* zeroFlags, PhaseBoundQuery* query);

// True when the phase's model proves that its affinity at (t, p) and
// relative potentials dG exceeds the screen's margin over every composition
// of its polytope: *bound then holds the proven lower bound. False for a
// model that offers no proof, for a phase an end member of which lies within
// kWorthProving of saturation (the mixing may bring it near), and where no
// proof is found within the budget.
bool provenUndersaturated(int phaseRow, double t, double p, const int* zeroFlags, const double* dG, double* bound);

// Lower bound of sum_k x_k delta_k over every admissible composition x of the
// phase's free end members (zero flag 0), from the vertices of the polytope
// that holds them; false when the phase offers no bounded polytope.
bool smallestChange(int phaseRow, const int* zeroFlags, const double* delta, double* smallest);

}  // namespace orv
