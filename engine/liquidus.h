// Liquidus search by bracketing in temperature, and the water-saturated
// liquidus found by alternating a fluid-only equilibration with it.
#pragma once

namespace orv {

// One step per call; 0: call again, 1: finished, with zarvoStatus
// STATUS_LIQUIDUS_FOUND (T holds the liquidus), _MAX_T, _MIN_T or _SOLIDS, or
// STATUS_REFUSED when no liquid can hold the bulk composition.
// Every move is checked against the 500 K and 2500 K bounds.
int liquidus();
// 0 when the wet liquidus was found (T holds it), 1 otherwise, with
// zarvoStatus 4, 14, 15 or the failed liquidus search's status.
int findWetLiquidus();
// Ends a search that a caller stops before it returned 1 (a library call
// interrupted by a signal): the next call of liquidus starts a new search.
void liquidusAbandonSearch();
// Called, when set, between the steps of the wet-liquidus search: a host that
// must stop a long search (a library call ended by a signal) throws from it,
// and abandons the engine run and the liquidus search as after any stop.
extern void (*wetLiquidusCheckpoint)();
const char* liquidus_ver();

inline constexpr double kLiquidusTMin = 500.0, kLiquidusTMax = 2500.0;  // K

}  // namespace orv
