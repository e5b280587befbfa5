// The pyroxene model: Gibbs energy in either structure, the two-variable
// ordering solve with per-thread caches, warm starts and implicit
// derivatives, the pure end-member reference, and the mixing operations that
// clinopyroxene and orthopyroxene share.
//
// G(r, s; T, P) = R T L(site fractions) + sum over monomials m(r, s) of
// (H - T S + (P - 1) V). The polynomial part is held as dense Taylor tensors
// (value, gradient, Hessian, third derivatives) in z = (r0..r5, s0, s1), one
// set each for H, S and V per structure, built once from the monomial table.
// Every mixing property is a total derivative along the ordering state
// s(r, T, P); they are all written with three multilinear forms of G over
// directions in (z, T, P), so each formula below reads as the chain rule.
#include "phases/models/pyroxene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace orv {

namespace {

using pyroxene::NA;
using pyroxene::NR;
constexpr int NS = 2;        // ordering variables
constexpr int NZ = NR + NS;  // r0..r5, s0, s1
constexpr int NQ = NR + 2;   // parameters of the ordering state: r0..r5, T, P
constexpr int QT = NR;
constexpr int QP = NR + 1;
constexpr int S0 = NR;
constexpr int S1 = NR + 1;
constexpr int NX = 12;  // site fractions
constexpr int NC = 18;  // x ln x terms of the configurational sum

constexpr double R = kGasConstant;
constexpr double kEps = DBL_EPSILON;
constexpr double kTol = 10.0 * DBL_EPSILON;
constexpr double kCap = 0.9999999999999998;       // 1 - DBL_EPSILON
constexpr double kMgM1Preset = 0.9999999999999993;
constexpr double kExclusion = 0.05;
constexpr double kTwoLn2 = 1.3862943611198906;
// An ordering variable whose feasible interval is narrower than this is held
// by its bounds: it moves with r as they do and has no T or P dependence.
constexpr double kPinnedWidth = 1000.0 * DBL_EPSILON;

enum Slot { AlM1, Fe2M1, Fe3M1, MgM1, TiM1, CaM2, Fe2M2, MgM2, NaM2, AlT, Fe3T, SiT };

// d(site fraction)/dz from the site-fraction formulas.
constexpr double kSiteSlope[NX][NZ] = {
    {0, 0, 0, 0.5, 0.25, 0, -0.5, 0},              // AlM1 = (2 r3 + r4 - 2 s0)/4
    {1, 0, 0, 0, 0, -0.5, 0, -0.5},                // Fe2M1 = (2 r0 - r5 - s1)/2
    {0, 0, 0, 0.5, 0.25, 0, 0.5, 0},               // Fe3M1 = (2 r3 + r4 + 2 s0)/4
    {-1, -0.5, -0.5, -1, -0.5, 0.5, 0, 0.5},       // MgM1
    {0, 0.5, 0.5, 0, 0, 0, 0, 0},                  // TiM1 = (r1 + r2)/2
    {0, 0, 0, 0, -1, -1, 0, 0},                    // CaM2 = 1 - r4 - r5
    {0, 0, 0, 0, 0, 0.5, 0, 0.5},                  // Fe2M2 = (r5 + s1)/2
    {0, 0, 0, 0, 0, 0.5, 0, -0.5},                 // MgM2 = (r5 - s1)/2
    {0, 0, 0, 0, 1, 0, 0, 0},                      // NaM2 = r4
    {0, 0.5, 0, 0.25, -0.125, 0, 0.25, 0},         // AlT = (4 r1 + 2 r3 - r4 + 2 s0)/8
    {0, 0, 0.5, 0.25, -0.125, 0, -0.25, 0},        // Fe3T = (4 r2 + 2 r3 - r4 - 2 s0)/8
    {0, -0.5, -0.5, -0.5, 0.25, 0, 0, 0},          // SiT
};

// The configurational sum L = sum c y ln y: ideal mixing on M2 and M1, Al and
// Fe3+ over the tetrahedral positions that Si leaves, and the two
// charge-balance corrections (Ti with the divalent M1 cations, Na with the
// non-divalent ones), a = Fe2M1 + MgM1. The first eleven terms are single
// site fractions; the rest are compound arguments.
constexpr double kTermCoef[NC] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, -2, 1, -1, -1, 1, -1, -1};
constexpr int kSingleTerms = 11;
constexpr Slot kSingleSlot[kSingleTerms] = {CaM2, NaM2, MgM2, Fe2M2, MgM1, Fe2M1,
                                            Fe3M1, AlM1, TiM1, AlT, Fe3T};

struct TermSlopes {
  double v[NC][NZ] = {};
};

constexpr TermSlopes buildTermSlopes() {
  TermSlopes t;
  for (int k = 0; k < kSingleTerms; ++k)
    for (int a = 0; a < NZ; ++a) t.v[k][a] = kSiteSlope[kSingleSlot[k]][a];
  for (int a = 0; a < NZ; ++a) {
    const double da = kSiteSlope[Fe2M1][a] + kSiteSlope[MgM1][a];
    t.v[11][a] = -kSiteSlope[SiT][a];                    // 1 - SiT
    t.v[12][a] = da - kSiteSlope[TiM1][a];               // a - TiM1
    t.v[13][a] = -kSiteSlope[TiM1][a];                   // 1 - TiM1
    t.v[14][a] = da;                                     // a
    t.v[15][a] = -da - kSiteSlope[NaM2][a];              // 1 - a - NaM2
    t.v[16][a] = -da;                                    // 1 - a
    t.v[17][a] = -kSiteSlope[NaM2][a];                   // 1 - NaM2
  }
  return t;
}
constexpr TermSlopes kTermSlope = buildTermSlopes();

// Arguments of the terms from the site fractions as stored. Compound
// arguments are floored at DBL_EPSILON like the site fractions: at the jadeite
// corner the stored fractions put 1 - a - NaM2 a few DBL_EPSILON below zero.
void termArguments(const double* x, double* y) {
  for (int k = 0; k < kSingleTerms; ++k) y[k] = x[kSingleSlot[k]];
  const double a = x[Fe2M1] + x[MgM1];
  y[11] = 1.0 - x[SiT];
  y[12] = a - x[TiM1];
  y[13] = 1.0 - x[TiM1];
  y[14] = a;
  y[15] = 1.0 - a - x[NaM2];
  y[16] = 1.0 - a;
  y[17] = 1.0 - x[NaM2];
  for (int k = kSingleTerms; k < NC; ++k)
    if (!(y[k] > kEps)) y[k] = kEps;
}

// ---------------------------------------------------------------------------
// Polynomial part: the model's own parameters.

// {clino, ortho} pairs; H in J, S in J/K, V in J/bar.
struct Pair {
  double clino, ortho;
  constexpr double of(int structure) const { return structure == kPyxClinoStructure ? clino : ortho; }
};
constexpr Pair hA{18890.76, 17238.08}, hB{28116.48, 31631.04}, hC{7029.12, 8368.0},
    dHx{-14649.7266408, -17259.0}, wHa{-2928.8, -5439.2}, wHb{-2248.9, -4602.4},
    dVx{0.0259311, -0.0387524}, wVa{0.033472, 0.050208}, wVb{0.01046, 0.02092},
    hFe{7238.32, 9309.4}, dHq{-6842.8265632, -4100.32}, dSq{-4.32073312, -2.31910752},
    dVq{-0.0803716, 0.0343164}, vTi{-0.025104, -0.006276}, vR3{-0.025104, 0.0007845},
    hNa{-2306.43, -3598.24}, dHqNeg{6842.8265632, 4100.32}, dVqNeg{0.0803716, -0.0343164},
    vNa{-0.012552, 0.00039225}, hEn{1098.3, 3012.48}, vEn{-0.025104, -0.0133365},
    hS1S1{-3064.78, -4654.7};

// Indices into z; -1 closes a monomial of lower degree.
constexpr int r0 = 0, r1 = 1, r2 = 2, r3 = 3, r4 = 4, r5 = 5, s0 = S0, s1 = S1, none = -1;

struct HSV {
  double h, s, v;
};
// Terms in r alone, {clino}, {ortho}.
struct RTerm {
  int a, b, c;
  HSV clino, ortho;
};
constexpr RTerm kRTerms[] = {
    {-1, -1, -1, {0.0, 0.0, 0.0}, {2331.7432, 1.38072, 0.075312}},
    {0, -1, -1, {7029.12, 0, 0}, {8086.4168, -0.828432, 0.0371098}},
    {1, -1, -1, {16318, 0, 0}, {39105.4968, -3.38072, -0.126602}},
    {2, -1, -1, {18828, 0, 0}, {41615.4968, -3.38072, -0.126602}},
    {3, -1, -1, {23597.12, 0, 0}, {46384.6168, -3.38072, -0.126602}},
    {4, -1, -1, {-13220.68, 0, 0}, {-1826.9316, -1.69036, -0.063301}},
    {5, -1, -1, {11610.1033592, -3.97551128, -0.0106789}, {11203.4968, -4.78469688, -0.1487916}},
    {0, 1, -1, {-8948.56, 0, 0}, {-9618, 0, -0.0070605}},
    {0, 2, -1, {-18247.52, 0, 0}, {-18916.96, 0, -0.0070605}},
    {0, 3, -1, {-20147.715, 0, 0}, {-21486.595, 0, -0.014121}},
    {0, 4, -1, {-5424.3875, 0, 0}, {-6093.8275, 0, -0.0070605}},
    {0, 5, -1, {657.9867184, -5.8088564, -0.0862098}, {7050.04, -1.15955376, -0.0131758}},
    {0, 0, -1, {-7029.12, 0, 0}, {-8368, 0, -0.014121}},
    {1, 2, -1, {-18357, 0, 0}, {-18357, 0, 0}},
    {1, 3, -1, {-5465.44, 0, 0}, {-5465.44, 0, 0}},
    {1, 4, -1, {8160.4, 0, 0}, {8160.4, 0, 0}},
    {1, 5, -1, {22496.3516796, 0.35523636, -0.07179645}, {-2484.995, -0.28988844, -0.0612162}},
    {1, 1, -1, {-16318, 0, 0}, {-16318, 0, 0}},
    {2, 3, -1, {-15951.94, 0, 0}, {-15951.94, 0, 0}},
    {2, 4, -1, {23252.15, 0, 0}, {23252.15, 0, 0}},
    {2, 5, -1, {27147.9216796, 0.35523636, -0.07179645}, {2166.575, -0.28988844, -0.0612162}},
    {2, 2, -1, {-18828, 0, 0}, {-18828, 0, 0}},
    {3, 4, -1, {-16226.25, 0, 0}, {-16226.25, 0, 0}},
    {3, 5, -1, {17668.5133592, -0.18485528, -0.0713829}, {-8988.8, -0.57977688, -0.0324764}},
    {3, 3, -1, {-9937, 0, 0}, {-9937, 0, 0}},
    {4, 5, -1, {-651.4583204, -0.09242764, -0.03569145}, {-13980.115, -0.28988844, -0.0162382}},
    {4, 4, -1, {8735.875, 0, 0}, {8735.875, 0, 0}},
    {5, 5, -1, {-17564.4583592, 5.7997562, 0.04624288266}, {-28168.78, 0.57977688, -0.0125016}},
    {0, 1, 5, {-679.9, 0, 0.023012}, {-836.8, 0, 0.029288}},
    {0, 2, 5, {-679.9, 0, 0.023012}, {-836.8, 0, 0.029288}},
    {0, 3, 5, {-679.9, 0, 0.023012}, {-836.8, 0, 0.029288}},
    {0, 4, 5, {-339.95, 0, 0.011506}, {-418.4, 0, 0.014644}},
    {0, 5, 5, {-1012.005, 3.64848984, 0.08420296532}, {-2301.2, 0, 0.080542}},
    {0, 0, 5, {339.95, 0, -0.011506}, {418.4, 0, -0.014644}},
    {1, 2, 5, {-3491.025, 0, 0.036087}, {-6589.8, 0, 0.055438}},
    {1, 3, 5, {-2366.575, 0, 0.030857}, {-4288.6, 0, 0.044978}},
    {1, 4, 5, {-1464.4, 0, 0.016736}, {-2719.6, 0, 0.025104}},
    {1, 5, 5, {-1923.3325, 0.91212246, 0.02013549133}, {-4236.3, 0, 0.025627}},
    {1, 1, 5, {-1464.4, 0, 0.016736}, {-2719.6, 0, 0.025104}},
    {2, 3, 5, {-2366.575, 0, 0.030857}, {-4288.6, 0, 0.044978}},
    {2, 4, 5, {-902.175, 0, 0.014121}, {-1569, 0, 0.019874}},
    {2, 5, 5, {-1923.3325, 0.91212246, 0.02013549133}, {-4236.3, 0, 0.025627}},
    {2, 2, 5, {-1464.4, 0, 0.016736}, {-2719.6, 0, 0.025104}},
    {3, 4, 5, {-339.95, 0, 0.011506}, {-418.4, 0, 0.014644}},
    {3, 5, 5, {258.885, 1.82424492, 0.01621298266}, {-209.2, 0, 0.007322}},
    {3, 3, 5, {-339.95, 0, 0.011506}, {-418.4, 0, 0.014644}},
    {4, 5, 5, {129.4425, 0.91212246, 0.00810649133}, {-104.6, 0, 0.003661}},
    {4, 4, 5, {55.56875, 0, 0.00222275}, {183.05, 0, 0.0023535}},
    {5, 5, 5, {590.99, -1.82424492, -0.04497798266}, {1255.2, 0, -0.043932}},
};

