// Iron-nickel alloys: G = c d (W0 + W1 z + W2 z^2) + R T (c ln c + d ln d),
// c = x(Ni), d = x(Fe), z = c - d, each W = H - T S without pressure term, no
// heat capacity or volume of mixing. The solid and the liquid share every step
// and differ in their six parameters and their strings.
#include "phases/models/alloy.h"

#include <cfloat>
#include <cmath>

#include "core/constants.h"
#include "phases/common/phase_contract.h"

namespace orv {

namespace {

// Derives the mixing properties of a two-component solution from one function, series(), which
// evaluates a polynomial excess plus an ideal c ln c + d ln d term and their r-derivatives.
// gibbs() feeds it W = H - T S with R T, while hmix() and smix() feed it the H or S coefficients
// alone, so G = H - T S holds between the three by construction. Every step takes an Alloy record;
// the public functions bind kSolid or kLiquid to it, and alloySolidOps() and alloyLiquidOps()
// collect them. No state is kept between calls.
constexpr double R = kGasConstant;
// Threshold act() hands to excludeDilute(), compared with the mole fractions of Fe and Ni; it
// matters only under MASK_4.
constexpr double kExclusionFraction = 0.03;

struct Alloy {
  const char* module;      // phase label, the tag of the test messages
  const char* conversion;  // the con function's name in its misuse message
  const char* names[2];
  const char* templ;
  // h[i] and s[i] multiply z^i. W0 of the solid at 1000 K is -14441 + 1000 x 3.262 = -11179 J.
  double h[3];  // J
  double s[3];  // J/K
};

// Both phases share these formulas, so test() takes the names from the Alloy record to tell their
// tables apart.
const char* const kFormulas[2] = {"Fe", "Ni"};

constexpr Alloy kSolid = {"alloy-solid", "conAlS", {"Fe-metal", "Ni-metal"},
                          "solid Fe_.__Ni_.__", {-14441.0, -9182.0, -1520.0},
                          {-3.262, -3.6564, -1.4098}};
constexpr Alloy kLiquid = {"alloy-liquid", "conAlL", {"Fe-liquid", "Ni-liquid"},
                           "liquid Fe_.__Ni_.__", {-17769.0, -8942.0, -1460.0},
                           {-4.1938, -3.3928, -0.7806}};

// End-member coordinates in r: Fe 0, Ni 1.
constexpr double kCoords[2] = {0.0, 1.0};

struct Fractions {
  double c, d, z;  // floored x(Ni), floored x(Fe), c - d
};

// The floor keeps the logarithms and reciprocals in series() finite at the pure ends: r = 0 gives
// c = 2.2e-16, d = 1 and z close to -1.
Fractions fractions(double r) {
  Fractions f;
  f.c = r > DBL_EPSILON ? r : DBL_EPSILON;
  f.d = 1.0 - r > DBL_EPSILON ? 1.0 - r : DBL_EPSILON;
  f.z = f.c - f.d;
  return f;
}

// c d (w0 + w1 z + w2 z^2) + k (c ln c + d ln d) and its first three
// r-derivatives (dz/dr = 2), selected by bits 1 to 8.
struct Series {
  double v = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0;
};

// Applies the product rule with (c d)' = d - c, (c d)'' = -2, wz' = wp and wp' = 8 w2. With the
// solid's h, k = 0 and r = 0.5, z is 0 and v is 0.25 x -14441 = -3610.25 J.
Series series(const double* w, double k, const Fractions& f, int mask) {
  const double c = f.c, d = f.d, z = f.z;
  const double wz = w[0] + w[1] * z + w[2] * z * z;
  // The factor dz/dr = 2 is already folded in: 2 (w1 + 2 w2 z).
  const double wp = 2.0 * w[1] + 4.0 * w[2] * z;
  // Derivatives whose bit is not set stay zero, so a caller must request each field it reads.
  Series out;
  if (mask & 1) out.v = c * d * wz + k * (c * std::log(c) + d * std::log(d));
  if (mask & 2) out.d1 = c * d * wp + (d - c) * wz + k * (std::log(c) - std::log(d));
  if (mask & 4) out.d2 = 8.0 * w[2] * c * d + 2.0 * (d - c) * wp - 2.0 * wz + k * (1.0 / c + 1.0 / d);
  // 8 w2 (d - c) from the first term of d2 and 16 w2 (d - c) from the second make 24; -4 wp and -2
  // wp make -6.
  if (mask & 8) out.d3 = 24.0 * w[2] * (d - c) - 6.0 * wp + k * (1.0 / (d * d) - 1.0 / (c * c));
  return out;
}

// The W are rebuilt from t on every call, and k = R t turns the logarithmic part into the ideal
// mixing energy.
Series gibbs(const Alloy& m, double t, double r, int mask) {
  const double w[3] = {m.h[0] - t * m.s[0], m.h[1] - t * m.s[1], m.h[2] - t * m.s[2]};
  return series(w, R * t, fractions(r), mask);
}

int test(const Alloy& m, int mask, int na, int nr, const char** names, const char** formulas,
         const double* r, const double* mm) {
  int result = checkPhaseTableEach(mask, m.module, na, nr, names, formulas, 2, 1, m.names, kFormulas);
  // Written as a negated range test so that a NaN fails too. r is read only under this bit and mm
  // only under the next.
  if ((mask & MASK_5) && !(r[0] >= 0.0 && r[0] <= 1.0)) result = 0;
  // Two zero moles pass; only a negative or NaN amount is refused.
  if ((mask & MASK_6) && !(mm[0] >= 0.0 && mm[1] >= 0.0)) result = 0;
  return result;
}

// Element moles convert only for the exact mask pair MASK_1 to MASK_2; every other combination
// goes to the shared mole-fraction conversion.
void con(const Alloy& alloy, int inpMask, int outMask, double* e, double* m, double* r, double* x,
         double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_1 && outMask == MASK_2) {
    // e is indexed by atomic number. Elements other than Fe and Ni are ignored.
    m[0] = e[26];  // Fe
    m[1] = e[28];  // Ni
    return;
  }
  // The single variable r follows member 1, Ni, in agreement with kCoords and with c in
  // fractions().
  static constexpr int kMember[1] = {1};
  moleFractionCon(alloy.conversion, inpMask, outMask, 2, 1, kMember, 0.0, m, r, x, dm, d2m, dr, d3m);
}

void act(const Alloy& m, int mask, double t, const double* r, double* a, double* mu,
         double** dadr) {
  // Mask 0 with a non-null a still has to yield activities, so only mask 0 without a ends here.
  if (mask == 0 && a == nullptr) return;
  const Fractions f = fractions(r[0]);
  // The value and slope are needed for any output, since the tangent to G at r meets r = 0 at the
  // potential of Fe and r = 1 at that of Ni. The curvature is needed only for dadr.
  const Series g = gibbs(m, t, r[0], 1 | 2 | ((mask & MASK_3) ? 4 : 0));
  const double* hess[1] = {&g.d2};
  // The floored c is passed rather than r[0], so the potentials use the same composition at which
  // G and its slope were taken.
  potentialsFromGibbs(mask, 2, 1, R * t, g.v, &g.d1, hess, kCoords, &f.c, a, mu, dadr);
  if (mask & MASK_4) {
    // In row order Fe, Ni. At r = 0.02 the Ni entry is 0.02, under the 0.03 threshold, and Fe
    // stands at 0.98. This follows potentialsFromGibbs() because it acts on the outputs written
    // there.
    const double measure[2] = {f.d, f.c};
    excludeDilute(mask, 2, 1, measure, kExclusionFraction, a, mu, dadr);
  }
}

void gmix(const Alloy& m, int mask, double t, const double* r, double* g, double* dgdr,
          double** d2gdr2, double*** d3gdr3) {
  // The mask goes through unchanged, since the bits of series() match the order of the outputs
  // here.
  const Series s = gibbs(m, t, r[0], mask);
  if (mask & MASK_1) *g = s.v;
  if (mask & MASK_2) dgdr[0] = s.d1;
  if (mask & MASK_3) d2gdr2[0][0] = s.d2;
  if (mask & MASK_4) d3gdr3[0][0][0] = s.d3;
}

// Zero k removes the ideal term, which is purely entropic, and leaves the excess enthalpy.
void hmix(const Alloy& m, const double* r, double* h) { *h = series(m.h, 0.0, fractions(r[0]), 1).v; }

void smix(const Alloy& m, int mask, const double* r, double* s, double* dsdr, double** d2sdr2) {
  // S = -dG/dT: each W contributes its own s, and R T (c ln c + d ln d) contributes -R (c ln c + d
  // ln d). The & 7 drops the third derivative, which has no output.
  const Series e = series(m.s, -R, fractions(r[0]), mask & 7);
  if (mask & MASK_1) *s = e.v;
  if (mask & MASK_2) dsdr[0] = e.d1;
  if (mask & MASK_3) d2sdr2[0][0] = e.d2;
}

void disp(const Alloy& m, int mask, const double* r, char** formula) {
  if (!(mask & MASK_1)) return;
  // Fe first, then Ni, in the order of the blanks in templ.
  const double values[2] = {1.0 - r[0], r[0]};
  *formula = fillFormulaTemplate(m.templ, values, 2);
}

}  // namespace

