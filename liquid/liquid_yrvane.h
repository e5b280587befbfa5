// The ordered-species liquid of calculation mode 0 (the Yrvane tables): its
// module state and the bodies to which the public liquid functions pass their
// calls in that mode (and for every mode value outside 1..4).
#pragma once

#include "liquid/ordered_liquid.h"

namespace orv {

// Rows 210 onwards of the mode-0 interaction table: one adjustment of
// enthalpy, entropy and volume per solid row, added to the solid table at
// start-up (all 0 in the calibration).
inline constexpr int kSolidAdjustmentRows = 108;
inline constexpr int kYrvaneParameterRows = kOlTableRows + kSolidAdjustmentRows;

// The interaction table of mode 0 (modelParameters points at it): the pairs,
// the species corrections and the solid-row adjustments.
extern ModelParameter originalModelParameters[kYrvaneParameterRows];
extern ModelParameter* modelParameters;

// The mode-0 model (set up on the first call that needs it).
OrderedLiquid& yrvaneLiquidModel();

// conLiq_yrvane .. visLiq_yrvane.
ORV_ORDERED_LIQUID_DECLARATIONS(_yrvane)

// 1 (the load value): activities and mixing properties are relative to the
// mechanical mixture of the components; 0: the liquid's own properties.
void setModeToMixingLiq(int mode);
const char* liquid_ver();

}  // namespace orv
