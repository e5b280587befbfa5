/*
 * Evaluates the system's thermodynamic potential at a trial point, the current state plus lambda
 * times its step, and sums property pairs over the phases. linearSearch forms the trial amounts,
 * turns away points outside the models' range, corrects the rest to the oxygen buffer and to a
 * held enthalpy, entropy or volume, and then adds up the potential. Its corrections are left in
 * `constraints`. systemSum leaves the standard states at the T and P it was given, and
 * linearSearch reads them afterwards. Both share one process-wide scratch object, so evaluations
 * cannot run side by side.
 */
#include "engine/line_search.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/engine_state.h"
#include "engine/phase_access.h"
#include "engine/subsolidus_oxygen.h"
#include "liquid/liquid.h"
#include "thermo/gibbs.h"
#include "thermo/oxygen_buffers.h"

namespace orv {

namespace {

// Work storage of the line search, kept for the process and sized for the
// most liquids seen; nothing in it carries over from one evaluation to the next.
struct LineSearchWork {
  // Trial liquids, before (mLiqRef) and after their buffer correction, with
  // their oxygen and its potential.
  DoubleRows mLiq, mLiqRef;
  std::vector<double> mO2L, muO2L;
  // Only grows. Starting at 1 gives the liquid tables a row even for a liquid-free state, and the
  // loops go by the state's own count, not by this one.
  int maxNliq = 1;
  // Trial solid amounts, shaped as the state's solidComp.
  DoubleRows S;
  // One solution instance's end-member moles (the largest na), a liquid's oxides (nc).
  std::vector<double> m, ox;
  PhaseMixingSet phases;
  // Below the solidus: the trial state, and the copies the buffer imposition
  // swaps through the current state.
  TovrinState* hypoState = nullptr;
  // Holds the current state while bufferSolids overwrites it with the trial one.
  TovrinState* saveTovrinState = nullptr;
  // The trial solids as they stood before buffering, from which solidDelta is measured.
  TovrinState* saveHypoState = nullptr;
} work;

// The moles buffer, sized once the tables are set.
double* molesBuffer() {
  // Long enough for either use: the end members of the largest solution or the liquid's
  // components. Each call hands out the same storage, so a pointer kept from an earlier call sees
  // its values overwritten by the next user.
  const std::size_t n = static_cast<std::size_t>(std::max(largestNa(), nlc));
  if (work.m.size() < n) work.m.assign(n, 0.0);
  return work.m.data();
}

}  // namespace

// For each phase it adds the standard-state part, amount by amount, and then the mixing part,
// which the models give per mole and which is scaled by the phase's total moles.
double systemSum(SystemSumPair pair, const DoubleRows& L, int nLiquids, const DoubleRows& S,
                 const std::vector<int>& nInstances, double t, double p, double* D) {
  double X = 0.0;
  *D = 0.0;
  auto standard = [&](const ThermoData& z, double m) {
    switch (pair) {
      case SUM_ENTHALPY_CP: X += m * z.h; *D += m * z.cp; break;
      case SUM_ENTROPY_CP: X += m * z.s; *D += m * z.cp; break;
      case SUM_VOLUME_DVDP: X += m * z.v; *D += m * z.dvdp; break;
      case SUM_VOLUME_DVDT: X += m * z.v; *D += m * z.dvdt; break;
    }
  };
  // Takes no composition: it uses the one last given to pm.convert, which must therefore come
  // first for each liquid or instance.
  auto mixing = [&](const PhaseMixing& pm, double n) {
    double x = 0.0, d = 0.0;
    switch (pair) {
      case SUM_ENTHALPY_CP: pm.hmix(t, p, &x); pm.cpmix(1, t, p, &d, nullptr, nullptr); break;
      case SUM_ENTROPY_CP: pm.smix(1, t, p, &x, nullptr, nullptr); pm.cpmix(1, t, p, &d, nullptr, nullptr); break;
      case SUM_VOLUME_DVDP:
        // The mask's bits pick outputs by position: 0x11 is bits 0 and 4, the first and fifth
        // pointers. The 9 used below is bits 0 and 3, the first and fourth.
        pm.vmix(0x11, t, p, &x, nullptr, nullptr, nullptr, &d, nullptr, nullptr, nullptr, nullptr, nullptr);
        break;
      case SUM_VOLUME_DVDT:
        pm.vmix(9, t, p, &x, nullptr, nullptr, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        break;
    }
    X += n * x;
    *D += n * d;
  };
  if (nLiquids > 0) {
    PhaseMixing& pm = work.phases.at(-1);
    // Every component present in any liquid, not only in the first.
    for (int j = 0; j < nlc; ++j)
      for (int l = 0; l < nLiquids; ++l)
        if (L[l][j] != 0.0) {
          // One refresh serves every liquid, so the break leaves only the loop over liquids. A
          // component absent from all of them keeps an older standard state, which the sum below
          // multiplies by zero.
          pm.refresh(j, t, p);
          break;
        }
    for (int l = 0; l < nLiquids; ++l) {
      double n = 0.0;
      for (int j = 0; j < nlc; ++j) {
        standard(liquid[j].current, L[l][j]);
        n += L[l][j];
      }
      pm.convert(L[l].data(), t, p, false, false);
      mixing(pm, n);
    }
  }
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || nInstances[k] <= 0) continue;
    SolidTableEntry& row = solids[k];
    // A pure phase keeps its amount in row k itself. A solution keeps its total in row k and its
    // end members in rows k+1 to k+na.
    if (row.na == 1) {
      gibbs(row.label, &row.reference, nullptr, nullptr, &row.current, t, p);
      for (int inst = 0; inst < nInstances[k]; ++inst) standard(row.current, S[k][inst]);
      continue;
    }
    PhaseMixing& pm = work.phases.at(k);
    double* m = molesBuffer();
    for (int inst = 0; inst < nInstances[k]; ++inst) {
      for (int e = 0; e < row.na; ++e) {
        m[e] = S[k + 1 + e][inst];
        pm.refresh(e, t, p);
        standard(pm.standard(e), m[e]);
      }
      pm.convert(m, t, p, false, false);
      mixing(pm, S[k][inst]);
    }
  }
  return X;
}

