#include "engine/saturation_state.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/numerical.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/phase_addition.h"
#include "engine/saturation_screen.h"
#include "liquid/liquid.h"

namespace orv {

const char* evaluate_saturation_ver() { return "evaluate_saturation 1.0"; }
const char* est_saturation_state_ver() { return "est_saturation_state 1.0"; }
const char* est_satState_revised_ver() { return "2024-06-01"; }

bool phaseModelAvailable(int phaseRow) {
  const SolidTableEntry& e = solids[phaseRow];
  if (e.type != ROW_PHASE) return false;
  if (e.na <= 1) return true;
  const SolidPhaseOps& o = e.ops;
  return o.test && o.con && o.act && o.gmix && o.hmix && o.smix && o.cpmix && o.vmix && o.disp;
}

int phaseNumberOf(int phaseRow) {
  int n = 0;
  for (int k = 0; k < phaseRow; ++k)
    if (solids[k].type == ROW_PHASE) ++n;
  return n;
}

bool phaseUsable(const int* solidsAllowed, int phaseRow) {
  return solidsAllowed[phaseNumberOf(phaseRow)] != 0 && phaseModelAvailable(phaseRow);
}

void announceMissingPhaseModels() {
  static bool said = false;
  if (said) return;
  said = true;
  std::string list;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && !phaseModelAvailable(k)) list += (list.empty() ? "" : ", ") + std::string(solids[k].label);
  if (!list.empty()) std::printf("...Phases without a model in this build, left out of every calculation: %s.\n", list.c_str());
}

