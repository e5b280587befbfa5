// Rhombohedral oxide of calculation modes 0, 1, 3 and 4: composition
// conversions, table test, structural formula, the mixing operations of the
// five-end-member model with layer ordering, and its run-time parameters.
//
// Energy, with D = P - 1 and f(T) the short-range-order fraction:
//   G = Gw(r, s, D) - T [Sc(r, s, T) + 2 R ln2 f],
//   Sc = -R [L - 2 Id4] - 2 R (1 - f) Id6,
// Gw a quartic polynomial of the parameters below, L the sum of X ln X over
// the eight layer fractions, Id4 over the disordered Fe2+, Mg, Mn and Ti
// fractions and Id6 over those and Fe3+ and Al. Mixing properties are taken
// against each end member in its own equilibrium order.
#include "phases/models/rhomsvandelo.h"

#include <cstdio>

#include "phases/common/ordered_solution.h"
#include "phases/common/phase_contract.h"

namespace orv {

namespace {

using ordered::Polynomial;

constexpr double R = kGasConstant;
constexpr int NA = 5;
constexpr int NR = 4;
constexpr int NS = 3;
constexpr int NX = 14;
// Must equal the number of values in Parameters::sro; it also sizes the spline arrays and fixes
// the last knot at 873.15 + 7 * 100 = 1573.15 K.
constexpr int kKnots = 8;
// Mole-fraction threshold that actVdl hands to the dilute-member exclusion when bit 4 is set.
constexpr double kExclusionFraction = 0.05;

const char* const kModule = "rhomsvandelo";
const char* const kNames[NA] = {"geikielite", "hematite", "ilmenite", "pyrophanite", "corundum"};
const char* const kFormulas[NA] = {"MgTiO3", "Fe2O3", "FeTiO3", "MnTiO3", "Al2O3"};
// The six blanks are filled by position, so their order (Mn, Fe2+, Mg, Fe3+, Al, Ti) has to match
// the values array in dispVdl.
const char kTemplate[] = "Mn_.__Fe''_.__Mg_.__Fe'''_.__Al_.__Ti_.__O3";

// Row order of the end members in m, x, a and mu. The composition variables run in another order
// (r0 is ilmenite, row 2; r1 is geikielite, row 0), so an index of one kind must not be used for
// the other.
enum Member { kGeikielite = 0, kHematite = 1, kIlmenite = 2, kPyrophanite = 3, kCorundum = 4 };

// Pressure coefficients of the model, J/(mol bar): fixed, not parameters.
constexpr double kVdh = 0.010758;    // dh
constexpr double kVwh = 0.035089;    // wh
constexpr double kVdwhhm = 0.013701; // dwhhm and the corundum asymmetric terms
constexpr double kVwhhm = -0.11764;  // whhm

// The parameters, J/mol (the short-range-order values are fractions). The
// defaults are the model's own calibration; per titanate k the arrays run
// ilmenite, geikielite, pyrophanite.
struct Parameters {
  double dh[3] = {17477.0, 17477.0, 17477.0};
  double wh[3] = {3189.0, 3189.0, 3189.0};
  double dwhhm[3] = {-5626.63, -5626.63, -5626.63};
  double whhm2[3] = {-833.14, -833.14, -833.14};
  double whmcrn = 69000.0;
  double whhm[3] = {22535.6, 22535.6, 22535.6};
  double wcrn[3] = {22535.6, 22535.6, 22535.6};
  // Pairs (ilm, gei), (ilm, pyr), (gei, pyr): within a layer and across.
  double w[3] = {2600.0, 2200.0, 2600.0};
  // w and wT act together on each pair: their half sum multiplies r_k r_l and their half
  // difference s_k s_l in buildEnergy.
  double wT[3] = {88099.9, 30244.0, 2600.0};
  // u0 r1, u1 r0, u0 r2, u2 r0, u1 r2, u2 r1.
  double ternary[6] = {0, 0, 0, 0, 0, 0};
  // The last value given for all knots together, kept for the printed report. The spline reads
  // sro[] instead, so setting a single knot leaves this number unchanged.
  double sroConst = 0.0730205;
  // Knots at 873.15, 973.15, ..., 1573.15 K.
  double sro[kKnots] = {0.0730205, 0.0730205, 0.0730205, 0.0730205,
                        0.0730205, 0.0730205, 0.0730205, 0.0730205};
};

// The model: its parameters and what is derived from them.
struct Model {
  Parameters parameters;
  ordered::EnergyModel energy;
  double splineY2[kKnots] = {};  // second derivatives of the natural spline
  unsigned char noSave = 0;      // set by any setter: caches are not reused
};

// Declared ahead of its definition because sroFraction, whose signature has no room for a model,
// fetches the shared one itself.
Model& state();

double knot(int k) { return 873.15 + 100.0 * k; }

// Natural cubic spline through the knots: second derivatives 0 at both ends.
void buildSpline(Model& m) {
  // Solves h/6 M[i-1] + 2h/3 M[i] + h/6 M[i+1] = change of slope at knot i for the inner knots, by
  // elimination and back substitution. With equal knots, as in the defaults, each right-hand side
  // is 0, so the M are 0 and f is constant in T.
  const double* y = m.parameters.sro;
  double diag[kKnots], rhs[kKnots];
  constexpr double h = 100.0;
  m.splineY2[0] = m.splineY2[kKnots - 1] = 0.0;
  for (int i = 1; i < kKnots - 1; ++i) {
    diag[i] = 2.0 * h / 3.0;
    rhs[i] = (y[i + 1] - y[i]) / h - (y[i] - y[i - 1]) / h;
  }
  // Starts at 2 because row 1 couples downwards only to the end derivative, which is 0. With h =
  // 100 the first factor is 16.667 / 66.667 = 0.25 and diag[2] becomes 66.667 - 4.167 = 62.5.
  for (int i = 2; i < kKnots - 1; ++i) {  // off-diagonals h/6
    const double factor = (h / 6.0) / diag[i - 1];
    diag[i] -= factor * h / 6.0;
    rhs[i] -= factor * rhs[i - 1];
  }
  // Runs downwards since row i needs the finished value at i + 1. For the last inner knot that
  // neighbour is the zero end derivative, so its term is dropped.
  for (int i = kKnots - 2; i >= 1; --i)
    m.splineY2[i] = (rhs[i] - (i < kKnots - 2 ? h / 6.0 * m.splineY2[i + 1] : 0.0)) / diag[i];
}

// f, f', f'', f''' at T. Below the first knot and above the last the end
// cubics continue.
void sroFraction(double t, double* f) {
  const Model& m = state();
  const double* y = m.parameters.sro;
  const double* y2 = m.splineY2;
  int lo = 0, hi = kKnots - 1;
  // Bisection for the interval holding t. At 1000 K, (lo, hi) goes (0, 7), (0, 3), (1, 3), (1, 2).
  // A t equal to an inner knot takes the interval above it; outside the range the search ends at
  // (0, 1) or (6, 7), which gives the continued end cubics.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (knot(mid) > t) hi = mid;
    else lo = mid;
  }
  const double w = knot(hi) - knot(lo);
  // Weights of the two knots, adding to 1. Outside the knots they leave [0, 1]: at 298.15 K a is
  // 6.75 and a^3 - a about 301, so unequal knots have a strong effect on f at low temperature.
  const double a = (knot(hi) - t) / w, b = (t - knot(lo)) / w;
  f[0] = a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * w * w / 6.0;
  f[1] = (y[hi] - y[lo]) / w - ((3.0 * a * a - 1.0) * y2[lo] - (3.0 * b * b - 1.0) * y2[hi]) * w / 6.0;
  f[2] = a * y2[lo] + b * y2[hi];
  // Constant within an interval, so it jumps at the knots, while f, f' and f'' are continuous
  // there.
  f[3] = (y2[hi] - y2[lo]) / w;
}

// z = (r0, r1, r2, r3, s0, s1, s2).
void buildEnergy(Model& model) {
  const Parameters& q = model.parameters;
  ordered::EnergyModel& m = model.energy;
  // Begins from a blank model because changed() runs this again on the same object; nothing from
  // the previous parameters may survive.
  m = ordered::EnergyModel{};
  m.nr = NR;
  m.ns = NS;
  // s_k goes with r_k: the layer fractions of titanate k are (r_k + s_k) / 2 and (r_k - s_k) / 2,
  // which stay non-negative while |s_k| <= r_k.
  for (int k = 0; k < NS; ++k) m.owner[k] = k;
  // Reversing the sign of all three s swaps layers A and B and leaves the energy unchanged,
  // because s enters below through squares and products of two. A new term of odd degree in s
  // would make this flag false.
  m.evenInS = true;
  m.absentSitesFlat = true;
  m.floorOnlyNonPositive = true;
  m.sro = sroFraction;
  // Coefficient of T f in G: the -T * 2 R ln2 f part of the energy, which depends on neither r nor
  // s.
  m.gamma = -2.0 * R * ordered::kLn2;
  Polynomial r[3], s[3], u[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = Polynomial::variable(k);
    s[k] = Polynomial::variable(NR + k);
    // u_k is the disorder measure: 0 when s_k = r_k or -r_k, and r_k^2 when s_k = 0. For pure
    // ilmenite at 1 bar the polynomial is thus 0 when fully ordered and dh = 17477 J/mol when
    // fully disordered.
    u[k] = r[k] * r[k] - s[k] * s[k];
  }
  const Polynomial r3 = Polynomial::variable(3);
  // Fraction of hematite, the dependent end member; writing it through r keeps the polynomial in
  // independent variables.
  const Polynomial h = Polynomial(1.0) - r[0] - r[1] - r[2] - r3;
  Polynomial base, pressure;
  for (int k = 0; k < 3; ++k) {
    // Asymmetric binary term, which changes sign where hematite and titanate k are equally
    // abundant.
    const Polynomial asym = (h - r[k]) * r[k] * h;
    base = base + q.whhm[k] * r[k] * h + q.dwhhm[k] * asym;
    pressure = pressure + kVwhhm * r[k] * h + kVdwhhm * asym;
    base = base + q.wcrn[k] * r[k] * r3;
    // The corundum counterpart of asym appears in the pressure polynomial alone; its value at 1
    // bar is zero, which the report prints as the dwhcrn lines.
    pressure = pressure + kVdwhhm * (r[k] - r3) * r[k] * r3;
    base = base + q.wh[k] * s[k] * s[k] * u[k];
    pressure = pressure + kVwh * s[k] * s[k] * u[k];
    // Hematite changes the cost of disorder. With the defaults the factor of h is -208.285 -
    // 2813.315 = -3021.6, so the coefficient of u_k falls from 17477 at h = 0 to 15966.2 at h =
    // 0.5.
    base = base + (Polynomial(q.dh[k]) + (q.whhm2[k] / 4.0 + q.dwhhm[k] / 2.0) * h) * u[k];
    pressure = pressure + (Polynomial(kVdh) + (kVdwhhm / 2.0) * h - (kVdwhhm / 2.0) * r3) * u[k];
  }
  base = base + q.whmcrn * r3 * h;
  // Same pair order as the arrays w and wT; changing one means changing the others and the
  // setters.
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int p = 0; p < 3; ++p) {
    const int k = pairs[p][0], l = pairs[p][1];
    // With both cations fully ordered on the same layer (s = r) the two parts add up to w r_k r_l;
    // on opposite layers (s_l = -r_l) they give wT r_k r_l. For ilmenite-geikielite these
    // coefficients are 2600 and 88099.9.
    base = base + ((q.w[p] + q.wT[p]) / 2.0) * r[k] * r[l] + ((q.w[p] - q.wT[p]) / 2.0) * s[k] * s[l];
  }
  const double* t = q.ternary;
  // Each term pairs the disorder measure of one titanate with the amount of another, so the two
  // orders of a pair are separate parameters. All six are zero by default.
  base = base + 0.25 * (t[0] * u[0] * r[1] + t[1] * u[1] * r[0] + t[2] * u[0] * r[2] +
                        t[3] * u[2] * r[0] + t[4] * u[1] * r[2] + t[5] * u[2] * r[1]);
  // The enthalpy polynomial holds the values at 1 bar, since the pressure polynomial is scaled by
  // P - 1.
  m.enthalpy = base;
  m.pressure = pressure;