namespace {

// The 0.0 is only a placeholder and could be mistaken for a potential, so a caller has to look at
// the flag first.
double notComputable(int* flag) {
  *flag = 1;
  return 0.0;
}

// Re-splits FeO and Fe2O3 of trial liquid l at the given log10 fO2; the whole
// correction from the uncorrected trial point goes into liquidDelta.
void bufferLiquid(int l, double t, double p, double log10fO2) {
  std::vector<double>& ox = work.ox;
  ox.resize(static_cast<std::size_t>(nc));
  liquidOxides(work.mLiq[l].data(), ox.data());
  double logfO2 = log10fO2;
  conLiq(65, 1, t, p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
  double o2 = 0.0;
  for (int j = 0; j < nlc; ++j) {
    double c = 0.0;
    // Turns the re-split oxides back into liquid components, each the sum of the oxides weighted
    // by their stoichiometry.
    for (int k = 0; k < nc; ++k) c += bulkSystem[k].liqStoich[static_cast<std::size_t>(j)] * ox[static_cast<std::size_t>(k)];
    // Measured from mLiqRef because mLiq may already carry an earlier pass's correction. With a
    // reference of 1.00, a first pass giving 1.10 and a second giving 1.12, the delta is 0.12, not
    // 0.02.
    constraints->liquidDelta[l][j] = c - work.mLiqRef[l][j];
    work.mLiq[l][j] = c;
    o2 += oxygen.o2PerLiquid[static_cast<std::size_t>(j)] * c;
  }
  work.mO2L[static_cast<std::size_t>(l)] = o2;
}

// Holds the liquid-free trial state at oxygen potential muStar; solidDelta
// receives the change the buffering made.
void bufferSolids(double muStar) {
  copyTovrinStateStructure(work.hypoState, work.saveHypoState);
  // subsolidusmuO2 is given no state and works on the current one, so the trial state takes its
  // place for the call.
  copyTovrinStateStructure(work.hypoState, tovrinState);
  double mu = muStar;
  if (!subsolidusmuO2(0, &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
    std::printf("FAILURE in subsolidus fO2 buffering routine.  Removing buffer constraint.\n");
  copyTovrinStateStructure(tovrinState, work.hypoState);
  // Puts the real state back from the copy linearSearch took before calling; without that copy the
  // engine would go on from the trial point.
  copyTovrinStateStructure(work.saveTovrinState, tovrinState);
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || work.hypoState->nSolidInstances[k] <= 0) continue;
    const int nInst = work.hypoState->nSolidInstances[k];
    const int rows = solids[k].na == 1 ? 1 : 1 + solids[k].na;
    for (int r = k; r < k + rows; ++r) {
      constraints->solidDelta[r].resize(static_cast<std::size_t>(nInst));
      for (int inst = 0; inst < nInst; ++inst)
        constraints->solidDelta[r][inst] = work.hypoState->solidComp[r][inst] - work.saveHypoState->solidComp[r][inst];
    }
  }
}

}  // namespace

double linearSearch(int* flag, double lambda) {
  *flag = 0;
  TovrinState& st = *tovrinState;
  const ConstraintMode md = constraintMode(st);
  const double T = st.T, P = st.P, R = kGasConstant;
  // The liquid's presence is decided by its mass, not by the count of liquids, and it selects
  // between the two ways of buffering below.
  const bool liquidPresent = st.liquidMass != 0.0;
  if (constraints == nullptr) constraints = allocConstraintsPointer();
  if (liquidPresent && static_cast<int>(constraints->liquidDelta.size()) < st.nLiquids)
    constraints->liquidDelta.resize(static_cast<std::size_t>(st.nLiquids), std::vector<double>(static_cast<std::size_t>(nlc)));

  if (lambda < -2.0 || lambda > 2.0) return notComputable(flag);

  if (liquidPresent && st.nLiquids > work.maxNliq) work.maxNliq = st.nLiquids;
  work.mLiq.resize(static_cast<std::size_t>(work.maxNliq), std::vector<double>(static_cast<std::size_t>(nlc)));
  work.mLiqRef.resize(static_cast<std::size_t>(work.maxNliq), std::vector<double>(static_cast<std::size_t>(nlc)));
  work.mO2L.resize(static_cast<std::size_t>(work.maxNliq));
  work.muO2L.resize(static_cast<std::size_t>(work.maxNliq));

  if (liquidPresent) {
    for (int l = 0; l < st.nLiquids; ++l) {
      for (int j = 0; j < nlc; ++j) work.mLiq[l][j] = st.liquidComp[l][j] + lambda * st.liquidStep[l][j];
      if (!testLiq(32, T, P, 0, 0, nullptr, nullptr, nullptr, work.mLiq[l].data())) return notComputable(flag);
      // Copied before any buffering, since bufferLiquid measures its correction from this point.
      work.mLiqRef[l] = work.mLiq[l];
    }
  } else if (md.oxygen) {
    // The trial state that the buffer imposition works on; without a buffer
    // nothing reads it.
    work.hypoState = copyTovrinStateStructure(tovrinState, work.hypoState);
    work.saveTovrinState = copyTovrinStateStructure(tovrinState, work.saveTovrinState);
    // Allocated once; its contents do not matter here, because bufferSolids fills it before
    // reading it.
    if (work.saveHypoState == nullptr) work.saveHypoState = copyTovrinStateStructure(tovrinState, nullptr);
  }
  const bool trialState = !liquidPresent && md.oxygen;

  double* mSol = molesBuffer();
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] <= 0) continue;
    for (int inst = 0; inst < st.nSolidInstances[k]; ++inst) {
      const double m = st.solidComp[k][inst] + lambda * st.solidStep[k][inst];
      // An amount stepped exactly to zero passes, one below it does not: 0.3 with a step of -0.4
      // passes at lambda 0.5 (0.1 left) and is refused at 1 (-0.1).
      if (m < 0.0) return notComputable(flag);
      if (trialState) work.hypoState->solidComp[k][inst] = m;
      // A phase with nothing left has no composition to test.
      if (m > 0.0 && solids[k].na > 1) {
        for (int e = 0; e < solids[k].na; ++e) mSol[e] = st.solidComp[k + 1 + e][inst] + lambda * st.solidStep[k + 1 + e][inst];
        if (!solids[k].ops.test(32, T, P, 0, 0, nullptr, nullptr, nullptr, mSol)) return notComputable(flag);
        if (trialState)
          for (int e = 0; e < solids[k].na; ++e) work.hypoState->solidComp[k + 1 + e][inst] = mSol[e];
      }
    }
  }

  // An extrapolated T or P outside its range refuses the point here, whereas the iteration further
  // down clamps its iterates to the same bounds.
  if (md.tFree) {
    const double t = T + lambda * st.tStep;
    if (t < kTFreeMin || t > kTFreeMax) return notComputable(flag);
  } else if (md.vHeld) {
    const double p = P + lambda * st.pStep;
    if (p < kPFreeMin || p > kPFreeMax) return notComputable(flag);
  }

  const bool held = md.hHeld || md.sHeld || md.vHeld;
  // With T and P fixed, one correction is enough. Under a held property the buffer's fO2 moves
  // with T or P, so the correction is made inside the iteration instead.
  if (md.oxygen && !held) {
    if (liquidPresent) {
      for (int l = 0; l < st.nLiquids; ++l) {
        bufferLiquid(l, T, P, st.log10fO2);
        // Tested a second time because the new iron split has changed the composition that passed
        // above.
        if (!testLiq(32, T, P, 0, 0, nullptr, nullptr, nullptr, work.mLiq[l].data())) return notComputable(flag);
      }
    } else {
      // R T ln(fO2), the potential relative to the standard state of O2: at 1000 K and log10 fO2
      // of -10, about -191 kJ/mol.
      bufferSolids(R * T * kLn10 * st.log10fO2);
    }
  }

  // A trial solid amount, with the buffering reaction's change below the
  // solidus; the held functions' sums take them as a table, work.S (rows of
  // phases absent keep what they hold: nothing reads them).
  auto trialAmount = [&](int r, int inst) {
    double v = st.solidComp[r][inst] + lambda * st.solidStep[r][inst];
    if (md.oxygen && !liquidPresent && inst < static_cast<int>(constraints->solidDelta[r].size()))
      v += constraints->solidDelta[r][inst];
    return v;
  };
  auto trialSolids = [&]() -> const DoubleRows& {
    DoubleRows& S = work.S;
    if (S.size() != st.solidComp.size()) S.resize(st.solidComp.size());
    for (int k = 0; k < npc; ++k) {
      if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] <= 0) continue;
      const int rows = solids[k].na == 1 ? 1 : 1 + solids[k].na;
      for (int r = k; r < k + rows; ++r) {
        // Rows only grow, and the table is shared, so the reference returned is good until the
        // next call refills it.
        if (S[r].size() < st.solidComp[r].size()) S[r].resize(st.solidComp[r].size());
        for (int inst = 0; inst < st.nSolidInstances[k]; ++inst) S[r][inst] = trialAmount(r, inst);
      }
    }
    return S;
  };

  if (held) {
    // Chooses the unknown to solve for: T when it is free, otherwise P.
    const bool thermal = md.tFree;
    const SystemSumPair pair = md.hHeld ? SUM_ENTHALPY_CP : md.sHeld ? SUM_ENTROPY_CP : SUM_VOLUME_DVDP;
    const double ref = md.hHeld ? st.refEnthalpy : md.sHeld ? st.refEntropy : st.refVolume;
    // Relative to the held value: about 2e-15 when solving for T and 2e-14 when solving for P.
    const double tol = thermal ? 10.0 * DBL_EPSILON : 100.0 * DBL_EPSILON;
    double x = thermal ? T + lambda * st.tStep : P + lambda * st.pStep;
    if (thermal)
      constraints->tNew = x;
    else
      constraints->pNew = x;
    // A reference that is not finite skips the iteration and leaves T or P at its extrapolated
    // value.
    for (int pass = 0; std::isfinite(ref) && pass < 50; ++pass) {
      const double t = thermal ? x : T, p = thermal ? P : x;
      if (md.oxygen) {
        constraints->log10fO2New = getlog10fo2(st.fo2Path, t, p);
        if (liquidPresent) {
          for (int l = 0; l < st.nLiquids; ++l) bufferLiquid(l, t, p, constraints->log10fO2New);
        } else {
          if (thermal)
            work.hypoState->T = t;
          else
            work.hypoState->P = p;
          bufferSolids(R * (thermal ? t : T) * kLn10 * constraints->log10fO2New);
        }
      }
      double D = 0.0;
      const DoubleRows& S = trialSolids();
      // Besides the sum, this call sets the standard states at t and p, and the potential below
      // reads them without computing them again.
      const double X = systemSum(pair, work.mLiq, liquidPresent ? st.nLiquids : 0, S, st.nSolidInstances, t, p, &D);
      const double r = X - ref;
      // Newton's step. dH/dT is Cp, so an enthalpy 10 too high with Cp 5 lowers T by 2. dS/dT is
      // Cp/T, hence the extra factor x: an entropy 0.5 too high at 1500 with Cp 300 lowers T by
      // 2.5. For volume D is dV/dP.
      const double next = md.sHeld && !md.hHeld ? x - r * x / D : x - r / D;
      if (!std::isfinite(next)) break;  // no heat capacity or compressibility to follow
      x = thermal ? std::fmin(std::fmax(next, kTFreeMin), kTFreeMax) : std::fmin(std::fmax(next, kPFreeMin), kPFreeMax);
      if (thermal)
        constraints->tNew = x;
      else
        constraints->pNew = x;
      // The residual belongs to the point before the step, so the last step is kept even when the
      // test already passes.
      if (std::fabs(r) <= tol * std::fabs(ref)) break;
    }
    if (md.oxygen) {
      const double t = thermal ? x : T, p = thermal ? P : x;
      // systemSum does not refresh oxygen, so its standard state is brought to the solved T and P
      // here, before the buffer's potential uses it.
      gibbs("o2", &oxygen.reference, nullptr, nullptr, &oxygen.current, t, p);
    }
  }

  const double Te = md.tFree ? constraints->tNew : T;
  const double Pe = md.vHeld && !md.tFree ? constraints->pNew : P;
  double phi = 0.0;
  // The quantity that is least at equilibrium depends on what is held: minus the entropy at held
  // enthalpy, the enthalpy at held entropy, G - PV at held volume, and G otherwise.
  auto term = [&](const ThermoData& z, double m) {
    if (md.hHeld) phi -= m * z.s;
    else if (md.sHeld) phi += m * z.h;
    else if (md.vHeld) phi += m * (z.g - Pe * z.v);
    else phi += m * z.g;
  };
  auto mixing = [&](const PhaseMixing& pm, double n) {
    double x = 0.0, v = 0.0;
    if (md.hHeld) {
      pm.smix(1, Te, Pe, &x, nullptr, nullptr);
      phi -= n * x;
    } else if (md.sHeld) {
      pm.hmix(Te, Pe, &x);
      phi += n * x;
    } else {
      pm.gmix(1, Te, Pe, &x, nullptr, nullptr, nullptr);
      if (md.vHeld) pm.vmix(1, Te, Pe, &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      // v stays zero unless volume is held, so the same line gives plain G of mixing in the
      // ordinary case.
      phi += n * (x - Pe * v);
    }
  };
  double nO2 = 0.0;
  if (liquidPresent) {
    PhaseMixing& pm = work.phases.at(-1);
    for (int l = 0; l < st.nLiquids; ++l) {
      double n = 0.0;
      for (int j = 0; j < nlc; ++j) {
        term(liquid[j].current, work.mLiq[l][j]);
        n += work.mLiq[l][j];
      }
      pm.convert(work.mLiq[l].data(), Te, Pe, false, false);
      mixing(pm, n);
      // mO2L is filled only by bufferLiquid, so it has meaning only under a buffer.
      if (md.oxygen) nO2 += work.mO2L[static_cast<std::size_t>(l)];
    }
  }
  for (int k = 0; k < npc; ++k) {
    if (solids[k].type != ROW_PHASE || st.nSolidInstances[k] <= 0) continue;
    if (solids[k].na == 1) {
      for (int inst = 0; inst < st.nSolidInstances[k]; ++inst) {
        const double n = trialAmount(k, inst);
        term(solids[k].current, n);
        nO2 += oxygen.o2PerSolid[static_cast<std::size_t>(k)] * n;
      }
      continue;
    }
    PhaseMixing& pm = work.phases.at(k);
    double* m = molesBuffer();
    for (int inst = 0; inst < st.nSolidInstances[k]; ++inst) {
      for (int e = 0; e < solids[k].na; ++e) {
        m[e] = trialAmount(k + 1 + e, inst);
        term(solids[k + 1 + e].current, m[e]);
        nO2 += oxygen.o2PerSolid[static_cast<std::size_t>(k + 1 + e)] * m[e];
      }
      // Has to precede both the test and the mixing terms: it fills pm.r, which the test reads.
      pm.convert(m, Te, Pe, false, false);
      // The moles' test of some models admits compositions their own test of
      // r refuses (a clinopyroxene with less than no Mg and Fe on M2, whose
      // site fractions then sit at the floor): both must hold.
      if (!solids[k].ops.test(16, Te, Pe, 0, 0, nullptr, nullptr, pm.r.data(), nullptr)) return notComputable(flag);
      mixing(pm, trialAmount(k, inst));
    }
  }
  if (md.oxygen) {
    // Standard state of O2 plus R T ln(fO2), taken at the solved T and P rather than the starting
    // ones.
    const double muBuf = oxygen.current.g + R * Te * kLn10 * getlog10fo2(st.fo2Path, Te, Pe);
    if (liquidPresent)
      for (int l = 0; l < st.nLiquids; ++l) {
        double mu = 0.0;
        muO2Liq(1, Te, Pe, work.mLiq[l].data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr);
        // muO2Liq's value is relative to the O2 standard state; adding that state puts it on the
        // same footing as muBuf.
        work.muO2L[static_cast<std::size_t>(l)] = mu + oxygen.current.g;
      }
    // Under a buffer the system is open to oxygen, so mu(O2) times the oxygen held is taken off
    // the potential. At held enthalpy the potential is an entropy, hence the division by Te.
    // Otherwise, with liquid present, the first liquid's potential applies to the oxygen of all
    // phases.
    if (md.hHeld)
      phi -= nO2 * muBuf / Te;
    else
      phi -= nO2 * (liquidPresent ? work.muO2L[0] : muBuf);
  }
  return phi;
}

const char* linear_search_ver() { return "linear_search 2.3.1"; }

}  // namespace orv
