#include "engine/phase_addition.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "engine/bulk_update.h"
#include "engine/engine_state.h"
#include "engine/liquid_basins.h"
#include "engine/line_search.h"
#include "engine/removed_material.h"
#include "engine/saturation_state.h"
#include "engine/subsolidus_oxygen.h"
#include "liquid/liquid.h"
#include "thermo/gibbs.h"
#include "thermo/oxygen_buffers.h"

namespace orv {

namespace {

constexpr double kRoundingFraction = 1e-12;       // of a formula unit
constexpr double kSolidDrop = 1e-7;               // mol
constexpr double kTraceOfTheSystem = 1e-6;        // of its moles: a solid no more is a trace
constexpr double kLiquidDrop = 1e-7;              // g
// An end member below this fraction of its phase is at the rounding of the
// phase total: it leaves the phase, as a phase below its threshold leaves the
// assemblage.
constexpr double kVanishing = 1e-12;
// The fraction of its phase that an end member or liquid component the phase
// lacks, though the bulk holds its oxides, receives when the members are
// fitted to the bulk.
constexpr double kSeed = 1e-6;

int indexOf(const char* label, bool oxide) {
  const int n = oxide ? nc : nlc;
  for (int i = 0; i < n; ++i)
    if (std::strcmp(oxide ? bulkSystem[i].label : liquid[i].label, label) == 0) return i;
  return -1;
}

std::vector<double> zeros(int n) { return std::vector<double>(static_cast<std::size_t>(n), 0.0); }

// Water held by a removed phase or liquid that held all the system's water
// leaves the system, and the held reference loses its share; the removed
// material records it (as the liquid's water component).
void waterLeaves(double w) {
  TovrinState& st = *tovrinState;
  const ConstraintMode md = constraintMode(st);
  const int row = waterReferenceRow();
  const ThermoData z = row >= 0 ? solids[row].current : ThermoData{};
  if (md.sHeld)
    st.refEntropy -= w * z.s;
  else if (md.hHeld)
    st.refEnthalpy -= w * z.h;
  else if (md.vHeld)
    st.refVolume -= w * z.v;
  const int h2o = indexOf("H2O", false);
  if (md.oxygen && st.oxygenMoles != 0.0 && h2o >= 0) st.oxygenMoles -= w * oxygen.o2PerLiquid[static_cast<std::size_t>(h2o)];
  if (h2o >= 0) noteRemovedLiquid(&st, h2o, w);
}

// Whole liquids dropped in the run under way.
struct RunDrops {
  int liquids = 0;
} runDrops;

// What a dropped solid instance or the vanishing liquid held, in the form the
// property sums and the record of removed material take it.
struct Dropped {
  int phaseRow = -1;              // -1: the liquids
  int instance = 0;
  DoubleRows liquids;             // component moles of each liquid
  std::vector<double> amounts;    // the instance's phase row, then its end members
  const char* name() const { return phaseRow < 0 ? "liquid" : solids[phaseRow].label; }
};

// Enthalpy, entropy or volume of the dropped material.
double propertyOf(const Dropped& d, SystemSumPair pair) {
  const TovrinState& st = *tovrinState;
  DoubleRows S(static_cast<std::size_t>(npc), std::vector<double>(1, 0.0));
  std::vector<int> n(static_cast<std::size_t>(npc), 0);
  if (d.phaseRow >= 0) {
    for (std::size_t r = 0; r < d.amounts.size(); ++r) S[static_cast<std::size_t>(d.phaseRow) + r][0] = d.amounts[r];
    n[static_cast<std::size_t>(d.phaseRow)] = 1;
  }
  double D = 0.0;
  return systemSum(pair, d.liquids, static_cast<int>(d.liquids.size()), S, n, st.T, st.P, &D);
}

// The solids refused the oxides p (negative: what `d` gives back, less any
// water that left by the water rule, `water` moles): the material joins the
// removed material with its properties, so that bulk and removed material
// still balance and the held reference follows what left.
void recordRefused(const Dropped& d, const std::vector<double>& p, double water) {
  TovrinState& st = *tovrinState;
  const ConstraintMode md = constraintMode(st);
  const int row = waterReferenceRow();
  const ThermoData z = row >= 0 ? solids[row].current : ThermoData{};
  // The water rule took the water's share with the fluid's properties.
  if (md.hHeld) st.refEnthalpy -= propertyOf(d, SUM_ENTHALPY_CP) - water * z.h;
  if (md.sHeld) st.refEntropy -= propertyOf(d, SUM_ENTROPY_CP) - water * z.s;
  if (md.vHeld) st.refVolume -= propertyOf(d, SUM_VOLUME_DVDP) - water * z.v;
  const int h2o = indexOf("H2O", false);
  if (d.phaseRow < 0) {
    for (const std::vector<double>& m : d.liquids)
      for (int k = 0; k < nlc; ++k)
        if (m[static_cast<std::size_t>(k)] != 0.0 && !(water != 0.0 && k == h2o))
          recordRemovedLiquid(&st, k, m[static_cast<std::size_t>(k)]);
  } else if (water == 0.0) {
    const int na = solids[d.phaseRow].na;
    if (na == 1) {
      recordRemovedSolid(&st, d.phaseRow, d.phaseRow, d.instance, d.amounts[0]);
    } else {
      for (int e = 0; e < na; ++e)
        recordRemovedSolid(&st, d.phaseRow, d.phaseRow + 1 + e, d.instance, d.amounts[static_cast<std::size_t>(1 + e)]);
      for (TovrinState* r : {&st, removedMaterial()}) r->fracSolidComp[d.phaseRow][d.instance] += d.amounts[0];
    }
  } else {
    // A solid without its water has no form of its own: the removed material
    // holds it as the liquid components that make it up.
    for (int k = 0; k < nlc; ++k) {
      double c = 0.0;
      for (int o = 0; o < nc; ++o) c -= p[static_cast<std::size_t>(o)] * bulkSystem[o].liqStoich[static_cast<std::size_t>(k)];
      if (c != 0.0) recordRemovedLiquid(&st, k, c);
    }
  }
  std::printf("...The solids cannot take up the material of the %s: it joins the removed material.\n", d.name());
}

// Hands the material of a vanishing phase or liquid (p: oxides, negative =
// given back) to the solids; whether they took it.
bool solidsTake(std::vector<double>& p) {
  bool any = false;
  for (double v : p) any = any || v != 0.0;
  return !any || addOrDropLiquid(p.data()) != 0;
}

void growInstances(int k, int count) {
  TovrinState& st = *tovrinState;
  const int last = solids[k].na == 1 ? k : k + solids[k].na;
  for (int row = k; row <= last; ++row) {
    if (static_cast<int>(st.solidComp[row].size()) < count) st.solidComp[row].resize(static_cast<std::size_t>(count), 0.0);
    if (static_cast<int>(st.solidStep[row].size()) < count) st.solidStep[row].resize(static_cast<std::size_t>(count), 0.0);
  }
}

// Pure phases of one composition (the silica polymorphs): the engine has no
// curvature between them to share an amount, so at most one is present.
bool samePureComposition(int a, int b) {
  return a != b && solids[a].type == ROW_PHASE && solids[b].type == ROW_PHASE && solids[a].na == 1 &&
         solids[b].na == 1 && solids[a].oxStoich == solids[b].oxStoich;
}

// Hands the amount of pure phase `from` to the polymorph `to`, which takes its place.
void replacePolymorph(int from, int to) {
  TovrinState& st = *tovrinState;
  std::printf("...The solid phase %s takes the place of %s.\n", solids[to].label, solids[from].label);
  growInstances(to, 1);
  st.solidComp[to][0] += st.solidComp[from][0];
  st.nSolidInstances[static_cast<std::size_t>(to)] = 1;
  st.solidComp[from][0] = 0.0;
  st.nSolidInstances[static_cast<std::size_t>(from)] = 0;
}

// A solution instance at the corner of one end member is that member's
// composition: beside a pure phase of the same formula (the pure fluid and
// the fluid solution at its water corner) the two are one composition in two
// phases, as polymorphs are, and the minimisation has no curvature to share
// an amount between them.
struct Corner {
  int k = -1, s = -1, member = -1;  // phase row, instance, end-member row
};
constexpr double kCornerFraction = 1e-9;

// The end member whose whole the mole fractions `x` of solution k hold (the
// others within kCornerFraction of nothing), or -1.
int cornerMemberOf(int k, const double* x) {
  int member = -1;
  for (int e = 0; e < solids[k].na; ++e) {
    if (std::fabs(x[e]) <= kCornerFraction) continue;
    if (member >= 0 || std::fabs(x[e] - 1.0) > kCornerFraction) return -1;
    member = k + 1 + e;
  }
  return member;
}

// The solution instance present at the corner of pure phase a's formula.
bool solutionAtTheCornerOf(int a, Corner* c) {
  const TovrinState& st = *tovrinState;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || solids[k].na < 2) continue;
    std::vector<double> x(static_cast<std::size_t>(solids[k].na));
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s) {
      const double n = st.solidComp[k][s];
      if (!(n > 0.0)) continue;
      for (int e = 0; e < solids[k].na; ++e) x[static_cast<std::size_t>(e)] = st.solidComp[k + 1 + e][s] / n;
      const int member = cornerMemberOf(k, x.data());
      if (member >= 0 && std::strcmp(solids[member].formula, solids[a].formula) == 0) {
        *c = {k, s, member};
        return true;
      }
    }
  }
  return false;
}