namespace {

constexpr double kEps = DBL_EPSILON;
constexpr double kTiny = 10.0 * DBL_EPSILON;
constexpr double kSqrtTol = 1.4901161193847656e-8;  // 2^-26

// ---------------------------------------------------------------------------
// Operations of the phase under estimation: a solid row's or the liquid's.
struct Ops {
  int row = -1;  // -1: liquid
  int na = 0, nr = 0;
  void mToR(double t, double p, double* m, double* r) const {
    if (row < 0)
      conLiq(2, 4, t, p, nullptr, m, r, nullptr, nullptr, nullptr, nullptr);
    else
      solids[row].ops.con(2, 4, t, p, nullptr, m, r, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void rToX(double t, double p, double* r, double* x) const {
    if (row < 0)
      conLiq(4, 8, t, p, nullptr, nullptr, r, x, nullptr, nullptr, nullptr);
    else
      solids[row].ops.con(4, 8, t, p, nullptr, nullptr, r, x, nullptr, nullptr, nullptr, nullptr);
  }
  // dx/dr, na rows of nr. The liquid's is constant: x_0 = 1 - sum r, x_k = r_(k-1).
  void dxdr(double t, double p, double* r, double** d) const {
    if (row < 0) {
      for (int i = 0; i < na; ++i)
        for (int k = 0; k < nr; ++k) d[i][k] = i == 0 ? -1.0 : (k == i - 1 ? 1.0 : 0.0);
    } else {
      solids[row].ops.con(4, 64, t, p, nullptr, nullptr, r, nullptr, nullptr, nullptr, d, nullptr);
    }
  }
  bool admissible(double t, double p, double* r) const {
    if (row < 0) return testLiq(16, t, p, 0, 0, nullptr, nullptr, r, nullptr) != 0;
    return solids[row].ops.test(16, t, p, 0, 0, nullptr, nullptr, r, nullptr) != 0;
  }
  void act(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) const {
    if (row < 0)
      actLiq(mask, t, p, r, a, mu, dadr, nullptr);
    else
      solids[row].ops.act(mask, t, p, r, a, mu, dadr);
  }
  void gmix(int mask, double t, double p, double* r, double* g, double** d2g) const {
    if (row < 0)
      gmixLiq(mask, t, p, r, g, nullptr, d2g, nullptr);
    else
      solids[row].ops.gmix(mask, t, p, r, g, nullptr, d2g, nullptr);
  }
};

// The operations of phase row `index` (-1: the liquid) at (t, p); false when
// the conditions are unusable or the row has no model of na = nr + 1.
bool opsAt(double t, double p, int index, Ops* ops) {
  if (!(t > 0.0) || p < 0.0 || index < -1 || index >= npc) return false;
  ops->row = index;
  if (index < 0) {
    ops->na = nlc;
    ops->nr = nlc - 1;
    return true;
  }
  if (solids[index].type != ROW_PHASE || !phaseModelAvailable(index)) return false;
  ops->na = solids[index].na;
  ops->nr = solids[index].nr;
  return ops->na == ops->nr + 1;
}

// ---------------------------------------------------------------------------
// Constrained least squares.
struct LeastSquaresWork {
  bool ready = false;
  double t = 0, p = 0;
  Ops ops;
  int nz = 0, ne = 0;
  bool hasNull = false;
  std::vector<int> nullComp, nullList;
  std::vector<double> mu, moleFrac, bVec, hVec, yVec, tVec, muMix, refR, searchR, finalR, xStart, xCentre, bestB, xFree, kept;
  // endR: r of each pure end member; dmudr: d(R T ln a_k)/dr of end member k;
  // dxdrAll: dx/dr of every end member, before the flagged ones are picked.
  RowMatrix dxdr, endR, dmudr, d2gdr2, identity, block, dxdrAll;
  void allocate() {
    const int n = std::max(nlc, largestNa()) + 1;
    nullComp.assign(n, 0);
    nullList.assign(n, 0);
    for (auto* v : {&mu, &moleFrac, &bVec, &hVec, &yVec, &tVec, &muMix, &refR, &searchR, &finalR, &xStart, &xCentre, &bestB, &xFree, &kept})
      v->assign(n, 0.0);
    dxdr.resize(n, n);
    endR.resize(n, n);
    dmudr.resize(n, n);
    d2gdr2.resize(n, n);
    identity.resize(n, n);
    block.resize(n, n);
    dxdrAll.resize(n, n);
    ready = true;
  }
} W;

// Applies reflections 0..ne-1 (forward) or ne-1..0 (back) to a vector of nr values.
void transform(double* v, bool forward) {
  const int nr = W.ops.nr;
  for (int s = 0; s < W.ne; ++s) {
    const int i = forward ? s : W.ne - 1 - s;
    householderApply(i, i + 1, nr - 1, W.dxdr[i], W.hVec[static_cast<std::size_t>(i)], v);
  }
}

void zeroTiny(double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (std::fabs(v[i]) < kTiny) v[i] = 0.0;
}

// Boltzmann distribution over the free end members, relative to the last two
// so that large potentials do not overflow; mu: potentials (J) in free order.
void boltzmann(const double* muFree, int nz, double rt, double* x) {
  if (nz == 1) {
    x[0] = 1.0;
    return;
  }
  const double ma = muFree[nz - 2], mb = muFree[nz - 1];
  double d = 1.0;
  for (int j = 0; j < nz - 2; ++j) {
    x[j] = std::exp(-(muFree[j] - ma) / rt);
    d += x[j];
  }
  const double e = std::exp(-(ma - mb) / rt);
  double xa = std::isfinite(e) ? e / (d * e + 1.0) : 1.0 / d;
  double sum = 0.0;
  for (int j = 0; j < nz - 2; ++j) {
    x[j] *= xa;
    sum += x[j];
  }
  x[nz - 2] = xa;
  x[nz - 1] = 1.0 - sum - xa;
}

void initialGuess(double* u) {
  const int na = W.ops.na, nr = W.ops.nr;
  const double rt = kGasConstant * W.t;
  std::vector<double>& xf = W.xFree;
  boltzmann(W.mu.data(), W.nz, rt, xf.data());
  if (W.nz == 1)
    u[nr] = W.mu[0] / 1000.0;
  else
    u[nr] = (rt * std::log(std::max(xf[0], DBL_MIN)) + W.mu[0]) / 1000.0;
  for (int k = 0; k < na; ++k) W.moleFrac[static_cast<std::size_t>(k)] = 0.0;
  for (int j = 0; j < W.nz; ++j) W.moleFrac[static_cast<std::size_t>(W.nullList[static_cast<std::size_t>(j)])] = xf[static_cast<std::size_t>(j)];
  W.ops.mToR(W.t, W.p, W.moleFrac.data(), u);
}

double func(int j, int, double* x, int* infeasible) {
  *infeasible = 0;
  const int nr = W.ops.nr;
  if (j == 0) {
    for (int k = W.ne; k < nr; ++k) W.tVec[static_cast<std::size_t>(k)] = x[k - W.ne];
    if (W.hasNull) {
      for (int k = 0; k < W.ne; ++k) W.tVec[static_cast<std::size_t>(k)] = W.yVec[static_cast<std::size_t>(k)];
      transform(W.tVec.data(), false);
      zeroTiny(W.tVec.data(), nr);
    }
    if (!W.ops.admissible(W.t, W.p, W.tVec.data())) {
      *infeasible = 1;
      return 0.0;
    }
    // R T ln a straight from the chemical potentials: an activity can
    // underflow to zero (a member held off by a steep term of its model)
    // where its logarithm is still a fine number.
    W.ops.act(2, W.t, W.p, W.tVec.data(), nullptr, W.muMix.data(), nullptr);
  }
  const int k = W.nullList[static_cast<std::size_t>(j)];
  const double muMix = W.muMix[static_cast<std::size_t>(k)];
  if (!std::isfinite(muMix)) {
    *infeasible = 1;
    return 0.0;
  }
  return (1000.0 * x[W.nz - 1] - muMix - W.mu[static_cast<std::size_t>(j)]) / 1000.0;
}

// d(R T ln a_k)/dr_l = sum_m (r_m(end member k) - r_m) d2G/dr_m dr_l.
void grad(int j, int, double*, double* row) {
  const int nr = W.ops.nr;
  if (j == 0) {
    W.ops.gmix(4, W.t, W.p, W.tVec.data(), nullptr, W.d2gdr2.ptrs());
    // The free end members' rows only (the flagged ones are never read), each
    // entry's sum over m in the order of m, a row of them at once.
    for (int f = 0; f < W.nz; ++f) {
      const int i = W.nullList[static_cast<std::size_t>(f)];
      double* mu = W.dmudr[i];
      std::fill_n(mu, nr, 0.0);
      for (int m = 0; m < nr; ++m) {
        const double c = W.endR[i][m] - W.tVec[static_cast<std::size_t>(m)];
        const double* d = W.d2gdr2[m];
        for (int l = 0; l < nr; ++l) mu[l] += c * d[l];
      }
      if (W.hasNull) transform(mu, true);
    }
  }
  const int k = W.nullList[static_cast<std::size_t>(j)];
  for (int l = 0; l < W.nz - 1; ++l) row[l] = -W.dmudr[k][W.ne + l] / 1000.0;
  row[W.nz - 1] = 1.0;
}

double lineObjective(int* infeasible, double lambda) {
  const int nr = W.ops.nr;
  for (int k = 0; k < nr; ++k)
    W.finalR[static_cast<std::size_t>(k)] = W.refR[static_cast<std::size_t>(k)] + lambda * W.searchR[static_cast<std::size_t>(k)];
  if (!W.ops.admissible(W.t, W.p, W.finalR.data())) {
    *infeasible = 1;
    return 0.0;
  }
  *infeasible = 0;
  double g = 0.0;
  W.ops.gmix(1, W.t, W.p, W.finalR.data(), &g, nullptr);
  return g;
}

int solve(double tol, double* ssq) {
  return modmrt(W.nz, W.nz, W.bVec.data() + W.ne, ssq, 250, func, tol, grad);
}

void restoreFixed() {
  if (!W.hasNull) return;
  for (int k = 0; k < W.ne; ++k) W.bVec[static_cast<std::size_t>(k)] = W.yVec[static_cast<std::size_t>(k)];
  transform(W.bVec.data(), false);
  zeroTiny(W.bVec.data(), W.ops.nr);
}

// Restart from the minimum of the Gibbs energy of mixing along +-searchR.
bool restart(double sign, double* ssq) {
  const int nr = W.ops.nr;
  double lambda = sign, step = 0.1 * sign, fmin = 0.0;
  for (;;) {
    int count = 100;
    const int rc = min1d(&lambda, &step, &count, &fmin, lineObjective, kSqrtTol);
    if (rc != 1) break;
    lambda *= 0.9;
    if (std::fabs(lambda) < kEps) break;
  }
  for (int k = 0; k < nr; ++k) W.bVec[static_cast<std::size_t>(k)] = W.finalR[static_cast<std::size_t>(k)];
  if (W.hasNull) transform(W.bVec.data(), true);
  return solve(kSqrtTol, ssq) == 0 && *ssq <= kSqrtTol;
}

bool softestDirection();

// The solve from the ideal guess and its softest-direction restarts; true
// with bVec holding r and A / 1000 of a converged solution.
bool standardSolve() {
  double ssq = 0.0;
  if (solve(1e-6, &ssq) != 0) return false;
  restoreFixed();
  if (ssq <= kSqrtTol) return true;
  // Softest direction of the Gibbs energy of mixing at the ideal guess.
  initialGuess(W.bVec.data());
  if (!softestDirection()) return false;
  if (!restart(1.0, &ssq) && !restart(-1.0, &ssq)) return false;
  restoreFixed();
  return true;
}

// The softest direction of the Gibbs energy of mixing at the composition r in
// bVec (moved to refR) into searchR, keeping flagged end members at zero;
// bVec serves as work space.
bool softestDirection() {
  const int nr = W.ops.nr;
  for (int k = 0; k < nr; ++k) W.refR[static_cast<std::size_t>(k)] = W.bVec[static_cast<std::size_t>(k)];
  W.ops.gmix(4, W.t, W.p, W.refR.data(), nullptr, W.d2gdr2.ptrs());
  if (W.hasNull) {
    for (int i = 0; i < W.ne; ++i) {
      householderRowCol(2, i, i + 1, nr - 1, W.dxdr.ptrs(), i, &W.hVec[static_cast<std::size_t>(i)], W.d2gdr2.ptrs(), 0,
                        nr - 1);
      householderRowRow(2, i, i + 1, nr - 1, W.dxdr.ptrs(), i, &W.hVec[static_cast<std::size_t>(i)], W.d2gdr2.ptrs(), 0,
                        nr - 1);
    }
    transform(W.bVec.data(), true);
  }
  const int n = nr - W.ne;
  if (n < 1) return false;
  double s = kEps;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) s = std::max(s, std::fabs(W.d2gdr2[W.ne + i][W.ne + j]));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      W.block[i][j] = W.d2gdr2[W.ne + i][W.ne + j] / s;
      W.identity[i][j] = i == j ? 1.0 : 0.0;
    }
  int count = 100;
  double eig = 0.0;
  if (rqmcg(n, W.block.ptrs(), W.identity.ptrs(), W.bVec.data() + W.ne, &count, &eig) != 0) return false;
  // A direction that keeps the flagged end members at zero.
  for (int k = 0; k < W.ne; ++k) W.bVec[static_cast<std::size_t>(k)] = 0.0;
  if (W.hasNull) {
    transform(W.bVec.data(), false);
    zeroTiny(W.bVec.data(), nr);
  }
  for (int k = 0; k < nr; ++k) W.searchR[static_cast<std::size_t>(k)] = W.bVec[static_cast<std::size_t>(k)];
  return true;
}

bool finiteSolution() {
  for (int k = 0; k <= W.ops.nr; ++k)
    if (!std::isfinite(W.bVec[static_cast<std::size_t>(k)])) return false;
  return true;
}

// G of the phase against the reference potentials at r, per formula unit:
// gmix + sum_k x_k dG_k, which equals A at every solution of the system.
bool phaseG(double* r, double* g) {
  if (!W.ops.admissible(W.t, W.p, r)) return false;
  W.ops.gmix(1, W.t, W.p, r, g, nullptr);
  W.ops.rToX(W.t, W.p, r, W.xStart.data());
  for (int j = 0; j < W.nz; ++j)
    *g += W.xStart[static_cast<std::size_t>(W.nullList[static_cast<std::size_t>(j)])] * W.mu[static_cast<std::size_t>(j)];
  return std::isfinite(*g);
}

// Whether the Hessian of the Gibbs energy of mixing at the solution in bVec
// fails to be positive definite (Cholesky without pivoting). With flagged end
// members the solution lies on a subspace whose curvature this does not
// reduce to: answered false there.
bool insideSpinodal() {
  const int nr = W.ops.nr;
  if (W.hasNull || W.ops.row < 0) return false;
  std::copy_n(W.bVec.begin(), nr, W.tVec.begin());
  W.ops.gmix(4, W.t, W.p, W.tVec.data(), nullptr, W.d2gdr2.ptrs());
  for (int j = 0; j < nr; ++j) {
    double d = W.d2gdr2[j][j];
    for (int k = 0; k < j; ++k) d -= W.block[j][k] * W.block[j][k];
    if (!(d > 0.0)) return true;
    W.block[j][j] = std::sqrt(d);
    for (int i = j + 1; i < nr; ++i) {
      double v = W.d2gdr2[i][j];
      for (int k = 0; k < j; ++k) v -= W.block[i][k] * W.block[j][k];
      W.block[i][j] = v / W.block[j][j];
    }
  }
  return false;
}

// The lowest G against the reference potentials (per formula unit) of the
// mixes of the equal mixture of the free end members with end member `end`
// in the given shares of it, and where it lies (into refR); INFINITY when
// none is admissible.
double lowestMixToward(int end, std::initializer_list<double> shares = {0.5, 0.9, 0.98}) {
  const int na = W.ops.na, nr = W.ops.nr;
  double g = INFINITY;
  for (double share : shares) {
    for (int k = 0; k < na; ++k)
      W.moleFrac[static_cast<std::size_t>(k)] =
          (1.0 - share) * W.xCentre[static_cast<std::size_t>(k)] + (k == end ? share : 0.0);
    W.ops.mToR(W.t, W.p, W.moleFrac.data(), W.finalR.data());
    double gs = 0.0;
    if (phaseG(W.finalR.data(), &gs) && gs < g) {
      g = gs;
      std::copy_n(W.finalR.begin(), nr, W.refR.begin());
    }
  }
  return g;
}

void centreOfFreeEndMembers() {
  std::fill_n(W.xCentre.begin(), W.ops.na, 0.0);
  for (int j = 0; j < W.nz; ++j) W.xCentre[static_cast<std::size_t>(W.nullList[static_cast<std::size_t>(j)])] = 1.0 / W.nz;
}

// Across a miscibility gap the equal-potential system has a solution on each
// limb and one inside the spinodal, and Marquardt from the ideal guess (and
// from the softest direction through it) can stall on the fold between them.
// Starts near each free end member reach the limbs: toward each, the lowest G
// of a few mixes with the equal mixture of the free end members starts a
// solve, and of the solutions the one of lowest A is where the phase
// saturates. Solid phases only: the liquid's near-pure components lie outside
// what its model describes. Returns whether bVec holds a solution.
bool endMemberRestarts() {
  const int nr = W.ops.nr;
  if (W.nz < 2 || W.ops.row < 0) return false;
  centreOfFreeEndMembers();
  bool found = false;
  double bestA = INFINITY;
  for (int e = 0; e < W.nz; ++e) {
    const double g = lowestMixToward(W.nullList[static_cast<std::size_t>(e)]);
    if (!std::isfinite(g)) continue;
    std::copy_n(W.refR.begin(), nr, W.bVec.begin());
    W.bVec[static_cast<std::size_t>(nr)] = g / 1000.0;
    if (W.hasNull) transform(W.bVec.data(), true);
    double ssq = 0.0;
    if (solve(kSqrtTol, &ssq) != 0 || !(ssq <= kSqrtTol)) continue;
    restoreFixed();
    const double a = 1000.0 * W.bVec[static_cast<std::size_t>(nr)];
    if (!finiteSolution() || !(a < bestA)) continue;
    bestA = a;
    std::copy_n(W.bVec.begin(), nr + 1, W.bestB.begin());
    found = true;
  }
  if (found) std::copy_n(W.bestB.begin(), nr + 1, W.bVec.begin());
  return found;
}

// A solution of the equal-potential system is a stationary point of G against
// the reference potentials, not necessarily its lowest: across a miscibility
// gap the solve from the ideal guess can settle on the upper limb, and the
// other limb may be supersaturated where the upper one is not. The limbs lie
// apart along the softest direction of the Gibbs energy of mixing, so a few
// evaluations of G along it through the solution tell, and those of the mixes
// toward each end member; a point below the solution's A starts a solve
// there, then, if it fails, the end-member restarts (the lower answer is
// kept). Only phases whose solution lies less than kDeepestGap above
// saturation are tested: a farther one stays undersaturated on any limb.

void lowerLimbCheck() {
  const int nr = W.ops.nr;
  if (W.nz < 2 || W.ops.row < 0) return;
  const double a = 1000.0 * W.bVec[static_cast<std::size_t>(nr)];
  if (!(a < kDeepestGap)) return;
  std::copy_n(W.bVec.begin(), nr + 1, W.kept.begin());
  double best = a - std::max(1.0, 1e-6 * std::fabs(a));
  bool below = false;
  if (softestDirection())
    for (double sign : {1.0, -1.0})
      for (double lambda : {0.05, 0.1, 0.2, 0.4, 0.8}) {
        for (int k = 0; k < nr; ++k)
          W.finalR[static_cast<std::size_t>(k)] = W.kept[static_cast<std::size_t>(k)] + sign * lambda * W.searchR[static_cast<std::size_t>(k)];
        double g = 0.0;
        if (!phaseG(W.finalR.data(), &g) || !(g < best)) continue;
        best = g;
        below = true;
        std::copy_n(W.finalR.begin(), nr, W.bestB.begin());
      }
  if (!below) {
    // A limb rich in one end member can lie off that line: the even mix of
    // each end member with the equal mixture of them all.
    centreOfFreeEndMembers();
    for (int e = 0; e < W.nz && !below; ++e) below = lowestMixToward(W.nullList[static_cast<std::size_t>(e)], {0.5}) < best;
    if (below && endMemberRestarts() && 1000.0 * W.bVec[static_cast<std::size_t>(nr)] < a) return;
    std::copy_n(W.kept.begin(), nr + 1, W.bVec.begin());
    return;
  }
  {
    std::copy_n(W.bestB.begin(), nr, W.bVec.begin());
    W.bVec[static_cast<std::size_t>(nr)] = best / 1000.0;
    if (W.hasNull) transform(W.bVec.data(), true);
    double ssq = 0.0;
    if (solve(kSqrtTol, &ssq) == 0 && ssq <= kSqrtTol) {
      restoreFixed();
      if (finiteSolution() && 1000.0 * W.bVec[static_cast<std::size_t>(nr)] < a) return;
    }
    if (endMemberRestarts() && 1000.0 * W.bVec[static_cast<std::size_t>(nr)] < a) return;
  }
  std::copy_n(W.kept.begin(), nr + 1, W.bVec.begin());
}

// Fills W for phase row `index` (-1: the liquid) with the ideal guess in bVec
// and, with flagged end members, their constraints; false when the phase
// cannot be estimated.
bool prepare(double t, double p, int index, const int* zeroFlags, const double* dG) {
  Ops ops;
  if (!opsAt(t, p, index, &ops)) return false;
  if (!W.ready) W.allocate();
  W.ops = ops;
  W.t = t;
  W.p = p;
  const int na = ops.na, nr = ops.nr;
  W.nz = W.ne = 0;
  for (int k = 0; k < na; ++k) {
    W.nullComp[static_cast<std::size_t>(k)] = zeroFlags[k] ? 1 : 0;
    if (zeroFlags[k]) {
      ++W.ne;
    } else {
      W.nullList[static_cast<std::size_t>(W.nz)] = k;
      W.mu[static_cast<std::size_t>(W.nz)] = dG[k];
      ++W.nz;
    }
  }
  W.hasNull = W.ne > 0;
  if (W.nz == 0) return false;
  for (int i = 0; i < na; ++i) {
    for (int k = 0; k < na; ++k) W.moleFrac[static_cast<std::size_t>(k)] = k == i ? 1.0 : 0.0;
    ops.mToR(t, p, W.moleFrac.data(), W.endR[i]);
  }

  initialGuess(W.bVec.data());
  if (W.hasNull) {
    RowMatrix& full = W.dxdrAll;
    full.zero();
    ops.dxdr(t, p, W.bVec.data(), full.ptrs());
    // rows of flagged end members, in order, at the top
    int c = 0;
    for (int k = 0; k < na; ++k)
      if (W.nullComp[static_cast<std::size_t>(k)]) {
        for (int l = 0; l < nr; ++l) W.dxdr[c][l] = full[k][l];
        ++c;
      }
    for (int i = 0; i < W.ne; ++i)
      householderRowRow(1, i, i + 1, nr - 1, W.dxdr.ptrs(), i, &W.hVec[static_cast<std::size_t>(i)], W.dxdr.ptrs(),
                        i + 1, W.ne - 1);
    transform(W.bVec.data(), true);
    for (int k = 0; k < W.ne; ++k) {
      W.yVec[static_cast<std::size_t>(k)] = W.bVec[static_cast<std::size_t>(k)];
      if (std::fabs(W.yVec[static_cast<std::size_t>(k)]) < kTiny) W.yVec[static_cast<std::size_t>(k)] = 0.0;
    }
  }
  return true;
}

int leastSquares(double t, double p, int index, const int* zeroFlags, const double* dG, double* affinity,
                 double* r) {
  if (!prepare(t, p, index, zeroFlags, dG)) return 0;
  const int nr = W.ops.nr;
  // A failed estimate writes nothing: the caller then counts the phase as unable to form.
  const bool solved = standardSolve() && finiteSolution();
  if (!solved && !endMemberRestarts()) return 0;
  // A solution inside a miscibility gap's spinodal is a saddle of the phase's
  // G against the reference potentials, never where it saturates: the limbs
  // near the end members are tried too, and the lowest affinity kept.
  if (solved && insideSpinodal()) {
    std::copy_n(W.bVec.begin(), nr + 1, W.kept.begin());
    if (!endMemberRestarts() || !(W.bVec[static_cast<std::size_t>(nr)] < W.kept[static_cast<std::size_t>(nr)]))
      std::copy_n(W.kept.begin(), nr + 1, W.bVec.begin());
  }
  if (solved) lowerLimbCheck();
  for (int k = 0; k < nr; ++k) r[k] = W.bVec[static_cast<std::size_t>(k)];
  *affinity = 1000.0 * W.bVec[static_cast<std::size_t>(nr)];
  return 1;
}

// ---------------------------------------------------------------------------
// The liquid's affinity from the melt of the bulk. Against the potentials of
// a solid assemblage the liquid's strong interactions fold its G over the
// composition: the equal-potential system then has solutions far from where
// the rock melts, and the solve from the ideal guess can end on one of them
// and report an undersaturated liquid where the rock melts. A variable-metric
// descent of G against the reference potentials, from the liquid that
// melting the whole bulk would give, settles it. It stops where the liquid is
// first found supersaturated: the liquid added is then a melt of the rock,
// which the minimisation takes where it belongs. Minima that no descent from
// the melt of the bulk reaches (a liquid of nearly pure Ca3(PO4)2 far below
// the solidus) are the search over the whole liquid's at convergence
// (tangent_plane_search.cpp).
constexpr double kSupersaturated = -1.0;  // J per mole of liquid

struct LiquidDescent {
  std::vector<int> coords;        // r index of each free component after component 0
  std::vector<double> dGc, dgdr;  // dG by component (0 when flagged); gradient work
  // Under a buffer: its log10 fO2. The liquid is valued as the buffer splits
  // its iron, and one that the split would leave without silica to hold its
  // ferrous iron is no liquid.
  bool buffered = false;
  double logfo2 = 0.0;
  std::vector<double> x, ox, m;
  // The lowest point evaluated: the minimiser returns one within its
  // tolerance, which near a vanishing component can lie outside the liquid.
  double lowest = INFINITY;
  std::vector<double> lowestR;
} L;

void descentPoint(int n, const double* q) {
  std::fill_n(W.finalR.begin(), W.ops.nr, 0.0);
  for (int j = 0; j < n; ++j) W.finalR[static_cast<std::size_t>(L.coords[static_cast<std::size_t>(j)])] = q[j];
}

// Replaces r by the same liquid split into ferric and ferrous iron as the
// buffer imposes; false when that leaves no silica to hold its ferrous iron.
bool underTheBuffer(double* r) {
  W.ops.rToX(W.t, W.p, r, L.x.data());
  std::fill(L.ox.begin(), L.ox.end(), 0.0);
  for (int i = 0; i < nlc; ++i)
    for (int o = 0; o < nc; ++o) L.ox[static_cast<std::size_t>(o)] += L.x[static_cast<std::size_t>(i)] * liquid[i].oxStoich[static_cast<std::size_t>(o)];
  double logfo2 = L.logfo2;
  conLiq(1 | 64, 1, W.t, W.p, L.ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfo2);
  std::fill(L.m.begin(), L.m.end(), 0.0);
  for (int o = 0; o < nc; ++o)
    for (int i = 0; i < nlc; ++i) L.m[static_cast<std::size_t>(i)] += L.ox[static_cast<std::size_t>(o)] * bulkSystem[o].liqStoich[static_cast<std::size_t>(i)];
  if (!testLiq(32, W.t, W.p, 0, 0, nullptr, nullptr, nullptr, L.m.data())) return false;
  W.ops.mToR(W.t, W.p, L.m.data(), r);
  return true;
}

// Once a supersaturated point is found every further point is refused: the
// minimiser then shrinks its steps to nothing and ends there.
double descentValue(int n, double* q, int* notcomp) {
  *notcomp = 1;
  if (L.lowest < kSupersaturated) return 0.0;
  descentPoint(n, q);
  double g = 0.0;
  if (L.buffered && !underTheBuffer(W.finalR.data())) return 0.0;
  if (!phaseG(W.finalR.data(), &g)) return 0.0;
  *notcomp = 0;
  if (g < L.lowest) {
    L.lowest = g;
    std::copy_n(W.finalR.begin(), W.ops.nr, L.lowestR.begin());
  }
  return g;
}

// x_0 = 1 - sum r and x_(k+1) = r_k: dG/dr_k = dgmix/dr_k + dG_(k+1) - dG_0.
void descentGradient(int n, double* q, double* grad) {
  descentPoint(n, q);
  // Under a buffer, the gradient at the liquid as the buffer splits its iron.
  if (L.buffered) underTheBuffer(W.finalR.data());
  gmixLiq(2, W.t, W.p, W.finalR.data(), nullptr, L.dgdr.data(), nullptr, nullptr);
  for (int j = 0; j < n; ++j) {
    const int k = L.coords[static_cast<std::size_t>(j)];
    grad[j] = L.dgdr[static_cast<std::size_t>(k)] + L.dGc[static_cast<std::size_t>(k + 1)] - L.dGc[0];
  }
}

// When the estimate (*found: whether affinity and r hold one) finds the
// liquid undersaturated, the descent from `melt` (component moles: the melt
// of the bulk, or a corner) may find it supersaturated: affinity and r then
// take the point.
void liquidDescentFrom(double t, double p, const int* zeroFlags, const double* dG, const std::vector<double>& melt,
                       const TovrinState& st, bool* found, double* affinity, double* r) {
  if (*found && *affinity < 0.0) return;
  // Component 0 (silica) carries the closure: without it there is no liquid to descend in.
  if (zeroFlags[0] || !prepare(t, p, -1, zeroFlags, dG)) return;
  const int nr = W.ops.nr;
  L.coords.clear();
  L.dGc.assign(static_cast<std::size_t>(nlc), 0.0);
  L.dgdr.assign(static_cast<std::size_t>(nr), 0.0);
  for (int i = 0; i < nlc; ++i)
    if (!zeroFlags[i]) {
      L.dGc[static_cast<std::size_t>(i)] = dG[i];
      if (i > 0) L.coords.push_back(i - 1);
    }
  const int n = static_cast<int>(L.coords.size());
  // The melt within the free components; a hundredth of the ideal guess
  // mixed in, so that none starts at zero.
  std::vector<double> ideal(static_cast<std::size_t>(nlc)), q(static_cast<std::size_t>(n));
  W.ops.rToX(t, p, W.bVec.data(), ideal.data());
  double total = 0.0;
  for (int i = 0; i < nlc; ++i) {
    const double v = melt[static_cast<std::size_t>(i)];
    if (v < 0.0 || (zeroFlags[i] && v != 0.0)) return;
    total += v;
  }
  if (!(total > 0.0)) return;
  for (int j = 0; j < n; ++j) {
    const std::size_t i = static_cast<std::size_t>(L.coords[static_cast<std::size_t>(j)] + 1);
    q[static_cast<std::size_t>(j)] = 0.99 * melt[i] / total + 0.01 * ideal[i];
  }
  L.lowest = INFINITY;
  L.lowestR.assign(static_cast<std::size_t>(nr), 0.0);
  L.buffered = st.fo2Path != FO2_NONE;
  L.logfo2 = st.log10fO2;
  L.x.resize(static_cast<std::size_t>(nlc));
  L.m.resize(static_cast<std::size_t>(nlc));
  L.ox.resize(static_cast<std::size_t>(nc));
  double v = 0.0;
  vmmin(n, q.data(), &v, descentValue, descentGradient, 1e-10);
  if (!(L.lowest < kSupersaturated)) return;
  std::copy_n(L.lowestR.begin(), nr, r);
  *affinity = L.lowest;
  *found = true;
}

// ---------------------------------------------------------------------------
// Activity-coefficient iteration.
struct Dependent {
  double nu[7];
  double k0, kt, kp;  // K = k0 + kt T + kp (P - 1)
};
const Dependent kPyroxeneSpecies[7] = {
    {{-0.5, 0, 0.5, 1, 0, 0, 0}, -2717.0, 0, 0},
    {{-0.5, 0, 0.5, 0, 1, 0, 0}, -7366.48, 0, 0},
    {{0, 0, 0, 1, -1, 1, 0}, 23764.24, 0, 0},
    {{-1, 1, 0, 1, -1, 1, 0}, 29915.76, 0.18485528, 0.05331},
    {{-2, 1, 1, 1, -1, 1, 0}, 13098.3734368, -1.303268, -0.08668366936},
    {{0, 0, 0, -1, 1, 0, 1}, -9705.24, 0, 0},
    {{-2, 1, 2, 0, 0, 0, 0}, -16466.0265632, 3.24054984, -0.03853166936},
};
const Dependent kSpinelSpecies[3] = {
    {{1, -1, 0, 1, 0, 0, 0}, 28869.6, 0, 0},
    {{0, -1, 1, 1, 0, 0, 0}, 33681.2, 0, 0},
    {{0, -2, 0, 2, 1, 0, 0}, 54810.4, 0, 0},
};

// Work storage of the iteration, kept for the process.
struct IterationWork {
  std::vector<int> flag, freeList;
  std::vector<double> dGs, g0, gamma, xs, X, rr, a, muR, shifted, xf;
} Iter;

int iterate(double t, double p, int index, const int* zeroFlags, const double* dG, double* affinity, double* r,
            const Dependent* dep, int nDep, int expectNa) {
  Ops ops;
  if (!opsAt(t, p, index, &ops)) return 0;
  if (expectNa > 0 && ops.na != expectNa) return 0;
  const int na = ops.na, nr = ops.nr, ns = na + nDep;
  const double rt = kGasConstant * t;
  std::vector<int>&flag = Iter.flag, &freeList = Iter.freeList;
  std::vector<double>&dGs = Iter.dGs, &g0 = Iter.g0;
  flag.assign(static_cast<std::size_t>(ns), 0);
  freeList.clear();
  dGs.assign(static_cast<std::size_t>(ns), 0.0);
  g0.assign(static_cast<std::size_t>(ns), 0.0);
  for (int k = 0; k < na; ++k) {
    flag[static_cast<std::size_t>(k)] = zeroFlags[k] ? 1 : 0;
    dGs[static_cast<std::size_t>(k)] = dG[k];
    if (index >= 0) g0[static_cast<std::size_t>(k)] = solids[index + 1 + k].current.g;
  }
  for (int s = 0; s < nDep; ++s) {
    const Dependent& d = dep[s];
    const double K = d.k0 + d.kt * t + d.kp * (p - 1.0);
    bool ok = true;
    double dg = K, gg = K;
    for (int k = 0; k < na; ++k)
      if (d.nu[k] != 0.0) {
        ok = ok && !zeroFlags[k];
        dg += d.nu[k] * dG[k];
        gg += d.nu[k] * g0[static_cast<std::size_t>(k)];
      }
    flag[static_cast<std::size_t>(na + s)] = ok ? 0 : 1;
    dGs[static_cast<std::size_t>(na + s)] = ok ? dg : 0.0;
    g0[static_cast<std::size_t>(na + s)] = ok ? gg : 0.0;
  }
  for (int s = 0; s < ns; ++s)
    if (!flag[static_cast<std::size_t>(s)]) freeList.push_back(s);
  const int nz = static_cast<int>(freeList.size());
  if (nz == 0) return 0;

  std::vector<double>&gamma = Iter.gamma, &xs = Iter.xs, &X = Iter.X, &rr = Iter.rr, &a = Iter.a, &muR = Iter.muR,
                     &shifted = Iter.shifted, &xf = Iter.xf;
  gamma.assign(static_cast<std::size_t>(ns), 1.0);
  xs.assign(static_cast<std::size_t>(ns), 0.0);
  X.assign(static_cast<std::size_t>(na), 0.0);
  rr.assign(static_cast<std::size_t>(nr) + 1, 0.0);
  a.assign(static_cast<std::size_t>(na), 0.0);
  muR.assign(static_cast<std::size_t>(na), 0.0);
  shifted.assign(static_cast<std::size_t>(nz), 0.0);
  xf.assign(static_cast<std::size_t>(nz), 0.0);
  double previous = 100000.0, estimate = 0.0;
  bool converged = false;
  for (int pass = 0; pass < 100; ++pass) {
    for (int j = 0; j < nz; ++j) {
      const std::size_t s = static_cast<std::size_t>(freeList[static_cast<std::size_t>(j)]);
      shifted[static_cast<std::size_t>(j)] = dGs[s] + rt * std::log(gamma[s]);
    }
    boltzmann(shifted.data(), nz, rt, xf.data());
    for (int j = 0; j < nz; ++j) xf[static_cast<std::size_t>(j)] = std::max(xf[static_cast<std::size_t>(j)], kEps);
    // With one free species its potential is the affinity.
    estimate = nz == 1 ? shifted[0] / 1000.0 : (rt * std::log(xf[0]) + shifted[0]) / 1000.0;
    std::fill(xs.begin(), xs.end(), 0.0);
    for (int j = 0; j < nz; ++j) xs[static_cast<std::size_t>(freeList[static_cast<std::size_t>(j)])] = xf[static_cast<std::size_t>(j)];
    for (int k = 0; k < na; ++k) {
      double v = xs[static_cast<std::size_t>(k)];
      for (int s = 0; s < nDep; ++s) v += dep[s].nu[k] * xs[static_cast<std::size_t>(na + s)];
      X[static_cast<std::size_t>(k)] = v;
    }
    ops.mToR(t, p, X.data(), rr.data());
    if (std::fabs(previous - estimate) < 1e-4) {
      converged = pass < 99;
      break;
    }
    ops.act(nDep > 0 ? 3 : 1, t, p, rr.data(), a.data(), muR.data(), nullptr);
    for (int k = 0; k < na; ++k)
      if (X[static_cast<std::size_t>(k)] != 0.0 && a[static_cast<std::size_t>(k)] > 0.0 && xs[static_cast<std::size_t>(k)] > 0.0)
        gamma[static_cast<std::size_t>(k)] = a[static_cast<std::size_t>(k)] / xs[static_cast<std::size_t>(k)];
    for (int s = 0; s < nDep; ++s) {
      const std::size_t q = static_cast<std::size_t>(na + s);
      if (xs[q] == 0.0) {
        gamma[q] = 1.0;
        continue;
      }
      double m = -(dep[s].k0 + dep[s].kt * t + dep[s].kp * (p - 1.0));
      for (int k = 0; k < na; ++k) m += dep[s].nu[k] * muR[static_cast<std::size_t>(k)];
      const double as = std::exp(m / rt);
      if (std::isfinite(as) && as > 0.0) gamma[q] = as / xs[q];
    }
    previous = estimate;
  }
  for (int k = 0; k < nr; ++k) r[k] = rr[static_cast<std::size_t>(k)];
  *affinity = 1000.0 * estimate;
  return converged ? 1 : 0;
}

// ---------------------------------------------------------------------------
struct SaturationWork {
  bool ready = false;
  std::vector<double> muLiq, muSol, xSol, muTemp, avail, dmuO2;
  std::vector<int> zeroX, zeroCopy;
  int h2oComponent = -1, h2oOxide = -1, waterRow = -1;
  RedoxComponents redox;
  double fitResidual = 0.0;  // J: the largest of the fit's rows left over below the solidus
  bool referenceOk = false;  // the last evaluation fixed reference potentials
} S;

// The reference potentials of components that no liquid holds are fitted to
// the solids present, which fix only the combinations their own compositions
// span (a lone fayalite fixes mu(Fe2SiO4), not mu(SiO2)): a phase outside
// that span has no affinity against them, whatever value the fit leaves in
// the rest. The components a liquid holds have its own potentials and are
// always within it.
struct FittedSpan {
  bool active = false;
  std::vector<int> cols;             // the components fitted
  std::vector<double> projector;     // onto the span, cols x cols
  bool contains(const std::vector<double>& liqStoich) const {
    if (!active) return true;
    const std::size_t n = cols.size();
    double v2 = 0.0, r2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double pv = 0.0;
      for (std::size_t j = 0; j < n; ++j) pv += projector[i * n + j] * liqStoich[static_cast<std::size_t>(cols[j])];
      const double v = liqStoich[static_cast<std::size_t>(cols[i])];
      v2 += v * v;
      r2 += (v - pv) * (v - pv);
    }
    return r2 <= 1e-16 * v2;
  }
} span;

