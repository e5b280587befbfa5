// The regular-solution liquid of calculation modes 1 and 2.
//
// G = sum_{i<j} W_ij x_i x_j + R T [sum_i x_i ln x_i + x_w ln x_w + (1 - x_w) ln(1 - x_w)]
// with W_ij = H_ij - T S_ij + (P - 1) V_ij and w = 18 (water mixes ideally
// against the rest of the liquid besides its place in the first sum). Every
// output is an analytic value or derivative of this G. Only W at the last T
// and P is kept, per thread, and a parameter change is seen by the next call.
#include "liquid/liquid_v34.h"

#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/constants.h"
#include "core/tables.h"
#include "liquid/liquid.h"
#include "liquid/liquid_common.h"
#include "liquid/liquid_v34_parameters.h"

namespace orv {

// Evaluates a liquid's mixing energy, entropy, enthalpy, volume, activities and chemical
// potentials from a table of pair parameters selected by calculationMode. The mixing functions
// first turn the 18 independent variables r into 19 mole fractions, then combine a quadratic form
// in those fractions with logarithmic ideal terms. Callers holding moles go through conLiq_v34
// first; muH2OLiq chains that conversion with the activities. Results that have no value are
// written as zeros and flagged in liqERRstate. The assertion ties the parameter table length to
// the pair numbering, since rows are fetched by number without a bounds check.
static_assert(kV34ParameterRows == kLiqV34Pairs);

namespace {

constexpr int kNlc = kLiqV34Components;
constexpr int kNr = kNlc - 1;
constexpr int kWater = 18;
constexpr int kNox = kOxideCount;

constexpr const char* kOxideNames[kNox] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "Cr2O3", "FeO",  "MnO",
                                           "MgO",  "NiO",  "CoO",   "CaO",   "Na2O",  "K2O",  "P2O5",
                                           "H2O",  "CO2",  "SO3",   "Cl2O-1", "F2O-1"};
// Same order as kOxideNames, differing only in the last three entries, so both lists can be
// indexed by the same oxide row. This one is for display; the other is what testLiq_v34 compares
// against.
constexpr const char* kDisplayNames[kNox] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "Cr2O3", "FeO", "MnO",
                                             "MgO",  "NiO",  "CoO",   "CaO",   "Na2O",  "K2O", "P2O5",
                                             "H2O",  "CO2",  "S",     "Cl",    "F"};
constexpr const char* kZarvoFormulas[kNlc] = {
    "SiO2",    "TiO2",      "Al2O3",     "Fe2O3",  "MgCr2O4", "Fe2SiO4", "MnSi0.5O2",
    "Mg2SiO4", "NiSi0.5O2", "CoSi0.5O2", "CaSiO3", "Na2SiO3", "KAlSiO4", "Ca3(PO4)2",
    "CO2",     "SO3",       "Cl2O-1",    "F2O-1",  "H2O"};
// Entries 0, 2, 10 and 11 differ from the list above, so moles do not carry over between modes:
// one mole of Na2SiO3 is two moles of NaSi0.5O1.5. H2O must stay last in both lists, because
// kWater addresses it by position.
constexpr const char* kVuxoraFormulas[kNlc] = {
    "Si4O8",   "TiO2",      "Al4O6",     "Fe2O3",    "MgCr2O4",     "Fe2SiO4", "MnSi0.5O2",
    "Mg2SiO4", "NiSi0.5O2", "CoSi0.5O2", "Ca2Si2O6", "NaSi0.5O1.5", "KAlSiO4", "Ca3(PO4)2",
    "CO2",     "SO3",       "Cl2O-1",    "F2O-1",    "H2O"};

using Vec = std::array<double, kNlc>;
using Mat = std::array<Vec, kNlc>;

enum class Form { Energy, Enthalpy, Entropy, Volume };

// Any mode other than CALC_MODE_ZARVO gets the second table, including modes that are not a
// regular solution, so a caller for which that matters must test the mode itself.
const ModelParameter* currentTable() {
  return calculationMode == CALC_MODE_ZARVO ? zarvoModelParameters : vuxoraModelParameters;
}

// The pair parameters in one form: W at (t, p), H + (P - 1) V, S or V.
void pairMatrix(Form form, double t, double p, Mat& w) {
  const ModelParameter* table = currentTable();
  for (int i = 0; i < kNlc; ++i) {
    // The diagonal is set here and never looked up: Index holds no valid row for i == j. The
    // closed forms further down rely on it being zero.
    w[i][i] = 0.0;
    for (int j = i + 1; j < kNlc; ++j) {
      const ModelParameter& row = table[Index[i][j]];
      double value = 0.0;
      switch (form) {
        // At p = 1 the volume term vanishes and W is just H - T S. W is linear in both t and p,
        // which is why the entropy and volume forms below need neither.
        case Form::Energy: value = row.enthalpy - t * row.entropy + (p - 1.0) * row.volume; break;
        case Form::Enthalpy: value = row.enthalpy + (p - 1.0) * row.volume; break;
        case Form::Entropy: value = row.entropy; break;
        case Form::Volume: value = row.volume; break;
      }
      w[i][j] = value;
      w[j][i] = value;
    }
  }
}

