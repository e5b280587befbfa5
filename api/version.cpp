// The version text, the two console hooks and the calculation-mode switch.
#include <cmath>
#include <cstdio>
#include <string>

#include "api/call_frame.h"
#include "api/orventalis.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "phases/models/rhomsvandelo.h"
#include "phases/models/rhomsvandelo_parameters.h"

namespace orv::api {

namespace {

// major + minor / 100 + patch / 10000.
constexpr double thisversion = 2.0301;
constexpr const char* kBuildTag = "beta (" __DATE__ " " __TIME__ ")";

// The text is formatted from a copy nudged up by 1e-8, so that a patch number
// stored as x.99999... is not truncated to the one below.
int formatVersion(char* text, int bufferSize) {
  const double v = thisversion + 1e-8;
  const int major = static_cast<int>(v);
  const int minor = static_cast<int>(std::floor(100.0 * v)) - 100 * major;
  const int patch = static_cast<int>(std::floor(10000.0 * v)) - 10000 * major - 100 * minor;
  const std::size_t size = bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 0;
  return std::snprintf(size > 0 ? text : nullptr, size, "%i.%i.%i%s", major, minor, patch, kBuildTag);
}

int versionString(char* text, const int* bufferSize) {
  const int size = nonNegative(bufferSize, "bufferSize");
  if (size > 0) required(text, "versionString");
  return formatVersion(text, size);
}

}  // namespace

}  // namespace orv::api

using namespace orv::api;

extern "C" int zarvogetversionstring_(char* versionString, int* bufferSize) {
  int length = 0;
  unguardedCall("zarvogetversionstring_", [&] { length = orv::api::versionString(versionString, bufferSize); });
  return length;
}

extern "C" int getZarvoVersionString(int* failure, char* versionString, int* bufferSize) {
  int length = 0;
  guardedCall("getZarvoVersionString", failure, [&] {
    length = orv::api::versionString(versionString, bufferSize);
    return true;
  });
  return length;
}

extern "C" void addConsole(void) {}
extern "C" void closeConsole(void) {}

// The mode switch says on standard error what a host may not expect: that a
// first getCalculationMode fixes mode 0, that a later setCalculationMode
// changes no mode, and that a value outside 0..4 fixes nothing.
extern "C" int getCalculationMode(void) {
  const bool fixed = orv::calculationModeFixed();
  const int mode = orv::getCalculationMode();
  if (!fixed && orv::calculationModeFixed())
    report("getCalculationMode", "no calculation mode was set: mode " + std::to_string(mode) +
                                     " is now fixed for the rest of the process");
  return mode;
}

extern "C" int setCalculationMode(int mode) {
  const bool fixed = orv::calculationModeFixed();
  const int result = orv::setCalculationMode(mode);
  if (result != 0) return result;
  if (fixed) {
    const std::string fixedMode = std::to_string(orv::calculationMode);
    std::string text = mode == orv::calculationMode
                           ? "calculation mode " + fixedMode + " is already fixed for the process"
                           : "the calculation mode stays " + fixedMode +
                                 ", fixed for the process by its first setCalculationMode or getCalculationMode; " +
                                 std::to_string(mode) + " is not set";
    if (orv::tovrinState != nullptr)
      text += ". The current system's phase allowances, buffer and removal settings are back at their defaults";
    report("setCalculationMode", text);
  } else if (mode < orv::CALC_MODE_YRVANE || mode > orv::CALC_MODE_ZARVO_CO2_H2O) {
    report("setCalculationMode", std::to_string(mode) + " is no calculation mode (0 to 4): no mode is fixed");
  } else {
    report("setCalculationMode", "calculation mode " + std::to_string(mode) + " cannot be set: " + orv::setupError());
  }
  return result;
}

// The version text of the rhombohedral oxide's module, beside its setters.
extern "C" const char* rhomsvandelo_ver(void) { return orv::rhomsvandelo_ver(); }