// Terms in s0, the same in both structures (enthalpy only).
struct Term {
  double coef;
  int a, b, c;
};
constexpr Term kS0Terms[] = {
    {-2677.12, s0, none, none}, {-3819.645, r0, s0, none}, {-19744.44, r1, s0, none},
    {3347.06, r2, s0, none},    {-2065.5, r3, s0, none},   {-7322.0, r4, s0, none},
    {4240.94, r5, s0, none},    {7804.93, s0, s1, none},   {-8917.5, s0, s0, none},
};
// The forms that carry the interaction parameters wA (QA) and wB (QB).
constexpr Term kQA[] = {
    {-0.5, 7, -1, -1},
    {2, 0, 7, -1},
    {1, 1, 7, -1},
    {1, 2, 7, -1},
    {1, 3, 7, -1},
    {0.5, 4, 7, -1},
    {1.5, 5, 7, -1},
    {-2.25, 7, 7, -1},
    {-1, 0, 1, 7},
    {-1, 0, 2, 7},
    {-1, 0, 3, 7},
    {-0.5, 0, 4, 7},
    {-2.5, 0, 5, 7},
    {-0.25, 0, 7, 7},
    {0.5, 0, 0, 7},
    {-1, 1, 2, 7},
    {-1, 1, 3, 7},
    {-0.5, 1, 4, 7},
    {-1.5, 1, 5, 7},
    {1.25, 1, 7, 7},
    {-0.5, 1, 1, 7},
    {-1, 2, 3, 7},
    {-0.5, 2, 4, 7},
    {-1.5, 2, 5, 7},
    {1.25, 2, 7, 7},
    {-0.5, 2, 2, 7},
    {-0.5, 3, 4, 7},
    {-1.5, 3, 5, 7},
    {1.25, 3, 7, 7},
    {-0.5, 3, 3, 7},
    {-0.75, 4, 5, 7},
    {0.625, 4, 7, 7},
    {-0.125, 4, 4, 7},
    {2.5, 5, 7, 7},
    {-1, 5, 5, 7},
};
constexpr Term kQB[] = {
    {-1.5, 7, -1, -1},
    {2, 0, 7, -1},
    {1, 1, 7, -1},
    {1, 2, 7, -1},
    {2, 3, 7, -1},
    {1, 4, 7, -1},
    {-1.5, 5, 7, -1},
    {-1.75, 7, 7, -1},
    {-1, 0, 1, 7},
    {-1, 0, 2, 7},
    {-1, 0, 3, 7},
    {-0.5, 0, 4, 7},
    {-1.5, 0, 5, 7},
    {0.25, 0, 7, 7},
    {-0.5, 0, 0, 7},
    {0.25, 1, 2, 7},
    {-0.25, 1, 3, 7},
    {1.5, 1, 5, 7},
    {0.875, 1, 7, 7},
    {-0.25, 2, 3, 7},
    {-0.25, 2, 4, 7},
    {1.5, 2, 5, 7},
    {0.875, 2, 7, 7},
    {-0.5, 3, 4, 7},
    {0.5, 3, 5, 7},
    {0.75, 3, 7, 7},
    {-0.5, 3, 3, 7},
    {0.25, 4, 5, 7},
    {0.375, 4, 7, 7},
    {-0.1875, 4, 4, 7},
    {1.5, 5, 7, 7},
    {3, 5, 5, 7},
};

// Dense Taylor tensors of a cubic: P(z) = c0 + lin z + z'Qz/2 + T[z,z,z]/6.
// Each monomial adds the same amounts in the same order to every entry of
// its orbit, so quad and cub are symmetric to the bit.
struct Poly {
  double c0 = 0.0;
  double lin[NZ] = {};
  double quad[NZ][NZ] = {};
  double cub[NZ][NZ][NZ] = {};
};

constexpr void addMonomial(Poly& poly, double c, int a, int b, int d) {
  if (c == 0.0) return;
  const int idx[3] = {a, b, d};
  int n = 0;
  while (n < 3 && idx[n] >= 0) ++n;
  if (n == 0) {
    poly.c0 += c;
  } else if (n == 1) {
    poly.lin[a] += c;
  } else if (n == 2) {
    poly.quad[a][b] += c;
    poly.quad[b][a] += c;
  } else {
    // Third derivatives of z_a z_b z_d: one count per ordering of the factors.
    const int perm[6][3] = {{a, b, d}, {a, d, b}, {b, a, d}, {b, d, a}, {d, a, b}, {d, b, a}};
    for (const auto& q : perm) poly.cub[q[0]][q[1]][q[2]] += c;
  }
}

struct PolySet {
  Poly h, s, v;
};

constexpr void addHSV(PolySet& set, double h, double s, double v, int a, int b, int d) {
  addMonomial(set.h, h, a, b, d);
  addMonomial(set.s, s, a, b, d);
  addMonomial(set.v, v, a, b, d);
}

constexpr PolySet buildPolySet(int st) {
  PolySet set;
  const bool clino = st == kPyxClinoStructure;
  for (const RTerm& t : kRTerms) {
    const HSV& c = clino ? t.clino : t.ortho;
    addHSV(set, c.h, c.s, c.v, t.a, t.b, t.c);
  }
  for (const Term& t : kS0Terms) addHSV(set, t.coef, 0.0, 0.0, t.a, t.b, t.c);
  // Terms in s1. Q = dHq - T dSq + (P - 1) dVq enters r1, r2 and r3 s1; its
  // negated twin (dHqNeg, dVqNeg, stored apart) enters r4 and r5 s1.
  const double common = (hB.of(st) - hA.of(st)) / 2.0;
  addHSV(set, dHx.of(st), 0.0, dVx.of(st), s1, none, none);
  addHSV(set, hFe.of(st), 0.0, 0.0, r0, s1, none);
  addHSV(set, 7200.395 + common + hC.of(st) / 4.0 + dHq.of(st) / 8.0, dSq.of(st) / 8.0,
         dVq.of(st) / 8.0 + vTi.of(st), r1, s1, none);
  addHSV(set, 7631.835 + common + hC.of(st) / 4.0 + dHq.of(st) / 8.0, dSq.of(st) / 8.0,
         dVq.of(st) / 8.0 + vTi.of(st), r2, s1, none);
  addHSV(set, 155.54 + common + hC.of(st) / 2.0 + dHq.of(st) / 4.0, dSq.of(st) / 4.0,
         dVq.of(st) / 4.0 + vR3.of(st), r3, s1, none);
  addHSV(set, 7942.88 + hC.of(st) / 4.0 - hNa.of(st) - dHqNeg.of(st) / 8.0, dSq.of(st) / 8.0,
         -dVqNeg.of(st) / 8.0 + vNa.of(st), r4, s1, none);
  addHSV(set, hEn.of(st) + dHqNeg.of(st) / 4.0, -dSq.of(st) / 4.0,
         dVqNeg.of(st) / 4.0 + vEn.of(st), r5, s1, none);
  addHSV(set, hS1S1.of(st), 0.0, 0.0, s1, s1, none);
  for (const Term& t : kQA) addHSV(set, t.coef * wHa.of(st), 0.0, t.coef * wVa.of(st), t.a, t.b, t.c);
  for (const Term& t : kQB) addHSV(set, t.coef * wHb.of(st), 0.0, t.coef * wVb.of(st), t.a, t.b, t.c);
  if (clino) {
    addHSV(set, 3671.46, 1.82424492, -0.01046001734, r5, s1, none);
    for (int k : {r1, r2, r4}) addHSV(set, 214.43, 0.91212246, 0.00522999133, k, r5, s1);
    addHSV(set, 428.86, 1.82424492, 0.01045998266, r3, r5, s1);
    addHSV(set, -428.86, -1.82424492, -0.01045998266, r5, r5, s1);
    addHSV(set, 0.0, 0.0, 0.003661, s1, s1, none);
  } else {
    addHSV(set, 0.0, 0.0, 0.00353025, r1, s1, none);
    addHSV(set, 0.0, 0.0, 0.00353025, r2, s1, none);
  }
  return set;
}

constexpr PolySet kOrthoSet = buildPolySet(kPyxOrthoStructure);
constexpr PolySet kClinoSet = buildPolySet(kPyxClinoStructure);

const PolySet& polySet(int structure) {
  return structure == kPyxClinoStructure ? kClinoSet : kOrthoSet;
}

// H - T S + (P - 1) V as one polynomial.
void combine(const PolySet& set, double t, double p, Poly& out) {
  const double dp = p - 1.0;
  out.c0 = set.h.c0 - t * set.s.c0 + dp * set.v.c0;
  for (int a = 0; a < NZ; ++a) {
    out.lin[a] = set.h.lin[a] - t * set.s.lin[a] + dp * set.v.lin[a];
    for (int b = 0; b < NZ; ++b) {
      out.quad[a][b] = set.h.quad[a][b] - t * set.s.quad[a][b] + dp * set.v.quad[a][b];
      for (int c = 0; c < NZ; ++c)
        out.cub[a][b][c] = set.h.cub[a][b][c] - t * set.s.cub[a][b][c] + dp * set.v.cub[a][b][c];
    }
  }
}

// The entries that are not zero in H, S or V of either structure, in
// lexicographic order. A zero coefficient adds +-0 to each sum that carries
// it, and the sums below start at +0, which no addition turns into -0: over
// these entries alone they are the dense sums to the bit.
struct Entry {
  int a, b, c;
};
struct Entries {
  int n = 0;
  Entry e[NZ * NZ * NZ] = {};
};

constexpr bool cubicAt(int a, int b, int c) {
  for (const PolySet* set : {&kOrthoSet, &kClinoSet})
    if (set->h.cub[a][b][c] != 0.0 || set->s.cub[a][b][c] != 0.0 || set->v.cub[a][b][c] != 0.0)
      return true;
  return false;
}
constexpr bool quadraticAt(int a, int b) {
  for (const PolySet* set : {&kOrthoSet, &kClinoSet})
    if (set->h.quad[a][b] != 0.0 || set->s.quad[a][b] != 0.0 || set->v.quad[a][b] != 0.0) return true;
  return false;
}
constexpr bool cubicRowAt(int a, int b) {
  for (int c = 0; c < NZ; ++c)
    if (cubicAt(a, b, c)) return true;
  return false;
}

// (a, b, c) with a <= b: the rows above the diagonal, mirrored below.
constexpr Entries upperCubic() {
  Entries list;
  for (int a = 0; a < NZ; ++a)
    for (int b = a; b < NZ; ++b)
      for (int c = 0; c < NZ; ++c)
        if (cubicAt(a, b, c)) list.e[list.n++] = {a, b, c};
  return list;
}
// (a, b) of the rows that are not zero, and of the nonzero quadratic entries.
constexpr Entries cubicRows(bool upperOnly) {
  Entries list;
  for (int a = 0; a < NZ; ++a)
    for (int b = upperOnly ? a + 1 : 0; b < NZ; ++b)
      if (cubicRowAt(a, b)) list.e[list.n++] = {a, b, 0};
  return list;
}
constexpr Entries quadratic() {
  Entries list;
  for (int a = 0; a < NZ; ++a)
    for (int b = 0; b < NZ; ++b)
      if (quadraticAt(a, b)) list.e[list.n++] = {a, b, 0};
  return list;
}
constexpr Entries kUpperCubic = upperCubic();
constexpr Entries kCubicRows = cubicRows(false);
constexpr Entries kMirroredRows = cubicRows(true);
constexpr Entries kQuadratic = quadratic();

// Value, gradient and Hessian of a polynomial at z.
struct Local {
  double val = 0.0;
  double grad[NZ] = {};
  double hess[NZ][NZ] = {};
};

// h[a][b] = sum_c cub[a][b][c] z[c]; tz[a] = sum_b h[a][b] z[b];
// qz[a] = sum_b quad[a][b] z[b]; each unrolled over its entries.
template <std::size_t... I>
void cubicContraction(const Poly& poly, const double* z, double (&h)[NZ][NZ], std::index_sequence<I...>) {
  constexpr const Entries& L = kUpperCubic;
  ((h[L.e[I].a][L.e[I].b] += poly.cub[L.e[I].a][L.e[I].b][L.e[I].c] * z[L.e[I].c]), ...);
}
template <std::size_t... I>
void mirrorRows(double (&h)[NZ][NZ], std::index_sequence<I...>) {
  constexpr const Entries& L = kMirroredRows;
  ((h[L.e[I].b][L.e[I].a] = h[L.e[I].a][L.e[I].b]), ...);
}
template <std::size_t... I>
void rowContraction(const double (&h)[NZ][NZ], const double* z, double* tz, std::index_sequence<I...>) {
  constexpr const Entries& L = kCubicRows;
  ((tz[L.e[I].a] += h[L.e[I].a][L.e[I].b] * z[L.e[I].b]), ...);
}
template <std::size_t... I>
void quadContraction(const Poly& poly, const double* z, double* qz, std::index_sequence<I...>) {
  constexpr const Entries& L = kQuadratic;
  ((qz[L.e[I].a] += poly.quad[L.e[I].a][L.e[I].b] * z[L.e[I].b]), ...);
}

