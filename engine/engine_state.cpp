/*
 * Supplies the engine's shared groundwork: reading the current state, holding matrices and solving
 * small linear systems. constraintMode turns the run's flags into the set of imposed constraints,
 * and engineVariables lists the unknowns in an order that the columns of getEqualityConstraints
 * must match. RowMatrix, Array3 and Array4 own their numbers and hand out raw pointer tables to
 * the numerical routines, so a change of size makes earlier pointers stale. The least-squares
 * functions go through Decomposition, whose factors sit in one process-wide work area, so a second
 * decomposition overwrites the first. The last group converts between liquid components, oxides,
 * grams and fractions.
 */
#include "engine/engine_state.h"

#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv {

int zarvoStatus = STATUS_RUN_OK;
Constraints* constraints = nullptr;

// A flag alone holds nothing: with a reference value of 0 the function stays free. More than one
// of the three can come out held here; getEqualityConstraints refuses that combination.
ConstraintMode constraintMode(const TovrinState& s) {
  ConstraintMode m;
  m.hHeld = s.isenthalpic != 0 && s.refEnthalpy != 0.0;
  m.sHeld = s.isentropic != 0 && s.refEntropy != 0.0;
  m.vHeld = s.isochoric != 0 && s.refVolume != 0.0;
  m.oxygen = s.fo2Path != FO2_NONE;
  m.tFree = m.hHeld || m.sHeld;
  // One trailing variable: a held enthalpy or entropy takes precedence over a held volume.
  m.pFree = m.vHeld && !m.tFree;
  // An open system gets zeros on the right-hand side of its bulk rows in getEqualityConstraints,
  // where a closed one gets the bulk amounts.
  m.open = m.oxygen || m.hHeld || m.sHeld || m.vHeld;
  return m;
}

// A negative row stands for the liquid. Any other row may be a phase or one of its end members,
// since phaseRowOf finds the phase whose role decides between the fluid and the solid flag.
bool takesOut(const TovrinState& s, int row) {
  if (row < 0) return s.fracLiquids != 0;
  return solids[phaseRowOf(row)].traits.role == ROLE_FLUID ? s.fracFluids != 0 : s.fracSolids != 0;
}

bool takesMaterialOut(const TovrinState& s) { return s.fracSolids != 0 || s.fracLiquids != 0 || s.fracFluids != 0; }

// The order is fixed: liquid by liquid over the components, then the solids in table order,
// instance by instance. getEqualityConstraints fills its oxygen and held-function rows with a
// running column counter that skips the same zero amounts, so a change of order or of the zero
// test here must be made there too.
std::vector<EngineVariable> engineVariables(const TovrinState& s, bool withLiquids) {
  std::vector<EngineVariable> v;
  if (withLiquids && s.liquidMass != 0.0) {
    for (int l = 0; l < s.nLiquids; ++l)
      for (int i = 0; i < nlc; ++i)
        if (s.liquidComp[l][i] != 0.0) {
          EngineVariable e{EngineVariable::LIQUID_COMPONENT};
          e.liquid = l;
          e.component = i;
          v.push_back(e);
        }
  }
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || s.nSolidInstances[k] <= 0) continue;
    // A pure phase gives one variable however many instances it has, and its amount is not tested:
    // present with 0 moles it still takes a column, unlike a liquid component or an end member.
    if (solids[k].na == 1) {
      EngineVariable e{EngineVariable::PURE_PHASE};
      e.row = e.phaseRow = k;
      e.component = 0;
      v.push_back(e);
      continue;
    }
    for (int inst = 0; inst < s.nSolidInstances[k]; ++inst)
      for (int j = 0; j < solids[k].na; ++j)
        if (s.solidComp[k + 1 + j][inst] != 0.0) {
          EngineVariable e{EngineVariable::END_MEMBER};
          e.row = k + 1 + j;
          e.phaseRow = k;
          e.component = j;
          e.instance = inst;
          v.push_back(e);
        }
  }
  return v;
}

