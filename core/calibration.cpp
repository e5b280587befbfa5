#include "core/calibration.h"

#include <cstring>

namespace orv {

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
  (void)mode;
  return nullptr;
}

const LiquidCalibration* findLiquidCalibration(const char* label, unsigned table) {
  for (int i = 0; i < liquidCalibrationCount; ++i) {
    const LiquidCalibration& c = liquidCalibration[i];
    if ((c.tables & table) != 0u && std::strcmp(c.label, label) == 0) return &c;
  }
  return nullptr;
}

}  // namespace orv
