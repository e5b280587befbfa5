/*
 * Applies a Householder reflection, held as the vector u with up standing in for its pivot entry,
 * to columns or rows of a matrix given by row pointers. reflectColumns gathers the column sums in
 * one sweep down the rows and corrects the columns in a second. reflectRows hands one row at a
 * time to householderApply.
 */
#include "engine/projection_reflections.h"

#include "core/numerical.h"

namespace orv {

void reflectColumns(int pivot, int last, const double* u, double up, double* const* c, int first, int end,
                    std::vector<double>& work) {
  const int l1 = pivot + 1;
  if (pivot < 0 || l1 > last) return;
  // With u = (-5, 4), up = 8 and the column (3, 4), bscale is -40, the sum is 40 and t is -1, so
  // the column becomes (-5, 0). A zero bscale leaves the matrix unchanged.
  const double bscale = u[pivot] * up;
  if (bscale == 0.0 || end < first) return;
  const int width = end - first + 1;
  if (static_cast<int>(work.size()) < 2 * width) work.resize(static_cast<std::size_t>(2 * width));
  double* sum = work.data();
  double* t = sum + width;
  // Each column's sum, term by term in the order of the rows.
  const double* cp = c[pivot] + first;
  for (int j = 0; j < width; ++j) sum[j] = cp[j] * up;
  for (int l = l1; l <= last; ++l) {
    const double* cl = c[l] + first;
    const double ul = u[l];
    for (int j = 0; j < width; ++j) sum[j] += cl[j] * ul;
  }
  // A column whose sum is zero is left as it is.
  bool every = true;
  for (int j = 0; j < width; ++j) {
    t[j] = sum[j] / bscale;
    every = every && sum[j] != 0.0;
  }
  double* cpw = c[pivot] + first;
  if (every) {
    for (int j = 0; j < width; ++j) cpw[j] += up * t[j];
    for (int l = l1; l <= last; ++l) {
      double* cl = c[l] + first;
      const double ul = u[l];
      for (int j = 0; j < width; ++j) cl[j] += ul * t[j];
    }
    return;
  }
  for (int j = 0; j < width; ++j)
    if (sum[j] != 0.0) cpw[j] += up * t[j];
  for (int l = l1; l <= last; ++l) {
    double* cl = c[l] + first;
    const double ul = u[l];
    for (int j = 0; j < width; ++j)
      if (sum[j] != 0.0) cl[j] += ul * t[j];
  }
}

void reflectRows(int pivot, int last, const double* u, double up, double* const* c, int first, int end) {
  for (int i = first; i <= end; ++i) householderApply(pivot, pivot + 1, last, u, up, c[i]);
}

}  // namespace orv