void expand(const Poly& poly, const double* z, Local& out) {
  double h[NZ][NZ] = {}, qz[NZ] = {}, tzz[NZ] = {};
  cubicContraction(poly, z, h, std::make_index_sequence<kUpperCubic.n>());
  mirrorRows(h, std::make_index_sequence<kMirroredRows.n>());
  for (int a = 0; a < NZ; ++a)
    for (int b = 0; b < NZ; ++b) out.hess[a][b] = poly.quad[a][b] + h[a][b];
  rowContraction(h, z, tzz, std::make_index_sequence<kCubicRows.n>());
  quadContraction(poly, z, qz, std::make_index_sequence<kQuadratic.n>());
  double val = poly.c0;
  for (int a = 0; a < NZ; ++a) {
    out.grad[a] = poly.lin[a] + qz[a] + 0.5 * tzz[a];
    val += z[a] * (poly.lin[a] + 0.5 * qz[a] + tzz[a] / 6.0);
  }
  out.val = val;
}

double cubicForm(const Poly& poly, const double* w1, const double* w2, const double* w3) {
  double sum = 0.0;
  for (int a = 0; a < NZ; ++a) {
    if (w1[a] == 0.0) continue;
    double row = 0.0;
    for (int b = 0; b < NZ; ++b) {
      if (w2[b] == 0.0) continue;
      double inner = 0.0;
      for (int c = 0; c < NZ; ++c) inner += poly.cub[a][b][c] * w3[c];
      row += w2[b] * inner;
    }
    sum += w1[a] * row;
  }
  return sum;
}

double quadForm(const double (*m)[NZ], const double* w1, const double* w2) {
  double sum = 0.0;
  for (int a = 0; a < NZ; ++a) {
    if (w1[a] == 0.0) continue;
    double row = 0.0;
    for (int b = 0; b < NZ; ++b) row += m[a][b] * w2[b];
    sum += w1[a] * row;
  }
  return sum;
}

double dot(const double* a, const double* b) {
  double sum = 0.0;
  for (int k = 0; k < NZ; ++k) sum += a[k] * b[k];
  return sum;
}

// ---------------------------------------------------------------------------
// Per-thread state of one module.

struct OrderingCache {
  double t = -9999.0, p = -9999.0;
  double r[NR] = {-9999.0, -9999.0, -9999.0, -9999.0, -9999.0, -9999.0};
  double s[NS] = {2.0, 2.0};
  int structOld = 0;
  double hess[NS][NS] = {};  // d2G/ds2 at the state
  bool free[NS] = {};        // held by dG/ds = 0 (else by its bounds)
  double pinSlope[NS][NR] = {};
  bool haveFirst = false, haveSecond = false;
  double d1[NQ][NS] = {};
  double d2[NQ][NQ][NS] = {};
  long solves = 0;
  int passes = 0;
  long unconverged = 0;
  long rescued = 0;
  bool warm = false;
};

// The end members' reference values (see pureTerms).
struct PureTerms {
  double g[NA] = {}, h[NA] = {}, s[NA] = {}, cp[NA] = {}, dcpdt[NA] = {};
};

struct PureCache {
  double t = -9999.0, p = -9999.0, s = -9999.0, d2gds2 = -9999.0;
  long solves = 0;
  int passes = 0;
  // The reference values at this (t, p), once formed.
  bool haveTerms = false;
  PureTerms terms;
};

struct EffectiveCache {
  double t = std::numeric_limits<double>::quiet_NaN();
  double p = std::numeric_limits<double>::quiet_NaN();
  Poly poly;
};

struct ThreadState {
  int clino = 0;  // structure flag
  OrderingCache cache;
  double x[NX] = {};  // site fractions of the last solve
  // ln of the s-dependent term arguments at x (kOrderedTerms), when the
  // solve evaluated them there.
  double lnX[NC] = {};
  bool haveLnX = false;
  PureCache pure;
  EffectiveCache effective[2];  // by structure flag
};

template <int Id>
struct ModuleState : ThreadState {};

ThreadState& state(PyroxeneModule m) {
  if (m == PyroxeneModule::Clino) return PerThread<ModuleState<0>>::get();
  return PerThread<ModuleState<1>>::get();
}

int passLimit(PyroxeneModule m) { return m == PyroxeneModule::Clino ? 1000 : 100; }

const Poly& effective(ThreadState& st, int structure, double t, double p) {
  EffectiveCache& e = st.effective[structure == kPyxClinoStructure ? 1 : 0];
  if (!(e.t == t && e.p == p)) {
    combine(polySet(structure), t, p, e.poly);
    e.t = t;
    e.p = p;
  }
  return e.poly;
}

// ---------------------------------------------------------------------------
// Site fractions as the ordering solve forms them.

double clampUnit(double v) { return v < kEps ? kEps : (v > kCap ? kCap : v); }
double floorEps(double v) { return v <= kEps ? kEps : v; }

void fixedFractions(const double* r, double* x) {
  x[TiM1] = clampUnit((r[1] + r[2]) / 2.0);
  x[NaM2] = clampUnit(r[4]);
  x[SiT] = clampUnit(1.0 - (r[1] + r[2] + r[3]) / 2.0 + r[4] / 4.0);
  const double ca = 1.0 - r[4] - r[5];
  x[CaM2] = ca < kEps ? kEps : ca;
}

// The eight fractions that depend on s, floored; M1's divalent pair is kept
// clear of the site's other cations by a few DBL_EPSILON.
void orderedFractions(const double* r, const double* s, double* x) {
  x[AlM1] = floorEps((2.0 * r[3] + r[4] - 2.0 * s[0]) / 4.0);
  x[Fe3M1] = floorEps((2.0 * r[3] + r[4] + 2.0 * s[0]) / 4.0);
  x[AlT] = floorEps((4.0 * r[1] + 2.0 * r[3] - r[4] + 2.0 * s[0]) / 8.0);
  x[Fe3T] = floorEps((4.0 * r[2] + 2.0 * r[3] - r[4] - 2.0 * s[0]) / 8.0);
  x[MgM2] = floorEps((r[5] - s[1]) / 2.0);
  x[Fe2M2] = floorEps((r[5] + s[1]) / 2.0);
  double fe = floorEps((2.0 * r[0] - r[5] - s[1]) / 2.0);
  double mg = floorEps(1.0 - r[0] - r[3] - (r[1] + r[2] + r[4] - r[5] - s[1]) / 2.0);
  if (fe + mg >= 1.0 || fe + mg + x[NaM2] >= 1.0) {
    if (fe > 2.0 * kEps) fe -= 2.0 * kEps;
    if (mg > 2.0 * kEps) mg -= 2.0 * kEps;
  }
  if (x[AlM1] + x[Fe3M1] + 2.0 * x[TiM1] >= 1.0) {
    fe += 2.0 * kEps;
    mg += 2.0 * kEps;
  }
  x[Fe2M1] = fe;
  x[MgM1] = mg;
}

// Clamps of the Newton iterate, in the solve's order (the last minimum wins
// where the bounds cross).
void clampS0(const double* r, double& v) {
  const double a = r[3], b = r[4], c = r[1], d = r[2];
  v = std::max(v, (b - 2.0 * a - 4.0 * c) / 2.0 + kEps);
  v = std::max(v, (4.0 * d + 2.0 * a - b - 4.0) / 2.0 + kEps);
  v = std::max(v, (b + 2.0 * a - 4.0) / 2.0 + kEps);
  v = std::max(v, -(b + 2.0 * a) / 2.0 + kEps);
  v = std::min(v, (b - 2.0 * a - 4.0 * c + 4.0) / 2.0 - kEps);
  v = std::min(v, (4.0 * d + 2.0 * a - b) / 2.0 - kEps);
  v = std::min(v, (b + 2.0 * a) / 2.0 - kEps);
  v = std::min(v, (4.0 - b - 2.0 * a) / 2.0 - kEps);
}

void clampS1(const double* r, double& v) {
  const double m = 2.0 * r[0] + r[1] + r[2] + 2.0 * r[3] + r[4] - r[5];
  v = std::max(v, (2.0 * r[0] - r[5]) - 2.0 + kEps);
  v = std::max(v, m - 2.0 + kEps);
  v = std::max(v, kEps - r[5]);
  v = std::max(v, r[5] - 2.0 + kEps);
  v = std::min(v, (2.0 * r[0] - r[5]) - kEps);
  v = std::min(v, m - kEps);
  v = std::min(v, 2.0 - r[5] - kEps);
  v = std::min(v, r[5] - kEps);
}

// The feasible interval of each ordering variable (every site fraction in
// [0, 1], T fractions in [0, 1/2]) as the tightest of four linear bounds
// c + a . r, with the slopes of the bounds that bind.
struct Bound {
  double c;
  double a[NR];
};
constexpr Bound kLower[NS][4] = {
    {{0, {0, -2, 0, -1, 0.5, 0}}, {-2, {0, 0, 2, 1, -0.5, 0}}, {-2, {0, 0, 0, 1, 0.5, 0}},
     {0, {0, 0, 0, -1, -0.5, 0}}},
    {{-2, {2, 0, 0, 0, 0, -1}}, {-2, {2, 1, 1, 2, 1, -1}}, {0, {0, 0, 0, 0, 0, -1}},
     {-2, {0, 0, 0, 0, 0, 1}}}};
constexpr Bound kUpper[NS][4] = {
    {{2, {0, -2, 0, -1, 0.5, 0}}, {0, {0, 0, 2, 1, -0.5, 0}}, {0, {0, 0, 0, 1, 0.5, 0}},
     {2, {0, 0, 0, -1, -0.5, 0}}},
    {{0, {2, 0, 0, 0, 0, -1}}, {0, {2, 1, 1, 2, 1, -1}}, {2, {0, 0, 0, 0, 0, -1}},
     {0, {0, 0, 0, 0, 0, 1}}}};

double boundValue(const Bound& b, const double* r) {
  double v = b.c;
  for (int j = 0; j < NR; ++j) v += b.a[j] * r[j];
  return v;
}

struct Interval {
  double lo, hi;
  int loIdx, hiIdx;
};

Interval interval(const double* r, int k) {
  Interval iv{-INFINITY, INFINITY, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const double lo = boundValue(kLower[k][i], r), hi = boundValue(kUpper[k][i], r);
    if (lo > iv.lo) {
      iv.lo = lo;
      iv.loIdx = i;
    }
    if (hi < iv.hi) {
      iv.hi = hi;
      iv.hiIdx = i;
    }
  }
  return iv;
}

// The polynomial part as a quadratic in s at fixed r (no monomial has a
// third power of s): b . s + s'Ms/2, the constant left out.
struct SQuad {
  double b[NS];
  double m[NS][NS];
};

// The terms of restrictToS in its dense order, zero ones left out: of b_a,
// for each r_j its quadratic term (c = -1) and then its cubic ones; of
// m_ac, the cubic terms in r_j.
constexpr Entries linearInS(int a) {
  Entries list;
  const int za = NR + a;
  for (int j = 0; j < NR; ++j) {
    if (quadraticAt(za, j)) list.e[list.n++] = {za, j, -1};
    for (int k = 0; k < NR; ++k)
      if (cubicAt(za, j, k)) list.e[list.n++] = {za, j, k};
  }
  return list;
}
constexpr Entries quadraticInS(int a, int c) {
  Entries list;
  for (int j = 0; j < NR; ++j)
    if (cubicAt(NR + a, NR + c, j)) list.e[list.n++] = {NR + a, NR + c, j};
  return list;
}
// Variables of their own, not array elements: a list is a template argument
// below, and not every compiler takes an array element there.
template <int A>
constexpr Entries kLinearInS = linearInS(A);
template <int A, int C>
constexpr Entries kQuadraticInS = quadraticInS(A, C);

template <const Entries& L, std::size_t I>
double linearTerm(const Poly& poly, const double* r) {
  constexpr Entry e = L.e[I];
  if constexpr (e.c < 0) return poly.quad[e.a][e.b] * r[e.b];
  else return 0.5 * poly.cub[e.a][e.b][e.c] * r[e.b] * r[e.c];
}
template <const Entries& L, std::size_t... I>
double sumLinear(const Poly& poly, const double* r, double b, std::index_sequence<I...>) {
  ((b += linearTerm<L, I>(poly, r)), ...);
  return b;
}
template <const Entries& L, std::size_t... I>
double sumQuadratic(const Poly& poly, const double* r, double m, std::index_sequence<I...>) {
  ((m += poly.cub[L.e[I].a][L.e[I].b][L.e[I].c] * r[L.e[I].c]), ...);
  return m;
}