// Relies on the end members directly following their phase. With a phase at row 5 and end members
// at 6 to 8, row 7 steps back through 6 to 5; a phase row returns itself.
int phaseRowOf(int row) {
  while (row > 0 && solids[row].type != ROW_PHASE) --row;
  return row;
}

// An index that finds no oxide keeps its default, which callers recognise as negative. If two
// oxides had the same role, the later one would win.
RedoxOxides redoxOxides() {
  RedoxOxides r;
  for (int o = 0; o < nc; ++o) {
    if (bulkSystem[o].redoxRole == 1) r.feo = o;
    if (bulkSystem[o].redoxRole == 2) r.fe2o3 = o;
  }
  return r;
}

void takeTheBufferedOxygen(TovrinState& state, const std::vector<double>& ox) {
  const RedoxOxides iron = redoxOxides();
  if (iron.feo < 0 || iron.fe2o3 < 0) return;
  const std::size_t f2 = static_cast<std::size_t>(iron.fe2o3), f1 = static_cast<std::size_t>(iron.feo);
  // Total iron is taken before either amount changes, and Fe2O3 counts twice because it holds two
  // irons. With 1.0 FeO and 0.1 Fe2O3 the total is 1.2; if ox brings 0.2 Fe2O3, FeO becomes 0.8.
  // The FeO value in ox is not used.
  const double ironTotal = state.bulkComp[f1] + 2.0 * state.bulkComp[f2];
  state.bulkComp[f2] = ox[f2];
  state.bulkComp[f1] = ironTotal - 2.0 * ox[f2];
}

// Reads from the oxide-to-component coefficients how ferric iron trades against ferrous iron in
// the liquid. The exchange must be unambiguous: one ferric component with coefficient 1, one
// ferrous component, and at most one component that FeO consumes. Otherwise an empty record comes
// back.
RedoxComponents redoxComponents() {
  RedoxComponents c;
  const RedoxOxides iron = redoxOxides();
  if (iron.feo < 0 || iron.fe2o3 < 0) return c;
  for (int j = 0; j < nlc; ++j) {
    const double ferric = bulkSystem[iron.fe2o3].liqStoich[static_cast<std::size_t>(j)];
    const double ferrous = bulkSystem[iron.feo].liqStoich[static_cast<std::size_t>(j)];
    if (ferric != 0.0) {
      if (c.ferric >= 0 || ferric != 1.0) return RedoxComponents{};
      c.ferric = j;
    }
    if (ferrous > 0.0) {
      if (c.ferrous >= 0) return RedoxComponents{};
      c.ferrous = j;
      // One mole of ferric oxide is worth two of FeO, hence the factor 2. If a mole of FeO makes
      // 0.5 of the ferrous component and uses 0.5 of silica, both ratios come out as 1.
      c.ferrousPerFerric = 2.0 * ferrous;
    } else if (ferrous < 0.0) {
      if (c.silica >= 0) return RedoxComponents{};
      c.silica = j;
      c.silicaPerFerric = -2.0 * ferrous;
    }
  }
  return c.valid() ? c : RedoxComponents{};
}

// The first row with exactly this formula is returned, whether it is a phase or an end member; -1
// means there is none.
int waterReferenceRow() {
  for (int k = 0; k < npc; ++k)
    if (std::strcmp(solids[k].formula, "H2O") == 0) return k;
  return -1;
}

namespace {

// The largest na and nr of the active table, found once per table: the work
// arrays of the inner loops ask for them at every use.
struct LargestCounts {
  const SolidTableEntry* table = nullptr;
  int rows = -1, na = 1, nr = 1;
};

const LargestCounts& largestCounts() {
  static LargestCounts c;
  // The table's address and row count are the cache key. Counts edited in place, with both
  // unchanged, would not be noticed.
  if (c.table != solids || c.rows != npc) {
    c.table = solids;
    c.rows = npc;
    c.na = c.nr = 1;
    for (int k = 0; k < npc; ++k)
      if (solids[k].type == ROW_PHASE) {
        c.na = std::max(c.na, solids[k].na);
        c.nr = std::max(c.nr, solids[k].nr);
      }
  }
  return c;
}

}  // namespace

