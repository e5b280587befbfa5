/*
 * Builds the quadratic model of the thermodynamic potential at the current state and projects it
 * onto the null space of the constraints. In getProjGradientAndHessian, phaseTerms and
 * purePhaseTerms add negated gradients to b and second derivatives to E, oxygen terms join them
 * when md.oxygen is set, and in open mode multipliers bring in the curvature of the nonlinear
 * constraints. Columns run over the liquids' components, then the solids in table order, then T or
 * P where one is free, and must match the columns of cMatrix. Work storage is static, so calls
 * must not overlap.
 */
#include "engine/quadratic_model.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/numerical.h"
#include "engine/phase_access.h"
#include "engine/projection_reflections.h"
#include "engine/subsolidus_oxygen.h"
#include "liquid/liquid.h"
#include "thermo/oxygen_buffers.h"

namespace orv {

namespace {

// b holds minus the gradient and E the second derivatives. Tcurv, Vcurv and Ocurv hold minus the
// second derivatives of the held entropy or enthalpy, the held volume and the oxygen constraints,
// so each times its multiplier can simply be added to E.
struct Assembly {
  ConstraintMode mode;
  int n = 0;   // conCols
  int tp = 0;  // index of the T or P variable
  double T = 0.0, P = 0.0;
  bool closed = false;
  RowMatrix E;
  std::vector<double> b;
  RowMatrix Tcurv, Vcurv;
  std::vector<RowMatrix> Ocurv;
};

// For i != j only: on the diagonal v would be added twice, so the [T][T] entries are updated
// directly.
void symAdd(RowMatrix& M, int i, int j, double v) {
  M[i][j] += v;
  M[j][i] += v;
}

// Work storage of phaseTerms, sized once for the largest phase (the liquid or
// the largest solution): the derivatives of the molar functions by r and the
// partial quantities by component.
struct PhaseTermsWork {
  int size = 0;
  std::vector<double> phiK, psiK, xiK, gK, sK, G, C, X, hRow, wRow;
  std::vector<int> cols;
  std::vector<double> ms;  // one solution instance's end-member moles
  RowMatrix phiKL, psiKL, gKL, sKL, phiInner, psiInner;
  void ready() {
    const int n = std::max(nlc, largestNa());
    if (size == n) return;
    size = n;
    for (auto* v : {&phiK, &psiK, &xiK, &gK, &sK, &G, &C, &X, &hRow, &wRow}) v->assign(static_cast<std::size_t>(n) + 1, 0.0);
    cols.assign(static_cast<std::size_t>(n), -1);
    for (auto* m : {&phiKL, &psiKL, &gKL, &sKL, &phiInner, &psiInner}) m->resize(n, n);
  }
} ptw;

PhaseMixingSet phaseRecords;

// Zeroes the first n entries of v and the leading n x n block of M.
void zeroLeading(int n, std::initializer_list<std::vector<double>*> vs, std::initializer_list<RowMatrix*> ms) {
  // Vectors are cleared through index n, one past the block, so each needs n + 1 entries.
  for (auto* v : vs) std::fill(v->begin(), v->begin() + n + 1, 0.0);
  for (auto* M : ms)
    for (int i = 0; i < n; ++i) std::fill((*M)[i], (*M)[i] + n, 0.0);
}

// Phase terms of one liquid or solution instance of moles m (all na), whose
// non-zero components take the variables from *col on.
void phaseTerms(Assembly& A, PhaseMixing& pm, const double* m, int* col) {
  // The phase's potential is n phi(r) plus a standard-state sum over the moles, with n the total
  // moles and r the nr composition variables that convert derives from m. What follows is the
  // chain rule from r to m.
  const ConstraintMode& md = A.mode;
  const double t = A.T, p = A.P;
  const int na = pm.na(), nr = pm.nr();
  const bool thermal = md.tFree || md.pFree;
  double n = 0.0;
  for (int i = 0; i < na; ++i) n += m[i];
  pm.convert(m, t, p, true, true);

  // phi: mixing part of the potential; psi: of the held function; xi: the coupling to T or P.
  double phi = 0.0, psi = 0.0, xi = 0.0, xiPrime = 0.0;
  ptw.ready();
  std::vector<double>&phiK = ptw.phiK, &psiK = ptw.psiK, &xiK = ptw.xiK;
  RowMatrix &phiKL = ptw.phiKL, &psiKL = ptw.psiKL;
  // With T and P fixed nothing below fills psiK and xiK, yet the extensive sums read them, so
  // values left by an earlier phase would enter C and X.
  zeroLeading(nr, {&phiK, &psiK, &xiK}, {&phiKL, &psiKL});
  if (!md.tFree && !md.pFree) {
    pm.gmix(7, t, p, &phi, phiK.data(), phiKL.ptrs(), nullptr);
  } else if (md.tFree) {
    double g = 0.0, s = 0.0;
    std::vector<double>&gK = ptw.gK, &sK = ptw.sK;
    RowMatrix &gKL = ptw.gKL, &sKL = ptw.sKL;
    zeroLeading(nr, {&gK, &sK}, {&gKL, &sKL});
    pm.smix(7, t, p, &s, sK.data(), sKL.ptrs());
    pm.gmix(7, t, p, &g, gK.data(), gKL.ptrs(), nullptr);
    pm.cpmix(7, t, p, &xi, &xiPrime, xiK.data());
    // H = G + T S when S is held; -S when H is held.
    const bool sHeldForm = md.sHeld && !md.hHeld;
    phi = sHeldForm ? g + t * s : -s;
    psi = sHeldForm ? s : g + t * s;
    // h = g + T s also holds for the derivatives by r at fixed T, so the enthalpy's first and
    // second derivatives are combined entry by entry.
    for (int k = 0; k < nr; ++k) {
      const double hk = gK[static_cast<std::size_t>(k)] + t * sK[static_cast<std::size_t>(k)];
      phiK[static_cast<std::size_t>(k)] = sHeldForm ? hk : -sK[static_cast<std::size_t>(k)];
      psiK[static_cast<std::size_t>(k)] = sHeldForm ? sK[static_cast<std::size_t>(k)] : hk;
      for (int l = 0; l < nr; ++l) {
        const double hkl = gKL[k][l] + t * sKL[k][l];
        phiKL[k][l] = sHeldForm ? hkl : -sKL[k][l];
        psiKL[k][l] = sHeldForm ? sKL[k][l] : hkl;
      }
    }
  } else {
    double g = 0.0, v = 0.0;
    std::vector<double>& gK = ptw.gK;
    RowMatrix& gKL = ptw.gKL;
    zeroLeading(nr, {&gK}, {&gKL});
    pm.gmix(7, t, p, &g, gK.data(), gKL.ptrs(), nullptr);
    // 0x297 is 1 + 2 + 4 + 16 + 128 + 512: the volume with its first and second r derivatives,
    // dv/dp in xi, d2v/dp2 in xiPrime and the r derivatives of dv/dp in xiK.
    pm.vmix(0x297, t, p, &v, psiK.data(), psiKL.ptrs(), nullptr, &xi, nullptr, nullptr, &xiPrime, nullptr,
            xiK.data());
    phi = g - p * v;
    psi = v;
    for (int k = 0; k < nr; ++k) {
      phiK[static_cast<std::size_t>(k)] = gK[static_cast<std::size_t>(k)] - p * psiK[static_cast<std::size_t>(k)];
      for (int l = 0; l < nr; ++l) phiKL[k][l] = gKL[k][l] - p * psiKL[k][l];
    }
  }

  // Extensive terms.
  std::vector<double>&G = ptw.G, &C = ptw.C, &X = ptw.X;
  // With T free these are the phase's heat capacity and its T derivative; with P free the same
  // names carry dV/dP and d2V/dP2.
  double Cp = n * xi, CpPrime = n * xiPrime;
  const bool sHeldForm = md.sHeld && !md.hHeld;
  // Each component's sums over k in the order of k, all components at once.
  std::fill_n(G.begin(), na, phi);
  std::fill_n(C.begin(), na, psi);
  std::fill_n(X.begin(), na, xi);
  for (int k = 0; k < nr; ++k) {
    // d(n phi)/dm_i = phi + n sum_k phi_k dr_k/dm_i: with n = 2, phi = -3, a single phi_k = 5 and
    // dr_k/dm_i = 0.25 the partial is -3 + 2 * 5 * 0.25 = -0.5.
    const double gk = n * phiK[static_cast<std::size_t>(k)], ck = n * psiK[static_cast<std::size_t>(k)],
                 xk = n * xiK[static_cast<std::size_t>(k)];
    const double* d = pm.drdm[k];
    for (int i = 0; i < na; ++i) {
      G[static_cast<std::size_t>(i)] += gk * d[i];
      C[static_cast<std::size_t>(i)] += ck * d[i];
      X[static_cast<std::size_t>(i)] += xk * d[i];
    }
  }
  for (int i = 0; i < na; ++i) {
    double g = G[static_cast<std::size_t>(i)], c = C[static_cast<std::size_t>(i)], x = X[static_cast<std::size_t>(i)];
    // The standard part is linear in the moles, so it enters the gradient and the T or P entries
    // but not the second derivatives by two amounts.
    const ThermoData& z = pm.standard(i);
    if (!md.tFree && !md.pFree) {
      g += z.g;
    } else if (md.tFree) {
      g += sHeldForm ? z.h : -z.s;
      c += sHeldForm ? z.s : z.h;
      x += z.cp;
      Cp += m[i] * z.cp;
      CpPrime += m[i] * z.dcpdt;
    } else {
      g += z.g - p * z.v;
      c += z.v;
      x += z.dvdp;
      Cp += m[i] * z.dvdp;
      CpPrime += m[i] * z.d2vdp2;
    }
    G[static_cast<std::size_t>(i)] = g;
    C[static_cast<std::size_t>(i)] = c;
    X[static_cast<std::size_t>(i)] = x;
  }
  // inner[k][j] = sum_l fKL[k][l] dr_l/dm_j does not depend on i: made once
  // per phase, not once per pair; each entry's sum over l in the order of l,
  // a row of them at once.
  auto innerOf = [&](const RowMatrix& fKL, RowMatrix& inner) {
    for (int k = 0; k < nr; ++k) {
      double* v = inner[k];
      std::fill_n(v, na, 0.0);
      for (int l = 0; l < nr; ++l) {
        const double f = fKL[k][l];
        const double* d = pm.drdm[l];
        for (int j = 0; j < na; ++j) v[j] += f * d[j];
      }
    }
  };
  RowMatrix &phiInner = ptw.phiInner, &psiInner = ptw.psiInner;
  innerOf(phiKL, phiInner);
  if (thermal) innerOf(psiKL, psiInner);
  // Row i of the Hessian, h[j] for every j, each a sum over k in the order of k.
  auto hess = [&](const std::vector<double>& fK, const RowMatrix& inner, int i, std::vector<double>& h) {
    double* s = h.data();
    std::fill_n(s, na, 0.0);
    for (int k = 0; k < nr; ++k) {
      // Second derivative of n phi: n dr_k/dm_i times inner, plus phi_k times n d2r_k/dm_i dm_j
      // and the two first derivatives that come from differentiating n itself.
      const double a = n * pm.drdm[k][i], f = fK[static_cast<std::size_t>(k)], dki = pm.drdm[k][i];
      const double *in = inner[k], *dk = pm.drdm[k], *d2 = pm.dr2Row(k, i);
      for (int j = 0; j < na; ++j) s[j] += a * in[j] + f * (n * d2[j] + dki + dk[j]);
    }
  };

  std::vector<int>& cols = ptw.cols;
  // Components with zero moles get -1 and are not variables of the model. Moles (0.3, 0, 0.7)
  // starting at column 4 give 4, -1, 5 and leave *col at 6.
  for (int i = 0; i < na; ++i) cols[static_cast<std::size_t>(i)] = m[i] != 0.0 ? (*col)++ : -1;
  const int T = A.tp;
  for (int i = 0; i < na; ++i) {
    const int ci = cols[static_cast<std::size_t>(i)];
    if (ci < 0) continue;
    A.b[static_cast<std::size_t>(ci)] -= G[static_cast<std::size_t>(i)];
    hess(phiK, phiInner, i, ptw.hRow);
    if (thermal) hess(psiK, psiInner, i, ptw.wRow);
    for (int j = 0; j < na; ++j) {
      const int cj = cols[static_cast<std::size_t>(j)];
      if (cj < 0) continue;
      const double h = ptw.hRow[static_cast<std::size_t>(j)];
      A.E[ci][cj] += h;
      // In closed mode b becomes E m minus the gradient over this block, so E x = b is solved by
      // the amounts themselves and not by their change.
      if (A.closed) A.b[static_cast<std::size_t>(ci)] += m[j] * h;
      if (thermal) (md.tFree ? A.Tcurv : A.Vcurv)[ci][cj] -= ptw.wRow[static_cast<std::size_t>(j)];
    }
    const double x = X[static_cast<std::size_t>(i)];
    // Mixed derivatives of the potential by an amount and T or P: -S gives -x / t, H gives x, and
    // G - P V gives -p * x because the two plain volume terms cancel.
    if (md.tFree && !sHeldForm) {
      symAdd(A.E, ci, T, -x / t);
      symAdd(A.Tcurv, ci, T, -x);
    } else if (md.tFree) {
      symAdd(A.E, ci, T, x);
      symAdd(A.Tcurv, ci, T, -x / t);
    } else if (md.pFree) {
      symAdd(A.E, ci, T, -p * x);
      symAdd(A.Vcurv, ci, T, -x);
    }
  }
  if (md.tFree && !sHeldForm) {
    A.b[static_cast<std::size_t>(T)] += Cp / t;
    A.E[T][T] += Cp / (t * t) - CpPrime / t;
    A.Tcurv[T][T] -= CpPrime;
  } else if (md.tFree) {
    A.b[static_cast<std::size_t>(T)] -= Cp;
    A.E[T][T] += CpPrime;
    A.Tcurv[T][T] += Cp / (t * t) - CpPrime / t;
  } else if (md.pFree) {
    A.b[static_cast<std::size_t>(T)] += p * Cp;
    A.E[T][T] += -Cp - p * CpPrime;
    A.Vcurv[T][T] -= CpPrime;
  }
}

void purePhaseTerms(Assembly& A, int k, double m, int c) {
  // A pure phase is linear in its moles, so no [c][c] term arises and m enters only the entries of
  // T or P. z is read as it stands, so solids[k].current must already be at this T and P.
  const ConstraintMode& md = A.mode;
  const ThermoData& z = solids[k].current;
  const double t = A.T, p = A.P;
  const int T = A.tp;
  if (!md.tFree && !md.pFree) {
    A.b[static_cast<std::size_t>(c)] -= z.g;
  } else if (md.sHeld && !md.hHeld) {
    A.b[static_cast<std::size_t>(c)] -= z.h;
    A.b[static_cast<std::size_t>(T)] -= m * z.cp;
    symAdd(A.E, c, T, z.cp);
    symAdd(A.Tcurv, c, T, -z.cp / t);
    A.E[T][T] += m * z.dcpdt;
    A.Tcurv[T][T] += m * (z.cp / (t * t) - z.dcpdt / t);
  } else if (md.tFree) {
    A.b[static_cast<std::size_t>(c)] += z.s;
    A.b[static_cast<std::size_t>(T)] += m * z.cp / t;
    symAdd(A.E, c, T, -z.cp / t);
    symAdd(A.Tcurv, c, T, -z.cp);
    A.E[T][T] += m * (z.cp / (t * t) - z.dcpdt / t);
    A.Tcurv[T][T] -= m * z.dcpdt;
  } else {
    A.b[static_cast<std::size_t>(c)] -= z.g - p * z.v;
    A.b[static_cast<std::size_t>(T)] += p * m * z.dvdp;
    symAdd(A.E, c, T, -p * z.dvdp);
    symAdd(A.Vcurv, c, T, -z.dvdp);
    A.E[T][T] -= m * (p * z.d2vdp2 + z.dvdp);
    A.Vcurv[T][T] -= m * z.d2vdp2;
  }
}

// The buffer's oxygen chemical potential and its T or P derivatives.
struct Buffer {
  double mu = 0.0, muT = 0.0, muTT = 0.0, muP = 0.0, muPP = 0.0;
};

Buffer bufferPotential(const TovrinState& st, const ConstraintMode& md) {
  const double t = st.T, p = st.P, R = kGasConstant;
  const ThermoData& o = oxygen.current;
  Buffer B;
  const double L = getlog10fo2(st.fo2Path, t, p);
  // mu is the O2 standard potential plus R T ln fO2, with ln fO2 = kLn10 * L. The derivatives
  // follow by the product rule; the factor 2 in muTT is its cross term between T and L.
  B.mu = o.g + R * t * kLn10 * L;
  if (md.tFree) {
    const double L1 = getdlog10fo2dt(st.fo2Path, t, p), L2 = getd2log10fo2dt2(st.fo2Path, t, p);
    B.muT = -o.s + R * kLn10 * L + R * t * kLn10 * L1;
    B.muTT = -o.cp / t + 2.0 * R * kLn10 * L1 + R * t * kLn10 * L2;
  }
  if (md.pFree) {
    B.muP = R * t * kLn10 * getdlog10fo2dp(st.fo2Path, t, p);
    B.muPP = R * t * kLn10 * getd2log10fo2dp2(st.fo2Path, t, p);
  }
  return B;
}

// An oxygen chemical potential (liquid or subsolidus) with its derivatives.
struct OxygenPotential {
  double mu = 0.0, muT = 0.0, muP = 0.0, muTT = 0.0, muPP = 0.0;
  std::vector<double> dm, dmT, dmP;
  RowMatrix dmm;
  // All zero, for nd derivatives by the amounts.
  void clear(int nd) {
    mu = muT = muP = muTT = muPP = 0.0;
    for (auto* v : {&dm, &dmT, &dmP}) v->assign(static_cast<std::size_t>(nd) + 1, 0.0);
    dmm.reshape(nd, nd);
  }
};

// The assembly and the projection's work storage, kept between iterations.
struct ModelWork {
  Assembly A;
  std::vector<int> liquidStart, cols, comp;
  std::vector<OxygenPotential> muL;
  OxygenPotential qs;
  RowMatrix y, bm;
  std::vector<double> lambda, columnSums;
} mw;

}  // namespace

int getProjGradientAndHessian(int conRows, int conCols, RowMatrix* eMatrix, RowMatrix* bMatrix, RowMatrix* cMatrix,
                              std::vector<double>* hVector, const std::vector<double>& /*dVector*/,
                              const std::vector<double>& yVector) {
  TovrinState& st = *tovrinState;
  Assembly& A = mw.A;
  A.mode = constraintMode(st);
  const ConstraintMode& md = A.mode;
  A.n = conCols;
  A.T = st.T;
  A.P = st.P;
  A.closed = !md.open;
  A.tp = conCols - 1;
  const int n = conCols;
  // The terms below are added, so E and b have to start at zero. Tcurv and Vcurv may keep old
  // contents while their variable is fixed, as they are read only when it is free.
  A.E.reshape(n, n);
  A.b.assign(static_cast<std::size_t>(n) + 1, 0.0);
  if (md.tFree) A.Tcurv.reshape(n, n);
  if (md.pFree) A.Vcurv.reshape(n, n);
  const double t = st.T, p = st.P;
  const bool liquidPresent = st.liquidMass != 0.0;
  const bool sHeldForm = md.sHeld && !md.hHeld;

  // O2 content of the system, fixed before any oxygen term.
  double nO2 = 0.0;
  if (md.oxygen) {
    if (liquidPresent)
      for (int l = 0; l < st.nLiquids; ++l)
        for (int i = 0; i < nlc; ++i) nO2 += oxygen.o2PerLiquid[static_cast<std::size_t>(i)] * st.liquidComp[l][i];
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] <= 0) continue;
      for (int inst = 0; inst < st.nSolidInstances[k]; ++inst)
        for (int e = 0; e < solids[k].na; ++e) {
          const int row = solids[k].na == 1 ? k : k + 1 + e;
          nO2 += oxygen.o2PerSolid[static_cast<std::size_t>(row)] * st.solidComp[row][inst];
        }
    }
    A.Ocurv.resize(static_cast<std::size_t>(liquidPresent ? st.nLiquids : 1));
    for (RowMatrix& O : A.Ocurv) O.reshape(n, n);
  } else {
    A.Ocurv.clear();
  }
  const Buffer B = md.oxygen ? bufferPotential(st, md) : Buffer{};

  int col = 0;
  int nLiquidAssembled = 0;
  std::vector<int>& liquidStart = mw.liquidStart;
  std::vector<OxygenPotential>& muL = mw.muL;
  liquidStart.clear();
  if (liquidPresent) {
    PhaseMixing& pm = phaseRecords.at(-1);
    for (int l = 0; l < st.nLiquids; ++l) {
      liquidStart.push_back(col);
      phaseTerms(A, pm, st.liquidComp[l].data(), &col);
      ++nLiquidAssembled;
    }
    liquidStart.push_back(col);
  }
  const int liquidCols = col;

  // Oxygen terms of the liquids.
  if (md.oxygen && liquidPresent) {
    // The masks ask for mu, dm and dmm (1, 2, 16) in each case, plus muT, dmT and muTT (4, 32,
    // 128) with T free, or muP, dmP and muPP (8, 64, 512) with P free.
    const int mask = md.tFree ? 0xb7 : md.pFree ? 0x25b : 0x13;
    const ThermoData& o = oxygen.current;
    if (static_cast<int>(muL.size()) < st.nLiquids) muL.resize(static_cast<std::size_t>(st.nLiquids));
    for (int l = 0; l < st.nLiquids; ++l) {
      OxygenPotential& q = muL[static_cast<std::size_t>(l)];
      q.clear(nlc);
      double d2tp = 0.0;
      muO2Liq(mask, t, p, st.liquidComp[l].data(), &q.mu, q.dm.data(), &q.muT, &q.muP, q.dmm.ptrs(), q.dmT.data(),
              q.dmP.data(), &q.muTT, &d2tp, &q.muPP);
      // muO2Liq gives mu relative to the O2 standard state; adding g, -s and -cp / T puts it on
      // the same scale as the buffer's mu.
      q.mu += o.g;
      if (md.tFree) {
        q.muT -= o.s;
        q.muTT -= o.cp / t;
      }
    }
    const int T = A.tp;
    // The potential carries -N_O2 mu with the liquid's own mu unless T is free,
    // where it carries the buffer's, which does not depend on the amounts.
    const bool ownMu = !md.tFree;
    for (int l = 0; l < st.nLiquids; ++l) {
      const OxygenPotential& q = muL[static_cast<std::size_t>(l)];
      RowMatrix& O = A.Ocurv[static_cast<std::size_t>(l)];
      const double* ml = st.liquidComp[l].data();
      std::vector<int>&cols = mw.cols, &comp = mw.comp;
      cols.clear();
      comp.clear();
      // The same non-zero test as in phaseTerms, so cols repeats the numbering given there.
      for (int i = 0, c = liquidStart[static_cast<std::size_t>(l)]; i < nlc; ++i)
        if (ml[i] != 0.0) {
          cols.push_back(c++);
          comp.push_back(i);
        }
      for (std::size_t a = 0; a < cols.size(); ++a) {
        const int ci = cols[a], i = comp[a];
        const double oi = oxygen.o2PerLiquid[static_cast<std::size_t>(i)];
        const double dmi = q.dm[static_cast<std::size_t>(i)];
        if (!md.tFree) {
          // Minus the gradient of -nO2 mu, where the amount changes nO2 through oi and mu through
          // dmi. With nO2 = 2, dmi = 3, oi = 0.5 and mu = -100 this adds 6 - 50 = -44.
          A.b[static_cast<std::size_t>(ci)] += nO2 * dmi + oi * q.mu;
          if (md.pFree) {
            symAdd(A.E, ci, T, -nO2 * q.dmP[static_cast<std::size_t>(i)] - oi * q.muP);
            symAdd(O, ci, T, -q.dmP[static_cast<std::size_t>(i)]);
          }
        } else if (sHeldForm) {
          A.b[static_cast<std::size_t>(ci)] += oi * B.mu;
          symAdd(A.E, ci, T, -oi * B.muT);
          symAdd(O, ci, T, -q.dmT[static_cast<std::size_t>(i)]);
        } else {
          // With H held the potential is -S, so the oxygen term is taken as -nO2 mu / T and its T
          // derivatives are those of a quotient.
          A.b[static_cast<std::size_t>(ci)] += oi * B.mu / t;
          symAdd(A.E, ci, T, oi * (B.mu / (t * t) - B.muT / t));
          symAdd(O, ci, T, -q.dmT[static_cast<std::size_t>(i)]);
        }
        for (std::size_t bIdx = 0; bIdx < cols.size(); ++bIdx) {
          const int cj = cols[bIdx], j = comp[bIdx];
          const double oj = oxygen.o2PerLiquid[static_cast<std::size_t>(j)];
          if (ownMu)
            A.E[ci][cj] += -oi * q.dm[static_cast<std::size_t>(j)] - oj * dmi - nO2 * q.dmm[i][j];
          O[ci][cj] -= q.dmm[i][j];
        }
        if (ownMu)
          for (int c = liquidCols; c < n - ((md.tFree || md.pFree) ? 1 : 0); ++c) symAdd(A.E, ci, c, -dmi);
      }
      if (md.pFree) O[T][T] += B.muPP - q.muPP;
      if (md.tFree) O[T][T] += B.muTT - q.muTT;
    }
    // The Legendre term is one term of the potential: its T or P terms enter once.
    const OxygenPotential& q0 = muL[0];
    if (md.pFree) {
      A.b[static_cast<std::size_t>(T)] += nO2 * q0.muP;
      A.E[T][T] -= nO2 * q0.muPP;
    } else if (sHeldForm) {
      A.b[static_cast<std::size_t>(T)] += nO2 * B.muT;
      A.E[T][T] -= nO2 * B.muTT;
    } else if (md.tFree) {
      A.b[static_cast<std::size_t>(T)] += nO2 * B.muT / t - nO2 * B.mu / (t * t);
      // Minus nO2 times the second T derivative of mu / T, which is mu'' / T - 2 mu' / T^2 + 2 mu
      // / T^3.
      A.E[T][T] += 2.0 * nO2 * B.muT / (t * t) - 2.0 * nO2 * B.mu / (t * t * t) - nO2 * B.muTT / t;
    }
  }

  // Subsolidus oxygen potential, T or P diagonal.
  OxygenPotential& qs = mw.qs;
  if (md.oxygen && !liquidPresent) {
    const int nSolid = n - ((md.tFree || md.pFree) ? 1 : 0);
    const int mask = md.tFree ? 183 : md.pFree ? 603 : 19;
    // The subsolidus derivatives are indexed by solid variable from 0, which equals the model
    // column here because no liquid columns precede.
    qs.clear(nSolid);
    double d2tp = 0.0;
    subsolidusmuO2(mask, &qs.mu, qs.dm.data(), &qs.muT, &qs.muP, qs.dmm.ptrs(), qs.dmT.data(), qs.dmP.data(), &qs.muTT,
                   &d2tp, &qs.muPP);
    const ThermoData& o = oxygen.current;
    qs.mu += o.g;
    if (md.tFree) {
      qs.muT -= o.s;
      qs.muTT -= o.cp / t;
    }
    // The standard state of O2 is the 1-bar gas: no volume terms enter.
    const int T = A.tp;
    RowMatrix& O = A.Ocurv[0];
    const double N = nO2;
    if (sHeldForm) {
      A.b[static_cast<std::size_t>(T)] += N * qs.muT;
      A.E[T][T] -= N * qs.muTT;
      O[T][T] += B.muTT - qs.muTT;
    } else if (md.tFree) {
      A.b[static_cast<std::size_t>(T)] += N * qs.muT / t - N * qs.mu / (t * t);
      A.E[T][T] += 2.0 * N * qs.muT / (t * t) - 2.0 * N * qs.mu / (t * t * t) - N * qs.muTT / t;
      O[T][T] += B.muTT - qs.muTT;
    } else if (md.pFree) {
      A.b[static_cast<std::size_t>(T)] += N * qs.muP;
      A.E[T][T] -= N * qs.muPP;
      O[T][T] += B.muPP - qs.muPP;
    }
  }

  // Solids: phase terms, then the oxygen terms of each solid variable.
  bool solutionPresent = false;
  // To be called once for each solid column, after muL or qs has been filled: the liquid branch
  // scales entries in place, and the other branch spreads symmetric terms over the calls.
  auto solidOxygen = [&](int c, int row) {
    if (!md.oxygen) return;
    const double ok = oxygen.o2PerSolid[static_cast<std::size_t>(row)];
    const int T = A.tp;
    if (liquidPresent) {
      const OxygenPotential& q0 = muL[0];
      if (!md.tFree) {
        A.b[static_cast<std::size_t>(c)] += ok * q0.mu;
        if (md.pFree) symAdd(A.E, c, T, -ok * q0.muP);
      } else if (sHeldForm) {
        A.b[static_cast<std::size_t>(c)] += ok * B.mu;
        symAdd(A.E, c, T, -ok * B.muT);
      } else {
        A.b[static_cast<std::size_t>(c)] += ok * B.mu / t;
        symAdd(A.E, c, T, ok * (B.mu / (t * t) - B.muT / t));
      }
      for (int cj = 0; cj < liquidCols; ++cj) {
        // Completes the -dmi entries left by the liquid loop; a second pass over the same column
        // would multiply by ok again. With T free these entries are zero and stay so.
        A.E[c][cj] *= ok;
        A.E[cj][c] *= ok;
      }
      return;
    }
    const int s = c - liquidCols;  // index into the subsolidus derivatives
    const int nSolid = n - ((md.tFree || md.pFree) ? 1 : 0) - liquidCols;
    const double N = nO2, dc = qs.dm[static_cast<std::size_t>(s)];
    const double div = (md.tFree && !sHeldForm) ? t : 1.0;
    RowMatrix& O = A.Ocurv[0];
    A.b[static_cast<std::size_t>(c)] += (N * dc + ok * qs.mu) / div;
    for (int s2 = 0; s2 < nSolid; ++s2) {
      const int c2 = liquidCols + s2;
      const double v = ok * qs.dm[static_cast<std::size_t>(s2)] / div;
      // Over the calls for c and c2 the pair collects ok_c * dm_c2 + ok_c2 * dm_c in both halves.
      // For c2 == c both lines hit the diagonal and give the needed 2 * ok * dm: with ok = 0.5, dm
      // = 4 and div = 1, 2 is subtracted twice. The dmm term goes only into row c, since row c2
      // gets its own in its own call.
      A.E[c][c2] -= v;
      A.E[c2][c] -= v;
      A.E[c][c2] -= N * qs.dmm[s][s2] / div;
      O[c][c2] -= qs.dmm[s][s2];
    }
    if (md.pFree) {
      symAdd(O, c, T, -qs.dmP[static_cast<std::size_t>(s)]);
      symAdd(A.E, c, T, -ok * qs.muP - N * qs.dmP[static_cast<std::size_t>(s)]);
    } else if (sHeldForm) {
      symAdd(O, c, T, -qs.dmT[static_cast<std::size_t>(s)]);
      symAdd(A.E, c, T, -ok * qs.muT - N * qs.dmT[static_cast<std::size_t>(s)]);
    } else if (md.tFree) {
      symAdd(O, c, T, -qs.dmT[static_cast<std::size_t>(s)]);
      symAdd(A.E, c, T,
             N * (dc / (t * t) - qs.dmT[static_cast<std::size_t>(s)] / t) + ok * (qs.mu / (t * t) - qs.muT / t));
    }
  };
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] <= 0) continue;
    if (solids[k].na == 1) {
      purePhaseTerms(A, k, st.solidComp[k][0], col);
      solidOxygen(col, k);
      ++col;
      continue;
    }
    solutionPresent = true;
    PhaseMixing& pm = phaseRecords.at(k);
    std::vector<double>& ms = ptw.ms;
    ms.resize(static_cast<std::size_t>(solids[k].na));
    for (int inst = 0; inst < st.nSolidInstances[k]; ++inst) {
      for (int e = 0; e < solids[k].na; ++e) ms[static_cast<std::size_t>(e)] = st.solidComp[k + 1 + e][inst];
      const int first = col;
      phaseTerms(A, pm, ms.data(), &col);
      // c advances only on non-zero moles, as *col did in phaseTerms, so it meets the same
      // columns.
      for (int e = 0, c = first; e < solids[k].na; ++e)
        if (ms[static_cast<std::size_t>(e)] != 0.0) solidOxygen(c++, k + 1 + e);
    }
  }

  RowMatrix& C = *cMatrix;
  std::vector<double>& h = *hVector;
  const int m = conRows;

  // Multipliers and the curvature of the nonlinear constraints.
  if (md.open && m > 0) {
    RowMatrix& y = mw.y;
    y.reshape(n, 1);
    for (int i = 0; i < n; ++i) y[i][0] = -A.b[static_cast<std::size_t>(i)];
    // The gradient equals C^T lambda at a constrained optimum. Applying the stored reflections
    // turns this into a triangular system in the first m entries of y, with the coefficients in C
    // on and below its diagonal.
    for (int i = 0; i < m; ++i)
      householderRowCol(2, i, i + 1, n - 1, C.ptrs(), i, &h[static_cast<std::size_t>(i)], y.ptrs(), 0, 0);
    std::vector<double>& lambda = mw.lambda;
    lambda.assign(static_cast<std::size_t>(m), 0.0);
    // Back substitution from the last constraint: with C[0][0] = 2, C[1][0] = 1, C[1][1] = 4 and y
    // = (5, 8), lambda[1] = 8 / 4 = 2 and lambda[0] = (5 - 1 * 2) / 2 = 1.5. Each C[k][k] must be
    // non-zero, so the constraints have to be independent.
    for (int k = m - 1; k >= 0; --k) {
      double s = y[k][0];
      for (int j = k + 1; j < m; ++j) s -= C[j][k] * lambda[static_cast<std::size_t>(j)];
      lambda[static_cast<std::size_t>(k)] = s / C[k][k];
    }
    if (constraints == nullptr) constraints = allocConstraintsPointer();
    for (int k = 0; k < m; ++k) constraints->multipliers[static_cast<std::size_t>(k)] = lambda[static_cast<std::size_t>(k)];
    // The nonlinear constraints take the last rows and are read from the end: V, H, S, then
    // oxygen. With m = 7, H held, oxygen set and two liquids, row 6 is H and rows 4 and 5 belong
    // to liquids 0 and 1.
    int idx = m - 1;
    if (md.vHeld) constraints->extraMultipliers[3] = lambda[static_cast<std::size_t>(idx--)];
    if (md.hHeld) constraints->extraMultipliers[1] = lambda[static_cast<std::size_t>(idx--)];
    if (md.sHeld) constraints->extraMultipliers[2] = lambda[static_cast<std::size_t>(idx--)];
    if (md.oxygen) {
      if (liquidPresent)
        for (int l = 0; l < st.nLiquids; ++l)
          constraints->o2Multipliers[static_cast<std::size_t>(l)] =
              lambda[static_cast<std::size_t>(idx - (st.nLiquids - 1) + l)];
      else
        constraints->o2Multipliers[0] = lambda[static_cast<std::size_t>(idx)];
      for (std::size_t l = 0; l < A.Ocurv.size(); ++l)
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) A.E[i][j] += constraints->o2Multipliers[l] * A.Ocurv[l][i][j];
    }
    if (md.tFree || md.pFree) {
      // The multiplier must belong to the function whose curvature is in K: H goes before S when
      // both flags are set, as in the choice of psi in phaseTerms.
      const double mult = md.hHeld ? constraints->extraMultipliers[1]
                          : md.sHeld ? constraints->extraMultipliers[2]
                                     : constraints->extraMultipliers[3];
      RowMatrix& K = md.tFree ? A.Tcurv : A.Vcurv;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) A.E[i][j] += mult * K[i][j];
    }
  }

  // Projection onto the null space of the constraints.
  RowMatrix& bm = mw.bm;
  bm.reshape(n, 1);
  for (int i = 0; i < n; ++i) bm[i][0] = A.b[static_cast<std::size_t>(i)];
  if (m > 0) {
    // Columns first, then rows, gives Q E Q^T with Q the product of the reflections. Rows 0 to m -
    // 1 get only the first step, since the null-space equations are rows m onward; the leading
    // rows of the result are therefore not fully transformed.
    for (int i = 0; i < m; ++i)
      reflectColumns(i, n - 1, C[i], h[static_cast<std::size_t>(i)], A.E.ptrs(), 0, n - 1, mw.columnSums);
    for (int i = 0; i < m; ++i) reflectRows(i, n - 1, C[i], h[static_cast<std::size_t>(i)], A.E.ptrs(), m, n - 1);
    for (int i = 0; i < m; ++i)
      householderRowCol(2, i, i + 1, n - 1, C.ptrs(), i, &h[static_cast<std::size_t>(i)], bm.ptrs(), 0, 0);
    // The first m transformed unknowns are fixed at yVector by the constraints, so their share
    // moves to the right-hand side: bm = 10, E = 3 and y = 2 leave 4.
    if (m < n)
      for (int k = m; k < n; ++k)
        for (int j = 0; j < m; ++j) bm[k][0] -= A.E[k][j] * yVector[static_cast<std::size_t>(j)];
  }
  eMatrix->reshape(n, n);
  bMatrix->reshape(n, 1);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) (*eMatrix)[i][j] = A.E[i][j];
    (*bMatrix)[i][0] = bm[i][0];
  }
  // 2 is returned only in closed mode with exactly one liquid and no solution phase; pure solids
  // do not prevent it.
  return (A.closed && nLiquidAssembled == 1 && !solutionPresent) ? 2 : 1;
}

}  // namespace orv
