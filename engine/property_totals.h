// Extensive thermodynamic totals of a state's liquids, solids and system.
#pragma once

#include "core/state.h"

namespace orv {

void multiplyThermoData(ThermoData* t, double factor);
void addThermoData(ThermoData* sum, ThermoData term);

// Each returns the mass in grams, or -1 when a composition is not admissible.
// derivFlag non-zero also fills dcpdt and the five volume derivatives (left 0 otherwise).
double getLiquidProperties(TovrinState* state, int liquidIndex, ThermoData* props, double* viscosity,
                           int derivFlag);
double getSolidProperties(TovrinState* state, int phaseRow, int instance, ThermoData* props, int derivFlag);
double getBulkLiquidProperties(TovrinState* state, int derivFlag);
double getBulkSolidProperties(TovrinState* state, int derivFlag);
// Also refreshes log10fO2 when no buffer is set: from the liquids (see
// liquidsLog10fO2), or from the solids through the current system's
// subsolidus oxygen potential; NaN when the phases fix none (see below).
double getSystemProperties(TovrinState* state, int derivFlag);

// The log10 fO2 a phase fixes without a buffer, NaN when it fixes none: a
// liquid (component moles m) only while it holds both FeO and Fe2O3; the
// solids of the current system (tovrinState) only when they express O2 by a
// reaction among themselves (their failure is said once, see
// OxygenFailuresSaidOnce). A state keeps no value from an earlier assemblage.
double liquidLog10fO2(double t, double p, const double* m);
double solidsLog10fO2();

// The log10 fO2 of a state's liquids without a buffer: that of its most
// massive liquid, whatever the order of the liquids (their own values can lie
// many log units apart). oxygenFugacityLiquid gives its index; of liquids of
// equal mass, the one first in the order of their compositions.
int oxygenFugacityLiquid(const TovrinState& state);
double liquidsLog10fO2(const TovrinState& state);

}  // namespace orv
