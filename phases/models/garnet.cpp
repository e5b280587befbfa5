// Garnet: ideal mixing of almandine, grossular and pyrope over three cations per
// formula unit plus an asymmetric Margules excess over the three joins, with no
// ternary term. The excess's volume terms count from zero pressure, not 1 bar.
#include "phases/models/garnet.h"

#include "phases/common/phase_contract.h"
#include "phases/common/ternary_margules.h"

namespace orv {

namespace {

// Only actGrn passes this on; the energies and derivatives of gmixGrn are worked out without it.
constexpr double kExclusionFraction = 0.05;

const char* const kModule = "garnet";
const char* const kNames[3] = {"almandine", "grossular", "pyrope"};
const char* const kFormulas[3] = {"Fe3Al2Si3O12", "Ca3Al2Si3O12", "Mg3Al2Si3O12"};
// The slots run Ca, Fe, Mg, which is not the end-member order, so dispGrn has to reorder its
// values to match.
const char kTemplate[] = "(Ca_.__Fe''_.__Mg_.__)3Al2Si3O12";

// These indices follow the rows of kNames. Almandine and grossular are also r0 and r1, while
// pyrope is the dependent remainder.
constexpr int ALM = 0, GRS = 1, PRP = 2;
// Each join is listed twice, once in each order, and the two entries carry different energies,
// such as 3720 against 230 for almandine and pyrope. That difference is the asymmetry.
constexpr MargulesTerm kTerms[] = {
    {ALM, PRP, 3720.0, 0.0, 0.06},    {PRP, ALM, 230.0, 0.0, 0.01},
    {ALM, GRS, 2620.0, 5.08, 0.09},   {GRS, ALM, 20320.0, 5.08, 0.17},
    {PRP, GRS, 69200.0, 18.79, 0.1},  {GRS, PRP, 21560.0, 18.79, 0.1},
};
constexpr TernaryModel kGarnet = makeTernaryModel(kTerms, 3.0, 0.0);

}  // namespace

const char* garnet_ver() { return "garnet 1.0: ternary asymmetric Margules on three cations"; }

int testGrn(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  return ternaryTest(kModule, mask, na, nr, names, formulas, r, m, kNames, kFormulas);
}

void conGrn(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  // Elements are indexed by atomic number, and all iron counts as ferrous. Fe 1.5, Ca 0.6 and Mg
  // 0.9 give m = (0.5, 0.2, 0.3); Al and Si are not consulted.
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // Three divalent cations per formula unit.
    m[0] = e[26] / 3.0;  // Fe
    m[1] = e[20] / 3.0;  // Ca
    m[2] = e[12] / 3.0;  // Mg
    return;
  }
  // r0 is the fraction of member 0 and r1 that of member 1; pyrope has no coordinate of its own.
  static constexpr int kMember[2] = {0, 1};
  moleFractionCon("conGrn", inpMask, outMask, 3, 2, kMember, 0.0, m, r, x, dm, d2m, dr, d3m);
}

void actGrn(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  ternaryAct(kGarnet, mask, t, p, r, kExclusionFraction, a, mu, dadr);
}

void gmixGrn(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  ternaryGmix(kGarnet, mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}

// There is no mask to test. Pressure is passed on because the excess has volume terms.
void hmixGrn(int, double, double p, double* r, double* h) { ternaryHmix(kGarnet, p, r, h); }

void smixGrn(int mask, double, double, double* r, double* s, double* dsdr, double** d2sdr2) {
  ternarySmix(kGarnet, mask, r, s, dsdr, d2sdr2);
}

void cpmixGrn(int mask, double t, double, double*, double* cp, double* dcpdt, double* dcpdr) {
  ternaryCpmix(mask, t, cp, dcpdt, dcpdr);
}

void vmixGrn(int mask, double, double, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  ternaryVmix(kGarnet, mask, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
              d2vdrdp);
}

void dispGrn(int mask, double, double, double* r, char** formula) {
  // Without MASK_1 the caller's formula pointer is left untouched.
  if (!(mask & MASK_1)) return;
  // Values follow the template's order: r = (0.5, 0.2) prints Ca 0.2, Fe 0.5, Mg 0.3.
  const double values[3] = {r[1], r[0], (1.0 - r[0]) - r[1]};
  *formula = fillFormulaTemplate(kTemplate, values, 3);
}

SolidPhaseOps garnetOps() {
  // The list is positional. actGrn and smixGrn have the same parameter types, so the compiler
  // would not notice if they changed places.
  return {testGrn, conGrn, actGrn, gmixGrn, hmixGrn, smixGrn, cpmixGrn, vmixGrn, dispGrn};
}

SolidPhaseTraits garnetTraits() { return {.role = ROLE_GARNET}; }

}  // namespace orv
