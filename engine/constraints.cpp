#include "engine/constraints.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/numerical.h"
#include "engine/extensive_transforms.h"
#include "engine/phase_access.h"
#include "engine/subsolidus_oxygen.h"
#include "liquid/liquid.h"
#include "thermo/oxygen_buffers.h"

namespace orv {

namespace {

// Dependent rows: a diagonal element this small against its row is zero.
constexpr double kRankTolerance = 1e-10;
// A dropped row's right-hand side must follow from the kept ones to this
// relative accuracy, or the bulk composition is not met by any amounts.
constexpr double kConsistencyTolerance = 1e-9;

int refuse(int status) {
  zarvoStatus = status;
  return 0;
}

// Gradient of the held function of one phase over its components, and its
// T (or P) derivative, into out[na] and *tp.
void thermalTerms(const ConstraintMode& mode, PhaseMixing& pm, const double* m, double t, double p, double* out,
                  double* tp) {
  const int na = pm.na(), nr = pm.nr();
  double n = 0.0;
  for (int i = 0; i < na; ++i) n += m[i];
  pm.convert(m, t, p, true, false);  // the gradient needs dr/dm only
  std::vector<double> dx(static_cast<std::size_t>(nr) + 1), ds(static_cast<std::size_t>(nr) + 1);
  double x = 0.0, cp = 0.0, sumCp = 0.0;
  if (mode.hHeld) {
    pm.gmix(2, t, p, nullptr, dx.data(), nullptr, nullptr);
    pm.smix(2, t, p, nullptr, ds.data(), nullptr);
    for (int k = 0; k < nr; ++k) dx[static_cast<std::size_t>(k)] += t * ds[static_cast<std::size_t>(k)];
    pm.hmix(t, p, &x);
    pm.cpmix(1, t, p, &cp, nullptr, nullptr);
  } else if (mode.sHeld) {
    pm.smix(3, t, p, &x, dx.data(), nullptr);
    pm.cpmix(1, t, p, &cp, nullptr, nullptr);
  } else {
    double dvdp = 0.0;
    pm.vmix(0x13, t, p, &x, dx.data(), nullptr, nullptr, &dvdp, nullptr, nullptr, nullptr, nullptr, nullptr);
    cp = dvdp;
  }
  intenToExtenGradient(x, n, dx.data(), nr, out, na, pm.drdm.ptrs());
  for (int i = 0; i < na; ++i) {
    const ThermoData& z = pm.standard(i);
    out[i] += mode.hHeld ? z.h : mode.sHeld ? z.s : z.v;
    sumCp += m[i] * (mode.vHeld && !mode.tFree ? z.dvdp : z.cp);
  }
  *tp = n * cp + sumCp;
  if (mode.sHeld && !mode.hHeld) *tp /= t;
}

}  // namespace

int getEqualityConstraints(int* conRows, int* conCols, RowMatrix* cMatrix, std::vector<double>* hVector,
                           std::vector<double>* dVector, std::vector<double>* yVector) {
  TovrinState& st = *tovrinState;
  const ConstraintMode mode = constraintMode(st);
  const double t = st.T, p = st.P;

  if (mode.open && constraints == nullptr) constraints = allocConstraintsPointer();
  // The iron indices belong to the oxide table, not to the record: the record
  // may come from the line search of a closed run, which never looked them up.
  const RedoxOxides iron = mode.oxygen ? redoxOxides() : RedoxOxides{};
  const int indFeO = iron.feo, indFe2O3 = iron.fe2o3;
  if (mode.oxygen && (indFe2O3 == -1 || indFeO == -1)) {
    std::printf("FATAL ERROR getEqualityConstraints() (equality_constraints).\n");
    std::printf("  Cannot determine array index for Fe2O3 or FeO.\n");
    std::printf("  Oxygen buffering constraints cannot be imposed.\n");
    return refuse(STATUS_QUAD_ITER);
  }
  if (mode.oxygen && (st.bulkComp[static_cast<std::size_t>(indFeO)] == 0.0 ||
                      st.bulkComp[static_cast<std::size_t>(indFe2O3)] == 0.0)) {
    std::printf("...Oxygen buffering constraints cannot be imposed without FeO and Fe2O3 in the system.\n");
    return refuse(STATUS_QUAD_ITER);
  }
  if (static_cast<int>(mode.hHeld) + static_cast<int>(mode.sHeld) + static_cast<int>(mode.vHeld) > 1) {
    std::printf("...Only one of enthalpy, entropy and volume can be held at a time.\n");
    return refuse(STATUS_QUAD_ITER);
  }

  const bool liquidPresent = st.liquidMass != 0.0;
  const std::vector<EngineVariable> vars = engineVariables(st);
  const int nPhase = static_cast<int>(vars.size());
  const int n = nPhase + ((mode.tFree || mode.pFree) ? 1 : 0);
  const int tp = nPhase;  // the T or P column

  // A row for every oxide of the bulk. An oxide the bulk lacks can still be
  // held by end members that hold it only in pairs that cancel (the ferric
  // pyroxenes of a bulk without Fe2O3, which carry its Ca-Tschermak
  // component): each phase that holds such pairs gets a row of its own, so
  // that none makes the oxide from nothing, nor holds it at another's expense.
  auto stoichOf = [&](const EngineVariable& v) -> const std::vector<double>& {
    return v.kind == EngineVariable::LIQUID_COMPONENT ? liquid[v.component].oxStoich : solids[v.row].oxStoich;
  };
  auto groupOf = [&](const EngineVariable& v) {
    return v.kind == EngineVariable::LIQUID_COMPONENT ? -1 - v.liquid : v.phaseRow * 1024 + v.instance;
  };
  struct BulkRow {
    int oxide;
    bool whole;  // the whole system, or only the variables of `group`
    int group;
  };
  std::vector<BulkRow> bulkRows;
  for (int o = 0; o < nc; ++o) {
    if (st.bulkComp[static_cast<std::size_t>(o)] != 0.0) {
      bulkRows.push_back({o, true, 0});
      continue;
    }
    std::vector<int> groups;
    for (const EngineVariable& v : vars)
      if (stoichOf(v)[static_cast<std::size_t>(o)] != 0.0 && std::find(groups.begin(), groups.end(), groupOf(v)) == groups.end())
        groups.push_back(groupOf(v));
    for (int g : groups) bulkRows.push_back({o, false, g});
  }
  int m = static_cast<int>(bulkRows.size());
  if (mode.oxygen) m += (liquidPresent ? st.nLiquids : 1) - 1;  // iron rows merged
  if (mode.hHeld || mode.sHeld || mode.vHeld) m += 1;

  *conRows = m;
  *conCols = n;
  cMatrix->resize(m, n);
  hVector->assign(static_cast<std::size_t>(m) + 1, 0.0);
  dVector->assign(static_cast<std::size_t>(m) + 1, 0.0);
  yVector->assign(static_cast<std::size_t>(m) + 1, 0.0);
  RowMatrix& C = *cMatrix;
  std::vector<double>& d = *dVector;

  // Bulk rows.
  int row = 0, ironRow = -1;
  for (const BulkRow& b : bulkRows) {
    const int o = b.oxide;
    double* r = C[row];
    for (int c = 0; c < nPhase; ++c) {
      const EngineVariable& v = vars[static_cast<std::size_t>(c)];
      r[c] = b.whole || groupOf(v) == b.group ? stoichOf(v)[static_cast<std::size_t>(o)] : 0.0;
    }
    d[static_cast<std::size_t>(row)] = mode.open ? 0.0 : st.bulkComp[static_cast<std::size_t>(o)];
    if (mode.oxygen && (o == indFeO || o == indFe2O3)) {
      if (o == indFe2O3)
        for (int c = 0; c < n; ++c) r[c] *= 2.0;
      if (ironRow < 0) {
        ironRow = row;
      } else {
        for (int c = 0; c < n; ++c) {
          C[ironRow][c] += r[c];
          r[c] = 0.0;
        }
        continue;  // the row is reused by the next oxide
      }
    }
    ++row;
  }

  const int bulkCount = row;

  // Oxygen rows: the oxygen potential of each liquid (or of the solids) moves with the buffer's.
  if (mode.oxygen) {
    const double L = st.log10fO2;
    auto thermalEntries = [&](double* r, double dmudt, double dmudp) {
      if (mode.tFree)
        r[tp] = dmudt - kGasConstant * kLn10 * L - kGasConstant * t * kLn10 * getdlog10fo2dt(st.fo2Path, t, p);
      if (mode.pFree) r[tp] = dmudp - kGasConstant * t * kLn10 * getdlog10fo2dp(st.fo2Path, t, p);
    };
    if (liquidPresent) {
      int col = 0;
      for (int l = 0; l < st.nLiquids; ++l, ++row) {
        double* r = C[row];
        std::vector<double> dmudm(static_cast<std::size_t>(nlc));
        double dmudt = 0.0, dmudp = 0.0;
        const double* ml = st.liquidComp[l].data();
        muO2Liq(2, t, p, ml, nullptr, dmudm.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr);
        if (mode.tFree)
          muO2Liq(4, t, p, ml, nullptr, nullptr, &dmudt, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (mode.pFree)
          muO2Liq(8, t, p, ml, nullptr, nullptr, nullptr, &dmudp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        for (int i = 0; i < nlc; ++i)
          if (ml[i] != 0.0) r[col++] = dmudm[static_cast<std::size_t>(i)];
        thermalEntries(r, dmudt, dmudp);
      }
    } else {
      double* r = C[row];
      std::vector<double> dmudm(static_cast<std::size_t>(nPhase) + 1, 0.0);
      double dmudt = 0.0, dmudp = 0.0;
      subsolidusmuO2(2, nullptr, dmudm.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (mode.tFree)
        subsolidusmuO2(4, nullptr, nullptr, &dmudt, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (mode.pFree)
        subsolidusmuO2(8, nullptr, nullptr, nullptr, &dmudp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      for (int c = 0; c < nPhase; ++c) r[c] = dmudm[static_cast<std::size_t>(c)];
      thermalEntries(r, dmudt, dmudp);
      ++row;
    }
  }

  // The held function's gradient.
  if (mode.hHeld || mode.sHeld || mode.vHeld) {
    double* r = C[row];
    double tpEntry = 0.0;
    int col = 0;
    if (liquidPresent) {
      PhaseMixing pm(-1);
      std::vector<double> out(static_cast<std::size_t>(nlc));
      for (int l = 0; l < st.nLiquids; ++l) {
        const double* ml = st.liquidComp[l].data();
        double e = 0.0;
        thermalTerms(mode, pm, ml, t, p, out.data(), &e);
        tpEntry += e;
        for (int i = 0; i < nlc; ++i)
          if (ml[i] != 0.0) r[col++] = out[static_cast<std::size_t>(i)];
      }
    }
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] <= 0) continue;
      if (solids[k].na == 1) {
        const ThermoData& z = solids[k].current;
        const double N = st.solidComp[k][0];
        if (mode.hHeld) {
          r[col++] = z.h;
          tpEntry += N * z.cp;
        } else if (mode.sHeld) {
          r[col++] = z.s;
          tpEntry += N * z.cp / t;
        } else {
          r[col++] = z.v;
          tpEntry += N * z.dvdp;
        }
        continue;
      }
      PhaseMixing pm(k);
      std::vector<double> out(static_cast<std::size_t>(solids[k].na)), ms(static_cast<std::size_t>(solids[k].na));
      for (int inst = 0; inst < st.nSolidInstances[k]; ++inst) {
        for (int e = 0; e < solids[k].na; ++e) ms[static_cast<std::size_t>(e)] = st.solidComp[k + 1 + e][inst];
        double e = 0.0;
        thermalTerms(mode, pm, ms.data(), t, p, out.data(), &e);
        tpEntry += e;
        for (int j = 0; j < solids[k].na; ++j)
          if (ms[static_cast<std::size_t>(j)] != 0.0) r[col++] = out[static_cast<std::size_t>(j)];
      }
    }
    r[tp] = tpEntry;
    ++row;
  }

  // Row-wise Householder factorisation. A row that the reflections of the
  // rows kept before it reduce to nothing is dependent on them: a bulk row of
  // that kind (an oxide the liquid carries only through other components, as
  // silica without the silica component) is dropped when its right-hand side
  // agrees, as it adds no restriction; a dependent buffer or held-function row
  // cannot be imposed.
  std::vector<double>& h = *hVector;
  std::vector<double>& y = *yVector;
  int k = 0;
  for (int i = 0; i < m; ++i) {
    double norm = 0.0, rest = 0.0;
    for (int c = 0; c < n; ++c) norm += C[i][c] * C[i][c];
    for (int c = k; c < n; ++c) rest += C[i][c] * C[i][c];
    const double di = d[static_cast<std::size_t>(i)];
    if (!(std::sqrt(rest) > kRankTolerance * std::sqrt(norm))) {
      double s = di, scale = std::fabs(di);
      for (int j = 0; j < k; ++j) {
        s -= C[i][j] * y[static_cast<std::size_t>(j)];
        scale += std::fabs(C[i][j] * y[static_cast<std::size_t>(j)]);
      }
      if (i >= bulkCount || std::fabs(s) > kConsistencyTolerance * std::max(scale, DBL_MIN)) {
        std::printf("...Equality constraints are linearly dependent.\n");
        return refuse(STATUS_RANK_DEFICIENT);
      }
      continue;
    }
    if (i != k) C.swapRows(i, k);
    householderRowRow(1, k, k + 1, n - 1, C.ptrs(), k, &h[static_cast<std::size_t>(k)], C.ptrs(), i + 1, m - 1);
    double s = di;
    for (int j = 0; j < k; ++j) s -= C[k][j] * y[static_cast<std::size_t>(j)];
    y[static_cast<std::size_t>(k)] = s / C[k][k];
    d[static_cast<std::size_t>(k)] = di;
    ++k;
  }
  if (k < m) {
    C.truncate(k);
    for (int i = k; i <= m; ++i) h[static_cast<std::size_t>(i)] = d[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i)] = 0.0;
    *conRows = k;
  }
  return 1;
}

const char* equality_constraints_ver() { return "equality_constraints 2.3.1"; }

}  // namespace orv
