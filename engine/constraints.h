// Equality constraints of the engine's variables: the bulk composition and, in
// an open system, the oxygen buffer and the held enthalpy, entropy or volume;
// factorised by row Householder transformations.
#pragma once

#include <vector>

#include "engine/engine_state.h"

namespace orv {

// Rebuilds the constraint rows of the current state, factorises them (rows
// hold L on and below the diagonal, the Householder vectors after it; pivot
// values in hVector) and solves L y = d. A bulk row that depends on the rows
// before it, with a right-hand side that agrees, is dropped (conRows counts
// the rows kept). Returns 1; 0 when the constraints cannot be formed (a
// message says why; zarvoStatus is STATUS_QUAD_ITER for a set-up the engine
// cannot impose, STATUS_RANK_DEFICIENT for an inconsistent bulk row or a
// dependent buffer or held-function row). Sizes follow the actual layout.
int getEqualityConstraints(int* conRows, int* conCols, RowMatrix* cMatrix, std::vector<double>* hVector,
                           std::vector<double>* dVector, std::vector<double>* yVector);

const char* equality_constraints_ver();

}  // namespace orv
