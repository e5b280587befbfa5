// The volatile-bearing liquid of calculation mode 3 (Velquarine 1.1.0): the
// ordered-species liquid with the pair enthalpies of
// liquid/ordered_liquid_parameters.cpp, which are this calibration's.
#include "liquid/liquid_volatile.h"

#include "liquid/ordered_liquid_parameters.h"

namespace orv {

ModelParameter zarvoAndCO2ModelParameters[kOlTableRows] = {};

namespace {

struct TableLoader {
  TableLoader() { fillOrderedLiquidTable(zarvoAndCO2ModelParameters); }
};
const TableLoader loadAtStart;

// The cache file's stamp: this module's build, its time moved on by 8 hours
// so that it differs from those of the other two calibrations.
constexpr char kCompileDate[] = __DATE__;
constexpr BuildTime kCompileTime = shiftedBuildTime(__TIME__, 8);

}  // namespace

OrderedLiquid& zarvoAndCO2LiquidModel() {
  static OrderedLiquid model(
      {"liquid", "_CO2", zarvoAndCO2ModelParameters, kCompileDate, kCompileTime.text, true, false});
  return model;
}

ORV_ORDERED_LIQUID_BODIES(_CO2, zarvoAndCO2LiquidModel())

void setModeToMixingLiq_CO2(int mode) { zarvoAndCO2LiquidModel().returnMixingProperties = mode; }

const char* liquid_CO2_ver() { return "liquid_CO2 (ordered-species liquid with CO2, calculation mode 3) 1.0"; }

}  // namespace orv