const char* alloy_solid_ver() { return "alloy-solid 1.0: Fe-Ni subregular solid"; }
const char* alloy_liquid_ver() { return "alloy-liquid 1.0: Fe-Ni subregular liquid"; }

// Solid alloy.
int testAlS(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  return test(kSolid, mask, na, nr, names, formulas, r, m);
}
void conAlS(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  con(kSolid, inpMask, outMask, e, m, r, x, dm, d2m, dr, d3m);
}
void actAlS(int mask, double t, double, double* r, double* a, double* mu, double** dadr) {
  act(kSolid, mask, t, r, a, mu, dadr);
}
void gmixAlS(int mask, double t, double, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  gmix(kSolid, mask, t, r, g, dgdr, d2gdr2, d3gdr3);
}
void hmixAlS(int, double, double, double* r, double* h) { hmix(kSolid, r, h); }
void smixAlS(int mask, double, double, double* r, double* s, double* dsdr, double** d2sdr2) {
  smix(kSolid, mask, r, s, dsdr, d2sdr2);
}
// H and S do not depend on temperature in this model, so the heat capacity of mixing is zero; 1 is
// the number of r variables.
void cpmixAlS(int mask, double, double, double*, double* cp, double* dcpdt, double* dcpdr) {
  zeroHeatCapacityOfMixing(mask, 1, cp, dcpdt, dcpdr);
}
// No W has a pressure term, so the volume of mixing and all its derivatives are zero.
void vmixAlS(int mask, double, double, double*, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  zeroVolumeOfMixing(mask, 1, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                     d2vdrdp);
}
void dispAlS(int mask, double, double, double* r, char** formula) { disp(kSolid, mask, r, formula); }

