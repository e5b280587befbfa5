// The engine's shared globals, constants, constraint mode, variable layout and
// the small matrix and least-squares helpers its modules share.
//
// Beyond the state record, the engine's process-wide state is one record per
// concern, each private to its module and described there: the step machine
// (StepMachine) and the quadratic iteration (QuadraticIteration) in
// tovrin.cpp; the projected problem (ProjectedProblem, reduced_problem.cpp);
// the choice among the basins of the liquid (BasinChoice,
// liquid_basins.cpp); the liquidus search
// (LiquidusSearch); the line search's trial states (LineSearchWork); the
// quadratic model's assembly (ModelWork, PhaseTermsWork); the subsolidus
// buffering reaction (ReactionCache); the saturation state's and the
// estimators' work storage (SaturationWork, LeastSquaresWork, IterationWork);
// the saturation screen's estimates of the current run and its composition
// polytopes (Remembered, ScreenTables); the unmixing tests' (Tangent, and
// the guard of a descent, DescentGuard); the compositions each phase held in
// the run, which the test of stability starts from (RunCompositions); the
// tally of what the run under way removed (removed_material.cpp) and the
// state and the record of removed material as the run found them
// (RunSnapshot). The step machine's records, the run's snapshot, tally and
// compositions and the liquidus search carry a run from one call to the next, the
// reaction cache its last reaction and the screen the estimates of the run;
// the rest is work storage, sized from the tables on first use and kept so
// as not to allocate again. Shared by all: zarvoStatus, constraints and
// bestState.
#pragma once

#include <cfloat>
#include <vector>

#include "core/constants.h"
#include "core/state.h"
#include "core/tables.h"

namespace orv {

// Outcome of the current engine run (RunStatus values).
extern int zarvoStatus;
// The engine's constraint record: null until an open system first needs it.
extern Constraints* constraints;

// A phase, an instance or a liquid joins the assemblage in this amount
// (mol), halved where that is refused down to the floor.
inline constexpr double kTrace = 1e-5;
inline constexpr double kTraceFloor = 10.0 * DBL_EPSILON;

inline constexpr double kTFreeMin = 298.15, kTFreeMax = 3000.0;  // K
inline constexpr double kPFreeMin = 1.013, kPFreeMax = 50000.0;  // bar

// Which constraints are in force for a state. A function is held when its
// switch is set and its reference value is non-zero.
struct ConstraintMode {
  bool hHeld = false, sHeld = false, vHeld = false, oxygen = false;
  bool tFree = false, pFree = false, open = false;
};
ConstraintMode constraintMode(const TovrinState& state);
// Stands for the liquids where a phase row is asked for.
inline constexpr int kLiquidRow = -1;
// Whether the calculation takes the material of phase row `row` (or of a
// liquid) out of the system: a liquid where liquids are fractionated, the
// fluid where fluids are, any other solid where solids are. Only then may
// such a phase, vanishing, hand what the others refuse to the record of
// removed material; otherwise what holds the refused material stays (a small
// liquid the solids refuse stays in a system whose solids alone are
// fractionated).
bool takesOut(const TovrinState& state, int row);
// Whether it takes material of any kind out. Otherwise the system is closed
// to everything but a buffer's oxygen.
bool takesMaterialOut(const TovrinState& state);

// One engine variable (a column of the constraint matrix), in column order.
struct EngineVariable {
  enum Kind { LIQUID_COMPONENT, PURE_PHASE, END_MEMBER } kind;
  int liquid = -1;     // liquid index (liquid component)
  int component = -1;  // liquid component or end member index within its phase
  int row = -1;        // solid-table row of a pure phase or end member
  int phaseRow = -1;   // phase row of a pure phase or end member
  int instance = 0;
};
// Composition variables of the state: non-zero components of every liquid
// (when liquidMass is non-zero), then per present solid row a pure phase's
// first instance or every non-zero end member of every instance.
std::vector<EngineVariable> engineVariables(const TovrinState& state, bool withLiquids = true);

// Phase row of a solid-table row (itself for a phase row).
int phaseRowOf(int row);
// Rows of FeO and Fe2O3 in the oxide table (by their redox role), -1 when absent.
struct RedoxOxides {
  int feo = -1;
  int fe2o3 = -1;
};
RedoxOxides redoxOxides();
// Only oxygen is exchanged with a buffer, and it shows as the ferric share of
// the iron: the bulk takes the Fe2O3 of the phases' oxide moles `ox`, its FeO
// what its total iron leaves; every other oxide keeps its exact amount (the
// phases match them only to the minimiser's tolerance).
void takeTheBufferedOxygen(TovrinState& state, const std::vector<double>& ox);
// The liquid components of the ferric-ferrous equilibrium Fe2O3 = 2 FeO + 1/2 O2,
// read off the liquid stoichiometry of the two iron oxides (Fe2O3 one ferric
// component; FeO a ferrous component less a silica component):
// mu(ferric) = ferrousPerFerric mu(ferrous) + 1/2 mu(O2) - silicaPerFerric mu(silica).
struct RedoxComponents {
  int ferric = -1, ferrous = -1, silica = -1;  // silica -1: none enters
  double ferrousPerFerric = 0.0, silicaPerFerric = 0.0;
  bool valid() const { return ferric >= 0 && ferrous >= 0; }
};
RedoxComponents redoxComponents();
// The solid row that stands for pure water: the first row of formula H2O (the
// pure fluid, or the water end member of the fluid solution); -1 when none.
int waterReferenceRow();
// Largest na and nr over the phase rows of the solid table (at least 1).
int largestNa();
int largestNr();

// A matrix whose rows are separate arrays, with a row-pointer view for the
// numerical kernels. Resizing keeps nothing.
class RowMatrix {
 public:
  RowMatrix() = default;
  RowMatrix(int rows, int cols) { resize(rows, cols); }
  void resize(int rows, int cols);
  // rows x cols with every entry zero; the storage stays when the shape does.
  void reshape(int rows, int cols);
  int rows() const { return static_cast<int>(rows_.size()); }
  int cols() const { return cols_; }
  double* operator[](int i) { return rows_[static_cast<std::size_t>(i)].data(); }
  const double* operator[](int i) const { return rows_[static_cast<std::size_t>(i)].data(); }
  double** ptrs() { return ptrs_.data(); }
  double* const* ptrs() const { return ptrs_.data(); }
  void zero();
  void swapRows(int i, int j);
  // Keeps the first `rows` rows.
  void truncate(int rows);

