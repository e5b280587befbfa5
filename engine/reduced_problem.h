// The reduced problem of a quadratic iteration: the Hessian and gradient of
// the system's potential projected onto the null space of the constraint
// rows, solved for the step, and the steps taken where its solution alone
// would lead astray (a direction without curvature, a negative curvature, a
// closed system's drift off its bulk).
#pragma once

#include <vector>

#include "engine/engine_state.h"

namespace orv {

// Acceptance of an iterate: the step's norm against the point's.
inline constexpr double kAcceptTol = 1.4901161193847656e-8;  // 2^-26

// The constraint rows (rebuilt whenever the assemblage changes, and every
// iteration of an open system) and the projected problem (every iteration).
struct ProjectedProblem {
  int conRows = 0, conCols = 0;
  RowMatrix cMatrix, eMatrix, bMatrix;
  std::vector<double> hVector, dVector, yVector;
  std::vector<double> rhs;  // the reduced right-hand side before it is solved
  // Work storage of the reduced solve, kept from one iteration to the next.
  RowMatrix reduced;
  std::vector<double> hftiH, hftiG;
  std::vector<int> hftiPivots;
};
extern ProjectedProblem problem;

// The reduced problem (rows and columns conRows on of eMatrix) solved for the
// right-hand side in column 0 of the n rows b, in place: the minimum-length
// solution, whose pseudo-rank is returned. Scaled by the largest entry of
// both, which leaves the solution unchanged and makes the rank test
// relative to it.
int solveReducedUniformly(int n, double* const* b);
// The same scaled by the square roots of its diagonal, the solution in
// bMatrix (rows conRows on); rn its residual norm. Returns the pseudo-rank.
int solveDiagonallyScaled(int n, const std::vector<double>& rhs, double& rn);
// Replaces the reduced solution in bMatrix when the reduced problem of n free
// directions, right-hand side rhs, has a linear direction of phase
// proportions.
void followPhaseProportions(int n, const std::vector<double>& rhs, bool liquidPresent);
// Takes the step again along the magnitudes of the curvatures where the
// Newton step climbs.
void descendWhereTheCurvatureIsNegative(int n, const std::vector<double>& rhs, bool liquidPresent);
// A closed system's step: the part that meets the bulk taken whole before the search.
void meetTheBulk(bool liquidPresent);

}  // namespace orv
