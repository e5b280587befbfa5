// Calibration data of the table rows, kept apart from the table layout so that
// every value can be read and checked against its source.
#pragma once

#include "core/tables.h"

namespace orv {

// Which tables a calibration row serves.
enum CalibrationTables : unsigned {
  TABLE_ZARVO = 1u,        // zarvoSolids / zarvoLiquid (mode 1)
  TABLE_VUXORA = 2u,       // vuxoraSolids / vuxoraLiquid (mode 2)
  TABLE_ZARVO_FLUID = 4u,  // zarvoFluidSolids / zarvoFluidLiquid (modes 3, 4)
  TABLE_YRVANE = 8u,       // yrvaneSolids / yrvaneLiquid (mode 0)
  TABLE_ALL = 15u,
  TABLE_ALL_BUT_VUXORA = TABLE_ALL & ~TABLE_VUXORA,
};

// Where a row's values come from.
enum Provenance {
  PROV_MODEL,        // the model's own calibration row, exact as the model defines it
  PROV_TRANSCRIBED,  // copied from a named published source (file and entry in `source`)
  PROV_DERIVED,      // derived by the method in `source` from such values
  PROV_ESTIMATED,    // estimated: method and expected accuracy in `source`
};

// Reference data of a solid row. `phase` is the label of the phase row the end
// member stands under (for a pure phase, its own label; null: under any phase);
// a row of the tables takes the first entry whose phase, label and table mask match it.
struct SolidCalibration {
  const char* phase;
  const char* label;
  unsigned tables;
  EndMemberRef reference;
  Provenance provenance;
  const char* source;
};

// Reference (solid or reference form) and liquid data of a liquid component.
struct LiquidCalibration {
  const char* label;
  unsigned tables;
  EndMemberRef reference;
  LiquidEosRef liquidEos;
  Provenance provenance;
  const char* source;
};

extern const SolidCalibration solidCalibration[];
extern const int solidCalibrationCount;
extern const LiquidCalibration liquidCalibration[];
extern const int liquidCalibrationCount;

// A line to print once when `mode` is selected whose calibration is known to be
// incomplete, or null.
const char* calibrationNotice(int mode);

// The first matching entry, or null.
const SolidCalibration* findSolidCalibration(const char* phase, const char* label, unsigned table);
const LiquidCalibration* findLiquidCalibration(const char* label, unsigned table);

}  // namespace orv
