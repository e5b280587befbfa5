// The initialisation rule of the library's table-reading calls.
#include <string>

#include "api/call_frame.h"
#include "api/library_internal.h"
#include "core/mode.h"
#include "engine/liquidus.h"
#include "engine/tovrin.h"
#include "io/equilibrium_report.h"
#include "phases/register_phases.h"

namespace orv::api {

namespace {

// The solid table the nodes and the phase list were made from.
const SolidTableEntry* tablesInUse = nullptr;

}  // namespace

void prepareModel() {
  static const bool registered = [] {
    registerPhaseModels();
    installReportWriter();
    // A signal during a guarded call is acted on between the search's steps.
    wetLiquidusCheckpoint = &checkpoint;
    return true;
  }();
  (void)registered;
  if (!calculationModeFixed() && initializeLibrary() == 0) refuse("the model tables cannot be set up: " + setupError());
  if (tablesInUse != solids) {
    // Node states and the phase list are sized by the tables; so are the
    // engine's best iterate and the record of removed material.
    if (tablesInUse != nullptr) {
      forgetNodes();
      forgetPhaseList();
      tovrinAbandonRun();
      for (TovrinState** s : {&bestState, &previousTovrinState}) {
        destroyTovrinStateStructure(*s);
        *s = nullptr;
      }
    }
    tablesInUse = solids;
  }
}

}  // namespace orv::api
