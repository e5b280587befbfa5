// Liquid components, gases and fluid species with formulas of their own
// (liquid silica, water, CO2, the carbonate, hydroxyl and ferric species, O2
// and S2 gas, the pure fluids). The evaluator routes them here; their formulas
// arrive with the water and fluid equations of state. Until then every such
// species reports that it is not available, with a zeroed result.
#include <cstdio>

#include "thermo/gibbs_internal.h"

namespace orv::gibbs_detail {

int gibbsSpecialSpecies(const char* name, const EndMemberRef* /*reference*/,
                        const LiquidEosRef* liquidEos, ThermoData* /*fusionCache*/,
                        ThermoData* result, double /*t*/, double /*p*/) {
  return failGibbs(result, "gibbs: the properties of %s%s are not available in this build.\n",
                   liquidEos != nullptr ? "liquid " : "", name);
}

}  // namespace orv::gibbs_detail