// G per formula unit of the solution instance at a corner.
double cornerG(const Corner& c) {
  const TovrinState& st = *tovrinState;
  const SolidTableEntry& row = solids[c.k];
  std::vector<double> m(static_cast<std::size_t>(row.na)), r(static_cast<std::size_t>(row.nr) + 1);
  for (int e = 0; e < row.na; ++e) m[static_cast<std::size_t>(e)] = st.solidComp[c.k + 1 + e][c.s];
  row.ops.con(2, 4, st.T, st.P, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  double mix = 0.0;
  row.ops.gmix(1, st.T, st.P, r.data(), &mix, nullptr, nullptr, nullptr);
  return solids[c.member].current.g + mix;
}

// Hands the whole of the solution instance at the corner to pure phase a,
// which takes its place (one formula unit of each per formula unit).
void pureTakesTheCorner(const Corner& c, int a) {
  TovrinState& st = *tovrinState;
  std::printf("...The solid phase %s takes the place of %s.\n", solids[a].label, solids[c.k].label);
  growInstances(a, 1);
  st.solidComp[a][0] += st.solidComp[c.member][c.s];
  st.nSolidInstances[static_cast<std::size_t>(a)] = 1;
  const int last = st.nSolidInstances[static_cast<std::size_t>(c.k)] - 1;
  for (int row = c.k; row <= c.k + solids[c.k].na; ++row) {
    for (int s = c.s; s < last; ++s) {
      st.solidComp[row][s] = st.solidComp[row][s + 1];
      st.solidStep[row][s] = st.solidStep[row][s + 1];
    }
    st.solidComp[row][last] = 0.0;
    st.solidStep[row][last] = 0.0;
  }
  st.nSolidInstances[static_cast<std::size_t>(c.k)] = last;
}

// Hands the whole of pure phase a to instance s of solution k at the corner
// of its end-member row `member` (a new instance where k has none there),
// which takes its place.
void solutionTakesTheCorner(int k, int s, int member, int a) {
  TovrinState& st = *tovrinState;
  std::printf("...The solid phase %s takes the place of %s.\n", solids[k].label, solids[a].label);
  if (st.nSolidInstances[static_cast<std::size_t>(k)] <= s) {
    growInstances(k, s + 1);
    for (int row = k; row <= k + solids[k].na; ++row) st.solidComp[row][s] = 0.0;
    st.nSolidInstances[static_cast<std::size_t>(k)] = s + 1;
  }
  st.solidComp[k][s] += st.solidComp[a][0];
  st.solidComp[member][s] += st.solidComp[a][0];
  st.solidComp[a][0] = 0.0;
  st.nSolidInstances[static_cast<std::size_t>(a)] = 0;
}

// The present phase of absent phase k's composition (k's own at the
// composition its affinity slots hold): a polymorph, a solution at the corner
// of k's formula, or, for a solution at a corner, the pure phase of that
// formula.
struct OneComposition {
  int polymorph = -1;
  Corner corner;     // the solution present, for a pure phase k
  int pure = -1;     // the pure phase present, for a solution k at a corner
  int member = -1;   // k's end-member row at that corner
};

bool presentOfOneComposition(int k, OneComposition* m) {
  const TovrinState& st = *tovrinState;
  const SolidTableEntry& row = solids[k];
  if (row.na == 1) {
    for (int j = 0; j < npc; ++j)
      if (st.nSolidInstances[static_cast<std::size_t>(j)] > 0 && samePureComposition(j, k)) {
        m->polymorph = j;
        return true;
      }
    return solutionAtTheCornerOf(k, &m->corner);
  }
  std::vector<double> r(static_cast<std::size_t>(row.nr) + 1), x(static_cast<std::size_t>(row.na));
  for (int e = 0; e < row.nr; ++e) r[static_cast<std::size_t>(e)] = st.solidAffinity[static_cast<std::size_t>(k + 1 + e)];
  row.ops.con(4, 8, st.T, st.P, nullptr, nullptr, r.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  const int member = cornerMemberOf(k, x.data());
  for (int j = 0; member >= 0 && j < npc; ++j)
    if (solids[j].type == ROW_PHASE && solids[j].na == 1 && st.nSolidInstances[static_cast<std::size_t>(j)] > 0 &&
        std::strcmp(solids[j].formula, solids[member].formula) == 0) {
      m->pure = j;
      m->member = member;
      return true;
    }
  return false;
}

}  // namespace

bool ofOneCompositionWithAPresentPhase(int k) {
  OneComposition m;
  return presentOfOneComposition(k, &m);
}

namespace {

// Of two phases of one composition the one supersaturated against the other
// is the stable one: absent phase k takes the place of the present one.
bool takeThePlaceOfOneComposition(int k) {
  OneComposition m;
  if (!presentOfOneComposition(k, &m)) return false;
  if (m.polymorph >= 0)
    replacePolymorph(m.polymorph, k);
  else if (m.corner.k >= 0)
    pureTakesTheCorner(m.corner, k);
  else
    solutionTakesTheCorner(k, 0, m.member, m.pure);
  return true;
}

// Whether every oxide of `oxStoich` is present in the bulk.
bool bulkHolds(const std::vector<double>& oxStoich) {
  const TovrinState& st = *tovrinState;
  for (int o = 0; o < nc; ++o)
    if (oxStoich[static_cast<std::size_t>(o)] != 0.0 && !(st.bulkComp[static_cast<std::size_t>(o)] > 0.0)) return false;
  return true;
}

// Under a buffer, the oxides of `oxStoich` with its Fe2O3 as FeO (the
// buffer gives the oxygen); empty unbuffered or without Fe2O3.
std::vector<double> ferricAsFerrous(const std::vector<double>& oxStoich) {
  const RedoxOxides iron = redoxOxides();
  if (tovrinState->fo2Path == FO2_NONE || iron.feo < 0 || iron.fe2o3 < 0) return {};
  const std::size_t f1 = static_cast<std::size_t>(iron.feo), f2 = static_cast<std::size_t>(iron.fe2o3);
  if (oxStoich[f2] == 0.0) return {};
  std::vector<double> w = oxStoich;
  w[f1] += 2.0 * w[f2];
  w[f2] = 0.0;
  return w;
}

// The bulk takes the ferric iron of `amount` moles of solid row `row` made
// of ferrous iron and the buffer's oxygen.
void ferricFromTheBuffer(int row, double amount) {
  TovrinState& st = *tovrinState;
  const RedoxOxides iron = redoxOxides();
  const std::size_t f1 = static_cast<std::size_t>(iron.feo), f2 = static_cast<std::size_t>(iron.fe2o3);
  const double ferric = amount * solids[row].oxStoich[f2];
  st.bulkComp[f2] += ferric;
  st.bulkComp[f1] -= 2.0 * ferric;
}

// Moves `amount` moles of solid row `row` out of liquid 0 (a negative amount
// into it) when the liquid stays admissible.
bool exchangeWithLiquid(int row, double amount) {
  TovrinState& st = *tovrinState;
  std::vector<double> trial = st.liquidComp[0];
  for (int j = 0; j < nlc; ++j) trial[static_cast<std::size_t>(j)] -= amount * solids[row].liqStoich[static_cast<std::size_t>(j)];
  if (!testLiq(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, trial.data())) return false;
  st.liquidComp[0] = trial;
  return true;
}

// Moves the oxides of `amount` moles of `oxStoich` out of the solids (a
// negative amount into them).
bool exchangeWithSolids(const std::vector<double>& oxStoich, double amount) {
  std::vector<double> w = zeros(nc);
  for (int o = 0; o < nc; ++o) w[static_cast<std::size_t>(o)] = amount * oxStoich[static_cast<std::size_t>(o)];
  return addOrDropLiquid(w.data()) != 0;
}

double liquidMoles(const std::vector<double>& m) {
  double n = 0.0;
  for (double v : m) n += v;
  return n;
}

// Removes the end members of the solution instances that have shrunk to the
// rounding of their phase; their material goes to the liquid or to the
// solids. Returns whether anything was removed. (A liquid keeps its
// components: the trace of a liquid just added can lose one for a moment.)
bool removeVanishingMembers(bool liquidPresent) {
  TovrinState& st = *tovrinState;
  bool any = false;
  std::vector<double> m;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || solids[k].na < 2) continue;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s) {
      double scale = 0.0;
      for (int e = 0; e < solids[k].na; ++e) scale += std::fabs(st.solidComp[k + 1 + e][s]);
      for (int e = 0; e < solids[k].na; ++e) {
        const int row = k + 1 + e;
        const double a = st.solidComp[row][s];
        if (a == 0.0 || !(std::fabs(a) < kVanishing * scale)) continue;
        // The end member leaves its instance; the liquid, or else the other
        // solids, take what it held (a negative amount: give it back).
        st.solidComp[row][s] = 0.0;
        st.solidComp[k][s] -= a;
        m.assign(static_cast<std::size_t>(solids[k].na), 0.0);
        for (int f = 0; f < solids[k].na; ++f) m[static_cast<std::size_t>(f)] = st.solidComp[k + 1 + f][s];
        const bool admissible = solids[k].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, m.data()) != 0;
        if (admissible && ((liquidPresent && exchangeWithLiquid(row, -a)) || exchangeWithSolids(solids[row].oxStoich, -a))) {
          std::printf("...Dropping end member %s from the %s.\n", solids[row].label, solids[k].label);
          any = true;
          continue;
        }
        st.solidComp[row][s] = a;
        st.solidComp[k][s] += a;
      }
    }
  }
  return any;
}

