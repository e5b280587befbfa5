// Rhombohedral oxide of calculation mode 2: composition conversions, table
// test, structural formula and the mixing operations of the four-end-member
// model with layer ordering.
//
// Energy: G(r, s) = Gnc(r, s) + R T sum X ln X over the ten layer fractions,
// Gnc a cubic polynomial (J per formula unit of three oxygens) with no
// temperature or pressure term. The pure titanates order as the solution
// does; mixing properties are taken against each end member in its own
// equilibrium order.
#include "phases/models/rhombohedral.h"

#include "phases/common/ordered_solution.h"
#include "phases/common/phase_contract.h"

namespace orv {

namespace {

using ordered::Polynomial;

// Four members whose fractions sum to one leave three independent r, and each r has one ordering
// variable.
constexpr int NA = 4;
constexpr int NR = 3;
constexpr int NS = 3;
// Five cations on each of two layers.
constexpr int NX = 10;
constexpr double kExclusionFraction = 0.05;

const char* const kModule = "rhombohedral";
const char* const kNames[NA] = {"geikielite", "hematite", "ilmenite", "pyrophanite"};
const char* const kFormulas[NA] = {"MgTiO3", "Fe2O3", "FeTiO3", "MnTiO3"};
const char kTemplate[] = "Mn_.__Fe''_.__Mg_.__Fe'''_.__Ti_.__O3";

// These index m, kNames, kFormulas and the rows of vertex. The order differs from that of r, where
// ilmenite comes first, so code that goes between m and r needs the permutation.
enum Member { kGeikielite = 0, kHematite = 1, kIlmenite = 2, kPyrophanite = 3 };

// z = (r0, r1, r2, s0, s1, s2).
ordered::EnergyModel buildEnergy() {
  ordered::EnergyModel m;
  m.nr = NR;
  m.ns = NS;
  // Each s_i orders the cation that r_i counts. The layer fractions (r_i + s_i)/2 and (r_i -
  // s_i)/2 are both non-negative only while |s_i| <= r_i, so s_i must vanish with r_i.
  m.owner[0] = 0;
  m.owner[1] = 1;
  m.owner[2] = 2;
  // Reversing the sign of every s only swaps layers A and B, and the enthalpy has s only in
  // squares and pair products, so G(r, s) = G(r, -s). A term odd in s would break this.
  m.evenInS = true;
  m.absentSitesFlat = true;
  m.floorOnlyNonPositive = true;
  const Polynomial r0 = Polynomial::variable(0), r1 = Polynomial::variable(1),
                   r2 = Polynomial::variable(2), s0 = Polynomial::variable(3),
                   s1 = Polynomial::variable(4), s2 = Polynomial::variable(5);
  const Polynomial one(1.0);
  const Polynomial titanates = r0 + r1 + r2;
  // The hematite fraction, equal to the ferric fraction of either layer.
  const Polynomial h = one - titanates;
  // For pure ilmenite, r = (1, 0, 0), the enthalpy below is 17000 J with s0 = 0 and 17000 - 17000
  // = 0 J with s0 = 1, so order is favoured by energy and opposed by the entropy of mixing on the
  // layers.
  const Polynomial squares = s0 * s0 + s1 * s1 + s2 * s2;
  // The model's interaction and layer-ordering energies, J.
  m.enthalpy = 17000.0 * titanates - 17000.0 * squares + 5000.0 * titanates * h + 25000.0 * r0 * r1 +
           25000.0 * r1 * r2 + 2200.0 * r0 * r2 + 4000.0 * h * squares -
           10000.0 * r1 * (s0 * s0 + s2 * s2) - 18000.0 * (r0 + r2) * s1 * s1 -
           40000.0 * s0 * s1 - 34000.0 * s0 * s2 - 40000.0 * s1 * s2;
  // Layer fractions, in the order Mg, Fe2+, Mn, Ti, Fe3+ on layer A, then on
  // layer B; s_i moves half of its cation from B to A and Ti the other way.
  const double mgA[] = {0, 0.5, 0, 0, 0.5, 0}, feA[] = {0.5, 0, 0, 0.5, 0, 0},
               mnA[] = {0, 0, 0.5, 0, 0, 0.5}, tiA[] = {0.5, 0.5, 0.5, -0.5, -0.5, -0.5},
               fe3[] = {-1, -1, -1, 0, 0, 0}, mgB[] = {0, 0.5, 0, 0, -0.5, 0},
               feB[] = {0.5, 0, 0, -0.5, 0, 0}, mnB[] = {0, 0, 0.5, 0, 0, -0.5},
               tiB[] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  // The third argument is the fraction's value at z = 0 and the array its slopes in z. Each layer
  // sums to one for any r and s. Pure ilmenite with s0 = 1 has Fe2+ = 1 on A and Ti = 1 on B; with
  // s0 = 0 all four fractions are 0.5.
  ordered::setSite(m, 0, 0.0, mgA, 1.0, 0.0);
  ordered::setSite(m, 1, 0.0, feA, 1.0, 0.0);
  ordered::setSite(m, 2, 0.0, mnA, 1.0, 0.0);
  ordered::setSite(m, 3, 0.0, tiA, 1.0, 0.0);
  // Ferric iron starts from 1 because r = 0 is pure hematite. The same row serves site 9, so
  // ferric iron is always split equally between the layers.
  ordered::setSite(m, 4, 1.0, fe3, 1.0, 0.0);
  ordered::setSite(m, 5, 0.0, mgB, 1.0, 0.0);
  ordered::setSite(m, 6, 0.0, feB, 1.0, 0.0);
  ordered::setSite(m, 7, 0.0, mnB, 1.0, 0.0);
  ordered::setSite(m, 8, 0.0, tiB, 1.0, 0.0);
  ordered::setSite(m, 9, 1.0, fe3, 1.0, 0.0);
  m.nsites = NX;
  ordered::compile(m);
  return m;
}

const ordered::EnergyModel& energy() {
  // Built once, on the first call; later calls return the same object.
  static const ordered::EnergyModel m = buildEnergy();
  return m;
}

// r = (ilmenite, geikielite, pyrophanite); hematite is r = 0.
const ordered::PhaseModel& model() {
  // Rows follow Member and columns follow r, so geikielite, member 0, has its one in column 1.
  // This must agree with kMemberOfR in conRhm.
  static const double vertex[NA][ordered::kMaxR] = {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  static const bool reference[NA] = {true, true, true, true};
  static const ordered::PhaseModel pm =
      ordered::phaseModel<struct Rhombohedral>(energy(), NA, vertex, reference);
  return pm;
}
using Probes = ordered::Probes<model>;

}  // namespace

const char* rhombohedral_ver() { return "rhombohedral 2.0: four end members, bounded layer-ordering solve"; }

int testRhm(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  // The tests below can only turn this result to 0, never restore it.
  int result = checkPhaseTableEach(mask, kModule, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  if (mask & MASK_5) {
    // The sum is tested without tolerance: r = (0.5, 0.3, 0.3) passes each range but fails at 1.1.
    // A null r or a NaN fails too.
    const bool ok = r != nullptr && r[0] >= 0.0 && r[0] <= 1.0 && r[1] >= 0.0 && r[1] <= 1.0 &&
                    r[2] >= 0.0 && r[2] <= 1.0 && r[0] + r[1] + r[2] <= 1.0;
    result = ok ? result : 0;
  }
  if (mask & MASK_6) {
    const bool ok = m != nullptr && m[0] >= 0.0 && m[1] >= 0.0 && m[2] >= 0.0 && m[3] >= 0.0;
    result = ok ? result : 0;
  }
  return result;
}

void conRhm(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  // An exact match on both masks, so element input combined with any further output falls through
  // to the report at the end.
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // e is indexed by atomic number.
    const double mg = e[12], al = e[13], ti = e[22], cr = e[24], mn = e[25], fe = e[26], co = e[27],
                 ni = e[28];
    const double cations = mg + al + ti + cr + mn + fe + co + ni;
    // All iron is counted as divalent here, so the shortfall from three charges per cation is the
    // ferric iron. Ti 0.9 and Fe 1.1 give charge 5.8 against 6, hence ferric 0.2, hematite 0.1 and
    // ilmenite 0.9.
    const double charge =
        2.0 * mg + 3.0 * al + 4.0 * ti + 3.0 * cr + 2.0 * mn + 2.0 * fe + 2.0 * co + 2.0 * ni;
    // Ferric iron by charge balance on two cations per three oxygens.
    const double ferric = 3.0 * cations - charge;
    m[kGeikielite] = mg;
    // Al and Cr count as ferric iron; the halving reflects two such cations per formula.
    m[kHematite] = (ferric + al + cr) / 2.0;
    if (m[kHematite] < 0.0) m[kHematite] = 0.0;
    // Expanded, ferric is Mg + Mn + Fe + Co + Ni - Ti, so the three titanates add up to Ti
    // although ti sets none of them directly.
    m[kIlmenite] = fe - ferric;
    m[kPyrophanite] = mn + co + ni;
    return;
  }
  if (inpMask == MASK_2) {
    constexpr int legal = MASK_3 | MASK_4 | MASK_5 | MASK_6 | MASK_8;
    if (outMask & ~legal) reportIllegalCon("conRhm", inpMask, outMask);
    // Entry i is the member whose fraction is r[i].
    static constexpr int kMemberOfR[NR] = {kIlmenite, kGeikielite, kPyrophanite};
    fractionsFromMoles(outMask, NA, NR, kMemberOfR, m, r, x, dm, d2m, d3m);
    return;
  }
  if (inpMask == MASK_3) {
    constexpr int legal = MASK_4 | MASK_7;
    if (outMask & ~legal) reportIllegalCon("conRhm", inpMask, outMask);
    ordered::convertComposition(model(), outMask, r, x, dr);
    return;
  }
  reportIllegalCon("conRhm", inpMask, outMask);
}

void dispRhm(int mask, double, double, double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  const double titanates = r[0] + r[1] + r[2];
  // The order is that of the template's slots. r = (0.5, 0.2, 0.1) gives Mn 0.1, Fe'' 0.5, Mg 0.2,
  // Fe''' 0.4 and Ti 0.8, two cations in all.
  const double values[5] = {r[2], r[0], r[1], 2.0 * (1.0 - titanates), titanates};
  *formula = fillFormulaTemplate(kTemplate, values, 5);
}

void actRhm(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  ordered::act(model(), mask, t, p, r, a, mu, dadr);
  // This step takes the arrays that ordered::act has just filled, so it has to follow that call.
  if (mask & MASK_4) {
    double x[NA];
    ordered::moleFractions(model(), r, x);
    excludeDilute(mask, NA, NR, x, kExclusionFraction, a, mu, dadr);
  }
}

void gmixRhm(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  ordered::gmix(model(), mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}

void hmixRhm(int, double t, double p, double* r, double* h) { ordered::hmix(model(), t, p, r, h); }

void smixRhm(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  ordered::smix(model(), mask, t, p, r, entropy, dEntropyDr, d2EntropyDr2);
}

void cpmixRhm(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  ordered::cpmix(model(), mask, t, p, r, cp, dcpdt, dcpdr);
}

void vmixRhm(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  ordered::vmix(model(), mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2,
                d2vdrdt, d2vdrdp);
}

SolidPhaseTraits rhombohedralTraits() { return {}; }

SolidPhaseOps rhombohedralOps() {
  SolidPhaseOps ops;
  ops.test = testRhm;
  ops.con = conRhm;
  ops.act = actRhm;
  ops.gmix = gmixRhm;
  ops.hmix = hmixRhm;
  ops.smix = smixRhm;
  ops.cpmix = cpmixRhm;
  ops.vmix = vmixRhm;
  ops.disp = dispRhm;
  ops.bound = ordered::boundOf<model>;
  return ops;
}

const OrderingProbe& rhombohedralOrderingProbe() { return Probes::ordering(); }

const ordered::ModelProbe& rhombohedralProbe() { return Probes::pure(); }

}  // namespace orv
