// Clinopyroxene: the pyroxene model (phases/models/pyroxene.h) in its clino
// structure, with the clinopyroxene module's own ordering caches and a limit
// of 1000 Newton passes per ordering solve. End members, in row order:
// diopside, clinoenstatite, hedenbergite, alumino-buffonite, buffonite,
// essenite, jadeite. Callers reach the operations through the clinopyroxene
// row's ops.
#pragma once

#include "core/tables.h"
#include "phases/models/pyroxene.h"

namespace orv {

int testCpx(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conCpx(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actCpx(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixCpx(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixCpx(int mask, double t, double p, double* r, double* h);
void smixCpx(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixCpx(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixCpx(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispCpx(int mask, double t, double p, double* r, char** formula);

// 1 when the ortho structure has the strictly lower Gibbs energy at (T, P, r),
// each structure at its own ordering state from this module's solve; 0
// otherwise (also when either energy is not a number). Leaves the module's
// flag at clino.
int isOrthopyroxene(double t, double p, double* r);

const char* clinopyroxene_ver();

// The nine operations in contract order.
SolidPhaseOps clinopyroxeneOps();

// What the engine needs to know of the phase: the pyroxene activity-coefficient
// estimator serves it first, it may unmix into at most three instances, and
// the subsolidus norm places it as clinopyroxene.
SolidPhaseTraits clinopyroxeneTraits();

}  // namespace orv
