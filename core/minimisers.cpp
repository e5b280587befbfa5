// Compact minimisers: success-failure search with parabolic interpolation,
// variable metric, Marquardt least squares and Rayleigh-quotient conjugate
// gradients. Silent; the outcome is the result code.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "core/numerical.h"

namespace orv {

// Four separate minimisers work on the caller's starting point in place and keep nothing between
// calls. Three of them take callbacks that can flag a point as not computable: at the start this
// ends the search with code 1, later it makes the point count as a failed trial. min1d brackets a
// minimum and fits a parabola, vmmin builds an inverse Hessian from gradients, and modmrt damps
// the normal equations. rqmcg works on matrices instead and seeks an eigenvalue. Code 0 means
// convergence; for min1d and rqmcg, *count brings in a limit and returns the work done.
int min1d(double* x, double* step, int* count, double* fmin, double (*f)(int* notcomp, double x), double tol) {
  constexpr double kGrow = 1.5;
  constexpr double kShrink = -0.25;
  const int limit = *count;
  int notcomp = 0;

  double x1 = *x;
  double s1 = f(&notcomp, x1);
  if (notcomp) {
    *count = 0;
    return 1;
  }
  int evaluations = 1;
  bool limitReached = false;
  // Every evaluation after the first counts; the one made with the count
  // already at the limit ends the search.
  auto eval = [&](double xx) {
    int nc = 0;
    double v = f(&nc, xx);
    // A point that cannot be computed gets a very large value, so the search turns away from it as
    // from a bad one.
    if (nc) v = kMin1dBig;
    if (evaluations >= limit) limitReached = true;
    ++evaluations;
    return v;
  };

  double x0, s0, x2 = 0.0, s2 = 0.0;
  do {
    // Each round starts from the best point so far and stores it in *x. The search ends when a
    // whole round moves the best point by no more than tol.
    x0 = x1;
    s0 = s1;
    *x = x0;
    x1 = x0 + *step;
    s1 = eval(x1);
    if (limitReached) break;
    if (s1 < s0) {
      *step *= kGrow;
    } else {
      // Turn back from the worse point with a shorter step.
      *step *= kShrink;
      // After the swap x1 is again the better point. From 0 with step 1, a worse value at 1 makes
      // the step -0.25, and the next point tried is -0.25.
      std::swap(x0, x1);
      std::swap(s0, s1);
    }
    // Keep stepping while the function falls, each step longer.
    for (;;) {
      x2 = x1 + *step;
      s2 = eval(x2);
      // The negated comparison also ends the stepping when s2 is NaN.
      if (limitReached || !(s2 < s1)) break;
      x0 = x1;
      s0 = s1;
      x1 = x2;
      s1 = s2;
      *step *= kGrow;
    }
    if (limitReached) break;

    // Offsets and rises are taken relative to x1, the lowest of the three points. For offsets -1
    // and 1 with rises 1.5 and 0.5, the parabola's minimum comes out at 0.5 * (-1) / (-2) = 0.25.
    const double t0 = x0 - x1;
    const double t2 = *step;
    const double d0 = s0 - s1;
    const double d2 = s2 - s1;
    // Equality means the three points lie on a straight line, which has no minimum; the division
    // is then skipped.
    if (t0 * d2 != t2 * d0) {
      const double t1 = t0 * d2 - t2 * d0;
      *step = 0.5 * (t0 * t0 * d2 - t2 * t2 * d0) / t1;
      const double xi = x1 + *step;
      if (std::fabs(xi - x1) > tol) {
        const double si = eval(xi);
        if (limitReached) break;
        // The interpolated point is only a guess and replaces x1 only if it is really lower.
        if (si < s1) {
          x1 = xi;
          s1 = si;
        }
      }
    }
  } while (std::fabs(*x - x1) > tol);

  *count = evaluations;
  // When the limit is hit, *fmin is not written and *x is the start of the last round.
  if (limitReached) return 2;
  *fmin = s1;
  // Leaves a function with side effects at the returned argument.
  f(&notcomp, *x);
  return 0;
}

// Variable metric search with a backtracking line search. b is updated in place; the result is 0
// on convergence and 1 when the start is not computable, the gradient is unusable or the
// iterations run out.
int vmmin(int n, double* b, double* fmin, double (*f)(int n, double* b, int* notcomp),
          void (*gradient)(int n, double* b, double* g), double tol) {
  constexpr double kStepReduction = 0.2;
  constexpr double kAcceptance = 1.0e-4;
  constexpr int kMaxIterations = 10000;

  int notcomp = 0;
  const double v0 = f(n, b, &notcomp);
  if (notcomp) return 1;

  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> H(nn * nn), c(nn), g(nn), t(nn), X(nn);
  auto Hij = [&](int i, int j) -> double& { return H[static_cast<std::size_t>(i) * nn + static_cast<std::size_t>(j)]; };

  *fmin = v0;
  gradient(n, b, g.data());
  int gradcount = 1;
  int ilast = 1;

  for (int iter = 0; iter < kMaxIterations; ++iter) {
    // ilast holds the gradient count at the last reset. Setting it equal to gradcount is how the
    // code below asks for the matrix to be reset to the identity.
    const bool reset = (ilast == gradcount);
    if (reset) {
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) Hij(i, j) = (i == j) ? 1.0 : 0.0;
    }
    for (int i = 0; i < n; ++i) {
      X[i] = b[i];
      c[i] = g[i];
    }
    double gradproj = 0.0;
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      // The direction is -H g, and gradproj is the slope along it. Only a negative slope leads
      // downhill.
      for (int j = 0; j < n; ++j) s -= Hij(i, j) * g[j];
      t[i] = s;
      gradproj += s * g[i];
    }

