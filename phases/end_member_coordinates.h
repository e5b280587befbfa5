// Pieces shared by the solution models whose composition variables are
// scaled mole fractions of single end members (r = scale x_member + offset):
// the conversions from end-member moles, the end members' chemical
// potentials from G and its derivatives in r, and the writing of what an
// `act` mask asks for; and the mixing terms of a binary site. At most three
// end members and two variables.
#pragma once

#include <cfloat>
#include <cmath>

namespace orv {

constexpr int kMaxCoordinateMembers = 3;
constexpr int kMaxCoordinateVariables = 2;

struct FractionVariable {
  int member;
  double scale;
  double offset;
};

// `con` from end-member moles m: r (bit 4), x (8), dr/dm (16), d2r/dm2 (32),
// d3r/dm3 (128), indexed [r][m...]. A zero total gives zeros throughout.
void fractionVariablesFromMoles(int na, int nr, const FractionVariable* vars, int outMask,
                                const double* m, double* r, double* x, double** dm, double*** d2m,
                                double**** d3m);

// mu_i = G + sum_j (at[i][j] - r_j) dG/dr_j, the chemical potential of mixing
// of the end member that sits at r = at[i], and a_i = exp(mu_i / R T).
void mixingPotentials(int na, int nr, const double (*at)[kMaxCoordinateVariables], const double* r,
                      double rt, double g, const double* grad, double* mu, double* a);

// da_i/dr_k = a_i / (R T) sum_j (at[i][j] - r_j) d2G/dr_j dr_k.
void activityDerivatives(int na, int nr, const double (*at)[kMaxCoordinateVariables], const double* r,
                         double rt, const double* a,
                         const double (*hess)[kMaxCoordinateVariables],
                         double (*dadr)[kMaxCoordinateVariables]);

// Writes what an `act` mask asks for from the computed values: mask 0 with a
// non-null a gives the activities alone; bit 8 then zeroes every output asked
// for of the end members flagged in `excluded`.
void writeActivities(int mask, int na, int nr, const double* aValue, const double* muValue,
                     const double (*dadrValue)[kMaxCoordinateVariables], const bool* excluded,
                     double* a, double* mu, double** dadr);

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
