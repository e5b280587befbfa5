// Feldspars: ideal mixing of albite, anorthite and sanidine on one site plus a
// ternary asymmetric Margules excess. The two phases share everything but the
// enthalpy parameters of the excess and the name their messages carry.
#include "phases/models/feldspar.h"

#include "phases/common/phase_contract.h"
#include "phases/common/ternary_margules.h"

namespace orv {

namespace {

// Serves two feldspar phases from one set of ternary routines. Each phase has its own table of
// interaction parameters, turned into a constant model at compile time, and its public functions
// do little more than pass that model, or the phase's name for messages, to the shared code. Table
// test, conversion and formula are common helpers, since both phases use the same members and the
// same two variables. No state is held between calls.
constexpr double kExclusionFraction = 0.05;
// 2^-26: a sanidine fraction closer to zero than this is zero.
constexpr double kSnap = 1.4901161193847656e-8;

const char* const kNames[3] = {"albite", "anorthite", "sanidine"};
const char* const kFormulas[3] = {"NaAlSi3O8", "CaAl2Si2O8", "KAlSi3O8"};
const char kTemplate[] = "K_.__Na_.__Ca_.__Al_.__Si_.__O8";

// Indices: 0 albite, 1 anorthite, 2 sanidine. W_S and W_V are common to both
// phases; W_H is each phase's own.
constexpr int AB = 0, AN = 1, SAN = 2;
// Each pair is listed in both orders, which is what lets the excess be asymmetric: albite with
// sanidine has 27320 one way and 18810 the other. The row with indices -1 names no pair and holds
// the ternary term.
constexpr MargulesTerm kAlkaliTerms[] = {
    {AB, SAN, 27320.0, 10.3, 0.3264},   {SAN, AB, 18810.0, 10.3, 0.4602},
    {AB, AN, -19487.0, 0.0, 0.0},       {AN, AB, -19487.0, 0.0, 0.0},
    {AN, SAN, 19487.0, 0.0, 0.0},       {SAN, AN, 19487.0, 0.0, -0.1037},
    {-1, -1, 16182.5, 0.0, -1.095},
};
// The last two columns repeat those of kAlkaliTerms row by row, so a change to one of them belongs
// in both tables. Where the two enthalpies of a pair are equal, as for albite and sanidine here,
// differing volume terms still make it asymmetric.
constexpr MargulesTerm kPlagioclaseTerms[] = {
    {AB, SAN, -6498.5, 10.3, 0.3264},   {SAN, AB, -6498.5, 10.3, 0.4602},
    {AB, AN, 0.0, 0.0, 0.0},            {AN, AB, 7924.0, 0.0, 0.0},
    {AN, SAN, 6498.5, 0.0, 0.0},        {SAN, AN, 6498.5, 0.0, -0.1037},
    {-1, -1, 9055.5, 0.0, -1.095},
};
// One site; the volume terms count from 1 bar.
constexpr TernaryModel kAlkali = makeTernaryModel(kAlkaliTerms, 1.0, 1.0);
constexpr TernaryModel kPlagioclase = makeTernaryModel(kPlagioclaseTerms, 1.0, 1.0);

int test(const char* module, int mask, int na, int nr, const char** names, const char** formulas,
         const double* r, const double* m) {
  // The module name is the only input that tells the phases apart; names, formulas and limits are
  // shared.
  return ternaryTest(module, mask, na, nr, names, formulas, r, m, kNames, kFormulas);
}

void con(const char* function, int inpMask, int outMask, double* e, double* m, double* r,
         double* x, double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // Each formula unit holds one atom of exactly one of these elements, so moles carry over
    // without division. Potassium comes last to match the member order; Al and Si are not
    // consulted.
    m[0] = e[11];  // Na
    m[1] = e[20];  // Ca
    m[2] = e[19];  // K
    return;
  }
  // r0 and r1 are the fractions of members 0 and 1, which leaves sanidine as the remainder.
  // Rounding can spoil that remainder: 1 - 0.7 - 0.3 gives about 5.6e-17 in doubles, and kSnap
  // makes it zero.
  static constexpr int kMember[2] = {0, 1};
  moleFractionCon(function, inpMask, outMask, 3, 2, kMember, kSnap, m, r, x, dm, d2m, dr, d3m);
}

void disp(int mask, const double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  // In template order K, Na, Ca, Al, Si. Calcium replacing an alkali brings one more Al and one
  // less Si, so those two always sum to 4: r = {0.3, 0.5} gives 0.2, 0.3, 0.5, 1.5, 2.5.
  const double values[5] = {1.0 - r[0] - r[1], r[0], r[1], 1.0 + r[1], 3.0 - r[1]};
  *formula = fillFormulaTemplate(kTemplate, values, 5);
}

}  // namespace

