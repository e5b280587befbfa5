#include "support/calc_mode_env.h"

#include <cstdlib>
#include <string>

namespace orv::test {

int calcModeFromEnvironment(int fallback) {
  const char* text = std::getenv("ORV_TEST_CALC_MODE");
  if (text == nullptr || *text == '\0') return fallback;
  return std::stoi(text);
}

}  // namespace orv::test
