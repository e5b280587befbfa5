// The melt viscosity of Shaw (1972), from the oxide composition alone: used by
// the liquid models and by the library's viscosity by model name.
#pragma once

namespace orv {

// log10 of the viscosity in poise of a melt holding `oxideMoles` (nc values,
// bulkSystem order; only proportions matter) at t (K). 0 when the oxide table
// has no SiO2.
double shawLog10Viscosity(const double* oxideMoles, double t);

}  // namespace orv
