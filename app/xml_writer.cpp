/*
 * Streams calculated states into one XML sequence document through the libxml2 text writer. A call
 * with a non-zero flag brings the record of removed material up to date, opens the document if
 * none is open, and appends and flushes one record; a call with flag 0 ends the document and frees
 * the writer. The writer, the file name and the first error persist between calls. Since elements
 * are streamed, each start needs its end in nesting order, and totals must be summed while their
 * parts are written. Writing a record is not read-only: it can set the state's reference enthalpy,
 * entropy or volume.
 */
#include "app/xml_writer.h"

#include <libxml/xmlwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "io/output_files.h"
#include "liquid/liquid.h"
#include "thermo/oxygen_buffers.h"

namespace orv {

namespace {

std::size_t idx(int i) { return static_cast<std::size_t>(i); }
// A solution has more than one end member, and these occupy the table rows straight after its own,
// from row + 1 to row + na.
bool isPure(int row) { return solids[row].na <= 1; }
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Null means that no document is open; putSequenceDataToXmlFile decides by this whether to open or
// close one.
xmlTextWriterPtr writer = nullptr;
std::string sequenceFile;
// The errno of the first libxml2 call of the open document that failed, 0 while
// none has.
int writeError = 0;

// Removed instances smaller than this (in moles) are rounding residues.
constexpr double kRemovedInstanceFloor = 2.220446049250313e-15;

void checked(int result) {
  // libxml2 reports failure with a negative result but need not set errno, so EIO stands in for 0.
  // Later failures are usually consequences of the first and do not overwrite it.
  if (result < 0 && writeError == 0) writeError = errno != 0 ? errno : EIO;
}

// Totals of a phase or a group: grams, J, J/K, J/bar.
struct Amounts {
  double mass = 0.0, g = 0.0, h = 0.0, s = 0.0, v = 0.0, cp = 0.0;
  void add(const Amounts& o) {
    mass += o.mass;
    g += o.g;
    h += o.h;
    s += o.s;
    v += o.v;
    cp += o.cp;
  }
};

void number(const char* name, double value) {
  // Sixteen decimals give 17 significant digits, enough to read the same double back. The width of
  // 23 leaves room for a sign, so a positive value with a two-digit exponent gets one leading
  // blank.
  checked(xmlTextWriterWriteFormatElement(writer, X(name), "%23.16e", value));
}
void text(const char* name, const std::string& value) {
  // The value is passed as an argument to "%s", not as the format, so a percent sign in a title or
  // file name is written as it stands.
  checked(xmlTextWriterWriteFormatElement(writer, X(name), "%s", value.c_str()));
}
void start(const char* name) { checked(xmlTextWriterStartElement(writer, X(name))); }
void end() { checked(xmlTextWriterEndElement(writer)); }

// One J/bar is 10 cubic centimetres, so 27 g with v = 1 gives 2.7 g/cm3. A zero volume gives 0
// instead of a division by zero.
double density(const Amounts& a) { return a.v != 0.0 ? a.mass / (10.0 * a.v) : 0.0; }

void writeEnergies(const Amounts& a) {
  number("gibbsFreeEnergy", a.g);
  number("enthalpy", a.h);
  number("entropy", a.s);
  number("volume", 10.0 * a.v);
  number("heatCapacity", a.cp);
}

// Writes one element per oxide with a non-zero amount, in wt %.
void writeOxides(const std::vector<double>& grams) {
  double total = 0.0;
  for (double g : grams) total += g;
  for (int i = 0; i < nc; ++i) {
    // Only the ratios of the grams matter, so a caller may pass them for any quantity of the
    // phase; writeSolid passes those of one mole for a pure phase. When the total is 0 the raw
    // value is used, which avoids dividing by zero.
    const double f = total != 0.0 ? grams[idx(i)] / total : grams[idx(i)];
    if (f != 0.0) number(bulkSystem[i].label, 100.0 * f);
  }
}

// A liquid of component moles m: its totals, oxide grams and log10 viscosity.
Amounts liquidAmounts(const std::vector<double>& m, std::vector<double>& oxGrams, double* viscosity) {
  // Each extensive total is the sum over components of moles times the component's own property,
  // plus a mixing term for the whole liquid. The mass comes from the oxide grams, so it agrees
  // with the composition written beside it.
  const TovrinState* s = tovrinState;
  Amounts a;
  oxGrams.assign(idx(nc), 0.0);
  double n = 0.0;
  for (int k = 0; k < nlc; ++k) {
    const double mk = m[idx(k)];
    n += mk;
    a.g += mk * liquid[k].current.g;
    a.h += mk * liquid[k].current.h;
    a.s += mk * liquid[k].current.s;
    a.v += mk * liquid[k].current.v;
    a.cp += mk * liquid[k].current.cp;
    for (int i = 0; i < nc; ++i) oxGrams[idx(i)] += mk * liquid[k].oxStoich[idx(i)] * bulkSystem[i].mw;
  }
  for (double g : oxGrams) a.mass += g;
  if (viscosity) *viscosity = 0.0;
  // Without any moles there is no composition to convert, so the mixing terms are skipped and the
  // viscosity stays 0.
  if (n > 0.0) {
    std::vector<double> r(idx(nlc), 0.0);
    // Turns the component moles into the composition variables r; this has to come first, as all
    // the mixing functions and visLiq below take r.
    conLiq(2, 4, s->T, s->P, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
    double g = 0.0, h = 0.0, sm = 0.0, v = 0.0, cp = 0.0;
    gmixLiq(1, s->T, s->P, r.data(), &g, nullptr, nullptr, nullptr);
    hmixLiq(1, s->T, s->P, r.data(), &h, nullptr);
    smixLiq(1, s->T, s->P, r.data(), &sm, nullptr, nullptr, nullptr);
    vmixLiq(1, s->T, s->P, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr);
    cpmixLiq(1, s->T, s->P, r.data(), &cp, nullptr, nullptr);
    if (viscosity) visLiq(1, s->T, s->P, r.data(), viscosity);
    // The mixing functions' results are multiplied by the total moles n before they join the sums,
    // which are already for the whole liquid.
    a.g += n * g;
    a.h += n * h;
    a.s += n * sm;
    a.v += n * v;
    a.cp += n * cp;
  }
  return a;
}

// Writes a "solid" element for an instance of phase row `row` holding x moles
// of the phase and, for a solution, m moles of its end members; returns its totals.
Amounts writeSolid(int row, double x, const std::vector<double>& m) {
  const TovrinState* s = tovrinState;
  const SolidTableEntry& phase = solids[row];
  Amounts a;
  std::vector<double> oxGrams(idx(nc), 0.0);
  std::string formula = phase.formula;
  if (isPure(row)) {
    a.mass = x * phase.mw;
    a.g = x * phase.current.g;
    a.h = x * phase.current.h;
    a.s = x * phase.current.s;
    a.v = x * phase.current.v;
    a.cp = x * phase.current.cp;
    // Left as grams per mole, not scaled by x, because writeOxides normalises them to percentages
    // anyway.
    for (int i = 0; i < nc; ++i) oxGrams[idx(i)] = phase.oxStoich[idx(i)] * bulkSystem[i].mw;
  } else {
    double n = 0.0;
    for (int e = 0; e < phase.na; ++e) {
      const SolidTableEntry& em = solids[row + 1 + e];
      const double mk = m[idx(e)];
      n += mk;
      a.mass += mk * em.mw;
      a.g += mk * em.current.g;
      a.h += mk * em.current.h;
      a.s += mk * em.current.s;
      a.v += mk * em.current.v;
      a.cp += mk * em.current.cp;
      for (int i = 0; i < nc; ++i) oxGrams[idx(i)] += mk * em.oxStoich[idx(i)] * bulkSystem[i].mw;
    }
    // The table's formula is not used for a solution. The element stays empty unless the phase can
    // convert its composition and display a formula for it.
    formula.clear();
    const SolidPhaseOps& ops = phase.ops;
    if (n > 0.0 && ops.con) {
      // con takes a pointer to non-const moles, hence the copy of m. The vector r has one entry
      // fewer than there are end members, but at least one.
      std::vector<double> mm(m), r(idx(std::max(1, phase.na - 1)), 0.0);
      ops.con(2, 4, s->T, s->P, nullptr, mm.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
      if (ops.disp) {
        char* shown = nullptr;
        ops.disp(1, s->T, s->P, r.data(), &shown);
        if (shown) formula = shown;
        // The text that disp hands back belongs to this function and is released once copied; free
        // accepts null, so no test is needed.
        std::free(shown);
      }
      double g = 0.0, h = 0.0, sm = 0.0, v = 0.0, cp = 0.0;
      // A phase may lack any of these functions; its mixing term then stays at the 0 set above,
      // leaving the plain end-member sum.
      if (ops.gmix) ops.gmix(1, s->T, s->P, r.data(), &g, nullptr, nullptr, nullptr);
      if (ops.hmix) ops.hmix(1, s->T, s->P, r.data(), &h);
      if (ops.smix) ops.smix(1, s->T, s->P, r.data(), &sm, nullptr, nullptr);
      if (ops.vmix)
        ops.vmix(1, s->T, s->P, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr);
      if (ops.cpmix) ops.cpmix(1, s->T, s->P, r.data(), &cp, nullptr, nullptr);
      // Mixing terms are scaled by x, the moles of the phase; n only decides whether there is a
      // composition to evaluate.
      a.g += x * g;
      a.h += x * h;
      a.s += x * sm;
      a.v += x * v;
      a.cp += x * cp;
    }
  }

  start("solid");
  text("name", phase.label);
  text("formula", formula);
  number("mass", a.mass);
  number("density", density(a));
  writeEnergies(a);
  writeOxides(oxGrams);
  if (isPure(row)) {
    start("component");
    text("name", phase.label);
    text("formula", phase.formula);
    number("moleFraction", 1.0);
    end();
  } else {
    for (int e = 0; e < phase.na; ++e) {
      start("component");
      text("name", solids[row + 1 + e].label);
      text("formula", solids[row + 1 + e].formula);
      // Fractions are taken relative to x, so an instance of zero moles lists its end members with
      // 0 instead of dividing by zero.
      number("moleFraction", x != 0.0 ? m[idx(e)] / x : 0.0);
      end();
    }
  }
  end();
  return a;
}

// Moles of the phase and of its end members in one instance of a row layout.
double instanceOf(const DoubleRows& rows, int row, int inst, std::vector<double>& m) {
  // Rows hold a phase's moles at its own index and its end members' in the rows after it, with one
  // column per instance. A row or column that was never allocated reads as 0, so layouts of
  // different extent can be read alike.
  auto at = [&](int j) {
    if (idx(j) >= rows.size() || idx(inst) >= rows[idx(j)].size()) return 0.0;
    return rows[idx(j)][idx(inst)];
  };
  // Resizes and clears m on each call, so callers can reuse one vector in a loop. For a pure phase
  // it stays a single 0 and only the returned moles count.
  m.assign(idx(std::max(1, solids[row].na)), 0.0);
  if (!isPure(row))
    for (int e = 0; e < solids[row].na; ++e) m[idx(e)] = at(row + 1 + e);
  return at(row);
}

bool rowSelected(const TovrinState* r, int row) {
  // Fluid is recognised by its label alone, so the two settings can split the phase rows between
  // them: solids alone takes every row but "fluid", fluids alone takes just that row.
  const bool fluid = std::strcmp(solids[row].label, "fluid") == 0;
  if (r->fracSolids && r->fracFluids) return true;
  if (r->fracSolids) return !fluid;
  if (r->fracFluids) return fluid;
  return false;
}

// The "fractionate" element of one record of removed material; returns its totals.
Amounts writeRemoved(const TovrinState* r, const char* type, bool skipEmpty) {
  Amounts total;
  start("fractionate");
  checked(xmlTextWriterWriteAttribute(writer, X("type"), X(type)));
  // This is the mass kept in the record itself, not the sum of the phases listed below it; the
  // returned total is that sum.
  number("mass", r->fracMass);
  std::vector<double> m;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE || !rowSelected(r, row) || idx(row) >= r->nFracInstances.size()) continue;
    for (int inst = 0; inst < r->nFracInstances[idx(row)]; ++inst) {
      const double x = instanceOf(r->fracSolidComp, row, inst, m);
      // With skipEmpty, an instance of 1e-16 moles is left out. The absolute value is used so that
      // a tiny negative residue goes too.
      if (skipEmpty && std::fabs(x) < kRemovedInstanceFloor) continue;
      total.add(writeSolid(row, x, m));
    }
  }
  if (r->fracLiquids && r->fracLiquidComp.size() >= idx(nlc)) {
    std::vector<double> oxGrams;
    const Amounts a = liquidAmounts(r->fracLiquidComp, oxGrams, nullptr);
    if (a.mass > 0.0) {
      start("liquid");
      number("mass", a.mass);
      number("density", density(a));
      writeEnergies(a);
      writeOxides(oxGrams);
      end();
      total.add(a);
    }
  }
  end();
  return total;
}

bool fractionating(const TovrinState* r) { return r->fracSolids || r->fracLiquids || r->fracFluids; }

// Must run before writeRecord, which reads previousTovrinState without a null test. The first call
// makes that record as a copy of the current state; later calls only renew its three settings and
// keep what it has gathered.
void prepareRemovedRecord() {
  TovrinState* s = tovrinState;
  if (previousTovrinState == nullptr) {
    previousTovrinState = copyTovrinStateStructure(s, nullptr);
    // With a zero mass, writeRecord leaves out the "previous" element until something has been
    // added to the record.
    previousTovrinState->fracMass = 0.0;
  } else {
    previousTovrinState->fracSolids = s->fracSolids;
    previousTovrinState->fracFluids = s->fracFluids;
    previousTovrinState->fracLiquids = s->fracLiquids;
  }
  TovrinState* p = previousTovrinState;
  // A setting may be switched on after the record was made, so missing arrays are created here;
  // filled ones are not touched, as that would lose the material they hold.
  if ((p->fracSolids || p->fracFluids) && p->fracSolidComp.empty()) {
    p->fracSolidComp.assign(idx(npc), {});
    p->nFracInstances.assign(idx(npc), 0);
  }
  if (p->fracLiquids && p->fracLiquidComp.empty()) p->fracLiquidComp.assign(idx(nlc), 0.0);
}

bool openDocument() {
  const std::string base = sequenceFileBase(tovrinInputData.inputFile);
  if (base.empty()) {
    std::printf("No input file has been read: no sequence file is written.\n");
    return false;
  }
  const std::string name = base + "-sequence.xml";
  std::printf("Sequence file name is %s\n", name.c_str());
  // Cleared so that a failure to open is not reported with the errno of some earlier call.
  errno = 0;
  writer = xmlNewTextWriterFilename(name.c_str(), 0);
  if (writer == nullptr) {
    reportLostOutput(name, kReportMessages.cannotOpen, errno != 0 ? errno : EIO);
    return false;
  }
  // The name and a clean error state are set only once the file is open, and later reports and the
  // closing message rely on them.
  sequenceFile = name;
  writeError = 0;
  checked(xmlTextWriterStartDocument(writer, nullptr, "UTF-8", nullptr));
  // This root element stays open across records; ending the document closes it.
  start("ZARVOsequence");
  return true;
}

std::string wallClock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &local);
  return buffer;
}

