#include "engine/subsolidus_oxygen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/phase_access.h"
#include "liquid/liquid.h"
#include "thermo/gibbs.h"

namespace orv {

namespace {

struct Species {
  int row = -1;       // solid-table row (0 stands for O2 at position 0)
  int instance = 0;
  int phaseRow = -1;
  int endMember = -1;  // -1: pure phase
};

// One pure phase, or the listed end members of one solution instance.
struct Group {
  int phaseRow;
  int instance;
  int first, last;  // species positions, inclusive
  bool pure;
};

// The reaction of the last fresh solve, kept for the process. Its
// coefficients depend only on the species structure, so the key is that
// structure, the oxides present and the calculation mode.
struct ReactionCache {
  std::vector<double> olddstoich;  // coefficient of each species, O2 first
  std::vector<int> oldPhaseIndex;  // row and instance of each species
  std::vector<int> oldNCoexist;
  std::vector<int> oldOxides;
  int oldN = 0;   // species
  int oldMm = 0;  // oxides present, plus one
  int oldMode = -1;
} cache;

constexpr double kSpeciesScaleO2 = 10.0;
constexpr double kCacheAmountFloor = 5e-6;
constexpr double kSingularCutoff = 1e-8;
constexpr double kActivityFloor = 1e-16;
constexpr double kImpositionTolerance = 1.4901161193847656e-08;  // 2^-26 J
constexpr double kSmallestStep = 2.220446049250313e-14;

void refreshRow(int row, double t, double p) {
  SolidTableEntry& e = solids[row];
  gibbs(e.label, &e.reference, nullptr, nullptr, &e.current, t, p);
}

void refreshOxygen(double t, double p) { gibbs("o2", &oxygen.reference, nullptr, nullptr, &oxygen.current, t, p); }

std::vector<Group> groupsOf(const std::vector<Species>& list) {
  std::vector<Group> g;
  for (int c = 1; c < static_cast<int>(list.size());) {
    const Species& s = list[static_cast<std::size_t>(c)];
    Group grp{s.phaseRow, s.instance, c, c, s.endMember < 0};
    if (!grp.pure)
      while (grp.last + 1 < static_cast<int>(list.size()) &&
             list[static_cast<std::size_t>(grp.last + 1)].phaseRow == s.phaseRow &&
             list[static_cast<std::size_t>(grp.last + 1)].instance == s.instance)
        ++grp.last;
    g.push_back(grp);
    c = grp.last + 1;
  }
  return g;
}

std::vector<double> instanceMoles(const TovrinState& st, int phaseRow, int instance) {
  std::vector<double> m(static_cast<std::size_t>(solids[phaseRow].na));
  for (int e = 0; e < solids[phaseRow].na; ++e)
    m[static_cast<std::size_t>(e)] = st.solidComp[phaseRow + 1 + e][instance];
  return m;
}

// mu_calc and the diagonal curvature D of the imposition, at the state's T and P.
double reactionPotential(const TovrinState& st, const std::vector<Species>& list,
                         const std::vector<double>& nu, double* D) {
  const double t = st.T, p = st.P;
  double product = 1.0, standard = nu[0] * oxygen.current.g;
  *D = 0.0;
  for (const Group& g : groupsOf(list)) {
    if (g.pure) {
      refreshRow(g.phaseRow, t, p);
      standard += nu[static_cast<std::size_t>(g.first)] * solids[g.phaseRow].current.g;
      continue;
    }
    const int na = solids[g.phaseRow].na, nr = solids[g.phaseRow].nr;
    for (int e = 0; e < na; ++e) refreshRow(g.phaseRow + 1 + e, t, p);
    PhaseMixing pm(g.phaseRow);
    std::vector<double> m = instanceMoles(st, g.phaseRow, g.instance);
    pm.convert(m.data(), t, p, true, false);
    std::vector<double> a(static_cast<std::size_t>(na));
    RowMatrix dadr(na, nr);
    pm.act(1 | 4, t, p, a.data(), dadr.ptrs());
    for (int c = g.first; c <= g.last; ++c) {
      const int e = list[static_cast<std::size_t>(c)].endMember;
      const double nuc = nu[static_cast<std::size_t>(c)];
      const double ac = std::fmax(a[static_cast<std::size_t>(e)], kActivityFloor);
      standard += nuc * solids[g.phaseRow + 1 + e].current.g;
      product *= std::pow(ac, nuc);
      double dadm = 0.0;
      for (int k = 0; k < nr; ++k) dadm += dadr[e][k] * pm.drdm[k][e];
      *D += nuc * nuc * dadm / ac;
    }
  }
  return kGasConstant * t * std::log(product) + standard;
}

double solidO2(const TovrinState& st) {
  double n = 0.0;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] <= 0) continue;
    for (int inst = 0; inst < st.nSolidInstances[k]; ++inst) {
      if (solids[k].na == 1)
        n += st.solidComp[k][inst] * oxygen.o2PerSolid[static_cast<std::size_t>(k)];
      else
        for (int e = 0; e < solids[k].na; ++e)
          n += st.solidComp[k + 1 + e][inst] * oxygen.o2PerSolid[static_cast<std::size_t>(k + 1 + e)];
    }
  }
  return n;
}

