// Nepheline, (Na, K, vacancy)A (Na, K, Ca)3B Al(4-v) Si(4+v) O16, with K-Na
// ordering between the A site and the three B sites. End members, in row
// order: na-nepheline, k-nepheline, vc-nepheline, ca-nepheline; r0, r1, r2 are
// the mole fractions of the last three. Callers reach the operations through
// the nepheline row's ops.
#pragma once

#include "core/tables.h"
#include "phases/common/phase_contract.h"

namespace orv {

int testNph(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conNph(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actNph(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixNph(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixNph(int mask, double t, double p, double* r, double* h);
void smixNph(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixNph(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixNph(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispNph(int mask, double t, double p, double* r, char** formula);

const char* nepheline_ver();

// The nine operations in contract order, and what the engine needs to know of
// the phase; registered together.
SolidPhaseOps nephelineOps();
SolidPhaseTraits nephelineTraits();

// The ordering solve and the energy at a given ordering state, for tests and
// benchmarks (one ordering variable: s = K on A less K on one B site).
const OrderingProbe& nephelineOrderingProbe();

}  // namespace orv
