// Safeguarded one-variable ordering solve: brackets, Newton with bisection,
// and the comparison of the two minima a non-convex G can have.
#include "phases/common/ordered_model.h"

#include <algorithm>
#include <limits>

namespace orv {

namespace {

constexpr int kMaxSteps = 200;
constexpr double kStepTolerance = 10.0 * DBL_EPSILON;

// Root of an increasing function f on [lo, hi] by Newton steps kept inside a
// shrinking bracket, bisecting whenever a step leaves it or does not halve
// |f| fast enough. fLo < 0 < fHi are the signs at the ends (values need not be
// finite). Adds its steps to *steps.
template <class F, class D>
double bracketedRoot(F f, D df, double lo, double hi, double start, int* steps, bool* converged) {
  double x = std::clamp(start, lo, hi);
  if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
  double lastStep = hi - lo;
  for (int i = 0; i < kMaxSteps; ++i) {
    ++*steps;
    const double fx = f(x);
    if (fx == 0.0) return x;
    if (fx < 0.0) lo = x;
    else hi = x;
    const double tolerance = kStepTolerance * std::max(1.0, std::fabs(x));
    const double slope = df(x);
    double next = 0.5 * (lo + hi);
    if (slope > 0.0) {
      const double newton = -fx / slope;
      // A step below the tolerance ends the search: the bracket may still be
      // wide on the side Newton never came from.
      if (!(std::fabs(newton) > tolerance)) return std::clamp(x + newton, lo, hi);
      if (x + newton > lo && x + newton < hi && std::fabs(2.0 * newton) <= std::fabs(lastStep))
        next = x + newton;
    }
    lastStep = next - x;
    x = next;
    if (!(std::fabs(lastStep) > tolerance) || !(hi - lo > tolerance)) return x;
  }
  *converged = false;
  return x;
}

}  // namespace

void OrderingLine::interval(double* lo, double* hi) const {
  *lo = -std::numeric_limits<double>::infinity();
  *hi = std::numeric_limits<double>::infinity();
  for (int k = 0; k < n; ++k) {
    if (d[k] > 0.0) *lo = std::max(*lo, -a[k] / d[k]);
    if (d[k] < 0.0) *hi = std::min(*hi, -a[k] / d[k]);
  }
}

double OrderingLine::gibbs(double s) const {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    const double f = fraction(k, s);
    sum += m[k] * f * std::log(f);
  }
  return p1 * s + p2 * s * s + rt * sum;
}

double OrderingLine::gradient(double s) const {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += m[k] * d[k] * (std::log(fraction(k, s)) + 1.0);
  return p1 + 2.0 * p2 * s + rt * sum;
}

double OrderingLine::curvature(double s) const {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += m[k] * d[k] * d[k] / fraction(k, s);
  return 2.0 * p2 + rt * sum;
}

double OrderingLine::curvatureSlope(double s) const {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    const double f = fraction(k, s);
    sum -= m[k] * d[k] * d[k] * d[k] / (f * f);
  }
  return rt * sum;
}

LineSolve minimiseOrderingLine(const OrderingLine& line, double lo, double hi, double start,
                               double edge) {
  LineSolve out;
  if (!(hi - lo > edge)) {
    out.s = std::clamp(start, std::min(lo, hi), std::max(lo, hi));
    if (std::isnan(out.s)) out.s = start;
    return out;
  }
  auto g = [&](double s) { return line.gradient(s); };
  auto h = [&](double s) { return line.curvature(s); };
  auto hp = [&](double s) { return line.curvatureSlope(s); };
  // sum m d^2 / f >= (sum m |d|)^2 / sum m f, and sum m f does not depend on s
  // when the fractions of each site keep their sum: a cheap proof of convexity.
  double sumMd = 0.0, sumAbs = 0.0, sumMf = 0.0;
  for (int k = 0; k < line.n; ++k) {
    sumMd += line.m[k] * line.d[k];
    sumAbs += line.m[k] * std::fabs(line.d[k]);
    sumMf += line.m[k] * line.a[k];
  }
  bool convexEverywhere = line.p2 >= 0.0 ||
                          (std::fabs(sumMd) <= 1e-12 * sumAbs && sumMf > 0.0 &&
                           2.0 * line.p2 + line.rt * sumAbs * sumAbs / sumMf >= 0.0);
  double a = lo, b = hi, sMin = 0.5 * (lo + hi);
  if (!convexEverywhere) {
    // The curvature is convex: its minimum is the root of its (increasing)
    // slope, whose own slope is 2 R T sum m d^4 / f^3 > 0.
    auto hpp = [&](double s) {
      double sum = 0.0;
      for (int k = 0; k < line.n; ++k) {
        const double f = line.fraction(k, s);
        const double d2 = line.d[k] * line.d[k];
        sum += 2.0 * line.m[k] * d2 * d2 / (f * f * f);
      }
      return line.rt * sum;
    };
    sMin = bracketedRoot(hp, hpp, lo, hi, start, &out.iterations, &out.converged);
    convexEverywhere = h(sMin) >= 0.0;
    if (!convexEverywhere) {
      // h < 0 on (a, b): G rises to a maximum there, with a minimum on each side.
      auto minusH = [&](double s) { return -h(s); };
      auto minusHp = [&](double s) { return -hp(s); };
      a = bracketedRoot(minusH, minusHp, lo, sMin, 0.5 * (lo + sMin), &out.iterations, &out.converged);
      b = bracketedRoot(h, hp, sMin, hi, 0.5 * (sMin + hi), &out.iterations, &out.converged);
    }
  }
  if (convexEverywhere) {
    out.s = bracketedRoot(g, h, lo, hi, start, &out.iterations, &out.converged);
    return out;
  }
  double best = std::numeric_limits<double>::quiet_NaN();
  if (g(a) > 0.0) best = bracketedRoot(g, h, lo, a, std::min(start, a), &out.iterations, &out.converged);
  if (g(b) < 0.0) {
    const double right = bracketedRoot(g, h, b, hi, std::max(start, b), &out.iterations, &out.converged);
    if (std::isnan(best) || line.gibbs(right) < line.gibbs(best)) best = right;
  }
  out.s = std::isnan(best) ? sMin : best;
  return out;
}

}  // namespace orv
