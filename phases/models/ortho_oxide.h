// The orthorhombic Fe-Ti oxide (pseudobrookite structure), M1 M2(2) O5 with
// Fe3+, Fe2+, Mg and Ti ordered between the M1 site and the two M2 sites. End
// members, in row order: pseudobrookite Fe2TiO5, ferropseudobrookite FeTi2O5,
// karrooite MgTi2O5; r0, r1 are the mole fractions of the last two. Each pure
// end member orders too: mixing properties are taken relative to them at their
// own ordering. Callers reach the operations through the ortho-oxide row's ops.
#pragma once

#include "core/tables.h"
#include "phases/common/ordered_solution.h"
#include "phases/common/phase_contract.h"

namespace orv {

int testOox(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conOox(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actOox(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixOox(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixOox(int mask, double t, double p, double* r, double* h);
void smixOox(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixOox(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixOox(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispOox(int mask, double t, double p, double* r, char** formula);

const char* ortho_oxide_ver();

// The nine operations in contract order, and what the engine needs to know of
// the phase; registered together.
SolidPhaseOps orthoOxideOps();
SolidPhaseTraits orthoOxideTraits();

// The ordering solve and the energy at a given ordering state, for tests and
// benchmarks (three ordering variables, one per end member: raising s_i by 1
// moves half a cation of that end member from M2 to M1 and half a Ti back).
const OrderingProbe& orthoOxideOrderingProbe();

// The ordering and properties of the three pure end members, for tests and
// benchmarks.
const ordered::ModelProbe& orthoOxidePureProbe();

}  // namespace orv
