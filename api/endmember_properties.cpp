// A phase of given composition broken down into its parts at the host's T and
// P: per end member (or liquid species) and, for the liquid, per oxide.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "api/call_frame.h"
#include "api/library_internal.h"
#include "api/orventalis.h"
#include "core/constants.h"
#include "engine/engine_state.h"
#include "liquid/liquid.h"
#include "thermo/gibbs.h"

namespace orv::api {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Rows of four values (mole fraction, activity, G, chemical potential) with a
// name each, and the grams the host's composition became.
struct Breakdown {
  // perRow must be set before the first add(): Slots grows `values` by perRow, so with 0 the four
  // writes in addRow would land past the end.
  Slots rows = [] {
    Slots s;
    s.perRow = 4;
    return s;
  }();
  // Filled by liquidComposition alone. For a solid it stays empty and `buffered` stays false, so
  // the finite check passes over nothing and the host's grams are left alone.
  std::vector<double> grams;
  bool buffered = false;

  // Slots keeps the name pointer, not a copy, so `name` must outlive the row; the callers pass
  // table labels and formulas.
  void addRow(const char* name, double fraction, double activity, double g, double mu) {
    double* row = rows.add(name);
    row[0] = fraction, row[1] = activity, row[2] = g, row[3] = mu;
  }
};

// The result goes into the shared table row, so a later read of current.g is valid only for the t
// and p of the latest refresh.
void refresh(LiquidComponent& c, double t, double p) {
  if (gibbs(c.label, &c.reference, &c.liquidEos, &c.fusionCache, &c.current, t, p) != 1)
    refuse(std::string("the standard state of ") + c.label + " cannot be evaluated");
}

void refresh(SolidTableEntry& e, double t, double p) {
  if (gibbs(e.label, &e.reference, nullptr, nullptr, &e.current, t, p) != 1)
    refuse(std::string("the standard state of ") + e.label + " cannot be evaluated");
}

// The liquid's component moles of the host's grams, brought to the current
// system's buffer (the grams then follow), and its composition variables.
struct LiquidComposition {
  std::vector<double> n;
  std::vector<double> r;
  double total = 0.0;
};

// n has nls entries but only the first nlc are components; the rest start at zero and stay out of
// `total`.
LiquidComposition liquidComposition(const double* grams, double t, double p, Breakdown& out) {
  requireLiquidModel();
  LiquidComposition c;
  c.n.assign(at(nls), 0.0);
  c.r.assign(at(nlc), 0.0);
  liquidMolesOfGrams(grams, c.n.data());
  out.grams.assign(grams, grams + nc);
  if (bufferLiquidMoles(c.n.data(), t, p)) {
    out.buffered = true;
    double oxides[kOxideRows];
    liquidOxides(c.n.data(), oxides);
    // The buffer changed the moles, so the grams are rebuilt from them as moles times molecular
    // weight: 0.5 mol of an oxide of weight 40 becomes 20 g.
    for (int i = 0; i < nc; ++i) out.grams[at(i)] = oxides[i] * bulkSystem[i].mw;
  }
  c.total = std::accumulate(c.n.begin(), c.n.begin() + nlc, 0.0);
  // `total` divides the amounts later on, so an empty composition has to stop here.
  if (c.total == 0.0) refuse("the composition holds no liquid component");
  conLiq(2, 4, t, p, nullptr, c.n.data(), c.r.data(), nullptr, nullptr, nullptr, nullptr);
  return c;
}

// Mixing chemical potentials (and activities when `a` is given) of the liquid
// components plus their standard states: the chemical potentials.
void liquidPotentials(LiquidComposition& c, double t, double p, double* a, std::vector<double>& mu) {
  // Sized nls, not nlc, so that liquidEndMembers has a place for the carbonate species after the
  // components.
  mu.assign(at(nls), 0.0);
  // actLiq gives only the mixing part; the loop below adds each component's standard-state G to
  // make the full potential.
  actLiq(a != nullptr ? 3 : 2, t, p, c.r.data(), a, mu.data(), nullptr, nullptr);
  if (liqERRstate == LIQ_ERR_NEGATIVE_FRACTION)
    refuse("the liquid composition is outside the liquid model (a component has a negative mole fraction)");
  for (int j = 0; j < nlc; ++j) {
    refresh(liquid[j], t, p);
    mu[at(j)] += liquid[j].current.g;
  }
}

void liquidEndMembers(const double* grams, double t, double p, Breakdown& out) {
  LiquidComposition c = liquidComposition(grams, t, p, out);
  std::vector<double> a(at(nls), 0.0), mu;
  liquidPotentials(c, t, p, a.data(), mu);
  // The CaCO3 species, which is no component: its amount is the liquid's
  // ordering variable, taken from SiO2 and given to CaSiO3 and CO2.
  if (liquidHasCarbonateRow() &&
      (calculationMode == CALC_MODE_ZARVO_CO2 || calculationMode == CALC_MODE_ZARVO_CO2_H2O)) {
    const CarbonateComponents k = carbonateComponents();
    LiquidComponent& carbonate = liquid[nlc];
    refresh(carbonate, t, p);
    // Equilibrium of CaSiO3 + CO2 = CaCO3 + SiO2 fixes this potential. With -1600, -600 and -900
    // for CaSiO3, CO2 and SiO2 it is -1600 - 600 + 900 = -1300. The component potentials must
    // already include their standard states.
    const double muC = mu[at(k.wollastonite)] + mu[at(k.co2)] - mu[at(k.silica)];
    mu[at(nlc)] = muC;
    // Inverts mu = G + RT ln a, so a potential equal to the species' own G gives activity 1.
    a[at(nlc)] = std::exp((muC - carbonate.current.g) / (kGasConstant * t));
    double s = 0.0;
    actLiq(0, t, p, c.r.data(), &s, nullptr, nullptr, nullptr);
    const double species = s * c.total;
    c.n[at(nlc)] = species;
    // The changes cancel, so c.total remains the right divisor. With s = 0.05 and total = 2,
    // species is 0.1: CaCO3 and SiO2 gain 0.1 each, CaSiO3 and CO2 lose 0.1 each.
    c.n[at(k.silica)] += species;
    c.n[at(k.wollastonite)] -= species;
    c.n[at(k.co2)] -= species;
  }
  // Runs over nls, so a species row the current mode does not use still appears, with zeros. An
  // absent component gets four zeros, which keeps its potential out of the result: one non-finite
  // number there would make the call refuse.
  for (int w = 0; w < nls; ++w) {
    const double n = c.n[at(w)];
    if (n == 0.0) {
      out.addRow(liquid[w].label, 0.0, 0.0, 0.0, 0.0);
    } else {
      out.addRow(liquid[w].label, n / c.total, a[at(w)], liquid[w].current.g, mu[at(w)]);
    }
  }
}

void solidEndMembers(int row, const double* grams, double t, double p, Breakdown& out) {
  SolidTableEntry& phase = solids[row];
  // A pure phase has no mixing term: fraction and activity are 1 and the potential equals G. The
  // grams are not consulted.
  if (phase.na == 1) {
    refresh(phase, t, p);
    out.addRow(phase.formula, 1.0, 1.0, phase.current.g, phase.current.g);
    return;
  }
  requirePhaseModel(row);
  const int na = phase.na;
  // `elements` is indexed by atomic number; the other vectors hold one entry per end member.
  std::vector<double> elements(kElementCount), m(at(na), 0.0), r(at(na), 0.0), a(at(na), 0.0), mu(at(na), 0.0);
  elementMolesOfGrams(grams, elements.data());
  endMembersOfElements(row, t, p, elements.data(), m.data());
  const double total = std::accumulate(m.begin(), m.end(), 0.0);
  // Must precede the loop, which divides each amount by `total`.
  if (total == 0.0) refuse(std::string("the composition holds none of ") + phase.label);
  phase.ops.con(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  phase.ops.act(1, t, p, r.data(), a.data(), nullptr, nullptr);
  phase.ops.act(2, t, p, r.data(), nullptr, mu.data(), nullptr);
  for (int w = 0; w < na; ++w) {
    // The end members occupy the table rows directly after their phase: for row 5 with na = 3 they
    // are rows 6, 7 and 8.
    SolidTableEntry& e = solids[row + 1 + w];
    refresh(e, t, p);
    const double muW = mu[at(w)] + e.current.g;
    if (m[at(w)] == 0.0) {
      out.addRow(e.formula, 0.0, 0.0, 0.0, 0.0);
    } else {
      out.addRow(e.formula, m[at(w)] / total, a[at(w)], e.current.g, muW);
    }
  }
}

// The first liquid component whose label agrees with the oxide's over the
// shorter of the two; -1 when none does.
int matchingComponent(const char* oxide) {
  for (int j = 0; j < nlc; ++j) {
    // Comparing "CaO" with "CaSiO3" uses three characters and fails at the third. An empty label
    // would compare zero characters and match anything, and among several matches table order
    // decides.
    const std::size_t n = std::min(std::strlen(oxide), std::strlen(liquid[j].label));
    if (std::strncmp(oxide, liquid[j].label, n) == 0) return j;
  }
  return -1;
}

void liquidOxides(const double* grams, double t, double p, Breakdown& out) {
  LiquidComposition c = liquidComposition(grams, t, p, out);
  std::vector<double> mu;
  liquidPotentials(c, t, p, nullptr, mu);
  std::vector<double> moles(at(nc), 0.0), potential(at(nc), 0.0);
  for (int j = 0; j < nlc; ++j) {
    // Skips an absent component in both sums, so its potential cannot enter an oxide's.
    if (c.n[at(j)] == 0.0) continue;
    for (int i = 0; i < nc; ++i) {
      moles[at(i)] += liquid[j].oxStoich[at(i)] * c.n[at(j)];
      // The two tables run in opposite directions: oxStoich gives oxide moles per mole of
      // component, liqStoich component moles per mole of oxide. An oxide written as CaSiO3 - SiO2
      // thus gets mu(CaSiO3) - mu(SiO2).
      potential[at(i)] += bulkSystem[i].liqStoich[at(j)] * mu[at(j)];
    }
  }
  const double x = std::accumulate(moles.begin(), moles.end(), 0.0);
  for (int i = 0; i < nc; ++i) {
    if (moles[at(i)] == 0.0) {
      out.addRow(bulkSystem[i].label, 0.0, 0.0, 0.0, 0.0);
      continue;
    }
    double activity = 0.0, g = 0.0;
    const int match = matchingComponent(bulkSystem[i].label);
    // Without a matching component there is no standard state to refer to, so activity and G stay
    // zero while the fraction and potential are still reported.
    if (match >= 0) {
      g = liquid[match].current.g;
      activity = std::exp((potential[at(i)] - g) / (kGasConstant * t));
    }
    // The last column is scaled by oxide moles per mole of components: one mole of CaSiO3 liquid
    // holds two moles of oxides, a factor of 2. The activity above uses the unscaled potential.
    out.addRow(bulkSystem[i].label, x != 0.0 ? moles[at(i)] / x : moles[at(i)], activity, g,
               potential[at(i)] * x / c.total);
  }
}

enum class Breakup { EndMembers, Oxides };

void breakDown(Breakup kind, const char* name, double t, double p, const double* grams, Breakdown& out) {
  // Comes first because the phase lookup and the number of grams checked depend on the tables it
  // sets up.
  prepareModel();
  requireConditions(t, p);
  requireGrams(grams);
  const int index = findPhase(name);
  // kNoPhase is -2 and the liquid is -1, so this test has to come before `index < 0`, or an
  // unknown name would be treated as the liquid.
  if (index == kNoPhase) refuse(std::string("no phase is named \"") + name + "\"");
  if (kind == Breakup::Oxides) {
    if (index != -1) refuse("the oxide properties are those of the liquid only");
    liquidOxides(grams, t, p, out);
  } else if (index < 0) {
    liquidEndMembers(grams, t, p, out);
  } else {
    solidEndMembers(index, grams, t, p, out);
  }
}

// The exported functions fill this by position, so the field order must match their lists;
// swapping temperature and pressure would still compile. bulkComposition is also an output when a
// buffer applied.
struct HostArrays {
  const char* phaseName;
  double* temperature;
  double* pressure;
  double* bulkComposition;
  char* names;
  int* nCharInName;
  int* count;
  double* values;
};

// nCharInName is left out because nonNegative makes its null check.
void requireArrays(const HostArrays& h) {
  requireAll({{h.phaseName, "phaseName"},
              {h.temperature, "temperature"},
              {h.pressure, "pressure"},
              {h.bulkComposition, "bulkComposition"},
              {h.names, "names"},
              {h.count, "the count"},
              {h.values, "the properties array"}});
}

void fortranForm(const char* function, Breakup kind, const HostArrays& h) {
  unguardedCall(function, [&] {
    requireArrays(h);
    const int width = nonNegative(h.nCharInName, "nCharInName");
    Breakdown out;
    breakDown(kind, h.phaseName, *h.temperature, *h.pressure, h.bulkComposition, out);
    requireFinite(out.grams.data(), out.grams.size(), "the buffered grams");
    // This form takes no capacity: the host's arrays must have room for every row. The null ids
    // are fine since no row was added with an identifier.
    giveAll(out.rows, h.names, width, nullptr, h.values, h.count);
    if (out.buffered) std::copy(out.grams.begin(), out.grams.end(), h.bulkComposition);
  });
}

void cForm(const char* function, int* failure, Breakup kind, const HostArrays& h) {
  guardedCall(function, failure, [&] {
    requireArrays(h);
    const int width = nonNegative(h.nCharInName, "nCharInName");
    // On entry the count holds the host's capacity; it is zeroed here, so a refusal during the
    // work leaves it at 0.
    const int capacity = openSlots(h.names, width, h.count, "the count");
    Breakdown out;
    breakDown(kind, h.phaseName, *h.temperature, *h.pressure, h.bulkComposition, out);
    checkpoint();
    requireFinite(out.grams.data(), out.grams.size(), "the buffered grams");
    // Copied before the rows because giveWithin throws when they do not fit. With 8 rows and room
    // for 5, the host gets the grams, five rows and a count of 5, and the failure flag stays as it
    // was.
    if (out.buffered) std::copy(out.grams.begin(), out.grams.end(), h.bulkComposition);
    giveWithin(out.rows, h.names, width, capacity, nullptr, h.values, h.count);
    return true;
  });
}

}  // namespace

}  // namespace orv::api

