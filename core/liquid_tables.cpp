// The four liquid-component tables: component order per calibration and their
// assembly with the calibration data of core/calibration_liquids.cpp.
#include <initializer_list>

#include "core/calibration.h"
#include "core/tables.h"

namespace orv {

namespace {

// Four component tables are filled once at program load from fixed label lists and calibration
// data. A list's order fixes the row numbers of its table, and the label together with the table's
// bit is the key for finding its calibration. The definition array ties each table to its labels,
// and both the load-time assembler and the check for missing data walk it. The lookup runs during
// static initialisation, so the calibration data must be usable by then.
constexpr const char* zarvoLabels[zarvoNls] = {
    "SiO2",      "TiO2",     "Al2O3",    "Fe2O3",     "MgCr2O4", "Fe2SiO4",    "MnSi0.5O2",
    "Mg2SiO4",   "NiSi0.5O2", "CoSi0.5O2", "CaSiO3",  "Na2SiO3", "KAlSiO4",    "Ca3(PO4)2",
    "CO2",       "SO3",      "Cl2O-1",   "F2O-1",     "H2O"};
// Some components are written with other formula units than in the list above, such as Si4O8 for
// SiO2. As the label is a lookup key, these spellings are not interchangeable.
constexpr const char* vuxoraLabels[vuxoraNls] = {
    "Si4O8",     "TiO2",     "Al4O6",    "Fe2O3",     "MgCr2O4",     "Fe2SiO4", "MnSi0.5O2",
    "Mg2SiO4",   "NiSi0.5O2", "CoSi0.5O2", "Ca2Si2O6", "NaSi0.5O1.5", "KAlSiO4", "Ca3(PO4)2",
    "CO2",       "SO3",      "Cl2O-1",   "F2O-1",     "H2O"};
// The mode-1 components and, as a 20th species, CaCO3.
constexpr const char* fluidLabels[zarvoFluidNls] = {
    "SiO2",      "TiO2",     "Al2O3",    "Fe2O3",     "MgCr2O4", "Fe2SiO4",    "MnSi0.5O2",
    "Mg2SiO4",   "NiSi0.5O2", "CoSi0.5O2", "CaSiO3",  "Na2SiO3", "KAlSiO4",    "Ca3(PO4)2",
    "CO2",       "SO3",      "Cl2O-1",   "F2O-1",     "H2O",     "CaCO3"};

struct LiquidTableDef {
  const char* name;
  LiquidComponent* rows;
  int count;
  unsigned tableBit;
  const char* const* labels;
};

// count must not exceed the length of the label list beside it. The last two tables share
// fluidLabels, so a change to that list affects both.
const LiquidTableDef liquidTableDefs[] = {
    {"zarvoLiquid", zarvoLiquid, zarvoNls, TABLE_ZARVO, zarvoLabels},
    {"vuxoraLiquid", vuxoraLiquid, vuxoraNls, TABLE_VUXORA, vuxoraLabels},
    {"zarvoFluidLiquid", zarvoFluidLiquid, zarvoFluidNls, TABLE_ZARVO_FLUID, fluidLabels},
    {"yrvaneLiquid", yrvaneLiquid, yrvaneNls, TABLE_YRVANE, fluidLabels},
};

void assembleLiquidTable(const LiquidTableDef& def) {
  for (int i = 0; i < def.count; ++i) {
    LiquidComponent& c = def.rows[i];
    // The reset comes first so that a row with no calibration entry keeps a null source, which
    // liquidRowsWithoutCalibrationData looks for.
    c = LiquidComponent{};
    c.label = def.labels[i];
    if (const LiquidCalibration* cal = findLiquidCalibration(c.label, def.tableBit)) {
      c.reference = cal->reference;
      c.liquidEos = cal->liquidEos;
      c.source = cal->source;
    }
  }
}

struct LiquidTablesAssembler {
  LiquidTablesAssembler() {
    for (const LiquidTableDef& def : liquidTableDefs) assembleLiquidTable(def);
  }
};

}  // namespace

LiquidComponent zarvoLiquid[zarvoNls];
LiquidComponent vuxoraLiquid[vuxoraNls];
LiquidComponent zarvoFluidLiquid[zarvoFluidNls];
LiquidComponent yrvaneLiquid[yrvaneNls];

namespace {
// Objects in one source file are initialised in order, so this must stay below the four tables;
// otherwise their own initialisation could come after the filling.
const LiquidTablesAssembler assembleAtLoad;
}  // namespace

// Gives one line per row without a source, with a zero-based row number, for example
// "vuxoraLiquid: 3 Fe2O3". An empty result means that each row found its data.
std::vector<std::string> liquidRowsWithoutCalibrationData() {
  std::vector<std::string> missing;
  for (const LiquidTableDef& def : liquidTableDefs) {
    for (int i = 0; i < def.count; ++i) {
      if (def.rows[i].source == nullptr) {
        missing.push_back(std::string(def.name) + ": " + std::to_string(i) + " " + def.rows[i].label);
      }
    }
  }
  return missing;
}

}  // namespace orv