// Bumped by every parameter change, so that no kept W outlives its values.
std::atomic<unsigned> parameterGeneration{0};

// W = H - T S + (P - 1) V of the table in force at the last (T, P) asked,
// with the differences W_(k+1)(l+1) - W_0(l+1) of its r-gradient.
struct EnergyPairs {
  const ModelParameter* table = nullptr;
  unsigned generation = 0;
  // NaN compares unequal to everything, so the first lookup on a thread misses and fills the
  // matrices.
  double t = std::numeric_limits<double>::quiet_NaN(), p = std::numeric_limits<double>::quiet_NaN();
  Mat w{};
  std::array<std::array<double, kNr>, kNr> slope{};
};

// The reference points into this thread's single kept entry. A later call on the same thread with
// another T, P, mode or parameter generation overwrites what it refers to, so finish with one
// result before asking for the next.
const EnergyPairs& energyPairsWithSlopes(double t, double p) {
  thread_local EnergyPairs kept;
  const ModelParameter* table = currentTable();
  // Read before the matrices are filled: a change counted during the fill leaves an older number
  // in the entry, and the next call rebuilds it.
  const unsigned generation = parameterGeneration.load(std::memory_order_acquire);
  // The negated equalities also miss when t or p is NaN, so such a request is recomputed rather
  // than matched to an earlier entry.
  if (kept.table != table || kept.generation != generation || !(kept.t == t) || !(kept.p == p)) {
    pairMatrix(Form::Energy, t, p, kept.w);
    for (int k = 0; k < kNr; ++k)
      for (int l = 0; l < kNr; ++l) kept.slope[k][l] = kept.w[k + 1][l + 1] - kept.w[0][l + 1];
    kept.table = table;
    kept.generation = generation;
    kept.t = t;
    kept.p = p;
  }
  return kept;
}

const Mat& energyPairs(double t, double p) { return energyPairsWithSlopes(t, p).w; }

void moleFractions(const double* r, Vec& x) {
  double sum = 0.0;
  for (int k = 0; k < kNr; ++k) {
    // r[k] is the fraction of component k + 1, and component 0 takes the remainder: r = (0.25, 0,
    // ...) gives x_0 = 0.75 and x_1 = 0.25. The cutoff below is about 8.4e-15, so a remainder of
    // 1e-10 still counts as present.
    sum += r[k];
    x[k + 1] = r[k];
  }
  // Within the rounding of the sum, component 0 is absent rather than a
  // trace, or a shortfall that reads as a negative amount.
  x[0] = std::fabs(1.0 - sum) <= 2.0 * kNlc * DBL_EPSILON ? 0.0 : 1.0 - sum;
}

// Prints the CAUTION line for every negative mole fraction; true when any.
bool cautionNegative(const Vec& x) {
  bool any = false;
  for (int i = 0; i < kNlc; ++i) {
    if (x[i] < 0.0) {
      std::printf("CAUTION: Liquid component %s has negative mole fraction.\n", liquid[i].label);
      any = true;
    }
  }
  return any;
}

// Composition derivatives carry 1/(1 - x_w): they have no value when water is
// the whole liquid.
bool derivativesSingular(const Vec& x) { return x[kWater] == 1.0; }

// Only raises the flag; the caller has to zero its own output arrays.
void refuseDerivatives() { liqERRstate = LIQ_ERR_OUTSIDE_DOMAIN; }

// Component 0 is the dependent one of the r variables, so its terms (ln x_0,
// 1/x_0, 1/x_0^2) enter every r-derivative alike. A liquid without it (an
// orthosilicate join, say) keeps it absent: every change of r then sums to
// zero and those common terms contribute nothing, so they are left out there.
// Moles of the components present get their true derivatives.
double inverseOfX0(const Vec& x) { return x[0] == 0.0 ? 0.0 : 1.0 / x[0]; }

// The limit of y ln y at zero is 0, whereas evaluating it directly would give 0 times minus
// infinity, a NaN. A negative y also gives NaN, hence the cautionNegative test made before this is
// used.
double xlnx(double y) { return y == 0.0 ? 0.0 : y * std::log(y); }

// The indices of the nonzero entries of x, ascending; returns their count.
int presentComponents(const Vec& x, int* at) {
  int n = 0;
  for (int i = 0; i < kNlc; ++i)
    if (x[i] != 0.0) at[n++] = i;
  return n;
}

// Over the components present only: from +0 a sum never turns -0, so the
// +-0 terms of an absent component change nothing.
double quadraticForm(const Mat& w, const Vec& x) {
  int at[kNlc];
  const int n = presentComponents(x, at);
  double sum = 0.0;
  for (int a = 0; a < n; ++a) {
    const int i = at[a];
    for (int b = a + 1; b < n; ++b) {
      const int j = at[b];
      sum += w[i][j] * x[i] * x[j];
    }
  }
  return sum;
}

