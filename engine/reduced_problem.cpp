#include "engine/reduced_problem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/numerical.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/absolute_curvature.h"
#include "engine/line_search.h"

namespace orv {

ProjectedProblem problem;

// The n x n matrix of a reduced solve, kept from one iteration to the next.
static RowMatrix& reducedMatrix(int n) {
  problem.reduced.reshape(n, n);
  return problem.reduced;
}

// Solves the scaled reduced matrix for the right-hand side in column 0 of the
// n rows b, in place: the minimum-length solution, whose pseudo-rank is
// returned (the residual norm in *rn).
static int solveReducedMatrix(int n, double* const* b, double* rn) {
  problem.hftiH.resize(static_cast<std::size_t>(n));
  problem.hftiG.resize(static_cast<std::size_t>(n));
  problem.hftiPivots.resize(static_cast<std::size_t>(n));
  int k = 0;
  hfti(problem.reduced.ptrs(), n, n, b, 1, &k, 10.0 * DBL_EPSILON, rn, problem.hftiH.data(), problem.hftiG.data(),
       problem.hftiPivots.data());
  return k;
}

// The reduced problem again, scaled by the square roots of its diagonal. An
// amount at the rounding of its phase has a Hessian entry (R T / n) so many
// orders above the rest that, under the uniform scaling, the pseudo-rank test
// of `hfti` keeps only its direction and the minimisation stalls; the
// symmetric scaling keeps the solution of a regular problem and makes the
// rank test relative to each direction. Returns the pseudo-rank; the solution replaces the reduced
// right-hand side `rhs` in `bMatrix`.
int solveDiagonallyScaled(int n, const std::vector<double>& rhs, double& rn) {
  const int m = problem.conRows;
  double u = DBL_MIN;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) u = std::max(u, std::fabs(problem.eMatrix[m + i][m + j]));
  std::vector<double> d(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = std::fabs(problem.eMatrix[m + i][m + i]);
    d[static_cast<std::size_t>(i)] = 1.0 / std::sqrt(a > 0.0 ? a : u);
  }
  RowMatrix& A = reducedMatrix(n);
  for (int i = 0; i < n; ++i) {
    const double di = d[static_cast<std::size_t>(i)];
    for (int j = 0; j < n; ++j) A[i][j] = problem.eMatrix[m + i][m + j] * di * d[static_cast<std::size_t>(j)];
    problem.bMatrix[m + i][0] = rhs[static_cast<std::size_t>(i)] * di;
  }
  const int k = solveReducedMatrix(n, problem.bMatrix.ptrs() + m, &rn);
  for (int i = 0; i < n; ++i) problem.bMatrix[m + i][0] *= d[static_cast<std::size_t>(i)];
  return k;
}

// The amounts the engine varies, in the order of its variables (a closed
// system's: no temperature or pressure), with their steps; an end member
// carries its phase's amount and step too.
namespace {
struct VariableRef {
  double* amount;
  double* step;
  double* phaseAmount = nullptr;
  double* phaseStep = nullptr;
  int phase = 0;  // one number per liquid and per solid instance
};
}  // namespace
static std::vector<VariableRef> amountVariables(TovrinState& st, bool liquidPresent) {
  std::vector<VariableRef> vars;
  int phase = 0;
  if (liquidPresent)
    for (int l = 0; l < st.nLiquids; ++l, ++phase)
      for (int j = 0; j < nlc; ++j)
        if (st.liquidComp[l][j] != 0.0) vars.push_back({&st.liquidComp[l][j], &st.liquidStep[l][j], nullptr, nullptr, phase});
  for (int i = 0; i < npc; ++i) {
    if (solids[i].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(i)] <= 0) continue;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(i)]; ++s, ++phase) {
      if (solids[i].na == 1) {
        if (s == 0) vars.push_back({&st.solidComp[i][s], &st.solidStep[i][s], nullptr, nullptr, phase});
        continue;
      }
      for (int e = 0; e < solids[i].na; ++e)
        if (st.solidComp[i + 1 + e][s] != 0.0)
          vars.push_back({&st.solidComp[i + 1 + e][s], &st.solidStep[i + 1 + e][s], &st.solidComp[i][s], &st.solidStep[i][s], phase});
    }
  }
  return vars;
}

