/*
 * Computes the thermodynamic properties of liquids and solids from moles, and appends one entry
 * per call to the five summary tables. An entry describes the last of the states handed in, while
 * the first one chooses the oxygen buffer of the relative fO2 column. Solid masses are summed
 * first, then the system totals and liquid oxides are worked out once, and each table is written
 * from these shared figures. The row index and the flag of a first write live for the whole
 * process and tie the entries of successive calls together. A separate entry point refreshes the
 * global state's liquid mass, bulk grams and, where no buffer path is set, its fO2.
 */
#include "io/summary_tables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/mode.h"
#include "core/tables.h"
#include "engine/property_totals.h"
#include "io/output_files.h"
#include "liquid/liquid.h"
#include "thermo/oxygen_buffers.h"

namespace orv {

namespace {


std::size_t idx(int i) { return static_cast<std::size_t>(i); }
// A pure phase keeps its moles and properties in its own row; a solution keeps them in the na rows
// right after it, one per end member.
bool isPure(int row) { return solids[row].na <= 1; }
// An oxide past the end of outsw counts as hidden, so an empty list would hide every oxide column;
// putMultipleDataToFile calls setoutput() first for that case.
bool shown(int i) { return idx(i) < outsw.size() && outsw[idx(i)] != 0; }
double celsius(const TovrinState& s) { return s.T - 273.15; }

// The weight follows from the oxides the component is made of: 2 moles of an oxide of weight 40
// and 1 of weight 60 give 140.
double liquidComponentMw(int k) {
  double mw = 0.0;
  for (int i = 0; i < nc; ++i) mw += liquid[k].oxStoich[idx(i)] * bulkSystem[i].mw;
  return mw;
}

// Oxide moles of one liquid, added to `ox`.
void addLiquidOxides(const std::vector<double>& m, std::vector<double>& ox) {
  for (int k = 0; k < nlc; ++k)
    for (int i = 0; i < nc; ++i) ox[idx(i)] += m[idx(k)] * liquid[k].oxStoich[idx(i)];
}

// Counts only what is present; material held in fracSolidComp is not in these grams, nor in the
// solidMass summed from them.
double instanceGrams(const TovrinState& s, int row, int inst) {
  if (isPure(row)) return s.solidComp[idx(row)][idx(inst)] * solids[row].mw;
  double grams = 0.0;
  for (int e = 1; e <= solids[row].na; ++e) grams += s.solidComp[idx(row + e)][idx(inst)] * solids[row + e].mw;
  return grams;
}

// Moles removed from an instance, when the record of removed material counts.
double removedMoles(const TovrinState& s, int row, int inst) {
  // A row or an instance that the record has no slot for simply has nothing removed, so the lists
  // may be shorter than those of solidComp.
  if (!(s.fracSolids || s.fracFluids) || idx(row) >= s.fracSolidComp.size()) return 0.0;
  const std::vector<double>& list = s.fracSolidComp[idx(row)];
  return idx(inst) < list.size() ? list[idx(inst)] : 0.0;
}

// Properties are extensive, for the moles of the instance, and the return value is its mass in
// grams. With withRemoved, 2 moles present and 0.5 removed are described as 2.5 moles.
double solidProperties(const TovrinState& s, int row, int inst, bool withRemoved, DspProperties* out) {
  *out = DspProperties{};
  const SolidTableEntry& phase = solids[row];
  double mass = 0.0;
  if (isPure(row)) {
    const double n = s.solidComp[idx(row)][idx(inst)] + (withRemoved ? removedMoles(s, row, inst) : 0.0);
    out->g = n * phase.current.g;
    out->h = n * phase.current.h;
    out->s = n * phase.current.s;
    out->v = 10.0 * n * phase.current.v;
    out->cp = n * phase.current.cp;
    mass = n * phase.mw;
  } else {
    const int na = phase.na;
    std::vector<double> m(idx(na));
    double n = 0.0;
    // First the mechanical mixture: each end member's molar properties times its moles. The mixing
    // terms are added below.
    for (int e = 0; e < na; ++e) {
      const int em = row + 1 + e;
      m[idx(e)] = s.solidComp[idx(em)][idx(inst)] + (withRemoved ? removedMoles(s, em, inst) : 0.0);
      n += m[idx(e)];
      mass += m[idx(e)] * solids[em].mw;
      out->g += m[idx(e)] * solids[em].current.g;
      out->h += m[idx(e)] * solids[em].current.h;
      out->s += m[idx(e)] * solids[em].current.s;
      out->v += m[idx(e)] * solids[em].current.v;
      out->cp += m[idx(e)] * solids[em].current.cp;
    }
    const SolidPhaseOps& ops = phase.ops;
    // An instance without moles has no composition to convert, and a phase lacking one of these
    // functions keeps the plain sum of its end members.
    if (n > 0.0 && ops.con && ops.gmix && ops.hmix && ops.smix && ops.vmix && ops.cpmix) {
      std::vector<double> r(idx(std::max(1, na - 1)), 0.0);
      // Turns the end-member moles into the na - 1 independent composition variables that the
      // mixing functions take. Their results are per mole of solution, hence the factor n below.
      ops.con(2, 4, s.T, s.P, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
      double g = 0.0, h = 0.0, sm = 0.0, v = 0.0, cp = 0.0;
      ops.gmix(1, s.T, s.P, r.data(), &g, nullptr, nullptr, nullptr);
      ops.hmix(1, s.T, s.P, r.data(), &h);
      ops.smix(1, s.T, s.P, r.data(), &sm, nullptr, nullptr);
      ops.vmix(1, s.T, s.P, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr);
      ops.cpmix(1, s.T, s.P, r.data(), &cp, nullptr, nullptr);
      out->g += n * g;
      out->h += n * h;
      out->s += n * sm;
      out->v += n * v;
      out->cp += n * cp;
    }
    // Applied after the mixing volume is in, so that both parts are scaled once. The pure branch
    // has the same factor 10 in its own volume line.
    out->v *= 10.0;
  }
  // Uses the scaled volume, so it has to follow the factor 10; a zero volume gives density 0
  // instead of a division by zero.
  out->density = out->v != 0.0 ? mass / out->v : 0.0;
  return mass;
}

// log10 fO2 of buffer `code` at T and P with the offset x; 0 for no buffer.
double bufferAt(int code, double t, double p, double x) {
  if (code == FO2_NONE) return 0.0;
  // With no global state to carry the offset, it is added by hand, and only for the codes that
  // take one; the fixed QFM codes have theirs built in.
  if (tovrinState == nullptr) {
    const bool takesOffset = code == FO2_ABSOLUTE || (code >= FO2_HM && code <= FO2_IW);
    return getlog10fo2(code, t, p) + (takesOffset ? x : 0.0);
  }
  // The offset goes through the global state, so it is swapped in for this one call and put back;
  // otherwise the reference buffer's offset would stay in the running calculation.
  const double saved = tovrinState->fo2Offset;
  tovrinState->fo2Offset = x;
  const double value = getlog10fo2(code, t, p);
  tovrinState->fo2Offset = saved;
  return value;
}

// Offsets of the fixed QFM codes 6 to 19.
constexpr double kQfmCodeOffsets[] = {3, 2, 1, -1, -2, -3, -4, -5, -6, -7, -8, -9, 0.5, 1.5};

// Closes the parenthesis that bufferLabel opened. A negative number brings its own sign: 1 gives
// "+1.0)", -2 gives "-2.0)" and 0 gives just ")".
std::string offsetPart(double x) {
  char text[64];
  if (x > 0.0)
    std::snprintf(text, sizeof text, "+%.1f)", x);
  else if (x < 0.0)
    std::snprintf(text, sizeof text, "%.1f)", x);
  else
    std::snprintf(text, sizeof text, ")");
  return text;
}

// The buffer part of an fO2 column label, "-(QFM+1.0)" for example.
std::string bufferLabel(int code, double x) {
  switch (code) {
    case FO2_HM: return "-(HM" + offsetPart(x);
    case FO2_NNO: return "-(NNO" + offsetPart(x);
    case FO2_QFM: return "-(QFM" + offsetPart(x);
    case FO2_COH: return "-(COH" + offsetPart(x);
    case FO2_IW: return "-(IW" + offsetPart(x);
    case FO2_ABSOLUTE: return "-(ABS" + offsetPart(x);
    default: break;
  }
  // The table is indexed from FO2_QFM_P3, so its order must follow that of the codes: the first
  // code gives "-(QFM+3.0)", the last "-(QFM+1.5)".
  if (code >= FO2_QFM_P3 && code <= FO2_QFM_P15) return "-(QFM" + offsetPart(kQfmCodeOffsets[code - FO2_QFM_P3]);
  // A code known to none of the cases is labelled as plain QFM.
  return "-(QFM" + offsetPart(0.0);
}

// The buffer the second fO2 column is read against: that of the path's first
// state, else the reported state's own, else plain QFM.
struct Reference {
  int code;
  double offset;
};
// pL and xL belong to the reported state, p0 and x0 to the first one, which wins when both have a
// buffer.
Reference fo2Reference(int pL, double xL, int p0, double x0) {
  if (p0 != FO2_NONE) return {p0, x0};
  if (pL != FO2_NONE) return {pL, xL};
  return {FO2_QFM, 0.0};
}

// Both fO2 labels, following the "fO2" of the header: the absolute value
// first, then the distance from the reference buffer, whatever the buffers.
std::string fo2Labels(const Reference& r) { return "(absolute) fO2" + bufferLabel(r.code, r.offset); }

void writeTitle(std::FILE* f) {
  if (!tovrinInputData.title.empty()) std::fprintf(f, "Title:%s\n\n", tovrinInputData.title.c_str());
}

// Ends without a line break because the rows of the liquid, solid and bulk tables begin with one.
// The oxide labels pass the same shown() test as the row values, which keeps the columns aligned.
void writeOxideHeader(std::FILE* f, const char* heading) {
  writeTitle(f);
  std::fprintf(f, "%s\nindex Pressure Temperature mass ", heading);
  for (int i = 0; i < nc; ++i)
    if (shown(i)) std::fprintf(f, "%s ", bulkSystem[i].label);
}

// Index of the latest entry, shared by the five tables so that their rows can be matched.
int rowIndex = 0;
// Set once a call goes on to write tables; until then a call with a file name starts them afresh.
bool wroteInProcess = false;

}  // namespace

// Sums the components' own properties, then adds the mixing terms of the whole liquid. Returns the
// mass in grams; a liquid without moles gives zeros throughout.
double getDspLiquidProperties(const TovrinState* state, int liquidIndex, DspProperties* out) {
  *out = DspProperties{};
  const std::vector<double>& m = state->liquidComp[idx(liquidIndex)];
  double mass = 0.0, n = 0.0;
  for (int k = 0; k < nlc; ++k) {
    mass += m[idx(k)] * liquidComponentMw(k);
    n += m[idx(k)];
    out->g += m[idx(k)] * liquid[k].current.g;
    out->h += m[idx(k)] * liquid[k].current.h;
    out->s += m[idx(k)] * liquid[k].current.s;
    out->v += m[idx(k)] * liquid[k].current.v;
    out->cp += m[idx(k)] * liquid[k].current.cp;
  }
  if (n > 0.0) {
    const double t = state->T, p = state->P;
    std::vector<double> r(idx(nlc), 0.0);
    conLiq(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
    double g = 0.0, h = 0.0, s = 0.0, v = 0.0, cp = 0.0;
    gmixLiq(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
    hmixLiq(1, t, p, r.data(), &h, nullptr);
    smixLiq(1, t, p, r.data(), &s, nullptr, nullptr, nullptr);
    vmixLiq(1, t, p, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr);
    cpmixLiq(1, t, p, r.data(), &cp, nullptr, nullptr);
    // Viscosity does not grow with the amount, so it goes straight to the result and is not
    // multiplied by n.
    visLiq(1, t, p, r.data(), &out->viscosity);
    out->g += n * g;
    out->h += n * h;
    out->s += n * s;
    out->v += n * v;
    out->cp += n * cp;
  }
  out->v *= 10.0;
  out->density = out->v != 0.0 ? mass / out->v : 0.0;
  return mass;
}

// Includes the removed moles when fractionation is on, unlike the lines of the phase table, which
// describe only what is present.
double getDspSolidProperties(const TovrinState* state, int row, int instance, DspProperties* out) {
  return solidProperties(*state, row, instance, true, out);
}

// Returns 0 when there are no states or a table could not be written, else 1. With name1 null no
// table is touched, but the solid masses and the row index are still updated.
int putMultipleDataToFile(const char* name1, const char* name2, TovrinState* states, int n, int fromScratch) {
  (void)name2;
  if (states == nullptr || n < 1) return 0;
  if (outsw.empty()) setoutput();
  // The first table of a process never continues files of an earlier run.
  const bool fresh = fromScratch != 0 || (name1 != nullptr && !wroteInProcess);
  // A fresh start gives entry 1 and later calls 2, 3 and so on; fromScratch brings it back to 1
  // while the tables are truncated.
  rowIndex = fresh ? 1 : rowIndex + 1;

  for (int u = 0; u < n; ++u) {
    TovrinState& s = states[u];
    s.solidMass = 0.0;
    for (int row = 0; row < npc; ++row) {
      // End-member rows are skipped here since instanceGrams already counts them through their
      // phase.
      if (solids[row].type != ROW_PHASE) continue;
      for (int inst = 0; inst < s.nSolidInstances[idx(row)]; ++inst) s.solidMass += instanceGrams(s, row, inst);
    }
  }
  if (name1 == nullptr) return 1;
  wroteInProcess = true;

  TovrinState& L = states[n - 1];
  const TovrinState& first = states[0];
  getSystemProperties(&L, 1);
  const double totalMass = L.liquidMass + L.solidMass;
  const double t = L.T, p = L.P, tc = celsius(L);

  const Reference reference = fo2Reference(L.fo2Path, L.fo2Offset, first.fo2Path, first.fo2Offset);
  // A state without an fO2 (NaN) stays NaN through the subtraction and is printed as "n/a". An fO2
  // of -8.0 against a buffer at -9.5 gives 1.5.
  const double fo2Relative = L.log10fO2 - bufferAt(reference.code, t, p, reference.offset);

  // The 0.1 is the factor 10 of the volumes moved to the other side: 27 g with a tabulated volume
  // of 1 give 0.1 * 27 / 1 = 2.7.
  const double rhol = L.liquidMass > 0.0 && L.liquidProps.v != 0.0 ? 0.1 * L.liquidMass / L.liquidProps.v : 0.0;
  const double rhos = L.solidMass > 0.0 && L.solidProps.v != 0.0 ? 0.1 * L.solidMass / L.solidProps.v : 0.0;
  const double F = totalMass != 0.0 ? L.liquidMass / totalMass : 0.0;
  // The liquid's totals are left as they were when the liquid went: no liquid, no volume.
  const double phi = L.liquidMass != 0.0 && L.systemProps.v != 0.0 ? L.liquidProps.v / L.systemProps.v : 0.0;

  std::vector<double> liquidMasses(idx(L.nLiquids), 0.0);
  std::vector<std::vector<double>> liquidOx(idx(L.nLiquids), std::vector<double>(idx(nc), 0.0));
  std::vector<double> allLiquidOx(idx(nc), 0.0);
  // With no liquid mass the oxide sums stay zero, so leftover compositions in liquidComp do not
  // reach the tables or the solid composition taken by difference.
  if (L.liquidMass != 0.0) {
    for (int l = 0; l < L.nLiquids; ++l) {
      addLiquidOxides(L.liquidComp[idx(l)], liquidOx[idx(l)]);
      addLiquidOxides(L.liquidComp[idx(l)], allLiquidOx);
      for (int k = 0; k < nlc; ++k) liquidMasses[idx(l)] += L.liquidComp[idx(l)][idx(k)] * liquidComponentMw(k);
    }
  }

  // Each table is written on its own: one that cannot be opened or written is
  // reported by name and the others still get their entry.
  bool allWritten = true;
  auto table = [fresh, &allWritten](const char* name, auto&& write) {
    std::FILE* f = openOutput(name, fresh ? "w" : "a", kTableMessages);
    if (f == nullptr) {
      allWritten = false;
      return;
    }
    // A table deleted since the last entry starts again with its headers.
    write(f, fresh || outputEmpty(f));
    // The close stands left of the && so that it runs even after an earlier table failed; the
    // other way round the stream would be left open.
    allWritten = outputClosed(f, name, kTableMessages) && allWritten;
  };

  table("System_main_tbl.txt", [&](std::FILE* f, bool header) {
    if (header) {
      writeTitle(f);
      std::fprintf(f, "System Thermodynamic Data:\n");
      std::fprintf(f, "index Pressure Temperature mass F phi H S V Cp dVdP*10^6 dVdT*10^6 fO2%s",
                   fo2Labels(reference).c_str());
      std::fprintf(f, " rhol rhos viscosity aH2O chisqr\n");
    }
    double viscosity = 0.0;
    // The viscosity column is that of the first liquid, even when several coexist.
    if (L.liquidMass != 0.0) {
      DspProperties first0;
      getDspLiquidProperties(&L, 0, &first0);
      viscosity = first0.viscosity;
    }
    const ThermoData& sp = L.systemProps;
    // The 1e7 combines the volume factor 10 with the 10^6 of the column names.
    std::fprintf(f,
                 "%d %.2f %.2f %.6f %.16f %.6f %9.6f %f %.6f %.6f %.6f %.6f %s %s %.6f %.6f %.3f n/a n/a\n",
                 rowIndex, p, tc, totalMass, F, phi, sp.h, sp.s, 10.0 * sp.v, sp.cp, 1e7 * sp.dvdp, 1e7 * sp.dvdt,
                 fo2Figure("%.3f", L.log10fO2).c_str(), fo2Figure("%.3f", fo2Relative).c_str(), rhol, rhos,
                 viscosity);
  });

  table("Liquid_comp_tbl.txt", [&](std::FILE* f, bool header) {
    if (header) writeOxideHeader(f, "Liquid Composition:");
    if (L.liquidMass != 0.0) {
      std::fprintf(f, "\n%d %.2f %.2f %.6f", rowIndex, p, tc, L.liquidMass);
      for (int i = 0; i < nc; ++i)
        if (shown(i)) std::fprintf(f, " %.6g", 100.0 * allLiquidOx[idx(i)] * bulkSystem[i].mw / L.liquidMass);
    } else {
      // Without liquid a row is still written, so that the index runs on without gaps in this
      // table.
      std::fprintf(f, "\n%d %.2f %.2f %.6f ---", rowIndex, p, tc, 0.0);
    }
  });

  table("Phase_main_tbl.txt", [&](std::FILE* f, bool header) {
    if (header) writeTitle(f);
    // The running state's output mode decides the numbering; the reported state's own serves only
    // when there is no running one. From zero the first liquid is "liquid_0", otherwise "liquid1".
    const int mode = tovrinState != nullptr ? tovrinState->outputMode : L.outputMode;
    const bool fromZero = mode == OUTPUT_BOTH_0 || mode == OUTPUT_TXT_0;
    // Unlike the other tables, this one repeats its column line for each entry, as the list of
    // phases below it varies.
    std::fprintf(f, "index %d Pressure %.2f Temperature %.2f", rowIndex, p, tc);
    for (int i = 0; i < nc; ++i)
      if (shown(i)) std::fprintf(f, " %s", bulkSystem[i].label);
    std::fprintf(f, "\n");
    if (L.liquidMass != 0.0) {
      for (int l = 0; l < L.nLiquids; ++l) {
        DspProperties d;
        getDspLiquidProperties(&L, l, &d);
        std::fprintf(f, fromZero ? "liquid_%d %.6f %9.6f %f %.6f %.6f %.3f" : "liquid%d %.6f %9.6f %f %.6f %.6f %.3f",
                     fromZero ? l : l + 1, liquidMasses[idx(l)], d.h, d.s, d.v, d.cp, d.viscosity);
        for (int i = 0; i < nc; ++i) {
          if (!shown(i)) continue;
          const double grams = liquidOx[idx(l)][idx(i)] * bulkSystem[i].mw;
          std::fprintf(f, " %.6g", liquidMasses[idx(l)] != 0.0 ? 100.0 * grams / liquidMasses[idx(l)] : 0.0);
        }
        std::fprintf(f, "\n");
      }
    }
    for (int row = 0; row < npc; ++row) {
      if (solids[row].type != ROW_PHASE) continue;
      for (int inst = 0; inst < L.nSolidInstances[idx(row)]; ++inst) {
        // The line describes the amount present: its properties leave out what was removed.
        DspProperties d;
        const double grams = solidProperties(L, row, inst, false, &d);
        const SolidTableEntry& phase = solids[row];
        std::string formula = phase.formula;
        std::vector<double> ox(idx(nc), 0.0);
        if (isPure(row)) {
          for (int i = 0; i < nc; ++i) ox[idx(i)] = L.solidComp[idx(row)][idx(inst)] * phase.oxStoich[idx(i)];
        } else {
          std::vector<double> m(idx(phase.na));
          double n = 0.0;
          for (int e = 0; e < phase.na; ++e) {
            m[idx(e)] = L.solidComp[idx(row + 1 + e)][idx(inst)];
            n += m[idx(e)];
            for (int i = 0; i < nc; ++i) ox[idx(i)] += m[idx(e)] * solids[row + 1 + e].oxStoich[idx(i)];
          }
          // The formula of a solution depends on its composition and comes from disp; it stays
          // empty when there are no moles or no such function.
          formula.clear();
          if (n > 0.0 && phase.ops.con && phase.ops.disp) {
            std::vector<double> r(idx(std::max(1, phase.na - 1)), 0.0);
            phase.ops.con(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
            char* text = nullptr;
            phase.ops.disp(1, t, p, r.data(), &text);
            if (text) formula = text;
            // The text that disp hands over is released here, after its copy into formula; free
            // accepts the null of a call that gave none.
            std::free(text);
          }
        }
        const char* fmt = isPure(row) ? (fromZero ? "%s_%d %f %9.6f %f %.6f %.6f %s" : "%s%d %f %9.6f %f %.6f %.6f %s")
                                      : (fromZero ? "%s_%d %.6f %9.6f %f %.6f %.6f %s"
                                                  : "%s%d %.6f %9.6f %f %.6f %.6f %s");
        std::fprintf(f, fmt, phase.label, fromZero ? inst : inst + 1, grams, d.h, d.s, d.v, d.cp, formula.c_str());
        for (int i = 0; i < nc; ++i)
          if (shown(i)) std::fprintf(f, " %g", grams != 0.0 ? 100.0 * ox[idx(i)] * bulkSystem[i].mw / grams : 0.0);
        std::fprintf(f, "\n");
      }
    }
  });

  table("Solid_comp_tbl.txt", [&](std::FILE* f, bool header) {
    if (header) writeOxideHeader(f, "Solid Composition:");
    if (L.solidMass != 0.0) {
      std::fprintf(f, "\n%d %.2f %.2f %.6f", rowIndex, p, tc, L.solidMass);
      for (int i = 0; i < nc; ++i) {
        if (!shown(i)) continue;
        // Solids are what the bulk has beyond the liquids: 2.0 moles in the bulk and 0.5 in the
        // liquid, at weight 40 and 100 g of solids, give 60 percent.
        const double share = 100.0 * (L.bulkComp[idx(i)] - allLiquidOx[idx(i)]) * bulkSystem[i].mw / L.solidMass;
        // The difference of nearly equal numbers can leave a tiny or negative rest, which is
        // printed as 0.
        std::fprintf(f, " %.6g", share > 1e-8 ? share : 0.0);
      }
    } else {
      std::fprintf(f, "\n%d %.2f %.2f %.6f ---", rowIndex, p, tc, 0.0);
    }
  });

  table("Bulk_comp_tbl.txt", [&](std::FILE* f, bool header) {
    if (header) writeOxideHeader(f, "Bulk Composition:");
    std::fprintf(f, "\n%d %.2f %.2f %.6f", rowIndex, p, tc, totalMass);
    for (int i = 0; i < nc; ++i)
      if (shown(i))
        std::fprintf(f, " %.6g", totalMass != 0.0 ? 100.0 * L.bulkComp[idx(i)] * bulkSystem[i].mw / totalMass : 0.0);
  });

  if (!allWritten) return 0;
  std::printf("Current state of the system recorded in _tbl.txt files.\n");
  return 1;
}

// Does nothing without a global state. The liquid mass is rebuilt from the liquid compositions,
// but only if it was nonzero before; at zero it stays zero.
void updateDspBulk() {
  TovrinState* s = tovrinState;
  if (s == nullptr) return;
  std::vector<double> ox(idx(nc), 0.0);
  if (s->liquidMass != 0.0) {
    for (int l = 0; l < s->nLiquids; ++l) {
      std::vector<double> one(idx(nc), 0.0);
      addLiquidOxides(s->liquidComp[idx(l)], one);
      for (int i = 0; i < nc; ++i) ox[idx(i)] += one[idx(i)];
    }
    // On a buffer path log10fO2 is left as it is; otherwise it is derived from the liquids, or
    // from the solids when there is no liquid.
    if (s->fo2Path == FO2_NONE && s->nLiquids > 0) s->log10fO2 = liquidsLog10fO2(*s);
  } else if (s->fo2Path == FO2_NONE) {
    s->log10fO2 = solidsLog10fO2();
  }
  double grams = 0.0;
  for (int i = 0; i < nc; ++i) grams += ox[idx(i)] * bulkSystem[i].mw;
  s->liquidMass = grams;
  // Grams follow from the moles in bulkComp; a bulkMass shorter than nc is filled as far as it
  // goes and not enlarged.
  for (int i = 0; i < nc && idx(i) < s->bulkMass.size(); ++i) s->bulkMass[idx(i)] = s->bulkComp[idx(i)] * bulkSystem[i].mw;
}

}  // namespace orv
