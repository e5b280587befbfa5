/*
 * Reads the calculation mode from an environment variable and sets it in the library once per
 * process, throwing when the library refuses it.
 */
#include "support/calc_mode_env.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/mode.h"
#include "core/tables.h"

namespace orv::test {

int calcModeFromEnvironment(int fallback) {
  const char* text = std::getenv("ORV_TEST_CALC_MODE");
  if (text == nullptr || *text == '\0') return fallback;
  return std::stoi(text);
}

int fixCalculationModeFromEnvironment(int fallback) {
  // The first successful call decides; later calls ignore their own fallback.
  static const int mode = [fallback] {
    const int wanted = calcModeFromEnvironment(fallback);
    if (setCalculationMode(wanted) != 1) throw std::runtime_error("calculation mode not set: " + setupError());
    return wanted;
  }();
  return mode;
}

}  // namespace orv::test
