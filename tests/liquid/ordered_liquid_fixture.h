// The ordered-species liquid of calculation modes 0, 3 and 4: a process in
// one of them, in a working directory of its own (the model writes its cache
// file there), and the model's state and ordering solve as the tests reach
// them.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/tables.h"
#include "liquid/liquid_volatile.h"
#include "liquid/liquid_yrvane.h"
#include "liquid/ordered_liquid.h"
#include "support/calc_mode_env.h"
#include "support/working_directory.h"

namespace orv::test {

// The calibration the public liquid functions reach in this process.
inline OrderedLiquid& orderedLiquidInForce() {
  if (calculationMode == CALC_MODE_ZARVO_CO2) return zarvoAndCO2LiquidModel();
  if (calculationMode == CALC_MODE_ZARVO_CO2_H2O) return zarvoAndCO2_H2OLiquidModel();
  return yrvaneLiquidModel();
}

class OrderedLiquidTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    enterOwnWorkingDirectory();
    fixCalculationModeFromEnvironment(CALC_MODE_YRVANE);
  }
  static OrderedLiquid& model() { return orderedLiquidInForce(); }
  // The calibrations with CO2 (modes 3 and 4).
  static bool volatileForm() { return model().calibration.volatileForm; }
};

// The ordering state at (t, p, r), or NaN when it cannot be found.
inline double orderingState(const std::vector<double>& r, double t, double p) {
  double s = 0.0;
  OrderOutputs out;
  out.s = &s;
  const OrderStatus status = order(orderedLiquidInForce(), ORDER_S, t, p, r.data(), out);
  return status == OrderStatus::ok ? s : std::numeric_limits<double>::quiet_NaN();
}

// r with the named components' fractions, all else 0.
inline std::vector<double> compositionOf(std::initializer_list<std::pair<const char*, double>> parts) {
  std::vector<double> r(18, 0.0);
  for (auto [label, value] : parts)
    for (int k = 1; k < 19; ++k)
      if (std::string(liquid[k].label) == label) r[static_cast<std::size_t>(k - 1)] = value;
  return r;
}

// Every component present: r_k = 0.02 + 0.003 k.
inline std::vector<double> interiorComposition() {
  std::vector<double> r(18);
  for (int k = 0; k < 18; ++k) r[static_cast<std::size_t>(k)] = 0.02 + 0.003 * k;
  return r;
}

}  // namespace orv::test
