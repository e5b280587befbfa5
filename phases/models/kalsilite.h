// Kalsilite, the nepheline end members na-, k-, vc- and ca-nepheline mixing on
// one alkali site with vacancies, without internal ordering. End members, in
// row order: na-nepheline, k-nepheline, vc-nepheline, ca-nepheline;
// r0 = x(k-nepheline), r1 = x(vc-nepheline), r2 = x(ca-nepheline). Callers
// reach the operations through the kalsilite row's ops.
#pragma once

#include "core/tables.h"

namespace orv {

int testKal(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conKal(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actKal(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixKal(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixKal(int mask, double t, double p, double* r, double* h);
void smixKal(int mask, double t, double p, double* r, double* s, double* dsdr, double** d2sdr2);
void cpmixKal(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixKal(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispKal(int mask, double t, double p, double* r, char** formula);

const char* kalsilite_ver();

// The nine operations in contract order.
SolidPhaseOps kalsiliteOps();

// A failed least-squares estimate of its saturation is made once more.
SolidPhaseTraits kalsiliteTraits();

}  // namespace orv
