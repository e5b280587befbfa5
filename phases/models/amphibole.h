// Clino- and orthoamphibole, one model of (Ca, Mg, Fe)7Si8O22(OH)2 with Fe-Mg
// ordering over M13, M2 and M4 in two structural forms. End members, in row
// order: cummingtonite, grunerite, tremolite; r0 = 2 x(grunerite) - 1,
// r1 = x(tremolite). The forms differ in their interaction parameters, and
// the ortho form adds an enthalpy, entropy and volume to each end member
// (its G is measured from the same end-member rows as the clino form's).
// Each form keeps its own ordering caches. Callers reach the operations
// through the phase rows' ops.
#pragma once

#include "core/tables.h"
#include "phases/common/phase_contract.h"

namespace orv {

int testCph(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conCph(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actCph(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixCph(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixCph(int mask, double t, double p, double* r, double* h);
void smixCph(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixCph(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixCph(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispCph(int mask, double t, double p, double* r, char** formula);

int testOph(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conOph(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actOph(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixOph(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixOph(int mask, double t, double p, double* r, double* h);
void smixOph(int mask, double t, double p, double* r, double* entropy, double* dEntropyDr,
             double** d2EntropyDr2);
void cpmixOph(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixOph(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispOph(int mask, double t, double p, double* r, char** formula);

const char* clinoamphibole_ver();
const char* orthoamphibole_ver();

SolidPhaseOps clinoamphiboleOps();
SolidPhaseOps orthoamphiboleOps();
SolidPhaseTraits amphiboleTraits();

// The ordering solves, for tests and benchmarks (s0 = XFe(M4) - XFe(M13),
// s1 = XFe(M4) - XFe(M2)).
const OrderingProbe& clinoamphiboleOrderingProbe();
const OrderingProbe& orthoamphiboleOrderingProbe();

}  // namespace orv