// Ideal part: sum x_i ln x_i plus the water term.
double idealSum(const Vec& x) {
  double sum = 0.0;
  for (int i = 0; i < kNlc; ++i) sum += xlnx(x[i]);
  // Water's x ln x is therefore counted twice, which is where the squared water fraction in the
  // activity comes from. For x_1 = x_w = 0.5 the sum is four times 0.5 ln 0.5, about -1.386. Pure
  // water gives 0.
  if (x[kWater] != 0.0) sum += xlnx(x[kWater]) + xlnx(1.0 - x[kWater]);
  return sum;
}

// D_k: the r-derivative of the quadratic form.
void quadraticGradient(const Mat& w, const Vec& x, std::array<double, kNr>& d) {
  for (int k = 0; k < kNr; ++k) {
    // Raising r_k raises x_(k+1) and lowers x_0 by the same amount. The pair (0, k+1) thus
    // contributes W (x_0 - x_(k+1)), while each other component contributes the difference between
    // its W with k+1 and its W with 0.
    double sum = w[0][k + 1] * (x[0] - x[k + 1]);
    for (int l = 0; l < kNr; ++l)
      if (l != k) sum += (w[k + 1][l + 1] - w[0][l + 1]) * x[l + 1];
    d[k] = sum;
  }
}

// e_i = sum_{j != i} W_ij x_j - G_ex.
void excessPotentials(const Mat& w, const Vec& x, Vec& e) {
  // Subtracting G_ex once makes the fraction-weighted sum of the e_i equal G_ex again, as partial
  // molar quantities must. For two components at 0.5 each, G_ex = W/4 and both e_i = W/2 - W/4 =
  // W/4.
  const double gex = quadraticForm(w, x);
  for (int i = 0; i < kNlc; ++i) {
    double sum = 0.0;
    for (int j = 0; j < kNlc; ++j)
      if (j != i) sum += w[i][j] * x[j];
    e[i] = sum - gex;
  }
}

void zeroVector(double* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = 0.0;
}
void zeroMatrix(double** m, int rows, int cols) {
  for (int i = 0; i < rows; ++i) zeroVector(m[i], cols);
}

// G-like scalar and derivatives shared by gmix (factor R T) and smix (factor
// -R): the quadratic form of w plus factor times the ideal part.
void mixingScalar(double factor, const Mat& w, const Vec& x, double* out) {
  *out = quadraticForm(w, x) + factor * idealSum(x);
}

void mixingGradientFrom(double factor, const std::array<double, kNr>& d, const Vec& x, double* out) {
  for (int k = 0; k < kNr; ++k) {
    const double rk = x[k + 1];
    // The +1 from differentiating x ln x cancels between component k+1 and component 0, leaving
    // ln(r_k / x_0). A zero r_k would give minus infinity, so its logarithm is dropped and only
    // the quadratic part remains.
    out[k] = d[k] + (rk == 0.0 ? 0.0 : factor * std::log(x[0] == 0.0 ? rk : rk / x[0]));
  }
  const double xw = x[kWater];
  // Water is the last r variable, index 17, and its extra ideal term adds ln(x_w / (1 - x_w)). At
  // x_w = 1 this divides by zero, so callers turn that case away beforehand.
  if (xw != 0.0) out[kNr - 1] += factor * std::log(xw / (1.0 - xw));
}

void mixingGradient(double factor, const Mat& w, const Vec& x, double* out) {
  std::array<double, kNr> d{};
  quadraticGradient(w, x, d);
  mixingGradientFrom(factor, d, x, out);
}

// quadraticGradient from the kept differences, over the components present.
// An absent one's term is +-0: it could only change the sign of a zero sum,
// and the R T term added to every entry of the gradient makes that +0 alike.
void energyGradient(double rt, const EnergyPairs& pairs, const Vec& x, double* out) {
  int at[kNr];
  double xa[kNr];
  int n = 0;
  for (int l = 0; l < kNr; ++l)
    if (x[l + 1] != 0.0) {
      at[n] = l;
      xa[n++] = x[l + 1];
    }
  std::array<double, kNr> d{};
  // Moves only forward because k and the stored indices both ascend. With entries 0 and 4 present,
  // k = 2 gives below = after = 1 and sums both; k = 4 gives below = 1, after = 2 and skips the
  // component's own entry, which the first term already covers.
  int below = 0;  // present components before k
  for (int k = 0; k < kNr; ++k) {
    double sum = pairs.w[0][k + 1] * (x[0] - x[k + 1]);
    const double* slope = pairs.slope[k].data();
    while (below < n && at[below] < k) ++below;
    const int after = below < n && at[below] == k ? below + 1 : below;
    for (int a = 0; a < below; ++a) sum += slope[at[a]] * xa[a];
    for (int a = after; a < n; ++a) sum += slope[at[a]] * xa[a];
    d[k] = sum;
  }
  mixingGradientFrom(rt, d, x, out);
}

