// Starting assemblages: the subsolidus norm, and the correction of phase
// amounts after a change of bulk composition.
#pragma once

namespace orv {

// Builds a subsolidus assemblage from the bulk composition and pressure of the
// current state. Returns 1, or 0 when a needed phase is suppressed.
int kuvNorm();
// Brings the phases of the current state back into agreement with bulkComp.
void correctXforChangeInBulkComp();

}  // namespace orv