SQuad restrictToS(const Poly& poly, const double* r) {
  SQuad q{};
  q.b[0] = sumLinear<kLinearInS<0>>(poly, r, poly.lin[S0], std::make_index_sequence<kLinearInS<0>.n>());
  q.b[1] = sumLinear<kLinearInS<1>>(poly, r, poly.lin[S1], std::make_index_sequence<kLinearInS<1>.n>());
  q.m[0][0] = sumQuadratic<kQuadraticInS<0, 0>>(poly, r, poly.quad[S0][S0],
                                                std::make_index_sequence<kQuadraticInS<0, 0>.n>());
  q.m[0][1] = sumQuadratic<kQuadraticInS<0, 1>>(poly, r, poly.quad[S0][S1],
                                                std::make_index_sequence<kQuadraticInS<0, 1>.n>());
  q.m[1][0] = sumQuadratic<kQuadraticInS<1, 0>>(poly, r, poly.quad[S1][S0],
                                                std::make_index_sequence<kQuadraticInS<1, 0>.n>());
  q.m[1][1] = sumQuadratic<kQuadraticInS<1, 1>>(poly, r, poly.quad[S1][S1],
                                                std::make_index_sequence<kQuadraticInS<1, 1>.n>());
  return q;
}

// The s-dependent configurational terms: single site fractions 2, 3, 4, 5,
// 6, 7, 9, 10 of the term list.
constexpr int kOrderedTerms[8] = {2, 3, 4, 5, 6, 7, 9, 10};
struct TermSet {
  bool has[NC] = {};
};
constexpr TermSet orderedSet() {
  TermSet set;
  for (int k : kOrderedTerms) set.has[k] = true;
  return set;
}
constexpr TermSet kOrdered = orderedSet();

// The s-dependent terms whose weight kTermCoef (dy/ds_a) (or the product
// with dy/ds_c) is not zero: the others add +-0 to sums that start at +0.
struct Weighted {
  int k;
  double w;
};
struct WeightedTerms {
  int n = 0;
  Weighted e[NC] = {};
};
constexpr WeightedTerms gradientTerms(int a) {
  WeightedTerms list;
  for (int k : kOrderedTerms) {
    const double w = kTermCoef[k] * kTermSlope.v[k][NR + a];
    if (w != 0.0) list.e[list.n++] = {k, w};
  }
  return list;
}
constexpr WeightedTerms hessianTerms(int a, int c) {
  WeightedTerms list;
  for (int k : kOrderedTerms) {
    const double w = kTermCoef[k] * kTermSlope.v[k][NR + a] * kTermSlope.v[k][NR + c];
    if (w != 0.0) list.e[list.n++] = {k, w};
  }
  return list;
}
template <int A>
constexpr WeightedTerms kGradientTerms = gradientTerms(A);
// The terms of L that move with r_j, with their slopes.
constexpr WeightedTerms compositionTerms(int j) {
  WeightedTerms list;
  for (int k = 0; k < NC; ++k)
    if (kTermSlope.v[k][j] != 0.0) list.e[list.n++] = {k, kTermSlope.v[k][j]};
  return list;
}
template <int J>
constexpr WeightedTerms kCompositionTerms = compositionTerms(J);
template <int A, int C>
constexpr WeightedTerms kHessianTerms = hessianTerms(A, C);

// sum w_i v[k_i] and sum w_i / v[k_i] over a list, in its order from +0.
template <const WeightedTerms& L, std::size_t... I>
double weightedSum(const double* v, std::index_sequence<I...>) {
  double sum = 0.0;
  ((sum += L.e[I].w * v[L.e[I].k]), ...);
  return sum;
}
template <const WeightedTerms& L, std::size_t... I>
double inverseSum(const double* v, std::index_sequence<I...>) {
  double sum = 0.0;
  ((sum += L.e[I].w / v[L.e[I].k]), ...);
  return sum;
}

// sum over the terms of L that move with r_J of their slope times v.
template <int J>
double compositionSum(const double* v) {
  return weightedSum<kCompositionTerms<J>>(v, std::make_index_sequence<kCompositionTerms<J>.n>());
}
constexpr double (*kCompositionSum[NR])(const double*) = {compositionSum<0>, compositionSum<1>, compositionSum<2>,
                                                         compositionSum<3>, compositionSum<4>, compositionSum<5>};

// dG/ds and d2G/ds2 at the site fractions x (the +1 of d(y ln y) cancels
// within each site), with the logarithms of the terms in lnyOut if given.
void gradHess(const SQuad& q, double rt, const double* s, const double* x, double* g,
              double h[NS][NS], double* lnyOut = nullptr) {
  double y[NC], lny[NC];
  for (int k : kOrderedTerms) {  // single site fractions, as termArguments takes them
    y[k] = x[kSingleSlot[k]];
    lny[k] = std::log(y[k]);
  }
  if (lnyOut != nullptr)
    for (int k : kOrderedTerms) lnyOut[k] = lny[k];
  for (int a = 0; a < NS; ++a) {
    double ga = q.b[a];
    for (int c = 0; c < NS; ++c) ga += q.m[a][c] * s[c];
    const double cfg = a == 0 ? weightedSum<kGradientTerms<0>>(lny, std::make_index_sequence<kGradientTerms<0>.n>())
                              : weightedSum<kGradientTerms<1>>(lny, std::make_index_sequence<kGradientTerms<1>.n>());
    g[a] = ga + rt * cfg;
  }
  const double hc[NS][NS] = {
      {inverseSum<kHessianTerms<0, 0>>(y, std::make_index_sequence<kHessianTerms<0, 0>.n>()),
       inverseSum<kHessianTerms<0, 1>>(y, std::make_index_sequence<kHessianTerms<0, 1>.n>())},
      {inverseSum<kHessianTerms<1, 0>>(y, std::make_index_sequence<kHessianTerms<1, 0>.n>()),
       inverseSum<kHessianTerms<1, 1>>(y, std::make_index_sequence<kHessianTerms<1, 1>.n>())}};
  for (int a = 0; a < NS; ++a)
    for (int c = 0; c < NS; ++c) h[a][c] = q.m[a][c] + rt * hc[a][c];
}

// The s-dependent part of G (polynomial and configurational) at s, from the
// unfloored fractions; +infinity where a fraction of a free variable's site
// is not positive.
double orderedGibbs(const SQuad& q, double rt, const double* r, const double* s, const bool* free) {
  double x[NX];
  fixedFractions(r, x);
  orderedFractions(r, s, x);
  const double raw[8] = {(2.0 * r[3] + r[4] - 2.0 * s[0]) / 4.0,
                         (2.0 * r[3] + r[4] + 2.0 * s[0]) / 4.0,
                         (4.0 * r[1] + 2.0 * r[3] - r[4] + 2.0 * s[0]) / 8.0,
                         (4.0 * r[2] + 2.0 * r[3] - r[4] - 2.0 * s[0]) / 8.0,
                         (r[5] - s[1]) / 2.0,
                         (r[5] + s[1]) / 2.0,
                         (2.0 * r[0] - r[5] - s[1]) / 2.0,
                         1.0 - r[0] - r[3] - (r[1] + r[2] + r[4] - r[5] - s[1]) / 2.0};
  for (int k = 0; k < 8; ++k) {
    if (!free[k < 4 ? 0 : 1]) continue;
    if (!(raw[k] > 0.0)) return INFINITY;
  }
  if (free[0]) {
    x[AlM1] = raw[0];
    x[Fe3M1] = raw[1];
    x[AlT] = raw[2];
    x[Fe3T] = raw[3];
  }
  if (free[1]) {
    x[MgM2] = raw[4];
    x[Fe2M2] = raw[5];
    x[Fe2M1] = raw[6];
    x[MgM1] = raw[7];
  }
  double y[NC];
  termArguments(x, y);
  double cfg = 0.0;
  for (int k : kOrderedTerms) cfg += kTermCoef[k] * y[k] * std::log(y[k]);
  double poly = 0.0;
  for (int a = 0; a < NS; ++a) {
    poly += q.b[a] * s[a];
    for (int c = 0; c < NS; ++c) poly += 0.5 * s[a] * q.m[a][c] * s[c];
  }
  return poly + rt * cfg;
}

// d solving h d = rhs over the variables in `use` (0 for the rest); a
// singular block gives 0.
void solveBlock(const double h[NS][NS], const bool* use, const double* rhs, double* d) {
  d[0] = d[1] = 0.0;
  if (use[0] && use[1]) {
    const double det = h[0][0] * h[1][1] - h[0][1] * h[1][0];
    if (det == 0.0 || !std::isfinite(det)) return;
    d[0] = (h[1][1] * rhs[0] - h[0][1] * rhs[1]) / det;
    d[1] = (h[0][0] * rhs[1] - h[1][0] * rhs[0]) / det;
  } else {
    for (int a = 0; a < NS; ++a)
      if (use[a] && h[a][a] != 0.0) d[a] = rhs[a] / h[a][a];
  }
}

bool positiveDefinite(const double h[NS][NS], const bool* use) {
  if (use[0] && use[1]) return h[0][0] > 0.0 && h[0][0] * h[1][1] - h[0][1] * h[1][0] > 0.0;
  for (int a = 0; a < NS; ++a)
    if (use[a] && !(h[a][a] > 0.0)) return false;
  return true;
}

// Safeguarded descent on G over the free variables from `start`: Newton
// steps on the positive-definite part of the Hessian, kept inside the
// feasible interval and accepted on an Armijo decrease. Ends at a minimum.
double descend(const SQuad& q, double rt, const double* r, const bool* free, const Interval* iv,
               double* s) {
  for (int a = 0; a < NS; ++a) {
    if (!free[a]) continue;
    const double w = iv[a].hi - iv[a].lo;
    s[a] = std::min(std::max(s[a], iv[a].lo + 1e-3 * w), iv[a].hi - 1e-3 * w);
  }
  double g0 = orderedGibbs(q, rt, r, s, free);
  for (int it = 0; it < 200 && std::isfinite(g0); ++it) {
    double x[NX], g[NS], h[NS][NS];
    fixedFractions(r, x);
    orderedFractions(r, s, x);
    gradHess(q, rt, s, x, g, h);
    double hm[NS][NS] = {{h[0][0], h[0][1]}, {h[1][0], h[1][1]}};
    if (!positiveDefinite(hm, free)) {
      // Shift the spectrum: a descent direction of the right scale.
      const double shift = std::fabs(h[0][0]) + std::fabs(h[1][1]) + 2.0 * std::fabs(h[0][1]) + 1.0;
      hm[0][0] += shift;
      hm[1][1] += shift;
    }
    double minusG[NS] = {-g[0], -g[1]}, d[NS];
    solveBlock(hm, free, minusG, d);
    double alpha = 1.0;
    for (int a = 0; a < NS; ++a) {
      if (!free[a] || d[a] == 0.0) continue;
      const double room = d[a] > 0.0 ? iv[a].hi - s[a] : s[a] - iv[a].lo;
      if (alpha * std::fabs(d[a]) > 0.99 * room) alpha = 0.99 * room / std::fabs(d[a]);
    }
    const double slope = g[0] * d[0] + g[1] * d[1];
    double trial[NS] = {s[0], s[1]}, gt = g0;
    for (int halving = 0; halving < 60; ++halving) {
      trial[0] = s[0] + alpha * d[0];
      trial[1] = s[1] + alpha * d[1];
      gt = orderedGibbs(q, rt, r, trial, free);
      if (gt <= g0 + 1e-4 * alpha * slope) break;
      alpha *= 0.5;
    }
    const double moved = std::max(std::fabs(trial[0] - s[0]), std::fabs(trial[1] - s[1]));
    if (!(gt <= g0)) break;
    s[0] = trial[0];
    s[1] = trial[1];
    g0 = gt;
    if (!(moved > kTol)) break;
  }
  return g0;
}

// ---------------------------------------------------------------------------
// The ordering solve.

// The s0 terms of pure essenite, whose s0^2 coefficient also sets where the
// Fe3+-Al exchange of any composition can have two minima.
constexpr double kEssLinear = -2677.12 - 2065.5;
constexpr double kEssQuadratic = -8917.5;

