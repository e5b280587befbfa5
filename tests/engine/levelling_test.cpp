// The levelling's plane: at the optimum of the linear programme every phase
// it holds lies on the plane of its oxide potentials and none below it (the
// programme's optimality, checked here from the potentials it reports, not
// from its own choice), and the amounts hold the bulk. What ends the
// programme short of an optimum is said as what it was. And the levelling as
// a guest in a host that uses GLPK itself (LevellingGuest): the host's
// settings, hooks and problems as they were, whatever the levelling met.
#include <glpk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/levelling.h"
#include "engine/levelling_internal.h"
#include "engine/tangent_plane_search.h"
#include "engine/tovrin.h"
#include "level_compositions.h"
#include "liquid/liquid.h"
#include "rock_runs.h"
#include "thermo/gibbs.h"
#include "thermo/oxygen_buffers.h"

namespace orv {
namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

class Levelling : public test::RockRuns {
 protected:
  // Every solid, solutions at a spread of compositions, and melts of the
  // bulk in the system with less of each component: none the bulk alone.
  std::vector<FixedComposition> compositionsToLevel() const {
    std::vector<FixedComposition> compositions = test::solidsSpreadOver();
    const std::vector<double> melt = meltOfTheBulk(*state);
    for (int j = 0; j < nlc; ++j) {
      if (melt[U(j)] == 0.0) continue;
      std::vector<double> m = melt;
      m[U(j)] *= 0.5;
      compositions.push_back({-1, m, 0});
    }
    for (FixedComposition& f : compositions)
      if (f.row < 0) {
        double total = 0.0;
        for (double v : f.x) total += v;
        for (double& v : f.x) v /= total;
      }
    return compositions;
  }
  // One pure solid whose oxides the bulk all holds, and no other phase: it
  // cannot hold a bulk of many oxides.
  std::vector<FixedComposition> oneSolid() const {
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE || solids[k].na != 1) continue;
      bool inTheBulk = true;
      for (int o = 0; o < nc; ++o)
        inTheBulk = inTheBulk && (solids[k].oxStoich[U(o)] == 0.0 || state->bulkComp[U(o)] > 0.0);
      if (inTheBulk) return {{k, {}, 0}};
    }
    ADD_FAILURE() << "no pure solid within the bulk's oxides";
    return {};
  }
  // A levelling with the simplex's pivots bounded so.
  orv::Levelling levelledWithPivots(const std::vector<FixedComposition>& compositions, int bound) {
    const int before = setLevellingPivots(bound);
    orv::Levelling levelling = levelTheBulk(compositions);
    setLevellingPivots(before);
    return levelling;
  }
};

constexpr const char* kNoAssemblage = "no assemblage of these compositions holds the bulk";

TEST_F(Levelling, ItsPhasesLieOnItsPlaneAndNoneBelow) {
  for (const int buffer : {FO2_NONE, FO2_QFM}) {
    SCOPED_TRACE(buffer == FO2_NONE ? "closed" : "FMQ");
    load(test::kMorb, 1000.0, 1000.0);
    state->fo2Path = buffer;
    if (buffer != FO2_NONE) state->log10fO2 = getlog10fo2(buffer, state->T, state->P);
    const std::vector<FixedComposition> compositions = compositionsToLevel();
    const orv::Levelling levelling = levelTheBulk(compositions);
    ASSERT_TRUE(levelling.ok) << levelling.why;
    ASSERT_EQ(static_cast<int>(levelling.oxidePotentials.size()), nc);
    const double rt = kGasConstant * state->T;
    int held = 0, measured = 0;
    double g = 0.0;
    for (std::size_t i = 0; i < compositions.size(); ++i) {
      const double h = heightAbove(compositions[i], levelling.oxidePotentials);
      if (!std::isfinite(h)) continue;
      ++measured;
      EXPECT_GT(h, -1e-7 * rt) << "composition " << i << " of row " << compositions[i].row;
      if (levelling.moles[i] > 0.0) {
        ++held;
        EXPECT_NEAR(h, 0.0, 1e-6 * rt) << "composition " << i << " of row " << compositions[i].row;
        g += levelling.moles[i] * potentialOf({compositions[i].row, levelling.x[i], 0});
      }
    }
    EXPECT_GT(held, 1);
    EXPECT_GT(measured, 50);
    // The potential is the plane's value of the bulk.
    double plane = 0.0;
    std::vector<double> bulk = state->bulkComp;
    if (buffer != FO2_NONE) {
      bulk[U(test::oxideOf("FeO"))] += 2.0 * bulk[U(test::oxideOf("Fe2O3"))];
      bulk[U(test::oxideOf("Fe2O3"))] = 0.0;
    }
    for (int o = 0; o < nc; ++o) plane += levelling.oxidePotentials[U(o)] * bulk[U(o)];
    EXPECT_NEAR(levelling.potential, plane, 1e-6 * std::fabs(plane));
    EXPECT_NEAR(g, levelling.potential, 1e-6 * std::fabs(plane));
  }
}

