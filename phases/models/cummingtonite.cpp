// Cummingtonite: composition conversions, table test, structural formula and
// the energies of the M13-M2-M4 ordering model (phases/models/amphibole_sites.h)
// on the calcium-free join, whose mixing properties the ordered-solution
// calculus gives.
#include "phases/models/cummingtonite.h"

#include "phases/models/amphibole_sites.h"
#include "phases/common/end_member_coordinates.h"

namespace orv {

namespace {

using amphibole_sites::SiteEnergies;

// Describes a two-member Fe-Mg solution whose iron can order over three site sets, and leaves the
// solving to the shared ordered-solution code. The calibration constants are combined once into
// polynomial coefficients, which Spec::model() turns into a model on first use and keeps for the
// life of the program. The energy, entropy, heat capacity, volume and activity functions pass that
// one model on. Conversions, the table test and the formula need only r and never touch it.
constexpr int NA = 2;
constexpr int NR = 1;
constexpr double kExclusionFraction = 0.05;

const char* const kModule = "cummingtonite";
const char* const kNames[NA] = {"cummingtonite", "grunerite"};
const char* const kFormulas[NA] = {"Mg7Si8O22(OH)2", "Fe7Si8O22(OH)2"};
const char kTemplate[] = "(Fe''_.__Mg_.__)7Si8O22(OH)2";

// End members in r = 2 x1 - 1.
constexpr double kEnds[NA][ordered::kMaxR] = {{-1.0}, {1.0}};
// r = kOffset + kScale x1: a grunerite fraction of 0.7 gives r = 0.4. conCum writes the inverse by
// hand, so the two must change together.
constexpr double kScale[NR] = {2.0};
constexpr double kOffset[NR] = {-1.0};

// The model's own calibration (J per formula unit): the two ordering
// enthalpies and seven interaction energies. None depends on T or P.
constexpr double cumH1 = -25856.0;
constexpr double cumH2 = 5905.0;
constexpr double cumW1 = 3296.1;
constexpr double cumW2 = 15113.3;
constexpr double cumW3 = 3559.52;
constexpr double cumW4 = 4324.28;
constexpr double cumW5 = 4592.11;
constexpr double cumW6 = 5115.64;
constexpr double cumW7 = 12102.8;

// G without the configurational term, in (r, -, s0, s1): regular solutions
// on the three site sets, two terms linear in the order and the cross terms
// of order and composition, written as a polynomial.
SiteEnergies energies() {
  // Only W3, W6 and W7 reach this coefficient, about 11200 J; W1, W2, W4 and W5 act solely through
  // terms that contain an order variable.
  const double h0 = cumW3 / 2.0 + 5.0 * cumW6 / 4.0 + cumW7 / 4.0;
  // H2 enters the two linear terms with opposite signs, so they sum to H1: -9608.6 and -16247.4
  // give -25856. Both are negative, so these terms favour iron on M4.
  const double hs0 = 3.0 * cumH1 / 5.0 + cumH2;
  const double hs1 = 2.0 * cumH1 / 5.0 - cumH2;
  const double hrs0 = cumW1 / 2.0 - 6.0 * cumW3 / 7.0 + 3.0 * cumW5 - 15.0 * cumW6 / 7.0 - 3.0 * cumW7 / 7.0;
  const double hrs1 = cumW2 / 2.0 - 4.0 * cumW3 / 7.0 + 2.0 * cumW4 - 10.0 * cumW6 / 7.0 - 2.0 * cumW7 / 7.0;
  const double hs0s0 = 3.0 * cumW1 / 7.0 - 18.0 * cumW3 / 49.0 - 3.0 * cumW5 / 7.0 - 45.0 * cumW6 / 49.0 -
                       9.0 * cumW7 / 49.0;
  const double hs0s1 = -3.0 * cumW1 / 14.0 - cumW2 / 14.0 - 24.0 * cumW3 / 49.0 + 12.0 * cumW4 / 7.0 +
                       12.0 * cumW5 / 7.0 - 60.0 * cumW6 / 49.0 + 25.0 * cumW7 / 98.0;
  const double hs1s1 = 2.0 * cumW2 / 7.0 - 8.0 * cumW3 / 49.0 - 6.0 * cumW4 / 7.0 - 20.0 * cumW6 / 49.0 -
                       4.0 * cumW7 / 49.0;
  SiteEnergies e;
  e.h.c0 = h0;
  // Order variables start at index 2. Index 1 is the slot of a second composition variable, which
  // this join does not have.
  e.h.lin[2] = hs0;
  e.h.lin[3] = hs1;
  // Diagonal entries are twice the coefficient of a square, off-diagonal ones the coefficient
  // itself, as in a matrix of second derivatives. With c0 this gives h0 (1 - r^2), which vanishes
  // at both end members.
  e.h.hess[0][0] = -2.0 * h0;
  e.h.hess[0][2] = e.h.hess[2][0] = hrs0;
  e.h.hess[0][3] = e.h.hess[3][0] = hrs1;
  e.h.hess[2][2] = 2.0 * hs0s0;
  e.h.hess[2][3] = e.h.hess[3][2] = hs0s1;
  e.h.hess[3][3] = 2.0 * hs1s1;
  return e;
}

struct Spec {
  static constexpr int nr = NR;
  static const ordered::PhaseModel& model() {
    // Initialized before pm, which is built from it; being static as well, it lives as long as pm
    // does. Initialization of such local statics is thread-safe in C++.
    static const ordered::EnergyModel energy = amphibole_sites::describe(energies(), NR);
    // The tag type, declared right in the template argument, gives this phase its own
    // instantiation.
    static const ordered::PhaseModel pm =
        ordered::phaseModel<struct Cummingtonite>(energy, NA, kEnds, nullptr);
    return pm;
  }
};

}  // namespace

const char* cummingtonite_ver() { return "cummingtonite 2.0: M13-M2-M4 Fe-Mg ordering"; }

int testCum(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = checkPhaseTable(mask, kModule, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  if ((mask & MASK_5) && result) result = r[0] >= -1.0 && r[0] <= 1.0;
  if ((mask & MASK_6) && result) {
    const double total = m[0] + m[1];
    result = total >= 0.0;
    // Fractions are tested, not amounts: m = {0.3, -0.1} totals 0.2 and fails with 1.5 and -0.5. A
    // total of zero passes without the divisions.
    if (result && total > 0.0)
      result = m[0] / total >= 0.0 && m[0] / total <= 1.0 && m[1] / total >= 0.0 && m[1] / total <= 1.0;
  }
  return result;
}

void conCum(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // Magnesium and iron over the seven M positions; all iron is ferrous.
    m[0] = e[12] / 7.0;
    m[1] = e[26] / 7.0;
    return;
  }
  if (inpMask == MASK_2) {
    conScaledMoleFractions("conCum", NA, kScale, kOffset, outMask, m, r, x, dm, d2m, d3m);
    return;
  }
  if (inpMask == MASK_3) {
    constexpr int legal = MASK_4 | MASK_7;
    if (outMask & ~legal) reportIllegalCon("conCum", inpMask, outMask);
    if (outMask & MASK_4) {
      // r = 0.4 gives 0.3 cummingtonite and 0.7 grunerite; the constant slopes below are the
      // derivatives of these two lines.
      x[0] = (1.0 - r[0]) / 2.0;
      x[1] = (1.0 + r[0]) / 2.0;
    }
    if (outMask & MASK_7) {
      dr[0][0] = -0.5;
      dr[1][0] = 0.5;
    }
    return;
  }
  reportIllegalCon("conCum", inpMask, outMask);
}

void actCum(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  ordered::act(Spec::model(), mask, t, p, r, a, mu, dadr);
  // Comes after the activities because it works on the arrays they were written to. The fractions
  // use the same formulas as conCum.
  if (mask & MASK_4) {
    const double x[NA] = {(1.0 - r[0]) / 2.0, (1.0 + r[0]) / 2.0};
    excludeDilute(mask, NA, NR, x, kExclusionFraction, a, mu, dadr);
  }
}

void gmixCum(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  ordered::gmix(Spec::model(), mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}

void hmixCum(int, double t, double p, double* r, double* h) { ordered::hmix(Spec::model(), t, p, r, h); }

void smixCum(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  ordered::smix(Spec::model(), mask, t, p, r, entropy, dEntropyDr, d2EntropyDr2);
}

void cpmixCum(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  // Unlike in biotite this is not simply zero: the energies are constant, but the equilibrium
  // order shifts with temperature.
  ordered::cpmix(Spec::model(), mask, t, p, r, cp, dcpdt, dcpdr);
}

void vmixCum(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  ordered::vmix(Spec::model(), mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                d2vdrdp);
}

void dispCum(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  // Iron leads in the template, so the order is the reverse of the end members: r = 0.4 fills in
  // 0.7 and 0.3.
  const double values[2] = {(1.0 + r[0]) / 2.0, (1.0 - r[0]) / 2.0};
  *formula = fillFormulaTemplate(kTemplate, values, 2);
}

SolidPhaseOps cummingtoniteOps() {
  // Positional, so the entries must keep the order of the struct's fields. The tenth, taken by the
  // model function itself, is one that biotite leaves at its default.
  return {testCum, conCum, actCum, gmixCum, hmixCum, smixCum, cpmixCum, vmixCum, dispCum,
          ordered::boundOf<Spec::model>};
}

SolidPhaseTraits cummingtoniteTraits() { return {}; }

const OrderingProbe& cummingtoniteOrderingProbe() { return amphibole_sites::OrderedModel<Spec>::probe(); }

}  // namespace orv