void writeRecord() {
  TovrinState* s = tovrinState;
  const std::string base = sequenceFileBase(tovrinInputData.inputFile);
  start("ZARVOoutput");
  text("inputFile", tovrinInputData.inputFile);
  text("outputFile", base + "-out.xml");
  text("title", tovrinInputData.title);
  text("time", wallClock());
  text("release", std::string("Velquarine (1.0.2, 1.1.0, 1.2.0) Vuxora (5.6.1) - (") + __DATE__ + " - " + __TIME__ + ")");
  text("buildDate", __DATE__);
  text("buildTime", __TIME__);
  number("temperature", s->T - 273.15);
  number("pressure", s->P);
  // Where the state fixes no oxygen fugacity, the double that says so.
  auto fo2 = [](const char* name, double value) {
    // Any comparison or arithmetic with NaN gives no usable number, so it is written as fixed text
    // rather than in whatever form the formatting would give. The differences below turn NaN along
    // with log10fO2 and take the same route.
    if (std::isnan(value))
      text(name, "NaN");
    else
      number(name, value);
  };
  fo2("log_fO2", s->log10fO2);
  {
    const double saved = s->fo2Offset;
    // The offset is set to 0 while the five buffers are evaluated and then restored, so the record
    // leaves it unchanged. Codes 1 to 5 follow the order of the names: a state at -8 against a
    // buffer at -9 gives +1.
    s->fo2Offset = 0.0;
    const char* names[] = {"deltaHM", "deltaNNO", "deltaFMQ", "deltaCOH", "deltaIW"};
    double deltas[5];
    for (int code = 1; code <= 5; ++code) deltas[code - 1] = s->log10fO2 - getlog10fo2(code, s->T, s->P);
    s->fo2Offset = saved;
    for (int k = 0; k < 5; ++k) fo2(names[k], deltas[k]);
  }

  Amounts liquids;
  double lastViscosity = 0.0;
  // With no liquid mass, nothing is written and the liquid totals stay 0, even if nLiquids still
  // counts some.
  if (s->liquidMass != 0.0) {
    for (int l = 0; l < s->nLiquids; ++l) {
      std::vector<double> oxGrams;
      double viscosity = 0.0;
      const Amounts a = liquidAmounts(s->liquidComp[idx(l)], oxGrams, &viscosity);
      start("liquid");
      number("mass", a.mass);
      number("density", density(a));
      number("viscosity", viscosity);
      writeEnergies(a);
      writeOxides(oxGrams);
      end();
      liquids.add(a);
      // When there are several liquids, the last one's value is what the system viscosity starts
      // from.
      lastViscosity = viscosity;
    }
  }

  Amounts present;
  std::vector<double> m;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE) continue;
    for (int inst = 0; inst < s->nSolidInstances[idx(row)]; ++inst) {
      const double x = instanceOf(s->solidComp, row, inst, m);
      present.add(writeSolid(row, x, m));
    }
  }
  if (present.mass != 0.0) {
    start("totalSolids");
    number("mass", present.mass);
    number("density", density(present));
    writeEnergies(present);
    end();
  }
  // A reference of 0 means not yet set, so the first record written under the constraint fixes it
  // from the liquids and solids present. Removed material does not enter, and later records leave
  // the value alone.
  if (s->isenthalpic && s->refEnthalpy == 0.0) s->refEnthalpy = liquids.h + present.h;
  if (s->isentropic && s->refEntropy == 0.0) s->refEntropy = liquids.s + present.s;
  if (s->isochoric && s->refVolume == 0.0) s->refVolume = liquids.v + present.v;

  // Both records list what was removed, and the previous one holds all of it:
  // only that one counts in the system's totals.
  Amounts removed;
  if (fractionating(s) && s->fracMass > 0.0) writeRemoved(s, "current", true);
  if (fractionating(previousTovrinState) && previousTovrinState->fracMass > 0.0)
    removed = writeRemoved(previousTovrinState, "previous", false);

  Amounts system = liquids;
  system.add(present);
  system.add(removed);
  start("system");
  number("mass", system.mass);
  number("density", density(system));
  // Crystals that have left the system do not stiffen the melt.
  const double vl = liquids.v, vs = present.v;
  // The solid fraction must stay below one half, or the logarithm would get zero or less. With vl
  // = 3 and vs = 1 the argument is 1 - 2/4 = 0.5, which adds 0.602 to the melt's log10 viscosity.
  if (vl > vs) number("viscosity", lastViscosity - 2.0 * std::log10(1.0 - 2.0 * vs / (vl + vs)));
  writeEnergies(system);
  end();

  if (s->fo2Path != FO2_NONE) {
    // The result is the oxygen now bound in liquids and solids less the stored amount: phases
    // holding 0.012 moles against 0.010 stored give 0.002 moles, about 0.064 g. It is negative
    // when oxygen has been lost.
    double delta = -s->oxygenMoles;
    if (s->liquidMass != 0.0)
      for (int l = 0; l < s->nLiquids; ++l)
        for (int k = 0; k < nlc; ++k) delta += oxygen.o2PerLiquid[idx(k)] * s->liquidComp[idx(l)][idx(k)];
    for (int row = 0; row < npc; ++row) {
      if (solids[row].type != ROW_PHASE) continue;
      for (int inst = 0; inst < s->nSolidInstances[idx(row)]; ++inst) {
        const double x = instanceOf(s->solidComp, row, inst, m);
        if (isPure(row)) {
          delta += oxygen.o2PerSolid[idx(row)] * x;
        } else {
          // A solution is counted through its end members alone; adding the entry of its own row
          // as well would count it twice.
          for (int e = 0; e < solids[row].na; ++e) delta += oxygen.o2PerSolid[idx(row + 1 + e)] * m[idx(e)];
        }
      }
    }
    const ThermoData& o = oxygen.current;
    start("oxygen");
    number("moles", delta);
    number("mass", 31.9988 * delta);
    number("gibbsFreeEnergy", delta * o.g);
    number("enthalpy", delta * o.h);
    number("entropy", delta * o.s);
    number("volume", 10.0 * delta * o.v);
    number("heatCapacity", delta * o.cp);
    end();
  }

  if (s->assimilantOn) {
    start("assimilant");
    number("mass", s->assimilatedMass);
    number("temperature", s->assimilantT2);
    // The lists describe the whole assimilant, and f scales them to the part taken up so far: with
    // 5 g of 20 g assimilated, f is 0.25 and a solid of 8 g is written as 2 g.
    const double f = s->assimilantMass != 0.0 ? s->assimilatedMass / s->assimilantMass : 0.0;
    for (int row = 0; row < npc; ++row) {
      if (solids[row].type != ROW_PHASE || idx(row) >= s->nAssimilantLiqComp.size()) continue;
      for (int inst = 0; inst < s->nAssimilantLiqComp[idx(row)]; ++inst) {
        const double x = instanceOf(s->assimilantLiqComp, row, inst, m);
        start("solid");
        text("name", solids[row].label);
        if (isPure(row)) {
          number("mass", f * x * solids[row].mw);
          start("component");
          text("name", solids[row].label);
          number("moleFraction", 1.0);
          end();
        } else {
          double grams = 0.0;
          for (int e = 0; e < solids[row].na; ++e) grams += m[idx(e)] * solids[row + 1 + e].mw;
          number("mass", f * grams);
          for (int e = 0; e < solids[row].na; ++e) {
            start("component");
            text("name", solids[row + 1 + e].label);
            number("molFrac", x != 0.0 ? m[idx(e)] / x : 0.0);
            end();
          }
        }
        end();
      }
    }
    end();
  }
  end();  // ZARVOoutput
  errno = 0;
  // Pushes the finished record out now, so that a write failure shows at this record and not only
  // at closing. The error is kept until another document is opened, so each later record reports
  // it again.
  checked(xmlTextWriterFlush(writer));
  if (writeError != 0) reportLostOutput(sequenceFile, kReportMessages.cannotWrite, writeError);
}

}  // namespace

