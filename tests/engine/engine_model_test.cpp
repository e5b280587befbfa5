// The projected quadratic model of the engine: gradient and Hessian of the
// system potential against central differences of the potential, in every
// constraint mode and for liquid, liquid + pure phase, liquid + solution and
// liquid-free assemblages; the constraint rows; the projection.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "core/constants.h"
#include "core/numerical.h"
#include "engine/constraints.h"
#include "engine/engine_state.h"
#include "engine/quadratic_model.h"
#include "engine/subsolidus_oxygen.h"
#include "engine_fixture.h"
#include "support/finite_difference.h"

namespace orv {
namespace {

using test::SolidAmount;

// Each test sets up liquid and solids at one fixed T and P, takes the engine's quadratic model or
// its constraint rows, and compares them with values the test works out itself, mostly central
// differences. Building a system sets the phases, buffer and held function on the fixture's state
// and then refreshes the phase properties. Evaluating a gradient, potential or held total works on
// that same state, so whoever shifts the variables must load the wanted ones again before reading
// it. The constraint tests apply the engine's stored Householder reflections to recover plain rows
// or to step within the null space.
constexpr double kT = 1473.15, kP = 2000.0;

// The values index the name table in systemName, so the two must keep the same order. SUBSOLIDUS
// is the one system built without a liquid.
enum System { LIQUID, LIQUID_PURE, LIQUID_SOLUTION, SUBSOLIDUS };
// At most one of H, S and V is held in a mode, with or without the buffer; two at once is a set-up
// the engine refuses, tested at the end. The order must match the table in modeName.
enum Mode { NONE, BUFFER, H_HELD, S_HELD, V_HELD, BUFFER_H, BUFFER_S, BUFFER_V };
const char* systemName(System s) {
  const char* n[] = {"liquid", "liquid+pure", "liquid+solution", "subsolidus"};
  return n[s];
}
const char* modeName(Mode m) {
  const char* n[] = {"none", "buffer", "H", "S", "V", "buffer+H", "buffer+S", "buffer+V"};
  return n[m];
}

class EngineFixture : public test::EngineStateTest {
 protected:
  EngineFixture() : EngineStateTest(kT, kP) {}