void mixingHessian(double factor, const Mat& w, const Vec& x, double** out) {
  const double base = factor * inverseOfX0(x);
  for (int j = 0; j < kNr; ++j) {
    const double rj = x[j + 1];
    // The quadratic part contributes -2 W_0(j+1), since x_0 and r_j move in opposite directions.
    // The 1/r_j term is left out for an absent component, where it would be infinite.
    out[j][j] = base - 2.0 * w[0][j + 1] + (rj == 0.0 ? 0.0 : factor / rj);
    for (int k = j + 1; k < kNr; ++k) {
      // Only the upper triangle is computed and then mirrored, so the matrix is exactly symmetric.
      out[j][k] = base - w[0][j + 1] - w[0][k + 1] + w[j + 1][k + 1];
      out[k][j] = out[j][k];
    }
  }
  const double xw = x[kWater];
  if (xw != 0.0) out[kNr - 1][kNr - 1] += factor * (1.0 / (1.0 - xw) + 1.0 / xw);
}

// Only the ideal part has third derivatives.
void mixingThirdDerivatives(double factor, const Vec& x, double*** out) {
  const double base = factor * inverseOfX0(x) * inverseOfX0(x);
  for (int i = 0; i < kNr; ++i)
    for (int j = 0; j < kNr; ++j)
      for (int k = 0; k < kNr; ++k) out[i][j][k] = base;
  for (int k = 0; k < kNr; ++k) {
    const double rk = x[k + 1];
    // Differentiating 1/r_k gives -1/r_k^2, and r_k appears alone in its own logarithm, so this
    // lands on the triple diagonal only. The 1/x_0^2 part is shared by every entry and is already
    // in place.
    if (rk != 0.0) out[k][k][k] -= factor / (rk * rk);
  }
  const double xw = x[kWater];
  if (xw != 0.0) {
    const double yw = 1.0 - xw;
    out[kNr - 1][kNr - 1][kNr - 1] += factor * (1.0 / (yw * yw) - 1.0 / (xw * xw));
  }
}

// Masks are printed in octal, so each digit shows three flag bits: bits 1 and 64 together appear
// as 101.
void illegalCon(int inpMask, int outMask) {
  std::printf("Illegal call to conLiq_v34 with inpMask = %o and outMask = %o\n", static_cast<unsigned>(inpMask),
              static_cast<unsigned>(outMask));
}

bool validPair(int i, int j) { return i >= 0 && i < kNlc && j >= 0 && j < kNlc && i != j; }

constexpr std::array<std::array<std::int16_t, kNlc>, kNlc> buildIndex() {
  std::array<std::array<std::int16_t, kNlc>, kNlc> index{};
  for (int i = 0; i < kNlc; ++i) {
    // A marker far outside the 171 pair rows. Code that takes indices from a caller must reject i
    // == j before using the table, as validPair does.
    index[i][i] = 32767;
    for (int j = i + 1; j < kNlc; ++j) {
      // Numbers the upper triangle row by row: the first part counts the pairs in rows before i,
      // the last part steps along row i. For i = 1, j = 2 this is 18 - 0 + 0 = 18, directly after
      // the 18 pairs of row 0. Storing it under both orders makes the lookup independent of
      // argument order.
      const int row = 18 * i - i * (i - 1) / 2 + (j - i - 1);
      index[i][j] = static_cast<std::int16_t>(row);
      index[j][i] = static_cast<std::int16_t>(row);
    }
  }
  return index;
}
constexpr auto kIndex = buildIndex();
static_assert(kIndex[0][1] == 0 && kIndex[0][18] == 17 && kIndex[1][2] == 18 && kIndex[17][18] == 170);

}  // namespace

const std::int16_t Index[kLiqV34Components][kLiqV34Components] = {
#define ORV_INDEX_ROW(i)                                                                            \
  {kIndex[i][0],  kIndex[i][1],  kIndex[i][2],  kIndex[i][3],  kIndex[i][4],  kIndex[i][5],  kIndex[i][6], \
   kIndex[i][7],  kIndex[i][8],  kIndex[i][9],  kIndex[i][10], kIndex[i][11], kIndex[i][12], kIndex[i][13], \
   kIndex[i][14], kIndex[i][15], kIndex[i][16], kIndex[i][17], kIndex[i][18]}
    ORV_INDEX_ROW(0),  ORV_INDEX_ROW(1),  ORV_INDEX_ROW(2),  ORV_INDEX_ROW(3),  ORV_INDEX_ROW(4),
    ORV_INDEX_ROW(5),  ORV_INDEX_ROW(6),  ORV_INDEX_ROW(7),  ORV_INDEX_ROW(8),  ORV_INDEX_ROW(9),
    ORV_INDEX_ROW(10), ORV_INDEX_ROW(11), ORV_INDEX_ROW(12), ORV_INDEX_ROW(13), ORV_INDEX_ROW(14),
    ORV_INDEX_ROW(15), ORV_INDEX_ROW(16), ORV_INDEX_ROW(17), ORV_INDEX_ROW(18)};
#undef ORV_INDEX_ROW

const char* liquid_v34_ver() { return "liquid_v34 regular-solution liquid, revision 1.0"; }

// ---------------------------------------------------------------------------
// Conversions

