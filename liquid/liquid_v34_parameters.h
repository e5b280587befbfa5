// Interaction parameters of the regular-solution liquid (calculation modes 1
// and 2): one row per pair of the 19 liquid components, W = H - T S + (P - 1) V.
#pragma once

#include "core/tables.h"

namespace orv {

constexpr int kV34ParameterRows = 171;  // 19 * 18 / 2 pairs

// Rows in pair order: (0, 1), (0, 2), ..., (0, 18), (1, 2), ..., (17, 18), the
// row of i < j being 18 i - i (i - 1) / 2 + (j - i - 1).
extern ModelParameter zarvoModelParameters[kV34ParameterRows];
extern const ModelParameter vuxoraModelParameters[kV34ParameterRows];

// True while the mode-2 table holds only the two pairs whose values are known.
constexpr bool kVuxoraParametersIncomplete = true;

}  // namespace orv
