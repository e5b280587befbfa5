// Rhombohedral oxide of calculation modes 0, 1, 3 and 4: the solution of
// geikielite, hematite, ilmenite, pyrophanite and corundum (row order), with
// Fe2+, Mg and Mn ordered against Ti between the two cation layers, a
// short-range-order correction of the disordered entropy and forty parameters
// that a host program may change at run time. r0 = x(ilmenite),
// r1 = x(geikielite), r2 = x(pyrophanite), r3 = x(corundum); hematite is the
// dependent end member. Callers reach the operations through the rhm-oxide
// row of those solid tables.
#pragma once

#include "core/tables.h"
#include "phases/common/ordered_solution.h"
#include "phases/common/phase_contract.h"
#include "phases/models/rhomsvandelo_parameters.h"

namespace orv {

int testVdl(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conVdl(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actVdl(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixVdl(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixVdl(int mask, double t, double p, double* r, double* h);
void smixVdl(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixVdl(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixVdl(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispVdl(int mask, double t, double p, double* r, char** formula);

const char* rhomsvandelo_ver();

// The nine operations in contract order.
SolidPhaseOps rhomsvandeloOps();
// What the engine needs of the phase: its affinity estimated by least squares
// alone, unmixing allowed, no place in the subsolidus norm.
SolidPhaseTraits rhomsvandeloTraits();

// The mixture ordering solve and the energy at a given ordering state, for
// tests and benchmarks (three ordering variables: s0 Fe2+, s1 Mg, s2 Mn, each
// the excess of its cation on layer A over layer B).
const OrderingProbe& rhomsvandeloOrderingProbe();

// The ordering of the pure titanates, the properties of the ordered pure end
// members and the short-range-order fraction, for tests.
const ordered::ModelProbe& rhomsvandeloProbe();

}  // namespace orv