  // Sites: the disordered fractions (weights -2 f for Fe2+, Mg, Mn and Ti;
  // 2 (1 - f) for Al and Fe3+), then the eight layer fractions (weight 1).
  const double fe2ID[] = {0.5, 0, 0, 0, 0, 0, 0}, mg2ID[] = {0, 0.5, 0, 0, 0, 0, 0},
               mn2ID[] = {0, 0, 0.5, 0, 0, 0, 0}, ti4ID[] = {0.5, 0.5, 0.5, 0, 0, 0, 0},
               al3ID[] = {0, 0, 0, 1, 0, 0, 0}, fe3ID[] = {-1, -1, -1, -1, 0, 0, 0},
               fe2a[] = {0.5, 0, 0, 0, 0.5, 0, 0}, mg2a[] = {0, 0.5, 0, 0, 0, 0.5, 0},
               mn2a[] = {0, 0, 0.5, 0, 0, 0, 0.5}, ti4a[] = {0.5, 0.5, 0.5, 0, -0.5, -0.5, -0.5},
               fe2b[] = {0.5, 0, 0, 0, -0.5, 0, 0}, mg2b[] = {0, 0.5, 0, 0, 0, -0.5, 0},
               mn2b[] = {0, 0, 0.5, 0, 0, 0, -0.5}, ti4b[] = {0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5};
  // The last two arguments are the constant and the f-slope of the weight on X ln X. Here -2 f
  // results from +2 (1 - f) of Id6 and -2 of Id4; at f = 0.0730205 the weights are -0.146041 for
  // these four fractions and 1.853959 for Al and Fe3+.
  ordered::setSite(m, 0, 0.0, fe2ID, 0.0, -2.0);
  ordered::setSite(m, 1, 0.0, mg2ID, 0.0, -2.0);
  ordered::setSite(m, 2, 0.0, mn2ID, 0.0, -2.0);
  ordered::setSite(m, 3, 0.0, ti4ID, 0.0, -2.0);
  ordered::setSite(m, 4, 0.0, al3ID, 2.0, -2.0);
  // Constant 1 with slopes of -1 makes this the hematite fraction, the one site fraction that does
  // not vanish at r = 0.
  ordered::setSite(m, 5, 1.0, fe3ID, 2.0, -2.0);
  // Layer A, then layer B from slot 10. For fully ordered ilmenite (r0 = s0 = 1) Fe2+ is 1 on A
  // and 0 on B, and Ti is 0 on A and 1 on B.
  ordered::setSite(m, 6, 0.0, fe2a, 1.0, 0.0);
  ordered::setSite(m, 7, 0.0, mg2a, 1.0, 0.0);
  ordered::setSite(m, 8, 0.0, mn2a, 1.0, 0.0);
  ordered::setSite(m, 9, 0.0, ti4a, 1.0, 0.0);
  ordered::setSite(m, 10, 0.0, fe2b, 1.0, 0.0);
  ordered::setSite(m, 11, 0.0, mg2b, 1.0, 0.0);
  ordered::setSite(m, 12, 0.0, mn2b, 1.0, 0.0);
  ordered::setSite(m, 13, 0.0, ti4b, 1.0, 0.0);
  m.nsites = NX;
  // Comes after the polynomials, sites and flags are complete; new terms or sites belong above it.
  ordered::compile(m);
}

