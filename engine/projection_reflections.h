// The reflections that project the quadratic model onto the null space of the
// constraints, applied to a row-major matrix with the arithmetic of the
// general routines (householderRowCol and householderRowRow, mode 2), each
// column's and each row's operations in the same order, so that the results
// agree to the bit; arranged so that the columns are taken together, row by
// row, where the general routines walk each column down the rows.
#pragma once

#include <vector>

namespace orv {

// householderRowCol(2, pivot, pivot + 1, last, u, ui, &up, c, first, end)
// with u the reflection's row (u[pivot] its s): the reflection applied to
// columns first..end of c, components pivot..last. work: scratch.
void reflectColumns(int pivot, int last, const double* u, double up, double* const* c, int first, int end,
                    std::vector<double>& work);

// householderRowRow(2, pivot, pivot + 1, last, u, ui, &up, c, first, end):
// the reflection applied to rows first..end of c.
void reflectRows(int pivot, int last, const double* u, double up, double* const* c, int first, int end);

}  // namespace orv