bool stoichAvailable(const std::vector<double>& liqStoich) {
  for (int i = 0; i < nlc; ++i)
    if (liqStoich[static_cast<std::size_t>(i)] != 0.0 && S.avail[static_cast<std::size_t>(i)] == 0.0) return false;
  return span.contains(liqStoich);
}

// Whether another solution phase present holds the composition r of phase
// row p (end members of the same formulas in the same proportions, within
// 1e-9); *difference then takes p's G there less that phase's (per formula
// unit).
bool sameCompositionPresent(const TovrinState& st, int p, const double* r, double* difference) {
  const double t = st.T, pr = st.P;
  const int na = solids[p].na;
  std::vector<double> rp(r, r + solids[p].nr), x(static_cast<std::size_t>(na));
  solids[p].ops.con(4, 8, t, pr, nullptr, nullptr, rp.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  constexpr double kSame = 1e-9;
  for (int q = 0; q < npc; ++q) {
    if (q == p || solids[q].type != ROW_PHASE || solids[q].na < 2 || st.nSolidInstances[static_cast<std::size_t>(q)] <= 0) continue;
    const int nq = solids[q].na;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(q)]; ++s) {
      const double n = st.solidComp[q][s];
      if (!(n > 0.0)) continue;
      // Each end member of q matched to p's of its formula.
      bool same = true;
      double gp = 0.0, gq = 0.0;
      std::vector<double> m(static_cast<std::size_t>(nq));
      for (int f = 0; f < nq && same; ++f) {
        m[static_cast<std::size_t>(f)] = st.solidComp[q + 1 + f][s];
        const double xq = m[static_cast<std::size_t>(f)] / n;
        int e = 0;
        while (e < na && std::strcmp(solids[p + 1 + e].formula, solids[q + 1 + f].formula) != 0) ++e;
        const double xp = e < na ? x[static_cast<std::size_t>(e)] : 0.0;
        same = std::fabs(xp - xq) <= kSame;
        gq += xq * solids[q + 1 + f].current.g;
      }
      for (int e = 0; e < na && same; ++e) {
        bool matched = false;
        for (int f = 0; f < nq && !matched; ++f) matched = std::strcmp(solids[p + 1 + e].formula, solids[q + 1 + f].formula) == 0;
        same = matched || std::fabs(x[static_cast<std::size_t>(e)]) <= kSame;
        gp += x[static_cast<std::size_t>(e)] * solids[p + 1 + e].current.g;
      }
      if (!same) continue;
      std::vector<double> rq(static_cast<std::size_t>(solids[q].nr) + 1);
      solids[q].ops.con(2, 4, t, pr, nullptr, m.data(), rq.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
      double mixP = 0.0, mixQ = 0.0;
      solids[p].ops.gmix(1, t, pr, rp.data(), &mixP, nullptr, nullptr, nullptr);
      solids[q].ops.gmix(1, t, pr, rq.data(), &mixQ, nullptr, nullptr, nullptr);
      *difference = gp + mixP - gq - mixQ;
      return true;
    }
  }
  return false;
}

