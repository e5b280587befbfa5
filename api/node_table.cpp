// The systems a host keeps by node number, each owned by the library for the
// life of the process (or until the host fixes a mode with other tables).
#include <algorithm>
#include <memory>

#include "api/library_internal.h"

namespace orv::api {

namespace {

struct NodeEntry {
  int node;
  std::unique_ptr<TovrinState> state;
};
// Sorted by node number.
std::vector<NodeEntry> nodeList;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

TovrinState* selectNode(int node, bool* existed) {
  auto entry = std::lower_bound(nodeList.begin(), nodeList.end(), node,
                                [](const NodeEntry& e, int n) { return e.node < n; });
  const bool found = entry != nodeList.end() && entry->node == node;
  if (!found) entry = nodeList.insert(entry, NodeEntry{node, std::unique_ptr<TovrinState>(createTovrinState())});
  if (existed != nullptr) *existed = found;
  tovrinState = entry->state.get();
  return tovrinState;
}

TovrinState* findNode(int node) {
  auto entry = std::lower_bound(nodeList.begin(), nodeList.end(), node,
                                [](const NodeEntry& e, int n) { return e.node < n; });
  return entry != nodeList.end() && entry->node == node ? entry->state.get() : nullptr;
}

bool anyNonZero(const std::vector<double>& v) {
  return std::any_of(v.begin(), v.end(), [](double x) { return x != 0.0; });
}

// The whole bulk into one liquid. Solids and further liquids recorded before
// would hold part of the bulk a second time, so they go.
void setBulkFromScratch(TovrinState& s, const double* grams) {
  s.liquidMass = 0.0;
  s.oxygenMoles = 0.0;
  for (int i = 0; i < nc; ++i) {
    s.bulkComp[at(i)] = grams[i] / bulkSystem[i].mw;
    s.liquidMass += grams[i];
  }
  s.nLiquids = 1;
  s.liquidComp.resize(1);
  s.liquidStep.resize(1);
  std::vector<double>& liq = s.liquidComp[0];
  std::fill(liq.begin(), liq.end(), 0.0);
  for (int i = 0; i < nc; ++i)
    for (int j = 0; j < nlc; ++j) liq[at(j)] += s.bulkComp[at(i)] * bulkSystem[i].liqStoich[at(j)];
  for (int j = 0; j < nlc; ++j) s.oxygenMoles += liq[at(j)] * oxygen.o2PerLiquid[at(j)];
  for (int row = 0; row < npc; ++row) {
    s.nSolidInstances[at(row)] = 0;
    std::fill(s.solidComp[at(row)].begin(), s.solidComp[at(row)].end(), 0.0);
  }
  s.solidMass = 0.0;
}

// The change from the node's bulk to the host's, put into the first liquid.
// Returns false when that leaves a liquid component negative: the liquid
// cannot give what the change takes away.
bool applyBulkChange(TovrinState& s, const double* grams) {
  static std::vector<double> changeBC;
  changeBC.assign(at(nc), 0.0);
  for (int i = 0; i < nc; ++i) {
    changeBC[at(i)] = grams[i] / bulkSystem[i].mw - s.bulkComp[at(i)];
    s.liquidMass += grams[i] - s.bulkComp[at(i)] * bulkSystem[i].mw;
  }
  for (int i = 0; i < nc; ++i) s.bulkComp[at(i)] += changeBC[at(i)];
  std::vector<double>& liq = s.liquidComp[0];
  bool admissible = true;
  for (int j = 0; j < nlc; ++j) {
    double d = 0.0;
    for (int i = 0; i < nc; ++i) d += changeBC[at(i)] * bulkSystem[i].liqStoich[at(j)];
    liq[at(j)] += d;
    s.oxygenMoles += d * oxygen.o2PerLiquid[at(j)];
    if (liq[at(j)] < 0.0) admissible = false;
  }
  return admissible;
}

void forgetNodes() {
  for (const NodeEntry& e : nodeList)
    if (tovrinState == e.state.get()) tovrinState = nullptr;
  nodeList.clear();
}

}  // namespace orv::api
