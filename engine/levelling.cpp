#include "engine/levelling.h"

#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/levelling_internal.h"
#include "engine/saturation_state.h"
#include "liquid/liquid.h"

namespace orv {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// An oxide the bulk lacks, below this share of the bulk's moles, is absent:
// a composition that holds more of it cannot take part.
constexpr double kAbsentOxide = 1e-14;
// An amount below this share of the bulk's moles is the rounding of the
// programme's solution, not a phase.
constexpr double kNoAmount = 1e-12;
// A refined amount below zero by less than this share of the bulk's moles is
// the programme's own feasibility tolerance (relative to its rows, scaled by
// the bulk): it is no phase, and what it leaves of the bulk goes to the
// liquid where the levelling is put in place, which must then admit it.
constexpr double kFeasibility = 1e-7;
// Rows are scaled by their bulk amount, but by no less than this share of
// the bulk's moles: a trace oxide's row would otherwise dwarf the others by
// many orders, and the simplex lose its way.
constexpr double kLeastRowScale = 1e-6;
// A degenerate programme can cycle: a bound on the pivots, far beyond what
// one of a few hundred columns over a score of rows takes.
constexpr int kPivots = 20000;

// A composition as the programme sees it: its oxides (iron as total iron
// under a buffer), its G (less mu(O2) n(O2) under a buffer), the mole
// fractions it was valued at.
struct Column {
  int index = -1;  // into the compositions given
  std::vector<double> oxides;
  double g = 0.0;
  std::vector<double> x;
};

struct Conditions {
  double t = 0.0, p = 0.0;
  bool buffered = false;
  double muO2 = 0.0, log10fO2 = 0.0;
  RedoxOxides iron;
};

// The composition valued at the state's T and P; false where the phase does
// not admit it or its G is not finite.
bool value(const Conditions& c, const FixedComposition& f, Column* col) {
  col->oxides.assign(U(nc), 0.0);
  double o2 = 0.0;
  if (f.row < 0) {
    if (static_cast<int>(f.x.size()) != nlc) return false;
    std::vector<double> m = f.x;
    if (c.buffered) {
      // The buffer splits the liquid's iron.
      std::vector<double> ox(U(nc));
      liquidOxides(m.data(), ox.data());
      double lf = c.log10fO2;
      conLiq(1 | 64, 1, c.t, c.p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &lf);
      std::fill(m.begin(), m.end(), 0.0);
      for (int o = 0; o < nc; ++o)
        for (int j = 0; j < nlc; ++j) m[U(j)] += ox[U(o)] * bulkSystem[o].liqStoich[U(j)];
      double total = 0.0;
      for (double v : m) total += v;
      if (!(total > 0.0)) return false;
      for (double& v : m) v /= total;
    }
    if (!testLiq(32, c.t, c.p, 0, 0, nullptr, nullptr, nullptr, m.data())) return false;
    std::vector<double> r(U(nlc));
    conLiq(2, 4, c.t, c.p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
    double g = 0.0;
    gmixLiq(1, c.t, c.p, r.data(), &g, nullptr, nullptr, nullptr);
    for (int j = 0; j < nlc; ++j) {
      g += m[U(j)] * liquid[j].current.g;
      o2 += m[U(j)] * oxygen.o2PerLiquid[U(j)];
      for (int o = 0; o < nc; ++o) col->oxides[U(o)] += m[U(j)] * liquid[j].oxStoich[U(o)];
    }
    col->g = g;
    col->x = m;
  } else if (solids[f.row].na == 1) {
    col->g = solids[f.row].current.g;
    o2 = oxygen.o2PerSolid[U(f.row)];
    col->oxides = solids[f.row].oxStoich;
  } else {
    const int na = solids[f.row].na;
    if (static_cast<int>(f.x.size()) != na) return false;
    std::vector<double> m = f.x, r(U(solids[f.row].nr) + 1);
    if (!solids[f.row].ops.test(32, c.t, c.p, 0, 0, nullptr, nullptr, nullptr, m.data())) return false;
    solids[f.row].ops.con(2, 4, c.t, c.p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    double g = 0.0;
    solids[f.row].ops.gmix(1, c.t, c.p, r.data(), &g, nullptr, nullptr, nullptr);
    for (int e = 0; e < na; ++e) {
      const SolidTableEntry& em = solids[f.row + 1 + e];
      g += m[U(e)] * em.current.g;
      o2 += m[U(e)] * oxygen.o2PerSolid[U(f.row + 1 + e)];
      for (int o = 0; o < nc; ++o) col->oxides[U(o)] += m[U(e)] * em.oxStoich[U(o)];
    }
    col->g = g;
    col->x = m;
  }
  if (c.buffered) {
    col->g -= c.muO2 * o2;
    const std::size_t f1 = U(c.iron.feo), f2 = U(c.iron.fe2o3);
    col->oxides[f1] += 2.0 * col->oxides[f2];
    col->oxides[f2] = 0.0;
  }
  return std::isfinite(col->g);
}

// GLPK keeps its settings (terminal output, the terminal and error hooks)
// and every object it allocates in an environment of the calling thread
// (where built with thread-local storage), and the library's host may use
// GLPK itself. The programme is therefore solved on a thread of its own,
// whose environment is the levelling's alone: none of the host's settings is
// read or changed, none of its objects touched, and that environment is
// freed when the solve ends. On a fault (an internal error, memory
// exhausted) GLPK prints its message through the terminal hook with output
// forced on, calls the error hook, and aborts the process should the hook
// return: the hook leaves by longjmp, and glp_free_env, the one call GLPK
// allows after a fault, frees the levelling's environment and nothing of the
// host's; GLPK stays usable for the next levelling. Built without
// thread-local storage, GLPK has one environment for the whole process: the
// host's error hook could not be read to be put back, and a fault could be
// left only by freeing the host's objects, so no programme is solved then.

// A programme as GLPK loads it (indices from 1): every row fixed at its
// bound, the last at least its bound where `held`; the columns at least 0.
struct Programme {
  int rows = 0, cols = 0;
  std::vector<double> bound;
  bool held = false;
  std::vector<double> cost;
  std::vector<int> ia, ja;
  std::vector<double> ar;
  int pivots = kPivots;
};

// What the simplex made of a programme. Its thread writes only into room
// made before it starts: nothing there allocates but GLPK, whose faults end
// at the error hook.
struct Simplex {
  bool ownEnvironment = false;
  bool faulted = false;
  int rc = -1;
  int status = GLP_UNDEF;
  std::vector<char> basic;
  std::vector<double> prim, dual;
  std::jmp_buf fault;
  char said[256] = {};  // what GLPK printed: with output off, a fault's message
};

int pivots = kPivots;

void leaveGlpk(void* simplex) { std::longjmp(static_cast<Simplex*>(simplex)->fault, 1); }

// Keeps GLPK's text for the levelling's message, off the process's output.
int keepGlpkText(void* simplex, const char* s) {
  char* said = static_cast<Simplex*>(simplex)->said;
  std::strncat(said, s, sizeof(Simplex::said) - 1 - std::strlen(said));
  return 1;
}

// The simplex over the programme in the calling thread's environment. Only
// trivially destructible objects live here: a fault leaves by longjmp.
void runSimplex(const Programme& p, Simplex* out) {
  glp_prob* lp = glp_create_prob();
  glp_set_obj_dir(lp, GLP_MIN);
  glp_add_rows(lp, p.rows);
  glp_add_cols(lp, p.cols);
  for (int i = 0; i < p.rows; ++i) {
    const double v = p.bound[U(i)];
    const bool atLeast = p.held && i == p.rows - 1;
    glp_set_row_bnds(lp, i + 1, atLeast ? GLP_LO : GLP_FX, v, atLeast ? 0.0 : v);
  }
  for (int j = 0; j < p.cols; ++j) {
    glp_set_col_bnds(lp, j + 1, GLP_LO, 0.0, 0.0);
    glp_set_obj_coef(lp, j + 1, p.cost[U(j)]);
  }
  glp_load_matrix(lp, static_cast<int>(p.ia.size()) - 1, p.ia.data(), p.ja.data(), p.ar.data());
  glp_smcp parm;
  glp_init_smcp(&parm);
  parm.msg_lev = GLP_MSG_OFF;
  // No presolver: on a programme of a few rows, already scaled by the bulk,
  // its reductions and the scaling it brings cost more than the simplex
  // (two fifths of the instructions of a solve), and its tolerances could
  // take near-dependent columns for a programme without a feasible point.
  parm.presolve = GLP_OFF;
  parm.it_lim = p.pivots;
  out->rc = glp_simplex(lp, &parm);
  out->status = glp_get_status(lp);
  if (out->rc == 0 && out->status == GLP_OPT) {
    for (int j = 0; j < p.cols; ++j) {
      out->basic[U(j)] = glp_get_col_stat(lp, j + 1) == GLP_BS;
      out->prim[U(j)] = glp_get_col_prim(lp, j + 1);
    }
    for (int i = 0; i < p.rows; ++i) out->dual[U(i)] = glp_get_row_dual(lp, i + 1);
  }
  glp_delete_prob(lp);
}

// The programme's thread, in a GLPK environment of its own, freed at its end.
void solveGuarded(const Programme* p, Simplex* out) {
  out->ownEnvironment = glp_config("TLS") != nullptr;
  if (!out->ownEnvironment) return;
  glp_term_hook(keepGlpkText, out);
  glp_term_out(GLP_OFF);
  glp_error_hook(leaveGlpk, out);
  if (setjmp(out->fault) == 0)
    runSimplex(*p, out);
  else
    out->faulted = true;
  glp_free_env();
}

// Solves the programme on a thread of its own, which takes none of the
// process's asynchronous signals: they reach the host's threads as before.
// False, with *why, where no thread could be started.
bool solveOnItsOwnThread(const Programme& p, Simplex* out, std::string* why) {
  sigset_t asynchronous, before;
  sigfillset(&asynchronous);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&asynchronous, s);
  pthread_sigmask(SIG_BLOCK, &asynchronous, &before);
  std::thread solver;
  try {
    solver = std::thread(solveGuarded, &p, out);
  } catch (const std::exception&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!solver.joinable()) {
    *why = "no thread could be started for the linear programme";
    return false;
  }
  solver.join();
  return true;
}

constexpr const char* kNoAssemblage = "no assemblage of these compositions holds the bulk";

// What ended the simplex short of an optimum, empty at one. Only a proof
// that the programme has no feasible point says that no assemblage holds
// the bulk; a limit, a numerical failure or a fault says what it was.
std::string whyNoOptimum(const Simplex& s, const Programme& p) {
  if (!s.ownEnvironment)
    return "GLPK, built without thread-local storage, would share its one environment with the host: the linear "
           "programme is not solved";
  if (s.faulted) {
    std::string said(s.said);
    said = said.substr(0, said.find('\n'));
    return said.empty() ? "GLPK faulted" : "GLPK faulted, saying \"" + said + "\"";
  }
  const std::string none = std::string(kNoAssemblage) + (p.held ? " with the share of liquid asked for" : "");
  switch (s.rc) {
    case 0:
      break;
    case GLP_EITLIM:
      return "the linear programme hit its iteration limit, " + std::to_string(p.pivots) + " pivots, before an optimum";
    case GLP_ETMLIM:
      return "the linear programme hit its time limit before an optimum";
    case GLP_EBADB:
      return "the simplex's initial basis is invalid";
    case GLP_ESING:
      return "the simplex met a singular basis matrix";
    case GLP_ECOND:
      return "the simplex met an ill-conditioned basis matrix";
    case GLP_EBOUND:
      return "the linear programme's bounds are inconsistent";
    case GLP_EFAIL:
      return "the simplex failed numerically";
    case GLP_EOBJLL:
    case GLP_EOBJUL:
      return "the simplex stopped at a limit on the objective";
    default:
      return "the simplex ended with code " + std::to_string(s.rc);
  }
  switch (s.status) {
    case GLP_OPT:
      return {};
    case GLP_NOFEAS:
      return none;
    case GLP_UNBND:
      return "the linear programme is unbounded: G has no least value over these compositions";
    case GLP_FEAS:
      return "the simplex ended at an assemblage that holds the bulk, not proven least in G";
    case GLP_INFEAS:
      return "the simplex ended at an infeasible point, without proof that no assemblage holds the bulk";
    default:
      return "the simplex ended with its solution undefined";
  }
}

// Which columns the optimum holds (its basic ones), or an empty list with
// *why. `held`: the columns whose sum must reach `least` (none: empty).
// `duals`: the optimum's potential per unit of each row, in units of cost.
std::vector<int> basisOf(const std::vector<std::vector<double>>& A, const std::vector<double>& b,
                         const std::vector<double>& cost, const std::vector<int>& held, double least,
                         std::vector<double>* duals, std::string* why) {
  const int rows = static_cast<int>(b.size()), cols = static_cast<int>(cost.size());
  double moles = 0.0;
  for (double v : b) moles += v;
  std::vector<double> scale(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) scale[i] = std::max(b[i], kLeastRowScale * moles);
  Programme p;
  p.rows = rows + (held.empty() ? 0 : 1);
  p.cols = cols;
  p.held = !held.empty();
  p.cost = cost;
  p.pivots = pivots;
  // Each row scaled by its bulk amount, so that the library's tolerances
  // are relative to it (a trace oxide held to its own precision).
  for (int i = 0; i < rows; ++i) p.bound.push_back(b[U(i)] / scale[U(i)]);
  if (p.held) p.bound.push_back(1.0);
  const std::size_t entries = 1 + U(cols) * U(rows) + held.size();
  p.ia.reserve(entries);
  p.ja.reserve(entries);
  p.ar.reserve(entries);
  p.ia.assign(1, 0);
  p.ja.assign(1, 0);
  p.ar.assign(1, 0.0);
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < rows; ++i) {
      const double a = A[U(j)][U(i)] / scale[U(i)];
      if (a == 0.0) continue;
      p.ia.push_back(i + 1);
      p.ja.push_back(j + 1);
      p.ar.push_back(a);
    }
  for (int j : held) {
    p.ia.push_back(rows + 1);
    p.ja.push_back(j + 1);
    p.ar.push_back(1.0 / least);
  }
  Simplex s;
  s.basic.assign(U(cols), 0);
  s.prim.assign(U(cols), 0.0);
  s.dual.assign(U(p.rows), 0.0);
  if (!solveOnItsOwnThread(p, &s, why)) return {};
  *why = whyNoOptimum(s, p);
  if (!why->empty()) return {};
  std::vector<int> basis;
  for (int j = 0; j < cols; ++j)
    if (s.basic[U(j)] || s.prim[U(j)] > 0.0) basis.push_back(j);
  duals->assign(b.size(), 0.0);
  for (int i = 0; i < rows; ++i) (*duals)[U(i)] = s.dual[U(i)] / scale[U(i)];
  if (basis.empty()) *why = "the optimum holds no phase";
  return basis;
}

void growInstances(TovrinState& st, int k, int count) {
  const int last = solids[k].na == 1 ? k : k + solids[k].na;
  for (int row = k; row <= last; ++row) {
    if (static_cast<int>(st.solidComp[U(row)].size()) < count) st.solidComp[U(row)].resize(U(count), 0.0);
    if (static_cast<int>(st.solidStep[U(row)].size()) < count) st.solidStep[U(row)].resize(U(count), 0.0);
  }
}

Conditions conditionsOf(const TovrinState& st) {
  Conditions c;
  c.t = st.T;
  c.p = st.P;
  c.iron = redoxOxides();
  c.buffered = st.fo2Path != FO2_NONE && c.iron.feo >= 0 && c.iron.fe2o3 >= 0;
  if (c.buffered) {
    c.log10fO2 = st.log10fO2;
    c.muO2 = oxygen.current.g + kGasConstant * st.T * kLn10 * c.log10fO2;
  }
  return c;
}

// An amount of a solution phase at one composition.
struct Piece {
  double amount = 0.0;
  std::vector<double> x;
};

// The instances of solution row k that the programme's pieces of it make:
// over fixed compositions it mixes neighbours to stand for a composition
// between them, and two instances of nearly one composition leave the
// minimisation a direction without curvature (its first steps then run to
// millions of moles). Two pieces become one at their mean composition
// wherever the phase there lies no higher than their mixture (within a
// convex stretch of its G); only the limbs of a gap stay apart, as many as
// the phase may have instances.
std::vector<Piece> instancesOf(const Conditions& c, int k, std::vector<Piece> pieces, int most) {
  auto g = [&](const std::vector<double>& x) {
    Column col;
    return value(c, {k, x, 0}, &col) ? col.g : NAN;
  };
  std::vector<double> gOf;
  for (const Piece& p : pieces) gOf.push_back(g(p.x));
  for (;;) {
    const std::size_t n = pieces.size();
    if (n < 2) break;
    // The nearest pair that may merge: any pair beyond the instances
    // allowed, else one whose mixture lies no lower than its mean.
    std::size_t bi = 0, bj = 0;
    double nearest = INFINITY;
    std::vector<double> mean, best;
    double gBest = NAN;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) {
        const double d = farthestApart(pieces[i].x, pieces[j].x);
        if (!(d < nearest)) continue;
        const double a = pieces[i].amount, b = pieces[j].amount;
        mean.assign(pieces[i].x.size(), 0.0);
        for (std::size_t e = 0; e < mean.size(); ++e) mean[e] = (a * pieces[i].x[e] + b * pieces[j].x[e]) / (a + b);
        const double gm = g(mean);
        const bool merges = static_cast<int>(n) > most ||
                            (std::isfinite(gm) && !((a + b) * gm > a * gOf[i] + b * gOf[j] + 1e-9 * std::fabs(a * gOf[i] + b * gOf[j])));
        if (!merges) continue;
        nearest = d, bi = i, bj = j, best = mean, gBest = gm;
      }
    if (!std::isfinite(nearest)) break;
    pieces[bi].amount += pieces[bj].amount;
    pieces[bi].x = best;
    gOf[bi] = gBest;
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(bj));
    gOf.erase(gOf.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  return pieces;
}

}  // namespace

