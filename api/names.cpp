// The model's vocabulary for a host: the oxides with their weights, the phases
// with their identifiers, and the components of a phase with their weights and
// formulas.
#include <algorithm>
#include <string>
#include <vector>

#include "api/call_frame.h"
#include "api/library_internal.h"
#include "api/orventalis.h"

namespace orv::api {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

std::vector<const char*> oxideNames() {
  std::vector<const char*> names;
  for (int i = 0; i < nc; ++i) names.push_back(bulkSystem[i].label);
  names.push_back("O2");
  return names;
}

std::vector<double> oxideWeights() {
  std::vector<double> weights;
  for (int i = 0; i < nc; ++i) weights.push_back(bulkSystem[i].mw);
  weights.push_back(kO2Weight);
  return weights;
}

struct PhaseNames {
  std::vector<const char*> names{"bulk", "oxygen", "liquid"};
  std::vector<int> ids{-20, -10, 0};
};

PhaseNames phaseNames() {
  PhaseNames p;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE || !solids[row].included) continue;
    p.names.push_back(solids[row].label);
    p.ids.push_back(10 * (row + 1));
  }
  return p;
}

struct Components {
  std::vector<double> weights;
  std::vector<const char*> formulas;
};

// Empty for a name that is not in the phase list.
Components componentsOf(const char* phaseName) {
  Components c;
  const int index = findPhase(phaseName);
  if (index == kNoPhase) return c;
  if (index >= 0) {
    const SolidTableEntry& phase = solids[index];
    const int first = phase.na == 1 ? index : index + 1;
    for (int k = 0; k < phase.na; ++k) {
      c.weights.push_back(solids[first + k].mw);
      c.formulas.push_back(solids[first + k].formula);
    }
    return c;
  }
  for (int j = 0; j < nlc; ++j) {
    double mw = 0.0;
    for (int i = 0; i < nc; ++i) mw += liquid[j].oxStoich[at(i)] * bulkSystem[i].mw;
    c.weights.push_back(mw);
    c.formulas.push_back(liquid[j].label);
  }
  if (liquidHasCarbonateRow()) {
    const CarbonateComponents k = carbonateComponents();
    c.weights.push_back(c.weights[at(k.wollastonite)] + c.weights[at(k.co2)] - c.weights[at(k.silica)]);
    c.formulas.push_back(liquid[nlc].label);
  }
  return c;
}

}  // namespace

}  // namespace orv::api

using namespace orv::api;

extern "C" void zarvogetoxidenames_(char* oxideNames, int* nCharInName, int* numberOxides) {
  unguardedCall(
      "zarvogetoxidenames_",
      [&] {
        requireAll({{oxideNames, "oxideNames"}, {numberOxides, "numberOxides"}});
        const int width = nonNegative(nCharInName, "nCharInName");
        prepareModel();
        const std::vector<const char*> names = ::orv::api::oxideNames();
        putSlotsNulPadded(oxideNames, width, names);
        *numberOxides = static_cast<int>(names.size());
      },
      [&] {
        if (numberOxides != nullptr) *numberOxides = 0;
      });
}

extern "C" void getZarvoOxideNames(int* failure, char* oxideNames, int* nCharInName, int* numberOxides) {
  guardedCall("getZarvoOxideNames", failure, [&] {
    required(oxideNames, "oxideNames");
    const int width = nonNegative(nCharInName, "nCharInName");
    const int capacity = nonNegative(numberOxides, "numberOxides");
    clearSlots(oxideNames, width, capacity);
    prepareModel();
    const std::vector<const char*> names = ::orv::api::oxideNames();
    checkpoint();
    putSlotsBlankPadded(oxideNames, width, capacity, names);
    *numberOxides = fitting(static_cast<int>(names.size()), capacity);
    requireRoom(static_cast<int>(names.size()), capacity, "names");
    return true;
  });
}

extern "C" void zarvogetoxideweights_(double* oxideWeights, int* numberOxides) {
  unguardedCall(
      "zarvogetoxideweights_",
      [&] {
        requireAll({{oxideWeights, "oxideWeights"}, {numberOxides, "numberOxides"}});
        prepareModel();
        const std::vector<double> weights = ::orv::api::oxideWeights();
        std::copy(weights.begin(), weights.end(), oxideWeights);
        *numberOxides = static_cast<int>(weights.size());
      },
      [&] {
        if (numberOxides != nullptr) *numberOxides = 0;
      });
}

