// Start-up derivation of the model data: molecular weights, element vectors,
// end-member counts, O2 contents and the conversions between the element,
// oxide and liquid-component bases of the current tables.
//
// A conversion is the least-squares fit of a formula's element vector by the
// basis vectors (exact whenever the formula is a combination of them), solved
// through the singular value decomposition of the basis' Gram matrix.
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/mode.h"
#include "core/tables.h"

namespace orv {

namespace {

using ElementVector = std::vector<double>;  // kElementCount entries

// Entries smaller than this are rounding noise of the fit.
constexpr double kStoichCutoff = 1.4901161193847656e-08;  // 2^-26

std::string lastSetupError;
ModeZeroStartupSteps modeZeroSteps;

// A stoichiometric coefficient is a fraction with a small denominator; within
// rounding of one it is taken at it, so that a composition on a join (an
// orthosilicate: 2 FeO + SiO2) converts without a trace of 1e-16 left over.
double onFractionGrid(double y) {
  constexpr double kDenominator = 20160.0;  // 2^6 3^2 5 7: halves to sixty-fourths, thirds, fifths, sevenths
  const double snapped = std::round(y * kDenominator) / kDenominator;
  return std::fabs(y - snapped) <= 1e-12 * std::fmax(1.0, std::fabs(y)) ? snapped : y;
}

double dot(const ElementVector& a, const ElementVector& b) {
  double sum = 0.0;
  for (int z = 0; z < kElementCount; ++z) sum += a[z] * b[z];
  return sum;
}

struct GslMatrixFree {
  void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
struct GslVectorFree {
  void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
using MatrixPtr = std::unique_ptr<gsl_matrix, GslMatrixFree>;
using VectorPtr = std::unique_ptr<gsl_vector, GslVectorFree>;

// Solves G y = (basis_i . target) in the least-squares sense for many targets
// with one decomposition of the Gram matrix G of `basis`.
class GramSolver {
 public:
  explicit GramSolver(const std::vector<const ElementVector*>& basis)
      : basis_(basis),
        n_(basis.size()),
        u_(gsl_matrix_alloc(n_, n_)),
        v_(gsl_matrix_alloc(n_, n_)),
        g_(gsl_matrix_alloc(n_, n_)),
        s_(gsl_vector_alloc(n_)),
        b_(gsl_vector_alloc(n_)),
        y_(gsl_vector_alloc(n_)),
        d_(gsl_vector_alloc(n_)) {
    for (std::size_t i = 0; i < n_; ++i)
      for (std::size_t j = 0; j < n_; ++j) gsl_matrix_set(g_.get(), i, j, dot(*basis_[i], *basis_[j]));
    gsl_matrix_memcpy(u_.get(), g_.get());
    gsl_linalg_SV_decomp_jacobi(u_.get(), v_.get(), s_.get());
  }

  // The coefficients of `target` in the basis, with rounding noise cut to 0,
  // into `out` (resized to the basis size plus `extra` zero entries).
  void solve(const ElementVector& target, std::vector<double>& out, std::size_t extra = 0) {
    for (std::size_t i = 0; i < n_; ++i) gsl_vector_set(b_.get(), i, dot(*basis_[i], target));
    gsl_linalg_SV_solve(u_.get(), v_.get(), s_.get(), b_.get(), y_.get());
    // The Gram matrix squares the basis' condition, and its solve alone leaves
    // errors near 1e-11: refinement against the residual brings the
    // conversions to rounding, so that a composition converted back and
    // forth at every iteration of a buffered run keeps its mass.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < n_; ++i) {
        long double r = dot(*basis_[i], target);
        for (std::size_t j = 0; j < n_; ++j)
          r -= static_cast<long double>(gsl_matrix_get(g_.get(), i, j)) * gsl_vector_get(y_.get(), j);
        gsl_vector_set(b_.get(), i, static_cast<double>(r));
      }
      gsl_linalg_SV_solve(u_.get(), v_.get(), s_.get(), b_.get(), d_.get());
      gsl_vector_add(y_.get(), d_.get());
    }
    out.assign(n_ + extra, 0.0);
    for (std::size_t i = 0; i < n_; ++i) {
      const double value = gsl_vector_get(y_.get(), i);
      out[i] = std::fabs(value) < kStoichCutoff ? 0.0 : onFractionGrid(value);
    }
  }