    int count = 0;
    if (gradproj < 0.0) {
      double steplength = 1.0;
      bool accepted = false;
      double value = 0.0;
      do {
        count = 0;
        for (int i = 0; i < n; ++i) {
          b[i] = X[i] + steplength * t[i];
          // count is the number of parameters that moved by less than tol. When it reaches n the
          // step has no real effect and is not evaluated.
          if (std::fabs(X[i] - b[i]) < tol) ++count;
        }
        if (count < n) {
          notcomp = 0;
          value = f(n, b, &notcomp);
          // The value must fall by a small share of what the slope predicts. With *fmin = 10,
          // slope -4 and step length 0.2, it must be at most 9.99992. A point that is not
          // computable, or gives NaN, shortens the step.
          accepted = !notcomp && value <= *fmin + kAcceptance * gradproj * steplength;
          if (!accepted) steplength *= kStepReduction;
        }
      } while (count < n && !accepted);

      if (count < n) {
        *fmin = value;
        gradient(n, b, g.data());
        ++gradcount;
        double d1 = 0.0;
        for (int i = 0; i < n; ++i) {
          t[i] *= steplength;
          // c turns from the old gradient into the change of gradient, and t into the step really
          // taken; the update below needs both.
          c[i] = g[i] - c[i];
          d1 += t[i] * c[i];
        }
        // H stays positive definite only if the step and the change of gradient have a positive
        // product. Otherwise the update is skipped and a reset is requested.
        if (d1 > 0.0) {
          double d2 = 0.0;
          for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j) s += Hij(i, j) * c[j];
            // X is free to hold H c here, as the next iteration saves b into it again.
            X[i] = s;
            d2 += c[i] * s;
          }
          d2 = 1.0 + d2 / d1;
          for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) Hij(i, j) -= (t[i] * X[j] + X[i] * t[j] - d2 * t[i] * t[j]) / d1;
        } else {
          ilast = gradcount;
        }
      } else if (ilast < gradcount) {
        // No progress with an updated H is not yet convergence. Clearing count keeps the loop
        // going for one more attempt along the plain negative gradient.
        count = 0;
        ilast = gradcount;
      }
    } else {
      // With H just reset the direction is -g, so a non-descending direction
      // means g is exactly zero (a stationary point: done) or not a number
      // (no progress possible); the next iteration would repeat this one.
      if (reset) {
        for (int i = 0; i < n; ++i)
          if (g[i] != 0.0) return 1;
        return 0;
      }
      count = 0;
      ilast = gradcount;
    }
    if (count == n && ilast == gradcount) return 0;
  }
  return 1;
}

