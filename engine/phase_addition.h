// Phase addition (stage 3) and removal (stage 10) of the engine, and the
// buffer operations the engine's stages (and a path's runs) share.
#pragma once

#include <vector>

#include "core/state.h"

namespace orv {

// Adds the most supersaturated phase (affinities in the state's solidAffinity
// and liquidAffinity) in a trace amount. Returns 0 when done, or the run
// status that ends the run (STATUS_ADD_SOLID_FROM_LIQUID, _FROM_SOLIDS,
// STATUS_ADD_LIQUID); a failed trial leaves no amount behind.
int addMostSupersaturatedPhase(bool liquidPresent);

// Removes solid instances below 1e-7 mol and liquids below 1e-7 g, and end
// members below 1e-12 of their phase, putting their material back into the
// liquid or the solids. A phase or liquid whose material the solids refuse
// stays, unless the calculation takes its kind of phase out (takesOut): then
// that material joins the removed material (previousTovrinState) with its
// enthalpy, entropy and volume, with a message, so that bulk and removed
// material still balance, and water that leaves by the water rule is
// recorded there too. Returns the next stage: 4 after a change or in an open
// system, 6 otherwise. *changed tells whether anything was removed. With
// `liquidLeaves` the liquid is dropped whatever its mass (if the solids take
// it, or material may leave).
int removeVanishingPhases(bool liquidPresent, bool* changed, bool liquidLeaves = false);

// Whole liquids dropped since the count was last cleared (stage 2 of every
// run, with the solids' dropCount). The saturation test offers no liquid
// dropped twice, as it offers no solid dropped twice: a liquid the
// minimisation drops each time it is added would otherwise come and go until
// the caller's budget of calls ends the run; the test of stability, which
// measures the absent liquid too, still adds one that lies below the plane.
int liquidDropsInTheRun();
void clearLiquidDrops();

// Removes the components of the liquids that have shrunk below 1e-12 of
// their liquid, their material going to the solids. Such an amount is no
// variable the minimisation can resolve: its curvature, R T over the amount,
// can dwarf every other by more than the precision of the reduced problem,
// whose rank test then keeps its direction alone. The engine calls it only
// when that has happened (the trace of a liquid just added can lose a
// component for a moment, and needs it back). Returns whether any left.
bool removeVanishingLiquidComponents();

// At the start of a run, fits the members of the phases present to the
// oxides of the bulk. End members of an oxide the bulk lacks (held in pairs
// that cancel) leave their phase, their material going to the liquid or the
// other solids. An end member of a solution present, or a component of a
// liquid, whose oxides the bulk holds but which its phase lacks, receives a
// trace, from the liquid or the other solids: a component or end member at
// zero is no variable of the minimisation, and a phase without it could
// never take it up. Returns whether anything changed.
bool alignMembersWithTheBulk();

// A minimisation can pass for converged where a solid present sits at the
// edge of its compositions (a site fraction at the floor of its model): the
// curvature there dwarfs every other, the rank test keeps that direction
// alone, and the step is nothing, while members of that solid lie hundreds
// of kJ below the liquid's potentials. Each end member present more than
// `atOdds` J below them (against the last saturation evaluation's liquid
// potentials) receives a seed (1e-6 of its phase), from the liquid or the
// other solids: off the edge, the minimisation moves again. Returns whether
// any did.
bool seedMembersBelowTheLiquid(double atOdds);
// The other end of that misfit: a trace of a solid left just above the
// amount a phase is dropped at, its G far above the liquid's potentials (a
// plagioclase near 2800 K where a held enthalpy took the run), which a
// stalled minimisation never takes out. Each instance whose G per formula
// unit lies more than `atOdds` J above the potentials of the assemblage (its
// end members weighed by its composition) and that is a trace (below 1e-6
// of the system's moles) goes into the liquid, as a vanishing phase does;
// with `furthestOnly`, the one instance furthest above, whatever its amount.
// Returns whether any did.
bool dropTracesAboveTheLiquid(double atOdds, bool furthestOnly = false);

// Whether a phase present has the composition of absent phase k (k's own,
// or the one its affinity slots hold): a polymorph of it, or a pure phase and
// a solution at the corner of its formula. Supersaturated, k would take that
// phase's place rather than form beside it.
bool ofOneCompositionWithAPresentPhase(int k);

// Of pure phases of one composition present together (the silica
// polymorphs, left by a run that failed at another temperature), and of a
// pure phase beside a solution at the corner of its formula, keeps the one
// of lowest G at the state's T and P, with their whole amount. Standard
// states must be current.
void keepOnePolymorph();

// Brings liquid l to the state's log10fO2; the bulk composition follows.
void reoxidiseLiquid(int l);
// Every liquid, in order.
void reoxidiseLiquids();
// The line a buffer that cannot be imposed on a liquid-free assemblage is
// released with: each stage of the engine has its own wording.
enum class BufferReleasedAt { start, addition, removal, finalTests };
const char* bufferReleaseMessage(BufferReleasedAt at);
// Imposes the buffer on a liquid-free assemblage; on failure prints `message`
// as a line and releases the buffer (fo2PathReleased keeps the code).
void imposeBufferBelowSolidus(const char* message);
// Under a buffer: re-oxidises every liquid, or, without liquid, imposes the
// buffer on the solids (released with the message of `at` where it cannot).
void keepTheBuffer(bool liquidPresent, BufferReleasedAt at);
// A buffer a run released below the solidus (the mark it leaves) is put back
// for the next run of one sequence (a path's steps): that run starts on it
// again, and releases it again where it still cannot be imposed. A run
// itself starts from the buffer its caller sets.
void resumeTheReleasedBuffer(TovrinState& s);

}  // namespace orv