// Liquid alloy.
int testAlL(int mask, double, double, int na, int nr, const char** names, const char** formulas,
            double* r, double* m) {
  return test(kLiquid, mask, na, nr, names, formulas, r, m);
}
void conAlL(int inpMask, int outMask, double, double, double* e, double* m, double* r, double* x,
            double** dm, double*** d2m, double** dr, double**** d3m) {
  con(kLiquid, inpMask, outMask, e, m, r, x, dm, d2m, dr, d3m);
}
void actAlL(int mask, double t, double, double* r, double* a, double* mu, double** dadr) {
  act(kLiquid, mask, t, r, a, mu, dadr);
}
void gmixAlL(int mask, double t, double, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  gmix(kLiquid, mask, t, r, g, dgdr, d2gdr2, d3gdr3);
}
void hmixAlL(int, double, double, double* r, double* h) { hmix(kLiquid, r, h); }
void smixAlL(int mask, double, double, double* r, double* s, double* dsdr, double** d2sdr2) {
  smix(kLiquid, mask, r, s, dsdr, d2sdr2);
}
void cpmixAlL(int mask, double, double, double*, double* cp, double* dcpdt, double* dcpdr) {
  zeroHeatCapacityOfMixing(mask, 1, cp, dcpdt, dcpdr);
}
void vmixAlL(int mask, double, double, double*, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp) {
  zeroVolumeOfMixing(mask, 1, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                     d2vdrdp);
}
void dispAlL(int mask, double, double, double* r, char** formula) { disp(kLiquid, mask, r, formula); }

// The entries are matched by position, so they must keep the contract's order.
SolidPhaseOps alloySolidOps() {
  return {testAlS, conAlS, actAlS, gmixAlS, hmixAlS, smixAlS, cpmixAlS, vmixAlS, dispAlS};
}

SolidPhaseOps alloyLiquidOps() {
  return {testAlL, conAlL, actAlL, gmixAlL, hmixAlL, smixAlL, cpmixAlL, vmixAlL, dispAlL};
}

SolidPhaseTraits alloyTraits() { return {}; }

}  // namespace orv
