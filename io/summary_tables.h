// The five whitespace-separated summary tables of a calculation path
// ("System_main_tbl.txt", "Liquid_comp_tbl.txt", "Phase_main_tbl.txt",
// "Solid_comp_tbl.txt", "Bulk_comp_tbl.txt") and the per-phase properties in
// the units of those tables.
#pragma once

#include "core/state.h"

namespace orv {

// Properties of one phase as the tables show them.
struct DspProperties {
  double g = 0.0;          // J
  double h = 0.0;          // J
  double s = 0.0;          // J/K
  double v = 0.0;          // cm3
  double cp = 0.0;         // J/K
  double density = 0.0;    // g/cm3, 0 when v is 0
  double viscosity = 0.0;  // log10 poise; liquids only
};

// Liquid number `liquidIndex` of `state` at its T and P; returns its grams.
double getDspLiquidProperties(const TovrinState* state, int liquidIndex, DspProperties* out);

// Instance `instance` of the phase on solid-table row `row` of `state` at its T
// and P, with the moles removed from it added while the state fractionates
// solids or fluid; returns its grams.
double getDspSolidProperties(const TovrinState* state, int row, int instance, DspProperties* out);

// Recomputes the solid mass of every record of `states` (n records) and, unless
// name1 is null, appends the last record to the five tables in the working
// directory. fromScratch non-zero (and the first writing call of the process)
// empties the files and writes their headers. The two names are not used
// otherwise. Returns 1, or 0 when a table cannot be opened.
int putMultipleDataToFile(const char* name1, const char* name2, TovrinState* states, int n, int fromScratch);

// Refreshes the liquid mass, the oxide grams and, without a buffer, log10 fO2
// of `tovrinState`.
void updateDspBulk();

}  // namespace orv
