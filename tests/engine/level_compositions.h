// Compositions for the levelling's tests: every solid of the system, each
// solution at compositions spread over its whole space.
#pragma once

#include <vector>

#include "core/tables.h"
#include "engine/levelling.h"
#include "engine/tangent_plane_search.h"

namespace orv::test {

inline std::vector<FixedComposition> solidsSpreadOver() {
  std::vector<FixedComposition> list;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE) continue;
    if (solids[k].na == 1) {
      list.push_back({k, {}, 0});
      continue;
    }
    for (std::vector<double>& x : spreadOver(k, std::vector<int>(static_cast<std::size_t>(solids[k].na), 0), false))
      list.push_back({k, std::move(x), 0});
  }
  return list;
}

}  // namespace orv::test
