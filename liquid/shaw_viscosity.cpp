/*
 * Turns oxide moles into cation fractions, weights each oxide's coefficient by its own fraction
 * times that of SiO2, and evaluates a line in 1/T that is converted from natural to decimal
 * logarithm. Coefficients are matched by label on each call, so the result does not depend on the
 * order of bulkSystem.
 */
#include "liquid/shaw_viscosity.h"

#include <cstring>

#include "core/constants.h"
#include "core/tables.h"

namespace orv {

namespace {

// Shaw (1972): slope coefficient s0 and cations per formula of each oxide he
// names; every other oxide has s0 = 0 and one cation.
struct ShawCoefficient {
  const char* oxide;
  double s0;
  double cations;
};
constexpr ShawCoefficient shawCoefficients[] = {{"TiO2", 4.5, 1}, {"Al2O3", 6.7, 2}, {"Fe2O3", 3.4, 2},
                                                {"FeO", 3.4, 1},  {"MgO", 3.4, 1},   {"CaO", 4.5, 1},
                                                {"Na2O", 2.8, 1}, {"K2O", 2.8, 1},   {"H2O", 2.0, 1}};

}  // namespace

double shawLog10Viscosity(const double* oxideMoles, double t) {
  double s0[kOxideCount] = {};
  double cations[kOxideCount];
  int si = -1;
  for (int i = 0; i < nc; ++i) {
    cations[i] = 1.0;
    for (const ShawCoefficient& c : shawCoefficients)
      if (std::strcmp(bulkSystem[i].label, c.oxide) == 0) s0[i] = c.s0, cations[i] = c.cations;
    if (std::strcmp(bulkSystem[i].label, "SiO2") == 0) si = i;
  }
  if (si < 0) return 0.0;

  double cationMoles[kOxideCount];
  double total = 0.0;
  for (int i = 0; i < nc; ++i) {
    cationMoles[i] = oxideMoles[i] * cations[i];
    total += cationMoles[i];
  }
  // All-zero moles then give zero fractions and -6.4 / kLn10 rather than 0/0.
  if (total == 0.0) total = 1.0;
  const double xSi = cationMoles[si] / total;
  double slope = 0.0;
  for (int i = 0; i < nc; ++i) slope += s0[i] * (cationMoles[i] / total) * xSi;
  // At xSi = 1 this would divide by zero; SiO2 itself carries no coefficient.
  if (xSi < 1.0) slope /= 1.0 - xSi;
  return (slope * (1.0e4 / t - 1.5) - 6.4) / kLn10;
}

}  // namespace orv
