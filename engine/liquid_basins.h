// The liquid model has several basins at one T and P (a silicate melt, a
// liquid of iron oxides, a liquid of the phosphate corner), and one can lie
// below the plane of another. Where no further liquid is allowed, the run's
// answer is the lowest state it reaches with the liquids allowed: each basin
// the test of stability finds below the plane of the lowest state so far is
// tried, its liquid first added beside the liquid present and both settled,
// then an assemblage that holds the bulk with it in place of that liquid
// levelled (levelling.h) and minimised by the step machine; of the converged
// states the one of least potential stands. One recovery with one budget a
// run: four trials, each within its share of the step machine's calls.
#pragma once

#include <vector>

#include "engine/tangent_plane_search.h"

namespace orv {

// Counts a call of the step machine within a trial: true once the trial has
// taken more than its share of the run's calls.
bool aBasinTrialHasSpentItsCalls();

// A trial whose minimisation has lost its liquid: the basin's liquid is made
// the phase the next addition takes (in the state's liquidAffinity), once a
// trial. False when that was done already, or no trial is under way.
bool seedTheTrialLiquidAgain();

// A trial starts with the basin's liquid beside the liquids present, beyond
// the allowance. Once those have settled: `levelled` when the trial's
// levelled start is now in the system (to be minimised), `failed` when none
// could be made, `none` when no trial is at that stage or one of the liquids
// has gone (the state is then one with the liquids allowed).
enum class Beside { none, levelled, failed };
Beside settleTheLiquidsBeside();

// A trial whose liquids beside each other have taken the beside stage's
// share of the calls without settling: `levelled` once its levelled start
// from the lowest state is in the system, `failed` when none could be made,
// `none` when no trial is at that stage or its share is not spent.
Beside besideWithoutEnd();

// A new run: nothing tried, nothing kept.
void forgetTheLiquidBasins();

// Whether the state the step machine works on is a trial of a basin.
bool aBasinTrialIsUnderWay();

// At a converged state whose only findings below the plane are liquids of
// other basins (`basins`, perhaps none), of potential `potential` (G, less
// mu(O2) n(O2) under a buffer). With `mayTry`, each basin not tried yet
// joins those to try. True when the system now holds the levelled start of
// the next trial, to be minimised; false when the choice is made: the
// system holds the lowest converged state, and its liquids of other basins
// below the plane are in its liquidsBeyondTheLimit.
bool chooseTheLiquidBasin(const std::vector<TangentPlaneFinding>& basins, double potential, bool mayTry);

// The run of a trial ended without success: as chooseTheLiquidBasin, from
// the lowest state so far.
bool aBasinTrialFailed();

}  // namespace orv
