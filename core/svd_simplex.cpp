// Singular value decomposition (Golub-Reinsch), masked back-substitution and
// the two-phase tableau simplex method.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/numerical.h"

namespace orv {
namespace {

// Factors a matrix into singular values and vectors, solves linear systems from those factors, and
// maximises a linear function under linear constraints. svdcmp replaces its input with the left
// factor, and svbksb takes that together with w and v; it skips only singular values that are
// exactly zero, so small ones to be ignored must be zeroed between the two calls. simplx repeats
// one cycle: simp1 picks the entering column, simp2 the leaving row, simp3 rewrites the tableau,
// and then the variable labels are swapped. Indices start at 1 throughout.
inline double signOf(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

}  // namespace

// Computes sqrt(a² + b²) with the larger magnitude factored out, so the squares cannot overflow
// early. For 3 and 4, r = 0.75 and the result is 4 · sqrt(1.5625) = 5.
double pythag(double a, double b) {
  const double absa = std::fabs(a);
  const double absb = std::fabs(b);
  if (absa > absb) {
    const double r = absb / absa;
    return absa * std::sqrt(1.0 + r * r);
  }
  // Reached with absa <= absb, so a zero here means both are zero, and the division 0/0 is
  // avoided.
  if (absb == 0.0) return 0.0;
  const double r = absa / absb;
  return absb * std::sqrt(1.0 + r * r);
}

// On return the original a equals U · diag(w) · Vᵀ, with U (m x n) stored over a and V itself, not
// its transpose, in v. The singular values are not sorted.
void svdcmp(DMatrix& a, int m, int n, DVector& w, DMatrix& v) {
  DVector rv1 = vector(1, n);
  double g = 0.0, scale = 0.0, anorm = 0.0;
  int l = 1;

  // Householder reduction to bidiagonal form.
  for (int i = 1; i <= n; ++i) {
    l = i + 1;
    // scale and g still come from the row step of the previous pass, which makes this the element
    // above the diagonal. Both start at zero, so rv1[1] is zero.
    rv1[i] = scale * g;
    g = 0.0;
    double s = 0.0;
    scale = 0.0;
    if (i <= m) {
      // Dividing by the column's absolute sum keeps the squares in range; a zero sum means there
      // is nothing to eliminate.
      for (int k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
      if (scale != 0.0) {
        for (int k = i; k <= m; ++k) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        const double f = a[i][i];
        // g takes the sign opposite to f, so f - g cannot cancel. For a column (3, 4) the scale is
        // 7, f = 3/7 and g = -5/7, and w[i] becomes -5.
        g = -signOf(std::sqrt(s), f);
        const double h = f * g - s;
        a[i][i] = f - g;
        for (int j = l; j <= n; ++j) {
          double sum = 0.0;
          for (int k = i; k <= m; ++k) sum += a[k][i] * a[k][j];
          const double ff = sum / h;
          for (int k = i; k <= m; ++k) a[k][j] += ff * a[k][i];
        }
        for (int k = i; k <= m; ++k) a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    g = 0.0;
    s = 0.0;
    scale = 0.0;
    if (i <= m && i != n) {
      for (int k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
      if (scale != 0.0) {
        for (int k = l; k <= n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        const double f = a[i][l];
        g = -signOf(std::sqrt(s), f);
        const double h = f * g - s;
        a[i][l] = f - g;
        // The part of rv1 past i serves as scratch space; each later pass sets its own entry
        // before it is used as a superdiagonal element.
        for (int k = l; k <= n; ++k) rv1[k] = a[i][k] / h;
        for (int j = l; j <= m; ++j) {
          double sum = 0.0;
          for (int k = l; k <= n; ++k) sum += a[j][k] * a[i][k];
          for (int k = l; k <= n; ++k) a[j][k] += sum * rv1[k];
        }
        for (int k = l; k <= n; ++k) a[i][k] *= scale;
      }
    }
    // This is the yardstick for the convergence tests below: a value is negligible when adding it
    // to anorm leaves anorm unchanged.
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }

  // Accumulation of the right-hand transformations.
  for (int i = n; i >= 1; --i) {
    if (i < n) {
      if (g != 0.0) {
        // Double division avoids a possible underflow.
        for (int j = l; j <= n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
        for (int j = l; j <= n; ++j) {
          double sum = 0.0;
          for (int k = l; k <= n; ++k) sum += a[i][k] * v[k][j];
          for (int k = l; k <= n; ++k) v[k][j] += sum * v[k][i];
        }
      }
      for (int j = l; j <= n; ++j) v[i][j] = v[j][i] = 0.0;
    }
    v[i][i] = 1.0;
    g = rv1[i];
    l = i;
  }

  // Accumulation of the left-hand transformations.
  for (int i = std::min(m, n); i >= 1; --i) {
    l = i + 1;
    g = w[i];
    for (int j = l; j <= n; ++j) a[i][j] = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j <= n; ++j) {
        double sum = 0.0;
        for (int k = l; k <= m; ++k) sum += a[k][i] * a[k][j];
        const double f = (sum / a[i][i]) * g;
        for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
      }
      for (int j = i; j <= m; ++j) a[j][i] *= g;
    } else {
      // A zero diagonal element has no reflection to apply, so the column is cleared and the 1
      // added below makes it a unit column.
      for (int j = i; j <= m; ++j) a[j][i] = 0.0;
    }
    a[i][i] += 1.0;
  }

  // Diagonalisation of the bidiagonal form.
  for (int k = n; k >= 1; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool flag = true;
      int nm = 0;
      // Looks upwards for a place to split. A negligible rv1[l] isolates the block l..k; a
      // negligible w[l-1] leaves flag set, and rv1[l] must first be rotated away.
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        // rv1[1] is always zero, so the search stops at l = 1 at the latest
        // (tested by index too: a NaN in the input must not run past it).
        if (l == 1 || std::fabs(rv1[l]) + anorm == anorm) {
          flag = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (flag) {
        double c = 0.0, s = 1.0;
        for (int i = l; i <= k; ++i) {
          const double f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          double h = pythag(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (int j = 1; j <= m; ++j) {
            const double y = a[j][nm];
            const double z = a[j][i];
            a[j][nm] = y * c + z * s;
            a[j][i] = z * c - y * s;
          }
        }
      }
      double z = w[k];
      if (l == k) {
        if (z < 0.0) {
          // Flipping the sign of w[k] together with column k of v leaves the product unchanged and
          // makes the singular value non-negative.
          w[k] = -z;
          for (int j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      if (its == 30) {
        std::puts(kSvdNoConvergence);
        std::fflush(stdout);
      }
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      g = rv1[nm];
      double h = rv1[k];
      // The shift comes from the bottom 2 x 2 block to speed convergence. Here l < k, so index k -
      // 1 is valid.
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = pythag(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + signOf(g, f))) - h)) / x;
      double c = 1.0, s = 1.0;
      // Each pass applies one rotation to the columns of v and one to those of a, pushing the
      // unwanted element down the block until it leaves at k.
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int jj = 1; jj <= n; ++jj) {
          x = v[jj][j];
          z = v[jj][i];
          v[jj][j] = x * c + z * s;
          v[jj][i] = z * c - x * s;
        }
        z = pythag(f, h);
        w[j] = z;
        // When z is zero, the previous c and s are kept, which avoids a division by zero.
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int jj = 1; jj <= m; ++jj) {
          y = a[jj][j];
          z = a[jj][i];
          a[jj][j] = y * c + z * s;
          a[jj][i] = z * c - y * s;
        }
      }
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
  }
  free_vector(rv1, 1, n);
}

// Computes x = V · diag(1/w) · Uᵀ · b. Rows whose mask is zero contribute nothing from b, and
// directions with w[j] = 0 are dropped instead of divided by zero.
void svbksb(const DMatrix& u, const DVector& w, const DMatrix& v, int m, int n, const DVector& b,
            const CVector& mask, DVector& x) {
  DVector tmp = vector(1, n);
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    if (w[j] != 0.0) {
      for (int i = 1; i <= m; ++i)
        if (mask[i]) s += u[i][j] * b[i];
      s /= w[j];
    }
    tmp[j] = s;
  }
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    for (int jj = 1; jj <= n; ++jj) s += v[j][jj] * tmp[jj];
    x[j] = s;
  }
  free_vector(tmp, 1, n);
}

namespace {

// An absolute tolerance compared with raw tableau entries, so its effect depends on how the caller
// scales the problem.
constexpr double kSimplexEps = 1.0e-6;

// Column of ll[1..nll] with the largest coefficient in tableau row `row`
// (by magnitude when byMagnitude); the first of equal maxima wins. *bmax is
// the chosen coefficient itself, with its sign.
void simp1(const DMatrix& a, int row, const IVector& ll, int nll, bool byMagnitude, int* kp, double* bmax) {
  // With no columns left, a coefficient of 0 tells the caller that nothing can improve.
  if (nll <= 0) {
    *kp = 0;
    *bmax = 0.0;
    return;
  }
  *kp = ll[1];
  *bmax = a[row][*kp + 1];
  for (int k = 2; k <= nll; ++k) {
    const double cand = a[row][ll[k] + 1];
    const double test = byMagnitude ? std::fabs(cand) - std::fabs(*bmax) : cand - *bmax;
    if (test > 0.0) {
      *bmax = cand;
      *kp = ll[k];
    }
  }
}

// Exchange of the basic variable of row ip with the variable of column kp,
// over tableau rows 1..lastRow.
void simp3(DMatrix& a, int lastRow, int n, int ip, int kp) {
  // Each row reads as basic variable = constant + coefficients times nonbasic variables. Pivoting
  // y = 6 - 2x with z = 3x gives x = 3 - 0.5y and z = 9 - 1.5y. The other rows need the old pivot
  // row, so that row is rewritten last.
  const double piv = 1.0 / a[ip + 1][kp + 1];
  for (int ii = 1; ii <= lastRow; ++ii) {
    if (ii == ip + 1) continue;
    a[ii][kp + 1] *= piv;
    for (int kk = 1; kk <= n + 1; ++kk)
      if (kk != kp + 1) a[ii][kk] -= a[ip + 1][kk] * a[ii][kp + 1];
  }
  for (int kk = 1; kk <= n + 1; ++kk)
    if (kk != kp + 1) a[ip + 1][kk] *= -piv;
  a[ip + 1][kp + 1] = piv;
}

}  // namespace

// Finds the row that first limits growth of variable kp; only negative coefficients limit it.
// Constants 6 and 4 with coefficients -2 and -1 give ratios 3 and 4, so the first row leaves. *ip
// = 0 means no row limits it, and *q1 is then not set.
void simp2(const DMatrix& a, int n, const IVector& l2, int nl2, int* ip, int kp, double* q1) {
  *ip = 0;
  for (int i = 1; i <= nl2; ++i) {
    const int ii = l2[i];
    if (!(a[ii + 1][kp + 1] < -kSimplexEps)) continue;
    const double q = -a[ii + 1][1] / a[ii + 1][kp + 1];
    if (*ip == 0 || q < *q1) {
      *ip = ii;
      *q1 = q;
    } else if (q == *q1) {
      // Equal ratios are settled by comparing the two rows column by column up to the first
      // difference, which guards against cycling at degenerate points.
      double qp = 0.0, q0 = 0.0;
      for (int k = 1; k <= n; ++k) {
        qp = -a[*ip + 1][k + 1] / a[*ip + 1][kp + 1];
        q0 = -a[ii + 1][k + 1] / a[ii + 1][kp + 1];
        if (q0 != qp) break;
      }
      if (q0 < qp) *ip = ii;
    }
  }
}

// Row 1 of a holds the objective, rows 2 to m + 1 the constraints in the order <=, >=, =, and row
// m + 2 is work space. Column 1 holds the constants and constraint coefficients are stored
// negated. *icase becomes 0 for an optimum, 1 for an unbounded objective and -1 when no point
// satisfies the constraints.
void simplx(DMatrix& a, int m, int n, int m1, int m2, int m3, int* icase, IVector& izrov, IVector& iposv) {
  if (m != m1 + m2 + m3) nrerror("Bad input constraint counts in simplx");
  IVector l1 = ivector(1, n + 1);
  IVector l2 = ivector(1, m);
  IVector l3 = ivector(1, m);
  // The lists are released by their destructors on every return.

  int nl1 = n;
  for (int k = 1; k <= n; ++k) l1[k] = izrov[k] = k;
  const int nl2 = m;
  for (int i = 1; i <= m; ++i) {
    // The starting basis takes the constants as its values, so they must not be negative.
    if (a[i + 1][1] < 0.0) nrerror("Bad input tableau in simplx");
    l2[i] = i;
    iposv[i] = n + i;
  }
  // A flag stays 1 until the artificial variable of that >= constraint first leaves the basis.
  for (int i = 1; i <= m2; ++i) l3[i] = 1;

  int ip = 0, kp = 0;
  double bmax = 0.0, q1 = 0.0;

  auto exchange = [&]() {
    const int is = izrov[kp];
    izrov[kp] = iposv[ip];
    iposv[ip] = is;
  };

  if (m2 + m3 > 0) {
    // Phase one: drive the auxiliary objective (row m+2) to zero.
    for (int k = 1; k <= n + 1; ++k) {
      double sum = 0.0;
      for (int i = m1 + 1; i <= m; ++i) sum += a[i + 1][k];
      // The row is minus the sum of the rows with artificial variables: constants 2 and 5 give -7,
      // and feasibility means raising that to zero.
      a[m + 2][k] = -sum;
    }
    for (;;) {
      simp1(a, m + 2, l1, nl1, false, &kp, &bmax);
      bool pivotChosen = false;
      if (bmax <= kSimplexEps && a[m + 2][1] < -kSimplexEps) {
        *icase = -1;
        return;
      }
      if (bmax <= kSimplexEps && a[m + 2][1] <= kSimplexEps) {
        // Auxiliary objective zero: move any artificial variable still basic
        // in an equality row out of the basis, then free the slacks.
        for (ip = m1 + m2 + 1; ip <= m; ++ip) {
          if (iposv[ip] == ip + n) {
            simp1(a, ip + 1, l1, nl1, true, &kp, &bmax);
            if (bmax > 0.0) {
              pivotChosen = true;
              break;
            }
          }
        }
        if (!pivotChosen) {
          for (int i = m1 + 1; i <= m1 + m2; ++i)
            if (l3[i - m1] == 1)
              for (int k = 1; k <= n + 1; ++k) a[i + 1][k] = -a[i + 1][k];
          break;
        }
      }
      if (!pivotChosen) {
        simp2(a, n, l2, nl2, &ip, kp, &q1);
        if (ip == 0) {
          *icase = -1;
          return;
        }
      }
      // Row 1 is updated here as well, so the real objective already fits the basis when phase two
      // starts.
      simp3(a, m + 2, n, ip, kp);
      // Labels tell the kinds apart: with n = 2 and one constraint of each type, 3 is the <=
      // slack, 4 belongs to >= and 5 to =. These tests must precede exchange(), which overwrites
      // the leaving label.
      if (iposv[ip] >= n + m1 + m2 + 1) {
        // An artificial variable left: its column never enters again.
        int k = 1;
        while (k <= nl1 && l1[k] != kp) ++k;
        --nl1;
        for (int is = k; is <= nl1; ++is) l1[is] = l1[is + 1];
        a[m + 2][kp + 1] += 1.0;
        for (int i = 1; i <= m + 2; ++i) a[i][kp + 1] = -a[i][kp + 1];
      } else if (iposv[ip] >= n + m1 + 1) {
        const int kh = iposv[ip] - m1 - n;
        if (l3[kh] == 1) {
          l3[kh] = 0;
          // Adding 1 removes the artificial variable's own term from the auxiliary row, and the
          // sign flip turns the column into the surplus variable, which may enter again later.
          a[m + 2][kp + 1] += 1.0;
          for (int i = 1; i <= m + 2; ++i) a[i][kp + 1] = -a[i][kp + 1];
        }
      }
      exchange();
    }
  }

  // Phase two: maximise the objective of row 1.
  for (;;) {
    simp1(a, 1, l1, nl1, false, &kp, &bmax);
    // At the optimum a[1][1] is the maximum. A variable j listed in iposv[i] has the value
    // a[i+1][1]; those in izrov are zero.
    if (bmax <= 0.0) {
      *icase = 0;
      return;
    }
    simp2(a, n, l2, nl2, &ip, kp, &q1);
    if (ip == 0) {
      *icase = 1;
      return;
    }
    // The auxiliary row is no longer needed, so only m + 1 rows are updated.
    simp3(a, m + 1, n, ip, kp);
    exchange();
  }
}

}  // namespace orv
