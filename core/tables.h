// Model tables: record types of the solid, liquid, oxide and element tables,
// the calculation mode and the current-table globals that every subsystem reads.
#pragma once

#include <string>
#include <vector>

namespace orv {

constexpr int kElementCount = 107;  // every element vector is indexed by atomic number 0..106
constexpr int kOxideCount = 19;     // nc
constexpr int kOxideRows = 20;      // bulkSystem rows: the 19 oxides and FeO1_3

// Properties of one end member, component or phase, or totals of a phase or system.
// J, J/K, J/bar and their derivatives; the field order is fixed.
struct ThermoData {
  double g = 0.0;
  double h = 0.0;
  double s = 0.0;
  double v = 0.0;
  double cp = 0.0;
  double dcpdt = 0.0;
  double dvdt = 0.0;
  double dvdp = 0.0;
  double d2vdt2 = 0.0;
  double d2vdp2 = 0.0;
  double d2vdtdp = 0.0;
};

// out += factor * in, field by field.
inline void addScaled(ThermoData* out, const ThermoData& in, double factor) {
  out->g += factor * in.g;
  out->h += factor * in.h;
  out->s += factor * in.s;
  out->v += factor * in.v;
  out->cp += factor * in.cp;
  out->dcpdt += factor * in.dcpdt;
  out->dvdt += factor * in.dvdt;
  out->dvdp += factor * in.dvdp;
  out->d2vdt2 += factor * in.d2vdt2;
  out->d2vdp2 += factor * in.d2vdp2;
  out->d2vdtdp += factor * in.d2vdtdp;
}

// Reference data at 298.15 K and 1 bar.
struct EndMemberRef {
  double h = 0.0;
  double s = 0.0;
  double v = 0.0;
  int cpType = 0;  // 0 Berman form with lambda terms; 1 seven-coefficient form in k0..l1
  double k0 = 0.0, k1 = 0.0, k2 = 0.0, k3 = 0.0;
  double tTrans = 0.0;
  double deltaHTrans = 0.0;
  double l1 = 0.0, l2 = 0.0;
  int eosType = 0;  // 0 Berman polynomial, 3 Vinet, 4 Birch-Murnaghan with thermal terms
  double vCoef1 = 0.0, vCoef2 = 0.0, vCoef3 = 0.0, vCoef4 = 0.0;
  double eosExtra[6] = {0, 0, 0, 0, 0, 0};
};

// Liquid volume and fusion data of a liquid component.
struct LiquidEosRef {
  double v = 0.0;  // at 1673 K
  int eosType = 2; // 2 polynomial form; 1 sound-speed form
  double dvdt = 0.0, dvdp = 0.0, d2vdtdp = 0.0, d2vdp2 = 0.0;
  double eosExtra[6] = {0, 0, 0, 0, 0, 0};
  double tfus = 0.0;
  double sfus = 0.0;
  double cp = 0.0;
  double tglass = 0.0;
};

// Bits that select the outputs of a phase operation or liquid function, in
// argument order.
inline constexpr int MASK_1 = 1;
inline constexpr int MASK_2 = 2;
inline constexpr int MASK_3 = 4;
inline constexpr int MASK_4 = 8;
inline constexpr int MASK_5 = 16;
inline constexpr int MASK_6 = 32;
inline constexpr int MASK_7 = 64;
inline constexpr int MASK_8 = 128;
inline constexpr int MASK_9 = 256;
inline constexpr int MASK_10 = 512;
inline constexpr int MASK_11 = 1024;
inline constexpr int MASK_12 = 2048;
inline constexpr int MASK_13 = 4096;

// The nine operations of a solution phase. Outputs belong to the caller, who
// passes null for what it does not ask for; disp returns a new string.
using PhaseTestFn = int (*)(int mask, double t, double p, int na, int nr, const char** names,
                            const char** formulas, double* r, double* m);
using PhaseConFn = void (*)(int inpMask, int outMask, double t, double p, double* e, double* m,
                            double* r, double* x, double** dm, double*** d2m, double** dr,
                            double**** d3m);
using PhaseActFn = void (*)(int mask, double t, double p, double* r, double* a, double* mu,
                            double** dadr);
using PhaseGmixFn = void (*)(int mask, double t, double p, double* r, double* g, double* dgdr,
                             double** d2gdr2, double*** d3gdr3);
using PhaseHmixFn = void (*)(int mask, double t, double p, double* r, double* h);
using PhaseSmixFn = void (*)(int mask, double t, double p, double* r, double* s, double* dsdr,
                             double** d2sdr2);
using PhaseCpmixFn = void (*)(int mask, double t, double p, double* r, double* cp, double* dcpdt,
                              double* dcpdr);
using PhaseVmixFn = void (*)(int mask, double t, double p, double* r, double* v, double* dvdr,
                             double** d2vdr2, double* dvdt, double* dvdp, double* d2vdt2,
                             double* d2vdtdp, double* d2vdp2, double* d2vdrdt, double* d2vdrdp);
using PhaseDispFn = void (*)(int mask, double t, double p, double* r, char** formula);

// A question to a model whose form allows a proof: whether, over every
// composition of the phase in the convex hull of the given corners (end-member
// fractions x, na each) that satisfies every row (sum_i row[i] x_i >= 0,
// within 1e-9) and holds none of the flagged end members,
//   sum_i x_i dG_i + G_mix(x) >= target  (J per formula unit),
// examining at most `budget` pieces of that hull. Questions of one run (a
// number the caller gives, the same for all questions of a calculation and
// new for the next) at the same T and P over the same compositions may build
// on one another's work.
struct PhaseBoundQuery {
  unsigned long run = 0;
  const double* dG = nullptr;        // na
  const int* zeroFlags = nullptr;    // na; null: none flagged
  int rows = 0;
  const double* row = nullptr;       // rows x na, row-major
  int corners = 0;
  const double* corner = nullptr;    // corners x na, row-major
  double target = 0.0;
  int budget = 0;
};
// Returns 1 with *bound >= target a proven lower bound of that least value,
// else 0 (nothing proven).
using PhaseBoundFn = int (*)(double t, double p, const PhaseBoundQuery& query, double* bound);

struct SolidPhaseOps {
  PhaseTestFn test = nullptr;
  PhaseConFn con = nullptr;
  PhaseActFn act = nullptr;
  PhaseGmixFn gmix = nullptr;
  PhaseHmixFn hmix = nullptr;
  PhaseSmixFn smix = nullptr;
  PhaseCpmixFn cpmix = nullptr;
  PhaseVmixFn vmix = nullptr;
  PhaseDispFn disp = nullptr;
  PhaseBoundFn bound = nullptr;  // optional: no proof offered
};

// What the engine needs to know of a solid phase besides its operations, so
// that it never tells phases apart by name. A solution-phase model registers
// it with its operations (registerSolidPhaseModel); a pure phase, which has no
// operations, carries its role on its table row.

// How the saturation state first estimates the affinity and saturating
// composition of the absent phase. Every phase falls back on the constrained
// least squares when the iteration fails or gives an inadmissible composition.
enum AffinityEstimator {
  ESTIMATE_LEAST_SQUARES = 0,  // constrained least squares only
  ESTIMATE_ITERATION,          // activity-coefficient iteration over the end members
  ESTIMATE_PYROXENE_ITERATION, // the same with the seven pyroxene exchange species
  ESTIMATE_SPINEL_ITERATION,   // the same with the three spinel dependent species
};

// The place the engine gives a phase where it treats phases apart: the
// subsolidus norm puts fixed shares of the oxides on the phases of the first
// nine roles (on their end members found by formula), and the wet-liquidus
// search lets the fluid alone precipitate.
enum PhaseRole {
  ROLE_NONE = 0,
  ROLE_OLIVINE,
  ROLE_GARNET,
  ROLE_CLINOPYROXENE,
  ROLE_ORTHOPYROXENE,
  ROLE_SPINEL,
  ROLE_FELDSPAR,
  ROLE_QUARTZ,
  ROLE_WHITLOCKITE,
  ROLE_FLUID,
};

struct SolidPhaseTraits {
  AffinityEstimator estimator = ESTIMATE_LEAST_SQUARES;
  // Whether the solid unmixing test may split the phase, and the most instances
  // it may split it into (0: only the allowance bounds them).
  bool mayUnmix = true;
  int unmixMaxInstances = 0;
  PhaseRole role = ROLE_NONE;
};

enum RowType { ROW_ENDMEMBER = 0, ROW_PHASE = 1 };

// One row of a solid table. Fields up to `ops` are the model's; `traits` are
// what the engine needs to know of the phase (on phase rows); `tag` names the
// phase model that fills `ops` and `traits`, `source` records where the
// reference data come from (null: the row has no calibration data yet).
struct SolidTableEntry {
  const char* label = "";
  int type = ROW_ENDMEMBER;
  const char* formula = "";
  int auxFlag = 0;
  int included = 0;
  std::vector<double> oxStoich;   // derived, nc
  std::vector<double> liqStoich;  // derived, nlc
  double mw = 0.0;                // derived
  double atomCount = 0.0;         // derived
  EndMemberRef reference;
  ThermoData current;
  int na = 0;  // derived, phase rows only
  int nr = 0;  // derived, phase rows only
  SolidPhaseOps ops;
  SolidPhaseTraits traits;
  const char* tag = nullptr;
  const char* source = nullptr;
};

// One row of a liquid table.
struct LiquidComponent {
  const char* label = "";
  std::vector<double> oxStoich;  // derived, nc (nc + 1 in mode 0)
  EndMemberRef reference;
  LiquidEosRef liquidEos;
  ThermoData fusionCache;
  ThermoData current;
  double auxSlot = 0.0;
  const char* source = nullptr;  // provenance of reference and liquidEos (null: none yet)
};

struct OxideEntry {
  const char* label = "";
  int redoxRole = 0;  // 1 FeO, 2 Fe2O3
  double kcCoeff = 0.0;
  double mw = 0.0;
  std::vector<double> liqStoich;  // derived, nlc
  std::vector<int> elmStoich;     // derived, 107
  double v = 0.0, dvdt = 0.0, c = 0.0, cExtra = 0.0, dcdt = 0.0, cp = 0.0;
  double d2vdp2 = 0.0, d3vdp3 = 0.0, d4vdp4 = 0.0;
};

struct ElementEntry {
  const char* name;
  const char* symbol;
  double atomicWeight;
};

struct OxygenRecord {
  std::vector<double> o2PerLiquid;  // derived, nlc
  std::vector<double> o2PerSolid;   // derived, npc
  EndMemberRef reference;           // all zero: the evaluator knows "o2" by name
  ThermoData current;
};

struct EosModelParameter {
  const char* label;
  double dkdp, d2kdp2, d3kdp3;
  int activeDkdp, activeD2kdp2, activeD3kdp3;
  double d2vdp2, d3vdp3, d4vdp4;  // derived in mode 0
};

// One interaction-parameter row of a liquid model: W = H - T S + (P - 1) V.
struct ModelParameter {
  const char* label;
  double enthalpy;
  double entropy;
  double volume;
  int activeH;
  int activeS;
  int activeV;
};

enum CalculationModeValue {
  CALC_MODE_YRVANE = 0,
  CALC_MODE_ZARVO = 1,
  CALC_MODE_VUXORA = 2,
  CALC_MODE_ZARVO_CO2 = 3,
  CALC_MODE_ZARVO_CO2_H2O = 4,
};

// Table sizes, as named constants.
constexpr int zarvoNpc = 109, zarvoNlc = 19, zarvoNls = 19;
constexpr int vuxoraNpc = 106, vuxoraNlc = 19, vuxoraNls = 19;
constexpr int zarvoFluidNpc = 120, zarvoFluidNlc = 19, zarvoFluidNls = 20;
constexpr int yrvaneNpc = 123, yrvaneNlc = 19, yrvaneNls = 20;

// The fixed tables.
extern SolidTableEntry zarvoSolids[zarvoNpc];
extern SolidTableEntry vuxoraSolids[vuxoraNpc];
extern SolidTableEntry zarvoFluidSolids[zarvoFluidNpc];
extern SolidTableEntry yrvaneSolids[yrvaneNpc];
extern LiquidComponent zarvoLiquid[zarvoNls];
extern LiquidComponent vuxoraLiquid[vuxoraNls];
extern LiquidComponent zarvoFluidLiquid[zarvoFluidNls];
extern LiquidComponent yrvaneLiquid[yrvaneNls];
extern OxideEntry bulkSystem[kOxideRows];
extern const ElementEntry elements[kElementCount];
extern EosModelParameter eosModelParameters[kOxideRows];
extern OxygenRecord oxygen;

// The calculation mode and the current tables.
extern int calculationMode;
extern SolidTableEntry* solids;
extern int npc;
extern LiquidComponent* liquid;
extern int nlc;
extern int nls;
extern int nc;

// Moles-weighted sums of the oxides' liquid volume data over x (one amount
// per bulkSystem row, kOxideRows of them): volume, dV/dT, sound speed and
// dc/dT, heat capacity, weight, the second to fourth pressure derivatives of
// the volume (the oxide's own plus its eosModelParameters row), the moles
// themselves and the Na2O-Al2O3 cross term sum x cExtra times the Al2O3 amount.
struct OxideVolumeSums {
  double moles = 0.0, v = 0.0, dvdt = 0.0, c = 0.0, dcdt = 0.0, cp = 0.0, mw = 0.0;
  double v2 = 0.0, v3 = 0.0, v4 = 0.0, cross = 0.0;
};
OxideVolumeSums oxideVolumeSums(const double* x);
// The second to fourth pressure derivatives of oxide row i's liquid volume.
void oxidePressureTerms(int i, double* v2, double* v3, double* v4);

// Installs a phase model on every row, in all four solid tables, whose tag
// matches: its operations and its traits. Returns the number of rows served.
int registerSolidPhaseModel(const char* tag, const SolidPhaseOps& ops, const SolidPhaseTraits& traits);
// The operations alone, the rows' traits kept.
int registerSolidPhaseOps(const char* tag, const SolidPhaseOps& ops);

// Rows (as "table: index label") of the solid and liquid tables that have no
// calibration data yet.
std::vector<std::string> solidRowsWithoutCalibrationData();
std::vector<std::string> liquidRowsWithoutCalibrationData();

// Number of rows the layout of solid table 0..3 (zarvo, vuxora, zarvoFluid,
// yrvane) defines; equals the table's size when the layout is consistent.
int solidTableLayoutRows(int table);

}  // namespace orv
