#include "phases/register_phases.h"

#include "core/tables.h"
#include "phases/clinopyroxene.h"
#include "phases/olivine.h"
#include "phases/orthopyroxene.h"
#include "phases/spinel.h"
#include "thermo/fluid_phase.h"

namespace orv {

void registerPhaseModels() {
  registerSolidPhaseOps("Olv", olivineOps());
  registerSolidPhaseOps("Spn", spinelOps());
  registerSolidPhaseOps("Flu", fluidPhaseOps());
  registerSolidPhaseOps("Cpx", clinopyroxeneOps());
  registerSolidPhaseOps("Opx", orthopyroxeneOps());
}

}  // namespace orv
