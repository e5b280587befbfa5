#include "phases/register_phases.h"

#include "core/tables.h"
#include "phases/alloy.h"
#include "phases/feldspar.h"
#include "phases/garnet.h"
#include "phases/kalsilite.h"
#include "phases/leucite.h"
#include "phases/melilite.h"
#include "phases/nepheline.h"
#include "phases/olivine.h"
#include "phases/ortho_oxide.h"
#include "phases/spinel.h"
#include "thermo/fluid_phase.h"

namespace orv {

void registerPhaseModels() {
  registerSolidPhaseModel("Olv", olivineOps(), olivineTraits());
  registerSolidPhaseModel("Spn", spinelOps(), spinelTraits());
  registerSolidPhaseModel("Flu", fluidPhaseOps(), fluidPhaseTraits());
  registerSolidPhaseModel("Fld", feldsparOps(), feldsparTraits());
  registerSolidPhaseModel("Plg", plagioclaseOps(), plagioclaseTraits());
  registerSolidPhaseModel("Grn", garnetOps(), garnetTraits());
  registerSolidPhaseModel("Leu", leuciteOps(), leuciteTraits());
  registerSolidPhaseModel("Kal", kalsiliteOps(), kalsiliteTraits());
  registerSolidPhaseModel("AlS", alloySolidOps(), alloyTraits());
  registerSolidPhaseModel("AlL", alloyLiquidOps(), alloyTraits());
  registerSolidPhaseModel("Nph", nephelineOps(), nephelineTraits());
  registerSolidPhaseModel("Mel", meliliteOps(), meliliteTraits());
  registerSolidPhaseModel("Oox", orthoOxideOps(), orthoOxideTraits());

  // Models not built yet: no operations, so the engine leaves them out, but
  // their traits already. A model, once built, moves its record into its own
  // file (as olivineTraits()) and registers it with its operations.
  const SolidPhaseOps none{};
  registerSolidPhaseModel("Cpx", none,
                          {.estimator = ESTIMATE_PYROXENE_ITERATION, .unmixMaxInstances = 3, .role = ROLE_CLINOPYROXENE});
  registerSolidPhaseModel("Opx", none,
                          {.estimator = ESTIMATE_PYROXENE_ITERATION, .mayUnmix = false, .role = ROLE_ORTHOPYROXENE});
}

}  // namespace orv
