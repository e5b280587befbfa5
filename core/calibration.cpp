/*
 * Linear searches over the solid and liquid calibration arrays, where array order decides between
 * overlapping rows, plus the warning text tied to a calculation mode.
 */
#include "core/calibration.h"

#include <cstring>

namespace orv {

// A row with a null phase fits under any phase, so a narrower row takes effect only if it stands
// before a broader one. Masks match on any shared bit: graphite's 13 & 2 is 0, so a Vuxora lookup
// passes it over.
const SolidCalibration* findSolidCalibration(const char* phase, const char* label, unsigned table) {
  for (int i = 0; i < solidCalibrationCount; ++i) {
    const SolidCalibration& c = solidCalibration[i];
    if ((c.tables & table) == 0u) continue;
    if (std::strcmp(c.label, label) != 0) continue;
    if (c.phase != nullptr && std::strcmp(c.phase, phase) != 0) continue;
    return &c;
  }
  return nullptr;
}

const char* calibrationNotice(int mode) {
  // Mode 2 runs on stand-in data (see docs/calibration.md); a user must not
  // mistake its results for those of a complete calibration.
  if (mode == CALC_MODE_VUXORA) {
    // A string literal with static lifetime: the caller must not free it.
    return "Warning: the Vuxora calibration is incomplete: 64 of its 66 non-zero liquid interaction "
           "parameters and several reference data are not available and stand in as 0 or as "
           "mode-1 values. Its results are not those of the published calibration.";
  }
  return nullptr;
}

// Liquid rows are matched without a phase: for table 2, "SiO2" (mask 13) yields null while "Si4O8"
// is found.
const LiquidCalibration* findLiquidCalibration(const char* label, unsigned table) {
  for (int i = 0; i < liquidCalibrationCount; ++i) {
    const LiquidCalibration& c = liquidCalibration[i];
    if ((c.tables & table) != 0u && std::strcmp(c.label, label) == 0) return &c;
  }
  return nullptr;
}

}  // namespace orv