// Where the estimators found nothing, a composition below the tangent plane
// still proves its phase supersaturated: each end member alone, and the
// mixtures an ideal solution of one, two or three sites per formula unit
// would take (x_e in proportion to exp(-dG_e / (sites RT))), which reach a
// minimum between the members that none of them shows alone. The lowest G
// found (per formula unit, sum x dG plus the mixing term), its composition in
// r. False when none lies below.
bool compositionBelowTheTangentPlane(double t, double p, int p0, const int* zeroFlags, const double* dG,
                                     double* affinity, double* r) {
  const SolidTableEntry& row = solids[p0];
  // The least squares' work storage, free once its estimate has failed.
  if (!W.ready) W.allocate();
  std::vector<double>& m = W.xFree;
  std::vector<double>& rr = W.finalR;
  bool found = false;
  auto trial = [&] {
    row.ops.con(2, 4, t, p, nullptr, m.data(), rr.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!row.ops.test(16, t, p, 0, 0, nullptr, nullptr, rr.data(), nullptr)) return;
    double g = 0.0;
    row.ops.gmix(1, t, p, rr.data(), &g, nullptr, nullptr, nullptr);
    for (int e = 0; e < row.na; ++e) g += m[static_cast<std::size_t>(e)] * dG[e];
    if (!(g < 0.0) || (found && !(g < *affinity))) return;
    found = true;
    *affinity = g;
    std::copy(rr.begin(), rr.begin() + row.nr, r);
  };
  for (int e = 0; e < row.na; ++e) {
    if (zeroFlags[e] || !(dG[e] < 0.0)) continue;
    std::fill(m.begin(), m.end(), 0.0);
    m[static_cast<std::size_t>(e)] = 1.0;
    trial();
  }
  double least = INFINITY;
  for (int e = 0; e < row.na; ++e)
    if (!zeroFlags[e]) least = std::min(least, dG[e]);
  if (!std::isfinite(least)) return found;
  for (double sites : {1.0, 2.0, 3.0}) {
    double sum = 0.0;
    for (int e = 0; e < row.na; ++e) {
      const std::size_t u = static_cast<std::size_t>(e);
      m[u] = zeroFlags[e] ? 0.0 : std::exp(-(dG[e] - least) / (sites * kGasConstant * t));
      sum += m[u];
    }
    for (int e = 0; e < row.na; ++e) m[static_cast<std::size_t>(e)] /= sum;
    trial();
  }
  return found;
}

}  // namespace

