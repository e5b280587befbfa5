// Gauss-Jordan elimination, index sorting, Levenberg-Marquardt fitting and
// linear least-squares fitting by singular value decomposition.
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/numerical.h"

namespace orv {

// These routines solve, sort and fit on arrays indexed from 1. In a Levenberg-Marquardt run,
// mrqmin is called repeatedly: mrqcof builds the normal equations, gaussj solves them with a
// damped diagonal, and covsrt spreads the final covariance over the full parameter list. The run's
// state stays in one shared object between calls; a negative *alamda starts the run and a zero one
// ends it. The linear fit stands apart: svdfit solves by singular values, and svdvar turns its v
// and w into covariances. indexx is an independent index sort.
int gaussj(DMatrix& a, int n, DMatrix& b, int m) {
  IVector indxc = ivector(0, n);
  IVector indxr = ivector(0, n);
  IVector ipiv = ivector(0, n);
  for (int j = 0; j <= n; ++j) ipiv[j] = 0;

  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    int irow = 0, icol = 0;
    for (int j = 1; j <= n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (ipiv[k] == 0) {
          // The >= lets a candidate of exactly zero be recorded, so an all-zero remainder reaches
          // the test below with valid indices. A NaN fails the comparison and leaves icol at 0.
          if (std::fabs(a[j][k]) >= big) {
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          nrerror("gaussj: Singular Matrix-1");
        }
      }
    }
    // No candidate compares as a number, or the best one is zero: singular.
    if (icol == 0 || a[irow][icol] == 0.0) return 1;
    ++ipiv[icol];
    // The row swap brings the pivot onto the diagonal. Columns are not moved; indxr and indxc
    // record the implied swap so that the inverse can be unscrambled at the end.
    if (irow != icol) {
      for (int l = 1; l <= n; ++l) std::swap(a[irow][l], a[icol][l]);
      for (int l = 1; l <= m; ++l) std::swap(b[irow][l], b[icol][l]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    const double pivinv = 1.0 / a[icol][icol];
    // Writing 1 before scaling leaves the reciprocal of the pivot here, so the inverse grows in
    // the storage of a. With a = 4 and b = 8, a ends as 0.25 and b as 2.
    a[icol][icol] = 1.0;
    for (int l = 1; l <= n; ++l) a[icol][l] *= pivinv;
    for (int l = 1; l <= m; ++l) b[icol][l] *= pivinv;
    for (int ll = 1; ll <= n; ++ll) {
      if (ll == icol) continue;
      const double dum = a[ll][icol];
      // The same device as for the pivot: the cleared cell receives the inverse's element in the
      // loop below.
      a[ll][icol] = 0.0;
      for (int l = 1; l <= n; ++l) a[ll][l] -= a[icol][l] * dum;
      for (int l = 1; l <= m; ++l) b[ll][l] -= b[icol][l] * dum;
    }
  }
  // The recorded swaps are undone on the columns of a, last one first, because each was made on
  // top of the earlier ones. The solutions in b are already in order.
  for (int l = n; l >= 1; --l) {
    if (indxr[l] != indxc[l])
      for (int k = 1; k <= n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
  }
  return 0;
}

void covsrt(DMatrix& covar, int ma, const IVector& ia, int mfit) {
  // On entry the covariances of the mfit fitted parameters fill the top left corner. Whatever lies
  // beyond it is cleared, so fixed parameters end with zero rows and columns.
  for (int i = mfit + 1; i <= ma; ++i)
    for (int j = 1; j <= i; ++j) covar[i][j] = covar[j][i] = 0.0;
  int k = mfit;
  // Working from the end moves each packed row and column outward before its place is needed. With
  // ia = 1, 0, 1 and mfit = 2, position 2 swaps with 3, then 1 with itself, leaving zeros at 2.
  for (int j = ma; j >= 1; --j) {
    if (ia[j]) {
      for (int i = 1; i <= ma; ++i) std::swap(covar[i][k], covar[i][j]);
      for (int i = 1; i <= ma; ++i) std::swap(covar[k][i], covar[j][i]);
      --k;
    }
  }
}

// Fills indx with the positions of arr in ascending order and leaves arr unchanged: 30, 10, 20
// gives 2, 3, 1. It is a quicksort that finishes ranges of up to seven elements by insertion.
// Equal keys may come out in either order, and n = 0 writes nothing.
void indexx(std::uint64_t n, const DVector& arr, LVector& indx) {
  constexpr std::uint64_t kInsertionMax = 7;
  constexpr int kStack = 50;
  if (n == 0) return;
  // Index ranges need 64 bits; the stack depth is as for 32-bit ints.
  std::uint64_t istack[kStack + 1];
  int jstack = 0;
  auto key = [&](std::uint64_t pos) { return arr[static_cast<std::int64_t>(indx[static_cast<std::int64_t>(pos)])]; };
  auto at = [&](std::uint64_t pos) -> std::uint64_t& { return indx[static_cast<std::int64_t>(pos)]; };

  for (std::uint64_t j = 1; j <= n; ++j) at(j) = j;
  std::uint64_t l = 1, ir = n;
  for (;;) {
    if (ir - l < kInsertionMax) {
      for (std::uint64_t j = l + 1; j <= ir; ++j) {
        const std::uint64_t indxt = at(j);
        const double a = arr[static_cast<std::int64_t>(indxt)];
        std::uint64_t i = j;
        while (i > l && key(i - 1) > a) {
          at(i) = at(i - 1);
          --i;
        }
        at(i) = indxt;
      }
      if (jstack == 0) break;
      ir = istack[jstack--];
      l = istack[jstack--];
    } else {
      // The middle element and both ends are put in order so that key(l) <= key(l + 1) <= key(ir).
      // The ends then act as stops, which is why the two scans below carry no bounds check.
      const std::uint64_t k = (l + ir) >> 1;
      std::swap(at(k), at(l + 1));
      if (key(l) > key(ir)) std::swap(at(l), at(ir));
      if (key(l + 1) > key(ir)) std::swap(at(l + 1), at(ir));
      if (key(l) > key(l + 1)) std::swap(at(l), at(l + 1));
      std::uint64_t i = l + 1;
      std::uint64_t j = ir;
      const std::uint64_t indxt = at(l + 1);
      const double a = arr[static_cast<std::int64_t>(indxt)];
      for (;;) {
        do ++i;
        while (key(i) < a);
        do --j;
        while (key(j) > a);
        if (j < i) break;
        std::swap(at(i), at(j));
      }
      at(l + 1) = at(j);
      at(j) = indxt;
      // A pending range takes two slots, so the stack holds 25. Continuing with the smaller part
      // keeps the number of pending ranges logarithmic in n.
      jstack += 2;
      if (jstack > kStack) nrerror("NSTACK too small in indexx.");
      // Push the larger subrange, go on with the smaller.
      if (ir - i + 1 >= j - l) {
        istack[jstack] = ir;
        istack[jstack - 1] = i;
        ir = j - 1;
      } else {
        istack[jstack] = j - 1;
        istack[jstack - 1] = l;
        l = i;
      }
    }
  }
}

// Evaluates the model at a and accumulates chi-square, the curvature matrix alpha and the gradient
// vector beta. Both are packed: they have rows only for parameters whose ia is non-zero.
void mrqcof(const DVector& x, const DVector& y, const DVector& sig, int ndata, const DVector& a, const IVector& ia,
            int ma, DMatrix& alpha, DVector& beta, double* chisq, FitModel model) {
  DVector dyda = vector(1, ma);
  int mfit = 0;
  for (int j = 1; j <= ma; ++j)
    if (ia[j]) ++mfit;
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= j; ++k) alpha[j][k] = 0.0;
    beta[j] = 0.0;
  }
  *chisq = 0.0;
  for (int i = 1; i <= ndata; ++i) {
    double ymod = 0.0;
    model(x[i], a, &ymod, dyda, ma);
    // Each point is weighted by the inverse square of its sig, so sig must not be zero.
    const double sig2i = 1.0 / (sig[i] * sig[i]);
    const double dy = y[i] - ymod;
    int j = 0;
    for (int l = 1; l <= ma; ++l) {
      if (!ia[l]) continue;
      const double wt = dyda[l] * sig2i;
      ++j;
      int k = 0;
      // l and mm run over all parameters while j and k count the fitted ones. With ia = 1, 0, 1
      // the derivative of parameter 3 goes to alpha[2][1] and alpha[2][2].
      for (int mm = 1; mm <= l; ++mm)
        if (ia[mm]) alpha[j][++k] += wt * dyda[mm];
      beta[j] += dy * wt;
    }
    *chisq += dy * dy * sig2i;
  }
  // Only the lower triangle was summed; gaussj reads the full matrix, so it is mirrored.
  for (int j = 2; j <= mfit; ++j)
    for (int k = 1; k < j; ++k) alpha[k][j] = alpha[j][k];
  free_vector(dyda, 1, ma);
}

namespace {

// State carried between the calls of one Levenberg-Marquardt run.
struct MrqState {
  bool active = false;
  int mfit = 0;
  // Chi-square of the last accepted parameters, which a trial has to beat.
  double ochisq = 0.0;
  // da has two uses within one call: first the parameter increments, then the gradient vector of
  // the trial point.
  DVector atry, beta, da;
  DMatrix oneda;
};
// There is a single instance, so two fits cannot be interleaved; starting a second one overwrites
// the state of the first.
MrqState mrq;

// Clearing active makes a further call return 2 until a new run is started with a negative
// *alamda.
void releaseMrq() {
  free_matrix(mrq.oneda, 1, mrq.mfit, 1, 1);
  free_vector(mrq.da, 1, 0);
  free_vector(mrq.beta, 1, 0);
  free_vector(mrq.atry, 1, 0);
  mrq.active = false;
}

}  // namespace

// Each call tries one step, including the starting call; the caller repeats it and decides when to
// stop. The result is 0 for a completed call, 1 for a singular matrix and 2 when no run is active.
// A rejected step also gives 0 and shows as a larger *alamda with *chisq unchanged.
int mrqmin(const DVector& x, const DVector& y, const DVector& sig, int ndata, DVector& a, const IVector& ia, int ma,
           DMatrix& covar, DMatrix& alpha, double* chisq, FitModel model, double* alamda) {
  if (*alamda < 0.0) {
    mrq.atry = vector(1, ma);
    mrq.beta = vector(1, ma);
    mrq.da = vector(1, ma);
    mrq.mfit = 0;
    for (int j = 1; j <= ma; ++j)
      if (ia[j]) ++mrq.mfit;
    mrq.oneda = matrix(1, mrq.mfit, 1, 1);
    mrq.active = true;
    *alamda = 0.001;
    mrqcof(x, y, sig, ndata, a, ia, ma, alpha, mrq.beta, chisq, model);
    mrq.ochisq = *chisq;
    // Fixed parameters are copied here once and keep these values in every trial, since later
    // steps change only the fitted ones.
    for (int j = 1; j <= ma; ++j) mrq.atry[j] = a[j];
  } else if (!mrq.active) {
    return 2;
  }

  const int mfit = mrq.mfit;
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= mfit; ++k) covar[j][k] = alpha[j][k];
    // Damping enlarges only the diagonal: with *alamda at 0.001, 200 becomes 200.2. On the closing
    // call the factor is 1, so gaussj leaves the undamped inverse in covar, which is the
    // covariance matrix.
    covar[j][j] = alpha[j][j] * (1.0 + *alamda);
    mrq.oneda[j][1] = mrq.beta[j];
  }
  const int singular = gaussj(covar, mfit, mrq.oneda, 1);
  if (*alamda == 0.0) {
    if (!singular) covsrt(covar, ma, ia, mfit);
    releaseMrq();
    return singular ? 1 : 0;
  }
  if (singular) {
    // A rejected step: more damping makes the matrix more diagonal.
    *alamda *= 10.0;
    *chisq = mrq.ochisq;
    return 1;
  }
  for (int j = 1; j <= mfit; ++j) mrq.da[j] = mrq.oneda[j][1];

  int j = 0;
  for (int l = 1; l <= ma; ++l)
    if (ia[l]) mrq.atry[l] = a[l] + mrq.da[++j];
  // covar and da receive the trial's curvature and gradient. Their old contents are spent, as the
  // step is already in atry, and alpha and beta must survive in case the trial is rejected.
  mrqcof(x, y, sig, ndata, mrq.atry, ia, ma, covar, mrq.da, chisq, model);
  // An equal chi-square counts as a rejection, and so does NaN. Then a, alpha and beta stay as
  // they were and only the damping changes.
  if (*chisq < mrq.ochisq) {
    *alamda *= 0.1;
    mrq.ochisq = *chisq;
    for (int jj = 1; jj <= mfit; ++jj) {
      for (int k = 1; k <= mfit; ++k) alpha[jj][k] = covar[jj][k];
      mrq.beta[jj] = mrq.da[jj];
    }
    for (int l = 1; l <= ma; ++l) a[l] = mrq.atry[l];
  } else {
    *alamda *= 10.0;
    *chisq = mrq.ochisq;
  }
  return 0;
}

