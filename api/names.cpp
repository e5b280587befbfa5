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

// The nc oxides in bulkSystem order, then O2, so the list holds nc + 1 names. A host pairs them by
// position with oxideWeights, so the two must change together.
Slots oxideNames() {
  Slots r;
  for (int i = 0; i < nc; ++i) r.add(bulkSystem[i].label);
  r.add("O2");
  return r;
}

// Entry i weighs the oxide that oxideNames lists at i; the weight of O2 comes last, after the nc
// oxides.
std::vector<double> oxideWeights() {
  std::vector<double> weights;
  for (int i = 0; i < nc; ++i) weights.push_back(bulkSystem[i].mw);
  weights.push_back(kO2Weight);
  return weights;
}

// A solid's identifier comes from its row in the table, not its place in this list: row 0 gives 10
// and row 4 gives 50. Skipped rows therefore leave gaps. The steps of ten leave room for the
// instance number that buildRows adds, so a second instance of row 4 is 51 there.
Slots phaseNames() {
  Slots r;
  r.add("bulk", -20);
  r.add("oxygen", -10);
  r.add("liquid", 0);
  for (int row = 0; row < npc; ++row)
    if (solids[row].type == ROW_PHASE && solids[row].included) r.add(solids[row].label, 10 * (row + 1));
  return r;
}

// The components of a phase: formula and molecular weight each. Empty for a
// name that is not in the phase list.
Slots componentsOf(const char* phaseName) {
  Slots c;
  // One value per name, the molecular weight. It is set before the first add, because each weight
  // is written through the pointer that add returns.
  c.perRow = 1;
  const int index = findPhase(phaseName);
  if (index == kNoPhase) return c;
  if (index >= 0) {
    const SolidTableEntry& phase = solids[index];
    // A phase with na of 1 is its own single component; otherwise the components fill the na rows
    // below the phase's row. With index 7 and na 3, rows 8, 9 and 10 are read.
    const int first = phase.na == 1 ? index : index + 1;
    for (int k = 0; k < phase.na; ++k) *c.add(solids[first + k].formula) = solids[first + k].mw;
    return c;
  }
  // An index that is negative but not kNoPhase means the liquid.
  for (int j = 0; j < nlc; ++j) {
    double mw = 0.0;
    // A liquid component weighs the sum of its oxides: 2 of an oxide of weight 40 and 1 of weight
    // 60 make 140.
    for (int i = 0; i < nc; ++i) mw += liquid[j].oxStoich[at(i)] * bulkSystem[i].mw;
    *c.add(liquid[j].label) = mw;
  }
  // The carbonate is one more component after the nlc others. Its weight follows from CaSiO3 + CO2
  // - SiO2 = CaCO3, about 116.2 + 44.0 - 60.1 = 100.1, and is read from the weights the loop above
  // has just stored, so the loop must run first.
  if (liquidHasCarbonateRow()) {
    const CarbonateComponents k = carbonateComponents();
    const double mw = c.values[at(k.wollastonite)] + c.values[at(k.co2)] - c.values[at(k.silica)];
    *c.add(liquid[nlc].label) = mw;
  }
  return c;
}

}  // namespace

}  // namespace orv::api

using namespace orv::api;

// No capacity is taken from the host, whose array must have room for nc + 1 names of nCharInName
// characters.
extern "C" void zarvogetoxidenames_(char* oxideNames, int* nCharInName, int* numberOxides) {
  unguardedCall(
      "zarvogetoxidenames_",
      [&] {
        requireAll({{oxideNames, "oxideNames"}, {numberOxides, "numberOxides"}});
        const int width = nonNegative(nCharInName, "nCharInName");
        prepareModel();
        // The qualified name is needed because the parameter oxideNames hides the function.
        giveAll(::orv::api::oxideNames(), oxideNames, width, nullptr, nullptr, numberOxides);
      },
      [&] {
        // The refusal may be about this very pointer, hence the null test.
        if (numberOxides != nullptr) *numberOxides = 0;
      });
}

extern "C" void getZarvoOxideNames(int* failure, char* oxideNames, int* nCharInName, int* numberOxides) {
  guardedCall("getZarvoOxideNames", failure, [&] {
    required(oxideNames, "oxideNames");
    const int width = nonNegative(nCharInName, "nCharInName");
    // On entry numberOxides holds the host's capacity, on return the number of names given.
    const int capacity = openSlots(oxideNames, width, numberOxides, "numberOxides");
    prepareModel();
    const Slots names = ::orv::api::oxideNames();
    checkpoint();
    giveWithin(names, oxideNames, width, capacity, nullptr, nullptr, numberOxides);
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
        // All nc + 1 weights are copied with no check of the array's size.
        std::copy(weights.begin(), weights.end(), oxideWeights);
        *numberOxides = static_cast<int>(weights.size());
      },
      [&] {
        if (numberOxides != nullptr) *numberOxides = 0;
      });
}

extern "C" void getZarvoOxideWeights(int* failure, double* oxideWeights, int* numberOxides) {
  guardedCall("getZarvoOxideWeights", failure, [&] {
    // The capacity is read before the same variable is zeroed, so a later refusal leaves a count
    // of 0.
    const int capacity = nonNegative(numberOxides, "numberOxides");
    *numberOxides = 0;
    required(oxideWeights, "oxideWeights");
    prepareModel();
    const std::vector<double> weights = ::orv::api::oxideWeights();
    checkpoint();
    const int n = static_cast<int>(weights.size());
    std::copy_n(weights.begin(), fitting(n, capacity), oxideWeights);
    *numberOxides = fitting(n, capacity);
    // Checked last, so that a host with too little room already has the weights that fit, and
    // their number.
    requireRoom(n, capacity);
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
        giveAll(::orv::api::phaseNames(), phaseNames, width, phaseIndices, nullptr, numberPhases);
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
    const int capacity = openSlots(phaseNames, width, numberPhases, "numberPhases");
    prepareModel();
    const Slots names = ::orv::api::phaseNames();
    // An interrupt is acted on here, before the names and identifiers are handed over.
    checkpoint();
    giveWithin(names, phaseNames, width, capacity, phaseIndices, nullptr, numberPhases);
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
        // An unknown phase name is not refused in this form; it yields an empty list.
        giveAll(componentsOf(phaseName), componentFormulas, width, nullptr, componentWeights, numberComponents);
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
    const int capacity = openSlots(componentFormulas, width, numberComponents, "numberComponents");
    prepareModel();
    const Slots components = componentsOf(phaseName);
    // An empty list is how componentsOf reports an unknown name.
    if (components.count() == 0) refuse(std::string("no phase is named \"") + phaseName + "\"");
    checkpoint();
    giveWithin(components, componentFormulas, width, capacity, nullptr, componentWeights, numberComponents);
    return true;
  });
}
