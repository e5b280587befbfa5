// Gradient and Hessian of the system potential over the engine's variables,
// in every constraint mode, reduced to the null space of the constraints.
#pragma once

#include <vector>

#include "engine/engine_state.h"

namespace orv {

// On return rows and columns conRows.. of eMatrix hold Z^T H Z and rows
// conRows.. of bMatrix hold Z^T b - Z^T H Y y, with b = H x0 - g for a closed
// system and -g for an open one, whose H is the Hessian of the Lagrangian
// (multipliers into `constraints`). With conRows = 0 the full H and b are
// returned (an open system then takes no curvature correction). cMatrix,
// hVector and yVector are the factorised constraints of getEqualityConstraints.
// Returns 2 for a closed system of exactly one liquid and no solid solution, else 1.
int getProjGradientAndHessian(int conRows, int conCols, RowMatrix* eMatrix, RowMatrix* bMatrix, RowMatrix* cMatrix,
                              std::vector<double>* hVector, const std::vector<double>& dVector,
                              const std::vector<double>& yVector);

}  // namespace orv