int largestNa() { return largestCounts().na; }

int largestNr() { return largestCounts().nr; }

// Discards the old contents and zeroes the new ones. Rows are separate vectors with one spare
// element past the last column, and negative sizes count as 0.
void RowMatrix::resize(int rows, int cols) {
  rows_.assign(static_cast<std::size_t>(std::max(rows, 0)), std::vector<double>(static_cast<std::size_t>(std::max(cols, 0)) + 1, 0.0));
  cols_ = std::max(cols, 0);
  ptrs_.resize(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) ptrs_[i] = rows_[i].data();
}

// At an unchanged size the storage is kept, so row pointers taken earlier stay valid; otherwise
// they do not. The contents are zero either way.
void RowMatrix::reshape(int rows, int cols) {
  if (rows == this->rows() && std::max(cols, 0) == cols_)
    zero();
  else
    resize(rows, cols);
}

void RowMatrix::zero() {
  for (auto& r : rows_) std::fill(r.begin(), r.end(), 0.0);
}

void RowMatrix::swapRows(int i, int j) {
  // Exchanges the buffers, not the numbers, so the pointer table must be refreshed for both rows.
  // A row pointer saved before the swap follows its data to the new index.
  rows_[static_cast<std::size_t>(i)].swap(rows_[static_cast<std::size_t>(j)]);
  ptrs_[static_cast<std::size_t>(i)] = rows_[static_cast<std::size_t>(i)].data();
  ptrs_[static_cast<std::size_t>(j)] = rows_[static_cast<std::size_t>(j)].data();
}

// Can only shrink: a negative count, or one not below the present, is ignored. The rows kept do
// not move, so their pointers remain good.
void RowMatrix::truncate(int rows) {
  if (rows < 0 || rows >= this->rows()) return;
  rows_.resize(static_cast<std::size_t>(rows));
  ptrs_.resize(static_cast<std::size_t>(rows));
}

void Array3::resize(int a, int b, int c) {
  const auto A = static_cast<std::size_t>(std::max(a, 0)), B = static_cast<std::size_t>(std::max(b, 0)),
             C = static_cast<std::size_t>(std::max(c, 0));
  // With unchanged dimensions the old values stay, so a caller that needs zeros must call zero().
  // The spare element in top_ makes it non-empty after the first sizing, even when a dimension is
  // 0.
  if (!top_.empty() && A == a_ && B == b_ && C == c_) return;
  a_ = A;
  b_ = B;
  c_ = C;
  data_.assign(A * B * C + 1, 0.0);
  mid_.resize(A * B + 1);
  top_.resize(A + 1);
  for (std::size_t i = 0; i < A; ++i) {
    top_[i] = mid_.data() + i * B;
    // The numbers lie in one block with the last index fastest: for B = 3 and C = 4, element
    // [1][2][0] is at offset (1 * 3 + 2) * 4 = 20.
    for (std::size_t j = 0; j < B; ++j) mid_[i * B + j] = data_.data() + (i * B + j) * C;
  }
}

void Array3::zero() { std::fill(data_.begin(), data_.end(), 0.0); }

void Array4::resize(int a, int b, int c, int d) {
  const auto A = static_cast<std::size_t>(std::max(a, 0)), B = static_cast<std::size_t>(std::max(b, 0)),
             C = static_cast<std::size_t>(std::max(c, 0)), D = static_cast<std::size_t>(std::max(d, 0));
  // As in Array3, matching dimensions leave both the values and the pointers untouched.
  if (!top_.empty() && A == a_ && B == b_ && C == c_ && D == d_) return;
  a_ = A;
  b_ = B;
  c_ = C;
  d_ = D;
  data_.assign(A * B * C * D + 1, 0.0);
  low_.resize(A * B * C + 1);
  mid_.resize(A * B + 1);
  top_.resize(A + 1);
  for (std::size_t i = 0; i < A; ++i) {
    top_[i] = mid_.data() + i * B;
    for (std::size_t j = 0; j < B; ++j) {
      mid_[i * B + j] = low_.data() + (i * B + j) * C;
      // One more level of the same layout: for B = 2, C = 3 and D = 4, element [1][0][2][1] is at
      // ((1 * 2 + 0) * 3 + 2) * 4 + 1 = 33.
      for (std::size_t k = 0; k < C; ++k) low_[(i * B + j) * C + k] = data_.data() + ((i * B + j) * C + k) * D;
    }
  }
}

