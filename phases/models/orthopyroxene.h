// Orthopyroxene: the pyroxene model (phases/models/pyroxene.h) in its ortho
// structure, with the orthopyroxene module's own ordering caches and a limit
// of 100 Newton passes per ordering solve. End members, in row order:
// diopside, clinoenstatite, hedenbergite, alumino-buffonite, buffonite,
// essenite, jadeite. Callers reach the operations through the orthopyroxene
// row's ops.
#pragma once

#include "core/tables.h"
#include "phases/models/pyroxene.h"

namespace orv {

int testOpx(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conOpx(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actOpx(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixOpx(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixOpx(int mask, double t, double p, double* r, double* h);
void smixOpx(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixOpx(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixOpx(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispOpx(int mask, double t, double p, double* r, char** formula);

// 1 when the clino (pigeonite) structure has a Gibbs energy no higher than
// the ortho structure at (T, P, r), each at its own ordering state from this
// module's solve (also when either energy is not a number); 0 otherwise.
// Leaves the module's flag at ortho.
int isPigeonite(double t, double p, double* r);

const char* orthopyroxene_ver();

// The nine operations in contract order.
SolidPhaseOps orthopyroxeneOps();

// What the engine needs to know of the phase: the pyroxene activity-coefficient
// estimator serves it first, the unmixing test never splits it (a second
// pyroxene arrives as clinopyroxene), and the subsolidus norm places it as
// orthopyroxene.
SolidPhaseTraits orthopyroxeneTraits();

}  // namespace orv
