// The liquids that the limit on the number of liquids kept out of a node's
// last equilibrium: each lies below the tangent plane of the assemblage, and
// the model would unmix it with more liquids allowed; and what the run made
// of each one's basin, and of the basin of the liquid present with other
// solids. A host reads them as numbers, without parsing the engine's
// messages.
#include <algorithm>
#include <string>
#include <vector>

#include "api/call_frame.h"
#include "api/library_internal.h"
#include "api/orventalis.h"

namespace orv::api {

namespace {

const TovrinState& nodeOf(int node) {
  prepareModel();
  const TovrinState* s = findNode(node);
  if (s == nullptr) refuse("node " + std::to_string(node) + " holds no system: no calculation has named it");
  return *s;
}

const std::vector<LiquidBeyondTheLimit>& liquidsOf(int node) { return nodeOf(node).liquidsBeyondTheLimit; }

// The first n liquids' trials.
void putTrials(const std::vector<LiquidBeyondTheLimit>& found, int n, int* trials) {
  if (n <= 0) return;
  required(trials, "trials");
  for (int l = 0; l < n; ++l) trials[l] = found[static_cast<std::size_t>(l)].trial;
}

// The first n liquids: a distance each and nc oxide wt% each; refused, with
// nothing written, when one of their numbers is not finite.
void putLiquids(const std::vector<LiquidBeyondTheLimit>& found, int n, double* distances, double* oxideWt) {
  if (n <= 0) return;
  required(distances, "distances");
  required(oxideWt, "oxideWt");
  std::vector<double> wt(static_cast<std::size_t>(n) * static_cast<std::size_t>(nc), 0.0);
  for (int l = 0; l < n; ++l) {
    const std::vector<double>& own = found[static_cast<std::size_t>(l)].oxideWt;
    std::copy_n(own.begin(), std::min(own.size(), static_cast<std::size_t>(nc)),
                wt.begin() + static_cast<std::ptrdiff_t>(l) * nc);
  }
  std::vector<double> d(static_cast<std::size_t>(n));
  for (int l = 0; l < n; ++l) d[static_cast<std::size_t>(l)] = found[static_cast<std::size_t>(l)].distance;
  requireFinite(d.data(), d.size(), "the distances");
  requireFinite(wt.data(), wt.size(), "the oxide wt%");
  std::copy(d.begin(), d.end(), distances);
  std::copy(wt.begin(), wt.end(), oxideWt);
}

}  // namespace

}  // namespace orv::api

using namespace orv::api;

extern "C" void zarvoliquidsbeyondthelimit_(int* nodeIndex, int* numberLiquids, double* distances,
                                            double* oxideWt) {
  unguardedCall(
      "zarvoliquidsbeyondthelimit_",
      [&] {
        const int node = *required(nodeIndex, "nodeIndex");
        const int room = nonNegative(numberLiquids, "numberLiquids");
        const std::vector<orv::LiquidBeyondTheLimit>& found = liquidsOf(node);
        const int count = static_cast<int>(found.size());
        putLiquids(found, fitting(count, room), distances, oxideWt);
        *numberLiquids = count;
      },
      [&] {
        if (numberLiquids != nullptr) *numberLiquids = 0;
      });
}

extern "C" void getZarvoLiquidsBeyondTheLimit(int* failure, int* numberLiquids, double* distances,
                                              double* oxideWt) {
  guardedCall("getZarvoLiquidsBeyondTheLimit", failure, [&] {
    const int room = nonNegative(numberLiquids, "numberLiquids");
    *numberLiquids = 0;
    const std::vector<orv::LiquidBeyondTheLimit>& found = liquidsOf(1);
    const int count = static_cast<int>(found.size());
    const int n = fitting(count, room);
    putLiquids(found, n, distances, oxideWt);
    *numberLiquids = n;
    requireRoom(count, room);
    return true;
  });
}

extern "C" void zarvoliquidbasintrials_(int* nodeIndex, int* numberLiquids, int* trials, int* ownBasin) {
  unguardedCall(
      "zarvoliquidbasintrials_",
      [&] {
        const int node = *required(nodeIndex, "nodeIndex");
        const int room = nonNegative(numberLiquids, "numberLiquids");
        required(ownBasin, "ownBasin");
        const orv::TovrinState& s = nodeOf(node);
        const int count = static_cast<int>(s.liquidsBeyondTheLimit.size());
        putTrials(s.liquidsBeyondTheLimit, fitting(count, room), trials);
        *numberLiquids = count;
        *ownBasin = s.ownBasinTrial;
      },
      [&] {
        if (numberLiquids != nullptr) *numberLiquids = 0;
        if (ownBasin != nullptr) *ownBasin = -1;
      });
}

extern "C" void getZarvoLiquidBasinTrials(int* failure, int* numberLiquids, int* trials, int* ownBasin) {
  guardedCall("getZarvoLiquidBasinTrials", failure, [&] {
    const int room = nonNegative(numberLiquids, "numberLiquids");
    required(ownBasin, "ownBasin");
    *numberLiquids = 0;
    *ownBasin = -1;
    const orv::TovrinState& s = nodeOf(1);
    const int count = static_cast<int>(s.liquidsBeyondTheLimit.size());
    const int n = fitting(count, room);
    putTrials(s.liquidsBeyondTheLimit, n, trials);
    *numberLiquids = n;
    *ownBasin = s.ownBasinTrial;
    requireRoom(count, room);
    return true;
  });
}
