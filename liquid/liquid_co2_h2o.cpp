// The volatile-bearing liquid of calculation mode 4 (Velquarine 1.2.0): the
// calibration with CO2 of mode 3 with ten pair enthalpies of water refitted.
#include "liquid/liquid_volatile.h"

#include "liquid/ordered_liquid_parameters.h"

namespace orv {

ModelParameter zarvoAndCO2_H2OModelParameters[kOlTableRows] = {};

namespace {

// Source: the model's own calibration, Velquarine 1.2.0: the enthalpies (J)
// of these pairs with H2O (species 18) replace mode 3's (quoted beside them);
// every other row is mode 3's.
constexpr OrderedPairEnthalpy kWaterPairs[] = {
    {0, 18, 27357.0},    // SiO2       (mode 3: 30967.3)
    {1, 18, 88199.2},    // TiO2       (81879.1)
    {2, 18, 11768.4},    // Al2O3      (-16098.1)
    {3, 18, 50105.2},    // Fe2O3      (31405.5)
    {5, 18, 30936.5},    // Fe2SiO4    (28873.6)
    {7, 18, 20909.9},    // Mg2SiO4    (35633.7)
    {10, 18, 9715.0},    // CaSiO3     (20374.6)
    {11, 18, -82460.1},  // Na2SiO3    (-96937.6)
    {12, 18, 1057.2},    // KAlSiO4    (10374.2)
    {13, 18, 44133.3},   // Ca3(PO4)2  (43451.3)
};

struct TableLoader {
  TableLoader() {
    fillOrderedLiquidTable(zarvoAndCO2_H2OModelParameters);
    for (const OrderedPairEnthalpy& p : kWaterPairs) zarvoAndCO2_H2OModelParameters[pairRowOf(p.i, p.j)].enthalpy = p.enthalpy;
  }
};
const TableLoader loadAtStart;

// The cache file's stamp: this module's build, its time moved on by 16 hours
// so that it differs from those of the other two calibrations.
constexpr char kCompileDate[] = __DATE__;
constexpr BuildTime kCompileTime = shiftedBuildTime(__TIME__, 16);

}  // namespace

OrderedLiquid& zarvoAndCO2_H2OLiquidModel() {
  static OrderedLiquid model(
      {"liquid", "_CO2_H2O", zarvoAndCO2_H2OModelParameters, kCompileDate, kCompileTime.text, true, true, false});
  return model;
}

ORV_ORDERED_LIQUID_BODIES(_CO2_H2O, zarvoAndCO2_H2OLiquidModel())

void setModeToMixingLiq_CO2_H2O(int mode) { zarvoAndCO2_H2OLiquidModel().returnMixingProperties = mode; }

const char* liquid_CO2_H2O_ver() {
  return "liquid_CO2_H2O (ordered-species liquid with CO2 and H2O, calculation mode 4) 1.0";
}

}  // namespace orv
