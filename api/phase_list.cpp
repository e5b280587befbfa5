// The phases a host names: the liquid and every included phase of the solid
// table, sorted by name for lookup.
#include <algorithm>
#include <cstring>

#include "api/library_internal.h"

namespace orv::api {

namespace {

std::vector<PhaseListEntry> list;

bool byName(const PhaseListEntry& a, const PhaseListEntry& b) { return std::strcmp(a.name, b.name) < 0; }

}  // namespace

const std::vector<PhaseListEntry>& phaseList() {
  if (list.empty()) {
    list.push_back({-1, "liquid"});
    for (int row = 0; row < npc; ++row)
      if (solids[row].type == ROW_PHASE && solids[row].included) list.push_back({row, solids[row].label});
    // Stable: of two phases of one name (mode 0 has two "fluid" rows) the
    // first in table order is found.
    std::stable_sort(list.begin(), list.end(), byName);
  }
  return list;
}

void forgetPhaseList() { list.clear(); }

int findPhase(const char* name) {
  const std::vector<PhaseListEntry>& phases = phaseList();
  const PhaseListEntry key{0, name};
  const auto at = std::lower_bound(phases.begin(), phases.end(), key, byName);
  return at != phases.end() && std::strcmp(at->name, name) == 0 ? at->index : kNoPhase;
}

bool namesLiquid(const char* name) {
  const std::size_t n = std::min<std::size_t>(std::strlen(name), 9);
  return std::strncmp(name, "liquid", n) == 0;
}

}  // namespace orv::api