const char* feldspar_ver() { return "feldspar 1.0: ternary asymmetric Margules, alkali-feldspar set"; }
const char* plagioclase_ver() { return "plagioclase 1.0: ternary asymmetric Margules, plagioclase set"; }

// Alkali feldspar.
int testFld(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  return test("feldspar", mask, na, nr, names, formulas, r, m);
}
void conFld(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  con("conFld", inpMask, outMask, e, m, r, x, dm, d2m, dr, d3m);
}
void actFld(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  // The dilution threshold travels with the mask into the shared routine, so there is no separate
  // exclusion step here as there is in biotite.
  ternaryAct(kAlkali, mask, t, p, r, kExclusionFraction, a, mu, dadr);
}
void gmixFld(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  ternaryGmix(kAlkali, mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}
// Pressure is passed but temperature is not: the volume terms add to the enthalpy, while the
// parameters themselves are constants.
void hmixFld(int, double, double p, double* r, double* h) { ternaryHmix(kAlkali, p, r, h); }
void smixFld(int mask, double, double, double* r, double* s, double* dsdr, double** d2sdr2) {
  ternarySmix(kAlkali, mask, r, s, dsdr, d2sdr2);
}
void cpmixFld(int mask, double t, double, double*, double* cp, double* dcpdt, double* dcpdr) {
  // Takes neither model nor composition, so both feldspars get the same answer.
  ternaryCpmix(mask, t, cp, dcpdt, dcpdr);
}
void vmixFld(int mask, double, double, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  // No temperature or pressure goes in, because the volume parameters are constants.
  ternaryVmix(kAlkali, mask, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
              d2vdrdp);
}
void dispFld(int mask, double, double, double* r, char** formula) { disp(mask, r, formula); }

// Plagioclase.
int testPlg(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  return test("plagioclase", mask, na, nr, names, formulas, r, m);
}
void conPlg(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  con("conPlg", inpMask, outMask, e, m, r, x, dm, d2m, dr, d3m);
}
void actPlg(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  // The choice of model constant is all that separates this from actFld. The two share a type, so
  // passing the wrong one would still compile.
  ternaryAct(kPlagioclase, mask, t, p, r, kExclusionFraction, a, mu, dadr);
}
void gmixPlg(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  ternaryGmix(kPlagioclase, mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}
void hmixPlg(int, double, double p, double* r, double* h) { ternaryHmix(kPlagioclase, p, r, h); }
void smixPlg(int mask, double, double, double* r, double* s, double* dsdr, double** d2sdr2) {
  ternarySmix(kPlagioclase, mask, r, s, dsdr, d2sdr2);
}
void cpmixPlg(int mask, double t, double, double*, double* cp, double* dcpdt, double* dcpdr) {
  ternaryCpmix(mask, t, cp, dcpdt, dcpdr);
}
void vmixPlg(int mask, double, double, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  ternaryVmix(kPlagioclase, mask, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
              d2vdrdp);
}
void dispPlg(int mask, double, double, double* r, char** formula) { disp(mask, r, formula); }

SolidPhaseOps feldsparOps() {
  // Positional, in the struct's field order. Several operations share a signature with their Plg
  // twin, so a mix-up between the phases would not be caught by the compiler.
  return {testFld, conFld, actFld, gmixFld, hmixFld, smixFld, cpmixFld, vmixFld, dispFld};
}

SolidPhaseOps plagioclaseOps() {
  return {testPlg, conPlg, actPlg, gmixPlg, hmixPlg, smixPlg, cpmixPlg, vmixPlg, dispPlg};
}

// Leaves role at its default; only plagioclase below claims ROLE_FELDSPAR.
SolidPhaseTraits feldsparTraits() { return {.estimator = ESTIMATE_ITERATION, .unmixMaxInstances = 2}; }
SolidPhaseTraits plagioclaseTraits() {
  return {.estimator = ESTIMATE_ITERATION, .unmixMaxInstances = 2, .role = ROLE_FELDSPAR};
}

}  // namespace orv
