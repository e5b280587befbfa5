// The ordered-species liquid: an associated solution of the 19 liquid
// components and one further species, CaCO3 (= CaSiO3 + CO2 - SiO2), whose
// mole fraction s is an internal ordering variable found by minimising G at
// fixed composition, temperature and pressure.
//
//   G(r, s) = Q_G(r, s) + R T n [sum_{x_i > 0} x_i ln x_i + B(x_w)] + G_ter(r)
//
// Q_G is the complete quadratic in z = (r_1 .. r_18, s) that takes each
// species' standard-state value at its point and, along the join of two
// species, the regular-solution excess W/4 at the midpoint; B is the water
// term x ln x + (1 - x) ln(1 - x) of the water species. (That quadratic is
// sum_e x_e G_e + sum_{i<j} W_ij x_i x_j in the species fractions, which are
// linear in z.) The 210 x 210 matrix that turns species values and pair
// energies into the coefficients of Q depends only on the species points: it
// is fitted once and kept in the cache file "liquid-model-batch.inp" of the
// working directory.
//
// One component serves every calibration of the model: a calibration names
// its interaction table and its cache-file stamp, and owns one OrderedLiquid
// record (the module state). Calculation mode 0 instantiates it in
// liquid/liquid_yrvane.cpp.
//
// Layout of the 210 Taylor terms (0-based columns): 0 the constant, 1 + a the
// coordinate z_a (a = 0..17 the r, a = 18 s), then the products z_a z_b
// (a <= b) in lexicographic order, column termOf(a, b). Rows of taylorCoeff
// (design points): 0..19 the species, 20 + p the species pair p in the order
// (0,1), (0,2), .., (0,19), (1,2), .., (18,19). The parameter vector w has
// 630 entries: part x 210 + row, part 0 enthalpy, 1 entropy, 2 volume, row
// 0..189 a pair and 190..209 a species of the interaction table.
#pragma once

#include <string>
#include <vector>

#include "core/mthread.h"
#include "core/numerical.h"
#include "core/tables.h"