 private:
  std::vector<std::vector<double>> rows_;
  std::vector<double*> ptrs_;
  int cols_ = 0;
};

// A three-index array [a][b][c] as row pointers of row pointers, one block of
// storage; resizing to the shape it has already keeps the storage.
class Array3 {
 public:
  Array3() = default;
  Array3(int a, int b, int c) { resize(a, b, c); }
  Array3(const Array3&) = delete;  // the pointers would point into the original
  Array3& operator=(const Array3&) = delete;
  Array3(Array3&&) = default;
  Array3& operator=(Array3&&) = default;
  void resize(int a, int b, int c);
  void zero();
  double*** ptrs() { return top_.data(); }
  double& at(int i, int j, int k) { return data_[(static_cast<std::size_t>(i) * b_ + j) * c_ + k]; }
  double at(int i, int j, int k) const { return data_[(static_cast<std::size_t>(i) * b_ + j) * c_ + k]; }
  // The c entries [i][j][0..c-1], in order.
  const double* row(int i, int j) const { return data_.data() + (static_cast<std::size_t>(i) * b_ + j) * c_; }

 private:
  std::size_t a_ = 0, b_ = 0, c_ = 0;
  std::vector<double> data_;
  std::vector<double*> mid_;
  std::vector<double**> top_;
};

// A four-index array [a][b][c][d], like Array3.
class Array4 {
 public:
  Array4() = default;
  Array4(int a, int b, int c, int d) { resize(a, b, c, d); }
  Array4(const Array4&) = delete;
  Array4& operator=(const Array4&) = delete;
  Array4(Array4&&) = default;
  Array4& operator=(Array4&&) = default;
  void resize(int a, int b, int c, int d);
  void zero();
  double**** ptrs() { return top_.data(); }
  double at(int i, int j, int k, int l) const {
    return data_[((static_cast<std::size_t>(i) * b_ + j) * c_ + k) * d_ + l];
  }

 private:
  std::size_t a_ = 0, b_ = 0, c_ = 0, d_ = 0;
  std::vector<double> data_;
  std::vector<double*> low_;
  std::vector<double**> mid_;
  std::vector<double***> top_;
};

// Minimum-norm least-squares solution x of M x = b (M given as rows x cols,
// row-major) by singular value decomposition, singular values below `cutoff`
// dropped. Works for any shape; cols = 0 gives an empty x. With `projector`,
// also the orthogonal projector onto the row space of M (cols x cols): the
// combinations of x that the rows determine.
std::vector<double> minNormLeastSquares(const std::vector<double>& M, int rows, int cols,
                                        const std::vector<double>& b, double cutoff,
                                        std::vector<double>* projector = nullptr);

// Whether x solves M x = b (M given as rows x cols, row-major) row by row:
// each row's residual within 1e-12 of the terms it sums (or of |b| there),
// or within the rounding of the largest row's, or within `floor` (the
// rounding of the amounts the rows stand for). Material moved by a
// least-squares solution passes only so: a norm over all rows lets the whole
// of a trace oxide go.
bool solvesEveryRow(const std::vector<double>& M, int rows, int cols, const std::vector<double>& b,
                    const std::vector<double>& x, double floor);
// minNormLeastSquares for a solution that moves material, refined once on the
// same decomposition; *exact tells whether it solves every row.
std::vector<double> exactLeastSquares(const std::vector<double>& M, int rows, int cols, const std::vector<double>& b,
                                      double cutoff, double floor, bool* exact);

// Oxide moles of one liquid composition (nlc component moles).
void liquidOxides(const double* m, double* ox);
// The liquid that melting the whole bulk of `state` would give: moles of the
// nlc liquid components.
std::vector<double> meltOfTheBulk(const TovrinState& state);
// Amounts as fractions of their sum (as they are where the sum is zero).
std::vector<double> fractionsOf(const std::vector<double>& amounts);
std::vector<double> fractionsOf(const double* amounts, int n);
// The largest difference of two compositions in any one entry.
double farthestApart(const std::vector<double>& a, const std::vector<double>& b);
// Grams of one liquid composition.
double liquidGrams(const double* m);
// Grams of the solids a state holds, every instance of every phase.
double solidGrams(const TovrinState& st);

}  // namespace orv
