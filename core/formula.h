// Chemical-formula parser.
#pragma once

namespace orv {

// Adds the element counts of `formula` into `counts` (107 entries, indexed by
// atomic number; the caller zeroes it) and returns the molecular weight, or 0
// when the formula is empty or rejected. Counts committed before a rejection stay.
double formulaToMwStoich(const char* formula, double* counts);

}  // namespace orv