int setLevellingPivots(int bound) { return std::exchange(pivots, bound); }

double potentialOf(const FixedComposition& f) {
  Column col;
  return value(conditionsOf(*tovrinState), f, &col) ? col.g : NAN;
}

double potentialOfTheAssemblage() {
  const TovrinState& st = *tovrinState;
  const Conditions c = conditionsOf(st);
  Column col;
  double g = 0.0;
  auto add = [&](const FixedComposition& f, double moles) {
    if (moles == 0.0) return;
    g += value(c, f, &col) ? moles * col.g : NAN;
  };
  if (st.liquidMass != 0.0)
    for (int l = 0; l < st.nLiquids; ++l) {
      const std::vector<double>& m = st.liquidComp[U(l)];
      double n = 0.0;
      for (double v : m) n += v;
      std::vector<double> x = m;
      for (double& v : x) v /= n;
      add({-1, x, 0}, n);
    }
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE) continue;
    for (int s = 0; s < st.nSolidInstances[U(k)]; ++s) {
      if (solids[k].na == 1) {
        add({k, {}, 0}, st.solidComp[U(k)][U(s)]);
        continue;
      }
      std::vector<double> x(U(solids[k].na));
      double n = 0.0;
      for (int e = 0; e < solids[k].na; ++e) n += x[U(e)] = st.solidComp[U(k + 1 + e)][U(s)];
      for (double& v : x) v /= n;
      add({k, x, 0}, n);
    }
  }
  return g;
}