void conLiq_v34(int inpMask, int outMask, double t, double p, double* ox, const double* m, double* r,
                double* x, double** dm, double*** d2m, double* logfO2) {
  // An input mask containing the oxide bit is handled wholly in this block, which works on ox and
  // logfO2 and leaves the mole and r arrays alone.
  if (inpMask & MASK_1) {
    const RedoxRows rows = locateRedoxRows();
    if (!rows.found()) {
      std::printf("Fatal error in conLiq_v34 (LIQUID_V34)\n");
      std::printf("The oxides FeO and Fe2O3 cannot be identified.\n");
      return;
    }
    // The final false selects the low-pressure redox form at every pressure. The same choice is
    // made for the reverse conversion and in muO2Liq_v34, and the three have to agree for a split
    // and its fO2 to invert each other.
    if (inpMask == (MASK_1 | MASK_7) && outMask == MASK_1) {
      splitIron(ox, *logfO2, t, p, rows, false);
    } else if (inpMask == MASK_1 && outMask == MASK_7) {
      if (!ironLogfO2(ox, t, p, rows, false, logfO2)) liqERRstate = LIQ_ERR_REDOX_UNDEFINED;
    } else {
      illegalCon(inpMask, outMask);
    }
    return;
  }

  if (inpMask == MASK_2) {
    // Unsupported output bits are only reported; the supported ones in the same request are still
    // filled by the call below.
    if (outMask & ~(MASK_3 | MASK_4 | MASK_5 | MASK_6)) illegalCon(inpMask, outMask);
    molesToComposition(outMask, m, r, x, dm, d2m);
    return;
  }

  if (inpMask == MASK_3 && outMask == MASK_4) {
    Vec xs{};
    moleFractions(r, xs);
    for (int i = 0; i < kNlc; ++i) x[i] = xs[i];
    return;
  }
  illegalCon(inpMask, outMask);
}

// ---------------------------------------------------------------------------
// Checks and display

int testLiq_v34(int mask, double, double, int na, int nr, const char* const* names,
                const char* const* formulas, const double* r, const double* m) {
  // Each mode's own component list, so that mode 2 is not held to mode 1's formulas.
  bool pass = tableChecksPass(mask, "liquid", na, nr, names, kOxideNames, formulas,
                              calculationMode == CALC_MODE_ZARVO ? kZarvoFormulas : kVuxoraFormulas);
  if (mask & MASK_5) {
    if (r == nullptr) {
      pass = false;
    } else {
      double sum = 0.0;
      for (int k = 0; k < kNr; ++k) {
        // Written as a negated range test so that a NaN fails too; the plain opposite comparisons
        // would let it through.
        if (!(r[k] >= 0.0 && r[k] <= 1.0)) pass = false;
        sum += r[k];
      }
      // The separate sum test is needed because the entries can pass one by one and still leave
      // component 0 negative, as 0.6 and 0.5 do.
      if (!(sum <= 1.0)) pass = false;
    }
  }
  if (mask & MASK_6) {
    if (m == nullptr) {
      pass = false;
    } else {
      for (int i = 0; i < kNlc; ++i)
        if (!(m[i] >= 0.0)) pass = false;
    }
  }
  return pass ? 1 : 0;
}

void dispLiq_v34(int mask, double, double, const double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  *formula = weightPercentText(r, kDisplayNames);
}

// ---------------------------------------------------------------------------
// Activities and mixing properties