Model& state() {
  // Built on first use. The builders take the model as an argument instead of calling state(),
  // because entering this initialiser again while it runs is undefined behaviour.
  static Model m = [] {
    Model fresh;
    buildSpline(fresh);
    buildEnergy(fresh);
    return fresh;
  }();
  return m;
}

const ordered::PhaseModel& model() {
  // r = (ilmenite, geikielite, pyrophanite, corundum); hematite is r = 0.
  static const double vertex[NA][ordered::kMaxR] = {{0, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0},
                                                    {0, 0, 0, 1}};
  static const bool reference[NA] = {true, true, true, true, true};
  // The locally named struct is only a tag that gives this phase its own instance of the template.
  // The address of noSave is passed, not its value, so a flag raised later by a setter can still
  // be seen.
  static const ordered::PhaseModel pm =
      ordered::phaseModel<struct Rhomsvandelo>(state().energy, NA, vertex, reference, &state().noSave);
  return pm;
}

// After any change of a parameter: rebuild what depends on the parameters and
// stop reusing the ordering caches.
void changed() {
  Model& m = state();
  buildSpline(m);
  buildEnergy(m);
  // Nothing in this module lowers the flag again: after one setter call the caches stay unused for
  // the rest of the run, even if the old value is put back.
  m.noSave = 1;
}

