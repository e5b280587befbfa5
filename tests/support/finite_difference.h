// Central finite differences for checking analytic derivatives.
#pragma once

#include <cmath>
#include <functional>

namespace orv::test {

// Central difference of f at x with a step relative to |x| (absolute near 0).
inline double centralDifference(const std::function<double(double)>& f, double x,
                                double relStep = 1e-5) {
  const double h = relStep * (std::fabs(x) > 1.0 ? std::fabs(x) : 1.0);
  return (f(x + h) - f(x - h)) / (2.0 * h);
}

// Five-point central difference of f at x with the absolute step h.
inline double fivePointDerivative(const std::function<double(double)>& f, double x, double h) {
  return (-f(x + 2.0 * h) + 8.0 * f(x + h) - 8.0 * f(x - h) + f(x - 2.0 * h)) / (12.0 * h);
}

// Relative agreement with an absolute floor for values near zero.
inline bool closeRel(double a, double b, double rel, double absFloor = 1e-12) {
  return std::fabs(a - b) <= rel * std::fmax(std::fabs(a), std::fabs(b)) + absFloor;
}

}  // namespace orv::test