void actLiq_v34(int mask, double t, double p, const double* r, double* a, double* mu, double** dadr) {
  Vec x{};
  moleFractions(r, x);
  const bool negative = cautionNegative(x);
  const double rt = kGasConstant * t;
  // A reference to the kept entry, valid here because nothing later in this function asks for
  // another T or P.
  const Mat& w = energyPairs(t, p);
  Vec e{};
  excessPotentials(w, x, e);
  const double xw = x[kWater];

  auto activities = [&](Vec& act) {
    // The factor 1 - x_w is the effect of the additional water term on the other components. With
    // e = 0 and x_w = 0.1, a component at 0.5 has activity 0.45 and water has 0.01.
    for (int i = 0; i < kWater; ++i) act[i] = x[i] == 0.0 ? 0.0 : x[i] * (1.0 - xw) * std::exp(e[i] / rt);
    act[kWater] = xw == 0.0 ? 0.0 : xw * xw * std::exp(e[kWater] / rt);
  };

  if (mask & MASK_1) {
    Vec act{};
    activities(act);
    for (int i = 0; i < kNlc; ++i) a[i] = act[i];
  }
  if (mask & MASK_2) {
    // Both cases would take the logarithm of a number that is not positive. Activities in the
    // block above use no logarithm, so pure water still gets its activity of 1 there.
    if (negative || xw == 1.0) {
      zeroVector(mu, kNlc);
      if (negative) {
        liqERRstate = LIQ_ERR_NEGATIVE_FRACTION;
      } else {
        refuseDerivatives();
      }
    } else {
      for (int i = 0; i < kNlc; ++i) mu[i] = x[i] == 0.0 ? 0.0 : rt * std::log(x[i]) + e[i];
      for (int i = 0; i < kWater; ++i) mu[i] += rt * std::log(1.0 - xw);
      if (xw != 0.0) mu[kWater] += rt * std::log(xw);
    }
  }
  if (mask & MASK_3) {
    if (derivativesSingular(x)) {
      zeroMatrix(dadr, kNlc, kNr);
      refuseDerivatives();
    } else {
      Vec act{};
      activities(act);
      std::array<double, kNr> d{};
      quadraticGradient(w, x, d);
      // Comes from differentiating ln(1 - x_w), so it is subtracted only in the water column, k =
      // 17.
      const double waterTerm = rt / (1.0 - xw);
      for (int k = 0; k < kNr; ++k) {
        // Each row is the activity over R T times the derivative of R T ln a. For component 0, e_0
        // changes with r_k by W_0(k+1) - D_k, and the fall of x_0 itself is the separate term
        // below, written without dividing by x_0.
        double bracket = w[0][k + 1] - d[k];
        if (k == kNr - 1) bracket -= waterTerm;
        // a_0 / x_0 stays finite as x_0 vanishes.
        dadr[0][k] = act[0] / rt * bracket - (1.0 - xw) * std::exp(e[0] / rt);
      }
      for (int i = 1; i < kWater; ++i) {
        for (int k = 0; k < kNr; ++k) {
          double c = 0.0;
          if (k == i - 1) {
            c = x[i] == 0.0 ? 0.0 : rt / x[i];
          } else {
            // W_i(k+1) enters only off the component's own column, because W_ii is zero; there the
            // slot carries the R T / x_i of the logarithm instead.
            c = w[i][k + 1];
          }
          double bracket = c - w[0][i] - d[k];
          if (k == kNr - 1) bracket -= waterTerm;
          dadr[i][k] = act[i] / rt * bracket;
        }
      }
      for (int k = 0; k < kNr; ++k) {
        double c = 0.0;
        if (k < kNr - 1) {
          c = w[kWater][k + 1];
        } else {
          // The factor 2 follows from the activity being proportional to x_w squared.
          c = xw == 0.0 ? 0.0 : 2.0 * rt / xw;
        }
        dadr[kWater][k] = act[kWater] / rt * (c - w[0][kWater] - d[k]);
      }
    }
  }
  // Ideal activities, without any W. They go into the same array as the full ones, so asking for
  // both bits leaves the ideal values.
  if (mask & MASK_4) {
    for (int i = 0; i < kWater; ++i) a[i] = x[i] * (1.0 - xw);
    a[kWater] = xw * xw;
  }
}

void gmixLiq_v34(int mask, double t, double p, const double* r, double* g, double* dgdr,
                 double** d2gdr2, double*** d3gdr3) {
  Vec x{};
  moleFractions(r, x);
  const bool negative = cautionNegative(x);
  const double rt = kGasConstant * t;
  const EnergyPairs& pairs = energyPairsWithSlopes(t, p);
  const Mat& w = pairs.w;
  const bool singular = derivativesSingular(x);

  if (mask & MASK_1) {
    if (negative) {
      *g = 0.0;
      liqERRstate = LIQ_ERR_NEGATIVE_FRACTION;
    } else {
      mixingScalar(rt, w, x, g);
    }
  }
  if (mask & MASK_2) {
    if (negative) {
      zeroVector(dgdr, kNr);
      liqERRstate = LIQ_ERR_NEGATIVE_FRACTION;
    } else if (singular) {
      zeroVector(dgdr, kNr);
      refuseDerivatives();
    } else {
      energyGradient(rt, pairs, x, dgdr);
    }
  }
  if (mask & MASK_3) {
    // No logarithm is taken for the second and third derivatives, so a negative fraction does not
    // stop them; only pure water does.
    if (singular) {
      zeroMatrix(d2gdr2, kNr, kNr);
      refuseDerivatives();
    } else {
      mixingHessian(rt, w, x, d2gdr2);
    }
  }
  if (mask & MASK_4) {
    if (singular) {
      for (int i = 0; i < kNr; ++i) zeroMatrix(d3gdr3[i], kNr, kNr);
      refuseDerivatives();
    } else {
      mixingThirdDerivatives(rt, x, d3gdr3);
    }
  }
}

// The enthalpy is G + T S, in which the ideal terms cancel, so the quadratic form is all that
// remains. It has a value for negative fractions too, which are therefore only reported.
void hmixLiq_v34(int, double, double p, const double* r, double* h) {
  Vec x{};
  moleFractions(r, x);
  cautionNegative(x);
  if (h == nullptr) return;
  Mat w{};
  pairMatrix(Form::Enthalpy, 0.0, p, w);
  *h = quadraticForm(w, x);
}

void smixLiq_v34(int mask, double, double p, const double* r, double* s, double* dsdr, double** d2sdr2) {
  Vec x{};
  moleFractions(r, x);
  const bool negative = cautionNegative(x);
  Mat w{};
  // Since W = H - T S + (P - 1) V, minus its temperature derivative is the tabulated entropy.
  // Passing that with the factor -R in place of R T lets the routines of gmixLiq_v34 deliver S =
  // -dG/dT and its derivatives.
  pairMatrix(Form::Entropy, 0.0, p, w);
  const bool singular = derivativesSingular(x);

  if (mask & MASK_1) {
    if (negative) {
      *s = 0.0;
      liqERRstate = LIQ_ERR_NEGATIVE_FRACTION;
    } else {
      mixingScalar(-kGasConstant, w, x, s);
    }
  }
  if (mask & MASK_2) {
    if (negative) {
      zeroVector(dsdr, kNr);
      liqERRstate = LIQ_ERR_NEGATIVE_FRACTION;
    } else if (singular) {
      zeroVector(dsdr, kNr);
      refuseDerivatives();
    } else {
      mixingGradient(-kGasConstant, w, x, dsdr);
    }
  }
  if (mask & MASK_3) {
    if (singular) {
      zeroMatrix(d2sdr2, kNr, kNr);
      refuseDerivatives();
    } else {
      mixingHessian(-kGasConstant, w, x, d2sdr2);
    }
  }
}

