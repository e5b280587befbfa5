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

// Fills the 210 liquid rows of an interaction table: the labels, the pair
// enthalpies above, every other value and every flag 0.
void fillOrderedLiquidTable(ModelParameter* rows);

}  // namespace orv
