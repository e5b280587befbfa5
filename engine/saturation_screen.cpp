#include "engine/saturation_screen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/tables.h"

namespace orv {

// What the bound rests on. Let x be the end-member fractions of a composition of
// the phase (sum 1, zero for the flagged members) and X the set of its
// admissible compositions. Against the reference potentials the phase's
// affinity is the least value over X of
//   Phi(x) = sum_k x_k dG_k + Gmix(x).
// The estimators return a composition at which every free end member has the
// same relative potential A, and Phi there equals A: a stationary point of
// Phi, which may lie on an upper limb of a miscibility gap, so that A is the
// least value only where the estimator found the lower limb.
// Gmix depends on x, T, P and the model's parameters alone, and within one
// run at one T and P none of these changes; only the reference potentials
// move, and dG with them. So for an earlier least value A0 at dG0, with
// delta = dG - dG0, since Phi0 >= A0 on X,
//   Phi(x) = Phi0(x) + sum_k x_k delta_k >= A0 + sum_k x_k delta_k  on X,
//   A = min over X of Phi >= A0 + min over X of sum_k x_k delta_k.
// X lies within the polytope Q of the x with sum 1 whose oxide content
// sum_k x_k c_k holds no negative amount of any oxide (no mineral does), and
// the least value of a linear function over Q is taken at one of its
// vertices. Q is bounded when each free end member holds no negative amount
// of an oxide, all hold the same number of oxygens (which then bounds every
// oxide) and their oxide contents are affinely independent (so that the
// oxides fix x); a phase for which this fails is never screened.
// The bound is taken for undersaturation when it exceeds kMargin, which stands
// well above the accuracy of the estimates (a tenth of a joule) and of the
// rounding. From an A0 above the least value it can pass a supersaturated
// phase (a spinel whose earlier estimate lay on an upper limb): the engine
// makes the pass that would end a run in full, where kept estimates serve
// only for the very same arguments.
//
// What a proof rests on. The least value of Phi over X bounded from below
// without any estimate: a model whose form allows it (the ordered solutions,
// phases/common/ordered_bound.cpp) bounds Phi over every x in the hull of Q's
// vertices that meets Q's oxide rows, holds none of the flagged members and
// whose site fractions are not negative, a set that holds X. A bound above
// kMargin proves the phase undersaturated whatever an estimator would find:
// any pass may rest on it, the one that ends a run too. A proof examines at
// most kProofBudget pieces of that set, and a phase is not offered one when
// an end member lies within kWorthProving of saturation (the mixing of a
// rhombohedral oxide's many sites takes it 18 kJ below its end members, out
// of reach of a proof). Without a proof the phase is estimated.

namespace {

constexpr double kMargin = 100.0;          // J
constexpr double kPivotTolerance = 1e-12;  // relative to the system's largest entry
constexpr double kFeasibility = 1e-9;      // oxide moles per formula unit
constexpr long kMostSubsets = 20000;       // a larger polytope is not worth its vertices
constexpr int kOxygen = 8;                 // atomic number
constexpr int kProofBudget = 200;          // pieces of the compositions
constexpr double kWorthProving = 30000.0;  // J

// The vertices of Q for one phase and one set of free end members.
struct Polytope {
  unsigned free = 0;  // bit k: end member k is free
  bool bounded = false;
  std::vector<int> members;      // the free end members
  std::vector<double> vertices;  // one row of members.size() fractions per vertex
  // The same over all na end members, and the oxide contents that bound
  // the polytope (one row of na per oxide the free members hold), for a
  // model's proof.
  std::vector<double> corners, rows;
};

// Vertices, per phase row and set of free members; they depend on the tables
// alone, so they are kept for the process.
struct ScreenTables {
  int npc = -1;
  std::vector<std::vector<Polytope>> byRow;
} tables;

// An estimate of one phase row: its arguments (the zero flags as the mask of
// the free end members) and its result.
struct Estimate {
  bool valid = false;
  double t = 0.0, p = 0.0;
  unsigned free = 0;
  std::vector<double> dG, r;
  int ok = 0;
  double affinity = 0.0;
};
// What one run of the engine keeps, per phase row: the last estimate made,
// and the one the screen remembers (its affinity the least it assumes).
struct RunEstimates {
  unsigned long number = 1;  // of the run, for the models' proofs
  std::vector<Estimate> kept, remembered;
} run;

bool freeMask(int phaseRow, const int* zeroFlags, unsigned* mask) {
  const int na = solids[phaseRow].na;
  if (na < 1 || na > 31) return false;
  *mask = 0;
  for (int k = 0; k < na; ++k)
    if (!zeroFlags[k]) *mask |= 1u << k;
  return *mask != 0;
}

// Stores an estimate of phaseRow into `into` (sized to the table first); an
// estimate without a finite affinity is not stored.
void store(std::vector<Estimate>& into, int phaseRow, double t, double p, const int* zeroFlags, const double* dG, int ok,
           double affinity, const double* r) {
  if (static_cast<int>(into.size()) != npc) into.assign(static_cast<std::size_t>(npc), {});
  Estimate& m = into[static_cast<std::size_t>(phaseRow)];
  m.valid = (!ok || std::isfinite(affinity)) && freeMask(phaseRow, zeroFlags, &m.free);
  if (!m.valid) return;
  m.t = t;
  m.p = p;
  m.ok = ok;
  m.affinity = ok ? affinity : 0.0;
  m.dG.assign(dG, dG + solids[phaseRow].na);
  if (ok)
    m.r.assign(r, r + solids[phaseRow].nr);
  else
    m.r.clear();
}

// The estimate of `from` for phaseRow made at (t, p) with the same free end
// members, or null.
const Estimate* madeAt(const std::vector<Estimate>& from, int phaseRow, double t, double p, const int* zeroFlags) {
  if (static_cast<int>(from.size()) != npc) return nullptr;
  const Estimate& m = from[static_cast<std::size_t>(phaseRow)];
  unsigned free = 0;
  if (!m.valid || m.t != t || m.p != p || !freeMask(phaseRow, zeroFlags, &free) || free != m.free) return nullptr;
  return &m;
}

double oxide(int phaseRow, int member, int o) {
  return solids[phaseRow + 1 + member].oxStoich[static_cast<std::size_t>(o)];
}

// Solves the n x n system a (row-major) x = b by elimination with partial
// pivoting; false when it is singular to the tolerance.
bool solveSquare(int n, std::vector<double>& a, std::vector<double>& b, double* x) {
  double scale = 0.0;
  for (double v : a) scale = std::max(scale, std::fabs(v));
  const auto at = [n](int i, int j) { return static_cast<std::size_t>(i) * n + j; };
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(a[at(i, c)]) > std::fabs(a[at(pivot, c)])) pivot = i;
    if (!(std::fabs(a[at(pivot, c)]) > kPivotTolerance * scale)) return false;
    if (pivot != c) {
      for (int j = 0; j < n; ++j) std::swap(a[at(c, j)], a[at(pivot, j)]);
      std::swap(b[static_cast<std::size_t>(c)], b[static_cast<std::size_t>(pivot)]);
    }
    for (int i = c + 1; i < n; ++i) {
      const double f = a[at(i, c)] / a[at(c, c)];
      if (f == 0.0) continue;
      for (int j = c; j < n; ++j) a[at(i, j)] -= f * a[at(c, j)];
      b[static_cast<std::size_t>(i)] -= f * b[static_cast<std::size_t>(c)];
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = b[static_cast<std::size_t>(i)];
    for (int j = i + 1; j < n; ++j) s -= a[at(i, j)] * x[j];
    x[i] = s / a[at(i, i)];
  }
  return true;
}

// Rank of the rows x cols matrix m (row-major), by elimination.
int rankOf(std::vector<double> m, int rows, int cols) {
  double scale = 0.0;
  for (double v : m) scale = std::max(scale, std::fabs(v));
  const auto at = [cols](int i, int j) { return static_cast<std::size_t>(i) * cols + j; };
  int rank = 0;
  for (int c = 0; c < cols && rank < rows; ++c) {
    int pivot = rank;
    for (int i = rank + 1; i < rows; ++i)
      if (std::fabs(m[at(i, c)]) > std::fabs(m[at(pivot, c)])) pivot = i;
    if (!(std::fabs(m[at(pivot, c)]) > kPivotTolerance * scale)) continue;
    for (int j = 0; j < cols; ++j) std::swap(m[at(rank, j)], m[at(pivot, j)]);
    for (int i = rank + 1; i < rows; ++i) {
      const double f = m[at(i, c)] / m[at(rank, c)];
      for (int j = c; j < cols; ++j) m[at(i, j)] -= f * m[at(rank, j)];
    }
    ++rank;
  }
  return rank;
}

long subsetCount(int n, int k) {
  double c = 1.0;
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  return c > static_cast<double>(kMostSubsets) ? kMostSubsets + 1 : static_cast<long>(c + 0.5);
}

Polytope buildPolytope(int phaseRow, unsigned free) {
  Polytope q;
  q.free = free;
  const int na = solids[phaseRow].na;
  for (int k = 0; k < na; ++k)
    if (free & (1u << k)) q.members.push_back(k);
  const int f = static_cast<int>(q.members.size());
  // The free members may hold no negative amount of an oxide, and must all
  // hold the same number of oxygens.
  double oxygens = -1.0;
  for (int k : q.members) {
    double o2 = 0.0;
    for (int o = 0; o < nc; ++o) {
      const double c = oxide(phaseRow, k, o);
      if (c < 0.0) return q;
      o2 += c * bulkSystem[o].elmStoich[kOxygen];
    }
    if (!(o2 > 0.0) || (oxygens >= 0.0 && std::fabs(o2 - oxygens) > 1e-9 * oxygens)) return q;
    oxygens = o2;
  }
  // The oxides they hold; c(i, j): oxide held[i] of free member j.
  std::vector<int> held;
  for (int o = 0; o < nc; ++o)
    for (int k : q.members)
      if (oxide(phaseRow, k, o) != 0.0) {
        held.push_back(o);
        break;
      }
  const int h = static_cast<int>(held.size());
  const auto c = [&](int i, int j) {
    return oxide(phaseRow, q.members[static_cast<std::size_t>(j)], held[static_cast<std::size_t>(i)]);
  };
  // The oxides must fix x: [1; c] of full column rank.
  std::vector<double> m(static_cast<std::size_t>(h + 1) * f);
  for (int j = 0; j < f; ++j) {
    m[static_cast<std::size_t>(j)] = 1.0;
    for (int i = 0; i < h; ++i) m[static_cast<std::size_t>(i + 1) * f + j] = c(i, j);
  }
  if (rankOf(m, h + 1, f) != f) return q;
  if (f == 1) {
    q.vertices = {1.0};
    q.bounded = true;
    return q;
  }
  if (subsetCount(h, f - 1) > kMostSubsets) return q;
  // A vertex: sum x = 1 and f - 1 of the oxide contents zero, independent,
  // with no oxide content negative.
  std::vector<int> pick(static_cast<std::size_t>(f - 1));
  for (int i = 0; i < f - 1; ++i) pick[static_cast<std::size_t>(i)] = i;
  const std::size_t fs = static_cast<std::size_t>(f);
  std::vector<double> a(fs * fs), b(fs), x(fs);
  for (;;) {
    for (int j = 0; j < f; ++j) {
      a[static_cast<std::size_t>(j)] = 1.0;
      for (int i = 0; i < f - 1; ++i)
        a[static_cast<std::size_t>(i + 1) * fs + j] = c(pick[static_cast<std::size_t>(i)], j);
    }
    std::fill(b.begin(), b.end(), 0.0);
    b[0] = 1.0;
    if (solveSquare(f, a, b, x.data())) {
      bool feasible = true;
      for (int i = 0; i < h && feasible; ++i) {
        double content = 0.0;
        for (int j = 0; j < f; ++j) content += x[static_cast<std::size_t>(j)] * c(i, j);
        feasible = content >= -kFeasibility;
      }
      if (feasible) q.vertices.insert(q.vertices.end(), x.begin(), x.end());
    }
    // The next choice of f - 1 oxides, in lexicographic order.
    int i = f - 2;
    while (i >= 0 && pick[static_cast<std::size_t>(i)] == h - (f - 1) + i) --i;
    if (i < 0) break;
    ++pick[static_cast<std::size_t>(i)];
    for (int j = i + 1; j < f - 1; ++j) pick[static_cast<std::size_t>(j)] = pick[static_cast<std::size_t>(j - 1)] + 1;
  }
  q.bounded = !q.vertices.empty();
  return q;
}

// The corners and bounding rows of a bounded polytope over all end members.
void spanAllMembers(int phaseRow, Polytope& q) {
  const int na = solids[phaseRow].na;
  const std::size_t f = q.members.size(), nav = static_cast<std::size_t>(na);
  for (std::size_t v = 0; v < q.vertices.size(); v += f) {
    q.corners.resize(q.corners.size() + nav, 0.0);
    for (std::size_t j = 0; j < f; ++j) q.corners[q.corners.size() - nav + static_cast<std::size_t>(q.members[j])] = q.vertices[v + j];
  }
  for (int o = 0; o < nc; ++o) {
    bool held = false;
    for (int k : q.members) held = held || oxide(phaseRow, k, o) != 0.0;
    if (!held) continue;
    for (int k = 0; k < na; ++k) q.rows.push_back(oxide(phaseRow, k, o));
  }
}

const Polytope& polytopeOf(int phaseRow, unsigned free) {
  if (tables.npc != npc) {
    tables.npc = npc;
    tables.byRow.assign(static_cast<std::size_t>(npc), {});
  }
  std::vector<Polytope>& list = tables.byRow[static_cast<std::size_t>(phaseRow)];
  for (const Polytope& q : list)
    if (q.free == free) return q;
  list.push_back(buildPolytope(phaseRow, free));
  if (list.back().bounded) spanAllMembers(phaseRow, list.back());
  return list.back();
}

}  // namespace