void solveOrdering(ThreadState& st, int limit, double t, double p, const double* r) {
  OrderingCache& c = st.cache;
  const int flag = st.clino;
  const double al = r[1] + r[3], fe3 = r[2] + r[3], ti = (r[1] + r[2]) / 2.0;
  const double mg = 1.0 - r[0] - r[1] / 2.0 - r[2] / 2.0 - r[3] - r[4] / 2.0 + r[5];
  const double rt = R * t;

  bool warm = std::fabs(t - c.t) <= 5.0 && std::fabs(p - c.p) <= 100.0 && flag == c.structOld;
  for (int j = 0; j < NR && warm; ++j) {
    const double d = c.r[j] != 0.0 ? c.r[j] : 1.0;
    warm = std::fabs((r[j] - c.r[j]) / d) <= 0.02;
  }
  double s[NS];
  if (warm) {
    s[0] = c.s[0];
    s[1] = c.s[1];
  } else {
    // Trivalent M1 cations split in the bulk Fe3+/Al proportion, M2 Fe2+ and
    // Mg in the bulk Fe2+/Mg proportion.
    s[0] = al + fe3 == 0.0 ? 0.0 : (fe3 - al) * (1.0 - (r[0] + mg) + r[5] - ti) / (al + fe3);
    s[1] = r[0] + mg == 0.0 ? 0.0 : r[5] * (r[0] - mg) / (r[0] + mg);
  }

  double sOld[NS] = {2.0, 2.0};
  double x[NX];
  fixedFractions(r, x);
  const double caf = x[CaM2];
  const bool noTrivalent = al + fe3 < kTol;
  const bool lowCations = al < kTol && fe3 < kTol && r[4] < kTol && ti < kTol;
  const bool caseB = lowCations && r[0] < kTol;  // Ca-Mg: M2 Mg only
  const bool caseC = lowCations && mg < kTol;    // Ca-Fe: M2 Fe2+ only
  if (noTrivalent) {
    s[0] = sOld[0] = 0.0;
    x[AlM1] = x[Fe3M1] = x[AlT] = x[Fe3T] = kEps;
  }
  if (caseB) {
    s[1] = sOld[1] = kEps - (1.0 - caf);
    x[MgM2] = std::max(kEps, 1.0 - caf);
    x[Fe2M2] = x[Fe2M1] = kEps;
    x[MgM1] = kMgM1Preset;
  }
  if (caseC) {
    s[1] = sOld[1] = (1.0 - caf) - kEps;
    x[Fe2M2] = std::max(kEps, 1.0 - caf);
    x[MgM2] = x[MgM1] = kEps;
    x[Fe2M1] = kMgM1Preset;
  }
  const bool active[NS] = {!noTrivalent && al != 0.0 && fe3 != 0.0,
                           !caseB && !caseC && r[0] != 0.0 && mg != 0.0};

  const SQuad q = restrictToS(effective(st, flag, t, p), r);
  double h[NS][NS] = {};
  // Logarithms of the s-dependent term arguments at x, from its last gradHess.
  double lnAtX[NC] = {};
  int passes = 0;
  while ((std::fabs(s[0] - sOld[0]) > kTol || std::fabs(s[1] - sOld[1]) > kTol) && passes < limit) {
    orderedFractions(r, s, x);
    double g[NS];
    gradHess(q, rt, s, x, g, h, lnAtX);
    for (int a = 0; a < NS; ++a)
      if (!active[a]) {
        g[a] = 0.0;
        h[a][0] = h[0][a] = h[a][1] = h[1][a] = 0.0;
      }
    sOld[0] = s[0];
    sOld[1] = s[1];
    double minusG[NS] = {-g[0], -g[1]}, d[NS];
    solveBlock(h, active, minusG, d);
    s[0] += d[0];
    s[1] += d[1];
    if (al + fe3 != 0.0) clampS0(r, s[0]);
    if (r[0] + mg != 0.0) clampS1(r, s[1]);
    ++passes;
  }
  const bool converged = passes < limit;

  // Which variables the stationarity condition holds, and the slopes of the
  // bounds that hold the others.
  Interval iv[NS] = {interval(r, 0), interval(r, 1)};
  for (int a = 0; a < NS; ++a) {
    c.free[a] = passes > 0 && active[a] && iv[a].hi - iv[a].lo > kPinnedWidth;
    for (int j = 0; j < NR; ++j)
      c.pinSlope[a][j] = c.free[a] ? 0.0 : (kLower[a][iv[a].loIdx].a[j] + kUpper[a][iv[a].hiIdx].a[j]) / 2.0;
  }

  double state[NS] = {sOld[0], sOld[1]};
  if (passes > 0) {
    double hFree[NS][NS] = {{h[0][0], h[0][1]}, {h[1][0], h[1][1]}};
    // Below 17835 / 2R = 1072 K the Fe3+-Al exchange can have two minima.
    const bool twoWells = c.free[0] && 2.0 * rt < 2.0 * -kEssQuadratic;
    if (!converged) ++c.unconverged;
    if (!converged || !positiveDefinite(hFree, c.free) || twoWells) {
      // The Newton iteration ended unconverged, away from a minimum (a
      // maximum or saddle of G) or possibly in the higher of two wells:
      // take the lowest minimum that a safeguarded descent reaches from the
      // Newton state and from the ends of the feasible intervals.
      double best[NS] = {state[0], state[1]};
      double bestG = INFINITY;
      auto tryFrom = [&](double a0, double a1) {
        double trial[NS] = {a0, a1};
        const double gt = descend(q, rt, r, c.free, iv, trial);
        if (gt < bestG) {
          bestG = gt;
          best[0] = trial[0];
          best[1] = trial[1];
        }
      };
      tryFrom(state[0], state[1]);
      const double ends0[2] = {c.free[0] ? iv[0].lo : state[0], c.free[0] ? iv[0].hi : state[0]};
      const double ends1[2] = {c.free[1] ? iv[1].lo : state[1], c.free[1] ? iv[1].hi : state[1]};
      for (double a0 : ends0)
        for (double a1 : ends1) tryFrom(a0, a1);
      // The Newton state stands when the descents end in its own well (they
      // stop on G differences, less sharply than Newton on the gradient);
      // another well's minimum is sharpened by plain Newton passes.
      const bool sameWell = converged && positiveDefinite(hFree, c.free) &&
                            std::fabs(best[0] - state[0]) < 1e-6 && std::fabs(best[1] - state[1]) < 1e-6;
      if (!sameWell) {
        ++c.rescued;
        state[0] = best[0];
        state[1] = best[1];
        double g[NS];
        for (int pass = 0; pass < 50; ++pass) {
          orderedFractions(r, state, x);
          gradHess(q, rt, state, x, g, h, lnAtX);
          if (!positiveDefinite(h, c.free)) break;
          double minusG[NS] = {-g[0], -g[1]}, d[NS];
          solveBlock(h, c.free, minusG, d);
          double next[NS] = {state[0] + d[0], state[1] + d[1]};
          bool inside = true;
          for (int a = 0; a < NS; ++a)
            if (c.free[a]) inside = inside && next[a] > iv[a].lo && next[a] < iv[a].hi;
          if (!inside) break;
          const double moved = std::max(std::fabs(d[0]), std::fabs(d[1]));
          state[0] = next[0];
          state[1] = next[1];
          if (!(moved > kTol)) break;
        }
        orderedFractions(r, state, x);
        gradHess(q, rt, state, x, g, h, lnAtX);
      }
    }
  } else {
    h[0][0] = h[0][1] = h[1][0] = h[1][1] = 0.0;
  }

  for (int a = 0; a < NS; ++a) {
    c.s[a] = state[a];
    for (int b = 0; b < NS; ++b) c.hess[a][b] = h[a][b];
  }
  for (int j = 0; j < NR; ++j) c.r[j] = r[j];
  c.t = t;
  c.p = p;
  c.structOld = flag;
  c.haveFirst = c.haveSecond = false;
  c.passes = passes;
  c.warm = warm;
  ++c.solves;
  for (int k = 0; k < NX; ++k) st.x[k] = x[k];
  st.haveLnX = passes > 0;
  for (int k : kOrderedTerms) st.lnX[k] = lnAtX[k];
}

bool cacheHit(const ThreadState& st, double t, double p, const double* r) {
  const OrderingCache& c = st.cache;
  if (!(t == c.t && p == c.p && st.clino == c.structOld)) return false;
  for (int j = 0; j < NR; ++j)
    if (!(r[j] == c.r[j])) return false;
  return true;
}

// The state of (T, P, r) in the thread's cache, solving when it is not there.
void ensureSolved(PyroxeneModule m, ThreadState& st, double t, double p, const double* r) {
  if (!cacheHit(st, t, p, r)) solveOrdering(st, passLimit(m), t, p, r);
}

// ---------------------------------------------------------------------------
// Evaluation at the ordering state and the multilinear forms of G.

struct Point {
  double t = 0.0, p = 0.0, rt = 0.0;
  int structure = 0;
  double z[NZ] = {};
  double y[NC] = {}, lny[NC] = {}, inv[NC] = {};
  double dL[NC] = {};  // kTermCoef (ln y + 1): the slopes of L in the terms
  double L = 0.0;
  const Poly* eff = nullptr;
  Local g;          // effective polynomial
  Local sp, vp;     // entropy and volume polynomials (haveTP)
  bool haveTP = false;
};

void makePoint(ThreadState& st, double t, double p, const double* r, Point& pt) {
  pt.t = t;
  pt.p = p;
  pt.rt = R * t;
  pt.structure = st.cache.structOld;
  for (int j = 0; j < NR; ++j) pt.z[j] = r[j];
  pt.z[S0] = st.cache.s[0];
  pt.z[S1] = st.cache.s[1];
  termArguments(st.x, pt.y);
  double L = 0.0;
  for (int k = 0; k < NC; ++k) {
    pt.lny[k] = st.haveLnX && kOrdered.has[k] ? st.lnX[k] : std::log(pt.y[k]);
    pt.inv[k] = 1.0 / pt.y[k];
    pt.dL[k] = kTermCoef[k] * (pt.lny[k] + 1.0);
    L += kTermCoef[k] * pt.y[k] * pt.lny[k];
  }
  pt.L = L;
  pt.eff = &effective(st, pt.structure, t, p);
  expand(*pt.eff, pt.z, pt.g);
  pt.haveTP = false;
}

void withTP(Point& pt) {
  if (pt.haveTP) return;
  const PolySet& set = polySet(pt.structure);
  expand(set.s, pt.z, pt.sp);
  expand(set.v, pt.z, pt.vp);
  pt.haveTP = true;
}

double gibbs(const Point& pt) { return pt.rt * pt.L + pt.g.val; }
double gibbsT(Point& pt) {  // dG/dT at fixed z
  withTP(pt);
  return R * pt.L - pt.sp.val;
}

// A direction in (z, T, P) with the changes of the term arguments along it.
struct Dir {
  double w[NZ] = {};
  double dT = 0.0, dP = 0.0;
  double u[NC] = {};
};

void finish(Dir& d) {
  // The components of w that are exactly zero add nothing to any sum.
  int at[NZ], n = 0;
  for (int a = 0; a < NZ; ++a)
    if (d.w[a] != 0.0) at[n++] = a;
  for (int k = 0; k < NC; ++k) {
    double u = 0.0;
    for (int i = 0; i < n; ++i) u += kTermSlope.v[k][at[i]] * d.w[at[i]];
    d.u[k] = u;
  }
}

double cfg1(const Point& pt, const Dir& d) {
  double sum = 0.0;
  for (int k = 0; k < NC; ++k) sum += pt.dL[k] * d.u[k];
  return sum;
}
double cfg2(const Point& pt, const Dir& a, const Dir& b) {
  double sum = 0.0;
  for (int k = 0; k < NC; ++k) sum += kTermCoef[k] * a.u[k] * b.u[k] * pt.inv[k];
  return sum;
}
double cfg3(const Point& pt, const Dir& a, const Dir& b, const Dir& c) {
  double sum = 0.0;
  for (int k = 0; k < NC; ++k) sum += kTermCoef[k] * a.u[k] * b.u[k] * c.u[k] * pt.inv[k] * pt.inv[k];
  return -sum;
}

// First, second and third derivatives of G along directions (G is linear in
// T and in P at fixed z, so no term takes T or P twice).
double D1(Point& pt, const Dir& a) {
  double v = pt.rt * cfg1(pt, a) + dot(pt.g.grad, a.w);
  if (a.dT != 0.0 || a.dP != 0.0) {
    withTP(pt);
    v += a.dT * (R * pt.L - pt.sp.val) + a.dP * pt.vp.val;
  }
  return v;
}

// d2G/dT dz along b, and d2G/dP dz along b.
double gTz(Point& pt, const Dir& b) { return R * cfg1(pt, b) - dot(pt.sp.grad, b.w); }
double gPz(Point& pt, const Dir& b) { return dot(pt.vp.grad, b.w); }

double D2(Point& pt, const Dir& a, const Dir& b) {
  double v = pt.rt * cfg2(pt, a, b) + quadForm(pt.g.hess, a.w, b.w);
  if (a.dT != 0.0 || a.dP != 0.0 || b.dT != 0.0 || b.dP != 0.0) {
    withTP(pt);
    if (a.dT != 0.0) v += a.dT * gTz(pt, b);
    if (b.dT != 0.0) v += b.dT * gTz(pt, a);
    if (a.dP != 0.0) v += a.dP * gPz(pt, b);
    if (b.dP != 0.0) v += b.dP * gPz(pt, a);
  }
  return v;
}

double gTzz(Point& pt, const Dir& a, const Dir& b) {
  return R * cfg2(pt, a, b) - quadForm(pt.sp.hess, a.w, b.w);
}
double gPzz(Point& pt, const Dir& a, const Dir& b) { return quadForm(pt.vp.hess, a.w, b.w); }

double D3(Point& pt, const Dir& a, const Dir& b, const Dir& c) {
  double v = pt.rt * cfg3(pt, a, b, c) + cubicForm(*pt.eff, a.w, b.w, c.w);
  const Dir* d[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    const Dir& o1 = *d[(i + 1) % 3];
    const Dir& o2 = *d[(i + 2) % 3];
    if (d[i]->dT != 0.0) {
      withTP(pt);
      v += d[i]->dT * gTzz(pt, o1, o2);
    }
    if (d[i]->dP != 0.0) {
      withTP(pt);
      v += d[i]->dP * gPzz(pt, o1, o2);
    }
  }
  return v;
}

