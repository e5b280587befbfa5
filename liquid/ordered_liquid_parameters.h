// Interaction parameters of the ordered-species liquid.
#pragma once

#include "core/tables.h"
#include "liquid/ordered_liquid.h"

namespace orv {

// One non-zero pair enthalpy (J) between species i < j (0..19).
struct OrderedPairEnthalpy {
  int i, j;
  double enthalpy;
};
inline constexpr int kOrderedPairEnthalpies = 116;
extern const OrderedPairEnthalpy orderedPairEnthalpies[kOrderedPairEnthalpies];

// Rows 210 onwards of the mode-0 table: one adjustment of enthalpy, entropy
// and volume per solid row, applied to the solid table at start-up.
inline constexpr int kSolidAdjustmentRows = 108;
inline constexpr int kYrvaneParameterRows = kOlTableRows + kSolidAdjustmentRows;

// The table of calculation mode 0 (modelParameters points at it): the pairs,
// the species corrections and the solid-row adjustments; every flag is 0.
extern ModelParameter originalModelParameters[kYrvaneParameterRows];
extern ModelParameter* modelParameters;

}  // namespace orv