// A closed system's step leads to the amounts that meet the bulk, so that its
// length scales whatever rounding left unmet along with the descent: a length
// of -2 triples it, and the potential, which does not see the bulk, rewards
// the excess. The part of the step that meets the bulk is therefore taken
// whole before the search, which then scales the descent alone.
void meetTheBulk(bool liquidPresent) {
  TovrinState& st = *tovrinState;
  const int m = problem.conRows, n = problem.conCols;
  std::vector<VariableRef> vars = amountVariables(st, liquidPresent);
  if (m == 0 || static_cast<int>(vars.size()) != n) return;
  RowMatrix x(n, 1), p(n, 1);
  for (int k = 0; k < n; ++k) x[k][0] = *vars[static_cast<std::size_t>(k)].amount;
  for (int i = 0; i < m; ++i)
    householderRowCol(2, i, i + 1, n - 1, problem.cMatrix.ptrs(), i, &problem.hVector[static_cast<std::size_t>(i)], x.ptrs(), 0, 0);
  for (int i = 0; i < n; ++i) p[i][0] = i < m ? problem.yVector[static_cast<std::size_t>(i)] - x[i][0] : 0.0;
  for (int i = m - 1; i >= 0; --i)
    householderRowCol(2, i, i + 1, n - 1, problem.cMatrix.ptrs(), i, &problem.hVector[static_cast<std::size_t>(i)], p.ptrs(), 0, 0);
  for (int k = 0; k < n; ++k)
    if (!(*vars[static_cast<std::size_t>(k)].amount + p[k][0] > 0.0)) return;
  for (int k = 0; k < n; ++k) {
    const VariableRef& v = vars[static_cast<std::size_t>(k)];
    *v.amount += p[k][0];
    *v.step -= p[k][0];
    if (v.phaseAmount) {
      *v.phaseAmount += p[k][0];
      *v.phaseStep -= p[k][0];
    }
  }
}

// A reduced Hessian of lower rank has directions without curvature. Where
// the assemblage holds more phases than the phase rule admits at this T and
// P (a third phase of a binary away from its eutectic), one of them moves
// the amounts of the phases in proportion, each at its own composition, with
// the bulk kept: the potential is linear along it, and the minimum lies where
// a phase is used up. The minimum-length solution for a closed system's new
// amounts would instead move them along that direction toward zero, uphill
// as often as not, and a Newton step has no length along it. The step is
// then the Newton change where there is curvature; once that has converged
// (the compositions it settles decide which way the potential falls), the
// descent along the linear direction, as far as the first amount it empties,
// which stage 10 then removes. A null direction of any other kind (the rank
// test swamped by an amount at rounding) keeps the solution found.
constexpr double kEmptiedKeeps = 1e-12;  // of an amount the descent empties: rounding, to be removed
constexpr double kProportional = 1e-6;   // a phase's share of the direction off its composition
// A descent that lowers the potential by less than this share of it is the
// rounding of an assemblage at its invariant point.
constexpr double kLinearDescent = 1e-12;

// The reduced problem (rows and columns conRows on of eMatrix) solved for the
// right-hand side in column 0 of the n rows b, in place: the minimum-length
// solution of pseudo-rank k, which is returned. Scaled by the largest entry
// of both, which leaves the solution unchanged and makes the rank test of
// `hfti`, which compares magnitudes with an absolute value, relative to it.
int solveReducedUniformly(int n, double* const* b) {
  const int m = problem.conRows;
  double u = DBL_MIN;
  for (int i = 0; i < n; ++i) {
    u = std::max(u, std::fabs(b[i][0]));
    for (int j = 0; j < n; ++j) u = std::max(u, std::fabs(problem.eMatrix[m + i][m + j]));
  }
  RowMatrix& A = reducedMatrix(n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) A[i][j] = problem.eMatrix[m + i][m + j] / u;
    b[i][0] /= u;
  }
  double rn = 0.0;
  return solveReducedMatrix(n, b, &rn);
}

// The reduced vector v (rows conRows on, after the constraint part c) in the
// variables' order.
static std::vector<double> toVariables(const std::vector<double>& c, const std::vector<double>& v) {
  const int m = problem.conRows, N = problem.conCols;
  RowMatrix x(N, 1);
  for (int i = 0; i < m; ++i) x[i][0] = c[static_cast<std::size_t>(i)];
  for (int i = m; i < N; ++i) x[i][0] = v[static_cast<std::size_t>(i - m)];
  for (int i = m - 1; i >= 0; --i)
    householderRowCol(2, i, i + 1, N - 1, problem.cMatrix.ptrs(), i, &problem.hVector[static_cast<std::size_t>(i)], x.ptrs(), 0, 0);
  std::vector<double> out(static_cast<std::size_t>(N));
  for (int i = 0; i < N; ++i) out[static_cast<std::size_t>(i)] = x[i][0];
  return out;
}

