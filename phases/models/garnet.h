// Garnet, the ternary almandine-grossular-pyrope: ideal mixing on a site of
// three cations plus an asymmetric Margules excess whose volume terms count
// from zero pressure. End members, in row order: almandine, grossular, pyrope;
// r0 = x(almandine), r1 = x(grossular). Callers reach the operations through
// the garnet row's ops.
#pragma once

#include "core/tables.h"

namespace orv {

int testGrn(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conGrn(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actGrn(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixGrn(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixGrn(int mask, double t, double p, double* r, double* h);
void smixGrn(int mask, double t, double p, double* r, double* s, double* dsdr, double** d2sdr2);
void cpmixGrn(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixGrn(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispGrn(int mask, double t, double p, double* r, char** formula);

const char* garnet_ver();

// The nine operations in contract order.
SolidPhaseOps garnetOps();

// The subsolidus norm's garnet.
SolidPhaseTraits garnetTraits();

}  // namespace orv
