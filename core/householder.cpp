// Householder transformations and least squares with column interchanges.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/numerical.h"

namespace orv {
namespace {

// One construct-and-apply routine for every storage layout: `vec(k)` is
// component k of the Householder vector, `tgt(i, k)` component k of the
// vector i that is transformed.
template <class VecAt, class TgtAt>
void householder(int mode, int pivot, int l1, int last, VecAt vec, double* up, TgtAt tgt, int first, int end) {
  // With no component beyond the pivot there is nothing to eliminate, so the vector, *up and the
  // targets are left as they are. hfti meets this case at the last row.
  if (pivot < 0 || pivot >= l1 || l1 > last) return;
  double s;
  // Mode 1 builds the transformation and then applies it; mode 2 applies one built earlier from
  // the stored vector and *up.
  if (mode == 1) {
    const double vp = vec(pivot);
    double sigma = vp * vp;
    for (int l = l1; l <= last; ++l) sigma += vec(l) * vec(l);
    s = std::sqrt(sigma);
    // Giving s the opposite sign to the pivot makes vp - s a sum of magnitudes, with no
    // cancellation. For the vector (3, 4), s = -5 and *up = 8; the pivot cell then holds -5 while
    // the 4 remains as part of the stored transformation.
    if (vp > 0.0) s = -s;
    *up = vp - s;
    vec(pivot) = s;
  } else if (mode == 2) {
    s = vec(pivot);
  } else {
    return;
  }
  const double bscale = s * *up;
  // A zero product means a null vector, for which the transformation is the identity and the
  // division below would fail.
  if (bscale == 0.0 || end < first) return;
  for (int i = first; i <= end; ++i) {
    double sum = tgt(i, pivot) * *up;
    for (int l = l1; l <= last; ++l) sum += tgt(i, l) * vec(l);
    if (sum == 0.0) continue;
    // Continuing the example with (3, 4) as target: sum = 40, bscale = -40 and t = -1, so the
    // target becomes (-5, 0).
    const double t = sum / bscale;
    tgt(i, pivot) += *up * t;
    for (int l = l1; l <= last; ++l) tgt(i, l) += vec(l) * t;
  }
}

}  // namespace

// The names of the four wrappers give the layout of the Householder vector first and that of the
// targets second. Here the vector is column uIndex of u and the targets are columns first to end
// of c, both inclusive.
void householderColCol(int mode, int pivot, int l1, int last, double* const* u, int uIndex, double* up,
                       double* const* c, int first, int end) {
  householder(
      mode, pivot, l1, last, [&](int k) -> double& { return u[k][uIndex]; }, up,
      [&](int i, int k) -> double& { return c[k][i]; }, first, end);
}

void householderRowRow(int mode, int pivot, int l1, int last, double* const* u, int uIndex, double* up,
                       double* const* c, int first, int end) {
  householder(
      mode, pivot, l1, last, [&](int k) -> double& { return u[uIndex][k]; }, up,
      [&](int i, int k) -> double& { return c[i][k]; }, first, end);
}

// The vector lies in a row but the targets are columns, as when hfti carries its row
// transformations over to the solutions in b.
void householderRowCol(int mode, int pivot, int l1, int last, double* const* u, int uIndex, double* up,
                       double* const* c, int first, int end) {
  householder(
      mode, pivot, l1, last, [&](int k) -> double& { return u[uIndex][k]; }, up,
      [&](int i, int k) -> double& { return c[k][i]; }, first, end);
}

void householderColRow(int mode, int pivot, int l1, int last, double* const* u, int uIndex, double* up,
                       double* const* c, int first, int end) {
  householder(
      mode, pivot, l1, last, [&](int k) -> double& { return u[k][uIndex]; }, up,
      [&](int i, int k) -> double& { return c[i][k]; }, first, end);
}

// Finds least-squares solutions for nb right-hand sides and overwrites a and b. b holds m rows on
// entry and n rows of solution on return, so it needs room for the larger of the two. h must hold
// n entries, since it stores column lengths before it takes over the pivot values of the
// transformations.
void hfti(double* const* a, int m, int n, double* const* b, int nb, int* krank, double tau, double* rnorm,
          double* h, double* g, int* ip) {
  // Below this relative change the downdated column lengths are no longer
  // trusted and are recomputed from the remaining rows.
  constexpr double kFactor = 0.001;
  const int ldiag = std::min(m, n);
  double hmax = 0.0;

  for (int j = 0; j < ldiag; ++j) {
    int lmax = j;
    bool recompute = (j == 0);
    if (j > 0) {
      for (int l = j; l < n; ++l) {
        // The squared length of each remaining column is reduced by the element that the previous
        // step moved into its finished row, which avoids a full sum.
        h[l] -= a[j - 1][l] * a[j - 1][l];
        if (h[l] > h[lmax]) lmax = l;
      }
      // The test asks whether the scaled length still registers next to hmax. With hmax = 1 and a
      // length of 1e-14, adding 1e-17 changes nothing, so the lengths are summed again.
      recompute = !(hmax + kFactor * h[lmax] > hmax);
    }
    if (recompute) {
      lmax = j;
      for (int l = j; l < n; ++l) {
        h[l] = 0.0;
        for (int i = j; i < m; ++i) h[l] += a[i][l] * a[i][l];
        if (h[l] > h[lmax]) lmax = l;
      }
      hmax = h[lmax];
    }

    ip[j] = lmax;
    if (lmax != j) {
      for (int i = 0; i < m; ++i) std::swap(a[i][j], a[i][lmax]);
      // h[j] is about to be overwritten by the transformation, so the length of the displaced
      // column moves along with it.
      h[lmax] = h[j];
    }

    householderColCol(1, j, j + 1, m - 1, a, j, &h[j], a, j + 1, n - 1);
    if (j < m - 1 && nb >= 1) householderColCol(2, j, j + 1, m - 1, a, j, &h[j], b, 0, nb - 1);
  }

  int k;
  if (tau < 0.0) {
    // A negative tau prescribes the rank by its integer part, capped at ldiag: -2.7 asks for rank
    // 2.
    k = std::min(static_cast<int>(std::fabs(tau)), ldiag);
  } else {
    // Leading count: every diagonal element used as a divisor exceeds tau.
    k = 0;
    while (k < ldiag && std::fabs(a[k][k]) > tau) ++k;
  }

  // Rows k and beyond of the transformed b are what the solution cannot reach, so their norm is
  // the residual norm. It must be taken before the solution overwrites those rows.
  for (int jb = 0; jb < nb; ++jb) {
    double sum = 0.0;
    for (int i = k; i < m; ++i) sum += b[i][jb] * b[i][jb];
    rnorm[jb] = k >= m ? 0.0 : std::sqrt(sum);
  }

  if (k == 0) {
    for (int jb = 0; jb < nb; ++jb)
      for (int i = 0; i < n; ++i) b[i][jb] = 0.0;
    *krank = 0;
    return;
  }

  if (k < n) {
    // When the rank is below n, the columns from k on are folded into the leading triangle. This
    // selects the shortest of the many solutions.
    for (int i = k - 1; i >= 0; --i) householderRowRow(1, i, k, n - 1, a, i, &g[i], a, 0, i - 1);
  }

  for (int jb = 0; jb < nb; ++jb) {
    b[k - 1][jb] /= a[k - 1][k - 1];
    // Back substitution through the k by k triangle, last unknown first, because each row needs
    // the unknowns after it.
    for (int i = k - 2; i >= 0; --i) {
      double sum = b[i][jb];
      for (int jj = i + 1; jj < k; ++jj) sum -= a[i][jj] * b[jj][jb];
      b[i][jb] = sum / a[i][i];
    }
    for (int i = k; i < n; ++i) b[i][jb] = 0.0;
  }

  if (k < n) {
    // These transformations were built from row k - 1 down to 0, so they are applied in the
    // opposite order.
    for (int i = 0; i < k; ++i) householderRowCol(2, i, k, n - 1, a, i, &g[i], b, 0, nb - 1);
  }

  // Column interchanges are undone last to first, which returns each unknown to its original
  // position.
  for (int j = ldiag - 1; j >= 0; --j) {
    if (ip[j] != j) {
      for (int jb = 0; jb < nb; ++jb) std::swap(b[j][jb], b[ip[j]][jb]);
    }
  }
  *krank = k;
}

const char* lawson_hanson_ver() { return "orventalis core lawson_hanson 2.3.1"; }

}  // namespace orv
