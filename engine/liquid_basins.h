// The liquid model has several basins at one T and P (a silicate melt, a
// liquid of iron oxides, a liquid of the phosphate corner), and one can lie
// below the plane of another. Where no further liquid is allowed, the run's
// answer is the lowest one-liquid state it reaches: each distinct basin the
// test of stability finds below the plane of the lowest converged state is
// tried once, and so is the basin of that state's own liquid with other
// solids. A trial puts in place an assemblage that holds the bulk with a
// liquid of the basin (levelled over fixed compositions, levelling.h) and
// minimises it, with the rescues of a run of its own; where the levellings
// do not settle the choice, or where the lowest state's phases lie off the
// potentials its test of stability measured against, a run that did not
// start from the melt of the whole rock also starts a trial from it (a basin
// found by descent can hold more than one minimum). Of the converged states
// the one of least potential stands. The choice has one budget of calls of
// the step machine for all its trials; what it could not try, or what
// failed, is recorded with the answer and said.
#pragma once

#include <vector>

#include "engine/tangent_plane_search.h"

namespace orv {

// Calls of the step machine all trials of one run may take.
inline constexpr int kChoiceCalls = 4000;

// The calls of the step machine the run's trial from the melt of the whole
// rock took (none made: 0): a run from the liquid's cost, which a benchmark
// of a line tells apart from the rest.
int callsOfTheTrialFromTheMelt();

// Sets the calls all trials of a run may take (kChoiceCalls unless set), and
// returns the number before: a test leaves a basin untried so.
int setTheChoiceCalls(int calls);

// A new run: nothing tried, nothing kept.
void forgetTheLiquidBasins();

// Whether the state the step machine works on is a trial of a basin.
bool aBasinTrialIsUnderWay();

// Whether that trial is the one from the melt of the whole rock, which runs
// as a run from the liquid does: its liquid may leave and come back.
bool theTrialFromTheMeltIsUnderWay();

// Counts a call of the step machine while a trial is under way: true once
// the choice has spent its calls.
bool theChoiceHasSpentItsCalls();

// What the step machine does next: minimise the trial now in the system, or
// end the run with the choice made (the system holds the lowest converged
// state, its liquids of other basins below the plane recorded with what the
// run made of each).
enum class AfterTheAttempt { aTrial, theChoice };

// At a converged state (the run's own or a trial's) of potential
// `potential` (the function the run minimises), whose only findings below
// the plane are `basins` (liquids of other basins; perhaps none). `atOdds`:
// its phases lie off the potentials its test of stability measured against
// by more than phases at equilibrium do, and the test saw nothing less deep
// than that misfit below the plane.
AfterTheAttempt afterAConvergedState(const std::vector<TangentPlaneFinding>& basins, double potential, bool atOdds);

// Whether the liquid of the trial under way has gone over to the basin of
// the lowest state's liquid (nearer it than its own basin's minimum), and the
// end of such a trial: no one-liquid state of its basin is reached from a
// start in it, and a start outside it is made again from its minimum.
bool theTrialsLiquidHasLeftItsBasin();
AfterTheAttempt afterATrialLeftItsBasin();

// A trial ended without a converged state: its minimisation failed
// (`failed`), or took its liquid out or released its buffer, so that it can
// no longer be a one-liquid state of its basin under the problem's
// constraints. Either way its last attempt leaves the basin's trial failed:
// it reached no state of it.
AfterTheAttempt afterAnUnfinishedTrial(bool failed);

}  // namespace orv