  static std::vector<std::pair<const char*, double>> melt() { return test::referenceMelt(); }
  static std::vector<SolidAmount> spinel() { return test::referenceSpinel(); }
  // Must run before the model or the constraints are asked for. The steps are ordered: flags
  // first, then composition, then buffer and held function, then the property refresh, and last
  // the oxygen reaction of a liquid-free system, which is chosen from the finished assemblage.
  void build(System sys, Mode mode) {
    std::vector<SolidAmount> sol;
    const int quartz = test::rowOf("quartz"), fayalite = test::rowOf("fayalite", ROW_PHASE);
    if (sys == LIQUID_PURE) sol = {{quartz, 0.05}, {fayalite, 0.03}};
    if (sys == LIQUID_SOLUTION) sol = spinel();
    if (sys == SUBSOLIDUS) {
      sol = spinel();
      sol.push_back({quartz, 0.3});
      sol.push_back({fayalite, 0.2});
    }
    // Some tests call build repeatedly on one state, so a buffer or held function from the
    // previous round would otherwise carry over into a mode that does not have it.
    state->fo2Path = FO2_NONE;
    state->isenthalpic = state->isentropic = state->isochoric = 0;
    state->refEnthalpy = state->refEntropy = state->refVolume = 0.0;
    test::fillState(state, sys == SUBSOLIDUS ? std::vector<std::pair<const char*, double>>{} : melt(), sol);
    if (mode == BUFFER || mode == BUFFER_H || mode == BUFFER_S || mode == BUFFER_V) {
      state->fo2Path = FO2_QFM;
      state->log10fO2 = getlog10fo2(FO2_QFM, kT, kP);
    }
    if (mode == H_HELD || mode == BUFFER_H) state->isenthalpic = 1, state->refEnthalpy = 1.0;
    if (mode == S_HELD || mode == BUFFER_S) state->isentropic = 1, state->refEntropy = 1.0;
    if (mode == V_HELD || mode == BUFFER_V) state->isochoric = 1, state->refVolume = 1.0;
    test::refreshAll(kT, kP);
    if (sys == SUBSOLIDUS) {
      double mu = 0.0;  // fixes the buffering reaction for every shifted point
      ASSERT_EQ(subsolidusmuO2(1, &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    }
  }

  // Gradient g and Hessian H of the engine at variables x (no constraints).
  void engineModel(const std::vector<double>& x, std::vector<double>* g, RowMatrix* E) {
    // The model depends on the composition and on the phase properties, so both are brought to x
    // before it is assembled. The state stays at x afterwards.
    test::setVariables(*state, x);
    test::refreshAll(state->T, state->P);
    const int n = static_cast<int>(x.size());
    RowMatrix B, C;
    std::vector<double> h, d, y;
    // With zero constraints nothing is projected: E comes back as the full Hessian over the n
    // variables and B as the full linear term, while C, h, d and y are only empty placeholders.
    getProjGradientAndHessian(0, n, E, &B, &C, &h, d, y);
    g->assign(static_cast<std::size_t>(n), 0.0);
    const bool open = constraintMode(*state).open;
    for (int i = 0; i < n; ++i) {
      // Without open constraints the model is q(x) = x'Ex/2 - B'x in the variables themselves, so
      // its gradient is Ex - B. In open mode the model is in steps from x, and -B is already the
      // gradient. For one variable with E = 2, x = 3 and B = 1, the closed gradient is 5 and the
      // open one is -1.
      double v = -B[i][0];
      if (!open)
        for (int j = 0; j < n; ++j) v += (*E)[i][j] * x[static_cast<std::size_t>(j)];
      (*g)[static_cast<std::size_t>(i)] = v;
    }
  }
  // The scalar whose differences check the gradient. The callback supplies the oxygen potential
  // from the solids, using the reaction that build fixed, so that shifted points do not switch to
  // another reaction. The state is left at x.
  double potential(const std::vector<double>& x) {
    test::setVariables(*state, x);
    return test::systemPotential(*state, [](TovrinState&) {
      double mu = 0.0;
      subsolidusmuO2(1, &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      return mu;
    });
  }
  // A relative step with a floor, so that a zero or tiny amount still gets a usable shift: x = 0.5
  // gives 5e-6, while x = 0.001 and x = 0 both give 1e-7.
  static double step(double x) { return 1e-5 * std::fmax(std::fabs(x), 1e-2); }
};

class EngineModel : public EngineFixture, public ::testing::WithParamInterface<std::tuple<System, Mode>> {};

// Works in two stages: the gradient is checked against differences of the potential, then the
// Hessian against differences of that gradient. A wrong gradient can therefore make the second
// stage fail too, so read gradient failures first.
TEST_P(EngineModel, GradientAndHessianMatchDifferencesOfThePotential) {
  const auto [sys, mode] = GetParam();
  build(sys, mode);
  const std::vector<double> x0 = test::getVariables(*state);
  const int n = static_cast<int>(x0.size());
  std::vector<double> g;
  RowMatrix E;
  engineModel(x0, &g, &E);
  const RowMatrix H = E;

  // The largest component sets the absolute tolerance, because a component near zero has no
  // meaningful relative error.
  double gmax = 0.0;
  for (double v : g) gmax = std::fmax(gmax, std::fabs(v));
  for (int i = 0; i < n; ++i) {
    std::vector<double> x = x0;
    const double h = step(x0[static_cast<std::size_t>(i)]);
    x[static_cast<std::size_t>(i)] = x0[static_cast<std::size_t>(i)] + h;
    const double up = potential(x);
    x[static_cast<std::size_t>(i)] = x0[static_cast<std::size_t>(i)] - h;
    const double down = potential(x);
    // Central difference, with an error of second order in h. Cancellation limits it: for a
    // potential of 1e6 and h = 1e-6, the allowance below is 50 x 2.2e-16 x 1e6 / 1e-6, about
    // 0.011.
    const double fd = (up - down) / (2.0 * h);
    // Differences cannot resolve below the rounding of the potential itself.
    const double rounding = 50.0 * DBL_EPSILON * std::fmax(std::fabs(up), std::fabs(down)) / h;
    EXPECT_TRUE(test::closeRel(g[static_cast<std::size_t>(i)], fd, 1e-6, 1e-11 * gmax + rounding))
        << "gradient " << i << ": " << g[static_cast<std::size_t>(i)] << " vs " << fd;
  }
  // Shifting variable j gives column j of the Hessian. Each i is compared, so both H[i][j] and
  // H[j][i] are tested and an asymmetric matrix would show.
  for (int j = 0; j < n; ++j) {
    std::vector<double> x = x0, gu, gd;
    RowMatrix scratch;
    const double h = step(x0[static_cast<std::size_t>(j)]);
    x[static_cast<std::size_t>(j)] = x0[static_cast<std::size_t>(j)] + h;
    engineModel(x, &gu, &scratch);
    x[static_cast<std::size_t>(j)] = x0[static_cast<std::size_t>(j)] - h;
    engineModel(x, &gd, &scratch);
    for (int i = 0; i < n; ++i) {
      const double fd = (gu[static_cast<std::size_t>(i)] - gd[static_cast<std::size_t>(i)]) / (2.0 * h);
      const double rounding = 50.0 * DBL_EPSILON *
                              std::fmax(std::fabs(gu[static_cast<std::size_t>(i)]), std::fabs(gd[static_cast<std::size_t>(i)])) / h;
      // An off-diagonal entry may be nearly zero by cancellation, so its floor is scaled by the
      // two diagonal entries: 1e6 and 1e4 give a geometric mean of 1e5 and a floor of 1e-4 before
      // rounding is added.
      const double floor = 1e-9 * std::sqrt(std::fabs(H[i][i] * H[j][j])) + rounding;
      EXPECT_TRUE(test::closeRel(H[i][j], fd, 1e-6, floor)) << "Hessian " << i << "," << j << ": " << H[i][j] << " vs " << fd;
    }
  }
}

// Four systems times eight modes give 32 cases.
INSTANTIATE_TEST_SUITE_P(
    AllModes, EngineModel,
    ::testing::Combine(::testing::Values(LIQUID, LIQUID_PURE, LIQUID_SOLUTION, SUBSOLIDUS),
                       ::testing::Values(NONE, BUFFER, H_HELD, S_HELD, V_HELD, BUFFER_H, BUFFER_S, BUFFER_V)),
    [](const auto& info) {
      std::string s = std::string(systemName(std::get<0>(info.param))) + "_" + modeName(std::get<1>(info.param));
      // GoogleTest accepts only letters, digits and underscores in these names, so
      // "liquid+pure_buffer+H" becomes "liquid_pure_buffer_H". The cast keeps isalnum defined for
      // negative chars.
      for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return s;
    });

// Applies the constraint factorisation's reflections 0..m-1 to a column vector: Q^T v.
std::vector<double> reflect(RowMatrix& C, std::vector<double>& h, int m, int n, const std::vector<double>& v) {
  RowMatrix col(n, 1);
  for (int i = 0; i < n; ++i) col[i][0] = v[static_cast<std::size_t>(i)];
  // Reflection i has its pivot element in h[i] and the rest of its vector in row i of C, right of
  // the diagonal. Ascending order yields Q^T v; the tests that need Q v run the same loop
  // downwards.
  for (int i = 0; i < m; ++i) householderRowCol(2, i, i + 1, n - 1, C.ptrs(), i, &h[static_cast<std::size_t>(i)], col.ptrs(), 0, 0);
  std::vector<double> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = col[i][0];
  return out;
}
// The constraint rows before factorisation, recovered as C = [L 0] Q^T.
RowMatrix unfactored(RowMatrix& C, std::vector<double>& h, int m, int n) {
  RowMatrix raw(m, n);
  // The unit vector of column j, once reflected, is column j of Q^T; multiplying it by L gives
  // column j of the original rows.
  for (int j = 0; j < n; ++j) {
    std::vector<double> e(static_cast<std::size_t>(n), 0.0);
    e[static_cast<std::size_t>(j)] = 1.0;
    const std::vector<double> q = reflect(C, h, m, n, e);
    for (int i = 0; i < m; ++i) {
      double s = 0.0;
      // The sum stops at the diagonal because the entries beyond it are reflection vectors, not
      // the zeros of L.
      for (int k = 0; k <= i; ++k) s += C[i][k] * q[static_cast<std::size_t>(k)];
      raw[i][j] = s;
    }
  }
  return raw;
}

using EngineConstraints = EngineFixture;

TEST_F(EngineConstraints, ClosedRowsReproduceTheBulkExactly) {
  for (System sys : {LIQUID, LIQUID_SOLUTION, SUBSOLIDUS}) {
    build(sys, NONE);
    int m = 0, n = 0;
    RowMatrix C;
    std::vector<double> h, d, y;
    ASSERT_EQ(getEqualityConstraints(&m, &n, &C, &h, &d, &y), 1) << systemName(sys);
    int nonZero = 0;
    for (double b : state->bulkComp) nonZero += b != 0.0;
    EXPECT_EQ(m, nonZero);
    EXPECT_EQ(n, static_cast<int>(test::getVariables(*state).size()));
    const std::vector<double> q = reflect(C, h, m, n, test::getVariables(*state));
    // Oxides absent from the bulk have no constraint row, so row advances only past those present:
    // if the second oxide is zero, the third belongs to row 1. L times Q^T x is the original row
    // times x, which must be the oxide's total.
    for (int i = 0, row = 0; i < nc; ++i) {
      if (state->bulkComp[static_cast<std::size_t>(i)] == 0.0) continue;
      double lq = 0.0;
      for (int k = 0; k <= row; ++k) lq += C[row][k] * q[static_cast<std::size_t>(k)];
      EXPECT_NEAR(lq, state->bulkComp[static_cast<std::size_t>(i)], 1e-12 * state->bulkComp[static_cast<std::size_t>(i)] + 1e-15)
          << systemName(sys) << " oxide " << bulkSystem[i].label;
      EXPECT_EQ(d[static_cast<std::size_t>(row)], state->bulkComp[static_cast<std::size_t>(i)]);
      ++row;
    }
  }
}

// The held function's total, summed as the engine defines it, at the state's T and P.
double heldTotal(TovrinState& s) {
  const ConstraintMode md = constraintMode(s);
  const double t = s.T, p = s.P;
  test::refreshAll(t, p);
  // Picks the end-member property that matches the held function. Volume is the fallback, so the
  // caller must have a function held for the total to mean anything.
  auto z = [&](const ThermoData& d) { return md.hHeld ? d.h : md.sHeld ? d.s : d.v; };
  // The enthalpy of mixing is derived from G and S as H = G + TS: at 1473.15 K, g = -20000 and sm
  // = 15 give 2097.25.
  auto mix = [&](double g, double sm, double v) { return md.hHeld ? g + t * sm : md.sHeld ? sm : v; };
  double X = 0.0;
  if (s.liquidMass != 0.0) {
    const double* m = s.liquidComp[0].data();
    std::vector<double> r(static_cast<std::size_t>(nlc));
    double n = 0.0, g = 0.0, sm = 0.0, v = 0.0;
    // End-member properties are weighted by moles, while the mixing functions work per mole at
    // composition r. That is why n is summed here and multiplies the mixing term afterwards.
    for (int i = 0; i < nlc; ++i) X += m[i] * z(liquid[i].current), n += m[i];
    conLiq(2, 4, t, p, nullptr, const_cast<double*>(m), r.data(), nullptr, nullptr, nullptr, nullptr);
    gmixLiq(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
    smixLiq(1, t, p, r.data(), &sm, nullptr, nullptr, nullptr);
    vmixLiq(1, t, p, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    X += n * mix(g, sm, v);
  }
  for (int k = 0; k < npc; ++k) {
    // A phase row is followed by its na end-member rows, which are skipped here and read through k
    // + 1 + e. Only the first instance of a phase is counted, so the total holds for assemblages
    // without a second one.
    if (solids[k].type != ROW_PHASE || s.nSolidInstances[k] == 0) continue;
    if (solids[k].na == 1) {
      X += s.solidComp[k][0] * z(solids[k].current);
      continue;
    }
    std::vector<double> m(static_cast<std::size_t>(solids[k].na)), r(static_cast<std::size_t>(solids[k].na));
    double n = 0.0, g = 0.0, sm = 0.0, v = 0.0;
    for (int e = 0; e < solids[k].na; ++e) {
      m[static_cast<std::size_t>(e)] = s.solidComp[k + 1 + e][0];
      n += m[static_cast<std::size_t>(e)];
      X += m[static_cast<std::size_t>(e)] * z(solids[k + 1 + e].current);
    }
    const SolidPhaseOps& ops = solids[k].ops;
    ops.con(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ops.gmix(1, t, p, r.data(), &g, nullptr, nullptr, nullptr);
    ops.smix(1, t, p, r.data(), &sm, nullptr, nullptr);
    ops.vmix(1, t, p, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    X += n * mix(g, sm, v);
  }
  return X;
}

// R T ln fO2 of the phases minus that of the buffer, the function the oxygen row differentiates.
double oxygenGap(TovrinState& s) {
  test::refreshAll(s.T, s.P);
  double mu = 0.0;
  if (s.liquidMass != 0.0)
    muO2Liq(1, s.T, s.P, s.liquidComp[0].data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr);
  else
    subsolidusmuO2(1, &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The buffer term depends on path, T and P but not on composition, so it cancels in the
  // differences taken by the test.
  return mu - kGasConstant * s.T * kLn10 * getlog10fo2(s.fo2Path, s.T, s.P);
}

TEST_F(EngineConstraints, OpenRowsAreGradientsOfTheirFunctions) {
  for (System sys : {LIQUID_SOLUTION, SUBSOLIDUS})
    for (Mode mode : {BUFFER_H, BUFFER_S, BUFFER_V}) {
      build(sys, mode);
      int m = 0, n = 0;
      RowMatrix C;
      std::vector<double> h, d, y;
      ASSERT_EQ(getEqualityConstraints(&m, &n, &C, &h, &d, &y), 1) << systemName(sys) << " " << modeName(mode);
      // These rows are gradients and act on steps, so a zero right-hand side means that a step
      // leaves the function unchanged to first order.
      for (int i = 0; i < m; ++i) EXPECT_EQ(d[static_cast<std::size_t>(i)], 0.0);
      const RowMatrix raw = unfactored(C, h, m, n);
      const std::vector<double> x0 = test::getVariables(*state);
      for (int j = 0; j < n; ++j) {
        std::vector<double> x = x0;
        const double dx = step(x0[static_cast<std::size_t>(j)]);
        x[static_cast<std::size_t>(j)] = x0[static_cast<std::size_t>(j)] + dx;
        test::setVariables(*state, x);
        const double hu = heldTotal(*state), ou = oxygenGap(*state);
        x[static_cast<std::size_t>(j)] = x0[static_cast<std::size_t>(j)] - dx;
        test::setVariables(*state, x);
        const double hd = heldTotal(*state), od = oxygenGap(*state);
        test::setVariables(*state, x0);
        const double held = (hu - hd) / (2.0 * dx), oxy = (ou - od) / (2.0 * dx);
        const double rHeld = 50.0 * DBL_EPSILON * std::fmax(std::fabs(hu), std::fabs(hd)) / dx;
        const double rOxy = 50.0 * DBL_EPSILON * std::fmax(std::fabs(ou), std::fabs(od)) / dx;
        // The held function takes the last row and oxygen the one before it; the comparison relies
        // on that order.
        EXPECT_TRUE(test::closeRel(raw[m - 1][j], held, 1e-6, rHeld))
            << systemName(sys) << " " << modeName(mode) << " held row, column " << j << ": " << raw[m - 1][j] << " vs " << held;
        EXPECT_TRUE(test::closeRel(raw[m - 2][j], oxy, 1e-6, rOxy))
            << systemName(sys) << " " << modeName(mode) << " oxygen row, column " << j << ": " << raw[m - 2][j] << " vs " << oxy;
      }
    }
}

TEST_F(EngineConstraints, ProjectedModelIsInvariantToStepsWithinTheConstraints) {
  build(LIQUID_SOLUTION, NONE);
  int m = 0, n = 0;
  RowMatrix C, E, B, Efull, Bfull, none;
  std::vector<double> h, d, y, h0, d0, y0;
  ASSERT_EQ(getEqualityConstraints(&m, &n, &C, &h, &d, &y), 1);
  // The reference model is taken with no constraints; the next call projects with the factors in C
  // and h and the fixed part y.
  getProjGradientAndHessian(0, n, &Efull, &Bfull, &none, &h0, d0, y0);
  EXPECT_EQ(getProjGradientAndHessian(m, n, &E, &B, &C, &h, d, y), 1);
  ASSERT_LT(m, n);
  // x(z) = Q [y; z] meets the constraints for every z; the reduced model must
  // change along z exactly as the full model does.
  auto point = [&](const std::vector<double>& z) {
    RowMatrix col(n, 1);
    for (int i = 0; i < m; ++i) col[i][0] = y[static_cast<std::size_t>(i)];
    for (int i = m; i < n; ++i) col[i][0] = z[static_cast<std::size_t>(i - m)];
    for (int i = m - 1; i >= 0; --i)
      householderRowCol(2, i, i + 1, n - 1, C.ptrs(), i, &h[static_cast<std::size_t>(i)], col.ptrs(), 0, 0);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = col[i][0];
    return x;
  };
  auto full = [&](const std::vector<double>& x) {
    double q = 0.0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) q += 0.5 * x[static_cast<std::size_t>(i)] * Efull[i][j] * x[static_cast<std::size_t>(j)];
      q -= Bfull[i][0] * x[static_cast<std::size_t>(i)];
    }
    return q;
  };
  // Reads only the block beyond the m fixed coordinates. The coupling of z to y must already be
  // folded into B, otherwise the change along z would differ from that of the full model.
  auto reduced = [&](const std::vector<double>& z) {
    double q = 0.0;
    for (int i = 0; i < n - m; ++i) {
      for (int j = 0; j < n - m; ++j) q += 0.5 * z[static_cast<std::size_t>(i)] * E[m + i][m + j] * z[static_cast<std::size_t>(j)];
      q -= B[m + i][0] * z[static_cast<std::size_t>(i)];
    }
    return q;
  };
  std::vector<double> z0(static_cast<std::size_t>(n - m), 0.0);
  // With z = 0 this is the particular solution Q [y; 0]. Only changes from it are compared, since
  // the reduced model leaves out the constant that depends on y alone.
  const std::vector<double> x0 = point(z0);
  for (int trial = 0; trial < 4; ++trial) {
    std::vector<double> z(static_cast<std::size_t>(n - m));
    // Fixed steps of mixed sign and at most 1e-3, different in each trial, so that a failure can
    // be repeated.
    for (int i = 0; i < n - m; ++i) z[static_cast<std::size_t>(i)] = 1e-3 * std::sin(1.0 + i + 7.0 * trial);
    const std::vector<double> x = point(z);
    // The step stays on the bulk composition.
    const std::vector<double> q = reflect(C, h, m, n, x);
    for (int i = 0; i < m; ++i) {
      double lq = 0.0;
      for (int k = 0; k <= i; ++k) lq += C[i][k] * q[static_cast<std::size_t>(k)];
      EXPECT_NEAR(lq, d[static_cast<std::size_t>(i)], 1e-12 * std::fabs(d[static_cast<std::size_t>(i)]) + 1e-15);
    }
    // Both changes are small differences of larger numbers, hence a floor scaled by the full
    // model's value at x0.
    const double dFull = full(x) - full(x0), dReduced = reduced(z) - reduced(z0);
    EXPECT_TRUE(test::closeRel(dFull, dReduced, 1e-8, 1e-9 * std::fabs(full(x0)))) << dFull << " vs " << dReduced;
  }
}

// A liquid that carries silica only through its silicate components (no
// silica component): the silica row is the sum of halves of the MgO and FeO
// rows and the CaO and Na2O rows, so one of the seven bulk rows adds no
// restriction and is dropped; every step in the remaining null space still
// keeps all seven oxides.
TEST_F(EngineConstraints, DependentBulkRowOfALiquidWithoutItsSilicaComponentIsDropped) {
  test::fillState(state, {{"Mg2SiO4", 0.2}, {"Fe2SiO4", 0.08}, {"CaSiO3", 0.3}, {"Na2SiO3", 0.02}, {"Al2O3", 0.06}, {"TiO2", 0.01}},
                  {{test::rowOf("fayalite", ROW_PHASE), 0.05}});
  int m = 0, n = 0;
  RowMatrix C;
  std::vector<double> h, d, y;
  ASSERT_EQ(getEqualityConstraints(&m, &n, &C, &h, &d, &y), 1);
  // Six liquid components and fayalite. Silica is 0.2 + 0.08 + 0.3 + 0.02 + 0.05 = 0.65, which
  // equals half of MgO 0.4 and FeO 0.26 plus CaO 0.3 and Na2O 0.02, so the dependent row is also
  // consistent.
  EXPECT_EQ(n, 7);
  EXPECT_EQ(m, 6);  // seven oxides, one dependent
  EXPECT_EQ(C.rows(), m);
  const std::vector<double> bulk = state->bulkComp;
  for (double dz : {1e-3, -2e-3}) {
    RowMatrix col(n, 1);
    for (int i = 0; i < m; ++i) col[i][0] = y[static_cast<std::size_t>(i)];
    // Seven variables less six rows leave one free direction, so a single coordinate spans the
    // null space; both signs are tried.
    col[m][0] = dz;
    for (int i = m - 1; i >= 0; --i)
      householderRowCol(2, i, i + 1, n - 1, C.ptrs(), i, &h[static_cast<std::size_t>(i)], col.ptrs(), 0, 0);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = col[i][0];
    test::setVariables(*state, x);
    const std::vector<double> ox = test::phaseOxides(*state);
    for (int o = 0; o < nc; ++o)
      EXPECT_NEAR(ox[static_cast<std::size_t>(o)], bulk[static_cast<std::size_t>(o)], 1e-13) << bulkSystem[o].label << " " << dz;
  }
}

TEST_F(EngineConstraints, UnimposableSetUpsEndWithAStatusNotAnExit) {
  int m = 0, n = 0;
  RowMatrix C;
  std::vector<double> h, d, y;
  const int quartz = test::rowOf("quartz"), tridymite = test::rowOf("tridymite");

  // Two oxides, one variable: more rows than columns.
  test::fillState(state, {}, {{quartz, 0.5}});
  state->bulkComp[static_cast<std::size_t>(test::oxideOf("MgO"))] = 0.1;
  zarvoStatus = STATUS_RUN_OK;
  EXPECT_EQ(getEqualityConstraints(&m, &n, &C, &h, &d, &y), 0);
  EXPECT_EQ(zarvoStatus, STATUS_RANK_DEFICIENT);

  // As many rows as columns, but the MgO row is empty: dependent rows.
  test::fillState(state, {}, {{quartz, 0.5}, {tridymite, 0.2}});
  // Both phases are pure silica, so the rows are [1 1] and [0 0]. Unlike the redundant silica row
  // of the test above, the empty row demands 0.1 of MgO that no variable can supply, so it cannot
  // simply be dropped.
  state->bulkComp[static_cast<std::size_t>(test::oxideOf("MgO"))] = 0.1;
  // The status outlives each call, so it is reset to show that this call set it.
  zarvoStatus = STATUS_RUN_OK;
  EXPECT_EQ(getEqualityConstraints(&m, &n, &C, &h, &d, &y), 0);
  EXPECT_EQ(zarvoStatus, STATUS_RANK_DEFICIENT);

  // A buffer on a system without ferric iron cannot be imposed.
  test::fillState(state, {{"SiO2", 0.6}, {"Mg2SiO4", 0.2}, {"CaSiO3", 0.1}}, {});
  state->fo2Path = FO2_NNO;
  zarvoStatus = STATUS_RUN_OK;
  EXPECT_EQ(getEqualityConstraints(&m, &n, &C, &h, &d, &y), 0);
  EXPECT_EQ(zarvoStatus, STATUS_QUAD_ITER);

  // Two held functions at once.
  build(LIQUID, NONE);
  // The build just above also clears the buffer left by the previous case, so the two held
  // functions are the only conflict.
  state->isenthalpic = 1, state->refEnthalpy = 1.0;
  state->isochoric = 1, state->refVolume = 1.0;
  zarvoStatus = STATUS_RUN_OK;
  EXPECT_EQ(getEqualityConstraints(&m, &n, &C, &h, &d, &y), 0);
  EXPECT_EQ(zarvoStatus, STATUS_QUAD_ITER);
  // Leaves no failure status behind for tests that run later in the same process.
  zarvoStatus = STATUS_RUN_OK;
}

}  // namespace
}  // namespace orv
