#include "phases/register_phases.h"

#include "core/tables.h"
#include "phases/melilite.h"
#include "phases/nepheline.h"
#include "phases/olivine.h"
#include "phases/ortho_oxide.h"
#include "phases/spinel.h"
#include "thermo/fluid_phase.h"

namespace orv {

void registerPhaseModels() {
  registerSolidPhaseOps("Olv", olivineOps());
  registerSolidPhaseOps("Spn", spinelOps());
  registerSolidPhaseOps("Flu", fluidPhaseOps());
  registerSolidPhaseOps("Nph", nephelineOps());
  registerSolidPhaseOps("Mel", meliliteOps());
  registerSolidPhaseOps("Oox", orthoOxideOps());
}

}  // namespace orv