bool smallestChange(int phaseRow, const int* zeroFlags, const double* delta, double* smallest) {
  unsigned free = 0;
  if (phaseRow < 0 || phaseRow >= npc || solids[phaseRow].type != ROW_PHASE || !freeMask(phaseRow, zeroFlags, &free))
    return false;
  const Polytope& q = polytopeOf(phaseRow, free);
  if (!q.bounded) return false;
  const std::size_t f = q.members.size();
  double least = HUGE_VAL;
  for (std::size_t v = 0; v < q.vertices.size(); v += f) {
    double s = 0.0;
    for (std::size_t j = 0; j < f; ++j) s += q.vertices[v + j] * delta[q.members[j]];
    least = std::min(least, s);
  }
  *smallest = least;
  return std::isfinite(least);
}

void forgetSaturationEstimates() {
  ++run.number;
  for (Estimate& m : run.kept) m.valid = false;
  for (Estimate& m : run.remembered) m.valid = false;
}

void keepSaturationEstimate(int phaseRow, double t, double p, const int* zeroFlags, const double* dG, int ok,
                            double affinity, const double* r) {
  store(run.kept, phaseRow, t, p, zeroFlags, dG, ok, affinity, r);
}

bool recallSaturationEstimate(int phaseRow, double t, double p, const int* zeroFlags, const double* dG, int* ok,
                              double* affinity, double* r) {
  const Estimate* m = madeAt(run.kept, phaseRow, t, p, zeroFlags);
  if (m == nullptr || !std::equal(m->dG.begin(), m->dG.end(), dG)) return false;
  *ok = m->ok;
  if (m->ok) {
    *affinity = m->affinity;
    std::copy(m->r.begin(), m->r.end(), r);
  }
  return true;
}