void svdfit(const DVector& x, const DVector& y, const DVector& sig, int ndata, DVector& a, int ma, DMatrix& u,
            DMatrix& v, DVector& w, double* chisq, FitBasis basis) {
  constexpr double kTol = 1.0e-5;
  DVector b = vector(1, ndata);
  DVector afunc = vector(1, ma);
  CVector mask = cvector(1, ndata);
  for (int i = 1; i <= ndata; ++i) {
    basis(x[i], afunc, ma);
    const double tmp = 1.0 / sig[i];
    // Dividing both the basis values and y by sig turns the weighted problem into a plain
    // least-squares one.
    for (int j = 1; j <= ma; ++j) u[i][j] = afunc[j] * tmp;
    b[i] = y[i] * tmp;
    mask[i] = 1;
  }
  svdcmp(u, ndata, ma, w, v);
  double wmax = 0.0;
  for (int j = 1; j <= ma; ++j)
    if (w[j] > wmax) wmax = w[j];
  // Singular values under 1e-5 of the largest are zeroed, which svdvar relies on to skip them.
  // With 100, 5 and 0.0005 the threshold is 0.001 and the last one goes.
  const double thresh = kTol * wmax;
  for (int j = 1; j <= ma; ++j)
    if (w[j] < thresh) w[j] = 0.0;
  svbksb(u, w, v, ndata, ma, b, mask, a);
  *chisq = 0.0;
  // The decomposition has replaced the design matrix in u, so the basis is evaluated afresh for
  // the residuals.
  for (int i = 1; i <= ndata; ++i) {
    basis(x[i], afunc, ma);
    double sum = 0.0;
    for (int j = 1; j <= ma; ++j) sum += a[j] * afunc[j];
    const double r = (y[i] - sum) / sig[i];
    *chisq += r * r;
  }
}

// Forms V diag(1/w²) Vᵀ from the results of svdfit. A zeroed singular value gets weight 0 instead
// of a division by zero; w = 0.5 gets weight 4.
void svdvar(const DMatrix& v, int ma, const DVector& w, DMatrix& cvm) {
  DVector wti = vector(1, ma);
  for (int i = 1; i <= ma; ++i) wti[i] = w[i] != 0.0 ? 1.0 / (w[i] * w[i]) : 0.0;
  for (int i = 1; i <= ma; ++i) {
    for (int j = 1; j <= i; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= ma; ++k) sum += v[i][k] * v[j][k] * wti[k];
      cvm[j][i] = cvm[i][j] = sum;
    }
  }
}

}  // namespace orv
