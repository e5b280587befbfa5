// Pieces shared by the amphibole and mica models: composition variables that
// are scaled mole fractions of the last end members (r_i = scale_i x_(i+1) +
// offset_i), and the mixing terms of a binary site.
#pragma once

#include <cfloat>
#include <cmath>

namespace orv {

// `con` from end-member moles (inpMask 2) for such variables: r (bit 4),
// x (8), dr/dm (16), d2r/dm2 (32), d3r/dm3 (128), indexed [r][m...], all zero
// when the moles sum to exactly 0; output bits outside these are reported as
// a misuse of `function`, the legal ones still served.
void conScaledMoleFractions(const char* function, int na, const double* scale, const double* offset,
                            int outMask, const double* m, double* r, double* x, double** dm, double*** d2m,
                            double**** d3m);

// One binary site holding a fraction f of its first cation. Both fractions
// enter the logarithms and reciprocals floored at DBL_EPSILON, which keeps
// every term finite at f = 0 and f = 1 (x ln x there is within 1e-14 of 0).
struct BinarySite {
  double p, q;  // floored fractions of the first and second cation
  static double floored(double x) { return x < DBL_EPSILON ? DBL_EPSILON : x; }  // a NaN stays one
  explicit BinarySite(double f) : p(floored(f)), q(floored(1.0 - f)) {}
  double xlnx() const { return p * std::log(p) + q * std::log(q); }
  double dlog() const { return std::log(p) - std::log(q); }       // d xlnx / df
  double inv() const { return 1.0 / p + 1.0 / q; }                 // d2 xlnx / df2
  double inv2() const { return 1.0 / (q * q) - 1.0 / (p * p); }    // d3 xlnx / df3
};

}  // namespace orv