// Removes the last six characters, whatever they are: "basalt.abcde" gives "basalt". The name
// comes back whole when it is too short, or when the cut would remove a slash or end right after
// one, as "dir/ab.abc" would become "dir/". Only an empty name gives an empty base, which
// openDocument relies on.
std::string sequenceFileBase(const std::string& inputFile) {
  constexpr std::size_t kReplaced = 6;
  if (inputFile.size() <= kReplaced) return inputFile;
  const std::string base = inputFile.substr(0, inputFile.size() - kReplaced);
  if (inputFile.find('/', base.size()) != std::string::npos || base.back() == '/') return inputFile;
  return base;
}

// The flag is returned unchanged on every route, so the result does not tell a caller whether
// anything was written.
int putSequenceDataToXmlFile(int flag) {
  if (flag == 0) {
    if (writer != nullptr) {
      errno = 0;
      checked(xmlTextWriterEndDocument(writer));
      // Errors have to be reported before the writer is freed, since xmlFreeTextWriter returns no
      // result.
      if (writeError != 0) reportLostOutput(sequenceFile, kReportMessages.cannotWrite, writeError);
      xmlFreeTextWriter(writer);
      writer = nullptr;
      std::printf("Sequence file name is %s\n", sequenceFile.c_str());
    }
    return flag;
  }
  if (tovrinState == nullptr) return flag;
  prepareRemovedRecord();
  if (writer == nullptr && !openDocument()) return flag;
  writeRecord();
  return flag;
}

}  // namespace orv
