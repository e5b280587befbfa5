/*
 * Turns numbers and run status codes into console text. figure chooses fixed-point or exponent
 * notation by the size of the value, and runStatusText maps a status to a fixed phrase; neither
 * keeps state between calls.
 */
#include "app/messages.h"

#include <cmath>
#include <cstdio>

#include "core/state.h"

namespace orv {

std::string figure(double value, int decimals) {
  // Beyond this a fixed-point figure only grows digits no one reads.
  constexpr double kLongest = 1e9;
  // At the default six decimals the fixed form needs at most 18 characters: a sign, ten digits
  // after rounding up, the point and the decimals. snprintf cuts longer text to 63.
  char text[64];
  // NaN and infinity fail this test and take the exponent branch, where printf writes them as nan
  // or inf. With two decimals, 1234.5 gives 1234.50 and 2.5e12 gives 2.50e+12.
  if (std::isfinite(value) && std::fabs(value) < kLongest)
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  else
    std::snprintf(text, sizeof text, "%.*e", decimals, value);
  return text;
}

const char* runStatusText(int status) {
  switch (status) {
    case STATUS_LIQUIDUS_FOUND: return "liquidus found";
    case STATUS_LIQUIDUS_MAX_T: return "liquidus not found: maximum temperature reached";
    case STATUS_LIQUIDUS_MIN_T: return "liquidus not found: minimum temperature reached";
    case STATUS_LIQUIDUS_TIME: return "liquidus not found: time limit exceeded";
    case STATUS_LIQUIDUS_SOLIDS: return "liquidus not found: solids or several liquids present";
    case STATUS_RUN_OK: return "converged";
    case STATUS_QUAD_ITER: return "quadratic iterations exceeded";
    case STATUS_STEP_ZERO: return "line-search step tending to zero";
    case STATUS_STEP_MAX: return "line-search step tending to its maximum";
    case STATUS_ADD_SOLID_FROM_LIQUID: return "a solid could not be added from the liquid";
    case STATUS_ADD_SOLID_FROM_SOLIDS: return "a solid could not be added from the solids";
    case STATUS_ADD_LIQUID: return "a liquid could not be added";
    case STATUS_RANK_DEFICIENT: return "rank deficiency, most likely a phase-rule violation";
    case STATUS_TIME_LIMIT: return "time limit exceeded";
    case STATUS_WET_LIQUIDUS_NOT_FOUND: return "wet liquidus not found";
    case STATUS_WET_LIQUIDUS_ENGINE_FAILED: return "wet liquidus not found: the equilibrium failed during the search";
    case STATUS_REFUSED: return "refused: conditions or composition outside the model";
    case STATUS_MASS_BALANCE: return "mass balance lost: the phases do not hold the bulk composition";
    case STATUS_NOT_STABLE: return "no stable assemblage reached: a phase lies below the tangent plane";
    // A status without a case still yields a string literal, so the result is never null and needs
    // no freeing.
    default: return "unknown status";
  }
}

}  // namespace orv