namespace orv {

inline constexpr int kOlComponents = 19;
inline constexpr int kOlR = 18;                    // composition variables
inline constexpr int kOlSpecies = 20;              // components and CaCO3
inline constexpr int kOlCoordinates = 19;          // r_1 .. r_18, s
inline constexpr int kOlPairs = 190;
inline constexpr int kOlTerms = 210;               // Taylor terms, = design points
inline constexpr int kOlTableRows = 210;           // liquid rows of an interaction table
inline constexpr int kOlParameters = 3 * kOlTableRows;
inline constexpr int kOlSCoordinate = 18;          // index of s among the coordinates

// Component fractions y_0 = 1 - sum r, y_k = r_k (k = 1..18).
inline void componentFractions(const double* r, double* y) {
  double sum = 0.0;
  for (int k = 0; k < kOlR; ++k) {
    y[k + 1] = r[k];
    sum += r[k];
  }
  y[0] = 1.0 - sum;
}

// Column of the product z_a z_b, a <= b (0-based coordinates, 18 = s).
constexpr int termOf(int a, int b) { return 20 + 19 * a - a * (a + 1) / 2 + b; }
// Row of the pair i < j of species (0..19) in an interaction table.
constexpr int pairRowOf(int i, int j) { return 19 * i - i * (i - 1) / 2 + (j - i - 1); }
static_assert(termOf(0, 0) == 20 && termOf(0, 18) == 38 && termOf(1, 1) == 39 && termOf(18, 18) == 209);
static_assert(pairRowOf(0, 1) == 0 && pairRowOf(0, 19) == 18 && pairRowOf(1, 2) == 19 && pairRowOf(18, 19) == 189);

// What one calibration of the model brings.
struct OrderedLiquidCalibration {
  const char* module;          // name in messages, e.g. "liquid"
  const char* suffix;          // of the operation names in messages: "conLiq" + suffix
  ModelParameter* parameters;  // rows 0..189 the pairs, 190..209 the species
  const char* compileDate;     // cache-file stamp: 11 characters, "Mmm dd yyyy"
  const char* compileTime;     // 8 characters, "hh:mm:ss"
  // The calibrations with CO2 (modes 3 and 4): the starting ordering state is
  // searched from the lower end of the feasible interval, max(0, sum r - 1),
  // and a failed search is silent; testLiq's bit 32 refuses a liquid without
  // moles and its bit 128 always passes; actLiq with an empty mask stores s
  // in a[0]; and the parameter derivatives of the chemical potentials and
  // mixing properties (actLiq bits 8, 64, 256, hmixLiq 2, smixLiq 8,
  // vmixLiq 1024) are zeros, whatever the active flags of the table.
  bool volatileForm = false;
  // A vanishing d2G/ds2 gives a zero Newton step and zero derivatives of s
  // (the pseudo-inverse of the 1 x 1 system), not a failed solve; the step is
  // not refined.
  bool pseudoInverseStep = false;
  // Whether order serves ORDER_DTW (d2s/dTdw); the calibration with CO2 and
  // H2O ignores the bit.
  bool servesDsdTdw = true;
};

// A build time "hh:mm:ss" moved on by whole hours: calibrations compiled in
// the same second still stamp their cache files apart.
struct BuildTime {
  char text[9];
};
constexpr BuildTime shiftedBuildTime(const char* time, int hours) {
  BuildTime out{};
  for (int i = 0; i < 8; ++i) out.text[i] = time[i];
  const int h = ((time[0] - '0') * 10 + (time[1] - '0') + hours) % 24;
  out.text[0] = static_cast<char>('0' + h / 10);
  out.text[1] = static_cast<char>('0' + h % 10);
  return out;
}

// A property expanded to second order in (r, s): value
// c + sum r_k rk_k + s_ s + sum_k rr_kk r_k^2 + sum_{k<l} rr_kl r_k r_l
// + sum rs_k r_k s + ss s^2; rr holds each off-diagonal coefficient in both
// triangles.
struct QuadraticSet {
  double c = 0.0;
  double r[kOlR] = {};
  double s = 0.0;
  double rr[kOlR][kOlR] = {};
  double rs[kOlR] = {};
  double ss = 0.0;
};
// A property expanded to first order: c + sum r_k rk_k + s_ s.
struct LinearSet {
  double c = 0.0;
  double r[kOlR] = {};
  double s = 0.0;
};

// Why a liquid call could not find the ordering state.
enum class OrderStatus {
  ok,
  notConverged,     // the iteration cap was reached far from a root: the last iterate stands
  infeasible,       // no ordering state gives non-negative species fractions
  singular,         // d2G/ds2 vanished, is infinite or is not a number
  noStandardState,  // a species' standard state could not be evaluated
  notSetUp,         // the current tables do not fit the model
};

// Mask bits of `order`'s outputs.
inline constexpr int ORDER_S = 1, ORDER_DR = 2, ORDER_DT = 4, ORDER_DP = 8, ORDER_DR2 = 16, ORDER_DRT = 32,
                     ORDER_DRP = 64, ORDER_DT2 = 128, ORDER_DTP = 256, ORDER_DP2 = 512, ORDER_DW = 1024,
                     ORDER_DTW = 2048;

// Outputs of `order`, written only under their bits.
struct OrderOutputs {
  double* s = nullptr;
  double* dr = nullptr;    // [18]
  double* dt = nullptr;
  double* dp = nullptr;
  double* dr2 = nullptr;   // [18 * 18], row-major
  double* drt = nullptr;   // [18]
  double* drp = nullptr;   // [18]
  double* dt2 = nullptr;
  double* dtp = nullptr;
  double* dp2 = nullptr;
  double* dw = nullptr;    // [630]
  double* dtw = nullptr;   // [630]
};

// The module state of one calibration.
struct OrderedLiquid {
  explicit OrderedLiquid(const OrderedLiquidCalibration& cal) : calibration(cal) {}

  OrderedLiquidCalibration calibration;
  MTHREAD_MUTEX_T global_data_mutex = 0;

  // Set-up.
  bool ready = false;
  std::string setupFailure;  // why the last set-up failed (empty: none)
  int NE = 0;
  int nH2O = -1, nCO2 = -1;
  double rsEndmembers[kOlSpecies][kOlCoordinates] = {};
  double weights[kOlSpecies] = {};

