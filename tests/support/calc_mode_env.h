// Tests that depend on the calculation mode run one process per mode; CTest
// passes the mode in ORV_TEST_CALC_MODE.
#pragma once

namespace orv::test {

int calcModeFromEnvironment(int fallback = 1);

// Fixes the process's calculation mode from the environment (once) and returns it.
int fixCalculationModeFromEnvironment(int fallback = 1);

}  // namespace orv::test
