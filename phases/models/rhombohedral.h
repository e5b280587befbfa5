// Rhombohedral oxide of calculation mode 2: the ilmenite-hematite solution of
// four end members, with Fe2+, Mg and Mn ordered against Ti between the two
// cation layers. End members, in row order: geikielite, hematite, ilmenite,
// pyrophanite. r0 = x(ilmenite), r1 = x(geikielite), r2 = x(pyrophanite);
// hematite is the dependent end member. Callers reach the operations through
// the rhm-oxide row of the mode-2 solid table.
#pragma once

#include "core/tables.h"
#include "phases/common/ordered_solution.h"
#include "phases/common/phase_contract.h"

namespace orv {

int testRhm(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conRhm(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actRhm(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixRhm(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixRhm(int mask, double t, double p, double* r, double* h);
void smixRhm(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixRhm(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixRhm(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispRhm(int mask, double t, double p, double* r, char** formula);

const char* rhombohedral_ver();

// The nine operations in contract order.
SolidPhaseOps rhombohedralOps();
// What the engine needs of the phase: its affinity estimated by least squares
// alone, unmixing allowed, no place in the subsolidus norm.
SolidPhaseTraits rhombohedralTraits();

// The mixture ordering solve and the energy at a given ordering state, for
// tests and benchmarks (three ordering variables: s0 Fe2+, s1 Mg, s2 Mn, each
// the excess of its cation on layer A over layer B).
const OrderingProbe& rhombohedralOrderingProbe();

// The ordering of the pure titanates and the properties of the ordered pure
// end members, for tests (no short-range order in this model).
const ordered::ModelProbe& rhombohedralProbe();

}  // namespace orv