OxygenMultiplier oxygenMultiplier;

int getAffinityAndComposition(double t, double p, int index, int* zeroFlags, double* dG, double* affinity, double* r) {
  return leastSquares(t, p, index, zeroFlags, dG, affinity, r);
}

double referencePotentialMisfit() { return S.fitResidual; }

int soleLiquidComponent(int phaseRow) {
  if (solids[phaseRow].type != ROW_PHASE || solids[phaseRow].na != 1) return -1;
  int sole = -1;
  for (int i = 0; i < nlc; ++i) {
    const double nu = solids[phaseRow].liqStoich[static_cast<std::size_t>(i)];
    if (nu == 0.0) continue;
    if (sole >= 0 || nu != 1.0) return -1;
    sole = i;
  }
  return sole;
}

int getAffinityAndCompositionGeneric(double t, double p, int index, int* zeroFlags, double* dG, double* affinity,
                                     double* r) {
  return iterate(t, p, index, zeroFlags, dG, affinity, r, nullptr, 0, 0);
}

int getAffinityAndCompositionPyroxene(double t, double p, int index, int* zeroFlags, double* dG, double* affinity,
                                      double* r) {
  return iterate(t, p, index, zeroFlags, dG, affinity, r, kPyroxeneSpecies, 7, 7);
}

