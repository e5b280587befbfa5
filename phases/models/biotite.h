// Biotite, K(Fe, Mg)3AlSi3O10(OH)2: a symmetric regular solution of annite and
// phlogopite with one mixing site per formula unit. End members, in row
// order: annite, phlogopite; r = x(annite). Callers reach the operations
// through the biotite row's ops.
#pragma once

#include "core/tables.h"

namespace orv {

int testBio(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conBio(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actBio(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixBio(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixBio(int mask, double t, double p, double* r, double* h);
void smixBio(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixBio(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixBio(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispBio(int mask, double t, double p, double* r, char** formula);

const char* biotite_ver();

SolidPhaseOps biotiteOps();
SolidPhaseTraits biotiteTraits();

}  // namespace orv
