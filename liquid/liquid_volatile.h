// The volatile-bearing liquids of calculation modes 3 (Velquarine 1.1.0, with
// CO2) and 4 (Velquarine 1.2.0, with CO2 and H2O): the ordered-species liquid
// with tables of their own. Mode 4's table differs from mode 3's in ten pairs
// of water, and its ordering solve takes a vanishing d2G/ds2 as a zero step
// where mode 3's fails. The public liquid functions pass their calls to these
// bodies in those modes.
#pragma once

#include "liquid/ordered_liquid.h"

namespace orv {

// Interaction tables: rows 0..189 the pairs, 190..209 the species corrections.
extern ModelParameter zarvoAndCO2ModelParameters[kOlTableRows];
extern ModelParameter zarvoAndCO2_H2OModelParameters[kOlTableRows];

// The two models (each set up on the first call that needs it).
OrderedLiquid& zarvoAndCO2LiquidModel();
OrderedLiquid& zarvoAndCO2_H2OLiquidModel();

// conLiq_CO2 .. visLiq_CO2 and conLiq_CO2_H2O .. visLiq_CO2_H2O.
ORV_ORDERED_LIQUID_DECLARATIONS(_CO2)
ORV_ORDERED_LIQUID_DECLARATIONS(_CO2_H2O)

// 1 (the load value): activities and mixing properties are relative to the
// mechanical mixture of the components; 0: the liquid's own properties.
void setModeToMixingLiq_CO2(int mode);
void setModeToMixingLiq_CO2_H2O(int mode);
const char* liquid_CO2_ver();
const char* liquid_CO2_H2O_ver();

}  // namespace orv