int getAffinityAndCompositionSpinel(double t, double p, int index, int* zeroFlags, double* dG, double* affinity,
                                    double* r) {
  return iterate(t, p, index, zeroFlags, dG, affinity, r, kSpinelSpecies, 3, 5);
}


// Reference potentials of the phases present. With a liquid's potentials
// `liquidMu` (of the components its availability marks) those stand as they
// are: they are the potentials the minimisation balanced (under a buffer
// shifted by its oxygen multiplier). The components it lacks, or all without
// a liquid, are fitted to the end members of the solids present (under a
// buffer with the imposed oxygen tying the ferric potential to the ferrous
// one). Into S (potentials, availability, the span fitted, and the largest
// distance of a solid end member present from the plane: a rounding where
// the phases are at equilibrium, more where they are not at one); false
// when nothing fixes them.
bool fitPotentials(TovrinState& st, const double* liquidMu) {
  const double t = st.T, p = st.P, rt = kGasConstant * t;
  std::vector<int> cols;  // the components the bulk can make (and those below)
  std::vector<char> known(static_cast<std::size_t>(nlc), 0);
  for (int i = 0; i < nlc; ++i) {
    bool ok = true;
    for (int o = 0; o < nc; ++o)
      if (liquid[i].oxStoich[static_cast<std::size_t>(o)] != 0.0 && st.bulkComp[static_cast<std::size_t>(o)] == 0.0) ok = false;
    if (!ok) continue;
    cols.push_back(i);
    known[static_cast<std::size_t>(i)] = liquidMu != nullptr && S.avail[static_cast<std::size_t>(i)] != 0.0;
  }
  if (liquidMu != nullptr) {
    // A member present can be written with components the bulk cannot make
    // alone (a chromite's MgCr2O4 less Mg2SiO4 once fractionation has taken
    // every MgO out): they are fitted too, and the span keeps to the
    // combinations the members fix. Left out, the member's G would count
    // whole as a misfit, and the test of stability would be blind up to it.
    std::vector<char> in(static_cast<std::size_t>(nlc), 0);
    for (int c : cols) in[static_cast<std::size_t>(c)] = 1;
    auto fitToo = [&](int row) {
      for (int i = 0; i < nlc; ++i)
        if (solids[row].liqStoich[static_cast<std::size_t>(i)] != 0.0 && !in[static_cast<std::size_t>(i)]) {
          in[static_cast<std::size_t>(i)] = 1;
          cols.push_back(i);
        }
    };
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] == 0) continue;
      if (solids[k].na == 1) fitToo(k);
      for (int e = 0; e < (solids[k].na == 1 ? 0 : solids[k].na); ++e)
        for (int s = 0; s < st.nSolidInstances[k]; ++s)
          if (st.solidComp[k + 1 + e][s] != 0.0) {
            fitToo(k + 1 + e);
            break;
          }
    }
  }
  std::vector<int> fitted;
  for (int c : cols)
    if (!known[static_cast<std::size_t>(c)]) fitted.push_back(c);
  const int nfit = static_cast<int>(fitted.size());
  // Each row: the stoichiometry over the components fitted and what the
  // known potentials leave of its G.
  std::vector<double> M, b;
  int rows = 0;
  auto addRow = [&](const std::vector<double>& nu, double g) {
    for (int c : cols)
      if (known[static_cast<std::size_t>(c)]) g -= nu[static_cast<std::size_t>(c)] * liquidMu[c];
    for (int c : fitted) M.push_back(nu[static_cast<std::size_t>(c)]);
    b.push_back(g);
    ++rows;
  };
  std::vector<double> r;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] == 0) continue;
    if (solids[k].na == 1) {
      addRow(solids[k].liqStoich, solids[k].current.g);
      continue;
    }
    const int na = solids[k].na;
    for (int s = 0; s < st.nSolidInstances[k]; ++s) {
      for (int e = 0; e < na; ++e) S.xSol[static_cast<std::size_t>(e)] = st.solidComp[k + 1 + e][s];
      r.assign(static_cast<std::size_t>(na) + 1, 0.0);
      solids[k].ops.con(2, 4, t, p, nullptr, S.xSol.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
      solids[k].ops.act(2, t, p, r.data(), nullptr, S.muTemp.data(), nullptr);
      for (int e = 0; e < na; ++e)
        if (st.solidComp[k + 1 + e][s] != 0.0)
          addRow(solids[k + 1 + e].liqStoich, solids[k + 1 + e].current.g + S.muTemp[static_cast<std::size_t>(e)]);
    }
  }
  // Under a buffer the imposed oxygen ties the ferric potential to the
  // ferrous one, as in a liquid: solids that hold little ferric iron fix it
  // poorly, and a liquid rich in it would be found supersaturated.
  const RedoxComponents& c = S.redox;
  const auto in = [&](int j) { return j < 0 || std::find(cols.begin(), cols.end(), j) != cols.end(); };
  if (st.fo2Path != FO2_NONE && c.valid() && in(c.ferric) && in(c.ferrous) && in(c.silica) &&
      !(known[static_cast<std::size_t>(c.ferric)] && known[static_cast<std::size_t>(c.ferrous)] &&
        (c.silica < 0 || known[static_cast<std::size_t>(c.silica)]))) {
    std::vector<double> nu(static_cast<std::size_t>(nlc), 0.0);
    nu[static_cast<std::size_t>(c.ferric)] = 1.0;
    nu[static_cast<std::size_t>(c.ferrous)] = -c.ferrousPerFerric;
    if (c.silica >= 0) nu[static_cast<std::size_t>(c.silica)] = c.silicaPerFerric;
    addRow(nu, 0.5 * (oxygen.current.g + rt * kLn10 * st.log10fO2));
  }
  const bool anyKnown = std::any_of(known.begin(), known.end(), [](char k) { return k != 0; });
  const bool referenceOk = anyKnown || (rows > 0 && nfit > 0);
  std::vector<double> x(static_cast<std::size_t>(nfit), 0.0);
  span.projector.clear();
  if (rows > 0 && nfit > 0) x = minNormLeastSquares(M, rows, nfit, b, 1e-8, &span.projector);
  for (int i = 0; i < rows; ++i) {
    double v = -b[static_cast<std::size_t>(i)];
    for (int j = 0; j < nfit; ++j) v += M[static_cast<std::size_t>(i * nfit + j)] * x[static_cast<std::size_t>(j)];
    S.fitResidual = std::max(S.fitResidual, std::fabs(v));
  }
  span.active = referenceOk;
  span.cols = fitted;
  if (nfit == 0 || rows == 0) {
    // Nothing fitted: no combination of the components without a liquid's
    // potential is fixed.
    span.projector.assign(static_cast<std::size_t>(nfit) * static_cast<std::size_t>(nfit), 0.0);
  }
  for (int i = 0; i < nlc; ++i) {
    if (known[static_cast<std::size_t>(i)]) continue;
    S.muLiq[static_cast<std::size_t>(i)] = 0.0;
    S.avail[static_cast<std::size_t>(i)] = 0.0;
  }
  for (int j = 0; j < nfit; ++j) {
    S.muLiq[static_cast<std::size_t>(fitted[static_cast<std::size_t>(j)])] = x[static_cast<std::size_t>(j)];
    S.avail[static_cast<std::size_t>(fitted[static_cast<std::size_t>(j)])] = referenceOk ? 1.0 : 0.0;
  }
  return referenceOk;
}

