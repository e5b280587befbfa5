#include "phases/register_phases.h"

#include "core/tables.h"
#include "phases/alloy.h"
#include "phases/feldspar.h"
#include "phases/garnet.h"
#include "phases/kalsilite.h"
#include "phases/leucite.h"
#include "phases/olivine.h"
#include "phases/spinel.h"
#include "thermo/fluid_phase.h"

namespace orv {

void registerPhaseModels() {
  registerSolidPhaseOps("Olv", olivineOps());
  registerSolidPhaseOps("Spn", spinelOps());
  registerSolidPhaseOps("Flu", fluidPhaseOps());
  registerSolidPhaseOps("Fld", feldsparOps());
  registerSolidPhaseOps("Plg", plagioclaseOps());
  registerSolidPhaseOps("Grn", garnetOps());
  registerSolidPhaseOps("Leu", leuciteOps());
  registerSolidPhaseOps("Kal", kalsiliteOps());
  registerSolidPhaseOps("AlS", alloySolidOps());
  registerSolidPhaseOps("AlL", alloyLiquidOps());
}

}  // namespace orv
