// Model parameters read and changed in place for the rest of the process: the
// liquid's interaction parameters and the reference data of end members and
// liquid components.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/call_frame.h"
#include "api/library_internal.h"
#include "api/orventalis.h"
#include "engine/engine_state.h"
#include "liquid/liquid_v34.h"

namespace orv::api {

namespace {

enum class Access { Get, Set };

int requireKind(const int* kind) {
  const int k = *required(kind, "parameterKind");
  if (k < 0 || k > 2) refuse("parameterKind " + std::to_string(k) + " is none of 0 (enthalpy), 1 (entropy), 2 (volume)");
  return k;
}

// A name: present and not empty (the empty name is a prefix of every label).
const char* requireName(const char* phaseName) {
  if (*required(phaseName, "phaseName") == '\0') refuse("the phase name is empty");
  return phaseName;
}

// Values to set: numbers the model can evaluate, every one, before anything
// is changed. A parameter enters the model times T or P (an entropy, a
// volume, a heat capacity), and one whose term at the end of the computed
// range is not a finite number makes every later result infinite or NaN.
void requireFiniteValues(Access access, const double* values, int n) {
  if (access != Access::Set) return;
  constexpr double kLargestFactor = std::max(kTFreeMax, kPFreeMax);
  for (int k = 0; k < n; ++k) {
    if (!std::isfinite(values[k])) refuse("entry " + std::to_string(k) + " of parameterValues is not a finite number");
    if (!std::isfinite(values[k] * kLargestFactor)) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "entry %d of parameterValues, %g, is beyond what the model can evaluate: its terms at %g K "
                    "or %g bar would not be finite numbers",
                    k, values[k], kTFreeMax, kPFreeMax);
      refuse(text);
    }
  }
}

// The pair table the interface reaches is that of the regular-solution
// liquid; the liquids of the other modes carry tables of their own.
void requirePairTableInForce() {
  if (calculationMode != CALC_MODE_ZARVO && calculationMode != CALC_MODE_VUXORA)
    refuse("the interaction parameters of the liquid of calculation mode " + std::to_string(calculationMode) +
           " cannot be reached through this interface");
}

void phaseParameters(Access access, const char* phaseName, const int* parameterKind, const int* index1,
                     const int* index2, const int* numberParameters, double* values) {
  requireName(phaseName);
  const int kind = requireKind(parameterKind);
  const int n = nonNegative(numberParameters, "numberParameters");
  if (n > 0) requireAll({{index1, "componentIndex1"}, {index2, "componentIndex2"}, {values, "parameterValues"}});
  prepareModel();
  requireFiniteValues(access, values, n);
  if (!namesLiquid(phaseName)) return;
  requirePairTableInForce();
  for (int k = 0; k < n; ++k) {
    const int i = index1[k], j = index2[k];
    if (i < 0 || i >= nlc || j < 0 || j >= nlc || i == j)
      refuse("entry " + std::to_string(k) + ": (" + std::to_string(i) + ", " + std::to_string(j) +
             ") is no pair of two different liquid components 0.." + std::to_string(nlc - 1));
    if (access == Access::Get) {
      values[k] = outputParamLiq(kind, i, j);
    } else if (changeParamLiq(kind, i, j, values[k]) == 0) {
      refuse("entry " + std::to_string(k) + ": the interaction parameters of calculation mode " +
             std::to_string(calculationMode) + " cannot be changed");
    }
  }
}

double& referenceField(EndMemberRef& r, int kind) { return kind == 0 ? r.h : kind == 1 ? r.s : r.v; }
double& liquidDataField(LiquidEosRef& e, int kind) { return kind == 0 ? e.cp : kind == 1 ? e.sfus : e.v; }

void copyValue(Access access, double& field, double& value) {
  if (access == Access::Get) {
    value = field;
  } else {
    field = value;
  }
}

// The first phase row (included or not) whose label agrees with the name over
// the shorter of the two.
int phaseRowNamed(const char* name) {
  const std::size_t length = std::strlen(name);
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE) continue;
    if (std::strncmp(name, solids[row].label, std::min(length, std::strlen(solids[row].label))) == 0) return row;
  }
  return -1;
}

