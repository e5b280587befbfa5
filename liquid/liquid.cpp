// The liquid interface: each public function hands its call, arguments
// unchanged, to the calibration of the current calculation mode.
//
// Modes 1 and 2 have the regular-solution calibration, mode 0 (and every value
// outside 1..4) the ordered-species calibration. The volatile-bearing
// calibrations of modes 3 and 4 are not part of this build yet: a call in those
// modes writes nothing and sets an error state that the caller can read.
#include "liquid/liquid.h"

#include <cstdio>

#include "core/state.h"
#include "core/tables.h"
#include "liquid/liquid_v34.h"
#include "liquid/liquid_yrvane.h"

namespace orv {

int liqERRstate = LIQ_ERR_NONE;

namespace {

enum class Calibration { RegularSolution, VolatileCO2H2O, VolatileCO2, OrderedSpecies };

// The order of the tests is the dispatch rule's: 1 or 2, then 4, then 3.
Calibration calibrationInForce() {
  const int mode = calculationMode;
  if (mode == CALC_MODE_ZARVO || mode == CALC_MODE_VUXORA) return Calibration::RegularSolution;
  if (mode == CALC_MODE_ZARVO_CO2_H2O) return Calibration::VolatileCO2H2O;
  if (mode == CALC_MODE_ZARVO_CO2) return Calibration::VolatileCO2;
  return Calibration::OrderedSpecies;
}

// Modes 3 and 4: the error state, and one line per process saying why.
void calibrationUnavailable() {
  static bool told = false;
  if (!told) {
    told = true;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Liquid model not available: calculation mode %d needs %s, which this build does not have.\n",
                 calculationMode,
                 calibrationInForce() == Calibration::VolatileCO2 ? "the ordered-species liquid with CO2"
                                                                   : "the ordered-species liquid with CO2 and H2O");
  }
  liqERRstate = LIQ_ERR_NO_CALIBRATION;
}

// The engine's hold on conLiq and muO2Liq (outside mode 0).
bool heldByEngine() {
  return calculationMode != CALC_MODE_YRVANE && tovrinState != nullptr && tovrinState->engineFlagA != 0;
}

}  // namespace

void conLiq(int inpMask, int outMask, double t, double p, double* ox, const double* m, double* r, double* x,
            double** dm, double*** d2m, double* logfO2) {
  liqERRstate = LIQ_ERR_NONE;
  if (heldByEngine()) return;
  switch (calibrationInForce()) {
    case Calibration::RegularSolution: return conLiq_v34(inpMask, outMask, t, p, ox, m, r, x, dm, d2m, logfO2);
    case Calibration::OrderedSpecies: return conLiq_yrvane(inpMask, outMask, t, p, ox, m, r, x, dm, d2m, logfO2);
    default: return calibrationUnavailable();
  }
}

int testLiq(int mask, double t, double p, int na, int nr, const char* const* names,
            const char* const* formulas, const double* r, const double* m) {
  switch (calibrationInForce()) {
    case Calibration::RegularSolution: return testLiq_v34(mask, t, p, na, nr, names, formulas, r, m);
    case Calibration::OrderedSpecies: return testLiq_yrvane(mask, t, p, na, nr, names, formulas, r, m);
    default: calibrationUnavailable(); return 0;
  }
}

void dispLiq(int mask, double t, double p, const double* r, char** formula) {
  switch (calibrationInForce()) {
    case Calibration::RegularSolution: return dispLiq_v34(mask, t, p, r, formula);
    case Calibration::OrderedSpecies: return dispLiq_yrvane(mask, t, p, r, formula);
    default: return calibrationUnavailable();
  }
}

void actLiq(int mask, double t, double p, const double* r, double* a, double* mu, double** dadr,
            double** dmudw) {
  liqERRstate = LIQ_ERR_NONE;
  switch (calibrationInForce()) {
    case Calibration::RegularSolution: return actLiq_v34(mask, t, p, r, a, mu, dadr);
    case Calibration::OrderedSpecies: return actLiq_yrvane(mask, t, p, r, a, mu, dadr, dmudw);
    default: return calibrationUnavailable();
  }
}

