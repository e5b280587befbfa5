#include "engine/liquidus.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "engine/bulk_update.h"
#include "engine/engine_state.h"
#include "engine/phase_addition.h"
#include "engine/saturation_state.h"
#include "engine/tovrin.h"
#include "thermo/gibbs.h"
#include "thermo/oxygen_buffers.h"

namespace orv {

const char* liquidus_ver() { return "liquidus 1.0"; }

void (*wetLiquidusCheckpoint)() = nullptr;

namespace {

// Where the liquidus search stands between calls: one search at a time.
struct LiquidusSearch {
  int curStep = 0;
  int tState = -1;             // whether the last trial temperature was supersaturated; -1 before the first
  int hasSupersaturation = 0;  // the answer at the current trial temperature
  double tInterval = 0.0;      // the next move of T (K), halved and reversed at each change of answer
  bool fluidsCount = true;     // false within the wet search: its liquidus is a solid's
} search;

}  // namespace

void liquidusAbandonSearch() {
  search.tState = -1;
  search.curStep = 0;
  search.fluidsCount = true;
}

namespace {

int endSearch(int status) {
  zarvoStatus = status;
  liquidusAbandonSearch();
  return 1;
}

}  // namespace

int liquidus() {
  TovrinState& st = *tovrinState;
  switch (search.curStep) {
    case 0:
      if (st.solidMass > 0.0 || st.nLiquids > 1) {
        zarvoStatus = STATUS_LIQUIDUS_SOLIDS;
        std::printf("Cannot execute Find Liquidus with solids/multiple liquids present.\n");
        return 1;
      }
      // A liquid outside its space has no liquidus: every trial temperature
      // would read its negative amount as a composition.
      if (std::string lack; !keepLiquidsInTheirSpace(&lack)) {
        zarvoStatus = STATUS_REFUSED;
        std::printf("Cannot execute Find Liquidus: the liquid cannot hold the bulk composition (it would need %s).\n",
                    lack.c_str());
        return 1;
      }
      search.curStep = 1;
      return 0;
    case 1:
      announceMissingPhaseModels();
      for (int i = 0; i < nlc; ++i) {
        LiquidComponent& c = liquid[i];
        gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &c.current, st.T, st.P);
      }
      for (int k = 0; k < npc; ++k) {
        if (solids[k].type != ROW_PHASE || !phaseUsable(st.solidsAllowed.data(), k)) continue;
        if (solids[k].na == 1)
          gibbs(solids[k].label, &solids[k].reference, nullptr, nullptr, &solids[k].current, st.T, st.P);
        else
          for (int e = 0; e < solids[k].na; ++e) {
            SolidTableEntry& em = solids[k + 1 + e];
            gibbs(em.label, &em.reference, nullptr, nullptr, &em.current, st.T, st.P);
          }
      }
      if (st.fo2Path != FO2_NONE) {
        gibbs("o2", &oxygen.reference, nullptr, nullptr, &oxygen.current, st.T, st.P);
        st.log10fO2 = getlog10fo2(st.fo2Path, st.T, st.P);
        reoxidiseLiquid(0);
      }
      search.curStep = 2;
      return 0;
    case 2:
      if (st.solidAffinity.empty()) st.solidAffinity.assign(static_cast<std::size_t>(npc), 0.0);
      if (st.liquidAffinity.empty()) st.liquidAffinity.assign(static_cast<std::size_t>(nlc), 0.0);
      search.hasSupersaturation = evaluateSaturationState(st.solidAffinity.data(), st.liquidAffinity.data());
      // A phase of the composition of one present (the wet search's fluid in
      // its other model) measures that phase, which the search does not
      // count: above the temperature of its equilibration the liquid's water
      // lies ever further above the fluid's, and counting it would carry the
      // search up to its bound. Within the wet search no fluid counts at all:
      // where its equilibration dissolved all the water, a fluid saturating
      // on heating (at low pressure the hotter liquid holds less) would do
      // the same past the temperature where a solid appears.
      if (search.hasSupersaturation) {
        search.hasSupersaturation = st.liquidMass == 0.0 && st.liquidAffinity[static_cast<std::size_t>(nlc - 1)] < 0.0;
        for (int k = 0; k < npc && !search.hasSupersaturation; ++k)
          search.hasSupersaturation = solids[k].type == ROW_PHASE && st.solidAffinity[static_cast<std::size_t>(k)] < 0.0 &&
                                      (search.fluidsCount || solids[k].traits.role != ROLE_FLUID) &&
                                      !ofOneCompositionWithAPresentPhase(k);
      }
      search.curStep = 3;
      return 0;
    default:
      break;
  }
  if (search.tState == -1) {
    search.tState = search.hasSupersaturation;
    search.tInterval = search.hasSupersaturation ? 50.0 : -50.0;
  } else {
    if (search.hasSupersaturation != search.tState) {
      search.tState = search.hasSupersaturation;
      search.tInterval = -search.tInterval / 2.0;
    }
    if (std::fabs(search.tInterval) <= 0.1) {
      std::printf("<> Found the liquidus at T = %.2f (C).\n", st.T - 273.15);
      return endSearch(STATUS_LIQUIDUS_FOUND);
    }
  }
  st.T += search.tInterval;
  // Every move, not only the first, stays within the bounds: a search whose
  // answer never changes would otherwise move without end.
  if (st.T > kLiquidusTMax) return endSearch(STATUS_LIQUIDUS_MAX_T);
  if (st.T < kLiquidusTMin) return endSearch(STATUS_LIQUIDUS_MIN_T);
  search.curStep = 0;
  return 0;
}