// Expects the three-element array of a parameter with one entry per titanate, and rebuilds once
// after all three are stored.
void setAll(double* values, double value) {
  values[0] = values[1] = values[2] = value;
  changed();
}

// The pointer must lead into the shared parameters, since changed() rebuilds from those; storing
// comes first for the same reason.
void setOne(double* value, double v) {
  *value = v;
  changed();
}

double sroProbe(int index, double t) {
  double f[4];
  sroFraction(t, f);
  // Index 0 to 3 selects f or its first to third derivative; any other index yields the third.
  return f[index < 0 || index > 3 ? 3 : index];
}
using Probes = ordered::Probes<model, sroProbe>;

}  // namespace

const char* rhomsvandelo_ver() {
  return "rhomsvandelo 2.0: five end members, short-range order, bounded layer-ordering solve";
}

int testVdl(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  int result = checkPhaseTable(mask, kModule, na, nr, names, formulas, NA, NR, kNames, kFormulas);
  if ((mask & MASK_5) && result) {
    bool ok = r != nullptr;
    // The test of ok in the loop keeps a null r from being read. The sum is checked afterwards:
    // (0.5, 0.3, 0.3, 0) passes each range but fails with a sum of 1.1.
    for (int i = 0; ok && i < NR; ++i) ok = r[i] >= 0.0 && r[i] <= 1.0;
    result = ok && r[0] + r[1] + r[2] + r[3] <= 1.0 ? 1 : 0;
  }
  if ((mask & MASK_6) && result) {
    bool ok = m != nullptr;
    // Moles need only be non-negative, so an all-zero phase passes here.
    for (int i = 0; ok && i < NA; ++i) ok = m[i] >= 0.0;
    result = ok ? 1 : 0;
  }
  return result;
}