void gmixLiq(int mask, double t, double p, const double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  liqERRstate = LIQ_ERR_NONE;
  switch (calibrationInForce()) {
    case Calibration::RegularSolution: return gmixLiq_v34(mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
    case Calibration::OrderedSpecies: return gmixLiq_yrvane(mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
    default: return calibrationUnavailable();
  }
}

void hmixLiq(int mask, double t, double p, const double* r, double* h, double* dhdw) {
  liqERRstate = LIQ_ERR_NONE;
  switch (calibrationInForce()) {
    case Calibration::RegularSolution: return hmixLiq_v34(mask, t, p, r, h);
    case Calibration::OrderedSpecies: return hmixLiq_yrvane(mask, t, p, r, h, dhdw);
    default: return calibrationUnavailable();
  }
}

void smixLiq(int mask, double t, double p, const double* r, double* s, double* dsdr, double** d2sdr2,
             double* dsdw) {
  liqERRstate = LIQ_ERR_NONE;
  switch (calibrationInForce()) {
    case Calibration::RegularSolution: return smixLiq_v34(mask, t, p, r, s, dsdr, d2sdr2);
    case Calibration::OrderedSpecies: return smixLiq_yrvane(mask, t, p, r, s, dsdr, d2sdr2, dsdw);
    default: return calibrationUnavailable();
  }
}

void cpmixLiq(int mask, double t, double p, const double* r, double* cp, double* dcpdt, double* dcpdr) {
  liqERRstate = LIQ_ERR_NONE;
  switch (calibrationInForce()) {
    case Calibration::RegularSolution: return cpmixLiq_v34(mask, t, p, r, cp, dcpdt, dcpdr);
    case Calibration::OrderedSpecies: return cpmixLiq_yrvane(mask, t, p, r, cp, dcpdt, dcpdr);
    default: return calibrationUnavailable();
  }
}

void vmixLiq(int mask, double t, double p, const double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2, double* d2vdrdt,
             double* d2vdrdp, double* dvdw) {
  liqERRstate = LIQ_ERR_NONE;
  switch (calibrationInForce()) {
    case Calibration::RegularSolution:
      return vmixLiq_v34(mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp);
    case Calibration::OrderedSpecies:
      return vmixLiq_yrvane(mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp,
                            dvdw);
    default: return calibrationUnavailable();
  }
}

void muO2Liq(int mask, double t, double p, const double* m, double* mu, double* dmudm, double* dmudt,
             double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp, double* d2mudt2,
             double* d2mudtdp, double* d2mudp2) {
  liqERRstate = LIQ_ERR_NONE;
  if (heldByEngine()) return;
  switch (calibrationInForce()) {
    case Calibration::RegularSolution:
      return muO2Liq_v34(mask, t, p, m, mu, dmudm, dmudt, dmudp, d2mudm2, d2mudmdt, d2mudmdp, d2mudt2, d2mudtdp,
                         d2mudp2);
    case Calibration::OrderedSpecies:
      return muO2Liq_yrvane(mask, t, p, m, mu, dmudm, dmudt, dmudp, d2mudm2, d2mudmdt, d2mudmdp, d2mudt2, d2mudtdp,
                            d2mudp2);
    default: return calibrationUnavailable();
  }
}

void visLiq(int mask, double t, double p, const double* r, double* viscosity) {
  liqERRstate = LIQ_ERR_NONE;
  switch (calibrationInForce()) {
    case Calibration::RegularSolution: return visLiq_v34(mask, t, p, r, viscosity);
    case Calibration::OrderedSpecies: return visLiq_yrvane(mask, t, p, r, viscosity);
    default: return calibrationUnavailable();
  }
}

}  // namespace orv