void Array4::zero() { std::fill(data_.begin(), data_.end(), 0.0); }

namespace {

// Work storage of the decomposition, sized on first use and kept for the
// process. A fault the linear-algebra library reports inside a guarded library
// call unwinds through its frames; storage it had been handed by the call
// would be lost there, storage owned here is not.
struct DecompositionWork {
  std::vector<double> a, v, s, work, rhs, sol;
} decompositionWork;

// The view points into store and lasts until store has to reallocate. Elements kept from an
// earlier use hold their old values, so the caller must clear or fill them.
gsl_matrix_view matrixOn(std::vector<double>& store, int rows, int cols) {
  store.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  return gsl_matrix_view_array(store.data(), static_cast<std::size_t>(rows), static_cast<std::size_t>(cols));
}
gsl_vector_view vectorOn(std::vector<double>& store, int n) {
  store.resize(static_cast<std::size_t>(n));
  return gsl_vector_view_array(store.data(), static_cast<std::size_t>(n));
}

// M = U S V^T of a rows x cols matrix (row-major), singular values below the
// cutoff set to 0. The library needs at least as many rows as columns: a wide
// M is decomposed through the square matrix holding its transpose, padded
// with zero columns, and the two orthogonal factors change roles. Its factors
// live in decompositionWork: one decomposition at a time.
class Decomposition {
 public:
  // A 2 x 5 matrix becomes a 5 x 5 one with its two rows as the first two columns and zeros in the
  // rest. The views are built from m_ and n_, so those members must stay declared before them.
  Decomposition(const std::vector<double>& M, int rows, int cols, double cutoff)
      : tall_(rows >= cols),
        n_(cols),
        m_(rows >= cols ? rows : cols),
        A_(matrixOn(decompositionWork.a, m_, n_)),
        V_(matrixOn(decompositionWork.v, n_, n_)),
        S_(vectorOn(decompositionWork.s, n_)) {
    gsl_matrix* A = &A_.matrix;
    gsl_matrix_set_zero(A);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        const double value = M[static_cast<std::size_t>(i) * cols + j];
        if (tall_)
          gsl_matrix_set(A, i, j, value);
        else
          gsl_matrix_set(A, j, i, value);
      }
    gsl_vector_view work = vectorOn(decompositionWork.work, n_);
    gsl_linalg_SV_decomp(A, &V_.matrix, &S_.vector, &work.vector);
    // The cutoff is absolute, not relative to the largest singular value. The solve skips a zeroed
    // value, which gives the smallest solution; with a cutoff of 1e-8, a direction of 1e-9 is
    // dropped instead of being amplified a billion times.
    for (int j = 0; j < n_; ++j)
      if (gsl_vector_get(&S_.vector, j) < cutoff) gsl_vector_set(&S_.vector, j, 0.0);
  }
  Decomposition(const Decomposition&) = delete;
  Decomposition& operator=(const Decomposition&) = delete;

  std::vector<double> solve(const std::vector<double>& b, int rows) {
    gsl_vector_view rhs = vectorOn(decompositionWork.rhs, m_);
    // For a wide matrix the right-hand side is longer than b, and the buffer may still hold the
    // previous solve, so the tail must be cleared.
    gsl_vector_set_zero(&rhs.vector);
    for (int i = 0; i < rows; ++i) gsl_vector_set(&rhs.vector, i, b[static_cast<std::size_t>(i)]);
    gsl_vector_view sol = vectorOn(decompositionWork.sol, n_);
    if (tall_)
      gsl_linalg_SV_solve(&A_.matrix, &V_.matrix, &S_.vector, &rhs.vector, &sol.vector);
    else
      gsl_linalg_SV_solve(&V_.matrix, &A_.matrix, &S_.vector, &rhs.vector, &sol.vector);  // square: m = n
    // Returned as a copy, because the next solve writes to the same buffer. The factors are left
    // alone, so one decomposition can serve several right-hand sides.
    return std::vector<double>(decompositionWork.sol.begin(), decompositionWork.sol.end());
  }