// Recomputes the phase totals and the bulk's oxygen from the solids; false
// when a solution's end members or an oxide of the solids are not admissible.
bool restateSolids(TovrinState& st) {
  bool ok = true;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE) continue;
    if (solids[k].na == 1) {
      if (st.solidComp[k][0] < 0.0) ok = false;
      continue;
    }
    for (int inst = 0; inst < st.nSolidInstances[k]; ++inst) {
      std::vector<double> m = instanceMoles(st, k, inst);
      double total = 0.0;
      for (double v : m) total += v;
      st.solidComp[k][inst] = total;
      if (!solids[k].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, m.data())) ok = false;
    }
  }
  std::vector<double> ox(static_cast<std::size_t>(nc), 0.0);
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] <= 0) continue;
    for (int inst = 0; inst < st.nSolidInstances[k]; ++inst)
      for (int e = 0; e < solids[k].na; ++e) {
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        const double amount = st.solidComp[row][inst];
        for (int o = 0; o < nc; ++o) ox[static_cast<std::size_t>(o)] += amount * solids[row].oxStoich[static_cast<std::size_t>(o)];
      }
  }
  for (int o = 0; o < nc; ++o)
    if (ox[static_cast<std::size_t>(o)] < 0.0) ok = false;
  takeTheBufferedOxygen(st, ox);
  return ok;
}

// The amounts of the reaction's species (position 0, O2, left at 0), and
// the solids put back at such amounts.
void keepAmounts(const TovrinState& st, const std::vector<Species>& list, std::vector<double>* amounts) {
  amounts->resize(list.size());
  for (std::size_t c = 1; c < list.size(); ++c) (*amounts)[c] = st.solidComp[list[c].row][list[c].instance];
}

void putAmounts(TovrinState& st, const std::vector<Species>& list, const std::vector<double>& amounts) {
  for (std::size_t c = 1; c < list.size(); ++c) st.solidComp[list[c].row][list[c].instance] = amounts[c];
  restateSolids(st);
}

// Moves the solids along the reaction by `step` from where they are (*o2
// the running O2 amount there), halving the step until the trial is
// admissible; false, the solids as they were, where it falls below the
// smallest step. `before` is work space: the amounts the trials start from.
bool moveAlongTheReaction(TovrinState& st, const std::vector<Species>& list, const std::vector<double>& nu,
                          std::vector<double>* before, double* step, double* o2) {
  keepAmounts(st, list, before);
  const double o2Before = *o2;
  for (;;) {
    *o2 = o2Before - *step;
    for (std::size_t c = 1; c < list.size(); ++c)
      st.solidComp[list[c].row][list[c].instance] = (*before)[c] + nu[c] * *step;
    if (*o2 >= 0.0 && restateSolids(st)) return true;
    *o2 = o2Before;
    putAmounts(st, list, *before);
    *step *= 0.5;
    if (std::fabs(*step) < kSmallestStep) return false;
  }
}