int findWetLiquidus() {
  TovrinState& st = *tovrinState;
  std::vector<int> saved(static_cast<std::size_t>(npc), 0);
  if (st.solidMass > 0.0 || st.nLiquids > 1) {
    zarvoStatus = STATUS_LIQUIDUS_SOLIDS;
    std::printf("<><><><> !!! <><><><> Unable to locate (Wet) liquidus with solids/multiple liquids present.\n");
    return 1;
  }
  auto restore = [&]() {
    int n = 0;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE) st.solidsAllowed[static_cast<std::size_t>(n)] = saved[static_cast<std::size_t>(n)], ++n;
  };
  // The liquidus search ends within a fifth of a kelvin of the liquidus, at a
  // point of the grid its halvings lay from where it starts; so each cycle's
  // answer carries that much noise, and the cycles can settle into two
  // temperatures a little more than the tolerance apart, each reached again
  // from the other (a wet rhyolitic mixture, closed at 2825 bar: 1032.62 and
  // 1033.20 C for all 50 cycles). A temperature within the tolerance of the
  // one two cycles back is the wet liquidus found to that noise.
  double previous = st.T, beforePrevious = NAN;
  for (int cycle = 0; cycle < 50; ++cycle) {
    int n = 0;
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE) continue;
      saved[static_cast<std::size_t>(n)] = st.solidsAllowed[static_cast<std::size_t>(n)];
      st.solidsAllowed[static_cast<std::size_t>(n)] = solids[k].traits.role == ROLE_FLUID ? 1 : 0;
      ++n;
    }
    int calls = 0, done = 0;
    while (!done && calls < kTovrinCallBudget) {
      if (wetLiquidusCheckpoint != nullptr) wetLiquidusCheckpoint();
      done = tovrin();
      ++calls;
    }
    std::fprintf(stderr, "<><><><> !!! <><><><> T after equilibrate: %lf\n", st.T);
    if (!done || zarvoStatus != STATUS_RUN_OK) {
      // An unfinished run is abandoned so that the engine starts afresh.
      if (!done) tovrinAbandonRun();
      zarvoStatus = STATUS_WET_LIQUIDUS_ENGINE_FAILED;
      std::printf("<><><><> !!! <><><><>  Failure in tovrin() stage of findWetLiquidus. Aborting ...\n");
      restore();
      return 1;
    }
    restore();
    st.solidMass = 0.0;
    // A liquidus search ends within its temperature bounds: at most
    // (2500 - 500) / 50 moves of four calls before it reverses, then halvings.
    int searchCalls = 0;
    search.fluidsCount = false;
    while (!liquidus()) {
      if (wetLiquidusCheckpoint != nullptr) wetLiquidusCheckpoint();
      ++searchCalls;
    }
    // A search refused at its first step ends without being abandoned.
    search.fluidsCount = true;
    std::fprintf(stderr, "<><><><> !!! <><><><> T after liquidus: %lf, iter: %d\n", st.T, cycle);
    if (zarvoStatus != STATUS_LIQUIDUS_FOUND) {
      std::printf("<><><><> !!! <><><><>  Failure in liquidus() stage of findWetLiquidus. Aborting ...\n");
      return 1;
    }
    if (std::fabs(previous - st.T) <= 0.5 || std::fabs(beforePrevious - st.T) <= 0.5) {
      std::printf("<><><><> !!! <><><><> Found (Wet) liquidus at %.2f (C).\n", st.T - 273.15);
      return 0;
    }
    beforePrevious = std::exchange(previous, st.T);
  }
  zarvoStatus = STATUS_WET_LIQUIDUS_NOT_FOUND;
  std::printf("<><><><> !!! <><><><> Unable to locate (Wet) liquidus.\n");
  return 1;
}

}  // namespace orv
