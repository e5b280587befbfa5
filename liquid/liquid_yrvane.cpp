// The ordered-species liquid of calculation mode 0 and the start-up steps of
// that mode which need it: the re-basing of the liquid components onto the
// liquid at 1673.15 K and the solid-row adjustments of its parameter table.
#include "liquid/liquid_yrvane.h"

#include <string>

#include "core/mode.h"
#include "liquid/ordered_liquid_parameters.h"
#include "thermo/gibbs.h"

namespace orv {

ModelParameter originalModelParameters[kYrvaneParameterRows] = {};
ModelParameter* modelParameters = originalModelParameters;

namespace {

struct TableLoader {
  TableLoader() {
    fillOrderedLiquidTable(originalModelParameters);
    for (int k = 0; k < kSolidAdjustmentRows; ++k) originalModelParameters[kOlTableRows + k] = {"", 0.0, 0.0, 0.0, 0, 0, 0};
  }
};
const TableLoader loadAtStart;

// The cache file's stamp: this module's build date and time, so that a file
// written by another build or calibration is fitted again.
constexpr char kCompileDate[] = __DATE__;
constexpr char kCompileTime[] = __TIME__;

constexpr double kRebaseTemperature = 1673.15;

// Liquid rows with fusion data take their liquid's enthalpy and entropy at
// 1673.15 K and 1 bar as reference, with the heat-capacity terms cleared: the
// liquid's properties are unchanged above the glass transition, and a second
// run finds nothing left to re-base. The row's current record keeps that
// evaluation.
int rebaseLiquid(std::string* error) {
  for (int i = 0; i < nls; ++i) {
    LiquidComponent& row = liquid[i];
    if (row.liquidEos.sfus == 0.0) continue;
    ThermoData& at = row.current;
    if (!gibbs(row.label, &row.reference, &row.liquidEos, &row.fusionCache, &at, kRebaseTemperature, 1.0)) {
      *error = std::string("The liquid component ") + row.label + " has no standard state at 1673.15 K.";
      return 0;
    }
    EndMemberRef& ref = row.reference;
    ref.h = at.h;
    ref.s = at.s;
    if (ref.cpType == 0 || ref.cpType == 1) {
      ref.k0 = ref.k1 = ref.k2 = ref.k3 = 0.0;
      ref.tTrans = ref.deltaHTrans = ref.l1 = 0.0;
      if (ref.cpType == 0) ref.l2 = 0.0;
    }
    row.auxSlot = row.liquidEos.tfus;
    row.liquidEos.tfus = kRebaseTemperature;
    row.liquidEos.sfus = 0.0;
    row.fusionCache = ThermoData{};
  }
  return 1;
}

// Each adjustment row is added to the solid row of the same position once,
// then cleared, so that a second run adds nothing.
int adjustSolids(std::string*) {
  for (int k = 0; k < npc && k < kSolidAdjustmentRows; ++k) {
    ModelParameter& a = modelParameters[kOlTableRows + k];
    solids[k].reference.h += a.enthalpy;
    solids[k].reference.s += a.entropy;
    solids[k].reference.v += a.volume;
    a.enthalpy = a.entropy = a.volume = 0.0;
  }
  return 1;
}

struct StartupStepsInstaller {
  StartupStepsInstaller() { installModeZeroStartupSteps({rebaseLiquid, adjustSolids}); }
};
const StartupStepsInstaller installAtLoad;

}  // namespace

OrderedLiquid& yrvaneLiquidModel() {
  static OrderedLiquid model({"liquid", "", modelParameters, kCompileDate, kCompileTime});
  return model;
}

ORV_ORDERED_LIQUID_BODIES(_yrvane, yrvaneLiquidModel())

void setModeToMixingLiq(int mode) { yrvaneLiquidModel().returnMixingProperties = mode; }

const char* liquid_ver() { return "liquid (ordered-species liquid, calculation mode 0) 1.0"; }

}  // namespace orv