Dir unitS(int a) {
  Dir d;
  d.w[NR + a] = 1.0;
  finish(d);
  return d;
}

// Direction of parameter q (r_j, T or P) with the s-part `ds`.
Dir paramDir(int q, const double* ds) {
  Dir d;
  if (q < NR) d.w[q] = 1.0;
  if (q == QT) d.dT = 1.0;
  if (q == QP) d.dP = 1.0;
  d.w[S0] = ds[0];
  d.w[S1] = ds[1];
  finish(d);
  return d;
}

Dir sOnlyDir(const double* ds) {
  Dir d;
  d.w[S0] = ds[0];
  d.w[S1] = ds[1];
  finish(d);
  return d;
}

// First derivatives of s: held variables follow their bounds (no T or P
// dependence); the others keep dG/ds = 0.
void ensureFirst(OrderingCache& c, Point& pt) {
  if (c.haveFirst) return;
  const Dir e[NS] = {unitS(0), unitS(1)};
  for (int q = 0; q < NQ; ++q) {
    double pinned[NS];
    for (int a = 0; a < NS; ++a) pinned[a] = (!c.free[a] && q < NR) ? c.pinSlope[a][q] : 0.0;
    const Dir w = paramDir(q, pinned);
    double rhs[NS] = {0.0, 0.0}, sol[NS];
    for (int a = 0; a < NS; ++a)
      if (c.free[a]) rhs[a] = -D2(pt, e[a], w);
    solveBlock(c.hess, c.free, rhs, sol);
    for (int a = 0; a < NS; ++a) c.d1[q][a] = c.free[a] ? sol[a] : pinned[a];
  }
  c.haveFirst = true;
}

void ensureSecond(OrderingCache& c, Point& pt) {
  if (c.haveSecond) return;
  ensureFirst(c, pt);
  const Dir e[NS] = {unitS(0), unitS(1)};
  Dir w[NQ];
  for (int q = 0; q < NQ; ++q) w[q] = paramDir(q, c.d1[q]);
  for (int q = 0; q < NQ; ++q)
    for (int q2 = q; q2 < NQ; ++q2) {
      double rhs[NS] = {0.0, 0.0}, sol[NS];
      for (int a = 0; a < NS; ++a)
        if (c.free[a]) rhs[a] = -D3(pt, e[a], w[q], w[q2]);
      solveBlock(c.hess, c.free, rhs, sol);
      for (int a = 0; a < NS; ++a) c.d2[q][q2][a] = c.d2[q2][q][a] = sol[a];
    }
  c.haveSecond = true;
}

void order(PyroxeneModule m, int mask, double t, double p, const double* r, double* s,
           double* dsdr, double* dsdt, double* dsdp, double* d2sdr2, double* d2sdrdt,
           double* d2sdrdp, double* d2sdt2, double* d2sdtdp, double* d2sdp2) {
  ThreadState& st = state(m);
  ensureSolved(m, st, t, p, r);
  OrderingCache& c = st.cache;
  if (mask & MASK_1)
    for (int a = 0; a < NS; ++a) s[a] = c.s[a];
  if ((mask & ~MASK_1) == 0) return;
  Point pt;
  makePoint(st, t, p, r, pt);
  ensureFirst(c, pt);
  if (mask & (MASK_5 | MASK_6 | MASK_7 | MASK_8 | MASK_9 | MASK_10)) ensureSecond(c, pt);
  for (int a = 0; a < NS; ++a) {
    for (int j = 0; j < NR; ++j) {
      if (mask & MASK_2) dsdr[a * NR + j] = c.d1[j][a];
      if (mask & MASK_6) d2sdrdt[a * NR + j] = c.d2[j][QT][a];
      if (mask & MASK_7) d2sdrdp[a * NR + j] = c.d2[j][QP][a];
      if (mask & MASK_5)
        for (int k = 0; k < NR; ++k) d2sdr2[(a * NR + j) * NR + k] = c.d2[j][k][a];
    }
    if (mask & MASK_3) dsdt[a] = c.d1[QT][a];
    if (mask & MASK_4) dsdp[a] = c.d1[QP][a];
    if (mask & MASK_8) d2sdt2[a] = c.d2[QT][QT][a];
    if (mask & MASK_9) d2sdtdp[a] = c.d2[QT][QP][a];
    if (mask & MASK_10) d2sdp2[a] = c.d2[QP][QP][a];
  }
}

// ---------------------------------------------------------------------------
// Pure essenite, its own ordering variable s: dG/ds = F(s) = 0 on (0, 1),
// where the minimum lies (G(s) - G(-s) = -9485.24 s). F is convex there with
// F(0) < 0, so Newton safeguarded by bisection on a bracket finds the one root
// at every temperature.


void pureSolve(PyroxeneModule m, ThreadState& st, double t, double p) {
  PureCache& pc = st.pure;
  if (t == pc.t && p == pc.p) return;
  const double rt = R * t;
  double lo = 0.0, hi = kCap, s = 0.5, fp = 0.0;
  int passes = 0;
  const int limit = passLimit(m);
  for (;;) {
    const double f = kEssLinear + 2.0 * kEssQuadratic * s + rt * (std::log1p(s) - std::log1p(-s));
    fp = rt * (1.0 / (1.0 - s) + 1.0 / (1.0 + s)) + 2.0 * kEssQuadratic;
    ++passes;
    if (f > 0.0) hi = s;
    else lo = s;
    double next = s - f / fp;
    if (!(fp > 0.0) || !(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::fabs(next - s) <= kTol || passes >= limit) break;
    s = next;
  }
  pc.t = t;
  pc.p = p;
  pc.s = s;
  pc.d2gds2 = fp;
  pc.passes = passes;
  pc.haveTerms = false;
  ++pc.solves;
}

struct PureOrdering {
  double s, dsdt, d2sdt2;
};

PureOrdering pureOrdering(PyroxeneModule m, ThreadState& st, double t, double p) {
  pureSolve(m, st, t, p);
  const PureCache& pc = st.pure;
  const double s = pc.s, fs = pc.d2gds2;
  const double ft = R * (std::log1p(s) - std::log1p(-s));
  const double fts = R * (1.0 / (1.0 - s) + 1.0 / (1.0 + s));
  const double fss = R * t * (1.0 / ((1.0 - s) * (1.0 - s)) - 1.0 / ((1.0 + s) * (1.0 + s)));
  PureOrdering o;
  o.s = s;
  o.dsdt = -ft / fs;
  o.d2sdt2 = -(2.0 * fts * o.dsdt + fss * o.dsdt * o.dsdt) / fs;
  return o;
}

void pureOrder(PyroxeneModule m, int mask, double t, double p, double* s, double* dsdt, double* dsdp,
               double* d2sdt2, double* d2sdtdp, double* d2sdp2) {
  const PureOrdering o = pureOrdering(m, state(m), t, p);
  if (mask & MASK_1) *s = o.s;
  if (mask & MASK_2) *dsdt = o.dsdt;
  if (mask & MASK_3) *dsdp = 0.0;  // the essenite terms have no volume part
  if (mask & MASK_4) *d2sdt2 = o.d2sdt2;
  if (mask & MASK_5) *d2sdtdp = 0.0;
  if (mask & MASK_6) *d2sdp2 = 0.0;
}

// End-member reference values: G of each pure end member in its own ordered
// state, clino structure. Zero but for clinoenstatite (1.08018328 T) and
// essenite (its ordering energy).
constexpr int kEn = 1, kEss = 5;
constexpr double kEnEntropy = -1.08018328;

PureTerms formPureTerms(PyroxeneModule m, ThreadState& st, double t, double p) {
  const PureOrdering o = pureOrdering(m, st, t, p);
  const double s = o.s, s1 = o.dsdt, s2 = o.d2sdt2;
  const double lp = std::log1p(s), lm = std::log1p(-s);
  const double conf = (1.0 + s) * lp + (1.0 - s) * lm - kTwoLn2;
  const double gS = kEssLinear + 2.0 * kEssQuadratic * s + R * t * (lp - lm);  // ~0 when solved
  const double gSS = R * t * (1.0 / (1.0 - s) + 1.0 / (1.0 + s)) + 2.0 * kEssQuadratic;
  const double gTS = R * (lp - lm);
  const double gTSS = R * (1.0 / (1.0 - s) + 1.0 / (1.0 + s));
  const double gSSS = R * t * (1.0 / ((1.0 - s) * (1.0 - s)) - 1.0 / ((1.0 + s) * (1.0 + s)));
  PureTerms pt;
  pt.g[kEn] = -kEnEntropy * t;
  pt.s[kEn] = kEnEntropy;
  const double gT = R * conf + gS * s1;  // dG/dT along s(T)
  pt.g[kEss] = 23597.12 - 9937.0 + kEssLinear * s + kEssQuadratic * s * s + R * t * conf;
  pt.s[kEss] = -gT;
  pt.h[kEss] = pt.g[kEss] - t * gT;
  const double gTT = 2.0 * gTS * s1 + gSS * s1 * s1 + gS * s2;
  pt.cp[kEss] = -t * gTT;
  const double gTTT = 3.0 * gTSS * s1 * s1 + gSSS * s1 * s1 * s1 + 3.0 * gTS * s2 + 3.0 * gSS * s1 * s2;
  pt.dcpdt[kEss] = -gTT - t * gTTT;
  return pt;
}

// Kept with the pure ordering they come from, so the operations of one point
// form them once.
const PureTerms& pureTerms(PyroxeneModule m, ThreadState& st, double t, double p) {
  pureSolve(m, st, t, p);
  PureCache& pc = st.pure;
  if (!pc.haveTerms) {
    pc.terms = formPureTerms(m, st, t, p);
    pc.haveTerms = true;
  }
  return pc.terms;
}

// Mole fractions of the end members from r.
void fractions(const double* r, double* x) {
  x[0] = 1.0 - r[0] - r[1] - r[2] - r[3] - r[4] / 2.0 - r[5];
  x[1] = r[5];
  x[2] = r[0];
  x[3] = r[1] - r[4] / 2.0;
  x[4] = r[2] + r[4] / 2.0;
  x[5] = r[3] - r[4] / 2.0;
  x[6] = r[4];
}

double referenceSum(const double* r, const double* q) {
  double x[NA];
  fractions(r, x);
  double sum = 0.0;
  for (int i = 0; i < NA; ++i) sum += x[i] * q[i];
  return sum;
}

// d/dr_k of sum x_i(r) q_i.
double referenceSlope(int k, const double* q) {
  switch (k) {
    case 0: return q[2] - q[0];
    case 1: return q[3] - q[0];
    case 2: return q[4] - q[0];
    case 3: return q[5] - q[0];
    case 4: return q[6] + (q[4] - q[0] - q[3] - q[5]) / 2.0;
    default: return q[1] - q[0];
  }
}

void purePyx(PyroxeneModule m, int mask, double t, double p, double* expG, double* g, double* g2,
             double* h, double* s, double* cp, double* dcpdt, double* v, double* dvdt, double* dvdp,
             double* d2vdt2, double* d2vdtdp, double* d2vdp2) {
  const PureTerms& pt = pureTerms(m, state(m), t, p);
  for (int i = 0; i < NA; ++i) {
    if (mask & MASK_1) expG[i] = std::exp(pt.g[i] / (R * t));
    if (mask & MASK_2) g[i] = pt.g[i];
    if (mask & MASK_3) g2[i] = pt.g[i];
    if (mask & MASK_4) h[i] = pt.h[i];
    if (mask & MASK_5) s[i] = pt.s[i];
    if (mask & MASK_6) cp[i] = pt.cp[i];
    if (mask & MASK_7) dcpdt[i] = pt.dcpdt[i];
    if (mask & MASK_8) v[i] = 0.0;
    if (mask & MASK_9) dvdt[i] = 0.0;
    if (mask & MASK_10) dvdp[i] = 0.0;
    if (mask & MASK_11) d2vdt2[i] = 0.0;
    if (mask & MASK_12) d2vdtdp[i] = 0.0;
    if (mask & MASK_13) d2vdp2[i] = 0.0;
  }
}

// ---------------------------------------------------------------------------
// The mixing operations.

// End members: composition variables and ordering state of each, pure and
// fully ordered.
constexpr double kRho[NA][NR] = {{0, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 0, 1},      {1, 0, 0, 0, 0, 0},
                                 {0, 1, 0, 0, 0, 0},   {0, 0, 1, 0, 0, 0},      {0, 0, 0, 1, 0, 0},
                                 {0, 0.5, -0.5, 0.5, 1, 0}};
constexpr double kSigma[NA][NS] = {{0, 0}, {0, -1}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {-1, 0}};
// Site fractions of each end member's own cations: below the exclusion
// threshold in any of them, the end member is excluded.
constexpr Slot kOwnSites[NA][5] = {
    {CaM2, MgM1, SiT, SiT, SiT},    {MgM2, MgM1, SiT, SiT, SiT},   {CaM2, Fe2M1, SiT, SiT, SiT},
    {CaM2, MgM1, TiM1, AlT, SiT},   {CaM2, MgM1, TiM1, Fe3T, SiT}, {CaM2, Fe3M1, AlT, SiT, SiT},
    {NaM2, AlM1, SiT, SiT, SiT}};

// The point of the last solve, kept per module and thread: the engine asks
// for values and derivatives at one composition in several calls.
struct PointCache {
  Point pt;
  long solve = -1;
};
template <int Id>
struct ModulePoint : PointCache {};

PointCache& pointCache(PyroxeneModule m) {
  if (m == PyroxeneModule::Clino) return PerThread<ModulePoint<0>>::get();
  return PerThread<ModulePoint<1>>::get();
}

// The module's flag set, the ordering solved and the point of (T, P, r) at
// its ordering state, made afresh unless the kept one is of this solve.
Point& pointOf(PyroxeneModule m, ThreadState& st, int structure, double t, double p, const double* r) {
  st.clino = structure;
  ensureSolved(m, st, t, p, r);
  PointCache& kept = pointCache(m);
  const Poly* eff = &effective(st, st.cache.structOld, t, p);
  if (!(kept.solve == st.cache.solves && kept.pt.structure == st.cache.structOld && kept.pt.eff == eff &&
        kept.pt.t == t && kept.pt.p == p)) {
    makePoint(st, t, p, r, kept.pt);
    kept.solve = st.cache.solves;
  }
  return kept.pt;
}

// One evaluation at the module's kept point: no two are alive at once.
struct Eval {
  PyroxeneModule module;
  ThreadState& st;
  const double* r;
  Point& pt;
  Eval(PyroxeneModule m, int structure, double t, double p, const double* rIn)
      : module(m), st(state(m)), r(rIn), pt(pointOf(m, st, structure, t, p, rIn)) {}
  OrderingCache& cache() { return st.cache; }
  void needFirst() { ensureFirst(st.cache, pt); }
  void needSecond() { ensureSecond(st.cache, pt); }
  // Along r_j with s following the ordering state.
  Dir alongR(int j) { return paramDir(j, st.cache.d1[j]); }
  Dir alongT() { return paramDir(QT, st.cache.d1[QT]); }
  Dir alongP() { return paramDir(QP, st.cache.d1[QP]); }
  Dir along(int q) { return paramDir(q, st.cache.d1[q]); }
  // Along r_j with only the variables held by their bounds following: the
  // others are stationary, so dG/ds times their change is zero and left out.
  Dir alongRHeld(int j) {
    double ds[NS];
    for (int a = 0; a < NS; ++a) ds[a] = st.cache.free[a] ? 0.0 : st.cache.pinSlope[a][j];
    return paramDir(j, ds);
  }
  // dG/dr_j along alongRHeld(j). Where no held variable moves with r_j the
  // direction is the unit vector of r_j: D1's sums then reduce to the terms
  // of L that move with r_j and to the gradient's own entry, to the bit.
  double slopeRHeld(int j) {
    for (int a = 0; a < NS; ++a)
      if (!st.cache.free[a] && st.cache.pinSlope[a][j] != 0.0) return D1(pt, alongRHeld(j));
    return pt.rt * kCompositionSum[j](pt.dL) + (0.0 + pt.g.grad[j]);
  }
  Dir second(int q, int q2) { return sOnlyDir(st.cache.d2[q][q2]); }
  const PureTerms& pure() { return pureTerms(module, st, pt.t, pt.p); }
};

}  // namespace