// Replaces the reduced solution in bMatrix (rows conRows on) when the
// reduced problem of n free directions, right-hand side rhs, has a linear
// direction of phase proportions.
void followPhaseProportions(int n, const std::vector<double>& rhs, bool liquidPresent) {
  TovrinState& st = *tovrinState;
  const ConstraintMode md = constraintMode(st);
  const int m = problem.conRows, N = problem.conCols;
  const std::vector<VariableRef> vars = amountVariables(st, liquidPresent);
  const int nAmounts = static_cast<int>(vars.size());
  if (nAmounts != N - ((md.tFree || md.pFree) ? 1 : 0)) return;
  auto E = [&](int i, int j) { return problem.eMatrix[m + i][m + j]; };
  auto U = [](int i) { return static_cast<std::size_t>(i); };

  // The right-hand side of the change; a closed system's is that of its new amounts.
  std::vector<double> r = rhs, z(U(n), 0.0), c(U(m));
  for (int i = 0; i < m; ++i) c[U(i)] = problem.yVector[U(i)];
  if (!md.open) {
    RowMatrix x(N, 1);
    for (int k = 0; k < N; ++k) x[k][0] = *vars[U(k)].amount;
    for (int i = 0; i < m; ++i)
      householderRowCol(2, i, i + 1, N - 1, problem.cMatrix.ptrs(), i, &problem.hVector[U(i)], x.ptrs(), 0, 0);
    for (int i = 0; i < m; ++i) c[U(i)] -= x[i][0];
    for (int i = 0; i < n; ++i) z[U(i)] = x[m + i][0];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) r[U(i)] -= E(i, j) * z[U(j)];
  }
  RowMatrix change(n, 1);
  for (int i = 0; i < n; ++i) change[i][0] = r[U(i)];
  if (solveReducedUniformly(n, change.ptrs()) == n) return;
  std::vector<double> s(U(n));
  for (int i = 0; i < n; ++i) s[U(i)] = change[i][0];

  // What the Newton change leaves of the gradient lies along the directions
  // without curvature: the descent there.
  std::vector<double> d(U(n));
  double dd = 0.0, dEd = 0.0;
  for (int i = 0; i < n; ++i) {
    double v = r[U(i)];
    for (int j = 0; j < n; ++j) v -= E(i, j) * s[U(j)];
    d[U(i)] = v;
    dd += v * v;
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) dEd += d[U(i)] * E(i, j) * d[U(j)];
  const std::vector<double> S = toVariables(c, s), D = toVariables(std::vector<double>(U(m), 0.0), d);

  // Each phase's share of the descent must lie along its own composition.
  int phases = 0;
  for (const VariableRef& v : vars) phases = std::max(phases, v.phase + 1);
  std::vector<double> aa(U(phases), 0.0), ad(U(phases), 0.0), dd2(U(phases), 0.0);
  double step2 = 0.0, point2 = 0.0;
  for (int k = 0; k < nAmounts; ++k) {
    const std::size_t p = U(vars[U(k)].phase);
    const double a = *vars[U(k)].amount, b = D[U(k)];
    aa[p] += a * a;
    ad[p] += a * b;
    dd2[p] += b * b;
    step2 += S[U(k)] * S[U(k)];
    point2 += (a + S[U(k)]) * (a + S[U(k)]);
  }
  bool proportional = dd > 0.0;
  for (int p = 0; p < phases && proportional; ++p)
    if (dd2[U(p)] > 0.0) proportional = dd2[U(p)] - ad[U(p)] * ad[U(p)] / aa[U(p)] <= kProportional * kProportional * dd2[U(p)];
  if (!proportional) return;

  double t = 0.0;
  if (step2 < kAcceptTol * kAcceptTol * point2) {
    // The Newton change is rounding by now: the descent alone, as far as the
    // first amount it empties (a liquid component, a pure phase, or the
    // total of a solution's instance), which each amount of that phase then
    // reaches together.
    std::vector<double> total(U(phases), 0.0), shrink(U(phases), 0.0);
    t = HUGE_VAL;
    for (int k = 0; k < nAmounts; ++k) {
      const VariableRef& v = vars[U(k)];
      const double a = *v.amount, b = D[U(k)];
      if (v.phaseAmount != nullptr) {
        total[U(v.phase)] += a;
        shrink[U(v.phase)] += b;
      } else if (b < 0.0) {
        t = std::min(t, a / -b);
      }
    }
    for (int p = 0; p < phases; ++p)
      if (shrink[U(p)] < 0.0) t = std::min(t, total[U(p)] / -shrink[U(p)]);
    if (t < HUGE_VAL) t *= 1.0 - kEmptiedKeeps;
    if (dEd > 0.0) t = std::min(t, dd / dEd);
    const double descent = t < HUGE_VAL ? t * dd - 0.5 * t * t * std::max(dEd, 0.0) : 0.0;
    int flag = 0;
    const double g = linearSearch(&flag, 0.0);
    if (flag != 0 || !(descent > kLinearDescent * std::fabs(g)) || !(t > 0.0)) t = 0.0;
    if (t > 0.0) std::fill(s.begin(), s.end(), 0.0);
  }
  for (int i = 0; i < n; ++i) problem.bMatrix[m + i][0] = z[U(i)] + s[U(i)] + t * d[U(i)];
}

