// Leucite, a solution of leucite, analcime and na-leucite with two sites (the
// second of weight 3/2) and no internal ordering. End members, in row order:
// leucite, analcime, na-leucite; r0 = x(leucite), r1 = x(analcime); r0 + r1
// may exceed 1. Callers reach the operations through the leucite row's ops.
#pragma once

#include "core/tables.h"

namespace orv {

int testLeu(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conLeu(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actLeu(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixLeu(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixLeu(int mask, double t, double p, double* r, double* h);
void smixLeu(int mask, double t, double p, double* r, double* s, double* dsdr, double** d2sdr2);
void cpmixLeu(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixLeu(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispLeu(int mask, double t, double p, double* r, char** formula);

const char* leucite_ver();

// The nine operations in contract order.
SolidPhaseOps leuciteOps();

// Nothing beyond the engine's defaults.
SolidPhaseTraits leuciteTraits();

}  // namespace orv