void conVdl(int inpMask, int outMask, double t, double p, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // The element array is indexed by atomic number: 12 is Mg, 22 Ti, 26 Fe.
    const double mg = e[12], al = e[13], ti = e[22], cr = e[24], mn = e[25], fe = e[26], co = e[27],
                 ni = e[28];
    // Two cations balance three oxygens, so N cations must carry a charge of 3 N. Treating all
    // iron as Fe2+ leaves a shortfall, and each missing unit turns one Fe2+ into Fe3+.
    const double cations = mg + al + ti + cr + mn + fe + co + ni;
    // Ferric iron by charge balance on two cations per three oxygens; Co and
    // Ni join Mn, Cr joins Al.
    const double ferric =
        3.0 * cations - (2.0 * mg + 3.0 * al + 4.0 * ti + 3.0 * cr + 2.0 * mn + 2.0 * co + 2.0 * ni) - 2.0 * fe;
    m[kGeikielite] = mg;
    // Two Fe3+ per formula. For Ti = 0.5 and Fe = 1.5 the shortfall is 6 - 2 - 3 = 1, giving
    // hematite 0.5 and ilmenite 1.5 - 1 = 0.5.
    m[kHematite] = ferric / 2.0;
    // By the charge balance this equals Ti - Mg - Mn - Co - Ni, the titanium left over by the
    // other titanates, so Ti needs no separate assignment.
    m[kIlmenite] = fe - ferric;
    m[kPyrophanite] = mn + co + ni;
    m[kCorundum] = (al + cr) / 2.0;
    // Ferric iron comes out negative when Ti exceeds the sum of Fe, Mg, Mn, Co and Ni, and
    // ilmenite when Ti is less than Mg + Mn + Co + Ni. Setting either to zero keeps the moles
    // non-negative, but they then no longer reproduce the input elements.
    if (m[kHematite] < 0.0) m[kHematite] = 0.0;
    if (m[kIlmenite] < 0.0) m[kIlmenite] = 0.0;
    return;
  }
  if (inpMask == MASK_2) {
    constexpr int legal = MASK_3 | MASK_4 | MASK_5 | MASK_6 | MASK_8;
    // There is no return here: if the report comes back, the permitted outputs are still computed.
    if (outMask & ~legal) reportIllegalCon("conVdl", inpMask, outMask);
    // Row of the end member that each r measures; hematite is missing because it is the remainder.
    static constexpr int kMemberOfR[NR] = {kIlmenite, kGeikielite, kPyrophanite, kCorundum};
    fractionsFromMoles(outMask, NA, NR, kMemberOfR, m, r, x, dm, d2m, d3m);
    return;
  }
  if (inpMask == MASK_3) {
    constexpr int legal = MASK_4 | MASK_7 | MASK_8;
    if (outMask & ~legal) reportIllegalCon("conVdl", inpMask, outMask);
    ordered::convertComposition(model(), outMask, r, x, dr);
    // The ordering state is written into the x argument once x is: asked
    // together, its three values replace the first three fractions.
    if ((outMask & MASK_8) && x != nullptr)
      Probes::order(MASK_1, t, p, r, x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
    return;
  }
  // Reached by any other input mask, and by element input asking for anything but moles alone.
  reportIllegalCon("conVdl", inpMask, outMask);
}

