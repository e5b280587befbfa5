#include "engine/bulk_update.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/state.h"
#include "engine/engine_state.h"
#include "engine/property_totals.h"
#include "liquid/liquid.h"

namespace orv {

void updateBulkADB() {
  TovrinState& st = *tovrinState;
  std::vector<double> ox(static_cast<std::size_t>(nc), 0.0), one(static_cast<std::size_t>(nc));
  const bool liquidPresent = st.liquidMass != 0.0;
  if (liquidPresent)
    for (int l = 0; l < st.nLiquids; ++l) {
      liquidOxides(st.liquidComp[l].data(), one.data());
      for (int o = 0; o < nc; ++o) ox[static_cast<std::size_t>(o)] += one[static_cast<std::size_t>(o)];
    }
  if (st.fo2Path == FO2_NONE) {
    st.log10fO2 = liquidPresent ? liquidsLog10fO2(st) : solidsLog10fO2();
  }
  double mass = 0.0;
  for (int o = 0; o < nc; ++o) mass += ox[static_cast<std::size_t>(o)] * bulkSystem[o].mw;
  st.liquidMass = mass;
  st.bulkMass.resize(static_cast<std::size_t>(nc));
  for (int o = 0; o < nc; ++o)
    st.bulkMass[static_cast<std::size_t>(o)] = st.bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].mw;
}

namespace {
// Of the system's moles of oxides: a tenth of the bulk guard's floor.
constexpr double kSystemRounding = 1e-16;
}  // namespace

int addOrDropLiquid(const double* src) {
  TovrinState& st = *tovrinState;
  struct Var {
    int row, phaseRow;
  };
  std::vector<Var> vars;
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] == 0) continue;
    if (solids[k].na == 1)
      vars.push_back({k, k});
    else
      for (int e = 0; e < solids[k].na; ++e) vars.push_back({k + 1 + e, k});
  }
  const int N = static_cast<int>(vars.size());
  if (N == 0) return 0;

  std::vector<double> M(static_cast<std::size_t>(nc) * N), b(src, src + nc), a(static_cast<std::size_t>(N));
  for (int j = 0; j < N; ++j) {
    a[static_cast<std::size_t>(j)] = st.solidComp[vars[static_cast<std::size_t>(j)].row][0];
    for (int o = 0; o < nc; ++o)
      M[static_cast<std::size_t>(o) * N + j] =
          solids[vars[static_cast<std::size_t>(j)].row].oxStoich[static_cast<std::size_t>(o)] *
          a[static_cast<std::size_t>(j)];
  }
  // Rounding of the system's amounts: a trace of liquid carries that of
  // the whole system (off its join by 1e-17 mol in 1 mol).
  double system = 0.0;
  for (int o = 0; o < nc; ++o) system += std::fabs(st.bulkComp[static_cast<std::size_t>(o)]);
  bool exact = false;
  std::vector<double> x = exactLeastSquares(M, nc, N, b, 1e-8, kSystemRounding * system, &exact);

  // The solids must give up exactly src, oxide by oxide, or material would be lost.
  if (!exact) return 0;

  // Refusal restores the amounts exactly, not by subtracting the change again.
  std::vector<double> before(static_cast<std::size_t>(npc));
  for (int k = 0; k < npc; ++k) before[static_cast<std::size_t>(k)] = st.solidComp[k][0];
  for (int j = 0; j < N; ++j) {
    const Var& v = vars[static_cast<std::size_t>(j)];
    const double d = a[static_cast<std::size_t>(j)] * x[static_cast<std::size_t>(j)];
    st.solidComp[v.row][0] -= d;
    if (v.row != v.phaseRow) st.solidComp[v.phaseRow][0] -= d;
  }
  bool refused = false;
  for (int k = 0; k < npc && !refused; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] == 0) continue;
    if (st.solidComp[k][0] <= 0.0) refused = true;
    if (!refused && solids[k].na > 1) {
      std::vector<double> m(static_cast<std::size_t>(solids[k].na));
      for (int e = 0; e < solids[k].na; ++e) m[static_cast<std::size_t>(e)] = st.solidComp[k + 1 + e][0];
      if (!solids[k].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, m.data())) refused = true;
    }
  }
  if (!refused) return 1;
  for (int k = 0; k < npc; ++k) st.solidComp[k][0] = before[static_cast<std::size_t>(k)];
  return 0;
}

bool keepLiquidsInTheirSpace(std::string* lack) {
  // Single precision holds 7 digits; a bulk on a join (an orthosilicate, say)
  // read from a file then lies a few 1e-8 of its moles outside the space.
  constexpr double kRounding = 1e-6;
  TovrinState& st = *tovrinState;
  if (st.liquidMass == 0.0) return true;
  // A liquid model whose components may be negative (a carbonated liquid
  // with less than no silica component) holds whatever composition it
  // admits: refused for its sign, a fractionating path's next step, from a
  // liquid its last step reached, would not start.
  if (!liquidRefusesNegativeMoles()) {
    for (int l = 0; l < st.nLiquids; ++l) {
      if (testLiq(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, st.liquidComp[l].data())) continue;
      if (lack) {
        int j = 0;
        for (int i = 1; i < nlc; ++i)
          if (st.liquidComp[l][i] < st.liquidComp[l][j]) j = i;
        char text[160];
        if (st.liquidComp[l][j] < 0.0)
          std::snprintf(text, sizeof text, "%.6g mol of %s", st.liquidComp[l][j], liquid[j].label);
        else
          std::snprintf(text, sizeof text, "a composition its model admits");
        *lack = text;
      }
      return false;
    }
    return true;
  }
  for (int l = 0; l < st.nLiquids; ++l) {
    double total = 0.0;
    for (int j = 0; j < nlc; ++j) total += std::fabs(st.liquidComp[l][j]);
    for (int j = 0; j < nlc; ++j) {
      const double m = st.liquidComp[l][j];
      if (!(m < 0.0) || m >= -kRounding * total) continue;
      if (lack) {
        char text[160];
        std::snprintf(text, sizeof text, "%.6g mol of %s", m, liquid[j].label);
        *lack = text;
      }
      return false;
    }
  }
  for (int l = 0; l < st.nLiquids; ++l)
    for (int j = 0; j < nlc; ++j) {
      const double m = st.liquidComp[l][j];
      if (!(m < 0.0)) continue;
      std::printf("...The bulk composition lies %.3g mol of %s outside the liquid's by rounding: moved onto it.\n", -m,
                  liquid[j].label);
      for (int o = 0; o < nc; ++o) st.bulkComp[static_cast<std::size_t>(o)] -= m * liquid[j].oxStoich[static_cast<std::size_t>(o)];
      if (st.oxygenMoles != 0.0) st.oxygenMoles -= m * oxygen.o2PerLiquid[static_cast<std::size_t>(j)];
      st.liquidComp[l][j] = 0.0;
    }
  return true;
}

}  // namespace orv
