// Clino- and orthoamphibole: composition conversions, table test, structural
// formula, and the energies of the M13-M2-M4 ordering model
// (phases/models/amphibole_sites.h) in the two structural forms, whose mixing
// properties the ordered-solution calculus gives.
#include "phases/models/amphibole.h"

#include <cfloat>
#include <cmath>

#include "phases/models/amphibole_sites.h"
#include "phases/common/end_member_coordinates.h"

namespace orv {

namespace {

using amphibole_sites::Quadratic;
using amphibole_sites::SiteEnergies;

// Sets up a quadratic energy in two composition variables (r0, r1) and two ordering variables (s0,
// s1) for each structural form, and leaves the mixing calculus to the ordered:: functions.
// energies() turns W1..W8 into coefficients, ClinoSpec and OrthoSpec each build a model from them
// once, on first use, and Form<Spec> routes the operations through that model. Composition tests,
// conversions and the formula text are shared by both forms and need no ordering state. The public
// functions only pick the form and the strings, and the two Ops functions collect them.
constexpr int NA = 3;
constexpr int NR = 2;
// Compared in Form::act() with site fractions, not with end-member fractions.
constexpr double kExclusionFraction = 0.05;

const char* const kNames[NA] = {"cummingtonite", "grunerite", "tremolite"};
const char* const kFormulas[NA] = {"Mg7Si8O22(OH)2", "Fe7Si8O22(OH)2", "Ca2Mg5Si8O22(OH)2"};
const char kTemplate[] = "     Ca_.__Fe_.__Mg_.__Si8O22(OH)2";

// End members in (r0, r1); r0 = 2 x1 - 1, r1 = x2.
constexpr double kEnds[NA][ordered::kMaxR] = {{-1.0, 0.0}, {1.0, 0.0}, {-1.0, 1.0}};
// r_j = kScale[j] x + kOffset[j], with x1 for r0 and x2 for r1. These must agree with kEnds, with
// the inverse in con() and with the member sum in energies().
constexpr double kScale[NR] = {2.0, 1.0};
constexpr double kOffset[NR] = {-1.0, 0.0};

// The model's own calibration: the interaction parameters W1..W8 of each
// form (J; W8 = W4 / 2), and the constants of its coefficient formulas.
constexpr double kClinoW[8] = {5115.64, 3559.54, 12102.7, -781.732, 1646.635, 7556.75, 28100.0, -390.866};
constexpr double kOrthoW[8] = {5523.799999999999, 3722.7999999999997, 13735.4, -210.304,
                               2626.23,           8373.05,            30100.0, -105.152};
// The part common to the r1 and r0 r1 coefficients, 17005.5 J.
constexpr double kTremoliteTerm = 19500.0 + 8900.5 - 11395.0;
// kS0 and kS1 are the linear coefficients of s0 and s1.
constexpr double kS0 = -9607.409999999996;
constexpr double kS1 = -16248.189999999999;
// Enthalpy (J), entropy (J/K) and volume (J/bar) of each end member in the
// ortho structure relative to its end-member row.
constexpr double kOrthoH[NA] = {-5211.699999999255, -3464.8499999996275, 0.0};
// Equal for all three members, so the entropy shift is -5 J/K at every composition and its
// r-derivatives vanish.
constexpr double kOrthoS[NA] = {-5.0, -5.0, -5.0};
constexpr double kOrthoV[NA] = {-0.030000000000001137, -0.030000000000001137, 0.0};

// G without the configurational term, in (r0, r1, s0, s1).
SiteEnergies energies(const double* w, bool ortho) {
  const double W1 = w[0], W2 = w[1], W3 = w[2], W4 = w[3], W5 = w[4], W6 = w[5], W7 = w[6], W8 = w[7];
  // Used as c0 and, negated, as the r0^2 coefficient: b0 (1 - r0^2) vanishes at both Fe-Mg ends,
  // r0 = -1 and r0 = 1.
  const double b0 = 1.25 * W1 + 0.5 * W2 + 0.25 * W3;
  // At r0 = -1 without ordering, the r1 terms reduce to 2 W7 r1 (1 - r1), which is zero at
  // tremolite. For the clino form at r1 = 0.5 that is 2 x 28100 x 0.25 = 14050 J. Changing one of
  // br1, br0r1 and br1r1 alone breaks this cancellation.
  const double br1 = kTremoliteTerm - W2 + W7;
  const double br0r1 = kTremoliteTerm - W2 - W7;
  const double br1r1 = -2.0 * W7;
  const double br0s0 = 5.0 / 14.0 * W1 - 6.0 / 7.0 * W2 - 5.0 / 28.0 * W3 + W8;
  const double br0s1 = 15.0 / 14.0 * W1 - 4.0 / 7.0 * W2 - W3 / 28.0 - W8;
  const double br1s0 = 6.0 / 7.0 * (19500.0 - W2 - W7) - 10172.0 + 11395.0 / 7.0;
  const double br1s1 = 4.0 / 7.0 * (19500.0 - W2 - W7) + 5086.0 + 3.0 * 11395.0 / 7.0;
  const double bs0s0 = -125.0 / 98.0 * W1 - 18.0 / 49.0 * W2 - 43.0 / 196.0 * W3 - W4 / 14.0 + W5;
  const double bs0s1 = 115.0 / 49.0 * W1 - 24.0 / 49.0 * W2 + 30.0 / 49.0 * W3 - W4 / 7.0 - W5 - W6;
  const double bs1s1 = -145.0 / 98.0 * W1 - 8.0 / 49.0 * W2 - 37.0 / 196.0 * W3 + 3.0 / 14.0 * W4 + W6;
  SiteEnergies e;
  // There is no linear term in r0 at this stage; only the ortho members below add one.
  Quadratic& h = e.h;
  h.c0 = b0;
  h.lin[1] = br1;
  h.lin[2] = kS0;
  h.lin[3] = kS1;
  // Second derivatives in the order r0, r1, s0, s1. A squared term therefore enters doubled on the
  // diagonal, while a cross term enters once on each side, keeping the matrix symmetric.
  const double quad[4][4] = {{-2.0 * b0, br0r1, br0s0, br0s1},
                             {br0r1, 2.0 * br1r1, br1s0, br1s1},
                             {br0s0, br1s0, 2.0 * bs0s0, bs0s1},
                             {br0s1, br1s1, bs0s1, 2.0 * bs1s1}};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) h.hess[a][b] = quad[a][b];
  // The clino form takes no member terms; its end members are the reference.
  if (ortho) {
    // sum_k x_k q_k with x = ((1 - r0)/2 - r1, (1 + r0)/2, r1).
    auto addMembers = [](Quadratic& q, const double* perMember) {
      // For kOrthoH, c0 gains -4338.275 and lin[0] gains 873.425, so r = (1, 0) returns
      // grunerite's own -3464.85 J. At r = (-1, 1) the shares of cummingtonite cancel and
      // tremolite's value is left.
      q.c0 += (perMember[0] + perMember[1]) / 2.0;
      q.lin[0] += (perMember[1] - perMember[0]) / 2.0;
      q.lin[1] += perMember[2] - perMember[0];
    };
    addMembers(e.h, kOrthoH);
    addMembers(e.s, kOrthoS);
    addMembers(e.v, kOrthoV);
  }
  return e;
}

// Supplies Form with the clino model. Both objects are function-local statics: they are built on
// the first call, energy before the model made from it, and last until the program ends.
struct ClinoSpec {
  static constexpr int nr = NR;
  static const ordered::PhaseModel& model() {
    static const ordered::EnergyModel energy = amphibole_sites::describe(energies(kClinoW, false), NR);
    // The tag type Clinoamphibole is never defined; it only makes this instantiation distinct from
    // the ortho one, so that the two forms keep separate ordering caches.
    static const ordered::PhaseModel pm =
        ordered::phaseModel<struct Clinoamphibole>(energy, NA, kEnds, nullptr);
    return pm;
  }
};
// As ClinoSpec, with the ortho parameters and the member terms switched on.
struct OrthoSpec {
  static constexpr int nr = NR;
  static const ordered::PhaseModel& model() {
    static const ordered::EnergyModel energy = amphibole_sites::describe(energies(kOrthoW, true), NR);
    static const ordered::PhaseModel pm =
        ordered::phaseModel<struct Orthoamphibole>(energy, NA, kEnds, nullptr);
    return pm;
  }
};

// The table and region checks; `module` tags the messages.
int test(const char* module, int mask, int na, int nr, const char** names, const char** formulas,
         const double* r, const double* m) {
  int result = checkPhaseTable(mask, module, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  // r and m are looked at only after the table check has passed.
  if ((mask & MASK_5) && result) {
    // Bounds on the M-site atoms (Fe, Mg, Ca), not on the end-member fractions.
    const double fe = (1.0 + r[0]) / 2.0, room = 1.0 - 2.0 * r[1] / 7.0, mg = room - fe;
    result = fe >= 0.0 && fe <= room && r[1] >= 0.0 && r[1] <= 1.0 && mg >= 0.0 && mg <= room;
  }
  if ((mask & MASK_6) && result) {
    const double sum = m[0] + m[1] + m[2];
    // Catches a NaN sum as well as a negative one. A zero sum passes without the divisions below.
    if (!(sum >= 0.0)) {
      result = 0;
    } else if (sum > 0.0) {
      const double x0 = m[0] / sum, x1 = m[1] / sum, x2 = m[2] / sum;
      // Cummingtonite brings seven Mg and tremolite five. m = (-0.2, 0.5, 0.7) gives room = 0.8
      // and mg = 0.3 and passes: a negative amount is allowed as long as the site atoms stay in
      // range.
      const double room = 1.0 - 2.0 * x2 / 7.0, mg = x0 + 5.0 * x2 / 7.0;
      result = x1 >= 0.0 && x1 <= room && x2 >= 0.0 && x2 <= 1.0 && mg >= 0.0 && mg <= room;
    }
  }
  return result;
}

// The operations of one form, through its model.
template <class Spec>
struct Form {
  // The ordered calculus writes the outputs first; under MASK_4 the site fractions at the same t,
  // p and r then decide which members are excluded.
  static void act(int mask, double t, double p, const double* r, double* a, double* mu, double** dadr) {
    ordered::act(Spec::model(), mask, t, p, r, a, mu, dadr);
    if (!(mask & MASK_4)) return;
    // An end member is nearly absent when a site it needs is nearly empty of
    // its cation; a fraction that is not a number excludes nothing.
    using namespace amphibole_sites;
    const double* x = ordered::siteFractions(Spec::model(), t, p, r);
    // One entry per end member in row order, each the scarcest cation it needs: Mg on all three
    // sites, Fe on all three, or Ca on M4 with Mg on M13 and M2. Mg fractions of 0.9, 0.8 and 0.02
    // give cummingtonite 0.02, under the 0.05 threshold.
    const double measure[NA] = {std::fmin(x[MG_M13], std::fmin(x[MG_M2], x[MG_M4])),
                                std::fmin(x[FE_M13], std::fmin(x[FE_M2], x[FE_M4])),
                                std::fmin(x[CA_M4], std::fmin(x[MG_M13], x[MG_M2]))};
    excludeDilute(mask, NA, NR, measure, kExclusionFraction, a, mu, dadr);
  }
  static void gmix(int mask, double t, double p, const double* r, double* g, double* dgdr, double** d2gdr2,
                   double*** d3gdr3) {
    ordered::gmix(Spec::model(), mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
  }
  static double hmix(double t, double p, const double* r) {
    double h = 0.0;
    ordered::hmix(Spec::model(), t, p, r, &h);
    return h;
  }
  static void smix(int mask, double t, double p, const double* r, double* entropy, double* dEntropyDr,
                   double** d2EntropyDr2) {
    ordered::smix(Spec::model(), mask, t, p, r, entropy, dEntropyDr, d2EntropyDr2);
  }
  static void cpmix(int mask, double t, double p, const double* r, double* cp, double* dcpdt, double* dcpdr) {
    ordered::cpmix(Spec::model(), mask, t, p, r, cp, dcpdt, dcpdr);
  }
  static void vmix(int mask, double t, double p, const double* r, double* v, double* dvdr, double** d2vdr2,
                   double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2, double* d2vdrdt,
                   double* d2vdrdp) {
    ordered::vmix(Spec::model(), mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                  d2vdrdp);
  }
};

using Clino = Form<ClinoSpec>;
using Ortho = Form<OrthoSpec>;

// Charge balance of the element moles; iron counts as ferric for the charge
// left over. Rounding of a balance that is zero counts as zero.
double ferricIron(const double* e) {
  // Indices are atomic numbers, and iron is counted as divalent. Each unit of negative charge left
  // over then needs one ferric atom: Fe7Si8O24 has 48 - 46 = 2, so two ferric and five ferrous.
  const double positive = e[1] + 4.0 * e[14] + 4.0 * e[22] + 3.0 * e[13] + 2.0 * e[12] + 2.0 * e[20] +
                          2.0 * e[25] + e[11] + 2.0 * e[26];
  const double negative = 2.0 * e[8] + e[9] + e[17];
  const double balance = negative - positive;
  // The tolerance scales with the total charge, about 1.4e-12 for 48 + 48. Without it, a balance
  // of -1e-15 would count as negative, and con() would cut the ferrous iron by one percent.
  return std::fabs(balance) <= 64.0 * DBL_EPSILON * (negative + positive) ? 0.0 : balance;
}

// Chooses by input: element moles to end-member moles, moles to r, x and their derivatives, or r
// back to x and dx/dr. Any other input mask is reported.
void con(const char* function, int inpMask, int outMask, double* e, double* m, double* r, double* x,
         double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    const double iron = e[26];
    const double ferric = ferricIron(e);
    // A negative balance means too little oxygen for any ferric iron, and 99 percent is then taken
    // as ferrous. When the ferric demand exceeds the iron present, the next line keeps one
    // percent, so m[1] does not go negative for positive iron.
    double ferrous = ferric < 0.0 ? 0.99 * iron : iron - ferric;
    if (ferrous < 0.0) ferrous = 0.01 * iron;
    // Each Ca carries 2.5 Mg into tremolite, and the rest makes cummingtonite. Ca 1, Mg 4 and
    // ferrous Fe 2 give m = (1.5/7, 2/7, 0.5), which sums to 1. Ca-rich input can make m[0]
    // negative, which test() allows within the site limits.
    m[0] = (e[12] - 2.5 * e[20]) / 7.0;
    m[1] = ferrous / 7.0;
    m[2] = e[20] / 2.0;
    return;
  }
  if (inpMask == MASK_2) {
    // dr is not passed on; dx/dr comes only from the r branch below.
    conScaledMoleFractions(function, NA, kScale, kOffset, outMask, m, r, x, dm, d2m, d3m);
    return;
  }
  if (inpMask == MASK_3) {
    constexpr int legal = MASK_4 | MASK_7;
    if (outMask & ~legal) reportIllegalCon(function, inpMask, outMask);
    if (outMask & MASK_4) {
      // The inverse of r0 = 2 x1 - 1 and r1 = x2, with x0 closing the sum to one; x0 may be
      // negative.
      x[0] = (1.0 - r[0]) / 2.0 - r[1];
      x[1] = (1.0 + r[0]) / 2.0;
      x[2] = r[1];
    }
    if (outMask & MASK_7) {
      // dr[i][j] is dx_i/dr_j, constant because x is linear in r. Each column sums to zero, since
      // the fractions always sum to one.
      dr[0][0] = -0.5;
      dr[0][1] = -1.0;
      dr[1][0] = 0.5;
      dr[1][1] = 0.0;
      dr[2][0] = 0.0;
      dr[2][1] = 1.0;
    }
    return;
  }
  reportIllegalCon(function, inpMask, outMask);
}

void disp(int mask, const double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  const double fe = (1.0 + r[0]) / 2.0;
  // Ca, Fe and Mg atoms in the template's order, summing to seven. r = (0, 0.5) gives 1, 3.5 and
  // 2.5.
  const double values[3] = {2.0 * r[1], 7.0 * fe, 7.0 * (1.0 - fe - r[1]) + 5.0 * r[1]};
  *formula = fillFormulaTemplate(kTemplate, values, 3);
}

}  // namespace

// ---------------------------------------------------------------------------
// Clinoamphibole.

const char* clinoamphibole_ver() { return "clinoamphibole 2.0: M13-M2-M4 Fe-Mg ordering, C2/m parameters"; }

int testCph(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  return test("clinoamphibole", mask, na, nr, names, formulas, r, m);
}
void conCph(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  con("conCph", inpMask, outMask, e, m, r, x, dm, d2m, dr, d3m);
}
void actCph(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  Clino::act(mask, t, p, r, a, mu, dadr);
}
void gmixCph(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  Clino::gmix(mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}
// The mask is ignored, since the enthalpy is the only output.
void hmixCph(int, double t, double p, double* r, double* h) { *h = Clino::hmix(t, p, r); }
void smixCph(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  Clino::smix(mask, t, p, r, entropy, dEntropyDr, d2EntropyDr2);
}
void cpmixCph(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  Clino::cpmix(mask, t, p, r, cp, dcpdt, dcpdr);
}
void vmixCph(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  Clino::vmix(mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp);
}
void dispCph(int mask, double, double, double* r, char** formula) { disp(mask, r, formula); }

// The tenth entry, ordered::boundOf on this form's model, comes after the nine operations; it must
// name the same Spec as the functions beside it.
SolidPhaseOps clinoamphiboleOps() {
  return {testCph, conCph, actCph, gmixCph, hmixCph, smixCph, cpmixCph, vmixCph, dispCph,
          ordered::boundOf<ClinoSpec::model>};
}

const OrderingProbe& clinoamphiboleOrderingProbe() {
  return amphibole_sites::OrderedModel<ClinoSpec>::probe();
}

// ---------------------------------------------------------------------------
// Orthoamphibole.

const char* orthoamphibole_ver() {
  return "orthoamphibole 2.0: M13-M2-M4 Fe-Mg ordering, Pnma parameters and structure terms";
}

int testOph(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  return test("orthoamphibole", mask, na, nr, names, formulas, r, m);
}
void conOph(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  con("conOph", inpMask, outMask, e, m, r, x, dm, d2m, dr, d3m);
}
void actOph(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  Ortho::act(mask, t, p, r, a, mu, dadr);
}
void gmixOph(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  Ortho::gmix(mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}
void hmixOph(int, double t, double p, double* r, double* h) { *h = Ortho::hmix(t, p, r); }
void smixOph(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  Ortho::smix(mask, t, p, r, entropy, dEntropyDr, d2EntropyDr2);
}
void cpmixOph(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  Ortho::cpmix(mask, t, p, r, cp, dcpdt, dcpdr);
}
void vmixOph(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  Ortho::vmix(mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp);
}
void dispOph(int mask, double, double, double* r, char** formula) { disp(mask, r, formula); }

// Same layout as clinoamphiboleOps(), tied to OrthoSpec throughout.
SolidPhaseOps orthoamphiboleOps() {
  return {testOph, conOph, actOph, gmixOph, hmixOph, smixOph, cpmixOph, vmixOph, dispOph,
          ordered::boundOf<OrthoSpec::model>};
}

// Built on OrthoSpec, the Spec that Ortho's operations use.
const OrderingProbe& orthoamphiboleOrderingProbe() {
  return amphibole_sites::OrderedModel<OrthoSpec>::probe();
}

SolidPhaseTraits amphiboleTraits() { return {}; }

}  // namespace orv