namespace pyroxene {

void gmix(PyroxeneModule module, int structure, int mask, double t, double p, const double* r,
          double* g, double* dgdr, double** d2gdr2, double*** d3gdr3) {
  Eval e(module, structure, t, p, r);
  if (mask & MASK_1) {
    const PureTerms& pure = e.pure();
    *g = gibbs(e.pt) - referenceSum(r, pure.g);
  }
  if (mask & MASK_2) {
    const PureTerms& pure = e.pure();
    for (int j = 0; j < NR; ++j) dgdr[j] = e.slopeRHeld(j) - referenceSlope(j, pure.g);
  }
  if (mask & (MASK_3 | MASK_4)) {
    e.needFirst();
    Dir w[NR];
    for (int j = 0; j < NR; ++j) w[j] = e.alongR(j);
    if (mask & MASK_3)
      for (int i = 0; i < NR; ++i)
        for (int j = i; j < NR; ++j) d2gdr2[i][j] = d2gdr2[j][i] = D2(e.pt, w[i], w[j]);
    if (mask & MASK_4)
      for (int i = 0; i < NR; ++i)
        for (int j = i; j < NR; ++j)
          for (int k = j; k < NR; ++k) {
            const double v = D3(e.pt, w[i], w[j], w[k]);
            d3gdr3[i][j][k] = d3gdr3[i][k][j] = d3gdr3[j][i][k] = v;
            d3gdr3[j][k][i] = d3gdr3[k][i][j] = d3gdr3[k][j][i] = v;
          }
  }
}

void act(PyroxeneModule module, int structure, int mask, double t, double p, const double* r,
         double* a, double* mu, double** dadr) {
  Eval e(module, structure, t, p, r);
  const double rt = e.pt.rt;
  const double g = gibbs(e.pt);
  double gr[NR];
  for (int k = 0; k < NR; ++k) gr[k] = e.slopeRHeld(k);
  double model[NA];
  for (int i = 0; i < NA; ++i) {
    double sum = g;
    for (int k = 0; k < NR; ++k) sum += (kRho[i][k] - r[k]) * gr[k];
    model[i] = sum;
  }
  if (mask == 0) {
    if (a != nullptr)
      for (int i = 0; i < NA; ++i) a[i] = std::exp(model[i] / rt);
    return;
  }
  const PureTerms& pure = e.pure();
  double activity[NA] = {};
  if (mask & (MASK_1 | MASK_3))
    for (int i = 0; i < NA; ++i) {
      const double ref = std::exp(pure.g[i] / rt);
      const double value = std::exp(model[i] / rt);
      activity[i] = ref != 0.0 ? value / ref : value;
    }
  if (mask & MASK_1)
    for (int i = 0; i < NA; ++i) a[i] = activity[i];
  if (mask & MASK_2)
    for (int i = 0; i < NA; ++i) mu[i] = model[i] - pure.g[i];
  if (mask & MASK_3) {
    e.needFirst();
    const OrderingCache& c = e.cache();
    Dir w[NR];
    for (int j = 0; j < NR; ++j) w[j] = e.alongR(j);
    for (int i = 0; i < NA; ++i) {
      // d(model_i)/dr_j along the end member's direction: the composition
      // change rho_i - r, the held variables following it and the free ones
      // moving towards the end member's own ordering.
      Dir v;
      for (int k = 0; k < NR; ++k) v.w[k] = kRho[i][k] - r[k];
      for (int l = 0; l < NS; ++l) {
        if (c.free[l]) {
          v.w[NR + l] = kSigma[i][l] - c.s[l];
        } else {
          double ds = 0.0;
          for (int k = 0; k < NR; ++k) ds += (kRho[i][k] - r[k]) * c.pinSlope[l][k];
          v.w[NR + l] = ds;
        }
      }
      finish(v);
      const double ai = activity[i];
      for (int j = 0; j < NR; ++j) dadr[i][j] = ai / rt * D2(e.pt, v, w[j]);
    }
  }
  if (mask & MASK_4) {
    const double* x = e.st.x;
    for (int i = 0; i < NA; ++i) {
      bool excluded = false;
      for (Slot slot : kOwnSites[i]) excluded = excluded || x[slot] < kExclusion;
      if (!excluded) continue;
      if (mask & MASK_1) a[i] = 0.0;
      if (mask & MASK_2) mu[i] = 0.0;
      if (mask & MASK_3)
        for (int j = 0; j < NR; ++j) dadr[i][j] = 0.0;
    }
  }
}

void hmix(PyroxeneModule module, int structure, double t, double p, const double* r, double* h) {
  Eval e(module, structure, t, p, r);
  withTP(e.pt);
  // G - T dG/dT: the configurational part cancels.
  const double value = e.pt.g.val + t * e.pt.sp.val - referenceSum(r, e.pure().h);
  if (h != nullptr) *h = value;
}

void smix(PyroxeneModule module, int structure, int mask, double t, double p, const double* r,
          double* entropy, double* dsdr, double** d2sdr2) {
  Eval e(module, structure, t, p, r);
  if (mask & MASK_1) *entropy = -gibbsT(e.pt) - referenceSum(r, e.pure().s);
  if (mask & MASK_2) {
    e.needFirst();
    const PureTerms& pure = e.pure();
    const Dir wT = e.alongT();
    for (int j = 0; j < NR; ++j) dsdr[j] = -D2(e.pt, e.alongR(j), wT) - referenceSlope(j, pure.s);
  }
  if (mask & MASK_3) {
    e.needSecond();
    const Dir wT = e.alongT();
    Dir w[NR], wjT[NR];
    for (int j = 0; j < NR; ++j) {
      w[j] = e.alongR(j);
      wjT[j] = e.second(j, QT);
    }
    for (int j = 0; j < NR; ++j)
      for (int k = j; k < NR; ++k) {
        const Dir wjk = e.second(j, k);
        const double v = D3(e.pt, w[j], w[k], wT) + D2(e.pt, wjk, wT) + D2(e.pt, wjT[j], w[k]) +
                         D2(e.pt, wjT[k], w[j]);
        d2sdr2[j][k] = d2sdr2[k][j] = -v;
      }
  }
}

void cpmix(PyroxeneModule module, int structure, int mask, double t, double p, const double* r,
           double* cp, double* dcpdt, double* dcpdr) {
  Eval e(module, structure, t, p, r);
  e.needFirst();
  const Dir wT = e.alongT();
  const double gTT = D2(e.pt, wT, wT);  // along s(T), without dG/ds d2s/dT2
  if (mask & MASK_1) *cp = -t * gTT - referenceSum(r, e.pure().cp);
  if (mask & (MASK_2 | MASK_3)) {
    e.needSecond();
    const Dir wTT = e.second(QT, QT);
    if (mask & MASK_2) {
      const double gTTT = D3(e.pt, wT, wT, wT) + 3.0 * D2(e.pt, wTT, wT);
      *dcpdt = -gTT - t * gTTT - referenceSum(r, e.pure().dcpdt);
    }
    if (mask & MASK_3) {
      const PureTerms& pure = e.pure();
      for (int j = 0; j < NR; ++j) {
        const Dir wj = e.alongR(j);
        const Dir wjT = e.second(j, QT);
        const double v = D3(e.pt, wj, wT, wT) + 2.0 * D2(e.pt, wjT, wT) + D2(e.pt, wTT, wj);
        dcpdr[j] = -t * v - referenceSlope(j, pure.cp);
      }
    }
  }
}

void vmix(PyroxeneModule module, int structure, int mask, double t, double p, const double* r,
          double* v, double* dvdr, double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2,
          double* d2vdtdp, double* d2vdp2, double* d2vdrdt, double* d2vdrdp) {
  Eval e(module, structure, t, p, r);
  // The pure end members carry no volume: only their ordering is refreshed.
  pureSolve(module, e.st, t, p);
  if (mask & MASK_1) {
    withTP(e.pt);
    *v = e.pt.vp.val;
  }
  if ((mask & ~MASK_1 & 1023) == 0) return;
  e.needFirst();
  if (mask & (MASK_3 | MASK_6 | MASK_7 | MASK_8 | MASK_9 | MASK_10)) e.needSecond();
  const Dir wP = e.alongP();
  // dV along q, and d2V along q, q2, each along the ordering state.
  auto first = [&](int q) { return D2(e.pt, e.along(q), wP); };
  auto second = [&](int q, int q2) {
    return D3(e.pt, e.along(q), e.along(q2), wP) + D2(e.pt, e.second(q, q2), wP) +
           D2(e.pt, e.second(q, QP), e.along(q2)) + D2(e.pt, e.second(q2, QP), e.along(q));
  };
  if (mask & MASK_2)
    for (int j = 0; j < NR; ++j) dvdr[j] = first(j);
  if (mask & MASK_3)
    for (int i = 0; i < NR; ++i)
      for (int j = 0; j < NR; ++j) d2vdr2[i][j] = second(i, j);
  if (mask & MASK_4) *dvdt = first(QT);
  if (mask & MASK_5) *dvdp = first(QP);
  if (mask & MASK_6) *d2vdt2 = second(QT, QT);
  if (mask & MASK_7) *d2vdtdp = second(QT, QP);
  if (mask & MASK_8) *d2vdp2 = second(QP, QP);
  if (mask & MASK_9)
    for (int j = 0; j < NR; ++j) d2vdrdt[j] = second(j, QT);
  if (mask & MASK_10)
    for (int j = 0; j < NR; ++j) d2vdrdp[j] = second(j, QP);
}

double gibbsInStructure(PyroxeneModule module, int structure, double t, double p, const double* r) {
  Eval e(module, structure, t, p, r);
  return gibbs(e.pt);
}

// ---------------------------------------------------------------------------
// Composition operations.

namespace {
const char* const kNames[NA] = {"diopside",  "clinoenstatite", "hedenbergite", "alumino-buffonite",
                                "buffonite", "essenite",       "jadeite"};
const char* const kFormulas[NA] = {"CaMgSi2O6",          "Mg2Si2O6",           "CaFeSi2O6",
                                   "CaTi0.5Mg0.5AlSiO6", "CaTi0.5Mg0.5FeSiO6", "CaFeAlSiO6",
                                   "NaAlSi2O6"};
const char kTemplate[] = "    Na_.__Ca_.__Fe''_.__Mg_.__Fe'''_.__Ti_.__Al_.__Si_.__O6";

const char* entry(const char** list, int count, int i) {
  return list != nullptr && i < count && list[i] != nullptr ? list[i] : "(missing)";
}
}  // namespace

// Each check reports its own failures only, one line per mismatching entry.
int checkTable(int mask, const char* module, int na, int nr, const char** names,
               const char** formulas) {
  bool result = true;
  if ((mask & MASK_1) && na != NA) {
    result = false;
    std::printf("<<%s>> Wrong number of components!\n", module);
  }
  if ((mask & MASK_2) && nr != NR) {
    result = false;
    std::printf("<<%s>> Wrong number of indep variables!\n", module);
  }
  if (mask & MASK_3)
    for (int i = 0; i < NA; ++i) {
      const char* given = entry(names, na, i);
      if (std::strcmp(given, kNames[i]) == 0 && names != nullptr && i < na) continue;
      result = false;
      std::printf("<<%s>> Component[%d] should be %s not %s.\n", module, i, kNames[i], given);
    }
  if (mask & MASK_4)
    for (int i = 0; i < NA; ++i) {
      const char* given = entry(formulas, na, i);
      if (std::strcmp(given, kFormulas[i]) == 0 && formulas != nullptr && i < na) continue;
      result = false;
      std::printf("<<%s>> Component[%d] should have formula %s not %s.\n", module, i, kFormulas[i],
                  given);
    }
  return result ? 1 : 0;
}

bool convertShared(const char* function, int inpMask, int outMask, const double* m, double* r,
                   double* x, double** dm, double*** d2m, double** dr, double**** d3m) {
  if (inpMask == MASK_2) {
    if (outMask & ~(MASK_3 | MASK_4 | MASK_5 | MASK_6 | MASK_8)) reportIllegalCon(function, inpMask, outMask);
    // r_i = N_i / g with N = (m2, m3 + m6/2, m4 - m6/2, m5 + m6/2, m6, m1).
    static constexpr double kC[NR][NA] = {{0, 0, 1, 0, 0, 0, 0},   {0, 0, 0, 1, 0, 0, 0.5},
                                          {0, 0, 0, 0, 1, 0, -0.5}, {0, 0, 0, 0, 0, 1, 0.5},
                                          {0, 0, 0, 0, 0, 0, 1},   {0, 1, 0, 0, 0, 0, 0}};
    double g = 0.0;
    for (int j = 0; j < NA; ++j) g += m[j];
    const bool zero = g == 0.0;
    double rr[NR];
    for (int i = 0; i < NR; ++i) {
      double n = 0.0;
      for (int j = 0; j < NA; ++j) n += kC[i][j] * m[j];
      rr[i] = zero ? 0.0 : n / g;
    }
    if (outMask & MASK_3)
      for (int i = 0; i < NR; ++i) r[i] = rr[i];
    if (outMask & MASK_4)
      for (int j = 0; j < NA; ++j) x[j] = zero ? 0.0 : m[j] / g;
    if (outMask & MASK_5)
      for (int i = 0; i < NR; ++i)
        for (int j = 0; j < NA; ++j) dm[i][j] = zero ? 0.0 : (kC[i][j] - rr[i]) / g;
    if (outMask & MASK_6) {
      const double g2 = g * g;
      for (int i = 0; i < NR; ++i)
        for (int j = 0; j < NA; ++j)
          for (int k = 0; k < NA; ++k) d2m[i][j][k] = zero ? 0.0 : (2.0 * rr[i] - kC[i][j] - kC[i][k]) / g2;
    }
    if (outMask & MASK_8) {
      const double g3 = g * g * g;
      for (int i = 0; i < NR; ++i)
        for (int j = 0; j < NA; ++j)
          for (int k = 0; k < NA; ++k)
            for (int l = 0; l < NA; ++l)
              d3m[i][j][k][l] = zero ? 0.0 : 2.0 * (kC[i][j] + kC[i][k] + kC[i][l] - 3.0 * rr[i]) / g3;
    }
    return true;
  }
  if (inpMask == MASK_3) {
    if (outMask & ~(MASK_4 | MASK_7)) reportIllegalCon(function, inpMask, outMask);
    if (outMask & MASK_4) fractions(r, x);
    if (outMask & MASK_7) {
      for (int i = 0; i < NA; ++i)
        for (int j = 0; j < NR; ++j) dr[i][j] = 0.0;
      for (int j = 0; j < NR; ++j) dr[0][j] = -1.0;
      dr[0][4] = -0.5;
      dr[1][5] = 1.0;
      dr[2][0] = 1.0;
      dr[3][1] = 1.0;
      dr[3][4] = -0.5;
      dr[4][2] = 1.0;
      dr[4][4] = 0.5;
      dr[5][3] = 1.0;
      dr[5][4] = -0.5;
      dr[6][4] = 1.0;
    }
    return true;
  }
  return false;
}

void membersFromCations(double na, double ca, double mg, double ti, double al, double ferrous,
                        double ferric, double* m) {
  m[0] = ca + na / 2.0 - al / 2.0 - ferric / 2.0 - ferrous - ti;
  m[1] = mg / 2.0 - ca / 2.0 + al / 4.0 + ferrous / 2.0 + ferric / 4.0 - na / 4.0;
  m[2] = ferrous;
  m[3] = ti + al / 2.0 - ferric / 2.0 - na / 2.0;
  m[4] = ti - al / 2.0 + ferric / 2.0 + na / 2.0;
  m[5] = al / 2.0 + ferric / 2.0 - na / 2.0 - ti;
  m[6] = na;
}

void membersByChargeBalance(const double* e, double* m) {
  const double na = e[11], mg = e[12], al = e[13], si = e[14], ca = e[20], ti = e[22], cr = e[24],
               mn = e[25], fe = e[26];
  const double cations = na + mg + al + si + ca + ti + cr + mn + fe;
  const double charge = na + 2.0 * mg + 3.0 * al + 4.0 * si + 2.0 * ca + 4.0 * ti + 3.0 * cr +
                        2.0 * mn + 2.0 * fe;
  const double estimate = 3.0 * cations - charge;
  double ferric = estimate, ferrous = fe - estimate;
  if (estimate < 0.0) {
    ferric = 0.0;
    ferrous = fe;
  } else if (fe - estimate < 0.0) {
    ferric = fe;
    ferrous = 0.0;
  }
  // Chromium counts as aluminium and manganese as ferrous iron.
  membersFromCations(na, ca, mg, ti, al + cr, ferrous + mn, ferric, m);
}

char* structuralFormula(const double* r) {
  const double values[8] = {r[4],
                            1.0 - r[4] - r[5],
                            r[0],
                            1.0 - r[0] - r[1] / 2.0 - r[2] / 2.0 - r[3] - r[4] / 2.0 + r[5],
                            r[2] + r[3],
                            (r[1] + r[2]) / 2.0,
                            r[1] + r[3],
                            2.0 - r[1] - r[2] - r[3] + r[4] / 2.0};
  return fillFormulaTemplate(kTemplate, values, 8);
}

}  // namespace pyroxene