Levelling levelTheBulk(const std::vector<FixedComposition>& compositions, int holding, double share,
                       ValuedCompositions* valued) {
  const TovrinState& st = *tovrinState;
  Levelling out;
  const Conditions c = conditionsOf(st);
  const bool sameConditions = valued != nullptr && valued->t == c.t && valued->p == c.p &&
                              valued->buffered == c.buffered &&
                              (!c.buffered || (valued->muO2 == c.muO2 && valued->log10fO2 == c.log10fO2));
  if (valued != nullptr && !sameConditions) {
    valued->clear();
    valued->t = c.t;
    valued->p = c.p;
    valued->buffered = c.buffered;
    valued->muO2 = c.muO2;
    valued->log10fO2 = c.log10fO2;
  }
  // The same values as value() gives, each composition valued once; a
  // column refers to its value where it is kept (the map's nodes, or this
  // levelling's own list, stay where they are).
  std::deque<ValuedCompositions::Value> unkept;
  auto valueOnce = [&](const FixedComposition& f) -> const ValuedCompositions::Value* {
    auto keep = [&](ValuedCompositions::Value* v) {
      Column col;
      v->admitted = value(c, f, &col);
      if (v->admitted) {
        v->g = col.g;
        v->oxides = std::move(col.oxides);
        v->x = std::move(col.x);
      }
      return v->admitted ? v : nullptr;
    };
    if (valued == nullptr) return keep(&unkept.emplace_back());
    auto at = valued->byComposition.find(ValuedCompositions::Ref{f.row, f.x});
    if (at == valued->byComposition.end()) {
      ++valued->valuations;
      return keep(&valued->byComposition.emplace(std::pair{f.row, f.x}, ValuedCompositions::Value{}).first->second);
    }
    return at->second.admitted ? &at->second : nullptr;
  };
  std::vector<double> bulk = st.bulkComp;
  if (c.buffered) {
    bulk[U(c.iron.feo)] += 2.0 * bulk[U(c.iron.fe2o3)];
    bulk[U(c.iron.fe2o3)] = 0.0;
  }
  double moles = 0.0;
  for (double v : bulk) moles += v;
  if (!(moles > 0.0)) {
    out.why = "no bulk composition";
    return out;
  }
  // The rows of the oxides the bulk holds; a composition with an oxide it
  // lacks takes no part.
  std::vector<int> rows;
  for (int o = 0; o < nc; ++o)
    if (bulk[U(o)] > kAbsentOxide * moles) rows.push_back(o);
  struct Held {
    int index;                              // into the compositions given
    const ValuedCompositions::Value* value;  // its G, oxides and composition
  };
  std::vector<Held> columns;
  columns.reserve(compositions.size());
  for (std::size_t i = 0; i < compositions.size(); ++i) {
    const ValuedCompositions::Value* v = valueOnce(compositions[i]);
    if (v == nullptr) continue;
    bool lacks = false;
    for (int o = 0; o < nc && !lacks; ++o)
      lacks = v->oxides[U(o)] > kAbsentOxide && !(bulk[U(o)] > kAbsentOxide * moles);
    if (!lacks) columns.push_back({static_cast<int>(i), v});
  }
  if (columns.empty()) {
    out.why = "no composition the phases admit";
    return out;
  }
  const double rt = kGasConstant * st.T;
  std::vector<std::vector<double>> A;
  std::vector<double> b, cost;
  for (int o : rows) b.push_back(bulk[U(o)]);
  A.reserve(columns.size());
  cost.reserve(columns.size());
  for (const Held& col : columns) {
    std::vector<double> a;
    a.reserve(rows.size() + 1);
    for (int o : rows) a.push_back(col.value->oxides[U(o)]);
    A.push_back(std::move(a));
    cost.push_back(col.value->g / rt);
  }
  std::vector<int> held;
  if (holding >= 0)
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const FixedComposition& f = compositions[U(columns[j].index)];
      if (f.row < 0 && f.group == holding) held.push_back(static_cast<int>(j));
    }
  if (holding >= 0 && held.empty()) {
    out.why = "no composition of the liquid the phases admit";
    return out;
  }
  std::vector<double> duals;
  const std::vector<int> basis = basisOf(A, b, cost, held, share * moles, &duals, &out.why);
  if (basis.empty()) return out;
  // The amounts of the optimum's columns to the precision of the bulk: the
  // library's tolerances leave 1e-9 of a row, the mass balance asks for less.
  // Where the liquid held sets an amount, its row joins the bulk's.
  int m = static_cast<int>(rows.size());
  const int n = static_cast<int>(basis.size());
  if (n > m && !held.empty()) {
    for (std::vector<double>& a : A) a.push_back(0.0);
    for (int j : held) A[U(j)].back() = 1.0;
    b.push_back(share * moles);
    ++m;
  }
  std::vector<double> M(U(m) * U(n));
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) M[U(i) * U(n) + U(j)] = A[U(basis[U(j)])][U(i)];
  bool exact = false;
  std::vector<double> amounts = exactLeastSquares(M, m, n, b, 1e-12, kNoAmount * moles, &exact);
  // The optimum stands only where its phases hold the bulk, in amounts none
  // of which is negative beyond rounding.
  if (!exact) {
    out.why = "the amounts of the optimum's phases, refined, do not hold the bulk";
    return out;
  }
  for (double a : amounts)
    if (a < -kFeasibility * moles) {
      out.why = "the amounts of the optimum's phases, refined, hold the bulk only with a negative amount";
      return out;
    }
  out.moles.assign(compositions.size(), 0.0);
  out.x.assign(compositions.size(), {});
  double g = 0.0;
  for (int j = 0; j < n; ++j) {
    const Held& col = columns[U(basis[U(j)])];
    const double a = amounts[U(j)];
    if (!(a > kNoAmount * moles)) continue;
    out.moles[U(col.index)] = a;
    out.x[U(col.index)] = col.value->x;
    g += a * col.value->g;
  }
  out.potential = g;
  if (held.empty()) {
    out.oxidePotentials.assign(U(nc), 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i) out.oxidePotentials[U(rows[i])] = rt * duals[i];
  }
  out.ok = true;
  return out;
}