// Moves a trace of a solid that holds liquid component j into liquid `l`, so
// that the liquid receives `amount` moles of it (with the other components
// that solid melts to); false when no solid present can give it.
bool seedFromASolid(int l, int j, double amount) {
  TovrinState& st = *tovrinState;
  std::vector<double>& liq = st.liquidComp[static_cast<std::size_t>(l)];
  std::vector<double> trial(static_cast<std::size_t>(nlc)), m;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(k)] <= 0) continue;
    const int na = solids[k].na;
    for (int e = 0; e < na; ++e) {
      const int row = na == 1 ? k : k + 1 + e;
      const double per = solids[row].liqStoich[static_cast<std::size_t>(j)];
      if (!(per > 0.0)) continue;
      const double b = amount / per;
      if (!(st.solidComp[row][0] > b) || !(st.solidComp[k][0] > b)) continue;
      if (na > 1) {
        m.assign(static_cast<std::size_t>(na), 0.0);
        for (int f = 0; f < na; ++f) m[static_cast<std::size_t>(f)] = st.solidComp[k + 1 + f][0];
        m[static_cast<std::size_t>(e)] -= b;
        if (!solids[k].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, m.data())) continue;
      }
      for (int i = 0; i < nlc; ++i)
        trial[static_cast<std::size_t>(i)] = liq[static_cast<std::size_t>(i)] + b * solids[row].liqStoich[static_cast<std::size_t>(i)];
      if (!testLiq(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, trial.data())) continue;
      liq = trial;
      st.solidComp[row][0] -= b;
      if (na > 1) st.solidComp[k][0] -= b;
      return true;
    }
  }
  return false;
}