double misfitToTheLiquid() {
  TovrinState& st = *tovrinState;
  if (!S.ready || !S.referenceOk || st.liquidMass == 0.0) return 0.0;
  const std::vector<double> muLiq = S.muLiq, avail = S.avail;
  const FittedSpan kept = span;
  S.fitResidual = 0.0;
  fitPotentials(st, muLiq.data());
  const double misfit = S.fitResidual;
  S.muLiq = muLiq;
  S.avail = avail;
  span = kept;
  S.fitResidual = 0.0;
  return misfit;
}

double misfitAmongTheSolids() {
  TovrinState& st = *tovrinState;
  if (!S.ready) return 0.0;
  const std::vector<double> muLiq = S.muLiq, avail = S.avail;
  const FittedSpan kept = span;
  const double residual = S.fitResidual;
  S.fitResidual = 0.0;
  // Nor the buffer's tie of the ferric potential to the ferrous: beside a
  // liquid the solids meet the oxygen through the liquid's own law.
  const int buffer = std::exchange(st.fo2Path, FO2_NONE);
  fitPotentials(st, nullptr);
  st.fo2Path = buffer;
  const double misfit = S.fitResidual;
  S.muLiq = muLiq;
  S.avail = avail;
  span = kept;
  S.fitResidual = residual;
  return misfit;
}

bool fitPotentialsToTheAssemblage() {
  TovrinState& st = *tovrinState;
  if (!S.ready || !S.referenceOk || st.liquidMass == 0.0) return S.ready && S.referenceOk;
  const std::vector<double> liquidMu = S.muLiq;
  S.fitResidual = 0.0;
  S.referenceOk = fitPotentials(st, liquidMu.data());
  return S.referenceOk;
}

bool relativePotentials(int phaseRow, double* dG, int* zeroFlags) {
  if (!S.ready || !S.referenceOk) return false;
  if (phaseRow < 0) {
    std::vector<double> unit(static_cast<std::size_t>(nlc), 0.0);
    for (int i = 0; i < nlc; ++i) {
      // Only a component whose potential the solids fix can enter the liquid:
      // on the fayalite join the fit leaves silica's at the value it likes.
      unit[static_cast<std::size_t>(i)] = 1.0;
      const bool ok = S.avail[static_cast<std::size_t>(i)] != 0.0 && span.contains(unit);
      unit[static_cast<std::size_t>(i)] = 0.0;
      dG[i] = ok ? liquid[i].current.g - S.muLiq[static_cast<std::size_t>(i)] : 0.0;
      zeroFlags[i] = ok ? 0 : 1;
    }
    return true;
  }
  for (int e = 0; e < solids[phaseRow].na; ++e) {
    const SolidTableEntry& em = solids[phaseRow + 1 + e];
    const bool ok = stoichAvailable(em.liqStoich);
    double d = em.current.g;
    for (int i = 0; i < nlc; ++i) d -= em.liqStoich[static_cast<std::size_t>(i)] * S.muLiq[static_cast<std::size_t>(i)];
    dG[e] = ok ? d : 0.0;
    zeroFlags[e] = ok ? 0 : 1;
  }
  return true;
}

bool pureAffinity(int phaseRow, double* affinity) {
  const TovrinState& st = *tovrinState;
  const SolidTableEntry& row = solids[phaseRow];
  if (!S.ready || !S.referenceOk || !stoichAvailable(row.liqStoich)) return false;
  double a = row.current.g;
  for (int i = 0; i < nlc; ++i) a -= row.liqStoich[static_cast<std::size_t>(i)] * S.muLiq[static_cast<std::size_t>(i)];
  // Against a polymorph present the affinity is the difference of their
  // G, not what the fitted potentials' rounding leaves of it.
  for (int q = 0; q < npc; ++q)
    if (q != phaseRow && solids[q].type == ROW_PHASE && solids[q].na == 1 && st.nSolidInstances[static_cast<std::size_t>(q)] > 0 &&
        solids[q].oxStoich == row.oxStoich)
      a = row.current.g - solids[q].current.g;
  *affinity = a;
  return true;
}

