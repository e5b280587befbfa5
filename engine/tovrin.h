// The engine's step machine: one stage of the equilibrium calculation of the
// current system per call, the outcome in zarvoStatus.
#pragma once

namespace orv {

// 0: call again; 1: the run is over (zarvoStatus holds STATUS_RUN_OK,
// STATUS_QUAD_ITER, STATUS_STEP_ZERO for a held function out of reach,
// STATUS_ADD_SOLID_FROM_LIQUID, _FROM_SOLIDS, STATUS_ADD_LIQUID,
// STATUS_MASS_BALANCE for a converged state whose phases do not hold the
// bulk, or STATUS_REFUSED for a system it cannot compute, refused before any
// step). A run that does not succeed leaves the system as it found it.
int tovrin();
const char* tovrin_ver();

// Calls a caller should allow one run before treating it as failed: the
// engine bounds its quadratic iterations but not its phase changes.
inline constexpr int kTovrinCallBudget = 20000;

// Ends a run that a caller stops before it returned 1 (its call budget
// spent, a library call interrupted): the system and the record of removed
// material are put back as the run found them, and the next call of tovrin
// starts a new run at stage 0.
void tovrinAbandonRun();

// Standard states at the current system's T and P: of every liquid
// component, of every phase the system allows and has a model for, and of O2
// under an oxygen buffer.
void refreshStandardStates();

// Factor of both quadratic convergence tolerances.
extern int quad_tol_modifier;
// Host hook called with addOutputFileName after each report, when set.
extern void (*additionalOutput)(char*);
extern char* addOutputFileName;
// The report writer (putOutputDataToFile, set by installReportWriter); the engine
// calls it with a null argument at the end of a run whose output mode asks for
// a report. Null: no report is written.
extern int (*putOutputDataToFileHook)(void*);

}  // namespace orv
