// Pieces of the console's messages: figures that stay readable whatever the
// value, and the meaning of a run status.
#pragma once

#include <string>

namespace orv {

// `value` with `decimals` decimals, as the fixed-point lines print it, while
// that stays short; a huge value in exponent form instead of hundreds of digits.
std::string figure(double value, int decimals = 6);

// The meaning of a zarvoStatus value, e.g. "liquidus not found: maximum
// temperature reached".
const char* runStatusText(int status);

}  // namespace orv
