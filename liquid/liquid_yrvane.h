// The ordered-species liquid of calculation mode 0 (the Yrvane tables): its
// module state and the bodies to which the public liquid functions pass their
// calls in that mode (and for every mode value outside 1..4).
#pragma once

#include "liquid/ordered_liquid.h"

namespace orv {

// Rows 210 onwards of the mode-0 interaction table: one adjustment of
// enthalpy, entropy and volume per solid row, added to the solid table at
// start-up (all 0 in the calibration).
inline constexpr int kSolidAdjustmentRows = 108;
inline constexpr int kYrvaneParameterRows = kOlTableRows + kSolidAdjustmentRows;

// The interaction table of mode 0 (modelParameters points at it): the pairs,
// the species corrections and the solid-row adjustments.
extern ModelParameter originalModelParameters[kYrvaneParameterRows];
extern ModelParameter* modelParameters;

// The mode-0 model (set up on the first call that needs it).
OrderedLiquid& yrvaneLiquidModel();

void conLiq_yrvane(int inpMask, int outMask, double t, double p, double* ox, const double* m, double* r, double* x,
                   double** dm, double*** d2m, double* logfO2);
int testLiq_yrvane(int mask, double t, double p, int na, int nr, const char* const* names,
                   const char* const* formulas, const double* r, const double* m);
void dispLiq_yrvane(int mask, double t, double p, const double* r, char** formula);
void actLiq_yrvane(int mask, double t, double p, const double* r, double* a, double* mu, double** dadr,
                   double** dmudw);
void gmixLiq_yrvane(int mask, double t, double p, const double* r, double* g, double* dgdr, double** d2gdr2,
                    double*** d3gdr3);
void hmixLiq_yrvane(int mask, double t, double p, const double* r, double* h, double* dhdw);
void smixLiq_yrvane(int mask, double t, double p, const double* r, double* s, double* dsdr, double** d2sdr2,
                    double* dsdw);
void cpmixLiq_yrvane(int mask, double t, double p, const double* r, double* cp, double* dcpdt, double* dcpdr);
void vmixLiq_yrvane(int mask, double t, double p, const double* r, double* v, double* dvdr, double** d2vdr2,
                    double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2, double* d2vdrdt,
                    double* d2vdrdp, double* dvdw);
void muO2Liq_yrvane(int mask, double t, double p, const double* m, double* mu, double* dmudm, double* dmudt,
                    double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp, double* d2mudt2,
                    double* d2mudtdp, double* d2mudp2);
void visLiq_yrvane(int mask, double t, double p, const double* r, double* viscosity);

// 1 (the load value): activities and mixing properties are relative to the
// mechanical mixture of the components; 0: the liquid's own properties.
void setModeToMixingLiq(int mode);
const char* liquid_ver();

}  // namespace orv
