// The ordered-species liquid of calculation modes 0, 3 and 4: a process in
// one of them, in a working directory of its own (the model writes its cache
// file there), and the model's state and ordering solve as the tests reach
// them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/constants.h"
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

// Species fractions at (r, s), written apart from the model.
inline std::vector<double> speciesOf(const std::vector<double>& r, double s) {
  std::vector<double> x(kOlSpecies, 0.0);
  double sum = 0.0;
  for (int k = 0; k < kOlR; ++k) sum += r[k];
  x[0] = 1.0 - sum + s;
  for (int k = 0; k < kOlR; ++k) x[k + 1] = r[k];
  x[10] -= s;  // CaSiO3
  x[14] -= s;  // CO2
  x[19] = s;   // CaCO3
  return x;
}

// G, S and V of the model in closed form: the species' standard states (the
// liquid rows' current records, at the T and P of the last rebuild), the
// regular-solution excess of the pair enthalpies, the ideal part with the
// water species (18) counted again as x ln x + (1 - x) ln(1 - x).
struct Closed {
  double g, s, v;
};
inline Closed closedForm(const std::vector<double>& r, double s, double t) {
  const std::vector<double> x = speciesOf(r, s);
  const ModelParameter* table = orderedLiquidInForce().calibration.parameters;
  Closed c{0.0, 0.0, 0.0};
  for (int e = 0; e < kOlSpecies; ++e) {
    c.g += x[e] * liquid[e].current.g;
    c.s += x[e] * liquid[e].current.s;
    c.v += x[e] * liquid[e].current.v;
  }
  for (int i = 0; i < kOlSpecies; ++i)
    for (int j = i + 1; j < kOlSpecies; ++j) c.g += table[pairRowOf(i, j)].enthalpy * x[i] * x[j];
  double configurational = 0.0;
  for (double v : x)
    if (v > 0.0) configurational += v * std::log(v);
  const double w = x[18];
  if (w > 0.0 && w < 1.0) configurational += w * std::log(w) + (1.0 - w) * std::log(1.0 - w);
  c.g += kGasConstant * t * configurational;
  c.s -= kGasConstant * configurational;
  return c;
}

}  // namespace orv::test