void endMemberParameters(Access access, const char* phaseName, const int* parameterKind,
                         const int* parameterSource, const int* indices, const int* numberValues, double* values) {
  requireName(phaseName);
  const int kind = requireKind(parameterKind);
  const int n = nonNegative(numberValues, "numberValues");
  if (n > 0) required(values, "parameterValues");
  prepareModel();
  requireFiniteValues(access, values, n);
  if (access == Access::Get) std::fill(values, values + n, 0.0);

  if (namesLiquid(phaseName)) {
    const bool reference = *required(parameterSource, "parameterSource") != 0;
    if (n > 0) required(indices, "endMemberIndices");
    for (int k = 0; k < n; ++k) {
      const int c = indices[k];
      if (c < 0 || c >= nlc)
        refuse("entry " + std::to_string(k) + ": " + std::to_string(c) + " is no liquid component 0.." +
               std::to_string(nlc - 1));
      LiquidComponent& component = liquid[c];
      copyValue(access, reference ? referenceField(component.reference, kind) : liquidDataField(component.liquidEos, kind),
                values[k]);
      // The fusion properties are derived once from these data and kept.
      if (access == Access::Set) component.fusionCache = ThermoData{};
    }
    return;
  }

  const int row = phaseRowNamed(phaseName);
  if (row < 0) refuse(std::string("no phase is named \"") + phaseName + "\"");
  const SolidTableEntry& phase = solids[row];
  if (phase.na == 1) {
    if (n < 1) refuse(std::string(phase.label) + " has one value; numberValues gives room for none");
    copyValue(access, referenceField(solids[row].reference, kind), values[0]);
    return;
  }
  if (n > 0) required(indices, "endMemberIndices");
  for (int k = 0; k < n; ++k) {
    const int e = indices[k];
    if (e < 0 || e >= phase.na)
      refuse("entry " + std::to_string(k) + ": " + std::to_string(e) + " is no end member of " + phase.label + " (0.." +
             std::to_string(phase.na - 1) + ")");
    copyValue(access, referenceField(solids[row + 1 + e].reference, kind), values[k]);
  }
}

}  // namespace

}  // namespace orv::api

using namespace orv::api;

extern "C" void getZarvoPhaseParameters(int* failure, const char* phaseName, int* parameterKind, int* /*ignored*/,
                                        int* componentIndex1, int* componentIndex2, int* numberParameters,
                                        double* parameterValues) {
  guardedCall("getZarvoPhaseParameters", failure, [&] {
    phaseParameters(Access::Get, phaseName, parameterKind, componentIndex1, componentIndex2, numberParameters,
                    parameterValues);
    return true;
  });
}

extern "C" void setZarvoPhaseParameters(int* failure, const char* phaseName, int* parameterKind, int* /*ignored*/,
                                        int* componentIndex1, int* componentIndex2, int* numberParameters,
                                        double* parameterValues) {
  guardedCall("setZarvoPhaseParameters", failure, [&] {
    phaseParameters(Access::Set, phaseName, parameterKind, componentIndex1, componentIndex2, numberParameters,
                    parameterValues);
    return true;
  });
}

extern "C" void getZarvoEndMemberParameters(int* failure, const char* phaseName, int* parameterKind,
                                            int* parameterSource, int* endMemberIndices, int* numberValues,
                                            double* parameterValues) {
  guardedCall("getZarvoEndMemberParameters", failure, [&] {
    endMemberParameters(Access::Get, phaseName, parameterKind, parameterSource, endMemberIndices, numberValues,
                        parameterValues);
    return true;
  });
}

extern "C" void setZarvoEndMemberParameters(int* failure, const char* phaseName, int* parameterKind,
                                            int* parameterSource, int* endMemberIndices, int* numberValues,
                                            double* parameterValues) {
  guardedCall("setZarvoEndMemberParameters", failure, [&] {
    endMemberParameters(Access::Set, phaseName, parameterKind, parameterSource, endMemberIndices, numberValues,
                        parameterValues);
    return true;
  });
}
