// Cummingtonite, (Mg, Fe)7Si8O22(OH)2, with Fe-Mg ordering over M13, M2 and
// M4. End members, in row order: cummingtonite, grunerite;
// r = 2 x(grunerite) - 1. Callers reach the operations through the
// cummingtonite row's ops.
#pragma once

#include "core/tables.h"
#include "phases/common/phase_contract.h"

namespace orv {

int testCum(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conCum(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actCum(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixCum(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixCum(int mask, double t, double p, double* r, double* h);
void smixCum(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixCum(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixCum(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispCum(int mask, double t, double p, double* r, char** formula);

const char* cummingtonite_ver();

SolidPhaseOps cummingtoniteOps();
SolidPhaseTraits cummingtoniteTraits();

// The ordering solve, for tests and benchmarks (s0 = XFe(M4) - XFe(M13),
// s1 = XFe(M4) - XFe(M2)).
const OrderingProbe& cummingtoniteOrderingProbe();

}  // namespace orv
