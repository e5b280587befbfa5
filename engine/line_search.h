// The system potential along the engine's search direction, with the trial
// point brought back onto the oxygen buffer and the held enthalpy, entropy or
// volume; and the system sum of a property pair that the corrections share.
#pragma once

#include "core/state.h"

namespace orv {

enum SystemSumPair { SUM_ENTHALPY_CP, SUM_ENTROPY_CP, SUM_VOLUME_DVDP, SUM_VOLUME_DVDT };

// X (returned) and its companion *D summed over the liquids L (nLiquids rows;
// none when nLiquids is 0) and the solid amounts S (per row and instance, of
// the phases with instances in nInstances) at (t, p). Standard states of the
// components and rows summed are refreshed at (t, p).
double systemSum(SystemSumPair pair, const DoubleRows& L, int nLiquids, const DoubleRows& S,
                 const std::vector<int>& nInstances, double t, double p, double* D);

// Potential at step length lambda (flag 1 and 0.0 when the point cannot be
// evaluated). Leaves its corrections in `constraints` for the engine's move.
double linearSearch(int* flag, double lambda);

const char* linear_search_ver();

}  // namespace orv
