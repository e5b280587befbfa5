// Hornblende, NaCa2(Mg, Fe2+)4(Al, Fe3+)Al2Si6O22(OH)2: Fe2+-Mg on the four M
// sites and Fe3+-Al on one octahedral site, each an independent symmetric
// regular solution. End members, in row order: pargasite, ferropargasite,
// magnesiohastingsite; r0 = x(ferropargasite), r1 = x(magnesiohastingsite)
// (r0 + r1 > 1, a negative pargasite fraction, is admissible). Callers reach
// the operations through the hornblende row's ops.
#pragma once

#include "core/tables.h"

namespace orv {

int testHrn(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conHrn(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actHrn(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixHrn(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixHrn(int mask, double t, double p, double* r, double* h);
void smixHrn(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixHrn(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixHrn(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispHrn(int mask, double t, double p, double* r, char** formula);

const char* hornblende_ver();

SolidPhaseOps hornblendeOps();
SolidPhaseTraits hornblendeTraits();

}  // namespace orv