void dispVdl(int mask, double, double, double* r, char** formula) {
  // Cations per three oxygens, in template order. For r = (0.5, 0, 0, 0.1) they are Fe2+ 0.5, Fe3+
  // 0.8, Al 0.2 and Ti 0.5, which add to 2.
  if (!(mask & MASK_1)) return;
  const double values[6] = {r[2], r[0], r[1], 2.0 * (1.0 - r[0] - r[1] - r[2] - r[3]), 2.0 * r[3],
                            r[0] + r[1] + r[2]};
  *formula = fillFormulaTemplate(kTemplate, values, 6);
}

void actVdl(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  ordered::act(model(), mask, t, p, r, a, mu, dadr);
  // Exclusion has to follow ordered::act, because it works on the a, mu and dadr arrays just
  // filled.
  if (mask & MASK_4) {
    double x[NA];
    ordered::moleFractions(model(), r, x);
    excludeDilute(mask, NA, NR, x, kExclusionFraction, a, mu, dadr);
  }
}

void gmixVdl(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  ordered::gmix(model(), mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}

// The mask is ignored: each call computes the enthalpy.
void hmixVdl(int, double t, double p, double* r, double* h) { ordered::hmix(model(), t, p, r, h); }

void smixVdl(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2) {
  ordered::smix(model(), mask, t, p, r, entropy, dEntropyDr, d2EntropyDr2);
}

void cpmixVdl(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr) {
  ordered::cpmix(model(), mask, t, p, r, cp, dcpdt, dcpdr);
}

void vmixVdl(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  ordered::vmix(model(), mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2,
                d2vdrdt, d2vdrdp);
}

SolidPhaseTraits rhomsvandeloTraits() { return {}; }

SolidPhaseOps rhomsvandeloOps() {
  SolidPhaseOps ops;
  ops.test = testVdl;
  ops.con = conVdl;
  ops.act = actVdl;
  ops.gmix = gmixVdl;
  ops.hmix = hmixVdl;
  ops.smix = smixVdl;
  ops.cpmix = cpmixVdl;
  ops.vmix = vmixVdl;
  ops.disp = dispVdl;
  // The bound operation is generated from model() and has no wrapper here, unlike the others.
  ops.bound = ordered::boundOf<model>;
  return ops;
}

const OrderingProbe& rhomsvandeloOrderingProbe() { return Probes::ordering(); }

const ordered::ModelProbe& rhomsvandeloProbe() { return Probes::pure(); }

}  // namespace orv

// ---------------------------------------------------------------------------
// Setters and report, callable from C.

namespace {

// A live reference, not a copy: the setters store through it, and the report reads current values
// from it.
orv::Parameters& parameters() { return orv::state().parameters; }

}  // namespace

