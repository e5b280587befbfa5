// The step of a quadratic model whose Hessian is not positive definite taken
// with the magnitudes of its curvatures: along each eigenvector of the
// Hessian, the descent's component divided by the magnitude of the curvature
// there. It is the Newton step where the Hessian is positive definite, and
// elsewhere descends along every direction, by the length the curvature's
// magnitude gives, where the Newton step would climb along a negative one.
#pragma once

namespace orv {

// s = sum_k v_k (v_k . r) / max(|lambda_k|, floor * max_k |lambda_k|) for the
// symmetric n x n row-major matrix e with eigenpairs (lambda_k, v_k); floor
// keeps a direction without curvature from an unbounded length. False, with s
// untouched, when the eigenpairs cannot be found or e is zero.
bool stepAlongAbsoluteCurvatures(int n, const double* e, const double* r, double floor, double* s);

}  // namespace orv
