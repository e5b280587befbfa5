/*
 * Binds each short phase label to the operations and traits of its model, through one registration
 * call per label. The ops and traits come from factory functions declared in the included model
 * headers, and are handed over together as a pair. Nothing is computed or kept here, so adding a
 * phase means including its header and adding one call.
 */
#include "phases/register_phases.h"

#include "core/tables.h"
#include "phases/models/alloy.h"
#include "phases/models/amphibole.h"
#include "phases/models/biotite.h"
#include "phases/models/clinopyroxene.h"
#include "phases/models/cummingtonite.h"
#include "phases/models/feldspar.h"
#include "phases/models/garnet.h"
#include "phases/models/hornblende.h"
#include "phases/models/kalsilite.h"
#include "phases/models/leucite.h"
#include "phases/models/melilite.h"
#include "phases/models/nepheline.h"
#include "phases/models/olivine.h"
#include "phases/models/ortho_oxide.h"
#include "phases/models/orthopyroxene.h"
#include "phases/models/rhombohedral.h"
#include "phases/models/rhomsvandelo.h"
#include "phases/models/spinel.h"
#include "thermo/fluid_phase.h"

namespace orv {

// Takes no arguments and returns no status, so a caller learns nothing here about the outcome of a
// single registration.
void registerPhaseModels() {
  registerSolidPhaseModel("Olv", olivineOps(), olivineTraits());
  registerSolidPhaseModel("Spn", spinelOps(), spinelTraits());
  registerSolidPhaseModel("Flu", fluidPhaseOps(), fluidPhaseTraits());
  registerSolidPhaseModel("Fld", feldsparOps(), feldsparTraits());
  registerSolidPhaseModel("Plg", plagioclaseOps(), plagioclaseTraits());
  registerSolidPhaseModel("Grn", garnetOps(), garnetTraits());
  registerSolidPhaseModel("Leu", leuciteOps(), leuciteTraits());
  registerSolidPhaseModel("Kal", kalsiliteOps(), kalsiliteTraits());
  // The solid and liquid alloys differ in their ops but call the same traits function, so a change
  // to alloyTraits reaches both labels.
  registerSolidPhaseModel("AlS", alloySolidOps(), alloyTraits());
  registerSolidPhaseModel("AlL", alloyLiquidOps(), alloyTraits());
  registerSolidPhaseModel("Cum", cummingtoniteOps(), cummingtoniteTraits());
  // Cph and Oph likewise share amphiboleTraits, while Cum and Hrn have traits functions of their
  // own.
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
