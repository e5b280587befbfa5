// The ternary feldspar albite-anorthite-sanidine, as two phase models of one
// form that differ in the enthalpy parameters of their excess: alkali feldspar
// (operations ...Fld, module `feldspar`) and plagioclase (...Plg, module
// `plagioclase`). End members, in row order: albite, anorthite, sanidine;
// r0 = x(albite), r1 = x(anorthite). Callers reach the operations through the
// "alkali-feldspar" and "plagioclase" rows' ops.
#pragma once

#include "core/tables.h"

namespace orv {

int testFld(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conFld(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actFld(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixFld(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixFld(int mask, double t, double p, double* r, double* h);
void smixFld(int mask, double t, double p, double* r, double* s, double* dsdr, double** d2sdr2);
void cpmixFld(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixFld(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispFld(int mask, double t, double p, double* r, char** formula);

int testPlg(int mask, double t, double p, int na, int nr, const char** names,
            const char** formulas, double* r, double* m);
void conPlg(int inpMask, int outMask, double t, double p, double* e, double* m, double* r,
            double* x, double** dm, double*** d2m, double** dr, double**** d3m);
void actPlg(int mask, double t, double p, double* r, double* a, double* mu, double** dadr);
void gmixPlg(int mask, double t, double p, double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3);
void hmixPlg(int mask, double t, double p, double* r, double* h);
void smixPlg(int mask, double t, double p, double* r, double* s, double* dsdr, double** d2sdr2);
void cpmixPlg(int mask, double t, double p, double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixPlg(int mask, double t, double p, double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
             double* d2vdrdt, double* d2vdrdp);
void dispPlg(int mask, double t, double p, double* r, char** formula);

const char* feldspar_ver();
const char* plagioclase_ver();

// The nine operations of each, in contract order.
SolidPhaseOps feldsparOps();
SolidPhaseOps plagioclaseOps();

// What the engine needs to know of each: the activity-coefficient iteration
// estimates their saturation first, and each splits into two instances at most;
// the subsolidus norm places its feldspar as plagioclase.
SolidPhaseTraits feldsparTraits();
SolidPhaseTraits plagioclaseTraits();

}  // namespace orv