// The pure phase present that is one formula unit of the liquid component
// that makes up most of the liquid to be added, of mole fractions x (a
// liquid of whitlockite's Ca3(PO4)2 beside whitlockite); -1 when none.
int cornerPhaseToMelt(const std::vector<double>& x) {
  const TovrinState& st = *tovrinState;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(k)] <= 0 || !(st.solidComp[k][0] > 0.0)) continue;
    const int j = soleLiquidComponent(k);
    if (j >= 0 && x[static_cast<std::size_t>(j)] > 0.5) return k;
  }
  return -1;
}

// The amounts of instance s of solution row k, its end members', into *x,
// and their R T ln a into *mu, as its model gives them.
void memberActivities(int k, int s, std::vector<double>* x, std::vector<double>* mu) {
  const TovrinState& st = *tovrinState;
  const std::size_t na = static_cast<std::size_t>(solids[k].na);
  x->assign(na, 0.0);
  for (std::size_t e = 0; e < na; ++e) (*x)[e] = st.solidComp[k + 1 + static_cast<int>(e)][s];
  std::vector<double> r(static_cast<std::size_t>(solids[k].nr) + 1, 0.0);
  mu->assign(na, 0.0);
  solids[k].ops.con(2, 4, st.T, st.P, nullptr, x->data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  solids[k].ops.act(2, st.T, st.P, r.data(), nullptr, mu->data(), nullptr);
}

}  // namespace

void reoxidiseLiquid(int l) {
  TovrinState& st = *tovrinState;
  std::vector<double> ox = zeros(nc);
  liquidOxides(st.liquidComp[l].data(), ox.data());
  for (int o = 0; o < nc; ++o) st.bulkComp[static_cast<std::size_t>(o)] -= ox[static_cast<std::size_t>(o)];
  double logfo2 = st.log10fO2;
  conLiq(1 | 64, 1, st.T, st.P, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfo2);
  for (int o = 0; o < nc; ++o) st.bulkComp[static_cast<std::size_t>(o)] += ox[static_cast<std::size_t>(o)];
  for (int j = 0; j < nlc; ++j) {
    double m = 0.0;
    for (int o = 0; o < nc; ++o) m += ox[static_cast<std::size_t>(o)] * bulkSystem[o].liqStoich[static_cast<std::size_t>(j)];
    st.liquidComp[l][j] = m;
  }
}

void reoxidiseLiquids() {
  for (int l = 0; l < tovrinState->nLiquids; ++l) reoxidiseLiquid(l);
}

const char* bufferReleaseMessage(BufferReleasedAt at) {
  switch (at) {
    case BufferReleasedAt::start:
      return "Failure to impose fO2 buffer in subsolidus. Releasing buffer constraint from the system.";
    case BufferReleasedAt::addition:
      return "Failure to impose fO2 buffer in subsolidus.  Releasing buffer constraint from the system.";
    case BufferReleasedAt::removal:
      return "Failure to impose fo2 buffer in subsolidus.  Releasing buffer constraint from the system.";
    case BufferReleasedAt::finalTests:
      break;
  }
  return "Failure to impose fo2 buffer in subsolidus.  Releasing buffer constraint from system.";
}

void keepTheBuffer(bool liquidPresent, BufferReleasedAt at) {
  if (tovrinState->fo2Path == FO2_NONE) return;
  if (liquidPresent)
    reoxidiseLiquids();
  else
    imposeBufferBelowSolidus(bufferReleaseMessage(at));
}

void imposeBufferBelowSolidus(const char* message) {
  TovrinState& st = *tovrinState;
  double mu = kGasConstant * st.T * kLn10 * st.log10fO2;
  if (holdTheSolidsOnTheBuffer(mu)) return;
  std::printf("%s\n", message);
  st.fo2PathReleased = st.fo2Path;
  st.fo2Path = FO2_NONE;
}

void resumeTheReleasedBuffer(TovrinState& s) {
  if (s.fo2Path == FO2_NONE && s.fo2PathReleased != FO2_NONE) s.fo2Path = s.fo2PathReleased;
}