void rememberSaturationEstimate(int phaseRow, double t, double p, const int* zeroFlags, const double* dG,
                                double affinity, const double* r) {
  store(run.remembered, phaseRow, t, p, zeroFlags, dG, 1, affinity, r);
}

bool certainlyUndersaturated(int phaseRow, double t, double p, const int* zeroFlags, const double* dG,
                             double* bound, double* r) {
  const Estimate* m = madeAt(run.remembered, phaseRow, t, p, zeroFlags);
  if (m == nullptr) return false;
  const int na = solids[phaseRow].na;
  double delta[32];
  for (int k = 0; k < na; ++k) delta[k] = zeroFlags[k] ? 0.0 : dG[k] - m->dG[static_cast<std::size_t>(k)];
  double least = 0.0;
  if (!smallestChange(phaseRow, zeroFlags, delta, &least)) return false;
  const double b = m->affinity + least;
  if (!(b > kMargin)) return false;
  *bound = b;
  std::copy(m->r.begin(), m->r.end(), r);
  return true;
}

bool compositionsOf(int phaseRow, const int* zeroFlags, PhaseBoundQuery* query) {
  unsigned free = 0;
  if (phaseRow < 0 || phaseRow >= npc || solids[phaseRow].type != ROW_PHASE || !freeMask(phaseRow, zeroFlags, &free))
    return false;
  const Polytope& q = polytopeOf(phaseRow, free);
  if (!q.bounded) return false;
  const std::size_t na = static_cast<std::size_t>(solids[phaseRow].na);
  query->zeroFlags = zeroFlags;
  query->rows = static_cast<int>(q.rows.size() / na);
  query->row = q.rows.data();
  query->corners = static_cast<int>(q.corners.size() / na);
  query->corner = q.corners.data();
  return true;
}

bool provenUndersaturated(int phaseRow, double t, double p, const int* zeroFlags, const double* dG, double* bound) {
  PhaseBoundQuery query;
  if (phaseRow < 0 || phaseRow >= npc || solids[phaseRow].ops.bound == nullptr || !compositionsOf(phaseRow, zeroFlags, &query))
    return false;
  double nearest = HUGE_VAL;
  for (int k = 0; k < solids[phaseRow].na; ++k)
    if (!zeroFlags[k]) nearest = std::min(nearest, dG[k]);
  if (!(nearest >= kWorthProving)) return false;
  query.run = run.number;
  query.dG = dG;
  query.target = kMargin;
  query.budget = kProofBudget;
  double b = 0.0;
  if (solids[phaseRow].ops.bound(t, p, query, &b) != 1 || !(b >= kMargin)) return false;
  *bound = b;
  return true;
}

}  // namespace orv
