// Changes of the current system between two equilibria of a path: removal of
// solids, fluid and liquids into the record of removed material, addition of
// assimilant in increments, and one batch step in T (H, S) and P (V).
//
// Every removal conserves mass exactly: for every oxide, the system's moles
// before equal its moles after plus what the removal added to the removed
// material of `previousTovrinState` (its `fracSolidComp` lists and
// `fracLiquidComp`, kept cumulatively).
#pragma once

namespace orv {

// Residual kept of an instance or liquid that is removed completely (mol).
inline constexpr double kRemovalResidual = 1e-5;
// Below this amount (mol) an oxide other than Fe2O3 is removed from the system.
inline constexpr double kTinyOxideMoles = 1e-7;

// Removes the share `fraction` (< 1) of every instance and liquid whose
// coefficient is not 0, or (>= 1) removes by the coefficients, for the
// materials whose switches (`fracSolids`, `fracFluids`, `fracLiquids`) are on.
// Creates `previousTovrinState` when it does not exist yet, and any removal
// record it needs. The liquid and solid masses of the state are brought up to
// date with what is left.
void doBatchFractionation(double fraction);

// Adds one increment of the assimilant (all of it when its increment count is
// 0 or less); does nothing once the whole assimilant has been added.
void doBatchAssimilation();

// One step of a batch path on the temperature side (T, H or S) and on the
// pressure side (P or V). 1 when something changed, 0 when there was nothing to do.
int doBatchStateChange();

// Path helpers: liquid and fluid extraction down to the retained fractions of
// the state (`minPhiLiquid` by volume, else `minF` by mass; `minPhiFluid` by
// volume), and solid (and fluid) fractionation down to the kept fraction 1 - `maxF`.
void extractMelt();
void fractionateSolids();

}  // namespace orv