extern "C" {

void resetValueOfDhrnd(double value) { orv::setAll(parameters().dh, value); }
// Index 0, 1, 2 is ilmenite, geikielite, pyrophanite, the order of r and not the row order of the
// end members.
void resetValueOfDhilm(double value) { orv::setOne(&parameters().dh[0], value); }
void resetValueOfDhgei(double value) { orv::setOne(&parameters().dh[1], value); }
void resetValueOfDhpyr(double value) { orv::setOne(&parameters().dh[2], value); }
void resetValueOfWhs(double value) { orv::setAll(parameters().wh, value); }
void resetValueOfWhilm(double value) { orv::setOne(&parameters().wh[0], value); }
void resetValueOfWhgei(double value) { orv::setOne(&parameters().wh[1], value); }
void resetValueOfWhpyr(double value) { orv::setOne(&parameters().wh[2], value); }
void resetValueOfWhmcrn(double value) { orv::setOne(&parameters().whmcrn, value); }
void resetValueOfWhmilm(double value) { orv::setOne(&parameters().whhm[0], value); }
void resetValueOfWhmgei(double value) { orv::setOne(&parameters().whhm[1], value); }
void resetValueOfWhmpyr(double value) { orv::setOne(&parameters().whhm[2], value); }
void resetValueOfWcrnilm(double value) { orv::setOne(&parameters().wcrn[0], value); }
void resetValueOfWcrngei(double value) { orv::setOne(&parameters().wcrn[1], value); }
void resetValueOfWcrnpyr(double value) { orv::setOne(&parameters().wcrn[2], value); }
void resetValueOfWilmgei(double value) { orv::setOne(&parameters().w[0], value); }
void resetValueOfWilmpyr(double value) { orv::setOne(&parameters().w[1], value); }
void resetValueOfWgeipyr(double value) { orv::setOne(&parameters().w[2], value); }
void resetValueOfWilmgeiT(double value) { orv::setOne(&parameters().wT[0], value); }
void resetValueOfWilmpyrT(double value) { orv::setOne(&parameters().wT[1], value); }
void resetValueOfWgeipyrT(double value) { orv::setOne(&parameters().wT[2], value); }
// The titanate named twice supplies the disorder measure u and the other one its amount: ilmilmgei
// is u0 r1, ilmgeigei is u1 r0.
void resetValueOfWilmilmgei(double value) { orv::setOne(&parameters().ternary[0], value); }
void resetValueOfWilmgeigei(double value) { orv::setOne(&parameters().ternary[1], value); }
void resetValueOfWilmilmpyr(double value) { orv::setOne(&parameters().ternary[2], value); }
void resetValueOfWilmpyrpyr(double value) { orv::setOne(&parameters().ternary[3], value); }
void resetValueOfWgeigeipyr(double value) { orv::setOne(&parameters().ternary[4], value); }
void resetValueOfWgeipyrpyr(double value) { orv::setOne(&parameters().ternary[5], value); }
void resetValueOfDwhhmrnd(double value) { orv::setAll(parameters().dwhhm, value); }
void resetValueOfDwhhmilm(double value) { orv::setOne(&parameters().dwhhm[0], value); }
void resetValueOfDwhhmgei(double value) { orv::setOne(&parameters().dwhhm[1], value); }
void resetValueOfDwhhmpyr(double value) { orv::setOne(&parameters().dwhhm[2], value); }
void resetValueOfWhhmrnd2(double value) { orv::setAll(parameters().whhm2, value); }
void resetValueOfWhhmilm2(double value) { orv::setOne(&parameters().whhm2[0], value); }
void resetValueOfWhhmgei2(double value) { orv::setOne(&parameters().whhm2[1], value); }
void resetValueOfWhhmpyr2(double value) { orv::setOne(&parameters().whhm2[2], value); }
void resetValueOfSROconst(double value) {
  orv::Parameters& q = parameters();
  q.sroConst = value;
  // Fills the knots directly so that the spline and energy are rebuilt once, not eight times.
  // Equal knots make f this value at any temperature, with zero derivatives.
  for (double& k : q.sro) k = value;
  orv::changed();
}
// These names give the knot in degrees Celsius: 600 is 873.15 K, knot 0, and 1300 is 1573.15 K,
// knot 7. Moving one knot also bends the curve in the other intervals, since the spline is solved
// as a whole.
void resetValueOfSRO600(double value) { orv::setOne(&parameters().sro[0], value); }
void resetValueOfSRO700(double value) { orv::setOne(&parameters().sro[1], value); }
void resetValueOfSRO800(double value) { orv::setOne(&parameters().sro[2], value); }
void resetValueOfSRO900(double value) { orv::setOne(&parameters().sro[3], value); }
void resetValueOfSRO1000(double value) { orv::setOne(&parameters().sro[4], value); }
void resetValueOfSRO1100(double value) { orv::setOne(&parameters().sro[5], value); }
void resetValueOfSRO1200(double value) { orv::setOne(&parameters().sro[6], value); }
void resetValueOfSRO1300(double value) { orv::setOne(&parameters().sro[7], value); }

void printParameters(void) {
  const orv::Parameters& q = parameters();
  // Name, value, pressure coefficient (printed when `withP`).
  struct Line {
    const char* name;
    double value;
    double pressure;
    bool withP;
  };
  // Row order matters: the loop below picks the name format by position, so an entry inserted
  // among the first six shifts which names get the tab.
  const Line lines[] = {
      {"dhilm", q.dh[0], orv::kVdh, true},          {"dhgei", q.dh[1], orv::kVdh, true},
      {"dhpyr", q.dh[2], orv::kVdh, true},          {"whilm", q.wh[0], orv::kVwh, true},
      {"whgei", q.wh[1], orv::kVwh, true},          {"whpyr", q.wh[2], orv::kVwh, true},
      {"dwhhmilm", q.dwhhm[0], orv::kVdwhhm, true}, {"dwhhmgei", q.dwhhm[1], orv::kVdwhhm, true},
      {"dwhhmpyr", q.dwhhm[2], orv::kVdwhhm, true}, {"whhmilm2", q.whhm2[0], 0.0, true},
      {"whhmgei2", q.whhm2[1], 0.0, true},          {"whhmpyr2", q.whhm2[2], 0.0, true},
      {"dwhcrnilm", 0.0, orv::kVdwhhm, true},       {"dwhcrngei", 0.0, orv::kVdwhhm, true},
      {"dwhcrnpyr", 0.0, orv::kVdwhhm, true},       {"whmcrn", q.whmcrn, 0.0, false},
      {"whhmilm", q.whhm[0], orv::kVwhhm, true},    {"whhmgei", q.whhm[1], orv::kVwhhm, true},
      {"whhmpyr", q.whhm[2], orv::kVwhhm, true},    {"wcrnilm", q.wcrn[0], 0.0, false},
      {"wcrngei", q.wcrn[1], 0.0, false},           {"wcrnpyr", q.wcrn[2], 0.0, false},
      {"whilmgei", q.w[0], 0.0, true},              {"whilmpyr", q.w[1], 0.0, true},
      {"whgeipyr", q.w[2], 0.0, true},              {"whilmgeiT", q.wT[0], 0.0, false},
      {"whilmpyrT", q.wT[1], 0.0, false},           {"whgeipyrT", q.wT[2], 0.0, false},
      {"whilmilmgei", q.ternary[0], 0.0, false},    {"whilmgeigei", q.ternary[1], 0.0, false},
      {"whilmilmpyr", q.ternary[2], 0.0, false},    {"whilmpyrpyr", q.ternary[3], 0.0, false},
      {"whgeigeipyr", q.ternary[4], 0.0, false},    {"whgeipyrpyr", q.ternary[5], 0.0, false},
      {"SROconst", q.sroConst, 0.0, false},         {"SRO600", q.sro[0], 0.0, false},
      {"SRO700", q.sro[1], 0.0, false},             {"SRO800", q.sro[2], 0.0, false},
      {"SRO900", q.sro[3], 0.0, false},             {"SRO1000", q.sro[4], 0.0, false},
      {"SRO1100", q.sro[5], 0.0, false},            {"SRO1200", q.sro[6], 0.0, false},
      {"SRO1300", q.sro[7], 0.0, false},
  };
  int index = 0;
  for (const Line& line : lines) {
    // The first six names are followed by a tab, the others padded to eleven.
    if (index++ < 6) std::printf("rhomsvandelo: %s\t   : ", line.name);
    else std::printf("rhomsvandelo: %-11s: ", line.name);
    // The switch is withP and not a nonzero coefficient: dhilm prints as "17477 + 0.010758 P" and
    // whilmgei as "2600 + 0 P". %g keeps six significant digits, so a finer setting appears
    // rounded.
    if (line.withP) std::printf("%g + %g P\n", line.value, line.pressure);
    else std::printf("%g\n", line.value);
  }
}

}  // extern "C"