// G is linear in T, through both W and the R T factor, so its second temperature derivative, and
// with it the heat capacity of mixing, is exactly zero.
void cpmixLiq_v34(int mask, double, double, const double* r, double* cp, double* dcpdt, double* dcpdr) {
  Vec x{};
  moleFractions(r, x);
  cautionNegative(x);
  if (mask & MASK_1) *cp = 0.0;
  if (mask & MASK_2) *dcpdt = 0.0;
  if (mask & MASK_3) zeroVector(dcpdr, kNr);
}

void vmixLiq_v34(int mask, double, double, const double* r, double* v, double* dvdr, double** d2vdr2,
                 double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
                 double* d2vdrdt, double* d2vdrdp) {
  Vec x{};
  moleFractions(r, x);
  cautionNegative(x);
  Mat w{};
  // The volume is dG/dP, and only W depends on P, so the ideal terms drop out and pure water needs
  // no special case here.
  pairMatrix(Form::Volume, 0.0, 0.0, w);
  if (mask & MASK_1) *v = quadraticForm(w, x);
  if (mask & MASK_2) {
    std::array<double, kNr> d{};
    quadraticGradient(w, x, d);
    for (int k = 0; k < kNr; ++k) dvdr[k] = d[k];
  }
  if (mask & MASK_3) {
    for (int j = 0; j < kNr; ++j)
      for (int k = 0; k < kNr; ++k)
        d2vdr2[j][k] = j == k ? -2.0 * w[0][j + 1] : -w[0][j + 1] - w[0][k + 1] + w[j + 1][k + 1];
  }
  // V depends on neither T nor P, so every derivative from here on is zero.
  if (mask & MASK_4) *dvdt = 0.0;
  if (mask & MASK_5) *dvdp = 0.0;
  if (mask & MASK_6) *d2vdt2 = 0.0;
  if (mask & MASK_7) *d2vdtdp = 0.0;
  if (mask & MASK_8) *d2vdp2 = 0.0;
  if (mask & MASK_9) zeroVector(d2vdrdt, kNr);
  if (mask & MASK_10) zeroVector(d2vdrdp, kNr);
}

// ---------------------------------------------------------------------------
// Oxygen and water chemical potentials

void muO2Liq_v34(int mask, double t, double p, const double* m, double* mu, double* dmudm, double* dmudt,
                 double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp, double* d2mudt2,
                 double* d2mudtdp, double* d2mudp2) {
  const RedoxRows rows = locateRedoxRows();
  if (!rows.found()) {
    std::printf("Fatal error in muO2Liq_v34 (LIQUID)\n");
    std::printf("The oxides FeO and Fe2O3 cannot be identified.\n");
    return;
  }
  // fO2 has no value without both valences: zeros, flagged.
  if (!oxygenPotential(mask, t, p, m, rows, false, mu, dmudm, dmudt, dmudp, d2mudm2, d2mudmdt, d2mudmdp, d2mudt2,
                       d2mudtdp, d2mudp2))
    liqERRstate = LIQ_ERR_REDOX_UNDEFINED;
}

