// Orthorhombic oxide solid solution: conversions, table test, structural
// formula, and the description of its energy with the three-variable M1-M2
// ordering, which the ordered-solution calculus turns into the mixing
// properties along it, relative to each end member at its own ordering.
//
// Energy model (J per formula unit of five oxygens):
//   G(r, s) = Q(r, s) + R T Z(r, s),
//   G_mix = G(r, s*) - sum_i x_i gPure_i(T),
// Q a quadratic with temperature-independent coefficients, Z the
// configurational sum over the eight site fractions, and gPure_i = min over s
// of G at the vertex of end member i: the reference of each end member is the
// solution itself at that composition, so every mixing property vanishes at
// every vertex.
//
// An end member below 10 DBL_EPSILON leaves its ordering variable no room
// (both of its fractions must stay non-negative, |s_i| <= x_i): the variable
// is held at 0 with zero derivatives, where an unbounded Newton step would
// land at about 10 DBL_EPSILON, outside that room. Below 962 K, where G can
// fail to be convex in s, the solve starts from three states and keeps the
// lowest minimum.
#include "phases/models/ortho_oxide.h"

#include <cfloat>

#include "core/constants.h"
#include "phases/common/phase_contract.h"

namespace orv {

namespace {

using ordered::Freedom;
using ordered::Polynomial;

constexpr double kExclusionFraction = 0.05;
// Above this temperature d2G/ds2 >= (0.375 R T - 3000) I is positive definite,
// so G has one minimum in s.
constexpr double kConvexAbove = 3000.0 / (0.375 * kGasConstant);

constexpr int NA = 3, NR = 2, NS = 3, NX = 8;

const char* const kModule = "ortho-oxide";
const char* const kNames[NA] = {"pseudobrookite", "ferropseudobrookite", "karrooite"};
const char* const kFormulas[NA] = {"Fe2TiO5", "FeTi2O5", "MgTi2O5"};
const char kTemplate[] = "Fe''_.__Mg_.__Fe'''_.__Ti_.__O5";

// The fraction of the end member that each ordering variable belongs to.
void memberFractions(const double* r, double* x) {
  x[0] = (1.0 - r[0]) - r[1];
  x[1] = r[0];
  x[2] = r[1];
}

// z = (r0, r1, s0, s1, s2); raising s_i by 1 moves half a cation of end
// member i from M2 to M1 and half a Ti back.
ordered::EnergyModel buildEnergy() {
  ordered::EnergyModel m;
  m.nr = NR;
  m.ns = NS;
  const Polynomial r0 = Polynomial::variable(0), r1 = Polynomial::variable(1), one(1.0);
  // Mixing and ordering energies (J per formula unit).
  Polynomial h = 12500.0 * one + 23000.0 * r0 + 42000.0 * r1 - 23000.0 * r0 * r0 - 59600.0 * r0 * r1 -
                 42000.0 * r1 * r1;
  for (int l = 0; l < NS; ++l) {
    const Polynomial s = Polynomial::variable(NR + l);
    h = h - 11000.0 * s - 1500.0 * s * s;
  }
  m.enthalpy = h;
  // Site fractions: M1 (1) Mg, Fe2+, Ti, Fe3+; M2 (2) Mg, Fe2+, Ti, Fe3+.
  const double mgM1[] = {0, 0.5, 0, 0, 0.5}, fe2M1[] = {0.5, 0, 0, 0.5, 0}, tiM1[] = {0, 0, -0.5, -0.5, -0.5},
               fe3M1[] = {-0.5, -0.5, 0.5, 0, 0}, mgM2[] = {0, 0.25, 0, 0, -0.25},
               fe2M2[] = {0.25, 0, 0, -0.25, 0}, tiM2[] = {0.5, 0.5, 0.25, 0.25, 0.25},
               fe3M2[] = {-0.75, -0.75, -0.25, 0, 0};
  ordered::setSite(m, 0, 0.0, mgM1, 1.0, 0.0);
  ordered::setSite(m, 1, 0.0, fe2M1, 1.0, 0.0);
  ordered::setSite(m, 2, 0.5, tiM1, 1.0, 0.0);
  ordered::setSite(m, 3, 0.5, fe3M1, 1.0, 0.0);
  ordered::setSite(m, 4, 0.0, mgM2, 2.0, 0.0);
  ordered::setSite(m, 5, 0.0, fe2M2, 2.0, 0.0);
  ordered::setSite(m, 6, 0.25, tiM2, 2.0, 0.0);
  ordered::setSite(m, 7, 0.75, fe3M2, 2.0, 0.0);
  m.nsites = NX;
  m.starts = [](double t, const double* r, Freedom* freedom, double (*start)[ordered::kMaxS]) {
    double x[NA];
    memberFractions(r, x);
    for (int l = 0; l < NS; ++l) freedom[l] = x[l] > ordered::kAbsent ? Freedom::kFree : Freedom::kFixed;
    // Random distribution, the cation mostly on M1 (the state the energies
    // favour), and mostly on M2.
    const double states[3][NS] = {{x[0] / 3.0, -x[1] / 3.0, -x[2] / 3.0},
                                  {0.9 * x[0], 0.9 * x[1], 0.9 * x[2]},
                                  {-0.9 * x[0], -0.9 * x[1], -0.9 * x[2]}};
    const int count = t > kConvexAbove ? 1 : 3;
    for (int k = 0; k < count; ++k)
      for (int l = 0; l < NS; ++l)
        start[k][l] = freedom[l] == Freedom::kFree ? states[count == 1 ? 1 : k][l] : 0.0;
    return count;
  };
  ordered::compile(m);
  return m;
}

const ordered::PhaseModel& model() {
  static const ordered::EnergyModel energy = buildEnergy();
  static const double vertex[NA][ordered::kMaxR] = {{0, 0}, {1, 0}, {0, 1}};
  static const bool reference[NA] = {true, true, true};
  static const ordered::PhaseModel pm =
      ordered::phaseModel<struct OrthoOxide>(energy, NA, vertex, reference);
  return pm;
}
using Probes = ordered::Probes<model>;

}  // namespace

// ---------------------------------------------------------------------------

const char* ortho_oxide_ver() {
  return "ortho-oxide 2.0: M1-M2 ordering of Fe3+, Fe2+ and Mg, feasible descent solves, "
         "end members at their own ordering as references";
}

int testOox(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = checkPhaseTableEach(mask, kModule, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  if ((mask & MASK_5) &&
      !(r[0] >= 0.0 && r[0] <= 1.0 && r[1] >= 0.0 && r[1] <= 1.0 && r[0] + r[1] <= 1.0))
    result = 0;
  if ((mask & MASK_6) && !(m[0] >= 0.0 && m[1] >= 0.0 && m[2] >= 0.0)) result = 0;
  return result;
}

void conOox(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // Three cations and ten positive charges per formula unit; ferric iron
    // makes up what the charges with all iron ferrous lack.
    const double n = e[12] + e[13] + e[22] + e[24] + e[25] + e[26] + e[27] + e[28];
    const double q = 2.0 * e[12] + 3.0 * e[13] + 4.0 * e[22] + 3.0 * e[24] + 2.0 * e[25] +
                     2.0 * e[27] + 2.0 * e[28] + 2.0 * e[26];
    const double ferric = std::max(10.0 * n / 3.0 - q, 0.0);
    m[0] = ferric / 2.0;
    m[1] = e[26] - ferric;
    m[2] = e[12];
    return;
  }
  if (inpMask == MASK_1 ||
      !conMoleFractions("conOox", NA, inpMask, outMask, m, r, x, dm, d2m, dr, d3m))
    reportIllegalCon("conOox", inpMask, outMask);
}

void dispOox(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  const double values[4] = {r[0], r[1], 2.0 * (1.0 - r[0] - r[1]), 1.0 + r[0] + r[1]};
  *formula = fillFormulaTemplate(kTemplate, values, 4);
}

void actOox(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  ordered::act(model(), mask, t, p, r, a, mu, dadr);
  if (mask & MASK_4) {
    double x[NA];
    memberFractions(r, x);
    excludeDilute(mask, NA, NR, x, kExclusionFraction, a, mu, dadr);
  }
}

void gmixOox(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  ordered::gmix(model(), mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}

void hmixOox(int, double t, double p, double* r, double* h) { ordered::hmix(model(), t, p, r, h); }

void smixOox(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  ordered::smix(model(), mask, t, p, r, entropy, dEntropyDr, d2EntropyDr2);
}

void cpmixOox(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  ordered::cpmix(model(), mask, t, p, r, cp, dcpdt, dcpdr);
}

// Nothing in the model depends on pressure: every volume output is zero.
void vmixOox(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  ordered::vmix(model(), mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                d2vdrdp);
}

SolidPhaseTraits orthoOxideTraits() { return {}; }

SolidPhaseOps orthoOxideOps() {
  SolidPhaseOps ops;
  ops.test = testOox;
  ops.con = conOox;
  ops.act = actOox;
  ops.gmix = gmixOox;
  ops.hmix = hmixOox;
  ops.smix = smixOox;
  ops.cpmix = cpmixOox;
  ops.vmix = vmixOox;
  ops.disp = dispOox;
  ops.bound = ordered::boundOf<model>;
  return ops;
}

const OrderingProbe& orthoOxideOrderingProbe() { return Probes::ordering(); }

const ordered::ModelProbe& orthoOxidePureProbe() { return Probes::pure(); }

}  // namespace orv