int evaluateSaturationState(double* solidAffinity, double* liquidAffinity, SaturationPass pass) {
  TovrinState& st = *tovrinState;
  const double t = st.T, p = st.P, rt = kGasConstant * t;
  announceMissingPhaseModels();
  if (!S.ready) {
    for (auto* v : {&S.muLiq, &S.muSol, &S.xSol, &S.muTemp, &S.avail}) v->assign(static_cast<std::size_t>(nlc), 0.0);
    S.zeroX.assign(static_cast<std::size_t>(nlc), 0);
    S.h2oComponent = nlc;
    for (int i = 0; i < nlc; ++i)
      if (std::strcmp(liquid[i].label, "H2O") == 0) S.h2oComponent = i;
    S.h2oOxide = nc;
    for (int o = 0; o < nc; ++o)
      if (std::strcmp(bulkSystem[o].label, "H2O") == 0) S.h2oOxide = o;
    S.waterRow = waterReferenceRow();
    S.redox = redoxComponents();
    S.ready = true;
  }
  const double gWater = S.waterRow >= 0 ? solids[S.waterRow].current.g : 0.0;

  const bool liquidPresent = st.liquidMass != 0.0;
  bool referenceOk = true;
  span.active = false;
  S.fitResidual = 0.0;
  if (liquidPresent) {
    double* m = st.liquidComp[0].data();
    conLiq(2, 4, t, p, nullptr, m, liquidAffinity, nullptr, nullptr, nullptr, nullptr);
    actLiq(2, t, p, liquidAffinity, nullptr, S.muLiq.data(), nullptr, nullptr);
    // The components the liquid holds as its model sees them: a trace below
    // the resolution of its mole fractions has no potential of its own.
    conLiq(4, 8, t, p, nullptr, nullptr, liquidAffinity, S.xSol.data(), nullptr, nullptr, nullptr);
    for (int i = 0; i < nlc; ++i)
      if (m[i] != 0.0 && S.xSol[static_cast<std::size_t>(i)] != 0.0) S.muLiq[static_cast<std::size_t>(i)] += liquid[i].current.g;
    const bool multiplier = st.fo2Path != FO2_NONE && oxygenMultiplier.valid;
    if (st.fo2Path != FO2_NONE && S.redox.valid() && !multiplier) {
      // The imposed oxygen fixes the ferric potential through the redox equilibrium.
      const double muO2 = oxygen.current.g + rt * kLn10 * st.log10fO2;
      const RedoxComponents& c = S.redox;
      double& ferric = S.muLiq[static_cast<std::size_t>(c.ferric)];
      ferric = c.ferrousPerFerric * S.muLiq[static_cast<std::size_t>(c.ferrous)] + 0.5 * muO2;
      if (c.silica >= 0) ferric -= c.silicaPerFerric * S.muLiq[static_cast<std::size_t>(c.silica)];
    }
    st.aH2O = S.h2oComponent < nlc && m[S.h2oComponent] != 0.0
                  ? std::exp((S.muLiq[static_cast<std::size_t>(S.h2oComponent)] - gWater) / rt)
                  : 0.0;
    if (multiplier) {
      // The potentials the buffered minimisation balanced: each component's
      // own, less kappa times its share in the oxygen potential that the
      // buffer holds (the liquid's ferric-ferrous split follows its own
      // empirical law, not these potentials).
      S.dmuO2.resize(static_cast<std::size_t>(nlc));
      muO2Liq(2, t, p, m, nullptr, S.dmuO2.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr);
      for (int i = 0; i < nlc; ++i)
        if (m[i] != 0.0) S.muLiq[static_cast<std::size_t>(i)] -= oxygenMultiplier.kappa * S.dmuO2[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < nlc; ++i) S.avail[static_cast<std::size_t>(i)] = S.xSol[static_cast<std::size_t>(i)] != 0.0 ? m[i] : 0.0;
  } else {
    referenceOk = fitPotentials(st, nullptr);
    st.aH2O = referenceOk && S.h2oOxide < nc && st.bulkComp[static_cast<std::size_t>(S.h2oOxide)] != 0.0 && S.h2oComponent < nlc
                  ? std::exp((S.muLiq[static_cast<std::size_t>(S.h2oComponent)] - gWater) / rt)
                  : 0.0;
  }

  S.referenceOk = referenceOk;
  int result = 0;
  int phaseNumber = 0;
  for (int p0 = 0; p0 < npc; ++p0) {
    solidAffinity[p0] = 0.0;
    if (solids[p0].type != ROW_PHASE) continue;
    const int n = phaseNumber++;
    if (!referenceOk || st.solidsAllowed[static_cast<std::size_t>(n)] == 0 || !phaseModelAvailable(p0) ||
        st.dropCount[static_cast<std::size_t>(p0)] > 1 || st.solidComp[p0][0] != 0.0)
      continue;
    const SolidTableEntry& row = solids[p0];
    if (row.na == 1) {
      double a = 0.0;
      if (!pureAffinity(p0, &a)) continue;
      solidAffinity[p0] = a;
    } else {
      relativePotentials(p0, S.muSol.data(), S.zeroX.data());
      double* A = &solidAffinity[p0];
      double* rr = &solidAffinity[p0 + 1];
      if (pass == SATURATION_SCREENED && certainlyUndersaturated(p0, t, p, S.zeroX.data(), S.muSol.data(), A, rr)) {
        p0 += row.na;  // its affinity is positive: on after its end members
        continue;
      }
      if ((pass == SATURATION_PROVEN || pass == SATURATION_SCREENED) &&
          provenUndersaturated(p0, t, p, S.zeroX.data(), S.muSol.data(), A)) {
        std::fill_n(rr, row.nr, 0.0);
        p0 += row.na;
        continue;
      }
      int ok = 0;
      bool leastSquaresUsed = false;
      const bool inRun = pass != SATURATION_ALONE;
      const bool recalled = inRun && recallSaturationEstimate(p0, t, p, S.zeroX.data(), S.muSol.data(), &ok, A, rr);
      if (!recalled) {
        switch (row.traits.estimator) {
          case ESTIMATE_ITERATION:
            ok = getAffinityAndCompositionGeneric(t, p, p0, S.zeroX.data(), S.muSol.data(), A, rr);
            break;
          case ESTIMATE_PYROXENE_ITERATION:
            ok = getAffinityAndCompositionPyroxene(t, p, p0, S.zeroX.data(), S.muSol.data(), A, rr);
            break;
          case ESTIMATE_SPINEL_ITERATION:
            ok = getAffinityAndCompositionSpinel(t, p, p0, S.zeroX.data(), S.muSol.data(), A, rr);
            break;
          case ESTIMATE_LEAST_SQUARES:
            break;
        }
        // An unconverged or inadmissible iterate is no estimate: the general solver decides.
        if (ok && !row.ops.test(16, t, p, 0, 0, nullptr, nullptr, rr, nullptr)) ok = 0;
        if (!ok) {
          leastSquaresUsed = true;
          std::vector<int>& z = S.zeroCopy;
          z.assign(S.zeroX.begin(), S.zeroX.begin() + row.na);
          // Once is enough, for every phase: the estimate is a function of its
          // arguments alone (its work storage is set afresh, and the models
          // reuse an ordering state only for the very same T, P and r), so a
          // second call with the same ones fails as the first did.
          ok = getAffinityAndComposition(t, p, p0, z.data(), S.muSol.data(), A, rr);
        }
        if (!ok) ok = compositionBelowTheTangentPlane(t, p, p0, S.zeroX.data(), S.muSol.data(), A, rr);
        if (inRun) keepSaturationEstimate(p0, t, p, S.zeroX.data(), S.muSol.data(), ok, *A, rr);
      }
      if (!ok)
        for (int e = 0; e <= row.na && p0 + e < npc; ++e) solidAffinity[p0 + e] = 0.0;
      else if (inRun && !recalled)
        // The screen takes what it remembers for the least affinity over the
        // compositions. Only a least-squares estimate within the deepest gap
        // of saturation had its lower limb tested; any other may lie on an
        // upper limb (a spinel's iteration settles on either side of its
        // gaps), and the lower one that much lower. Neither is certain: a
        // pass that the screen served is followed by one in full before a run
        // ends.
        rememberSaturationEstimate(p0, t, p, S.zeroX.data(), S.muSol.data(),
                                   leastSquaresUsed && *A < kDeepestGap ? *A : *A - kDeepestGap, rr);
    }
    // Against a solution present at the same composition the affinity is the
    // difference of their G, as for polymorphs: two feldspars whose albite
    // rows agree are one phase in a sodic melt, and the minimisation has no
    // curvature to share an amount between them.
    if (row.na > 1 && solidAffinity[p0] < 0.0) {
      double difference = 0.0;
      if (sameCompositionPresent(st, p0, &solidAffinity[p0 + 1], &difference)) solidAffinity[p0] = difference;
    }
    if (solidAffinity[p0] < 0.0) result = 1;
    // The composition slots belong to the phase: the walk goes on after its end members.
    if (row.na > 1) {
      p0 += row.na;
    }
  }

  liquidAffinity[nlc - 1] = 0.0;
  if (!liquidPresent && st.liquidsAllowed != 0 && referenceOk && liquidDropsInTheRun() <= 1) {
    relativePotentials(-1, S.muSol.data(), S.zeroX.data());
    double a = 0.0;
    std::vector<double> rr(static_cast<std::size_t>(nlc));
    bool found = getAffinityAndComposition(t, p, -1, S.zeroX.data(), S.muSol.data(), &a, rr.data()) != 0;
    const std::vector<double> melt = meltOfTheBulk(st);
    liquidDescentFrom(t, p, S.zeroX.data(), S.muSol.data(), melt, st, &found, &a, rr.data());
    if (found) {
      for (int i = 0; i < nlc - 1; ++i) liquidAffinity[i] = rr[static_cast<std::size_t>(i)];
      liquidAffinity[nlc - 1] = a;
    } else {
      for (int i = 0; i < nlc - 1; ++i) liquidAffinity[i] = 0.0;
    }
    if (liquidAffinity[nlc - 1] < 0.0) result = 1;
  }
  return result;
}

}  // namespace orv
