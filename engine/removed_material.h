// The record of material that has left the system: cumulative in the removed
// material of `previousTovrinState` (its `fracSolidComp` lists per phase row
// and instance, `fracLiquidComp` and `fracMass`), and for the current step in
// the current state's own lists where it keeps them. Each removal takes the
// material out of the bulk composition, so that bulk and removed material
// still add up to what the system held.
#pragma once

#include <vector>

#include "core/state.h"

namespace orv {

// The removed material of the process (`previousTovrinState`), made from the
// current state with empty lists when it does not exist yet.
TovrinState* removedMaterial();

// The lists of phase row `row` and of its end-member rows hold at least `n` entries.
void extendRemovedSolids(TovrinState* s, int row, int n);
// The liquid list holds its nlc entries.
void ensureRemovedLiquid(TovrinState* s);

// `amount` moles of solid-table row `row` (a pure phase or an end member) leave
// from instance `instance` of phase row `phaseRow`; the phase row's own entry
// is the caller's.
void recordRemovedSolid(TovrinState* cur, int phaseRow, int row, int instance, double amount);
// `amount` moles of liquid component k leave.
void recordRemovedLiquid(TovrinState* cur, int k, double amount);
// Only the record of `amount` moles of liquid component k, for material whose
// removal from the bulk (and oxygen) the caller has made.
void noteRemovedLiquid(TovrinState* cur, int k, double amount);

// A run's removals stand only if the run succeeds: the record of removed
// material and the system are kept as the run found them, and put back when
// it ends any other way (engine/run_snapshot.h). The tally of what the run
// removed starts from zero as the run starts.
void startRemovalTally();

// The oxide moles recorded as leaving the current system (`tovrinState`)
// since the run started, so that a success can be held to the rock less what
// the run removed.
const std::vector<double>& removalTally();

}  // namespace orv