// Each column's cost, evaluated here apart from the levelling's own code: G
// of one formula unit (one mole of liquid components) from the standard
// states and the model's G of mixing, under a buffer less mu(O2) times half
// its oxygen atoms, a liquid with its iron split as the buffer splits it.
// A wrong term of the cost (the oxygen's sign) would leave the plane and the
// amounts consistent with it, and pass the test above.
TEST_F(Levelling, EachCostIsGLessTheBufferedOxygen) {
  const int oxygenAtom = 8;
  for (const int buffer : {FO2_NONE, FO2_QFM}) {
    SCOPED_TRACE(buffer == FO2_NONE ? "closed" : "FMQ");
    load(test::kMorb, 1000.0, 1000.0);
    state->fo2Path = buffer;
    const double t = state->T, p = state->P;
    refreshStandardStates();
    double muO2 = 0.0;
    if (buffer != FO2_NONE) {
      state->log10fO2 = getlog10fo2(buffer, t, p);
      ThermoData o2;
      gibbs("o2", &oxygen.reference, nullptr, nullptr, &o2, t, p);
      muO2 = o2.g + kGasConstant * t * std::log(10.0) * state->log10fO2;
    }
    int checked = 0;
    for (const FixedComposition& f : compositionsToLevel()) {
      std::vector<double> oxides(U(nc), 0.0);
      double g = 0.0;
      if (f.row < 0) {
        std::vector<double> m = f.x;
        if (buffer != FO2_NONE) {
          std::vector<double> ox(U(nc), 0.0);
          for (int j = 0; j < nlc; ++j)
            for (int o = 0; o < nc; ++o) ox[U(o)] += m[U(j)] * liquid[j].oxStoich[U(o)];
          double lf = state->log10fO2;
          conLiq(1 | 64, 1, t, p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &lf);
          std::fill(m.begin(), m.end(), 0.0);
          double n = 0.0;
          for (int o = 0; o < nc; ++o)
            for (int j = 0; j < nlc; ++j) m[U(j)] += ox[U(o)] * bulkSystem[o].liqStoich[U(j)];
          for (double v : m) n += v;
          for (double& v : m) v /= n;
        }
        std::vector<double> r(U(nlc));
        conLiq(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
        gmixLiq(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
        for (int j = 0; j < nlc; ++j) {
          g += m[U(j)] * liquid[j].current.g;
          for (int o = 0; o < nc; ++o) oxides[U(o)] += m[U(j)] * liquid[j].oxStoich[U(o)];
        }
      } else if (solids[f.row].na == 1) {
        g = solids[f.row].current.g;
        oxides = solids[f.row].oxStoich;
      } else {
        std::vector<double> m = f.x, r(U(solids[f.row].nr) + 1);
        solids[f.row].ops.con(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
        solids[f.row].ops.gmix(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
        for (int e = 0; e < solids[f.row].na; ++e) {
          g += m[U(e)] * solids[f.row + 1 + e].current.g;
          for (int o = 0; o < nc; ++o) oxides[U(o)] += m[U(e)] * solids[f.row + 1 + e].oxStoich[U(o)];
        }
      }
      double atoms = 0.0;
      for (int o = 0; o < nc; ++o) atoms += oxides[U(o)] * bulkSystem[o].elmStoich[U(oxygenAtom)];
      g -= muO2 * 0.5 * atoms;
      const double cost = potentialOf(f);
      if (!std::isfinite(cost)) continue;
      ++checked;
      EXPECT_NEAR(cost, g, 1e-9 * std::fabs(g)) << "row " << f.row;
    }
    EXPECT_GT(checked, 50);
  }
}

// Only a programme proven to have no feasible point says that no assemblage
// holds the bulk; a programme stopped by its bound on pivots, or a fault of
// the library, says what stopped it.
TEST_F(Levelling, SaysWhatEndedTheProgrammeShortOfAnOptimum) {
  load(test::kMorb, 1000.0, 1000.0);
  const std::vector<FixedComposition> all = compositionsToLevel();
  const orv::Levelling infeasible = levelTheBulk(oneSolid());
  EXPECT_FALSE(infeasible.ok);
  EXPECT_EQ(infeasible.why, kNoAssemblage);
  struct Case {
    int pivots;
    const char* why;
  };
  for (const Case& c : {Case{1, "the linear programme hit its iteration limit, 1 pivots, before an optimum"},
                        Case{-1, "GLPK faulted, saying \"glp_simplex: it_lim = -1"}}) {
    SCOPED_TRACE(c.pivots);
    const orv::Levelling levelling = levelledWithPivots(all, c.pivots);
    EXPECT_FALSE(levelling.ok);
    EXPECT_EQ(levelling.why.substr(0, std::strlen(c.why)), c.why);
    EXPECT_TRUE(levelling.moles.empty());
  }
  // Neither a limit nor a fault leaves GLPK unusable for the next levelling.
  const orv::Levelling after = levelTheBulk(all);
  EXPECT_TRUE(after.ok) << after.why;
}

// The host's own use of GLPK, on the host's thread.
struct Host {
  std::jmp_buf at;
  bool hookCalled = false;
  char said[512] = {};
};
Host host;

void hostErrorHook(void* info) {
  Host* h = static_cast<Host*>(info);
  h->hookCalled = true;
  std::longjmp(h->at, 1);
}

int hostTerminalHook(void* info, const char* s) {
  char* said = static_cast<Host*>(info)->said;
  std::strncat(said, s, sizeof(Host::said) - 1 - std::strlen(said));
  return 1;
}

// A fault in the host's own use of GLPK (an invalid direction): whether the
// host's error hook took it. Without that hook GLPK would abort the process.
bool aFaultReachesTheHostsHook() {
  host.hookCalled = false;
  glp_prob* lp = glp_create_prob();
  if (setjmp(host.at) == 0) {
    glp_set_obj_dir(lp, 0);
    return false;
  }
  return host.hookCalled;
}

// A host's problem: least x + 2y with x + y = 1, x - y <= 0.5 (1.25 at x
// 0.75, y 0.25).
glp_prob* hostsProblem() {
  glp_prob* lp = glp_create_prob();
  glp_add_rows(lp, 2);
  glp_add_cols(lp, 2);
  glp_set_row_bnds(lp, 1, GLP_FX, 1.0, 1.0);
  glp_set_row_bnds(lp, 2, GLP_UP, 0.0, 0.5);
  for (int j = 1; j <= 2; ++j) glp_set_col_bnds(lp, j, GLP_LO, 0.0, 0.0);
  glp_set_obj_coef(lp, 1, 1.0);
  glp_set_obj_coef(lp, 2, 2.0);
  int ia[] = {0, 1, 1, 2, 2}, ja[] = {0, 1, 2, 1, 2};
  double ar[] = {0.0, 1.0, 1.0, 1.0, -1.0};
  glp_load_matrix(lp, 4, ia, ja, ar);
  return lp;
}

// Solved again from scratch: its least value.
double solvedAgain(glp_prob* lp) {
  glp_std_basis(lp);
  glp_smcp parm;
  glp_init_smcp(&parm);
  parm.msg_lev = GLP_MSG_OFF;
  if (glp_simplex(lp, &parm) != 0 || glp_get_status(lp) != GLP_OPT) return NAN;
  return glp_get_obj_val(lp);
}

class LevellingGuest : public Levelling {
 protected:
  // A levelling that succeeds, one proven infeasible, and one that faults.
  void levelEachWay() {
    load(test::kMorb, 1000.0, 1000.0);
    const std::vector<FixedComposition> all = compositionsToLevel();
    const orv::Levelling ok = levelTheBulk(all);
    EXPECT_TRUE(ok.ok) << ok.why;
    EXPECT_EQ(levelTheBulk(oneSolid()).why, kNoAssemblage);
    EXPECT_EQ(levelledWithPivots(all, -1).why.rfind("GLPK faulted", 0), 0u);
  }
};

// The host's terminal setting, terminal hook and error hook are as it set
// them after levellings that succeed, fail and fault.
TEST_F(LevellingGuest, TheHostsSettingsAndHooksSurvive) {
  glp_term_hook(hostTerminalHook, &host);
  glp_error_hook(hostErrorHook, &host);
  for (const int terminal : {GLP_OFF, GLP_ON}) {
    SCOPED_TRACE(terminal);
    glp_term_out(terminal);
    levelEachWay();
    EXPECT_EQ(glp_term_out(terminal), terminal);
  }
  EXPECT_EQ(host.said[0], '\0') << "the levelling printed through the host's hook: " << host.said;
  EXPECT_TRUE(aFaultReachesTheHostsHook());
  // The message of the host's fault reached the host's terminal hook.
  EXPECT_NE(std::strstr(host.said, "invalid direction"), nullptr) << host.said;
  // After a fault GLPK allows only freeing the environment: the host's own.
  glp_free_env();
}

// A problem the host made before the levellings is whole after them, and
// the levellings leave nothing in the host's environment.
TEST_F(LevellingGuest, TheHostsProblemSurvives) {
  glp_prob* lp = hostsProblem();
  ASSERT_DOUBLE_EQ(solvedAgain(lp), 1.25);
  int blocks = 0, peak = 0;
  std::size_t bytes = 0, bytesPeak = 0;
  glp_mem_usage(&blocks, &peak, &bytes, &bytesPeak);
  levelEachWay();
  int blocksAfter = 0;
  std::size_t bytesAfter = 0;
  glp_mem_usage(&blocksAfter, &peak, &bytesAfter, &bytesPeak);
  EXPECT_EQ(blocksAfter, blocks);
  EXPECT_EQ(bytesAfter, bytes);
  EXPECT_EQ(glp_get_num_rows(lp), 2);
  EXPECT_EQ(glp_get_num_cols(lp), 2);
  EXPECT_DOUBLE_EQ(solvedAgain(lp), 1.25);
  EXPECT_DOUBLE_EQ(glp_get_col_prim(lp, 1), 0.75);
  glp_delete_prob(lp);
}

}  // namespace
}  // namespace orv