void muH2OLiq(int mask, double t, double p, const double* m, double* mu, double* dmudm, double*, double*,
              double** d2mudm2, double*, double*, double*, double*, double*) {
  // Water is found by its label in the component table in force, since this function goes through
  // the general conLiq and actLiq and is not tied to one calibration.
  int w = -1;
  for (int i = 0; i < nlc; ++i) {
    if (std::strcmp(liquid[i].label, "H2O") == 0) {
      w = i;
      break;
    }
  }
  if (w < 0) {
    std::printf("CAUTION: No liquid component is H2O; its chemical potential is not evaluated.\n");
    liqERRstate = LIQ_ERR_OUTSIDE_DOMAIN;
    return;
  }

  // The work arrays are sized for 19 components and 18 variables, so nlc must not exceed kNlc. The
  // pointer rows exist only to match the double** arguments of the calls below.
  double r[kNr];
  double drBlock[kNr][kNlc];
  double* dr[kNr];
  for (int k = 0; k < kNr; ++k) dr[k] = drBlock[k];
  double a[kNlc];
  double chem[kNlc];
  double dadrBlock[kNlc][kNr];
  double* dadr[kNlc];
  for (int i = 0; i < kNlc; ++i) dadr[i] = dadrBlock[i];
  conLiq(MASK_2, MASK_3 | MASK_5, t, p, nullptr, m, r, nullptr, dr, nullptr, nullptr);
  actLiq(MASK_1 | MASK_2 | MASK_3, t, p, r, a, chem, dadr, nullptr);
  // Saved before the blocks below can set an error of their own, so that they can tell a failure
  // of the two calls from one raised here.
  const int errorAfterCalls = liqERRstate;
  // Without a calibration the calls wrote nothing to build on.
  if (errorAfterCalls == LIQ_ERR_NO_CALIBRATION) return;
  const double rt = kGasConstant * t;

  if (mask & MASK_1) *mu = chem[w];
  if (mask & MASK_2) {
    // The chain rule below divides by the activity, so a liquid without water has no derivative to
    // give. An error already set is kept instead of being replaced.
    if (a[w] == 0.0 || errorAfterCalls != LIQ_ERR_NONE) {
      zeroVector(dmudm, nlc);
      if (errorAfterCalls == LIQ_ERR_NONE) liqERRstate = LIQ_ERR_OUTSIDE_DOMAIN;
    } else {
      for (int j = 0; j < nlc; ++j) {
        double sum = 0.0;
        for (int k = 0; k < kNr; ++k) sum += dadr[w][k] * dr[k][j];
        // Since mu = R T ln a, its derivative is R T / a times that of a, carried from r to moles
        // through dr/dm.
        dmudm[j] = rt / a[w] * sum;
      }
    }
  }
  if (mask & MASK_5) {
    double n = 0.0;
    for (int i = 0; i < kNlc; ++i) n += m[i];
    const bool regularSolution =
        calculationMode == CALC_MODE_ZARVO || calculationMode == CALC_MODE_VUXORA;
    // Only the regular solution has this closed form; the water potential
    // diverges at m_w = 0.
    if (!regularSolution || n == 0.0 || m[kWater] == 0.0) {
      zeroMatrix(d2mudm2, kNlc, kNlc);
      if (liqERRstate == LIQ_ERR_NONE) liqERRstate = LIQ_ERR_OUTSIDE_DOMAIN;
    } else {
      Mat wm{};
      pairMatrix(Form::Energy, t, p, wm);
      // With n the total moles, big is n^2 G_ex and b[i] is the sum of W_ik m_k. In these terms
      // the water potential is b_w / n - big / n^2 + 2 R T ln(m_w / n), and the loop below is its
      // second derivative over a common denominator n^4.
      double big = 0.0;
      double b[kNlc];
      for (int i = 0; i < kNlc; ++i) {
        double sum = 0.0;
        for (int k = 0; k < kNlc; ++k) {
          sum += wm[i][k] * m[k];
          if (k > i) big += wm[i][k] * m[i] * m[k];
        }
        b[i] = sum;
      }
      const double n2 = n * n;
      const double n4 = n2 * n2;
      for (int i = 0; i < kNlc; ++i) {
        for (int j = 0; j < kNlc; ++j) {
          // Only the water-water entry differentiates ln m_w twice. With m_w = 1 and n = 2 this is
          // 4, and the ideal part becomes 2 R T * 4 * (1 - 4) / 16 = -1.5 R T, matching 2 R T (1/4
          // - 1).
          const double water = (i == kWater && j == kWater) ? n2 / (m[kWater] * m[kWater]) : 0.0;
          d2mudm2[i][j] = (-6.0 * big - n2 * (wm[i][kWater] + wm[j][kWater] + wm[i][j]) +
                           2.0 * n * (b[kWater] + b[i] + b[j]) + 2.0 * rt * n2 * (1.0 - water)) /
                          n4;
        }
      }
    }
  }
}

void visLiq_v34(int mask, double t, double, const double* r, double* viscosity) {
  double value = 0.0;
  // On failure the output is set to 0 whatever the mask says. On success the value stored is the
  // base-10 logarithm, not the viscosity itself.
  if (!shawLog10Viscosity(r, t, &value)) {
    *viscosity = 0.0;
    return;
  }
  if (mask & MASK_1) *viscosity = value;
}

// ---------------------------------------------------------------------------
// Parameter access

double outputParamLiq(int kind, int i, int j) {
  // NaN marks a bad request because 0 is a possible parameter value. The order of i and j does not
  // matter.
  if (!validPair(i, j) || kind < 0 || kind > 2) return std::numeric_limits<double>::quiet_NaN();
  const ModelParameter& row = currentTable()[Index[i][j]];
  return kind == 0 ? row.enthalpy : kind == 1 ? row.entropy : row.volume;
}

int changeParamLiq(int kind, int i, int j, double value) {
  if (!validPair(i, j) || kind < 0 || kind > 2) return 0;
  // Only the table of this mode can be changed, while outputParamLiq reads the table of either; 0
  // tells the caller that nothing was written.
  if (calculationMode != CALC_MODE_ZARVO) return 0;
  ModelParameter& row = zarvoModelParameters[Index[i][j]];
  if (kind == 0) row.enthalpy = value;
  if (kind == 1) row.entropy = value;
  if (kind == 2) row.volume = value;
  // Must follow the writes above: a thread that sees the new count through its acquire load also
  // sees the new values when it rebuilds W.
  parameterGeneration.fetch_add(1, std::memory_order_release);
  return 1;
}

}  // namespace orv
