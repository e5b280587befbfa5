// Following a calculation path from the current problem: the start point,
// then steps in temperature and pressure (enthalpy, entropy or volume held
// when a constraint is on) with extraction, fractionation and assimilation
// between them, every successful point kept in the path history.
#pragma once

namespace orv {

// Attempted steps after which a path ends whatever its settings say.
inline constexpr int kMaxPathSteps = 100000;

// guess: the starting guess while no calculation has succeeded since the
// problem was read. append: 0 starts the history and the summary tables
// afresh, non-zero continues them. steps: > 0 the number of points to record,
// < 0 the number of consecutive failures to tolerate, 0 neither. finalFlag: 0
// for a path, negative to trim the history to its first record and return.
// Returns the number of recorded points when the path ends by a bound, a stop
// value or the step limit; 0 when it ends by a failure or only trims.
int ostrel_1ph(int guess, int append, int steps, int finalFlag);

}  // namespace orv