int addMostSupersaturatedPhase(bool liquidPresent) {
  TovrinState& st = *tovrinState;
  const double t = st.T, p = st.P;
  int choice = -1;
  double a = 0.0;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE && st.solidAffinity[static_cast<std::size_t>(k)] < 0.0 &&
        (choice < 0 || st.solidAffinity[static_cast<std::size_t>(k)] < a)) {
      choice = k;
      a = st.solidAffinity[static_cast<std::size_t>(k)];
    }
  const bool addLiquid = choice < 0 || (a > st.liquidAffinity[static_cast<std::size_t>(nlc - 1)] && st.liquidsAllowed != 0);
  bool liquidAdded = false;

  if (!addLiquid && takeThePlaceOfOneComposition(choice)) {
    alignMembersWithTheBulk();
    return 0;
  }
  if (!addLiquid) {
    const int k = choice;
    const SolidTableEntry& row = solids[k];
    std::printf("...Adding the solid phase %s to the assemblage.\n", row.label);
    std::vector<double> x(static_cast<std::size_t>(row.na), 1.0);
    if (row.na > 1) {
      std::vector<double> r(static_cast<std::size_t>(row.nr) + 1);
      for (int e = 0; e < row.nr; ++e) r[static_cast<std::size_t>(e)] = st.solidAffinity[static_cast<std::size_t>(k + 1 + e)];
      row.ops.con(4, 8, t, p, nullptr, nullptr, r.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
      // An end member the saturating composition leaves out can come back as
      // rounding (1 - sum r); taken from a liquid that lacks its components it
      // would make the trial liquid negative at any amount.
      for (double& xe : x)
        if (std::fabs(xe) < kRoundingFraction) xe = 0.0;
    }
    auto rowOf = [&](int e) { return row.na == 1 ? k : k + 1 + e; };
    growInstances(k, 1);
    double amount = kTrace;
    if (liquidPresent) {
      std::vector<double> trial(static_cast<std::size_t>(nlc));
      const std::vector<double> liquidBefore = st.liquidComp[0], bulkBefore = st.bulkComp;
      for (;;) {
        for (int j = 0; j < nlc; ++j) {
          double v = st.liquidComp[0][j];
          for (int e = 0; e < row.na; ++e) v -= amount * x[static_cast<std::size_t>(e)] * solids[rowOf(e)].liqStoich[static_cast<std::size_t>(j)];
          trial[static_cast<std::size_t>(j)] = v;
        }
        if (testLiq(32, t, p, 0, 0, nullptr, nullptr, nullptr, trial.data())) {
          if (st.fo2Path == FO2_NONE) break;
          // The buffer then sets the liquid's ferric iron anew, which moves
          // its other components too: a small liquid left with a trace of one
          // (a phosphate-rich melt far below the solidus, the silica of a
          // pyroxene taken) can go below zero there, where no step of the
          // minimisation is admissible.
          st.liquidComp[0] = trial;
          reoxidiseLiquid(0);
          const bool admissible = testLiq(32, t, p, 0, 0, nullptr, nullptr, nullptr, st.liquidComp[0].data()) != 0;
          st.liquidComp[0] = liquidBefore;
          st.bulkComp = bulkBefore;
          if (admissible) break;
        }
        amount *= 0.5;
        if (amount < kTraceFloor) return STATUS_ADD_SOLID_FROM_LIQUID;
      }
      st.solidComp[k][0] = amount;
      if (row.na > 1)
        for (int e = 0; e < row.na; ++e) st.solidComp[k + 1 + e][0] = x[static_cast<std::size_t>(e)] * amount;
      for (int j = 0; j < nlc; ++j) st.liquidComp[0][j] = trial[static_cast<std::size_t>(j)];
    } else {
      std::vector<double> w = zeros(nc);
      for (;;) {
        st.solidComp[k][0] = amount;
        for (int o = 0; o < nc; ++o) w[static_cast<std::size_t>(o)] = 0.0;
        for (int e = 0; e < row.na; ++e) {
          const double m = row.na == 1 ? amount : x[static_cast<std::size_t>(e)] * amount;
          if (row.na > 1) st.solidComp[k + 1 + e][0] = m;
          for (int o = 0; o < nc; ++o) w[static_cast<std::size_t>(o)] += m * solids[rowOf(e)].oxStoich[static_cast<std::size_t>(o)];
        }
        if (addOrDropLiquid(w.data())) break;
        amount *= 0.5;
        if (amount < kTraceFloor) {
          // An absent phase holds nothing: a non-zero amount would read as present.
          for (int e = 0; e < row.na; ++e) st.solidComp[rowOf(e)][0] = 0.0;
          st.solidComp[k][0] = 0.0;
          return STATUS_ADD_SOLID_FROM_SOLIDS;
        }
      }
    }
    st.nSolidInstances[static_cast<std::size_t>(k)] = 1;
  } else {
    std::printf("...Adding liquid to the assemblage.\n");
    std::vector<double> x(static_cast<std::size_t>(nlc)), ox = zeros(nc);
    conLiq(4, 8, t, p, nullptr, nullptr, st.liquidAffinity.data(), x.data(), nullptr, nullptr, nullptr);
    if (st.liquidComp.empty()) st.liquidComp.assign(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
    if (st.liquidStep.empty()) st.liquidStep.assign(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
    // A liquid at the corner of a pure phase present (its own component)
    // takes that phase whole: a trace of it beside the phase, all
    // but of its composition, would leave the minimisation a direction
    // without curvature to empty the phase along, whose steps overshoot it
    // by orders of magnitude. The rest of its composition comes from the
    // other solids.
    const int corner = cornerPhaseToMelt(x);
    const int own = corner >= 0 ? soleLiquidComponent(corner) : -1;
    const double whole = corner >= 0 ? st.solidComp[corner][0] / x[static_cast<std::size_t>(own)] : 0.0;
    if (corner >= 0) {
      std::printf("...The solid phase %s melts into it.\n", solids[corner].label);
      st.nSolidInstances[static_cast<std::size_t>(corner)] = 0;
      st.solidComp[corner][0] = 0.0;
    }
    double amount = corner >= 0 ? whole : kTrace;
    for (;;) {
      st.liquidMass = amount;
      for (int j = 0; j < nlc; ++j) st.liquidComp[0][j] = j == own ? 0.0 : x[static_cast<std::size_t>(j)] * amount;
      liquidOxides(st.liquidComp[0].data(), ox.data());
      if (addOrDropLiquid(ox.data())) break;
      amount *= 0.5;
      if (amount < kTraceFloor) {
        if (corner >= 0) {  // the phase's own material is liquid enough
          for (int j = 0; j < nlc; ++j) st.liquidComp[0][j] = 0.0;
          break;
        }
        st.liquidMass = 0.0;
        for (int j = 0; j < nlc; ++j) st.liquidComp[0][j] = 0.0;
        return STATUS_ADD_LIQUID;
      }
    }
    if (corner >= 0) st.liquidComp[0][own] = whole * x[static_cast<std::size_t>(own)];
    if (st.fo2PathReleased != FO2_NONE && st.fo2Path == FO2_NONE) {
      // The buffer comes back with the liquid: the oxygen fugacity the solids
      // left is no longer the system's.
      st.fo2Path = st.fo2PathReleased;
      st.log10fO2 = getlog10fo2(st.fo2Path, t, p);
      gibbs("o2", &oxygen.reference, nullptr, nullptr, &oxygen.current, t, p);
    }
    st.nLiquids = 1;
    liquidAdded = true;
  }

  if (st.fo2Path != FO2_NONE) {
    if (liquidPresent || liquidAdded)
      reoxidiseLiquids();
    else
      imposeBufferBelowSolidus(bufferReleaseMessage(BufferReleasedAt::addition));
  }
  // The new phase may lack members the bulk holds, and a buffer that came
  // back with a liquid brings ferric iron into the bulk.
  alignMembersWithTheBulk();
  return 0;
}

// Whether liquid 0 can take up instance `s` of phase `i` without a component
// of it going below zero: a small liquid poor in silica cannot take the FeO
// of a spinel, whose liquid components carry negative silica.
bool liquidTakes(int i, int s) {
  const TovrinState& st = *tovrinState;
  const int first = solids[i].na == 1 ? i : i + 1, last = solids[i].na == 1 ? i : i + solids[i].na;
  for (int j = 0; j < nlc; ++j) {
    const double was = st.liquidComp[0][static_cast<std::size_t>(j)];
    double now = was;
    for (int row = first; row <= last; ++row) now += solids[row].liqStoich[static_cast<std::size_t>(j)] * st.solidComp[row][s];
    if (was >= 0.0 && now < 0.0) return false;
  }
  return true;
}

int liquidDropsInTheRun() { return runDrops.liquids; }

void clearLiquidDrops() { runDrops.liquids = 0; }

int removeVanishingPhases(bool liquidPresent, bool* changed, bool liquidLeaves) {
  TovrinState& st = *tovrinState;
  const ConstraintMode md = constraintMode(st);
  int next = md.open ? 4 : 6;
  *changed = false;
  const int h2oOxide = indexOf("H2O", true);
  const int h2oComponent = indexOf("H2O", false);
  // Material the others refuse leaves only where the calculation takes the
  // kind of phase that holds it out; elsewhere what holds it stays (a liquid
  // or phase below its threshold) and the minimisation goes on.
  // The water that leaves with the rule (moles), or 0, where the phase that
  // held it may leave.
  auto waterRule = [&](std::vector<double>& p, bool mayLeave) {
    if (h2oOxide < 0 || !mayLeave) return 0.0;
    const double w = st.bulkComp[static_cast<std::size_t>(h2oOxide)];
    if (w == 0.0 || !(std::fabs(p[static_cast<std::size_t>(h2oOxide)] + w) < DBL_EPSILON)) return 0.0;
    waterLeaves(w);
    p[static_cast<std::size_t>(h2oOxide)] = 0.0;
    st.bulkComp[static_cast<std::size_t>(h2oOxide)] = 0.0;
    return w;
  };

  bool intoTheLiquid = false;  // a dropped solid's material went into the liquid
  if (removeVanishingMembers(liquidPresent)) {
    next = 4;
    *changed = true;
  }
  for (int i = 0; i < npc; ++i) {
    if (solids[i].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(i)] <= 0) continue;
    const int na = solids[i].na;
    // A trial of a basin of the liquid is closed: the state it is compared
    // with holds the run's bulk, so material leaves only before the choice.
    const bool mayLeave = takesOut(st, i) && !aBasinTrialIsUnderWay();
    int removed = 0;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(i)]; ++s) {
      if (!(st.solidComp[i][s] < kSolidDrop)) continue;
      // It stays, small, until the liquid can take it up: a liquid with a
      // component below zero has no state in the models with species. A
      // liquid that is itself vanishing takes it, and is then weighed again
      // below, lest the solid's material leave with it.
      // The other solids may take it then (a small melt at the phosphate
      // corner cannot take an oxide phase's iron and titanium).
      const bool toTheSolids = liquidPresent && !(st.liquidMass < kLiquidDrop) && !liquidTakes(i, s);
      // The instance's amounts: its phase row, then (a solution's) end members.
      const int first = na == 1 ? i : i + 1, last = na == 1 ? i : i + na;
      Dropped dropped{i, s, {}, {}};
      for (int row = i; row <= last; ++row) dropped.amounts.push_back(st.solidComp[row][s]);
      std::vector<double> p = zeros(nc);
      double water = 0.0;
      bool taken = true;
      if (toTheSolids || !liquidPresent) {
        // The other solids take its material, the instance itself aside:
        // hidden behind the phase's count, the last of its instances for
        // the while, so that another instance of the phase, the one most
        // like it, is among the takers (they take in a phase's first).
        for (int row = first; row <= last; ++row)
          for (int o = 0; o < nc; ++o)
            p[static_cast<std::size_t>(o)] -= solids[row].oxStoich[static_cast<std::size_t>(o)] * st.solidComp[row][s];
        if (!liquidPresent) water = waterRule(p, mayLeave);
        for (int row = i; row <= last; ++row) st.solidComp[row][s] = 0.0;
        const int hidden = st.nSolidInstances[static_cast<std::size_t>(i)] - 1;
        auto exchange = [&] {
          if (hidden == s) return;
          for (int row = i; row <= last; ++row) {
            std::swap(st.solidComp[row][s], st.solidComp[row][hidden]);
            std::swap(st.solidStep[row][s], st.solidStep[row][hidden]);
          }
        };
        exchange();
        st.nSolidInstances[static_cast<std::size_t>(i)] -= 1;
        taken = solidsTake(p);
        st.nSolidInstances[static_cast<std::size_t>(i)] += 1;
        exchange();
        // Beside a liquid, or where nothing is taken out, what they refuse stays.
        if (!taken && (toTheSolids || !mayLeave)) {
          for (int row = i; row <= last; ++row) st.solidComp[row][s] = dropped.amounts[static_cast<std::size_t>(row - i)];
          continue;
        }
      }
      std::printf("...Dropping phase %s from the assemblage.\n", solids[i].label);
      next = 4;
      *changed = true;
      if (liquidPresent)
        for (int row = first; row <= last; ++row) {
          const double m = st.solidComp[row][s];
          for (int j = 0; j < nlc; ++j) st.liquidComp[0][j] += solids[row].liqStoich[static_cast<std::size_t>(j)] * m;
          intoTheLiquid = intoTheLiquid || m != 0.0;
          st.solidComp[row][s] = 0.0;
        }
      st.solidComp[i][s] = 0.0;
      if (!taken) recordRefused(dropped, p, water);
      if (na == 1)
        st.nSolidInstances[static_cast<std::size_t>(i)] -= 1;
      else
        ++removed;
      if (md.oxygen) {
        if (liquidPresent)
          reoxidiseLiquid(0);
        else
          imposeBufferBelowSolidus(bufferReleaseMessage(BufferReleasedAt::removal));
      }
      st.dropCount[static_cast<std::size_t>(i)] += 1;
    }
    if (na > 1 && removed > 0) {
      int to = 0;
      const int count = st.nSolidInstances[static_cast<std::size_t>(i)];
      for (int s = 0; s < count; ++s) {
        if (st.solidComp[i][s] == 0.0) continue;
        if (to != s)
          for (int row = i; row <= i + na; ++row) {
            st.solidComp[row][to] = st.solidComp[row][s];
            st.solidComp[row][s] = 0.0;
            st.solidStep[row][to] = st.solidStep[row][s];
            st.solidStep[row][s] = 0.0;
          }
        ++to;
      }
      st.nSolidInstances[static_cast<std::size_t>(i)] = count - removed;
    }
  }

  // A liquid beyond the allowance (the test of a liquid against the melt of the
  // bulk adds one) merges here too when it vanishes.
  if (liquidPresent && st.nLiquids > 1) {
    bool any = false;
    for (int l = 0; l < st.nLiquids; ++l) {
      if (!(liquidGrams(st.liquidComp[l].data()) < kLiquidDrop)) continue;
      std::printf("...Dropping multiple liquid %d (of %d) from the assemblage.\n", l, st.nLiquids);
      next = 4;
      *changed = any = true;
      if (l > 0) {
        std::vector<double> p = zeros(nc);
        liquidOxides(st.liquidComp[l].data(), p.data());
        for (double& v : p) v = -v;
        std::vector<double> keep = st.liquidComp[l];
        for (int j = 0; j < nlc; ++j) st.liquidComp[l][j] = 0.0;
        // What the solids refuse stays liquid and merges below.
        if (!addOrDropLiquid(p.data()))
          for (int j = 0; j < nlc; ++j) st.liquidComp[l][j] = keep[static_cast<std::size_t>(j)];
        st.liquidDropCount += 1;
      }
      if (l + 1 < st.nLiquids)
        for (int j = 0; j < nlc; ++j) st.liquidComp[l][j] += st.liquidComp[l + 1][j];
      else
        for (int j = 0; j < nlc; ++j) st.liquidComp[0][j] += st.liquidComp[l][j];
      for (int m = l + 1; m + 1 < st.nLiquids; ++m) st.liquidComp[m] = st.liquidComp[m + 1];
      st.liquidComp.resize(static_cast<std::size_t>(st.nLiquids - 1));
      st.liquidStep.resize(static_cast<std::size_t>(st.nLiquids - 1));
      st.nLiquids -= 1;
    }
    if (any && md.oxygen) reoxidiseLiquid(0);
  }

  // A solid dropped in this pass went into the liquid: the liquid's mass of
  // the last move no longer says what it holds, and a liquid dropped with
  // that material would hand it to solids that may refuse it (the only
  // phase of its titanium just left), so that it left the system.
  double liquidNow = st.liquidMass;
  if (liquidPresent && intoTheLiquid) {
    liquidNow = 0.0;
    for (int l = 0; l < st.nLiquids; ++l) liquidNow += liquidGrams(st.liquidComp[l].data());
    if (!(liquidNow < kLiquidDrop)) st.liquidMass = liquidNow;
  }
  if (liquidPresent && (liquidLeaves || liquidNow < kLiquidDrop)) {
    const bool mayLeave = takesOut(st, kLiquidRow) && !aBasinTrialIsUnderWay();
    std::vector<double> q = zeros(nc), one = zeros(nc);
    double waterHeld = 0.0, water = 0.0;
    Dropped dropped;
    dropped.liquids.assign(st.liquidComp.begin(), st.liquidComp.begin() + st.nLiquids);
    for (int l = 0; l < st.nLiquids; ++l) {
      liquidOxides(st.liquidComp[l].data(), one.data());
      for (int o = 0; o < nc; ++o) q[static_cast<std::size_t>(o)] -= one[static_cast<std::size_t>(o)];
      if (h2oComponent >= 0) waterHeld += st.liquidComp[l][h2oComponent];
    }
    if (h2oOxide >= 0 && mayLeave) {
      const double w = st.bulkComp[static_cast<std::size_t>(h2oOxide)];
      if (w != 0.0 && std::fabs(w - waterHeld) < DBL_EPSILON) {
        waterLeaves(w);
        q[static_cast<std::size_t>(h2oOxide)] = 0.0;
        st.bulkComp[static_cast<std::size_t>(h2oOxide)] = 0.0;
        water = w;
      }
    }
    const bool taken = solidsTake(q);
    if (!taken && !mayLeave) {
      // It stays, with the mass it holds.
      if (intoTheLiquid) st.liquidMass = liquidNow;
      return next;
    }
    std::printf("...Dropping liquid from the assemblage.\n");
    ++runDrops.liquids;
    next = 4;
    *changed = true;
    st.liquidMass = 0.0;
    for (int l = 0; l < st.nLiquids; ++l)
      for (int j = 0; j < nlc; ++j) st.liquidComp[l][j] = 0.0;
    st.liquidComp.resize(1);
    st.liquidStep.resize(1);
    st.nLiquids = 1;
    if (!taken) recordRefused(dropped, q, water);
    if (st.fo2PathReleased != FO2_NONE) {
      st.fo2PathReleased = st.fo2Path;
      st.fo2Path = FO2_NONE;
    }
  }
  return next;
}

