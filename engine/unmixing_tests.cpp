#include "engine/unmixing_tests.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/numerical.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/saturation_state.h"
#include "liquid/liquid.h"

namespace orv {

const char* check_coexisting_liquids_ver() { return "check_coexisting_liquids 1.0"; }
const char* check_coexisting_solids_ver() { return "check_coexisting_solids 1.0"; }

namespace {

constexpr double kTiny = 10.0 * DBL_EPSILON;
constexpr double kTol = 1.4901161193847656e-8;  // 2^-26
constexpr double kTrace = 1e-5;
constexpr double kTraceFloor = 10.0 * DBL_EPSILON;

// Work storage of the tangent-plane search, shared by the objective and its gradient.
struct Tangent {
  int index = -1;  // solid row under test; -1 for a liquid
  int na = 0, nr = 0;
  double t = 0, p = 0;
  bool buffered = false;
  double logfo2 = 0;
  double gRef = 0;
  int ne = 0, nz = 0;
  bool hasNull = false;
  std::vector<double> bRef, dgRef, hVec, yVec, tVec, dg;
  // The gradient of gmix at tVec, found with its value by the last objective
  // evaluation: the minimiser asks for it at that point.
  bool dgReady = false;
  // A buffered liquid's trial composition: mole fractions, oxides, moles.
  std::vector<double> xLiq, oxLiq, mLiq;
  // One search's start (amounts), its point (r, then A) and mole fractions.
  std::vector<double> mStart, bSearch, xSearch;
  std::vector<int> nullComp;
  // A non-zero entry of a sparse vector.
  struct Entry {
    int at;
    double value;
  };
  // The non-zero stoichiometries of the buffered liquid's conversions, in
  // the order of the full sums: oxides of each liquid component, and the
  // oxides in each liquid component (zero terms add nothing to a sum); those
  // of component k from start[k] to start[k + 1].
  std::vector<Entry> oxidesOfComponent, oxidesInComponent;
  std::vector<int> oxidesOfStart, oxidesInStart;
  RowMatrix dxdr, gHess;
  void size(int maxNa) {
    if (static_cast<int>(bRef.size()) >= maxNa + 1) return;
    for (auto* v : {&bRef, &dgRef, &hVec, &yVec, &tVec, &dg, &mStart, &bSearch, &xSearch})
      v->assign(static_cast<std::size_t>(maxNa) + 1, 0.0);
    nullComp.assign(static_cast<std::size_t>(maxNa) + 1, 0);
    dxdr.resize(maxNa + 1, maxNa + 1);
    gHess.resize(maxNa + 1, maxNa + 1);
  }
} U;

void mToR(double* m, double* r) {
  if (U.index < 0)
    conLiq(2, 4, U.t, U.p, nullptr, m, r, nullptr, nullptr, nullptr, nullptr);
  else
    solids[U.index].ops.con(2, 4, U.t, U.p, nullptr, m, r, nullptr, nullptr, nullptr, nullptr, nullptr);
}
void rToX(double* r, double* x) {
  if (U.index < 0)
    conLiq(4, 8, U.t, U.p, nullptr, nullptr, r, x, nullptr, nullptr, nullptr);
  else
    solids[U.index].ops.con(4, 8, U.t, U.p, nullptr, nullptr, r, x, nullptr, nullptr, nullptr, nullptr);
}
void gmixAt(int mask, double* r, double* g, double* dgdr, double** d2) {
  if (U.index < 0)
    gmixLiq(mask, U.t, U.p, r, g, dgdr, d2, nullptr);
  else
    solids[U.index].ops.gmix(mask, U.t, U.p, r, g, dgdr, d2, nullptr);
}

void transform(double* v, bool forward) {
  const int nr = U.nr;
  for (int s = 0; s < U.ne; ++s) {
    const int i = forward ? s : U.ne - 1 - s;
    householderApply(i, i + 1, nr - 1, U.dxdr[i], U.hVec[static_cast<std::size_t>(i)], v);
  }
}

void zeroTiny(double* v) {
  const int nr = U.nr;
  for (int k = 0; k < nr; ++k) v[k] = std::fabs(v[k]) < kTiny ? 0.0 : v[k];
}

double fminfn(int, double* z, int* notcomp) {
  double* tv = U.tVec.data();
  U.dgReady = false;
  if (U.hasNull) {
    for (int k = 0; k < U.ne; ++k) tv[k] = U.yVec[static_cast<std::size_t>(k)];
    for (int k = 0; k < U.nz; ++k) tv[U.ne + k] = z[k];
    transform(tv, false);
    zeroTiny(tv);
  } else {
    for (int k = 0; k < U.nr; ++k) tv[k] = z[k];
  }
  if (U.index >= 0) {
    if (!solids[U.index].ops.test(16, U.t, U.p, 0, 0, nullptr, nullptr, tv, nullptr)) {
      *notcomp = 1;
      return 0.0;
    }
  } else if (!U.buffered) {
    if (!testLiq(16, U.t, U.p, 0, 0, nullptr, nullptr, tv, nullptr)) {
      *notcomp = 1;
      return 0.0;
    }
  } else {
    std::vector<double>&x = U.xLiq, &ox = U.oxLiq, &m = U.mLiq;
    x.assign(static_cast<std::size_t>(nlc), 0.0);
    ox.assign(static_cast<std::size_t>(nc), 0.0);
    m.resize(static_cast<std::size_t>(nlc));
    rToX(tv, x.data());
    double* oxides = ox.data();
    const Tangent::Entry* of = U.oxidesOfComponent.data();
    const int* ofStart = U.oxidesOfStart.data();
    for (int i = 0; i < nlc; ++i) {
      const double xi = x[static_cast<std::size_t>(i)];
      for (const Tangent::Entry *e = of + ofStart[i], *end = of + ofStart[i + 1]; e != end; ++e)
        oxides[e->at] += xi * e->value;
    }
    double lf = U.logfo2;
    conLiq(1 | 64, 1, U.t, U.p, oxides, nullptr, nullptr, nullptr, nullptr, nullptr, &lf);
    const Tangent::Entry* in = U.oxidesInComponent.data();
    const int* inStart = U.oxidesInStart.data();
    for (int k = 0; k < nlc; ++k) {
      double sum = 0.0;
      for (const Tangent::Entry *e = in + inStart[k], *end = in + inStart[k + 1]; e != end; ++e)
        sum += oxides[e->at] * e->value;
      m[static_cast<std::size_t>(k)] = sum;
    }
    if (!testLiq(32, U.t, U.p, 0, 0, nullptr, nullptr, nullptr, m.data())) {
      *notcomp = 1;
      return 0.0;
    }
    conLiq(2, 4, U.t, U.p, nullptr, m.data(), tv, nullptr, nullptr, nullptr, nullptr);
  }
  double g = 0.0;
  gmixAt(1 | 2, tv, &g, U.dg.data(), nullptr);
  U.dgReady = true;
  if (!std::isfinite(g)) {
    *notcomp = 1;
    return 0.0;
  }
  *notcomp = 0;
  double f = g - U.gRef;
  for (int k = 0; k < U.nr; ++k) f -= (tv[k] - U.bRef[static_cast<std::size_t>(k)]) * U.dgRef[static_cast<std::size_t>(k)];
  return f;
}

void fmingr(int, double*, double* g) {
  if (!U.dgReady) gmixAt(2, U.tVec.data(), nullptr, U.dg.data(), nullptr);
  U.dgReady = false;
  for (int k = 0; k < U.nr; ++k) U.dg[static_cast<std::size_t>(k)] -= U.dgRef[static_cast<std::size_t>(k)];
  if (U.hasNull) transform(U.dg.data(), true);
  for (int k = 0; k < U.nz; ++k) g[k] = U.dg[static_cast<std::size_t>(U.ne + k)];
}

// Two compositions closer than this in every mole fraction are one phase: a
// tangent-plane minimum that lands on a phase already present (where a split
// that converged leaves a residual distance of a millijoule or so) adds no new one.
constexpr double kSameComposition = 1e-3;

bool sameComposition(const std::vector<double>& a, const std::vector<double>& b) {
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k)
    if (!(std::fabs(a[k] - b[k]) <= kSameComposition)) return false;
  return true;
}

// Mole fractions of the phase under test (U.index) with amounts `moles`.
std::vector<double> fractionsOf(const double* moles) {
  std::vector<double> m(moles, moles + U.na), r(static_cast<std::size_t>(U.nr) + 1), x(static_cast<std::size_t>(U.na));
  mToR(m.data(), r.data());
  rToX(r.data(), x.data());
  return x;
}

// The tangent plane of the phase whose amounts are `moles` (U.index, na, nr,
// t, p set) as the reference of the search; false when no component is free.
bool setUpPlane(double* moles) {
  const int na = U.na, nr = U.nr;
  mToR(moles, U.bRef.data());
  gmixAt(1 | 2, U.bRef.data(), &U.gRef, U.dgRef.data(), nullptr);
  U.ne = 0;
  for (int k = 0; k < na; ++k) {
    U.nullComp[static_cast<std::size_t>(k)] = moles[k] == 0.0 ? 1 : 0;
    U.ne += U.nullComp[static_cast<std::size_t>(k)];
  }
  U.hasNull = U.ne > 0;
  U.nz = nr - U.ne;
  if (U.nz <= 0) return false;
  if (U.hasNull) {
    RowMatrix full(na, nr);
    if (U.index < 0) {
      for (int i = 0; i < na; ++i)
        for (int k = 0; k < nr; ++k) full[i][k] = i == 0 ? -1.0 : (k == i - 1 ? 1.0 : 0.0);
    } else {
      solids[U.index].ops.con(4, 64, U.t, U.p, nullptr, nullptr, U.bRef.data(), nullptr, nullptr, nullptr, full.ptrs(), nullptr);
    }
    int c = 0;
    for (int k = 0; k < na; ++k)
      if (U.nullComp[static_cast<std::size_t>(k)]) {
        for (int l = 0; l < nr; ++l) U.dxdr[c][l] = full[k][l];
        ++c;
      }
    for (int m = 0; m < U.ne; ++m)
      householderRowRow(1, m, m + 1, nr - 1, U.dxdr.ptrs(), m, &U.hVec[static_cast<std::size_t>(m)], U.dxdr.ptrs(), m + 1, U.ne - 1);
  }
  return true;
}

// The tangent-plane search from the composition of amounts `start` (U set up
// by setUpPlane). Keeps in xOut the candidate farthest from the reference
// (distance in *bestDistance) that lies below the plane and is not of the
// composition of one of `present`.
void searchFrom(const double* start, const std::vector<std::vector<double>>& present, double* bestDistance,
                std::vector<double>& xOut) {
  const int na = U.na, nr = U.nr;
  const double threshold = -std::fabs(U.gRef) * kTol;
  std::vector<double>&mv = U.mStart, &bv = U.bSearch, &x = U.xSearch;
  std::copy_n(start, na, mv.begin());
  mToR(mv.data(), bv.data());
  if (U.hasNull) {
    transform(bv.data(), true);
    for (int k = 0; k < U.ne; ++k)
      U.yVec[static_cast<std::size_t>(k)] = std::fabs(bv[static_cast<std::size_t>(k)]) < kTiny ? 0.0 : bv[static_cast<std::size_t>(k)];
  }
  double fmin = 0.0;
  U.dgReady = false;
  const int status = vmmin(U.nz, bv.data() + U.ne, &fmin, fminfn, fmingr, kTol);
  if (U.hasNull) {
    for (int k = 0; k < U.ne; ++k) bv[static_cast<std::size_t>(k)] = U.yVec[static_cast<std::size_t>(k)];
    transform(bv.data(), false);
    zeroTiny(bv.data());
  }
  if (status != 0 || !(fmin < threshold)) return;
  double d = 0.0;
  for (int k = 0; k < nr; ++k) d += (bv[static_cast<std::size_t>(k)] - U.bRef[static_cast<std::size_t>(k)]) * (bv[static_cast<std::size_t>(k)] - U.bRef[static_cast<std::size_t>(k)]);
  if (!(d > *bestDistance)) return;
  rToX(bv.data(), x.data());
  bool known = false;
  for (const std::vector<double>& other : present) known = known || sameComposition(x, other);
  if (known) return;
  *bestDistance = d;
  xOut.assign(x.begin(), x.begin() + na);
}

// Tangent-plane search from every free corner of the phase whose amounts are
// `moles` (U.index, na, nr, t, p set). Returns true with the mole fractions
// of the candidate farthest from the reference in xOut; a candidate of the
// composition of one of `present` (mole fractions) does not count.
bool findCandidate(double* moles, const std::vector<std::vector<double>>& present, std::vector<double>& xOut) {
  if (!setUpPlane(moles)) return false;
  const int na = U.na;
  double bestDistance = -1.0;
  std::vector<double> mv(static_cast<std::size_t>(na));
  for (int l = 0; l < na; ++l) {
    if (U.nullComp[static_cast<std::size_t>(l)]) continue;
    for (int k = 0; k < na; ++k) mv[static_cast<std::size_t>(k)] = U.nullComp[static_cast<std::size_t>(k)] ? 0.0 : 1.0;
    mv[static_cast<std::size_t>(l)] = (na - U.ne) * 10.0;
    searchFrom(mv.data(), present, &bestDistance, xOut);
  }
  return bestDistance >= 0.0;
}

// Sizes the work storage and takes T and P from the state; false when they are unusable.
bool takeConditions(const TovrinState& st) {
  U.size(std::max(nlc, largestNa()));
  U.t = st.T;
  U.p = st.P;
  return U.t > 0.0 && !(U.p < 0.0);
}

// The solution phase under test: a solid row, or the liquid for -1.
void selectPhase(int row) {
  U.index = row;
  U.na = row < 0 ? nlc : solids[row].na;
  U.nr = row < 0 ? nlc - 1 : solids[row].nr;
  if (row >= 0) return;
  // The tables may have changed with the calculation mode since the last test.
  std::vector<Tangent::Entry>&of = U.oxidesOfComponent, &in = U.oxidesInComponent;
  of.clear();
  in.clear();
  U.oxidesOfStart.assign(1, 0);
  U.oxidesInStart.assign(1, 0);
  for (int k = 0; k < nlc; ++k) {
    for (int o = 0; o < nc; ++o) {
      const double stoich = liquid[k].oxStoich[static_cast<std::size_t>(o)];
      const double share = bulkSystem[o].liqStoich[static_cast<std::size_t>(k)];
      if (stoich != 0.0) of.push_back({o, stoich});
      if (share != 0.0) in.push_back({o, share});
    }
    U.oxidesOfStart.push_back(static_cast<int>(of.size()));
    U.oxidesInStart.push_back(static_cast<int>(in.size()));
  }
}

void growInstances(TovrinState& st, int k, int count) {
  for (int row = k; row <= k + solids[k].na; ++row) {
    if (static_cast<int>(st.solidComp[row].size()) < count) st.solidComp[row].resize(static_cast<std::size_t>(count), 0.0);
    if (static_cast<int>(st.solidStep[row].size()) < count) st.solidStep[row].resize(static_cast<std::size_t>(count), 0.0);
  }
}

// A new liquid of mole fractions x, out of liquid i, in a trace amount that
// leaves liquid i admissible; false when no such amount exists.
bool splitLiquid(TovrinState& st, int i, const std::vector<double>& x) {
  std::vector<double> donor(static_cast<std::size_t>(nlc));
  double a = kTrace;
  bool ok = false;
  for (; a >= kTraceFloor; a *= 0.5) {
    for (int k = 0; k < nlc; ++k) donor[static_cast<std::size_t>(k)] = st.liquidComp[i][k] - a * x[static_cast<std::size_t>(k)];
    bool positive = true;
    for (int k = 0; k < nlc; ++k) positive = positive && !(donor[static_cast<std::size_t>(k)] < 0.0);
    if (positive && testLiq(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, donor.data())) {
      ok = true;
      break;
    }
  }
  if (!ok) return false;
  const int n = st.nLiquids;
  st.liquidComp.resize(static_cast<std::size_t>(n) + 1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
  st.liquidStep.resize(static_cast<std::size_t>(n) + 1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
  for (int k = 0; k < nlc; ++k) {
    st.liquidComp[n][k] = a * x[static_cast<std::size_t>(k)];
    st.liquidComp[i][k] = donor[static_cast<std::size_t>(k)];
  }
  st.nLiquids = n + 1;
  return true;
}

}  // namespace

int checkForCoexistingLiquids() {
  TovrinState& st = *tovrinState;
  if (st.liquidMass == 0.0) return 0;
  if (!takeConditions(st)) return 0;
  if (st.nLiquids < 1) return 0;
  selectPhase(-1);
  U.buffered = st.fo2Path != FO2_NONE;
  U.logfo2 = st.log10fO2;
  int result = 0;
  // Only the liquids that the minimisation equilibrated: a trace just added
  // has no tangent plane of the system's, and in a binary it finds the third
  // liquid that the phase rule forbids (the next convergence tests it).
  const int equilibrated = st.nLiquids;
  for (int i = 0; i < equilibrated && st.nLiquids < std::max(st.liquidsAllowed, 1); ++i) {
    std::vector<double> x;
    std::vector<double> m = st.liquidComp[i];
    std::vector<std::vector<double>> present;
    for (int l = 0; l < st.nLiquids; ++l) present.push_back(fractionsOf(st.liquidComp[l].data()));
    if (!findCandidate(m.data(), present, x)) continue;
    if (splitLiquid(st, i, x)) result = 1;
  }
  return result;
}

int checkLiquidAgainstTheMeltOfTheBulk() {
  TovrinState& st = *tovrinState;
  if (st.liquidMass == 0.0 || st.nLiquids < 1 || !takeConditions(st)) return 0;
  selectPhase(-1);
  U.buffered = st.fo2Path != FO2_NONE;
  U.logfo2 = st.log10fO2;
  std::vector<double> melt(static_cast<std::size_t>(nlc), 0.0);
  for (int o = 0; o < nc; ++o)
    for (int k = 0; k < nlc; ++k)
      melt[static_cast<std::size_t>(k)] += st.bulkComp[static_cast<std::size_t>(o)] * bulkSystem[o].liqStoich[static_cast<std::size_t>(k)];
  std::vector<std::vector<double>> present;
  for (int l = 0; l < st.nLiquids; ++l) present.push_back(fractionsOf(st.liquidComp[l].data()));
  for (int i = 0; i < st.nLiquids; ++i) {
    std::vector<double> m = st.liquidComp[i], start(static_cast<std::size_t>(nlc)), x;
    if (!setUpPlane(m.data())) continue;
    // The melt within the liquid's own components, a hundredth of the liquid
    // itself mixed in so that no component it holds starts at zero.
    double total = 0.0, liquidTotal = 0.0;
    for (int k = 0; k < nlc; ++k) {
      if (U.nullComp[static_cast<std::size_t>(k)]) continue;
      total += melt[static_cast<std::size_t>(k)];
      liquidTotal += m[static_cast<std::size_t>(k)];
    }
    bool usable = total > 0.0;
    for (int k = 0; k < nlc; ++k) {
      const double v = U.nullComp[static_cast<std::size_t>(k)] ? 0.0 : melt[static_cast<std::size_t>(k)];
      usable = usable && !(v < 0.0);
      start[static_cast<std::size_t>(k)] = usable ? 0.99 * v / total + 0.01 * m[static_cast<std::size_t>(k)] / liquidTotal : 0.0;
    }
    if (!usable) continue;
    double distance = -1.0;
    searchFrom(start.data(), present, &distance, x);
    if (distance < 0.0) continue;
    if (splitLiquid(st, i, x)) return 1;
  }
  return 0;
}

int liquidAcrossTheGapAtACorner(std::vector<double>* x) {
  TovrinState& st = *tovrinState;
  if (st.liquidMass == 0.0 || st.nLiquids != 1 || !takeConditions(st)) return -1;
  selectPhase(-1);
  U.buffered = st.fo2Path != FO2_NONE;
  U.logfo2 = st.log10fO2;
  std::vector<double> m = st.liquidComp[0];
  if (!setUpPlane(m.data())) return -1;
  double total = 0.0;
  for (double v : m) total += v;
  const std::vector<std::vector<double>> present = {fractionsOf(st.liquidComp[0].data())};
  for (int k = 0; k < npc; ++k) {
    if (st.nSolidInstances[static_cast<std::size_t>(k)] <= 0) continue;
    const int j = soleLiquidComponent(k);
    if (j < 0 || U.nullComp[static_cast<std::size_t>(j)] || !(total > 0.0)) continue;
    // The corner, with a tenth of the liquid present, so that no component
    // the liquid holds starts at zero.
    std::vector<double> start(static_cast<std::size_t>(nlc)), found;
    for (int i = 0; i < nlc; ++i) start[static_cast<std::size_t>(i)] = 0.1 * m[static_cast<std::size_t>(i)] / total;
    start[static_cast<std::size_t>(j)] += 0.9;
    double distance = -1.0;
    searchFrom(start.data(), present, &distance, found);
    if (distance < 0.0 || !(found[static_cast<std::size_t>(j)] > 0.5)) continue;
    *x = found;
    return k;
  }
  return -1;
}

int checkForCoexistingSolids() {
  TovrinState& st = *tovrinState;
  if (!takeConditions(st)) return 0;
  U.buffered = false;
  int result = 0;
  int phaseNumber = -1;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type == ROW_PHASE) ++phaseNumber;
    if (solids[row].type != ROW_PHASE || solids[row].na < 2 || !phaseModelAvailable(row)) continue;
    const SolidPhaseTraits& traits = solids[row].traits;
    const int k = st.nSolidInstances[static_cast<std::size_t>(row)];
    if (!traits.mayUnmix || (traits.unmixMaxInstances > 0 && k >= traits.unmixMaxInstances)) continue;
    if (k >= st.solidsAllowed[static_cast<std::size_t>(phaseNumber)] || k <= 0) continue;
    selectPhase(row);
    std::vector<std::vector<double>> present;
    for (int j = 0; j < st.nSolidInstances[static_cast<std::size_t>(row)]; ++j) {
      std::vector<double> m(static_cast<std::size_t>(U.na));
      for (int e = 0; e < U.na; ++e) m[static_cast<std::size_t>(e)] = st.solidComp[row + 1 + e][j];
      present.push_back(fractionsOf(m.data()));
    }
    for (int j = 0; j < st.nSolidInstances[static_cast<std::size_t>(row)]; ++j) {
      std::vector<double> m(static_cast<std::size_t>(U.na)), x;
      for (int e = 0; e < U.na; ++e) m[static_cast<std::size_t>(e)] = st.solidComp[row + 1 + e][j];
      if (!findCandidate(m.data(), present, x)) continue;
      // The new instance comes out of the instance found unstable, in an amount
      // that leaves that instance positive and admissible.
      std::vector<double> donor(static_cast<std::size_t>(U.na));
      double a = kTrace;
      bool ok = false;
      for (; a >= kTraceFloor; a *= 0.5) {
        bool positive = st.solidComp[row][j] - a > 0.0;
        for (int e = 0; e < U.na; ++e) {
          donor[static_cast<std::size_t>(e)] = m[static_cast<std::size_t>(e)] - a * x[static_cast<std::size_t>(e)];
          positive = positive && !(donor[static_cast<std::size_t>(e)] < 0.0);
        }
        if (positive && solids[row].ops.test(32, st.T, st.P, 0, 0, nullptr, nullptr, nullptr, donor.data())) {
          ok = true;
          break;
        }
      }
      if (!ok) continue;
      const int n = st.nSolidInstances[static_cast<std::size_t>(row)];
      growInstances(st, row, n + 1);
      st.nSolidInstances[static_cast<std::size_t>(row)] = n + 1;
      st.solidComp[row][n] = a;
      st.solidComp[row][j] -= a;
      for (int e = 0; e < U.na; ++e) {
        st.solidComp[row + 1 + e][n] = a * x[static_cast<std::size_t>(e)];
        st.solidComp[row + 1 + e][j] = donor[static_cast<std::size_t>(e)];
      }
      result = 1;
      break;
    }
  }
  return result;
}

int spinodeTest() {
  TovrinState& st = *tovrinState;
  if (!takeConditions(st)) return 0;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE || solids[row].na < 2 || !phaseModelAvailable(row)) continue;
    selectPhase(row);
    for (int j = 0; j < st.nSolidInstances[static_cast<std::size_t>(row)]; ++j) {
      std::vector<double> m(static_cast<std::size_t>(U.na));
      for (int e = 0; e < U.na; ++e) m[static_cast<std::size_t>(e)] = st.solidComp[row + 1 + e][j];
      mToR(m.data(), U.bRef.data());
      gmixAt(1 | 2 | 4, U.bRef.data(), &U.gRef, U.dgRef.data(), U.gHess.ptrs());
    }
  }
  return 1;
}

}  // namespace orv
