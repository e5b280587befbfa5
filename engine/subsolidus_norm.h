// Starting assemblages: the subsolidus norm, and the correction of phase
// amounts after a change of bulk composition.
#pragma once

namespace orv {

// Builds a subsolidus assemblage from the bulk composition and pressure of the
// current state. Returns 1, or 0 when a needed phase is suppressed or the
// assemblage would not hold the rock.
int kuvNorm();
// Whether the species (pure phases and end members held) of the solids of
// the current state span the oxides of its bulk that the norm places.
// Against solids that do not (a feldspar rock as its one end member) the
// saturation test can value neither the liquid nor another solid.
bool solidsSpanTheBulk();
// Brings the phases of the current state back into agreement with bulkComp.
void correctXforChangeInBulkComp();

}  // namespace orv