  // Orthogonal projector onto the row space of M (cols x cols, row-major).
  std::vector<double> rowSpaceProjector() const {
    const gsl_matrix* basis = tall_ ? &V_.matrix : &A_.matrix;
    std::vector<double> P(static_cast<std::size_t>(n_) * n_, 0.0);
    for (int s = 0; s < n_; ++s) {
      // The exact comparison works because the constructor stores a true 0 for the values it cuts;
      // those directions do not belong to the row space.
      if (gsl_vector_get(&S_.vector, s) == 0.0) continue;
      for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j)
          P[static_cast<std::size_t>(i) * n_ + j] += gsl_matrix_get(basis, i, s) * gsl_matrix_get(basis, j, s);
    }
    return P;
  }

 private:
  bool tall_;
  int n_, m_;
  gsl_matrix_view A_, V_;
  gsl_vector_view S_;
};

}  // namespace

// Without rows or columns the answer is all zeros, and so is the projector if one is asked for.
std::vector<double> minNormLeastSquares(const std::vector<double>& M, int rows, int cols,
                                        const std::vector<double>& b, double cutoff, std::vector<double>* projector) {
  std::vector<double> x(static_cast<std::size_t>(std::max(cols, 0)), 0.0);
  if (projector) projector->assign(static_cast<std::size_t>(std::max(cols, 0)) * std::max(cols, 0), 0.0);
  if (cols <= 0 || rows <= 0) return x;
  Decomposition d(M, rows, cols, cutoff);
  if (projector) *projector = d.rowSpaceProjector();
  return d.solve(b, rows);
}

bool solvesEveryRow(const std::vector<double>& M, int rows, int cols, const std::vector<double>& b,
                    const std::vector<double>& x, double floor) {
  // Of a row's own terms; and of the largest row's (the backward error of
  // the solve is of that size), some 100 units of DBL_EPSILON.
  constexpr double kRow = 1e-12, kRounding = 1e-14;
  std::vector<double> residual(static_cast<std::size_t>(rows)), scale(static_cast<std::size_t>(rows));
  double largest = 0.0;
  for (int r = 0; r < rows; ++r) {
    double s = -b[static_cast<std::size_t>(r)], terms = 0.0;
    for (int c = 0; c < cols; ++c) {
      const double v = M[static_cast<std::size_t>(r) * cols + c] * x[static_cast<std::size_t>(c)];
      s += v;
      terms += std::fabs(v);
    }
    residual[static_cast<std::size_t>(r)] = s;
    // The scale sums the absolute terms, so a row whose large terms cancel is not held to an
    // impossibly small residual. For a row of scale 1 beside one of scale 1000, the limit is the
    // larger of 1e-12 and 1e-11, or floor if that is larger still.
    scale[static_cast<std::size_t>(r)] = std::fmax(std::fabs(b[static_cast<std::size_t>(r)]), terms);
    largest = std::fmax(largest, scale[static_cast<std::size_t>(r)]);
  }
  for (int r = 0; r < rows; ++r)
    if (!(std::fabs(residual[static_cast<std::size_t>(r)]) <=
          std::fmax(std::fmax(kRow * scale[static_cast<std::size_t>(r)], kRounding * largest), floor)))
      return false;  // a NaN too
  return true;
}

