// Spinel, the cubic oxide AB2O4, with Mg, Fe2+, Al and Fe3+ ordered between the
// tetrahedral site and the two octahedral sites (Cr and Ti octahedral only).
// End members, in row order: chromite, hercynite, magnetite, spinel,
// ulvospinel. r0 = x(spinel), r1 = x(chromite), r2 = x(ulvospinel),
// r3 = x(magnetite); hercynite is the dependent end member. Callers reach the
// operations through the spinel row's ops.
#pragma once

#include "core/tables.h"
#include "phases/common/phase_contract.h"

namespace orv {

int testSpn(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conSpn(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actSpn(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixSpn(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixSpn(int mask, double t, double p, double* r, double* h);
void smixSpn(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixSpn(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixSpn(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispSpn(int mask, double t, double p, double* r, char** formula);

const char* spinel_ver();

// Recalibration of the process-wide model parameters (J, J/K). After any of
// them, every ordering solve is redone at every call.
void resetValueOfW45andW45p(double w45, double w45p);
void resetValueOfH55(double h55);
void resetValueOfS55(double s55);
void resetValueOfW55(double w55);

// The nine operations in contract order, and what the engine needs to know of
// the phase; registered together.
SolidPhaseOps spinelOps();
SolidPhaseTraits spinelTraits();

// The mixture ordering solve and the energy at a given ordering state, for
// tests and benchmarks (three ordering variables: s0 = Mg(T) - Mg(O),
// s1 = (Al(O) - Al(T)) / 2, s2 = (Fe3+(O) - Fe3+(T)) / 2).
const OrderingProbe& spinelOrderingProbe();

// The ordering of the three pure end members with internal order (spinel,
// hercynite, magnetite, in that order), for tests and benchmarks.
struct SpinelPureProbe {
  // Bits 1 t, 2 dt/dT, 4 dt/dP, 8 d2t/dT2, 16 d2t/dTdP, 32 d2t/dP2; three
  // values each.
  void (*pureOrder)(int mask, double t, double p, double* s, double* dsdt, double* dsdp,
                    double* d2sdt2, double* d2sdtdp, double* d2sdp2) = nullptr;
  // dG/dt of each of the three at its ordering variable t.
  void (*gradient)(double t, double p, const double* s, double* dgdt) = nullptr;
  // Pure end-member properties in row order (five values each): G, H, S, Cp, dCp/dT.
  void (*properties)(double t, double p, double* g, double* h, double* s, double* cp,
                     double* dcpdt) = nullptr;
  // Iterations and convergence of the last pure solve; number of solves so far.
  int (*lastIterations)() = nullptr;
  bool (*lastConverged)() = nullptr;
  long (*solveCount)() = nullptr;
};
const SpinelPureProbe& spinelPureProbe();

}  // namespace orv
