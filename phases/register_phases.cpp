#include "phases/register_phases.h"

#include "core/tables.h"
#include "phases/alloy.h"
#include "phases/amphibole.h"
#include "phases/biotite.h"
#include "phases/clinopyroxene.h"
#include "phases/cummingtonite.h"
#include "phases/feldspar.h"
#include "phases/garnet.h"
#include "phases/hornblende.h"
#include "phases/kalsilite.h"
#include "phases/leucite.h"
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
  registerSolidPhaseModel("Fld", feldsparOps(), feldsparTraits());
  registerSolidPhaseModel("Plg", plagioclaseOps(), plagioclaseTraits());
  registerSolidPhaseModel("Grn", garnetOps(), garnetTraits());
  registerSolidPhaseModel("Leu", leuciteOps(), leuciteTraits());
  registerSolidPhaseModel("Kal", kalsiliteOps(), kalsiliteTraits());
  registerSolidPhaseModel("AlS", alloySolidOps(), alloyTraits());
  registerSolidPhaseModel("AlL", alloyLiquidOps(), alloyTraits());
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
}

}  // namespace orv
