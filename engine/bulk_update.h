// Bookkeeping of the current state after its amounts change.
#pragma once

#include <string>

namespace orv {

// Refreshes liquidMass, bulkMass and, without a buffer, log10fO2 (of the
// most massive liquid, or from the solids; NaN when the phases fix none, see
// liquidsLog10fO2).
void updateBulkADB();

// Takes the oxide moles src (nc values; negative entries put oxides in) out of
// the first instance of the solids present, by least squares over their pure
// phases and end members. Returns 1 when applied; 0, with nothing changed,
// when no solid is present, when the solids cannot give exactly src, or when
// a phase would become empty or inadmissible.
int addOrDropLiquid(const double* src);

// Keeps every liquid inside the liquid's composition space (no component
// negative). A component negative only by the rounding of the bulk (a
// composition read in single precision, the oxide-to-component conversion)
// becomes zero and the bulk composition follows, with one line saying so.
// Returns false, with the negative amount in *lack ("-0.5 mol of SiO2"), when
// a component is negative beyond rounding: no liquid can hold that bulk.
// A liquid model that takes negative moles of a component holds any liquid
// its model admits (nothing moved): false, with its most negative amount,
// for one it does not.
bool keepLiquidsInTheirSpace(std::string* lack);

}  // namespace orv