// The imposition's own iteration scales its Newton steps once, on its third
// pass, by the ratio of two residuals; where the curvature changes fast along
// the reaction (a species near its end), that scale overshoots by several
// times, and the potential swings to and fro about the target without end
// (an IW picrobasalt's solids at 820 C, 5 kbar, between 1 kJ below and 8 kJ
// above it over 200 passes). Along the reaction the potential is one
// continuous function of the extent: once it has been found on both sides of
// the target, the root lies between, and a Newton step that leaves that
// interval is replaced by its midpoint, which halves it.
int imposeWithinABracket(TovrinState& st, const std::vector<Species>& list, const std::vector<double>& nu,
                         double target, const std::vector<double>& start, double o2Start) {
  const double RT = kGasConstant * st.T;
  putAmounts(st, list, start);
  double o2 = o2Start, xi = 0.0;
  double below = NAN, above = NAN;  // extents where the potential lay below and above the target
  std::vector<double> before;
  for (int pass = 0; pass < kSubsolidusImpositionPasses; ++pass) {
    double D = 0.0;
    const double mu = reactionPotential(st, list, nu, &D);
    const double r = mu - target;
    if (std::fabs(r) < kImpositionTolerance) return 1;
    (r < 0.0 ? below : above) = xi;
    double step = (target - mu) / (D * RT);
    const bool bracketed = std::isfinite(below) && std::isfinite(above);
    if (bracketed) {
      const double lo = std::min(below, above), hi = std::max(below, above);
      if (!std::isfinite(step) || !(xi + step > lo && xi + step < hi)) step = 0.5 * (lo + hi) - xi;
      // The interval has shrunk to the rounding of the extent.
      if (hi - lo <= 4.0 * DBL_EPSILON * std::max(std::fabs(lo), std::fabs(hi))) break;
    } else if (D == 0.0 || !std::isfinite(step)) {
      break;
    }
    if (!moveAlongTheReaction(st, list, nu, &before, &step, &o2)) break;
    xi += step;
  }
  return 0;
}

int impose(TovrinState& st, const std::vector<Species>& list, const std::vector<double>& nu, double target,
           bool bracketed) {
  const double RT = kGasConstant * st.T;
  double o2 = solidO2(st);
  const double o2Start = o2;
  std::vector<double> start;
  keepAmounts(st, list, &start);
  double scale = 1.0, rOld = 0.0;
  // The amounts before a trial. A refused trial is undone by restoring them:
  // a trial step can be many orders above the amounts (a scale factor grown
  // on an oscillating residual), and subtracting it again would leave its
  // rounding in every species, material that no reaction moved.
  std::vector<double> before;
  for (int pass = 0; pass < kSubsolidusImpositionPasses; ++pass) {
    double D = 0.0;
    const double mu = reactionPotential(st, list, nu, &D);
    const double r = mu - target;
    if (std::fabs(r) < kImpositionTolerance) return 1;
    if (pass != 3) rOld = r;
    double step = (target - mu) * scale / (D * RT);
    if (pass != 4 && rOld != r) scale *= rOld / (rOld - r);
    // Without a solution end member in the reaction the step has no curvature to follow.
    if (D == 0.0 || !std::isfinite(step)) break;
    if (!moveAlongTheReaction(st, list, nu, &before, &step, &o2)) {
      std::printf("Can't compute a viable solution in subSolidusMuO2. Exiting.\n");
      return 0;
    }
  }
  // The passes ran out. `bracketed`: again from where it started, within a
  // bracket of the target; where that fails too, the solids stay where the
  // passes left them.
  if (bracketed) {
    std::vector<double> last;
    keepAmounts(st, list, &last);
    if (imposeWithinABracket(st, list, nu, target, start, o2Start)) return 1;
    putAmounts(st, list, last);
  }
  std::printf("Can't compute a viable solution in subSolidusMuO2. Exiting.\n");
  return 0;
}