void keepOnePolymorph() {
  TovrinState& st = *tovrinState;
  for (int a = 0; a < npc; ++a) {
    if (st.nSolidInstances[static_cast<std::size_t>(a)] <= 0) continue;
    for (int b = a + 1; b < npc; ++b)
      if (st.nSolidInstances[static_cast<std::size_t>(b)] > 0 && samePureComposition(a, b)) {
        if (!(solids[b].current.g < solids[a].current.g)) {
          replacePolymorph(b, a);
          continue;
        }
        replacePolymorph(a, b);
        break;
      }
  }
  for (int a = 0; a < npc; ++a) {
    if (solids[a].type != ROW_PHASE || solids[a].na != 1) continue;
    Corner c;
    while (st.nSolidInstances[static_cast<std::size_t>(a)] > 0 && solutionAtTheCornerOf(a, &c)) {
      if (!(cornerG(c) < solids[a].current.g)) {
        pureTakesTheCorner(c, a);
        continue;
      }
      solutionTakesTheCorner(c.k, c.s, c.member, a);
    }
  }
}

bool removeVanishingLiquidComponents() {
  TovrinState& st = *tovrinState;
  if (st.liquidMass == 0.0) return false;
  bool any = false;
  for (int l = 0; l < st.nLiquids; ++l) {
    std::vector<double>& liq = st.liquidComp[static_cast<std::size_t>(l)];
    const double n = liquidMoles(liq);
    for (int j = 0; j < nlc; ++j) {
      const double a = liq[static_cast<std::size_t>(j)];
      if (a == 0.0 || !(std::fabs(a) < kVanishing * n)) continue;
      if (!exchangeWithSolids(liquid[j].oxStoich, -a)) continue;
      liq[static_cast<std::size_t>(j)] = 0.0;
      std::printf("...Dropping component %s from the liquid.\n", liquid[j].label);
      any = true;
    }
  }
  return any;
}