  // taylorCoeff[E * 210 + k]: weight of design point E's value in Taylor term k.
  std::vector<double> taylorCoeff;
  bool coefficientsFromCache = false;
  bool cacheNoticeGiven = false;

  // Species state at the (r, s) of the last feasible rANDsTOx.
  double xSpecies[kOlSpecies] = {};
  double dxSpeciesdr[kOlSpecies][kOlR] = {};
  double dxSpeciesds[kOlSpecies] = {};
  double d2xSpeciesdrds[kOlSpecies][kOlR] = {};
  double nSpecies = 1.0, dnSpeciesds = 0.0, d2nSpeciesds2 = 0.0, d3nSpeciesds3 = 0.0;

  // Coefficient sets at (tCoeff, pCoeff).
  QuadraticSet g, h, s, v;
  LinearSet cp, dcpdt, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2;

  // Ordering cache.
  bool coefficientsValid = false;
  double tCoeff = -9999.0, pCoeff = -9999.0;
  bool solutionValid = false;
  double tOld = -9999.0, pOld = -9999.0;
  double rOld[kOlR] = {};
  double sOld = 0.0;
  double d2gds2Solved = 1.0;  // d2G/ds2 at sOld, the divisor of every derivative of s
  double shadowParameters[kOlTableRows][3] = {};
  double eosShadowParameters[kOxideCount][3] = {};
  bool convergedInOrder = false;
  int returnMixingProperties = 1;
  int iterationLimit = 200;  // Newton iterations of one solve

  // Reference record of getEosRefParameters.
  double eosReference[21] = {};

  // Linear programs of the starting ordering state (allocated on first use).
  DMatrix simplexTableau;
  IVector simplexIzrov, simplexIposv;

  // Work counters (never reset): coefficient rebuilds (20 standard-state
  // evaluations each), solves and Newton iterations.
  long rebuilds = 0, solves = 0, iterations = 0;

  // Ternary H2O-CO2 term and its r-derivatives.
  double gT = 0.0;
  double dgdrT[kOlR] = {};
  double d2gdr2T[kOlR][kOlR] = {};
  double d3gdr3T[kOlR][kOlR][kOlR] = {};