using namespace orv::api;

// The trailing underscore follows the usual Fortran naming of external procedures. With no failure
// flag, a refusal shows only on standard error and the count keeps its old value.
extern "C" void zarvogetendmemberproperties_(const char* phaseName, double* temperature, double* pressure,
                                             double* bulkComposition, char* endMemberNames, int* nCharInName,
                                             int* numberEndMembers, double* endMemberProperties) {
  fortranForm("zarvogetendmemberproperties_", Breakup::EndMembers,
              {phaseName, temperature, pressure, bulkComposition, endMemberNames, nCharInName, numberEndMembers,
               endMemberProperties});
}

// numberEndMembers is read as well as written: it must hold the number of rows the arrays can
// take.
extern "C" void getZarvoEndMemberProperties(int* failure, const char* phaseName, double* temperature,
                                            double* pressure, double* bulkComposition, char* endMemberNames,
                                            int* nCharInName, int* numberEndMembers, double* endMemberProperties) {
  cForm("getZarvoEndMemberProperties", failure, Breakup::EndMembers,
        {phaseName, temperature, pressure, bulkComposition, endMemberNames, nCharInName, numberEndMembers,
         endMemberProperties});
}

extern "C" void zarvogetoxideproperties_(const char* phaseName, double* temperature, double* pressure,
                                         double* bulkComposition, char* oxideNames, int* nCharInName,
                                         int* numberOxides, double* oxideProperties) {
  fortranForm("zarvogetoxideproperties_", Breakup::Oxides,
              {phaseName, temperature, pressure, bulkComposition, oxideNames, nCharInName, numberOxides,
               oxideProperties});
}

// Any phase other than the liquid is refused, since the oxide breakdown rests on the liquid's
// component tables.
extern "C" void getZarvoOxideProperties(int* failure, const char* phaseName, double* temperature,
                                        double* pressure, double* bulkComposition, char* oxideNames,
                                        int* nCharInName, int* numberOxides, double* oxideProperties) {
  cForm("getZarvoOxideProperties", failure, Breakup::Oxides,
        {phaseName, temperature, pressure, bulkComposition, oxideNames, nCharInName, numberOxides,
         oxideProperties});
}
