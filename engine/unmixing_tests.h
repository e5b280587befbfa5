// Tangent-plane tests for the unmixing of the liquids and of the solid
// solutions present; an unstable one gains a coexisting liquid or instance.
#pragma once

#include <vector>

namespace orv {

// Returns 1 when at least one liquid was added (a trace amount taken from the
// liquid that was found unstable), else 0. Never beyond liquidsAllowed, never
// of the composition of a liquid present; a liquid added in the call is tested
// only at the next one.
int checkForCoexistingLiquids();
// The liquid test where no further liquid is allowed: a liquid present can
// still lie on the far side of a miscibility gap from the one the bulk
// melts to (a trace of the rock's phosphate, molten, below the silicate
// melt). Searches the tangent plane of each liquid from the melt of the whole
// bulk; a composition below it is added, as a trace taken from that liquid,
// beyond the allowance, for the minimisation to settle which liquid stays.
// Returns 1 when a liquid was added.
int checkLiquidAgainstTheMeltOfTheBulk();
// The corner of the liquid held by a pure phase present (its one liquid
// component: whitlockite's Ca3(PO4)2), across a miscibility gap from the one
// liquid present: searches that liquid's tangent plane from the corner. The
// row of the first such phase whose corner holds a liquid below the plane,
// mole fractions in *x (more than half its own component); -1 when none.
int liquidAcrossTheGapAtACorner(std::vector<double>* x);
// Returns 1 when at least one solid instance was added (a trace amount taken
// from the instance that was found unstable, never of the composition of an
// instance present), else 0.
int checkForCoexistingSolids();
// Curvature of the Gibbs energy of every present solution instance; returns 1,
// or 0 when T <= 0 or P < 0. Changes nothing in the state.
int spinodeTest();

const char* check_coexisting_liquids_ver();
const char* check_coexisting_solids_ver();

}  // namespace orv