  // Derivative work arrays filled by the builders.
  double dgdr[kOlR] = {};
  double dgds = 0.0;
  double d2gdr2[kOlR][kOlR] = {};
  double d2gdrds[kOlR] = {};
  double d2gds2 = 0.0;
  double d2gdrdt[kOlR] = {};
  double d2gdsdt = 0.0;
  double d2gdsdp = 0.0;
  double d3gdr2ds[kOlR][kOlR] = {};
  double d3gdr2dt[kOlR][kOlR] = {};
  double d3gdr3[kOlR][kOlR][kOlR] = {};
  double d3gdrds2[kOlR] = {};
  double d3gdrdsdt[kOlR] = {};
  double d3gdrdsdp[kOlR] = {};
  double d3gds3 = 0.0;
  double d3gds2dt = 0.0;
  std::vector<double> dgdw, d2gdsdw, d2gdtdw, d3gds2dw, d3gdsdtdw;  // [630]
  std::vector<double> d2gdrdw, d3gdrdsdw, d3gdrdtdw;               // [18 * 630]
  // ds/dw and d2s/dTdw as the parameter-derivative outputs receive them.
  std::vector<double> dsdw, d2sdtdw;  // [630]
};

// ---------------------------------------------------------------------------
// Set-up, species and Taylor coefficients.

// Runs the set-up once (later calls return at once): species points and
// weights, and the Taylor matrix from the cache file or a fit. False, with
// model.setupFailure and a message printed once, when the current liquid table
// is not one of 19 components and 20 species.
bool setUpOrderedLiquid(OrderedLiquid& model);

// Species fractions at (r, s) into xSpecies; 1 when all are >= 0 (the
// derivative arrays are then set too), else 0.
int rANDsTOx(OrderedLiquid& model, const double* r, double s);

// Adds weight * phi(z) into a design row of 210 entries (0-based columns).
void loadTaylor(double* row, const double* z, double weight);

// The Taylor matrix of the model's species points, fitted afresh; writes the
// cache file (atomically: a temporary name, then a rename).
void fitTaylorCoefficients(OrderedLiquid& model);
// Reads the cache file when its stamp is the model's and its 44100 values
// invert the design matrix; true when taylorCoeff was filled from it.
bool readTaylorCoefficients(OrderedLiquid& model);
// The 210 x 210 design matrix of the model's species points, row-major.
std::vector<double> taylorDesignMatrix(const OrderedLiquid& model);

// Name of the cache file in the working directory.
inline constexpr const char* kTaylorCacheFile = "liquid-model-batch.inp";

// ---------------------------------------------------------------------------
// Ordering solve.

// A starting s for r at which every species fraction is non-negative whenever
// the linear constraints allow one; *fromSimplex (when given) says whether
// the linear programs chose it.
double initialGuessOrdering(OrderedLiquid& model, const double* r, bool* fromSimplex = nullptr);

// The equilibrium ordering state at (t, p, r) and its derivatives. Rebuilds
// the coefficient sets when t, p or an active parameter changed, solves when
// they or r changed, and leaves the species state at (r, s). Outputs are
// written under their bits unless the status is infeasible, singular or
// noStandardState; after notConverged they belong to the last iterate.
OrderStatus order(OrderedLiquid& model, int mask, double t, double p, const double* r, const OrderOutputs& out);

// ---------------------------------------------------------------------------
// Builders: G and its partial derivatives at fixed s, at the species state of
// the last rANDsTOx (which must belong to the same r and s). Each writes the
// model's work array of the same name or returns the value.

double fillG(OrderedLiquid& m, const double* r, double s, double t);
void fillDGDR(OrderedLiquid& m, const double* r, double s, double t);
double fillDGDS(OrderedLiquid& m, const double* r, double s, double t);
void fillD2GDR2(OrderedLiquid& m, const double* r, double t);
void fillD2GDRDS(OrderedLiquid& m, double t);
void fillD2GDS2(OrderedLiquid& m, double t);
void fillD3GDR2DS(OrderedLiquid& m, double t);
void fillD3GDRDS2(OrderedLiquid& m, double t);
void fillD3GDS3(OrderedLiquid& m, double t);
void fillD3GDR3(OrderedLiquid& m, const double* r, double t);
double fillS(OrderedLiquid& m, const double* r, double s);
void fillD2GDRDT(OrderedLiquid& m, const double* r, double s);
void fillD2GDSDT(OrderedLiquid& m, const double* r, double s);
void fillD3GDR2DT(OrderedLiquid& m);
void fillD3GDRDSDT(OrderedLiquid& m);
void fillD3GDS2DT(OrderedLiquid& m);
void fillD2GDSDP(OrderedLiquid& m, const double* r, double s);
void fillD3GDRDSDP(OrderedLiquid& m);
void fillDGDW(OrderedLiquid& m, const double* r, double s, double t, double p);
void fillD2GDRDW(OrderedLiquid& m, const double* r, double s, double t, double p);
void fillD2GDSDW(OrderedLiquid& m, const double* r, double s, double t, double p);
void fillD2GDTDW(OrderedLiquid& m, const double* r, double s);
void fillD3GDS2DW(OrderedLiquid& m, double t, double p);
void fillD3GDSDTDW(OrderedLiquid& m, const double* r, double s);
// The ternary H2O-CO2 term: bits 1, 2, 4, 8 its value and first, second and
// third r-derivatives.
void ternaryH2OCO2terms(OrderedLiquid& m, int mask, const double* r);

// Values of the coefficient sets at (r, s).
double quadraticValue(const QuadraticSet& q, const double* r, double s);
double quadraticDr(const QuadraticSet& q, const double* r, double s, int k);
double quadraticDs(const QuadraticSet& q, const double* r, double s);
double quadraticDrDr(const QuadraticSet& q, int k, int l);
double linearValue(const LinearSet& q, const double* r, double s);

// Taylor row of design point E (0..209) evaluated at (r, s), and its r- and
// s-derivatives: Phi_E of the parameter derivatives.
double designPointValue(const OrderedLiquid& m, int point, const double* r, double s);
double designPointDr(const OrderedLiquid& m, int point, const double* r, double s, int k);
double designPointDs(const OrderedLiquid& m, int point, const double* r, double s);
// Design point of interaction-table row `row` (0..209).
inline int designPointOf(int row) { return row < kOlPairs ? row + kOlSpecies : row - kOlPairs; }

// ---------------------------------------------------------------------------
// Public operations of a calibration (arguments as in liquid/liquid.h).

void orderedConLiq(OrderedLiquid& m, int inpMask, int outMask, double t, double p, double* ox, const double* mol,
                   double* r, double* x, double** dm, double*** d2m, double* logfO2);
int orderedTestLiq(OrderedLiquid& m, int mask, double t, double p, int na, int nr, const char* const* names,
                   const char* const* formulas, const double* r, const double* mol);
void orderedDispLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, char** formula);
void orderedActLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* a, double* mu,
                   double** dadr, double** dmudw);
void orderedGmixLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* g, double* dgdr,
                    double** d2gdr2, double*** d3gdr3);
void orderedHmixLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* h, double* dhdw);
void orderedSmixLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* s, double* dsdr,
                    double** d2sdr2, double* dsdw);
void orderedCpmixLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* cp, double* dcpdt,
                     double* dcpdr);
void orderedVmixLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* v, double* dvdr,
                    double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
                    double* d2vdrdt, double* d2vdrdp, double* dvdw);
void orderedMuO2Liq(OrderedLiquid& m, int mask, double t, double p, const double* mol, double* mu, double* dmudm,
                    double* dmudt, double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp,
                    double* d2mudt2, double* d2mudtdp, double* d2mudp2);
void orderedVisLiq(OrderedLiquid& m, int mask, double t, double p, const double* r, double* viscosity);

// The eleven public bodies of a calibration, conLiq##SUFFIX to visLiq##SUFFIX
// (arguments as in liquid/liquid.h): the declarations for its header, and
// the definitions, each handing its call to the operation above with the
// calibration's model, for its source file.
#define ORV_ORDERED_LIQUID_DECLARATIONS(SUFFIX)                                                                   \
  void conLiq##SUFFIX(int inpMask, int outMask, double t, double p, double* ox, const double* m, double* r,       \
                      double* x, double** dm, double*** d2m, double* logfO2);                                     \
  int testLiq##SUFFIX(int mask, double t, double p, int na, int nr, const char* const* names,                     \
                      const char* const* formulas, const double* r, const double* m);                             \
  void dispLiq##SUFFIX(int mask, double t, double p, const double* r, char** formula);                            \
  void actLiq##SUFFIX(int mask, double t, double p, const double* r, double* a, double* mu, double** dadr,        \
                      double** dmudw);                                                                            \
  void gmixLiq##SUFFIX(int mask, double t, double p, const double* r, double* g, double* dgdr, double** d2gdr2,   \
                       double*** d3gdr3);                                                                         \
  void hmixLiq##SUFFIX(int mask, double t, double p, const double* r, double* h, double* dhdw);                   \
  void smixLiq##SUFFIX(int mask, double t, double p, const double* r, double* s, double* dsdr, double** d2sdr2,   \
                       double* dsdw);                                                                             \
  void cpmixLiq##SUFFIX(int mask, double t, double p, const double* r, double* cp, double* dcpdt, double* dcpdr); \
  void vmixLiq##SUFFIX(int mask, double t, double p, const double* r, double* v, double* dvdr, double** d2vdr2,   \
                       double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,              \
                       double* d2vdrdt, double* d2vdrdp, double* dvdw);                                           \
  void muO2Liq##SUFFIX(int mask, double t, double p, const double* m, double* mu, double* dmudm, double* dmudt,   \
                       double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp, double* d2mudt2,      \
                       double* d2mudtdp, double* d2mudp2);                                                        \
  void visLiq##SUFFIX(int mask, double t, double p, const double* r, double* viscosity);

