// Melilite, (Ca, Na)2 (Mg, Fe2+, Al, Si)T1 (Al, Si)2T2 O7, with Al-Si order
// between the T1 site and the two T2 sites. End members, in row order:
// akermanite, gehlenite, iron-akermanite, soda-melilite; r0, r1, r2 are the
// mole fractions of the last three. Pure gehlenite orders too: mixing
// properties are taken relative to it at its own ordering. Callers reach the
// operations through the melilite row's ops.
#pragma once

#include "core/tables.h"
#include "phases/common/ordered_solution.h"
#include "phases/common/phase_contract.h"

namespace orv {

int testMel(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conMel(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actMel(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixMel(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixMel(int mask, double t, double p, double* r, double* h);
void smixMel(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixMel(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixMel(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispMel(int mask, double t, double p, double* r, char** formula);

const char* melilite_ver();

// The nine operations in contract order, and what the engine needs to know of
// the phase; registered together.
SolidPhaseOps meliliteOps();
SolidPhaseTraits meliliteTraits();

// The ordering solve and the energy at a given ordering state, for tests and
// benchmarks (one ordering variable: s = Al moved from T1 to T2).
const OrderingProbe& meliliteOrderingProbe();

// The ordering and properties of the pure end members, of which gehlenite
// alone orders, for tests and benchmarks.
const ordered::ModelProbe& gehlenitePureProbe();

}  // namespace orv