bool dropTracesAboveTheLiquid(double atOdds, bool furthestOnly) {
  TovrinState& st = *tovrinState;
  if (st.liquidMass == 0.0) return false;
  double moles = 0.0;
  for (double v : st.bulkComp) moles += v;
  std::vector<double> dG, x, mu;
  std::vector<int> lacking;
  std::vector<std::pair<int, int>> above;
  double furthest = 0.0;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[static_cast<std::size_t>(k)] <= 0) continue;
    const std::size_t na = static_cast<std::size_t>(solids[k].na);
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s) {
      const double n = st.solidComp[k][s];
      if (!(n > 0.0) || (!furthestOnly && !(n < kTraceOfTheSystem * moles))) continue;
      double g = 0.0;
      if (na == 1) {
        if (!pureAffinity(k, &g)) continue;
      } else {
        dG.assign(na, 0.0);
        lacking.assign(na, 0);
        if (!relativePotentials(k, dG.data(), lacking.data())) continue;
        memberActivities(k, s, &x, &mu);
        bool valued = true;
        for (std::size_t e = 0; e < na; ++e) {
          if (x[e] == 0.0) continue;
          valued = valued && !lacking[e] && std::isfinite(mu[e]);
          g += x[e] / n * (dG[e] + mu[e]);
        }
        if (!valued) continue;
      }
      if (!(g > atOdds)) continue;
      if (!furthestOnly || above.empty()) {
        above.push_back({k, s});
        furthest = g;
      } else if (g > furthest) {
        above[0] = {k, s};
        furthest = g;
      }
    }
  }
  // Below the amount a phase is dropped at, the removal of vanishing phases
  // takes each into the liquid.
  for (const auto& [k, s] : above) st.solidComp[k][s] = 0.0;
  bool changed = false;
  if (!above.empty()) removeVanishingPhases(true, &changed);
  return changed;
}