// The derivative outputs of a liquid-free system (mask bits 2 to 512).
void derivatives(int mask, const TovrinState& st, const std::vector<Species>& list, const std::vector<double>& nu,
                 double* dmudm, double* dmudt, double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp,
                 double* d2mudt2, double* d2mudtdp, double* d2mudp2) {
  const double t = st.T, p = st.P, RT = kGasConstant * t;
  const int n1 = static_cast<int>(list.size()) - 1;
  if (mask & 2)
    for (int c = 0; c < n1; ++c) dmudm[c] = 0.0;
  if (mask & 16)
    for (int c = 0; c < n1; ++c)
      for (int d = 0; d < n1; ++d) d2mudm2[c][d] = 0.0;
  if (mask & 32)
    for (int c = 0; c < n1; ++c) d2mudmdt[c] = 0.0;
  if (mask & 64)
    for (int c = 0; c < n1; ++c) d2mudmdp[c] = 0.0;
  double sumS = 0.0, sumV = 0.0, sumCp = 0.0, sumVt = 0.0, sumVp = 0.0;

  for (const Group& g : groupsOf(list)) {
    if (g.pure) {
      refreshRow(g.phaseRow, t, p);
      const ThermoData& z = solids[g.phaseRow].current;
      const double nuc = nu[static_cast<std::size_t>(g.first)];
      sumS += nuc * z.s;
      sumV += nuc * z.v;
      sumCp += nuc * z.cp;
      sumVt += nuc * z.dvdt;
      sumVp += nuc * z.dvdp;
      continue;
    }
    const int na = solids[g.phaseRow].na, nr = solids[g.phaseRow].nr;
    for (int e = 0; e < na; ++e) refreshRow(g.phaseRow + 1 + e, t, p);
    PhaseMixing pm(g.phaseRow);
    std::vector<double> m = instanceMoles(st, g.phaseRow, g.instance);
    double n = 0.0;
    for (double v : m) n += v;
    if (mask & 16)
      pm.convertThird(m.data(), t, p);
    else
      pm.convert(m.data(), t, p, true, (mask & (32 | 64)) != 0);
    auto em = [&](int c) { return list[static_cast<std::size_t>(c)].endMember; };
    auto z = [&](int e) -> const ThermoData& { return solids[g.phaseRow + 1 + e].current; };
    // x + n sum_k x_k r_k,e
    auto partial = [&](double x, const std::vector<double>& xk, int e) {
      double s = x;
      for (int k = 0; k < nr; ++k) s += n * xk[static_cast<std::size_t>(k)] * pm.drdm[k][e];
      return s;
    };
    // d(partial of e)/dm_f
    auto dPartial = [&](const std::vector<double>& xk, const RowMatrix& xkl, int e, int f) {
      double s = 0.0;
      for (int k = 0; k < nr; ++k) {
        s += xk[static_cast<std::size_t>(k)] * (pm.drdm[k][e] + pm.drdm[k][f]) +
             n * xk[static_cast<std::size_t>(k)] * pm.dr2(k, e, f);
        for (int l = 0; l < nr; ++l) s += n * xkl[k][l] * pm.drdm[k][f] * pm.drdm[l][e];
      }
      return s;
    };
    std::vector<double> xk(static_cast<std::size_t>(nr) + 1);
    RowMatrix xkl(nr, nr);
    if (mask & 2) {
      std::vector<double> a(static_cast<std::size_t>(na));
      RowMatrix dadr(na, nr);
      pm.act(1 | 4, t, p, a.data(), dadr.ptrs());
      for (int c = g.first; c <= g.last; ++c)
        for (int c2 = g.first; c2 <= g.last; ++c2) {
          double dadm = 0.0;
          for (int k = 0; k < nr; ++k) dadm += dadr[em(c2)][k] * pm.drdm[k][em(c)];
          dmudm[c - 1] += RT * nu[static_cast<std::size_t>(c2)] * dadm / a[static_cast<std::size_t>(em(c2))];
        }
    }
    if (mask & 4) {
      double s = 0.0;
      pm.smix(1 | 2, t, p, &s, xk.data(), nullptr);
      for (int c = g.first; c <= g.last; ++c)
        sumS += nu[static_cast<std::size_t>(c)] * (z(em(c)).s + partial(s, xk, em(c)));
    }
    if (mask & 8) {
      double v = 0.0;
      pm.vmix(1 | 2, t, p, &v, xk.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      for (int c = g.first; c <= g.last; ++c)
        sumV += nu[static_cast<std::size_t>(c)] * (z(em(c)).v + partial(v, xk, em(c)));
    }
    if (mask & 16) {
      RowMatrix g2(nr, nr);
      Array3 g3(nr, nr, nr);
      pm.gmix(2 | 4 | 8, t, p, nullptr, xk.data(), g2.ptrs(), g3.ptrs());
      for (int c = g.first; c <= g.last; ++c)
        for (int c2 = g.first; c2 <= g.last; ++c2) {
          const int a = em(c), b = em(c2);
          double sum = 0.0;
          for (int c3 = g.first; c3 <= g.last; ++c3) {
            const int e = em(c3);
            double d2 = 0.0;
            for (int k = 0; k < nr; ++k) {
              d2 += xk[static_cast<std::size_t>(k)] *
                    (pm.dr2(k, e, a) + pm.dr2(k, a, b) + pm.dr2(k, e, b) + n * pm.dr3(k, e, a, b));
              for (int l = 0; l < nr; ++l) {
                d2 += g2[k][l] * (pm.drdm[k][e] * pm.drdm[l][a] + pm.drdm[k][a] * pm.drdm[l][b] +
                                  pm.drdm[k][e] * pm.drdm[l][b]);
                d2 += n * g2[k][l] *
                      (pm.dr2(k, e, a) * pm.drdm[l][b] + pm.dr2(k, e, b) * pm.drdm[l][a] +
                       pm.dr2(k, a, b) * pm.drdm[l][e]);
                for (int j = 0; j < nr; ++j)
                  d2 += n * g3.at(k, l, j) * pm.drdm[k][e] * pm.drdm[l][a] * pm.drdm[j][b];
              }
            }
            sum += nu[static_cast<std::size_t>(c3)] * d2;
          }
          d2mudm2[c - 1][c2 - 1] = sum;
        }
    }
    if (mask & 32) {
      pm.smix(2 | 4, t, p, nullptr, xk.data(), xkl.ptrs());
      for (int c = g.first; c <= g.last; ++c)
        for (int c2 = g.first; c2 <= g.last; ++c2)
          d2mudmdt[c - 1] -= nu[static_cast<std::size_t>(c2)] * dPartial(xk, xkl, em(c2), em(c));
    }
    if (mask & 64) {
      pm.vmix(2 | 4, t, p, nullptr, xk.data(), xkl.ptrs(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr);
      for (int c = g.first; c <= g.last; ++c)
        for (int c2 = g.first; c2 <= g.last; ++c2)
          d2mudmdp[c - 1] += nu[static_cast<std::size_t>(c2)] * dPartial(xk, xkl, em(c2), em(c));
    }
    if (mask & 128) {
      double cp = 0.0;
      pm.cpmix(1 | 4, t, p, &cp, nullptr, xk.data());
      for (int c = g.first; c <= g.last; ++c)
        sumCp += nu[static_cast<std::size_t>(c)] * (z(em(c)).cp + partial(cp, xk, em(c)));
    }
    if (mask & 256) {
      double dvdt = 0.0;
      pm.vmix(8 | 256, t, p, nullptr, nullptr, nullptr, &dvdt, nullptr, nullptr, nullptr, nullptr, xk.data(),
              nullptr);
      for (int c = g.first; c <= g.last; ++c)
        sumVt += nu[static_cast<std::size_t>(c)] * (z(em(c)).dvdt + partial(dvdt, xk, em(c)));
    }
    if (mask & 512) {
      double dvdp = 0.0;
      pm.vmix(16 | 512, t, p, nullptr, nullptr, nullptr, nullptr, &dvdp, nullptr, nullptr, nullptr, nullptr,
              xk.data());
      for (int c = g.first; c <= g.last; ++c)
        sumVp += nu[static_cast<std::size_t>(c)] * (z(em(c)).dvdp + partial(dvdp, xk, em(c)));
    }
  }
  if (mask & 4) *dmudt = oxygen.current.s - sumS;
  if (mask & 8) *dmudp = sumV;
  if (mask & 128) *d2mudt2 = (oxygen.current.cp - sumCp) / t;
  if (mask & 256) *d2mudtdp = sumVt;
  if (mask & 512) *d2mudp2 = sumVp;
}

// The reasons said while an OxygenFailuresSaidOnce lives.
struct FailureNotices {
  int depth = 0;  // guards alive, one within another
  std::vector<const char*> said;
} notices;

bool noticeDue(const char* message) {
  if (std::find(notices.said.begin(), notices.said.end(), message) != notices.said.end()) return false;
  if (notices.depth > 0) notices.said.push_back(message);
  return true;
}

int fail(const char* message, double* mu) {
  if (noticeDue(message)) std::printf("%s\n", message);
  if (mu != nullptr) *mu = 0.0;
  return 0;
}

constexpr const char* kNoFugacity =
    "...Oxygen fugacity of the solids not computable: the state has none (log10 fO2 n/a).";

}  // namespace

OxygenFailuresSaidOnce::OxygenFailuresSaidOnce() {
  if (notices.depth++ == 0) notices.said.clear();
}

OxygenFailuresSaidOnce::~OxygenFailuresSaidOnce() {
  if (--notices.depth == 0) notices.said.clear();
}

void sayNoOxygenFugacity() {
  if (noticeDue(kNoFugacity)) std::printf("%s\n", kNoFugacity);
}

namespace {

// subsolidusmuO2, its imposition (mask 0) found within a bracket of the
// target where its own passes run out, with `bracketed`.
int oxygenOfTheSolids(int mask, bool bracketed, double* mu, double* dmudm, double* dmudt, double* dmudp,
                      double** d2mudm2, double* d2mudmdt, double* d2mudmdp, double* d2mudt2, double* d2mudtdp,
                      double* d2mudp2) {
  TovrinState& st = *tovrinState;
  const double t = st.T, p = st.P;

  if (mask & 1024) {
    refreshOxygen(t, p);
    // The buffer's own species: quartz by its role, the iron species by formula
    // (the last row of each, so that a pure fayalite row wins over olivine's end member).
    int q = -1, fa = -1, mt = -1;
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type == ROW_PHASE && solids[k].traits.role == ROLE_QUARTZ) q = k;
      if (std::strcmp(solids[k].formula, "Fe2SiO4") == 0) fa = k;
      if (std::strcmp(solids[k].formula, "Fe3O4") == 0) mt = k;
    }
    if (q < 0 || fa < 0 || mt < 0) return fail("Can't compute fO2 without quartz, fayalite and magnetite", mu);
    for (int k : {q, fa, mt}) refreshRow(k, t, p);
    *mu = ((-oxygen.current.g + 3.0 * solids[q].current.g) - 3.0 * solids[fa].current.g) +
          2.0 * solids[mt].current.g;
    return 1;
  }

  if (st.liquidMass != 0.0) {
    muO2Liq(mask, t, p, st.liquidComp[0].data(), mu, dmudm, dmudt, dmudp, d2mudm2, d2mudmdt, d2mudmdp, d2mudt2,
            d2mudtdp, d2mudp2);
    return 1;
  }

  int capacity = 1;
  for (int k = 0; k < npc; ++k)
    if (solids[k].type == ROW_PHASE) capacity += solids[k].na * st.nSolidInstances[k];
  if (capacity == 1) {
    if (mu != nullptr) *mu = 0.0;
    return 1;
  }

  std::vector<int> oxides;
  int redox = 0;
  for (int o = 0; o < nc; ++o)
    if (st.bulkComp[static_cast<std::size_t>(o)] != 0.0) {
      oxides.push_back(o);
      if (bulkSystem[o].redoxRole == 1 || bulkSystem[o].redoxRole == 2) ++redox;
    }
  const int nO = 1 + static_cast<int>(oxides.size());

  std::vector<Species> list(1);
  std::vector<double> amount(1, kSpeciesScaleO2);
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] <= 0) continue;
    if (solids[k].na == 1) {
      list.push_back({k, 0, k, -1});
      amount.push_back(st.solidComp[k][0]);
      continue;
    }
    for (int inst = 0; inst < st.nSolidInstances[k]; ++inst)
      for (int e = 0; e < solids[k].na; ++e)
        if (st.solidComp[k + 1 + e][inst] != 0.0) {
          list.push_back({k + 1 + e, inst, k, e});
          amount.push_back(st.solidComp[k + 1 + e][inst]);
        }
  }
  const int nS = static_cast<int>(list.size());

  bool cached = !cache.olddstoich.empty() && nS == cache.oldN && nO == cache.oldMm && oxides == cache.oldOxides &&
                cache.oldMode == calculationMode;
  for (int c = 1; cached && c < nS; ++c)
    cached = list[static_cast<std::size_t>(c)].row == cache.oldPhaseIndex[static_cast<std::size_t>(c)] &&
             list[static_cast<std::size_t>(c)].instance == cache.oldNCoexist[static_cast<std::size_t>(c)] &&
             std::fabs(amount[static_cast<std::size_t>(c)]) > kCacheAmountFloor;

  std::vector<double> nu;
  if (cached) {
    nu = cache.olddstoich;
  } else {
    if (redox != 2) return fail("Can't compute fO2 without FEO and FE2O3", mu);
    std::vector<double> M(static_cast<std::size_t>(nO) * nS, 0.0), w(static_cast<std::size_t>(nO), 0.0);
    M[0] = kSpeciesScaleO2;
    w[0] = -1.0;
    for (int r = 1; r < nO; ++r) {
      const int o = oxides[static_cast<std::size_t>(r - 1)];
      if (bulkSystem[o].redoxRole == 1) w[static_cast<std::size_t>(r)] = -4.0;
      if (bulkSystem[o].redoxRole == 2) w[static_cast<std::size_t>(r)] = 2.0;
      for (int c = 1; c < nS; ++c)
        M[static_cast<std::size_t>(r) * nS + c] =
            solids[list[static_cast<std::size_t>(c)].row].oxStoich[static_cast<std::size_t>(o)] *
            amount[static_cast<std::size_t>(c)];
    }
    bool exact = false;
    std::vector<double> x = exactLeastSquares(M, nO, nS, w, kSingularCutoff, 0.0, &exact);
    // A reaction that does not express O2 in the oxides present has no meaning
    // as the assemblage's oxygen potential; one that does, only oxide by
    // oxide, or imposing it would move material between the oxides.
    if (x[0] == 0.0 || !exact) return fail("Failed to find buffering reaction", mu);
    nu.assign(static_cast<std::size_t>(nS), 0.0);
    nu[0] = -1.0;
    for (int c = 1; c < nS; ++c) nu[static_cast<std::size_t>(c)] = amount[static_cast<std::size_t>(c)] * x[static_cast<std::size_t>(c)];
    cache.olddstoich = nu;
    cache.oldPhaseIndex.assign(static_cast<std::size_t>(nS), 0);
    cache.oldNCoexist.assign(static_cast<std::size_t>(nS), 0);
    for (int c = 1; c < nS; ++c) {
      cache.oldPhaseIndex[static_cast<std::size_t>(c)] = list[static_cast<std::size_t>(c)].row;
      cache.oldNCoexist[static_cast<std::size_t>(c)] = list[static_cast<std::size_t>(c)].instance;
    }
    cache.oldOxides = oxides;
    cache.oldN = nS;
    cache.oldMm = nO;
    cache.oldMode = calculationMode;
  }

  refreshOxygen(t, p);

  if (mask == 0) return impose(st, list, nu, *mu, bracketed);
  if (mask & 1) {
    double D = 0.0;
    *mu = reactionPotential(st, list, nu, &D);
  }
  if (mask & 0x3fe)
    derivatives(mask, st, list, nu, dmudm, dmudt, dmudp, d2mudm2, d2mudmdt, d2mudmdp, d2mudt2, d2mudtdp, d2mudp2);
  return 1;
}

}  // namespace

int subsolidusmuO2(int mask, double* mu, double* dmudm, double* dmudt, double* dmudp, double** d2mudm2,
                   double* d2mudmdt, double* d2mudmdp, double* d2mudt2, double* d2mudtdp, double* d2mudp2) {
  return oxygenOfTheSolids(mask, false, mu, dmudm, dmudt, dmudp, d2mudm2, d2mudmdt, d2mudmdp, d2mudt2, d2mudtdp,
                           d2mudp2);
}

int holdTheSolidsOnTheBuffer(double mu) {
  return oxygenOfTheSolids(0, true, &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
}

const char* subSolidusMuO2_ver() { return "subSolidusMuO2 2.3.1"; }

}  // namespace orv
