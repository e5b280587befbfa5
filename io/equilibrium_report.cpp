// The equilibrium report and the per-phase tables.
#include "io/equilibrium_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/property_totals.h"
#include "engine/tovrin.h"
#include "io/output_files.h"
#include "liquid/liquid.h"
#include "thermo/oxygen_buffers.h"

namespace orv {

namespace {

// Streams of the process: opened at first use, flushed after every report,
// closed only to open a file again that was deleted or replaced meanwhile.
std::FILE* output = nullptr;
std::FILE* tableLiq = nullptr;
// One slot for each row of `solids`, sized when the first report knows npc. A slot stays null
// until its phase first appears, so a phase that never forms gets no table.
std::vector<std::FILE*> tableSol;
// The Index column shared by the liquid and phase tables: rows with the same number describe the
// same state. A table skips the numbers of states in which its phase was absent.
int rowIndex = 0;

constexpr const char* kReportName = "zarvo.out";
constexpr const char* kLiquidTableName = "zarvo-liquid.tbl";
constexpr const char* kIndent = "                 ";  // 17 blanks

// Mass (g), G, H (J), S, Cp (J/K), V (J/bar), dV/dT, dV/dP of one phase or a total.
struct Props {
  double mass = 0.0, g = 0.0, h = 0.0, s = 0.0, v = 0.0, cp = 0.0, dvdt = 0.0, dvdp = 0.0;
  // Sums extensive quantities. Density is not stored, so a total's density comes from the summed
  // mass and volume and not from an average of the parts.
  void add(const Props& o) {
    mass += o.mass;
    g += o.g;
    h += o.h;
    s += o.s;
    v += o.v;
    cp += o.cp;
    dvdt += o.dvdt;
    dvdp += o.dvdp;
  }
  // Adds n moles of molar properties on top of what is already there. ThermoData gives no mass
  // here, so the caller has to set `mass` itself.
  void addScaled(double n, const ThermoData& t) {
    g += n * t.g;
    h += n * t.h;
    s += n * t.s;
    v += n * t.v;
    cp += n * t.cp;
    dvdt += n * t.dvdt;
    dvdp += n * t.dvdp;
  }
  // One J/bar is 10 cc, hence the factor: 27 g with v = 1 J/bar gives 2.7 g/cc. A total without
  // volume, such as the solids of an all-liquid state, gives 0 instead of a division by zero.
  double density() const { return v != 0.0 ? mass / (10.0 * v) : 0.0; }
};

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Ends its line, and prints the volume in cc although Props holds J/bar. Callers print the
// indentation first.
void propertyLine(std::FILE* f, const Props& p) {
  std::fprintf(f, "G = %.2f (J)  ", p.g);
  std::fprintf(f, "H = %.2f (J)  ", p.h);
  std::fprintf(f, "S = %.2f (J/K)  ", p.s);
  std::fprintf(f, "V = %.2f (cc)  ", 10.0 * p.v);
  std::fprintf(f, "Cp = %.2f (J/K)  ", p.cp);
  std::fprintf(f, "\n");
}

// Starts with a line break and leaves the line open, so that the caller can append the kind of
// analysis or go straight to the formula line.
void massLine(std::FILE* f, const char* name, const Props& p) {
  std::fprintf(f, "\n%-15.15s  mass = %.2f (gm)  density = %.2f (gm/cc)", name, p.mass, p.density());
}

// Oxide mass fractions from grams per oxide.
std::vector<double> fractions(const std::vector<double>& grams) {
  double total = 0.0;
  for (double g : grams) total += g;
  std::vector<double> f = grams;
  if (total != 0.0)
    for (double& x : f) x /= total;
  return f;
}

// ---- Phase properties --------------------------------------------------

struct LiquidResult {
  Props props;
  std::vector<double> f;  // oxide mass fractions
  std::vector<double> r;
  double viscosity = 0.0;
};

// Properties of one liquid of component moles n. The mixing terms are computed at t and p, but the
// component terms are read from liquid[i].current as it stands, so those must already have been
// evaluated at the same conditions.
LiquidResult liquidProperties(const std::vector<double>& n, double t, double p, bool withViscosity) {
  LiquidResult out;
  out.r.assign(at(nlc - 1), 0.0);
  // Turns the moles into the nlc - 1 independent composition variables that the mixing functions
  // below take. Amounts are lost in this step, which is why the total moles are applied
  // afterwards.
  conLiq(2, 4, t, p, nullptr, n.data(), out.r.data(), nullptr, nullptr, nullptr, nullptr);
  double g = 0.0, h = 0.0, s = 0.0, v = 0.0, dvdt = 0.0, dvdp = 0.0, cp = 0.0;
  gmixLiq(1, t, p, out.r.data(), &g, nullptr, nullptr, nullptr);
  hmixLiq(1, t, p, out.r.data(), &h, nullptr);
  smixLiq(1, t, p, out.r.data(), &s, nullptr, nullptr, nullptr);
  // The request mask 25 is 1 + 8 + 16 and matches the first, fourth and fifth outputs: v, dvdt and
  // dvdp. The outputs not asked for are passed as null, so mask and pointers have to be changed
  // together.
  vmixLiq(25, t, p, out.r.data(), &v, nullptr, nullptr, &dvdt, &dvdp, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr);
  cpmixLiq(1, t, p, out.r.data(), &cp, nullptr, nullptr);
  if (withViscosity) visLiq(1, t, p, out.r.data(), &out.viscosity);
  // The mixing terms are per mole of liquid. With 2 moles of components and g = -500 J, the mixing
  // part is -1000 J. These are assignments, so they must come before the loop that adds the
  // component terms.
  double total = 0.0;
  for (double x : n) total += x;
  out.props.g = total * g;
  out.props.h = total * h;
  out.props.s = total * s;
  out.props.v = total * v;
  out.props.cp = total * cp;
  out.props.dvdt = total * dvdt;
  out.props.dvdp = total * dvdp;
  std::vector<double> grams(at(nc), 0.0);
  for (int i = 0; i < nlc; ++i) {
    out.props.addScaled(n[at(i)], liquid[i].current);
    // Component moles become grams of each oxide. The liquid's mass is the sum of these grams, so
    // the mass and the printed analysis rest on the same numbers.
    for (int j = 0; j < nc; ++j) grams[at(j)] += n[at(i)] * liquid[i].oxStoich[at(j)] * bulkSystem[j].mw;
  }
  for (double x : grams) out.props.mass += x;
  out.f = fractions(grams);
  return out;
}

struct SolidResult {
  Props props;
  std::vector<double> f;
  std::vector<double> m;  // end-member moles (solutions)
  double moles = 0.0;     // phase moles
  std::string formula;
};

// A phase of fixed composition has no mixing terms, so its molar properties are just scaled by x.
// `m` stays empty, and callers must not print an end-member tail for it.
SolidResult pureProperties(int row, double x) {
  SolidResult out;
  out.moles = x;
  out.props.mass = x * solids[row].mw;
  out.props.addScaled(x, solids[row].current);
  std::vector<double> grams(at(nc), 0.0);
  // Grams for one mole, without x: the fractions are the same for any amount, and this way even an
  // instance of zero moles has a defined analysis.
  for (int j = 0; j < nc; ++j) grams[at(j)] = solids[row].oxStoich[at(j)] * bulkSystem[j].mw;
  out.f = fractions(grams);
  out.formula = solids[row].formula;
  return out;
}

// `amounts` holds the instance's phase moles on the phase row and its end-member
// moles on the rows that follow, in the layout of solidComp.
SolidResult solutionProperties(int row, const DoubleRows& amounts, int instance, double t, double p) {
  const SolidTableEntry& phase = solids[row];
  const int na = phase.na;
  SolidResult out;
  // The list of a row may be shorter than the instance number; a missing entry counts as zero
  // moles.
  auto value = [&amounts, instance](int r) {
    const std::vector<double>& list = amounts[at(r)];
    return at(instance) < list.size() ? list[at(instance)] : 0.0;
  };
  out.moles = value(row);
  out.m.assign(at(na), 0.0);
  std::vector<double> grams(at(nc), 0.0);
  for (int k = 0; k < na; ++k) {
    const SolidTableEntry& em = solids[row + 1 + k];
    const double mk = value(row + 1 + k);
    out.m[at(k)] = mk;
    out.props.mass += mk * em.mw;
    // The mechanical mixture first: each end member contributes its moles times its own
    // properties. The mixing terms are added to these sums further down.
    out.props.addScaled(mk, em.current);
    for (int j = 0; j < nc; ++j) grams[at(j)] += mk * em.oxStoich[at(j)] * bulkSystem[j].mw;
  }
  out.f = fractions(grams);
  const SolidPhaseOps& ops = phase.ops;
  // Without a conversion function there are no composition variables to hand to the model, so the
  // result keeps the end-member sums alone and an empty formula.
  if (ops.con == nullptr) return out;
  // At least one element, so that r.data() points to real storage even when the phase has no
  // independent variables.
  std::vector<double> r(at(std::max(1, phase.nr)), 0.0);
  ops.con(2, 4, t, p, nullptr, out.m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  if (ops.disp != nullptr) {
    char* text = nullptr;
    ops.disp(1, t, p, r.data(), &text);
    if (text != nullptr) {
      out.formula = text;
      // The text handed back by `disp` belongs to the caller. It is copied into the formula first
      // and then released with free, not delete.
      std::free(text);
    }
  }
  double g = 0.0, h = 0.0, s = 0.0, v = 0.0, dvdt = 0.0, dvdp = 0.0, cp = 0.0;
  if (ops.gmix) ops.gmix(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
  if (ops.hmix) ops.hmix(1, t, p, r.data(), &h);
  if (ops.smix) ops.smix(1, t, p, r.data(), &s, nullptr, nullptr);
  if (ops.vmix)
    ops.vmix(25, t, p, r.data(), &v, nullptr, nullptr, &dvdt, &dvdp, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (ops.cpmix) ops.cpmix(1, t, p, r.data(), &cp, nullptr, nullptr);
  // The mixing terms are per mole of phase, so they are scaled by the amount on the phase row and
  // not by a sum over end members. They use += because the props already hold the end-member part,
  // unlike in liquidProperties.
  const double x = out.moles;
  out.props.g += x * g;
  out.props.h += x * h;
  out.props.s += x * s;
  out.props.v += x * v;
  out.props.cp += x * cp;
  out.props.dvdt += x * dvdt;
  out.props.dvdp += x * dvdp;
  return out;
}

// ---- Files ------------------------------------------------------------------

std::string tableName(int row) {
  std::string name = solids[row].label;
  for (char& c : name)
    if (c == ' ') c = '-';
  return name + ".tbl";
}

// The columns have to stay in step with putOutputDataToFile, which writes the matching values in
// separate pieces: the liquid, then the total solids, then the system, then the volume derivatives
// of the system and of the liquids.
void writeLiquidHeader(std::FILE* f) {
  std::fprintf(f, "Index,T (C),P (kbars),log(10) f O2");
  std::fprintf(f, ",liq mass (gm),liq rho (gm/cc)");
  for (int i = 0; i < nc; ++i) std::fprintf(f, ",wt%% %s", bulkSystem[i].label);
  std::fprintf(f, ",liq G (kJ),liq H (kJ),liq S (J/K),liq V (cc),liq Cp (J/K)");
  for (int i = 0; i < nlc; ++i) std::fprintf(f, ",activity %s", liquid[i].label);
  std::fprintf(f, ",liq vis (log 10 poise),sol mass (gm),sol rho (gm/cc)");
  std::fprintf(f, ",sol G (kJ),sol H (kJ),sol S (J/K),sol V (cc),sol Cp (J/K)");
  std::fprintf(f, ",sys G (kJ),sys H (kJ),sys S (J/K),sys V (cc),sys Cp (J/K)");
  std::fprintf(f, ",sys dVdT (cc/K),sys dVdP (cc/bar),sys alpha (1/K),sys beta (1/bar)");
  std::fprintf(f, ",liq dVdT (cc/K),liq dVdP (cc/bar),liq alpha (1/K),liq beta (1/bar)");
  std::fprintf(f, "\n");
}

// The end-member columns appear only for solutions, by the same test on na that the data rows use.
// The two have to change together or the columns shift.
void writePhaseHeader(std::FILE* f, int row) {
  std::fprintf(f, "Index,T (C),P (kbars),log(10) f O2");
  std::fprintf(f, ",mass (gm),rho (gm/cc)");
  for (int i = 0; i < nc; ++i) std::fprintf(f, ",wt%% %s", bulkSystem[i].label);
  std::fprintf(f, ",G (kJ),H (kJ),S (J/K),V (cc),Cp (J/K)");
  if (solids[row].na > 1)
    for (int k = 0; k < solids[row].na; ++k) std::fprintf(f, ",%s", solids[row + 1 + k].label);
  std::fprintf(f, "\n");
}

// The phase's table with its header; null when it cannot be opened (reported;
// a later call tries again).
std::FILE* phaseTable(int row) {
  bool header = false;
  std::FILE* f = keepOutputOpen(tableSol[at(row)], tableName(row), header, kReportMessages);
  if (header) writePhaseHeader(f, row);
  return f;
}

// Appends four columns: dV/dT and dV/dP in cc, then expansivity and compressibility. The last two
// are ratios and need no factor 10. With v = 2 and dvdt = 1e-4 J/bar/K the columns are 1e-3 cc/K
// and 5e-5 1/K. The minus sign makes compressibility positive where volume shrinks with pressure.
void writeVolumeDerivatives(std::FILE* f, const Props& p) {
  std::fprintf(f, ",%20.13e,%20.13e,%20.13e,%20.13e", 10.0 * p.dvdt, 10.0 * p.dvdp, p.v != 0.0 ? p.dvdt / p.v : 0.0,
               p.v != 0.0 ? -p.dvdp / p.v : 0.0);
}

// Indexed by fo2Path - 1, so the order is tied to the path codes: code 3 gives QFM and code 18
// gives QFM+0.5. The 19 entries match the range check in writeHead.
const char* const kFo2Texts[] = {
    "fO2 path = HM  ",     "fO2 path = NNO  ",    "fO2 path = QFM  ",   "fO2 path = C-COH  ",   "fO2 path = IW  ",
    "fO2 path = QFM+3  ",  "fO2 path = QFM+2  ",  "fO2 path = QFM+1  ", "fO2 path = QFM-1  ",   "fO2 path = QFM-2  ",
    "fO2 path = QFM-3  ",  "fO2 path = QFM-4  ",  "fO2 path = QFM-5  ", "fO2 path = QFM-6  ",   "fO2 path = QFM-7  ",
    "fO2 path = QFM-8  ",  "fO2 path = QFM-9  ",  "fO2 path = QFM+0.5  ", "fO2 path = QFM+1.5  "};

// Without a buffer the liquids of a state each fix an oxygen fugacity of
// their own, which may differ by many log units: the state's is that of the
// most massive one, and the report gives each liquid's beside it.
bool liquidsOwnOxygenFugacity(const TovrinState& s) {
  return s.fo2Path == FO2_NONE && s.liquidMass != 0.0 && s.nLiquids > 1;
}

// Takes the state by non-const reference because the oxygen offset is changed for a moment while
// the buffers are evaluated; it is put back before the function goes on.
void writeHead(std::FILE* f, TovrinState& s) {
  // The placeholder is used when both input file and title are empty. With an input file but no
  // title the line is left blank.
  const char* title = tovrinInputData.inputFile.empty() && tovrinInputData.title.empty() ? "Dummy Title"
                                                                                          : tovrinInputData.title.c_str();
  std::fprintf(f, "\n**********----------**********\nTitle: %s\n\n", title);
  std::fprintf(f, "T = %.2f (C)  P = %.3f (kbars)  log(10) f O2 = %s  ", s.T - 273.15, s.P / 1000.0,
               fo2Figure("%.2f", s.log10fO2).c_str());
  // The plain buffers: the state's offset is set aside while they are computed.
  const double offset = s.fo2Offset;
  s.fo2Offset = 0.0;
  std::string delta[5];
  // Codes 1 to 5 are the first five entries of kFo2Texts. Each difference is the state's value
  // less the buffer's: -8.5 against a buffer at -9.0 prints 0.50, more oxidised than the buffer.
  for (int code = 1; code <= 5; ++code) delta[code - 1] = fo2Figure("%.2f", s.log10fO2 - getlog10fo2(code, s.T, s.P));
  s.fo2Offset = offset;
  std::fprintf(f, "delta HM = %s  NNO = %s  QFM = %s  COH = %s  IW = %s\n\n", delta[0].c_str(), delta[1].c_str(),
               delta[2].c_str(), delta[3].c_str(), delta[4].c_str());
  if (liquidsOwnOxygenFugacity(s))
    std::fprintf(f, "log(10) f O2 is that of the most massive liquid; each liquid's own follows its analysis.\n\n");
  std::fprintf(f, "Constraint Flags: ");
  if (s.fo2Path >= 1 && s.fo2Path <= 19) std::fprintf(f, "%s", kFo2Texts[s.fo2Path - 1]);
  if (s.fracSolids) std::fprintf(f, "Fractionate Solids  ");
  if (s.fracFluids) std::fprintf(f, "Fractionate Fluids  ");
  if (s.fracLiquids) std::fprintf(f, "Fractionate Liquids  ");
  if (s.liquidsAllowed > 1) std::fprintf(f, "Multiple Liquids  ");
  if (s.isenthalpic) std::fprintf(f, "Isenthalpic Path  ");
  if (s.isentropic) std::fprintf(f, "Isentropic Path  ");
  if (s.isochoric) std::fprintf(f, "Isochoric Path  ");
  if (s.assimilantOn) std::fprintf(f, "Assimilation  ");
  std::fprintf(f, "\n\n");
}

// Two aligned lines, labels above mole percent, each started with `lead`. The percentage is taken
// of the phase moles: 0.5 mole of an end member in 2 moles of phase prints 25.00. It reads only
// `moles` and `m`, and `m` must hold na entries.
void writeSolutionTail(std::FILE* f, const char* lead, int row, const SolidResult& sr) {
  std::fprintf(f, "%s", lead);
  for (int k = 0; k < solids[row].na; ++k) std::fprintf(f, " %13.13s", solids[row + 1 + k].label);
  std::fprintf(f, "\n%s", lead);
  for (int k = 0; k < solids[row].na; ++k)
    std::fprintf(f, " %13.2f", sr.moles != 0.0 ? 100.0 * sr.m[at(k)] / sr.moles : 0.0);
  std::fprintf(f, "\n");
}

// Makes previousTovrinState ready for writeFractionated, which reads it without a null check. The
// flags are copied before the arrays are looked at, and arrays are sized only while empty, so
// amounts already accumulated there are kept.
void ensurePreviousState(const TovrinState& s) {
  if (previousTovrinState == nullptr) previousTovrinState = allocTovrinStatePointer();
  TovrinState& prev = *previousTovrinState;
  prev.fracSolids = s.fracSolids;
  prev.fracFluids = s.fracFluids;
  prev.fracLiquids = s.fracLiquids;
  if ((prev.fracSolids || prev.fracFluids) && prev.fracSolidComp.empty()) {
    prev.fracSolidComp.assign(at(npc), {});
    prev.nFracInstances.assign(at(npc), 0);
  }
  if (prev.fracLiquids && prev.fracLiquidComp.empty()) prev.fracLiquidComp.assign(at(nlc), 0.0);
}

// Writes the removed material and adds it into `solidTotals`.
void writeFractionated(std::FILE* f, const TovrinState& s, Props& solidTotals) {
  const TovrinState& prev = *previousTovrinState;
  std::fprintf(f, "\nSummary of all fractionated phases: (total mass = %.2f grams)\n", prev.fracMass);
  const bool solidsOn = s.fracSolids != 0, fluidsOn = s.fracFluids != 0;
  if ((solidsOn || fluidsOn) && !prev.nFracInstances.empty()) {
    for (int row = 0; row < npc; ++row) {
      if (solids[row].type != ROW_PHASE) continue;
      const bool isFluid = std::strcmp(solids[row].label, "fluid") == 0;
      // With both kinds fractionated nothing is skipped. With solids alone the fluid row is passed
      // over, and with fluids alone every row but the fluid one is.
      if (!(solidsOn && fluidsOn) && (solidsOn ? isFluid : !isFluid)) continue;
      const int n = prev.nFracInstances[at(row)];
      for (int i = 0; i < n; ++i) {
        if (solids[row].na <= 1) {
          const std::vector<double>& list = prev.fracSolidComp[at(row)];
          const SolidResult sr = pureProperties(row, at(i) < list.size() ? list[at(i)] : 0.0);
          if (sr.props.mass > 0.0) {
            massLine(f, solids[row].label, sr.props);
            std::fprintf(f, "\n\t\t    %s\n\t\t    ", sr.formula.c_str());
            propertyLine(f, sr.props);
          }
          solidTotals.add(sr.props);
          continue;
        }
        const SolidResult sr = solutionProperties(row, prev.fracSolidComp, i, s.T, s.P);
        // Written as a negation so that a NaN mass is skipped along with a zero one, and does not
        // spoil the totals.
        if (!(sr.props.mass > 0.0)) continue;
        massLine(f, solids[row].label, sr.props);
        std::fprintf(f, "\t(analysis in mole %%)\n\t\t    %s\n\t\t    ", sr.formula.c_str());
        propertyLine(f, sr.props);
        writeSolutionTail(f, "\t", row, sr);
        solidTotals.add(sr.props);
      }
    }
  }
  if (s.fracLiquids && !prev.fracLiquidComp.empty()) {
    // The mass is worked out from stoichiometry first, so that the liquid model is not asked for
    // the composition of an empty melt.
    double mass = 0.0;
    for (int i = 0; i < nlc; ++i)
      for (int j = 0; j < nc; ++j) mass += prev.fracLiquidComp[at(i)] * liquid[i].oxStoich[at(j)] * bulkSystem[j].mw;
    if (mass > 0.0) {
      const LiquidResult lr = liquidProperties(prev.fracLiquidComp, s.T, s.P, false);
      char* text = nullptr;
      dispLiq(1, s.T, s.P, lr.r.data(), &text);
      massLine(f, "liquid", lr.props);
      std::fprintf(f, "     (analysis in wt %%)\n \t\t%s\n \t\t", text != nullptr ? text : "");
      std::free(text);
      propertyLine(f, lr.props);
      solidTotals.add(lr.props);
    }
  }
}

void writeAssimilant(std::FILE* f, const TovrinState& s) {
  std::fprintf(f, "\nSummary of assimilant: ");
  std::fprintf(f, "(total mass = %.2f grams, temperature = %.2f)\n", s.assimilatedMass, s.assimilantT2);
  // The part of the assimilant taken up so far. With 5 g of 20 g assimilated the share is 0.25,
  // and a phase of 8 g in the full assimilant prints as 2.00 g. Mole percentages need no share,
  // since it would cancel.
  const double share = s.assimilantMass != 0.0 ? s.assimilatedMass / s.assimilantMass : 0.0;
  for (int row = 0; row < npc && at(row) < s.nAssimilantLiqComp.size(); ++row) {
    if (solids[row].type != ROW_PHASE) continue;
    const int n = s.nAssimilantLiqComp[at(row)];
    for (int i = 0; i < n; ++i) {
      if (solids[row].na <= 1) {
        Props p;
        p.mass = share * s.assimilantLiqComp[at(row)][at(i)] * solids[row].mw;
        std::fprintf(f, "\n%-15.15s  mass = %.2f (gm)", solids[row].label, p.mass);
        std::fprintf(f, "     (analysis in mole %%)\n");
        continue;
      }
      // Only the two fields that writeSolutionTail reads are filled in. No thermodynamic
      // properties are computed for the assimilant.
      SolidResult sr;
      sr.moles = s.assimilantLiqComp[at(row)][at(i)];
      double mass = 0.0;
      for (int k = 0; k < solids[row].na; ++k) {
        const std::vector<double>& list = s.assimilantLiqComp[at(row + 1 + k)];
        sr.m.push_back(at(i) < list.size() ? list[at(i)] : 0.0);
        mass += sr.m.back() * solids[row + 1 + k].mw;
      }
      std::fprintf(f, "\n%-15.15s  mass = %.2f (gm)", solids[row].label, share * mass);
      std::fprintf(f, "     (analysis in mole %%)\n");
      writeSolutionTail(f, "     ", row, sr);
    }
  }
}

// The liquids of another basin that lie below the tangent plane of the
// assemblage but that the limit on the number of liquids keeps out: the
// result is the lowest state with the liquids allowed.
void writeLiquidsBeyondTheLimit(std::FILE* f, const TovrinState& s) {
  const std::size_t n = s.liquidsBeyondTheLimit.size();
  // One basin that was not tried, or whose trial failed, is enough to make the whole result
  // unresolved; the liquid's own basin counts as well as those listed.
  bool unresolved = s.ownBasinTrial == BASIN_UNTRIED || s.ownBasinTrial == BASIN_FAILED;
  for (const LiquidBeyondTheLimit& beyond : s.liquidsBeyondTheLimit) unresolved = unresolved || beyond.trial != BASIN_TRIED;
  // A limit below one is shown as one. With a limit of 1 the text speaks of "1 liquid" and
  // suggests "liquid 2".
  const int allowed = std::max(s.liquidsAllowed, 1);
  std::fprintf(f, "\nBelow the tangent plane, kept out by the limit of %d liquid%s: the model's own liquid parameters "
                  "make %s, and with more allowed (\"Limit number: liquid %d\") it would unmix %s. %s\n",
               allowed, allowed == 1 ? "" : "s", n == 1 ? "it" : "them", allowed + 1, n == 1 ? "it" : "them",
               unresolved ? "Not established as the lowest state: a basin below was not tried, or its trial failed."
                          : "Each basin was tried and reached no lower state.");
  for (const LiquidBeyondTheLimit& beyond : s.liquidsBeyondTheLimit) {
    // The stored distance is negative below the plane; the sign is turned so that the text gives a
    // positive depth.
    std::fprintf(f, "%-15.15s  %.2f (J/mol) below the plane     (analysis in wt %%; its basin %s)\n     ", "Liquid",
                 -beyond.distance,
                 beyond.trial == BASIN_UNTRIED ? "not tried" : beyond.trial == BASIN_FAILED ? "failed its trial" : "tried");
    for (int j = 0; j < nc; ++j) std::fprintf(f, "%7.7s", bulkSystem[j].label);
    std::fprintf(f, "\n     ");
    for (int j = 0; j < nc; ++j)
      std::fprintf(f, "  %5.2f", at(j) < beyond.oxideWt.size() ? beyond.oxideWt[at(j)] : 0.0);
    std::fprintf(f, "\n");
  }
  if (s.ownBasinTrial == BASIN_UNTRIED || s.ownBasinTrial == BASIN_FAILED)
    std::fprintf(f, "The basin of the liquid present with other solids: %s.\n",
                 s.ownBasinTrial == BASIN_UNTRIED ? "not tried" : "its trial failed");
}

// Where the report's text goes while "zarvo.out" cannot be opened; null when
// not even that can be had.
std::FILE* discardedText() {
  // Opened once and kept for the life of the process. If that one attempt fails, the null is kept
  // too and later calls do not try again.
  static std::FILE* nowhere = std::fopen("/dev/null", "w");
  return nowhere;
}

}  // namespace

// Writes the state to the report and tables in one pass, returning 1 if everything was written and
// 0 otherwise. The order matters: the totals gathered from the liquids and solids feed the
// reference values, the viscosity and the system line. It also changes the state, by setting
// references that are still zero.
int putOutputDataToFile(int unused) {
  (void)unused;
  TovrinState& s = *tovrinState;
  bool header = false;
  // A file that cannot be opened is reported and left out; the others are
  // still written in full, the tables without the report too.
  int result = 1;
  std::FILE* report = keepOutputOpen(output, kReportName, header, kReportMessages);
  if (report == nullptr) {
    // The pass goes on with its text thrown away, because it still has to write the tables and set
    // the reference values.
    report = discardedText();
    if (report == nullptr) return 0;
    result = 0;
  }
  ensurePreviousState(s);
  // Advanced after the early return above, so a call that gives up there uses no number.
  ++rowIndex;
  std::FILE* liqTable = nullptr;
  // Without liquid liqTable stays null, and the later pieces of the liquid table's row are left
  // out by the same test.
  if (s.liquidMass != 0.0) {
    liqTable = keepOutputOpen(tableLiq, kLiquidTableName, header, kReportMessages);
    if (liqTable == nullptr) result = 0;
    else if (header) writeLiquidHeader(liqTable);
  }
  if (tableSol.size() != at(npc)) tableSol.assign(at(npc), nullptr);

  writeHead(report, s);
  const double tC = s.T - 273.15, pK = s.P / 1000.0;

  Props liquidTotals;
  double lastViscosity = 0.0;
  if (s.liquidMass != 0.0) {
    for (int l = 0; l < s.nLiquids; ++l) {
      const LiquidResult lr = liquidProperties(s.liquidComp[at(l)], s.T, s.P, true);
      std::fprintf(report, "%-15.15s  mass = %.2f (gm)  density = %.2f (gm/cc)", "Liquid", lr.props.mass,
                   lr.props.density());
      std::fprintf(report, "  viscosity = %.2f (log 10 poise)", lr.viscosity);
      std::fprintf(report, "     (analysis in wt %%)\n \t\t");
      propertyLine(report, lr.props);
      std::fprintf(report, "     ");
      for (int j = 0; j < nc; ++j) std::fprintf(report, "%7.7s", bulkSystem[j].label);
      std::fprintf(report, "\n     ");
      for (int j = 0; j < nc; ++j) std::fprintf(report, "  %5.2f", 100.0 * lr.f[at(j)]);
      std::fprintf(report, "\n");
      if (liquidsOwnOxygenFugacity(s))
        std::fprintf(report, "     log(10) f O2 of this liquid = %s\n",
                     fo2Figure("%.2f", liquidLog10fO2(s.T, s.P, s.liquidComp[at(l)].data())).c_str());
      if (liqTable != nullptr) {
        std::vector<double> a(at(nlc), 0.0);
        actLiq(1, s.T, s.P, lr.r.data(), a.data(), nullptr, nullptr, nullptr);
        std::fprintf(liqTable, "%d,%.2f,%.3f,%s", rowIndex, tC, pK, fo2Figure("%.3f", s.log10fO2).c_str());
        std::fprintf(liqTable, ",%.13e,%.4f", lr.props.mass, lr.props.density());
        for (int j = 0; j < nc; ++j) std::fprintf(liqTable, ",%.4f", 100.0 * lr.f[at(j)]);
        std::fprintf(liqTable, ",%.13e,%.13e,%.13e,%.13e,%.13e", lr.props.g / 1000.0, lr.props.h / 1000.0, lr.props.s,
                     10.0 * lr.props.v, lr.props.cp);
        for (int i = 0; i < nlc; ++i) std::fprintf(liqTable, ",%.7e", a[at(i)]);
        std::fprintf(liqTable, ",%.4f", lr.viscosity);
      }
      liquidTotals.add(lr.props);
      lastViscosity = lr.viscosity;
    }
  }

  Props solidTotals;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE) continue;
    const int n = s.nSolidInstances[at(row)];
    for (int i = 0; i < n; ++i) {
      const bool pure = solids[row].na <= 1;
      const SolidResult sr = pure ? pureProperties(row, s.solidComp[at(row)][at(i)])
                                  : solutionProperties(row, s.solidComp, i, s.T, s.P);
      massLine(report, solids[row].label, sr.props);
      if (pure) {
        std::fprintf(report, "\n%s%s\n%s", kIndent, sr.formula.c_str(), kIndent);
        propertyLine(report, sr.props);
      } else {
        std::fprintf(report, "     (analysis in mole %%)\n%s%s\n%s", kIndent, sr.formula.c_str(), kIndent);
        propertyLine(report, sr.props);
        writeSolutionTail(report, "     ", row, sr);
      }
      // A table that cannot be opened costs only its own row and the success result; the instance
      // still enters the totals below.
      if (std::FILE* table = phaseTable(row)) {
        std::fprintf(table, "%d,%.2f,%.3f,%s", rowIndex, tC, pK, fo2Figure("%.3f", s.log10fO2).c_str());
        std::fprintf(table, ",%.4f,%.4f", sr.props.mass, sr.props.density());
        for (int j = 0; j < nc; ++j) std::fprintf(table, ",%.4f", 100.0 * sr.f[at(j)]);
        std::fprintf(table, ",%.3f,%.3f,%.3f,%.3f,%.3f", sr.props.g / 1000.0, sr.props.h / 1000.0, sr.props.s,
                     10.0 * sr.props.v, sr.props.cp);
        if (!pure)
          for (int k = 0; k < solids[row].na; ++k)
            std::fprintf(table, ",%.6f", sr.moles != 0.0 ? sr.m[at(k)] / sr.moles : 0.0);
        std::fprintf(table, "\n");
      } else {
        result = 0;
      }
      solidTotals.add(sr.props);
    }
  }

  massLine(report, "Total solids", solidTotals);
  std::fprintf(report, "\n%s", kIndent);
  propertyLine(report, solidTotals);
  if (liqTable != nullptr) {
    std::fprintf(liqTable, ",%.13e,%.4f", solidTotals.mass, solidTotals.density());
    std::fprintf(liqTable, ",%.13e,%.13e,%.13e,%.13e,%.13e", solidTotals.g / 1000.0, solidTotals.h / 1000.0,
                 solidTotals.s, 10.0 * solidTotals.v, solidTotals.cp);
  }

  // A reference of zero means not yet set, so the first report under the constraint fixes it and
  // later ones keep it. This has to come before writeFractionated, which adds removed material to
  // solidTotals; the references describe only the phases present.
  if (s.isenthalpic && s.refEnthalpy == 0.0) s.refEnthalpy = liquidTotals.h + solidTotals.h;
  if (s.isentropic && s.refEntropy == 0.0) s.refEntropy = liquidTotals.s + solidTotals.s;
  if (s.isochoric && s.refVolume == 0.0) s.refVolume = liquidTotals.v + solidTotals.v;

  // Crystals already removed do not stiffen the melt that is left: the
  // viscosity counts the present solids only.
  const double presentSolidVolume = solidTotals.v;
  // From here solidTotals includes the removed phases, so the System line covers them while "Total
  // solids" above, and its table columns, do not.
  if (s.fracSolids || s.fracFluids || s.fracLiquids) writeFractionated(report, s, solidTotals);

  const double vl = liquidTotals.v, vs = presentSolidVolume;
  // The logarithm needs a solid volume fraction below one half, which is just vl > vs; the test
  // also rules out two zero volumes. With vl = 3 and vs = 1 the fraction is 0.25, the argument
  // 0.5, and the solids raise the last liquid's viscosity by 0.60 log units.
  if (vl > vs) {
    std::fprintf(report, "\nViscosity of the System: %.2f (log 10 poise)\n",
                 lastViscosity - 2.0 * std::log10(1.0 - 2.0 * vs / (vl + vs)));
  } else {
    std::fprintf(report, "\nViscosity of the System cannot be computed.\n");
  }

  Props system = liquidTotals;
  system.add(solidTotals);
  std::fprintf(report, "\n%-15.15s  mass = %.2f (gm)  density = %.2f (gm/cc)\n%s", "System", system.mass,
               system.density(), kIndent);
  propertyLine(report, system);
  if (liqTable != nullptr) {
    std::fprintf(liqTable, ",%20.13e,%20.13e,%20.13e,%20.13e,%20.13e", system.g / 1000.0, system.h / 1000.0, system.s,
                 10.0 * system.v, system.cp);
    writeVolumeDerivatives(liqTable, system);
    writeVolumeDerivatives(liqTable, liquidTotals);
    std::fprintf(liqTable, "\n");
  }

  if (s.fo2Path != FO2_NONE) {
    // Oxygen held by the phases less the amount recorded in the state, so a positive delta means
    // the phases hold more. Phases summing to 0.012 mole against 0.010 recorded give 0.002 mole of
    // O2, about 0.064 g.
    double delta = -s.oxygenMoles;
    if (s.liquidMass != 0.0)
      for (int l = 0; l < s.nLiquids; ++l)
        for (int i = 0; i < nlc; ++i) delta += oxygen.o2PerLiquid[at(i)] * s.liquidComp[at(l)][at(i)];
    for (int row = 0; row < npc; ++row) {
      if (solids[row].type != ROW_PHASE) continue;
      for (int i = 0; i < s.nSolidInstances[at(row)]; ++i) {
        if (solids[row].na <= 1) {
          delta += oxygen.o2PerSolid[at(row)] * s.solidComp[at(row)][at(i)];
        } else {
          // Starts at 1 because the end members sit on the rows after the phase row. Oxygen is
          // counted from them and not from the phase row, which would count it twice.
          for (int k = 1; k <= solids[row].na; ++k) {
            const std::vector<double>& list = s.solidComp[at(row + k)];
            if (at(i) < list.size()) delta += oxygen.o2PerSolid[at(row + k)] * list[at(i)];
          }
        }
      }
    }
    Props o2;
    o2.addScaled(delta, oxygen.current);
    std::fprintf(report, "\n%-15.15s  delta moles = %.6g  delta grams = %.6g\n%s", "Oxygen", delta, 31.9988 * delta,
                 kIndent);
    propertyLine(report, o2);
  }

  if (s.assimilantOn) writeAssimilant(report, s);
  if (!s.liquidsBeyondTheLimit.empty()) writeLiquidsBeyondTheLimit(report, s);
  if (s.stabilityMisfit > 0.0)
    std::fprintf(report, "\nThe phases present lie up to %.3g J from the potentials of the assemblage: a phase less than "
                         "that below its tangent plane is not seen.\n",
                 s.stabilityMisfit);

  // A null `output` means that the report went to the discarded text, which needs no flush; the
  // result is already 0 in that case.
  bool flushed = output == nullptr || outputWritten(output, kReportName, kReportMessages);
  // The write call stands before `&& flushed` on purpose: the other way round, one failure would
  // short-circuit and leave the remaining files unflushed.
  if (tableLiq != nullptr) flushed = outputWritten(tableLiq, kLiquidTableName, kReportMessages) && flushed;
  for (int row = 0; row < npc; ++row)
    if (tableSol[at(row)] != nullptr)
      flushed = outputWritten(tableSol[at(row)], tableName(row), kReportMessages) && flushed;
  if (!flushed) {
    std::fprintf(stderr, "Error returned when attempting to flush output files.");
    result = 0;
  }
  if (result) std::printf("Current state of the system recorded in zarvo.out and .tbl files.\n");
  return result;
}

namespace {
// Fits the report writer to the signature of the engine's hook; the argument is ignored and the
// state is taken from tovrinState.
int engineReport(void*) { return putOutputDataToFile(0); }
}  // namespace

// Connects the engine to this writer through a function pointer, so the engine can ask for a
// report without calling putOutputDataToFile by name. It has to run before the first report
// requested through the hook.
void installReportWriter() { putOutputDataToFileHook = &engineReport; }

const char* read_write_ver() { return "read_write 2.3.1"; }

}  // namespace orv
