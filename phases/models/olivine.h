// Olivine, (Ca, Mg, Fe, Mn, Co, Ni)2SiO4, with cation ordering over M1 and M2.
// End members, in row order: tephroite, fayalite, co-olivine, ni-olivine,
// monticellite, forsterite. r0..r3 = 2x - 1 of the first four, r4 = x of
// monticellite. Callers reach the operations through the olivine row's ops.
#pragma once

#include "core/tables.h"
#include "phases/common/phase_contract.h"

namespace orv {

int testOlv(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conOlv(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actOlv(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixOlv(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixOlv(int mask, double t, double p, double* r, double* h);
void smixOlv(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixOlv(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixOlv(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispOlv(int mask, double t, double p, double* r, char** formula);

const char* olivine_ver();

// The nine operations in contract order, and what the engine needs to know of
// the phase; registered together.
SolidPhaseOps olivineOps();
SolidPhaseTraits olivineTraits();

// The ordering solve and the energy at a given ordering state, for tests and
// benchmarks (four ordering variables: Mn, Fe towards M2; Co, Ni towards M1).
const OrderingProbe& olivineOrderingProbe();

}  // namespace orv