// Marquardt minimisation of a sum of m squared residuals. It returns 0 when a step changes no
// parameter by more than tol, 1 when a residual cannot be computed at the start and 2 when the
// number of trials reaches limit.
int modmrt(int n, int m, double* b, double* fmin, int limit,
           double (*residual)(int i, int n, double* b, int* notcomp), double tol,
           void (*jacobian)(int i, int n, double* b, double* row)) {
  constexpr double kInitialLambda = 1.0e-4;
  constexpr double kIncrease = 10.0;
  constexpr double kDecrease = 0.4;
  constexpr double kPhi = 1.0;

  *fmin = DBL_MAX;
  if (n <= 0) return 0;

  const std::size_t nn = static_cast<std::size_t>(n);
  // For n = 3 the lower triangle takes 6 entries, and element (2, 1) is at index 2 * 3 / 2 + 1 =
  // 4.
  const std::size_t packed = nn * (nn + 1) / 2;
  std::vector<double> A(packed), S(packed), delta(nn), v(nn), X(nn), row(nn);
  std::vector<double> r(static_cast<std::size_t>(m > 0 ? m : 0));
  // Packed lower triangle, row by row: (i, j), j <= i.
  auto at = [](int i, int j) { return static_cast<std::size_t>(i) * (static_cast<std::size_t>(i) + 1) / 2 + j; };

  int notcomp = 0;
  double sum = 0.0;
  for (int i = 0; i < m; ++i) {
    r[i] = residual(i, n, b, &notcomp);
    if (notcomp) return 1;
    sum += r[i] * r[i];
  }
  *fmin = sum;

  double lambda = kInitialLambda;
  int trials = 0;
  for (;;) {  // outer step at an accepted point
    std::fill(S.begin(), S.end(), 0.0);
    std::fill(v.begin(), v.end(), 0.0);
    for (int i = 0; i < m; ++i) {
      jacobian(i, n, b, row.data());
      for (int j = 0; j < n; ++j) {
        // v collects Jᵀr and S the lower half of JᵀJ. Both belong to the accepted point and are
        // reused for every lambda tried there, so a rejected trial may overwrite r.
        v[j] += row[j] * r[i];
        for (int k = 0; k <= j; ++k) S[at(j, k)] += row[j] * row[k];
      }
    }
    // Trials are measured from X, which means that a rejected point left in b does no harm to the
    // next one.
    for (int j = 0; j < n; ++j) X[j] = b[j];

    for (;;) {  // inner step at the same point with a new lambda
      A = S;
      for (int j = 0; j < n; ++j) {
        // The added lambda keeps the diagonal positive even where S has a zero. With S = 2 and
        // lambda = 1e-4 the entry becomes 2.0003.
        A[at(j, j)] = S[at(j, j)] * (1.0 + lambda) + lambda * kPhi;
        delta[j] = -v[j];
      }

      // Cholesky in place, column by column; a non-positive pivot zeroes its
      // column and marks the matrix singular.
      bool singular = false;
      for (int j = 0; j < n; ++j) {
        double d = A[at(j, j)];
        for (int k = 0; k < j; ++k) d -= A[at(j, k)] * A[at(j, k)];
        if (d <= 0.0) {
          singular = true;
          for (int i = j; i < n; ++i) A[at(i, j)] = 0.0;
          continue;
        }
        d = std::sqrt(d);
        A[at(j, j)] = d;
        for (int i = j + 1; i < n; ++i) {
          double s = A[at(i, j)];
          for (int k = 0; k < j; ++k) s -= A[at(i, k)] * A[at(j, k)];
          A[at(i, j)] = s / d;
        }
      }

      bool accepted = false;
      if (!singular) {
        // The factor L is used twice: this pass solves with L from the top, the next with its
        // transpose from the bottom, leaving the step in delta.
        for (int j = 0; j < n; ++j) {
          double s = delta[j];
          for (int k = 0; k < j; ++k) s -= A[at(j, k)] * delta[k];
          delta[j] = A[at(j, j)] == 0.0 ? 0.0 : s / A[at(j, j)];
        }
        for (int j = n - 1; j >= 0; --j) {
          double s = delta[j];
          for (int k = j + 1; k < n; ++k) s -= A[at(k, j)] * delta[k];
          delta[j] = A[at(j, j)] == 0.0 ? 0.0 : s / A[at(j, j)];
        }
        int count = 0;
        for (int j = 0; j < n; ++j) {
          b[j] = X[j] + delta[j];
          if (std::fabs(b[j] - X[j]) <= tol) ++count;
        }
        if (count == n) return 0;

        // A limit of 0 or less still stops at the first trial.
        if (++trials >= limit) return 2;
        bool computable = true;
        double p = 0.0;
        for (int i = 0; i < m; ++i) {
          notcomp = 0;
          r[i] = residual(i, n, b, &notcomp);
          // A trial with a residual that cannot be computed is treated like a worse one: lambda
          // grows and the step is shortened.
          if (notcomp) {
            computable = false;
            break;
          }
          p += r[i] * r[i];
        }
        if (computable && p < *fmin) {
          *fmin = p;
          lambda *= kDecrease;
          accepted = true;
        }
      }
      if (accepted) break;
      lambda *= kIncrease;
      // Repeated successes can shrink lambda so far that a factor of 10 has no effect, so it
      // restarts from DBL_EPSILON.
      if (lambda < DBL_EPSILON * DBL_EPSILON) lambda = DBL_EPSILON;
    }
  }
}