extern "C" void getZarvoOxideWeights(int* failure, double* oxideWeights, int* numberOxides) {
  guardedCall("getZarvoOxideWeights", failure, [&] {
    required(oxideWeights, "oxideWeights");
    const int capacity = nonNegative(numberOxides, "numberOxides");
    prepareModel();
    const std::vector<double> weights = ::orv::api::oxideWeights();
    checkpoint();
    const int n = static_cast<int>(weights.size());
    std::copy_n(weights.begin(), fitting(n, capacity), oxideWeights);
    *numberOxides = fitting(n, capacity);
    requireRoom(n, capacity, "weights");
    return true;
  });
}

extern "C" void zarvogetphasenames_(char* phaseNames, int* nCharInName, int* numberPhases, int* phaseIndices) {
  unguardedCall(
      "zarvogetphasenames_",
      [&] {
        requireAll({{phaseNames, "phaseNames"}, {numberPhases, "numberPhases"}, {phaseIndices, "phaseIndices"}});
        const int width = nonNegative(nCharInName, "nCharInName");
        prepareModel();
        const PhaseNames p = ::orv::api::phaseNames();
        putSlotsNulPadded(phaseNames, width, p.names);
        std::copy(p.ids.begin(), p.ids.end(), phaseIndices);
        *numberPhases = static_cast<int>(p.names.size());
      },
      [&] {
        if (numberPhases != nullptr) *numberPhases = 0;
      });
}

extern "C" void getZarvoPhaseNames(int* failure, char* phaseNames, int* nCharInName, int* numberPhases,
                                   int* phaseIndices) {
  guardedCall("getZarvoPhaseNames", failure, [&] {
    requireAll({{phaseNames, "phaseNames"}, {phaseIndices, "phaseIndices"}});
    const int width = nonNegative(nCharInName, "nCharInName");
    const int capacity = nonNegative(numberPhases, "numberPhases");
    clearSlots(phaseNames, width, capacity);
    prepareModel();
    const PhaseNames p = ::orv::api::phaseNames();
    checkpoint();
    const int n = static_cast<int>(p.names.size());
    putSlotsBlankPadded(phaseNames, width, capacity, p.names);
    std::copy_n(p.ids.begin(), fitting(n, capacity), phaseIndices);
    *numberPhases = fitting(n, capacity);
    requireRoom(n, capacity, "phases");
    return true;
  });
}

extern "C" void zarvogetweightsandformulas_(const char* phaseName, double* componentWeights,
                                            char* componentFormulas, int* nCharInName, int* numberComponents) {
  unguardedCall(
      "zarvogetweightsandformulas_",
      [&] {
        requireAll({{phaseName, "phaseName"},
                    {componentWeights, "componentWeights"},
                    {componentFormulas, "componentFormulas"},
                    {numberComponents, "numberComponents"}});
        const int width = nonNegative(nCharInName, "nCharInName");
        prepareModel();
        const Components c = componentsOf(phaseName);
        putSlotsNulPadded(componentFormulas, width, c.formulas);
        std::copy(c.weights.begin(), c.weights.end(), componentWeights);
        *numberComponents = static_cast<int>(c.weights.size());
      },
      [&] {
        if (numberComponents != nullptr) *numberComponents = 0;
      });
}

extern "C" void getZarvoWeightsAndFormulas(int* failure, const char* phaseName, double* componentWeights,
                                           char* componentFormulas, int* nCharInName, int* numberComponents) {
  guardedCall("getZarvoWeightsAndFormulas", failure, [&] {
    requireAll({{phaseName, "phaseName"}, {componentWeights, "componentWeights"},
                {componentFormulas, "componentFormulas"}});
    const int width = nonNegative(nCharInName, "nCharInName");
    const int capacity = nonNegative(numberComponents, "numberComponents");
    clearSlots(componentFormulas, width, capacity);
    prepareModel();
    const Components c = componentsOf(phaseName);
    if (c.weights.empty()) {
      *numberComponents = 0;
      refuse(std::string("no phase is named \"") + phaseName + "\"");
    }
    checkpoint();
    const int n = static_cast<int>(c.weights.size());
    putSlotsBlankPadded(componentFormulas, width, capacity, c.formulas);
    std::copy_n(c.weights.begin(), fitting(n, capacity), componentWeights);
    *numberComponents = fitting(n, capacity);
    requireRoom(n, capacity, "components");
    return true;
  });
}