#define ORV_ORDERED_LIQUID_BODIES(SUFFIX, MODEL)                                                                  \
  void conLiq##SUFFIX(int inpMask, int outMask, double t, double p, double* ox, const double* m, double* r,       \
                      double* x, double** dm, double*** d2m, double* logfO2) {                                    \
    orderedConLiq(MODEL, inpMask, outMask, t, p, ox, m, r, x, dm, d2m, logfO2);                                   \
  }                                                                                                               \
  int testLiq##SUFFIX(int mask, double t, double p, int na, int nr, const char* const* names,                     \
                      const char* const* formulas, const double* r, const double* m) {                            \
    return orderedTestLiq(MODEL, mask, t, p, na, nr, names, formulas, r, m);                                      \
  }                                                                                                               \
  void dispLiq##SUFFIX(int mask, double t, double p, const double* r, char** formula) {                           \
    orderedDispLiq(MODEL, mask, t, p, r, formula);                                                                \
  }                                                                                                               \
  void actLiq##SUFFIX(int mask, double t, double p, const double* r, double* a, double* mu, double** dadr,        \
                      double** dmudw) {                                                                           \
    orderedActLiq(MODEL, mask, t, p, r, a, mu, dadr, dmudw);                                                      \
  }                                                                                                               \
  void gmixLiq##SUFFIX(int mask, double t, double p, const double* r, double* g, double* dgdr, double** d2gdr2,   \
                       double*** d3gdr3) {                                                                        \
    orderedGmixLiq(MODEL, mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);                                                \
  }                                                                                                               \
  void hmixLiq##SUFFIX(int mask, double t, double p, const double* r, double* h, double* dhdw) {                  \
    orderedHmixLiq(MODEL, mask, t, p, r, h, dhdw);                                                                \
  }                                                                                                               \
  void smixLiq##SUFFIX(int mask, double t, double p, const double* r, double* s, double* dsdr, double** d2sdr2,   \
                       double* dsdw) {                                                                            \
    orderedSmixLiq(MODEL, mask, t, p, r, s, dsdr, d2sdr2, dsdw);                                                  \
  }                                                                                                               \
  void cpmixLiq##SUFFIX(int mask, double t, double p, const double* r, double* cp, double* dcpdt,                 \
                        double* dcpdr) {                                                                          \
    orderedCpmixLiq(MODEL, mask, t, p, r, cp, dcpdt, dcpdr);                                                      \
  }                                                                                                               \
  void vmixLiq##SUFFIX(int mask, double t, double p, const double* r, double* v, double* dvdr, double** d2vdr2,   \
                       double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,              \
                       double* d2vdrdt, double* d2vdrdp, double* dvdw) {                                          \
    orderedVmixLiq(MODEL, mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp,  \
                   dvdw);                                                                                         \
  }                                                                                                               \
  void muO2Liq##SUFFIX(int mask, double t, double p, const double* m, double* mu, double* dmudm, double* dmudt,   \
                       double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp, double* d2mudt2,      \
                       double* d2mudtdp, double* d2mudp2) {                                                       \
    orderedMuO2Liq(MODEL, mask, t, p, m, mu, dmudm, dmudt, dmudp, d2mudm2, d2mudmdt, d2mudmdp, d2mudt2,           \
                   d2mudtdp, d2mudp2);                                                                            \
  }                                                                                                               \
  void visLiq##SUFFIX(int mask, double t, double p, const double* r, double* viscosity) {                         \
    orderedVisLiq(MODEL, mask, t, p, r, viscosity);                                                               \
  }

// ---------------------------------------------------------------------------
// Volume model from the oxides' sound speeds (no caller in the system uses it).

// Reference volume record of a composition (21 values, see the source), valid
// until the next call.
const double* getEosRefParameters(OrderedLiquid& m, const double* r);
// Writes V1ref, V2, V3, V4, a, b and returns 1 + a (P - 1) + b (P - 1)^2; 0,
// writing nothing, for a composition without oxides or volume.
double retLiqEosParam(OrderedLiquid& m, const double* r, double t, double p, double* v1Ref, double* v2,
                      double* v3, double* v4, double* a, double* b);
// Integral of the volume of oxide `oxide` from 1 bar to p at t (J/mol); 0 on
// failure, with liqERRstate set.
double integralV_QWsp(int oxide, double t, double p);

}  // namespace orv
