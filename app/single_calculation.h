// One equilibrium of the current problem from a chosen starting guess, the
// engine driver every calculation of the front end goes through, and the
// console summary of the phases.
#pragma once

namespace orv {

// Starting guesses; a negative guess acts as 1, one above 3 as 3.
enum StartingGuess {
  GUESS_NORM = 0,              // subsolidus norm assemblage
  GUESS_CURRENT_T = 1,         // superliquidus at the current temperature
  GUESS_LIQUIDUS = 2,          // superliquidus at the liquidus
  GUESS_WET_LIQUIDUS = 3,      // superliquidus at the water-saturated liquidus
};

// Single calculation: 1 when it succeeded, 0 when it failed (the state is then
// the last good one, or the problem as read when none has succeeded yet).
// `announce` false leaves the start reached unprinted, for a caller (a path)
// that goes on to print its own.
int ostrel_0ph(int guess, bool announce = true);
// Builds the norm starting assemblage in the current state; false when the
// current state is the superliquidus start instead (or, with the liquid
// suppressed, holds no phase).
bool startingSolution();
// Runs the engine to completion on the current state; 1 when it converged.
int ostrelFunc();
// The engine calls its runs took (each calculation's run to its end), since
// the count was last reset: what the benchmarks of a path report of its
// points (the mean, the slowest).
struct EngineCallCount {
  long runs = 0;
  long calls = 0;
  int most = 0;  // the calls of the slowest run
  // Of those, the calls of the runs' trials from the melt of the whole rock
  // (each a run from the liquid), the slowest of them, and the slowest run's
  // calls without its own.
  long meltTrialCalls = 0;
  int slowestMeltTrial = 0;
  int mostBesidesTheMeltTrial = 0;
  // The calls made while a trial of a basin of the liquid (the melt's among
  // them) was under way: what the choice among the basins costs.
  long trialCalls = 0;
};
const EngineCallCount& engineCallCount();
void resetEngineCallCount();
// Prints the liquids and solids of the current state.
void printPhases();

// Limits of a calculation in P (bars) and T (K), from the state's stop values
// and increments and the start-up bounds.
struct EffectiveBounds {
  double pUpper = 0.0, pLower = 0.0, tUpper = 0.0, tLower = 0.0;
};
EffectiveBounds effectiveBounds();
// The "WARNING: ... exceeded" lines for the current T and P.
void printBoundsExceeded();

}  // namespace orv
