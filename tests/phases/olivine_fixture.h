// The olivine row of the mode-1 solid table, with the phase models registered.
#pragma once

#include <cstring>

#include "core/mode.h"
#include "core/tables.h"
#include "phases/models/olivine.h"
#include "phases/register_phases.h"

namespace orv::test {

inline int olivineRow() {
  static const int row = [] {
    registerPhaseModels();
    setCalculationMode(1);
    for (int i = 0; i < npc; ++i)
      if (solids[i].type == ROW_PHASE && std::strcmp(solids[i].label, "olivine") == 0) return i;
    return -1;
  }();
  return row;
}

inline const SolidPhaseOps& olivineRowOps() { return solids[olivineRow()].ops; }

}  // namespace orv::test