 private:
  std::vector<const ElementVector*> basis_;
  std::size_t n_;
  MatrixPtr u_, v_, g_;
  VectorPtr s_, b_, y_, d_;
};

bool fail(const std::string& message) {
  lastSetupError = message;
  return false;
}

// Mode 0 names its liquid species by the text before the first blank or "[".
std::string speciesFormula(const char* label) {
  std::string text(label);
  if (calculationMode == CALC_MODE_YRVANE) {
    const std::size_t cut = text.find_first_of(" [");
    if (cut != std::string::npos) text.erase(cut);
  }
  return text;
}

// Pressure derivatives of an oxide's liquid volume at 1673.15 K from its
// sound speed and the pressure derivatives of its bulk modulus (mode 0).
void deriveEosTerms() {
  for (int i = 0; i <= nc; ++i) {
    OxideEntry& ox = bulkSystem[i];
    EosModelParameter& eos = eosModelParameters[i];
    const double alpha = ox.v != 0.0 ? ox.dvdt / ox.v : 0.0;
    double d2 = 0.0, d3 = 0.0, d4 = 0.0;
    if (ox.mw != 0.0 && ox.c != 0.0 && ox.cp != 0.0) {
      const double dvdp = -ox.v * ox.v * (1000.0 / (ox.mw * ox.c * ox.c) + 1673.15 * alpha * alpha / ox.cp);
      if (dvdp != 0.0) {
        const double k = -ox.v / dvdp;
        if (k != 0.0) {
          const double k1 = eos.dkdp, k2 = eos.d2kdp2, k3 = eos.d3kdp3;
          d2 = ox.v * (k1 + 1.0) / (k * k);
          d3 = ox.v * (k2 * k - (k1 + 1.0) * (2.0 * k1 + 1.0)) / (k * k * k);
          d4 = ox.v * (k3 * k * k - (6.0 * k1 + 4.0) * k2 * k +
                       (k1 + 1.0) * (2.0 * k1 + 1.0) * (3.0 * k1 + 1.0)) /
               (k * k * k * k);
        }
      }
    }
    eos.d2vdp2 = d2;
    eos.d3vdp3 = d3;
    eos.d4vdp4 = d4;
    ox.d2vdp2 = ox.d3vdp3 = ox.d4vdp4 = 0.0;
  }
}

// Index of the row labelled `label` among rows first..last of the liquid
// table, or -1.
int liquidRow(const char* label, int first, int last) {
  for (int s = first; s <= last; ++s)
    if (std::strcmp(liquid[s].label, label) == 0) return s;
  return -1;
}

// A sound-speed row without a volume of its own takes the oxide sums: volume,
// expansivity, sound speed (raised by the Al2O3 cross term) and its
// temperature derivative, heat capacity, weight and pressure terms.
void buildSoundSpeedRow(LiquidComponent& row) {
  double x[kOxideRows] = {};
  for (std::size_t i = 0; i < row.oxStoich.size() && i < kOxideRows; ++i) x[i] = row.oxStoich[i];
  const OxideVolumeSums o = oxideVolumeSums(x);
  LiquidEosRef& e = row.liquidEos;
  e.v = o.v;
  e.dvdt = o.v != 0.0 ? o.dvdt / o.v : 0.0;
  e.dvdp = o.moles != 0.0 ? o.c / o.moles + o.cross / (o.moles * o.moles) : 0.0;
  e.d2vdtdp = o.moles != 0.0 ? o.dcdt / o.moles : 0.0;
  e.d2vdp2 = o.cp;
  e.cp = o.cp;
  e.eosExtra[0] = o.mw;
  e.eosExtra[1] = o.v2;
  e.eosExtra[2] = o.v3;
  e.eosExtra[3] = o.v4;
}

// Raises a row's reference enthalpy and entropy by those of the species named
// after its first word: "name [=] c1 species1 c2 species2 ...".
bool applyCombinationLabel(int s) {
  std::vector<std::string> words;
  const char* p = liquid[s].label;
  while (*p != '\0') {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p != '\0' && *p != ' ') ++p;
    if (p > start) words.emplace_back(start, p);
  }
  bool coefficientNext = true;
  double coefficient = 0.0;
  for (std::size_t w = 1; w < words.size(); ++w) {
    if (words[w] == "=") continue;
    if (coefficientNext) {
      coefficient = std::strtod(words[w].c_str(), nullptr);
    } else {
      int match = -1;
      for (int k = 0; k < nls; ++k)
        if (words[w] == liquid[k].label) match = k;
      if (match < 0) {
        return fail("Fatal error in InitComputeDataStruct[zarvo_support at line 690].\n"
                    "  ----->Attempting to balance reaction for species " + std::string(liquid[s].label) +
                    "\n  ----->with species unrecognizable " + words[w] + ".  Aborting...");
      }
      liquid[s].reference.h += coefficient * liquid[match].reference.h;
      liquid[s].reference.s += coefficient * liquid[match].reference.s;
    }
    coefficientNext = !coefficientNext;
  }
  return true;
}

bool derive() {
  const bool modeZero = calculationMode == CALC_MODE_YRVANE;
  const ElementVector zero(kElementCount, 0.0);

  // 1. Oxides.
  std::vector<ElementVector> oxideVec(nc, zero);
  for (int i = 0; i < nc; ++i) {
    const double mw = formulaToMwStoich(bulkSystem[i].label, oxideVec[i].data());
    if (mw == 0.0) return fail(std::string("Oxide label ") + bulkSystem[i].label + " is not a formula.");
    bulkSystem[i].mw = mw;
    bulkSystem[i].elmStoich.assign(kElementCount, 0);
    for (int z = 0; z < kElementCount; ++z) bulkSystem[i].elmStoich[z] = static_cast<int>(oxideVec[i][z]);
  }

  // 2. Liquid species.
  std::vector<ElementVector> speciesVec(nls, zero);
  for (int s = 0; s < nls; ++s) {
    const std::string formula = speciesFormula(liquid[s].label);
    if (formulaToMwStoich(formula.c_str(), speciesVec[s].data()) == 0.0)
      return fail("Liquid species " + std::string(liquid[s].label) + " is not a formula.");
  }

  // 3. Solid rows.
  std::vector<ElementVector> solidVec(npc, zero);
  for (int r = 0; r < npc; ++r) {
    SolidTableEntry& row = solids[r];
    row.mw = 0.0;
    if (row.formula[0] != '\0') {
      row.mw = formulaToMwStoich(row.formula, solidVec[r].data());
      if (row.mw == 0.0)
        return fail("Formula " + std::string(row.formula) + " of solid row " + std::to_string(r) + " (" +
                    row.label + ") is not recognised.");
    }
    row.atomCount = 0.0;
    for (int z = 0; z < kElementCount; ++z) row.atomCount += solidVec[r][z];
    row.na = row.nr = 0;
    if (row.type == ROW_PHASE) {
      int members = 0;
      while (r + 1 + members < npc && solids[r + 1 + members].type == ROW_ENDMEMBER) ++members;
      row.na = members > 0 ? members : 1;
      row.nr = row.na - 1;
    }
  }

  // 4. Oxygen.
  int oxygenZ = -1;
  for (int z = 0; z < kElementCount; ++z)
    if (std::strcmp(elements[z].name, "oxygen") == 0) oxygenZ = z;
  if (oxygenZ < 0) return fail("The element table has no oxygen.");
  oxygen.o2PerLiquid.assign(nlc, 0.0);
  for (int c = 0; c < nlc; ++c) oxygen.o2PerLiquid[c] = 0.5 * speciesVec[c][oxygenZ];
  oxygen.o2PerSolid.assign(npc, 0.0);
  for (int r = 0; r < npc; ++r) oxygen.o2PerSolid[r] = 0.5 * solidVec[r][oxygenZ];

  // 5. Oxide basis.
  {
    std::vector<const ElementVector*> basis;
    for (int i = 0; i < nc; ++i) basis.push_back(&oxideVec[i]);
    GramSolver oxides(basis);
    for (int s = 0; s < nls; ++s) oxides.solve(speciesVec[s], liquid[s].oxStoich, modeZero ? 1 : 0);
    for (int r = 0; r < npc; ++r) oxides.solve(solidVec[r], solids[r].oxStoich);
  }

  // 6. Liquid-component basis (an extra species is not part of it).
  {
    std::vector<const ElementVector*> basis;
    for (int c = 0; c < nlc; ++c) basis.push_back(&speciesVec[c]);
    GramSolver components(basis);
    for (int i = 0; i < nc; ++i) components.solve(oxideVec[i], bulkSystem[i].liqStoich);
    for (int r = 0; r < npc; ++r) components.solve(solidVec[r], solids[r].liqStoich);
  }

  if (!modeZero) return true;

  // 7. Rows that the rare forms below refer to.
  int siO2 = -1;
  for (int i = 0; i < nc && siO2 < 0; ++i)
    if (std::strcmp(bulkSystem[i].label, "SiO2") == 0) siO2 = i;
  const int fe2SiO46 = liquidRow("Fe2SiO4.6", nc, nls - 1);

  // 8, 9. Equation-of-state terms, missing liquid heat capacities, rows of
  // the sound-speed form without a volume, and the pressure terms of the
  // ferric Fe2SiO4.6 species (SiO2 plus twice FeO1_3).
  deriveEosTerms();
  for (int s = 0; s < nls; ++s) {
    LiquidComponent& row = liquid[s];
    if (row.liquidEos.cp == 0.0) {
      double cp = 0.0;
      for (int i = 0; i < nc; ++i) cp += row.oxStoich[i] * bulkSystem[i].cp;
      row.liquidEos.cp = cp;
    }
    if (row.liquidEos.v == 0.0 && row.liquidEos.eosType == 1) buildSoundSpeedRow(row);
  }
  if (fe2SiO46 >= 0 && siO2 >= 0) {
    double a[3], b[3];
    oxidePressureTerms(siO2, &a[0], &a[1], &a[2]);
    oxidePressureTerms(nc, &b[0], &b[1], &b[2]);
    for (int k = 0; k < 3; ++k) liquid[fe2SiO46].liquidEos.eosExtra[k + 1] = a[k] + 2.0 * b[k];
  }

  // 10 to 12: re-basing, combination labels, solid-row adjustments.
  std::string error;
  if (modeZeroSteps.rebaseLiquid != nullptr && !modeZeroSteps.rebaseLiquid(&error)) return fail(error);
  for (int s = 0; s < nls; ++s)
    if (!applyCombinationLabel(s)) return false;
  if (modeZeroSteps.adjustSolids != nullptr && !modeZeroSteps.adjustSolids(&error)) return fail(error);
  return true;
}

}  // namespace

int InitComputeDataStruct() {
  lastSetupError.clear();
  return derive() ? 1 : 0;
}

const std::string& setupError() { return lastSetupError; }

void installModeZeroStartupSteps(const ModeZeroStartupSteps& steps) { modeZeroSteps = steps; }

const char* zarvo_support_ver() { return "zarvo_support 2.3.1"; }

}  // namespace orv