bool seedMembersBelowTheLiquid(double atOdds) {
  TovrinState& st = *tovrinState;
  if (st.liquidMass == 0.0) return false;
  bool seeded = false;
  std::vector<double> dG, x, mu;
  std::vector<int> lacking;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || solids[k].na < 2 || st.nSolidInstances[static_cast<std::size_t>(k)] <= 0)
      continue;
    const std::size_t na = static_cast<std::size_t>(solids[k].na);
    dG.assign(na, 0.0);
    lacking.assign(na, 0);
    if (!relativePotentials(k, dG.data(), lacking.data())) return false;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s) {
      const double n = st.solidComp[k][s];
      if (!(n > 0.0)) continue;
      memberActivities(k, s, &x, &mu);
      for (std::size_t e = 0; e < na; ++e) {
        const int row = k + 1 + static_cast<int>(e);
        if (x[e] == 0.0 || lacking[e] || !(dG[e] + mu[e] < -atOdds)) continue;
        const double a = kSeed * n;
        std::vector<double> m = x;
        m[e] += a;
        if (!solids[k].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, m.data())) continue;
        if (!exchangeWithLiquid(row, a) && !exchangeWithSolids(solids[row].oxStoich, a)) continue;
        st.solidComp[row][s] += a;
        st.solidComp[k][s] += a;
        x = std::move(m);
        seeded = true;
      }
    }
  }
  return seeded;
}

bool alignMembersWithTheBulk() {
  TovrinState& st = *tovrinState;
  bool changed = false;
  const bool liquidPresent = st.liquidMass != 0.0;
  std::vector<double> m;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || solids[k].na < 2) continue;
    const int na = solids[k].na;
    for (int s = 0; s < st.nSolidInstances[static_cast<std::size_t>(k)]; ++s) {
      // End members of an oxide the bulk lacks, held in pairs that cancel,
      // leave: together, their material to the liquid or the other solids.
      std::vector<double> w = zeros(nc), held(static_cast<std::size_t>(na));
      bool foreign = false;
      for (int e = 0; e < na; ++e) {
        const int row = k + 1 + e;
        held[static_cast<std::size_t>(e)] = st.solidComp[row][s];
        if (held[static_cast<std::size_t>(e)] == 0.0 || bulkHolds(solids[row].oxStoich)) continue;
        foreign = true;
        for (int o = 0; o < nc; ++o) w[static_cast<std::size_t>(o)] -= held[static_cast<std::size_t>(e)] * solids[row].oxStoich[static_cast<std::size_t>(o)];
      }
      if (foreign) {
        std::vector<double> liq = liquidPresent ? st.liquidComp[0] : std::vector<double>();
        double removed = 0.0;
        for (int e = 0; e < na; ++e) {
          const int row = k + 1 + e;
          if (held[static_cast<std::size_t>(e)] == 0.0 || bulkHolds(solids[row].oxStoich)) continue;
          removed += held[static_cast<std::size_t>(e)];
          st.solidComp[row][s] = 0.0;
          if (liquidPresent)
            for (int j = 0; j < nlc; ++j) liq[static_cast<std::size_t>(j)] += held[static_cast<std::size_t>(e)] * solids[row].liqStoich[static_cast<std::size_t>(j)];
        }
        st.solidComp[k][s] -= removed;
        m.assign(static_cast<std::size_t>(na), 0.0);
        for (int f = 0; f < na; ++f) m[static_cast<std::size_t>(f)] = st.solidComp[k + 1 + f][s];
        bool ok = st.solidComp[k][s] > 0.0 && solids[k].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, m.data());
        if (ok && liquidPresent && testLiq(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, liq.data()))
          st.liquidComp[0] = liq;
        else
          ok = ok && addOrDropLiquid(w.data());
        if (!ok) {
          for (int e = 0; e < na; ++e) st.solidComp[k + 1 + e][s] = held[static_cast<std::size_t>(e)];
          st.solidComp[k][s] += removed;
        }
        changed = changed || ok;
      }
      const double n = st.solidComp[k][s];
      if (!(n > 0.0)) continue;
      for (int e = 0; e < na; ++e) {
        const int row = k + 1 + e;
        if (st.solidComp[row][s] != 0.0) continue;
        // Under a buffer a ferric member can be made of ferrous iron and the
        // buffer's oxygen.
        const std::vector<double> onTheBuffer = ferricAsFerrous(solids[row].oxStoich);
        const bool held = bulkHolds(solids[row].oxStoich);
        if (!held && (onTheBuffer.empty() || !bulkHolds(onTheBuffer))) continue;
        const double a = kSeed * n;
        m.assign(static_cast<std::size_t>(na), 0.0);
        for (int f = 0; f < na; ++f) m[static_cast<std::size_t>(f)] = st.solidComp[k + 1 + f][s];
        m[static_cast<std::size_t>(e)] = a;
        if (!solids[k].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, m.data())) continue;
        // Taken before it is set, so that the solids do not give it back out of itself.
        const bool taken = held && ((liquidPresent && exchangeWithLiquid(row, a)) || exchangeWithSolids(solids[row].oxStoich, a));
        if (!taken && (onTheBuffer.empty() || !exchangeWithSolids(onTheBuffer, a))) continue;
        if (!taken) ferricFromTheBuffer(row, a);
        st.solidComp[row][s] = a;
        st.solidComp[k][s] += a;
        changed = true;
      }
    }
  }
  if (!liquidPresent) return changed;
  for (int l = 0; l < st.nLiquids; ++l) {
    std::vector<double>& liq = st.liquidComp[static_cast<std::size_t>(l)];
    const double n = liquidMoles(liq);
    if (!(n > 0.0)) continue;
    for (int j = 0; j < nlc; ++j) {
      if (liq[static_cast<std::size_t>(j)] != 0.0 || !bulkHolds(liquid[j].oxStoich)) continue;
      const double a = kSeed * n;
      // The solids may hold the component's oxides only in other proportions
      // (potassium in a feldspar, with more silica): a trace of such a solid
      // then melts into the liquid.
      if (exchangeWithSolids(liquid[j].oxStoich, a))
        liq[static_cast<std::size_t>(j)] = a;
      else if (!seedFromASolid(l, j, a))
        continue;
      changed = true;
    }
  }
  return changed;
}

}  // namespace orv