double heightAbove(const FixedComposition& f, const std::vector<double>& oxidePotentials) {
  const TovrinState& st = *tovrinState;
  const Conditions c = conditionsOf(st);
  Column col;
  if (oxidePotentials.size() != U(nc) || !value(c, f, &col)) return NAN;
  double plane = 0.0;
  for (int o = 0; o < nc; ++o) {
    if (col.oxides[U(o)] == 0.0) continue;
    // An oxide the bulk lacks has no potential: nothing holding it lies on the plane.
    if (oxidePotentials[U(o)] == 0.0 && col.oxides[U(o)] > kAbsentOxide) return NAN;
    plane += oxidePotentials[U(o)] * col.oxides[U(o)];
  }
  return col.g - plane;
}

bool putTheLevellingInPlace(const std::vector<FixedComposition>& compositions, const Levelling& levelling) {
  TovrinState& st = *tovrinState;
  if (!levelling.ok) return false;
  TovrinState* before = copyTovrinStateStructure(tovrinState, nullptr);
  auto giveUp = [&] {
    copyTovrinStateStructure(before, tovrinState);
    destroyTovrinStateStructure(before);
    return false;
  };
  for (int k = 0; k < npc; ++k) {
    st.nSolidInstances[U(k)] = 0;
    std::fill(st.solidComp[U(k)].begin(), st.solidComp[U(k)].end(), 0.0);
    std::fill(st.solidStep[U(k)].begin(), st.solidStep[U(k)].end(), 0.0);
  }
  // Liquids by group.
  std::vector<int> groups;
  for (std::size_t i = 0; i < compositions.size(); ++i)
    if (compositions[i].row < 0 && levelling.moles[i] > 0.0) groups.push_back(compositions[i].group);
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  const int liquids = std::max(1, static_cast<int>(groups.size()));
  st.liquidComp.assign(U(liquids), std::vector<double>(U(nlc), 0.0));
  st.liquidStep.assign(U(liquids), std::vector<double>(U(nlc), 0.0));
  st.nLiquids = liquids;
  // The programme's amounts of each solution phase, its pieces at fixed
  // compositions, become its instances below.
  std::vector<std::vector<Piece>> pieces(U(npc));
  for (std::size_t i = 0; i < compositions.size(); ++i) {
    const double a = levelling.moles[i];
    if (!(a > 0.0)) continue;
    const FixedComposition& f = compositions[i];
    const std::vector<double>& x = levelling.x[i];
    if (f.row < 0) {
      const int l = static_cast<int>(std::lower_bound(groups.begin(), groups.end(), f.group) - groups.begin());
      for (int j = 0; j < nlc; ++j) st.liquidComp[U(l)][U(j)] += a * x[U(j)];
      continue;
    }
    const int k = f.row;
    if (solids[k].na == 1) {
      growInstances(st, k, 1);
      st.nSolidInstances[U(k)] = 1;
      st.solidComp[U(k)][0] += a;
      continue;
    }
    pieces[U(k)].push_back({a, x});
  }
  const Conditions c = conditionsOf(st);
  for (int k = 0; k < npc; ++k) {
    if (pieces[U(k)].empty()) continue;
    const int allowed = st.solidsAllowed[U(phaseNumberOf(k))];
    const std::vector<Piece> instances =
        instancesOf(c, k, std::move(pieces[U(k)]), solids[k].traits.mayUnmix ? std::max(allowed, 1) : 1);
    growInstances(st, k, static_cast<int>(instances.size()));
    st.nSolidInstances[U(k)] = static_cast<int>(instances.size());
    for (std::size_t s = 0; s < instances.size(); ++s) {
      st.solidComp[U(k)][s] = instances[s].amount;
      for (int e = 0; e < solids[k].na; ++e) st.solidComp[U(k + 1 + e)][s] = instances[s].amount * instances[s].x[U(e)];
    }
  }
  // The phases' oxides: under a buffer the bulk takes their oxygen; what
  // rounding left of the bulk goes to the first liquid.
  std::vector<double> held(U(nc), 0.0), one(U(nc));
  double liquidGramsTotal = 0.0;
  for (int l = 0; l < st.nLiquids; ++l) {
    liquidOxides(st.liquidComp[U(l)].data(), one.data());
    for (int o = 0; o < nc; ++o) held[U(o)] += one[U(o)];
    liquidGramsTotal += liquidGrams(st.liquidComp[U(l)].data());
  }
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE) continue;
    for (int s = 0; s < st.nSolidInstances[U(k)]; ++s)
      for (int e = 0; e < solids[k].na; ++e) {
        const int row = solids[k].na == 1 ? k : k + 1 + e;
        for (int o = 0; o < nc; ++o) held[U(o)] += st.solidComp[U(row)][U(s)] * solids[row].oxStoich[U(o)];
      }
  }
  if (st.fo2Path != FO2_NONE) takeTheBufferedOxygen(st, held);
  if (liquidGramsTotal > 0.0) {
    std::vector<double>& liq = st.liquidComp[0];
    for (int o = 0; o < nc; ++o) {
      const double r = st.bulkComp[U(o)] - held[U(o)];
      if (r == 0.0) continue;
      for (int j = 0; j < nlc; ++j) liq[U(j)] += r * bulkSystem[o].liqStoich[U(j)];
    }
    // A component the rounding of the amounts leaves below zero, by no more
    // than rounding, is absent: read as negative it failed the trial of an
    // aluminous liquid's basin that holds no magnesium, 2e-19 mol below
    // zero, and left the state "not established", 599 J above the one
    // another start reached in that basin. Beyond rounding the liquid model
    // says what it admits: a liquid whose model takes negative moles of a
    // component holds them (a carbonated liquid with less than no silica
    // component, refused here, left a wet andesitic mixture with CO2 "not
    // established" 383 J above the state the basin's trial now reaches).
    double moles = 0.0;
    for (double v : st.bulkComp) moles += v;
    for (double& v : liq)
      if (v < 0.0 && v >= -kNoAmount * moles) v = 0.0;
    if (!testLiq(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, liq.data())) return giveUp();
  } else {
    // Without a liquid nothing takes up what rounding left: the solids must
    // hold the bulk as they are.
    double moles = 0.0;
    for (double v : st.bulkComp) moles += v;
    for (int o = 0; o < nc; ++o)
      if (std::fabs(st.bulkComp[U(o)] - held[U(o)]) > kNoAmount * moles) return giveUp();
  }
  st.liquidMass = 0.0;
  for (int l = 0; l < st.nLiquids; ++l) st.liquidMass += liquidGrams(st.liquidComp[U(l)].data());
  if (liquidGramsTotal == 0.0) {
    st.liquidMass = 0.0;
    st.nLiquids = 1;
  }
  destroyTovrinStateStructure(before);
  return true;
}

}  // namespace orv
