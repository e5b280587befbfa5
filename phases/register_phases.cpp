#include "phases/register_phases.h"

#include "core/tables.h"
#include "phases/amphibole.h"
#include "phases/biotite.h"
#include "phases/clinopyroxene.h"
#include "phases/cummingtonite.h"
#include "phases/hornblende.h"
#include "phases/melilite.h"
#include "phases/nepheline.h"
#include "phases/olivine.h"
#include "phases/ortho_oxide.h"
#include "phases/orthopyroxene.h"
#include "phases/rhombohedral.h"
#include "phases/rhomsvandelo.h"
#include "phases/spinel.h"
#include "thermo/fluid_phase.h"

namespace orv {

void registerPhaseModels() {
  registerSolidPhaseModel("Olv", olivineOps(), olivineTraits());
  registerSolidPhaseModel("Spn", spinelOps(), spinelTraits());
  registerSolidPhaseModel("Flu", fluidPhaseOps(), fluidPhaseTraits());
  registerSolidPhaseModel("Cum", cummingtoniteOps(), cummingtoniteTraits());
  registerSolidPhaseModel("Cph", clinoamphiboleOps(), amphiboleTraits());
  registerSolidPhaseModel("Oph", orthoamphiboleOps(), amphiboleTraits());
  registerSolidPhaseModel("Hrn", hornblendeOps(), hornblendeTraits());
  registerSolidPhaseModel("Bio", biotiteOps(), biotiteTraits());
  registerSolidPhaseModel("Cpx", clinopyroxeneOps(), clinopyroxeneTraits());
  registerSolidPhaseModel("Opx", orthopyroxeneOps(), orthopyroxeneTraits());
  registerSolidPhaseModel("Nph", nephelineOps(), nephelineTraits());
  registerSolidPhaseModel("Mel", meliliteOps(), meliliteTraits());
  registerSolidPhaseModel("Oox", orthoOxideOps(), orthoOxideTraits());
  registerSolidPhaseModel("Rhm", rhombohedralOps(), rhombohedralTraits());
  registerSolidPhaseModel("Vdl", rhomsvandeloOps(), rhomsvandeloTraits());

  // Models not built yet: no operations, so the engine leaves them out, but
  // their traits already. A model, once built, moves its record into its own
  // file (as olivineTraits()) and registers it with its operations.
  const SolidPhaseOps none{};
  registerSolidPhaseModel("Fld", none, {.estimator = ESTIMATE_ITERATION, .unmixMaxInstances = 2});
  registerSolidPhaseModel("Plg", none,
                          {.estimator = ESTIMATE_ITERATION, .unmixMaxInstances = 2, .role = ROLE_FELDSPAR});
  registerSolidPhaseModel("Grn", none, {.role = ROLE_GARNET});
  registerSolidPhaseModel("Kal", none, {.retryEstimate = true});
}

}  // namespace orv
