// Bookkeeping of the current state after its amounts change.
#pragma once

namespace orv {

// Refreshes liquidMass, bulkMass and, without a buffer, log10fO2 (from the
// liquids, or from the solids; a failed subsolidus solve keeps the previous
// value and says so).
void updateBulkADB();

// Takes the oxide moles src (nc values; negative entries put oxides in) out of
// the first instance of the solids present, by least squares over their pure
// phases and end members. Returns 1 when applied; 0, with nothing changed,
// when no solid is present, when the solids cannot give exactly src, or when
// a phase would become empty or inadmissible.
int addOrDropLiquid(const double* src);

}  // namespace orv