std::vector<double> exactLeastSquares(const std::vector<double>& M, int rows, int cols, const std::vector<double>& b,
                                      double cutoff, double floor, bool* exact) {
  std::vector<double> x(static_cast<std::size_t>(std::max(cols, 0)), 0.0);
  // Without columns the residual of a row is just -b, so the result is exact only where b is zero
  // to within the tolerances.
  if (cols <= 0 || rows <= 0) {
    *exact = solvesEveryRow(M, rows, std::max(cols, 0), b, x, floor);
    return x;
  }
  Decomposition d(M, rows, cols, cutoff);
  x = d.solve(b, rows);
  // One step of refinement on the same factors: what the solve's rounding
  // left of each row, amplified by the matrix's condition, is solved for
  // again, down to the rounding of the row's own terms.
  std::vector<double> r(static_cast<std::size_t>(rows));
  // The residual is formed from M itself, not from the factors, which lack the singular values
  // that were cut.
  for (int i = 0; i < rows; ++i) {
    double v = b[static_cast<std::size_t>(i)];
    for (int j = 0; j < cols; ++j) v -= M[static_cast<std::size_t>(i) * cols + j] * x[static_cast<std::size_t>(j)];
    r[static_cast<std::size_t>(i)] = v;
  }
  // Reuses the factors in the shared work area, so no other Decomposition may be built between the
  // two solves.
  const std::vector<double> dx = d.solve(r, rows);
  for (int j = 0; j < cols; ++j) x[static_cast<std::size_t>(j)] += dx[static_cast<std::size_t>(j)];
  *exact = solvesEveryRow(M, rows, cols, b, x, floor);
  return x;
}

// Overwrites ox, which needs room for nc values, so a caller with several liquids has to add them
// up itself. Negative component amounts count with their sign.
void liquidOxides(const double* m, double* ox) {
  for (int o = 0; o < nc; ++o) ox[o] = 0.0;
  for (int i = 0; i < nlc; ++i)
    if (m[i] != 0.0)
      for (int o = 0; o < nc; ++o) ox[o] += m[i] * liquid[i].oxStoich[static_cast<std::size_t>(o)];
}

double liquidGrams(const double* m) {
  std::vector<double> ox(static_cast<std::size_t>(nc));
  liquidOxides(m, ox.data());
  double g = 0.0;
  for (int o = 0; o < nc; ++o) g += ox[static_cast<std::size_t>(o)] * bulkSystem[o].mw;
  return g;
}

double solidGrams(const TovrinState& st) {
  double grams = 0.0;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE) continue;
    for (int inst = 0; inst < st.nSolidInstances[static_cast<std::size_t>(row)]; ++inst) {
      // A solution is weighed through its end members, in the rows after the phase. The phase row
      // carries their total, and adding it would count the material twice.
      if (solids[row].na <= 1) {
        grams += st.solidComp[static_cast<std::size_t>(row)][static_cast<std::size_t>(inst)] * solids[row].mw;
      } else {
        for (int e = 1; e <= solids[row].na; ++e)
          grams += st.solidComp[static_cast<std::size_t>(row + e)][static_cast<std::size_t>(inst)] * solids[row + e].mw;
      }
    }
  }
  return grams;
}

// Goes from oxides to components, the reverse of liquidOxides. Coefficients can be negative, so a
// component of the result can be too.
std::vector<double> meltOfTheBulk(const TovrinState& st) {
  std::vector<double> melt(static_cast<std::size_t>(nlc), 0.0);
  for (int o = 0; o < nc; ++o)
    for (int j = 0; j < nlc; ++j)
      melt[static_cast<std::size_t>(j)] += st.bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
  return melt;
}

std::vector<double> fractionsOf(const double* amounts, int n) {
  std::vector<double> x(amounts, amounts + n);
  double total = 0.0;
  for (double v : x) total += v;
  // A zero total returns the amounts undivided instead of NaN. The sum is signed: 3 and -1 give
  // 1.5 and -0.5.
  if (total != 0.0)
    for (double& v : x) v /= total;
  return x;
}

std::vector<double> fractionsOf(const std::vector<double>& amounts) {
  return fractionsOf(amounts.data(), static_cast<int>(amounts.size()));
}

// Compares over the shorter length and gives 0 if either is empty. A NaN difference is passed
// over, since std::max keeps d when the comparison fails.
double farthestApart(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

}  // namespace orv