// The Newton step of a reduced Hessian that is not positive definite leads
// toward the saddle. A solid just added can unlock a direction along which a
// solution present lies inside its spinodal (the pyroxenes of a basalt's
// norm along their titanium member, once a titanium phase comes in): the
// step then climbs along it and empties the trace just added, step after
// step, and the saturation test adds it again, until the run outlasts its
// budget. A step s with E s = r, r the descent, meets r.s <= 0 only then; in
// the minimisation that follows the addition of a solid, below the solidus,
// it is taken again with the magnitudes of the curvatures, so that it
// descends along every direction. So it is, with or without a liquid, after a
// step the search could not move along (or moved along by a vanishing share,
// the potential unchanged), where the Newton step climbs: the minimisation
// would stall there until its iterations run out (the hydrous basalt from its
// liquid in mode 2, with 0.8 g of liquid and a trace of melilite, at 48 J
// above the state its norm start reaches; the example basalt on FMQ from its
// liquid at 1020 C, its 0.45 g of phosphate liquid stalled three times over
// and the run failed). Elsewhere the
// Newton step is kept: there (a liquid far below its solidus, a norm's first
// minimisation) the descent led runs to states they did not recover from.
void descendWhereTheCurvatureIsNegative(int n, const std::vector<double>& rhs, bool liquidPresent) {
  TovrinState& st = *tovrinState;
  const int m = problem.conRows, N = problem.conCols;
  auto U = [](int i) { return static_cast<std::size_t>(i); };
  // The descent and the change; a closed system's solution is its new amounts.
  std::vector<double> r = rhs, z(U(n), 0.0);
  if (!constraintMode(st).open) {
    const std::vector<VariableRef> vars = amountVariables(st, liquidPresent);
    if (static_cast<int>(vars.size()) != N) return;
    RowMatrix x(N, 1);
    for (int k = 0; k < N; ++k) x[k][0] = *vars[U(k)].amount;
    for (int i = 0; i < m; ++i)
      householderRowCol(2, i, i + 1, N - 1, problem.cMatrix.ptrs(), i, &problem.hVector[U(i)], x.ptrs(), 0, 0);
    for (int i = 0; i < n; ++i) z[U(i)] = x[m + i][0];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) r[U(i)] -= problem.eMatrix[m + i][m + j] * z[U(j)];
  }
  double rs = 0.0, rr = 0.0;
  for (int i = 0; i < n; ++i) {
    rs += r[U(i)] * (problem.bMatrix[m + i][0] - z[U(i)]);
    rr += r[U(i)] * r[U(i)];
  }
  if (rs > 0.0 || !(rr > 0.0)) return;
  std::vector<double> e(U(n) * U(n)), s(U(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) e[U(i * n + j)] = problem.eMatrix[m + i][m + j];
  if (!stepAlongAbsoluteCurvatures(n, e.data(), r.data(), kAcceptTol, s.data())) return;
  std::fprintf(stderr, "...-->The reduced Hessian is not positive definite: the step descends along its negative curvature.\n");
  for (int i = 0; i < n; ++i) problem.bMatrix[m + i][0] = z[U(i)] + s[U(i)];
}

}  // namespace orv