// ---------------------------------------------------------------------------
// Probes.

namespace {

template <PyroxeneModule M>
struct ProbeFns {
  static int ownStructure() {
    return M == PyroxeneModule::Clino ? kPyxClinoStructure : kPyxOrthoStructure;
  }
  static void orderOwn(int mask, double t, double p, const double* r, double* s, double* dsdr,
                       double* dsdt, double* dsdp, double* d2sdr2, double* d2sdrdt,
                       double* d2sdrdp, double* d2sdt2, double* d2sdtdp, double* d2sdp2) {
    state(M).clino = ownStructure();
    order(M, mask, t, p, r, s, dsdr, dsdt, dsdp, d2sdr2, d2sdrdt, d2sdrdp, d2sdt2, d2sdtdp, d2sdp2);
  }
  static void orderAsIs(int mask, double t, double p, const double* r, double* s, double* dsdr,
                        double* dsdt, double* dsdp, double* d2sdr2, double* d2sdrdt,
                        double* d2sdrdp, double* d2sdt2, double* d2sdtdp, double* d2sdp2) {
    order(M, mask, t, p, r, s, dsdr, dsdt, dsdp, d2sdr2, d2sdrdt, d2sdrdp, d2sdt2, d2sdtdp, d2sdp2);
  }
  // G at a given state from the unfloored site fractions.
  static double gibbsAt(double t, double p, const double* r, const double* s) {
    ThreadState& st = state(M);
    double x[NX];
    fixedFractions(r, x);
    const double raw[NX] = {(2.0 * r[3] + r[4] - 2.0 * s[0]) / 4.0,
                            (2.0 * r[0] - r[5] - s[1]) / 2.0,
                            (2.0 * r[3] + r[4] + 2.0 * s[0]) / 4.0,
                            1.0 - r[0] - r[3] - (r[1] + r[2] + r[4] - r[5] - s[1]) / 2.0,
                            x[TiM1], x[CaM2],
                            (r[5] + s[1]) / 2.0,
                            (r[5] - s[1]) / 2.0,
                            x[NaM2],
                            (4.0 * r[1] + 2.0 * r[3] - r[4] + 2.0 * s[0]) / 8.0,
                            (4.0 * r[2] + 2.0 * r[3] - r[4] - 2.0 * s[0]) / 8.0,
                            x[SiT]};
    for (int k = 0; k < NX; ++k) {
      if (raw[k] < -1e-14) return INFINITY;
      x[k] = raw[k] < kEps ? kEps : raw[k];
    }
    double y[NC];
    termArguments(x, y);
    double L = 0.0;
    for (int k = 0; k < NC; ++k) L += kTermCoef[k] * y[k] * std::log(y[k]);
    double z[NZ];
    for (int j = 0; j < NR; ++j) z[j] = r[j];
    z[S0] = s[0];
    z[S1] = s[1];
    Local local;
    expand(effective(st, st.clino, t, p), z, local);
    return R * t * L + local.val;
  }
  static double gibbsOfMixingAt(double t, double p, const double* r, const double* s) {
    state(M).clino = ownStructure();
    const double g = gibbsAt(t, p, r, s);
    return g - referenceSum(r, pureTerms(M, state(M), t, p).g);
  }
  static long solves() { return state(M).cache.solves; }
  static int lastPasses() { return state(M).cache.passes; }
  static long unconverged() { return state(M).cache.unconverged; }
  static long rescued() { return state(M).cache.rescued; }
  static long pureSolves() { return state(M).pure.solves; }
  static int purePasses() { return state(M).pure.passes; }
  static bool lastWarm() { return state(M).cache.warm; }
  static int structure() { return state(M).clino; }
  static void setStructure(int flag) { state(M).clino = flag; }
  static void siteFractions(double* x) {
    for (int k = 0; k < NX; ++k) x[k] = state(M).x[k];
  }
  static void pureOrderFn(int mask, double t, double p, double* s, double* dsdt, double* dsdp,
                          double* d2sdt2, double* d2sdtdp, double* d2sdp2) {
    pureOrder(M, mask, t, p, s, dsdt, dsdp, d2sdt2, d2sdtdp, d2sdp2);
  }
  static void purePyxFn(int mask, double t, double p, double* expG, double* g, double* g2, double* h,
                        double* s, double* cp, double* dcpdt, double* v, double* dvdt, double* dvdp,
                        double* d2vdt2, double* d2vdtdp, double* d2vdp2) {
    purePyx(M, mask, t, p, expG, g, g2, h, s, cp, dcpdt, v, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2);
  }
  static PyroxeneProbe make() {
    PyroxeneProbe probe;
    probe.ordering.ns = NS;
    probe.ordering.nr = NR;
    probe.ordering.order = orderOwn;
    probe.ordering.gibbsAt = gibbsOfMixingAt;
    probe.ordering.solveCount = solves;
    probe.ordering.lastIterations = lastPasses;
    probe.structure = structure;
    probe.setStructure = setStructure;
    probe.order = orderAsIs;
    probe.siteFractions = siteFractions;
    probe.pureOrder = pureOrderFn;
    probe.purePyx = purePyxFn;
    probe.solves = solves;
    probe.lastPasses = lastPasses;
    probe.unconverged = unconverged;
    probe.rescued = rescued;
    probe.pureSolves = pureSolves;
    probe.purePasses = purePasses;
    probe.lastWarm = lastWarm;
    probe.gibbsAt = gibbsAt;
    return probe;
  }
};

}  // namespace

const PyroxeneProbe& pyroxeneProbe(PyroxeneModule module) {
  static const PyroxeneProbe clino = ProbeFns<PyroxeneModule::Clino>::make();
  static const PyroxeneProbe ortho = ProbeFns<PyroxeneModule::Ortho>::make();
  return module == PyroxeneModule::Clino ? clino : ortho;
}

}  // namespace orv