// Minimises xᵀAx / xᵀBx by conjugate gradients and overwrites x with the vector found. *count is a
// limit on entry and the number of product pairs used on return. Codes 2 and 3 mean that xᵀBx is
// too small or that no real step length exists; both leave x without the final scaling.
int rqmcg(int n, double* const* A, double* const* B, double* x, int* count, double* eigenvalue) {
  const double tol = static_cast<double>(n) * static_cast<double>(n) * DBL_EPSILON;
  constexpr double kNoChange = 10.0 * DBL_EPSILON;

  const int limit = *count;
  *count = 0;
  if (limit < 0) return 1;
  // Quotient at the start of the previous cycle. The large first value lets the first cycle
  // through; later a cycle that brings no decrease ends the search.
  double pa = DBL_MAX;

  const std::size_t nn = static_cast<std::size_t>(n > 0 ? n : 0);
  std::vector<double> u(nn), w(nn), g(nn), t(nn), y(nn), z(nn);
  auto product = [&](double* const* M, const double* in, std::vector<double>& out) {
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      for (int j = 0; j < n; ++j) s += M[i][j] * in[j];
      out[i] = s;
    }
  };
  auto dot = [&](const double* p, const double* q) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += p[i] * q[i];
    return s;
  };

  bool converged = false;
  // The limit is tested only between cycles, and one cycle can add up to n + 1, so *count may end
  // above it.
  while (*count <= limit && !converged) {
    product(A, x, u);
    product(B, x, w);
    ++*count;
    double xax = dot(x, u.data());
    double xbx = dot(x, w.data());
    if (xbx <= tol) return 2;
    double rq = xax / xbx;
    *eigenvalue = rq;

    if (rq >= pa) {
      converged = true;
    } else {
      pa = rq;
      double gg = 0.0;
      for (int i = 0; i < n; ++i) {
        // Gradient of the quotient. It vanishes when Ax = rq Bx, that is, at an eigenvector.
        g[i] = 2.0 * (u[i] - rq * w[i]) / xbx;
        gg += g[i] * g[i];
      }
      if (gg <= tol) {
        converged = true;
      } else {
        for (int i = 0; i < n; ++i) t[i] = -g[i];
        for (int step = 1; step <= n; ++step) {
          product(A, t.data(), y);
          product(B, t.data(), z);
          ++*count;
          const double xat = dot(x, y.data());
          const double tat = dot(t.data(), y.data());
          double xbt = dot(x, z.data());
          const double tbt = dot(t.data(), z.data());
          // Setting the derivative of the quotient along t to zero gives U st² + V st + W = 0; the
          // cubic terms cancel.
          const double U = tat * xbt - xat * tbt;
          const double V = tat * xbx - xax * tbt;
          const double W = xat * xbx - xax * xbt;
          const double D = V * V - 4.0 * U * W;
          if (D < 0.0) return 3;
          const double sd = std::sqrt(D);
          // Both forms give the same root, chosen by the sign of V so that no two near-equal
          // numbers are subtracted. For U = 1, V = 3, W = 2 the first form gives -4 / 4 = -1. It
          // also works when U is zero.
          const double st = V > 0.0 ? -2.0 * W / (V + sd) : (sd - V) / (2.0 * U);
          int unchanged = 0;
          for (int i = 0; i < n; ++i) {
            // u and w follow x by the same step, so they remain Ax and Bx without another product.
            u[i] += st * y[i];
            w[i] += st * z[i];
            const double xn = x[i] + st * t[i];
            if (std::fabs(xn - x[i]) < kNoChange) ++unchanged;
            x[i] = xn;
          }
          xax = dot(x, u.data());
          xbx = dot(x, w.data());
          if (xbx <= tol) return 2;
          const double pn = xax / xbx;
          if (unchanged == n || pn >= rq) {
            // The first step of a cycle goes along the negative gradient. If even that brings no
            // decrease, the search is done; a failure at a later step only starts a new cycle.
            if (step == 1) converged = true;
            break;
          }
          rq = pn;
          *eigenvalue = pn;
          gg = 0.0;
          for (int i = 0; i < n; ++i) {
            g[i] = 2.0 * (u[i] - pn * w[i]) / xbx;
            gg += g[i] * g[i];
          }
          if (gg <= tol) break;
          xbt = dot(x, z.data());
          double num = 0.0, den = 0.0;
          for (int i = 0; i < n; ++i) {
            const double r = y[i] - pn * z[i];
            num += g[i] * (r - g[i] * xbt);
            den += t[i] * r;
          }
          // beta mixes the old direction into the new one so that it is conjugate to the last; the
          // next direction is beta t - g.
          const double beta = num / den;
          for (int i = 0; i < n; ++i) t[i] = beta * t[i] - g[i];
        }
      }
    }
    // Scaling x leaves the quotient unchanged and keeps its length from drifting between cycles.
    const double norm = std::sqrt(dot(x, x));
    if (norm > 0.0)
      for (int i = 0; i < n; ++i) x[i] /= norm;
  }
  // The limit takes precedence: a search that converges after exceeding it still returns 1.
  return *count > limit ? 1 : 0;
}

const char* nash_ver() { return "orventalis core nash 2.3.1"; }

}  // namespace orv
