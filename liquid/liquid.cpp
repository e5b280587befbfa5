// The liquid interface: each public function hands its call, arguments
// unchanged, to the calibration of the current calculation mode.
//
// Modes 1 and 2 have the regular-solution calibration, modes 3 and 4 the
// volatile-bearing calibrations of the ordered-species liquid, mode 0 (and
// every value outside 1..4) its mode-0 calibration.
#include "liquid/liquid.h"

#include "core/state.h"
#include "core/tables.h"
#include "liquid/liquid_v34.h"
#include "liquid/ordered_liquid.h"
#include "liquid/liquid_volatile.h"
#include "liquid/liquid_yrvane.h"

namespace orv {

// One process-wide variable serves both families of calibration, so its value describes the latest
// call that cleared or set it. A caller has to read it before making another liquid call.
int liqERRstate = LIQ_ERR_NONE;

namespace {

// The mode is read afresh on each call and nothing is remembered here, so a change of
// calculationMode takes effect with the next liquid call.
bool regularSolution() { return calculationMode == CALC_MODE_ZARVO || calculationMode == CALC_MODE_VUXORA; }

// The ordered-species calibration of every other mode; the tests run in the
// dispatch rule's order, 4 before 3.
OrderedLiquid& orderedLiquid() {
  // The result is a reference because the model objects of modes 3 and 4 are static and carry
  // settings such as returnMixingProperties from call to call; a copy would lose touch with them.
  // A mode such as 7 matches neither test and falls through to the mode-0 model.
  if (calculationMode == CALC_MODE_ZARVO_CO2_H2O) return zarvoAndCO2_H2OLiquidModel();
  if (calculationMode == CALC_MODE_ZARVO_CO2) return zarvoAndCO2LiquidModel();
  return yrvaneLiquidModel();
}

// The engine's hold on conLiq and muO2Liq (outside mode 0).
bool heldByEngine() {
  // The null test must stand before the flag is read, since there may be no current state. In mode
  // 0 the first test already fails, so the flag has no effect there.
  return calculationMode != CALC_MODE_YRVANE && tovrinState != nullptr && tovrinState->engineFlagA != 0;
}

}  // namespace

void conLiq(int inpMask, int outMask, double t, double p, double* ox, const double* m, double* r, double* x,
            double** dm, double*** d2m, double* logfO2) {
  // Clearing comes before the hold test, so a held call reports LIQ_ERR_NONE although it computed
  // nothing.
  liqERRstate = LIQ_ERR_NONE;
  // A held call leaves all outputs as the caller passed them, so they must already hold usable
  // values.
  if (heldByEngine()) return;
  if (regularSolution()) return conLiq_v34(inpMask, outMask, t, p, ox, m, r, x, dm, d2m, logfO2);
  return orderedConLiq(orderedLiquid(), inpMask, outMask, t, p, ox, m, r, x, dm, d2m, logfO2);
}

int testLiq(int mask, double t, double p, int na, int nr, const char* const* names,
            const char* const* formulas, const double* r, const double* m) {
  // liqERRstate is deliberately left alone on this path: bit 128 in mode 0 reports on it, and
  // clearing it here would erase the very result being asked about.
  if (regularSolution()) return testLiq_v34(mask, t, p, na, nr, names, formulas, r, m);
  return orderedTestLiq(orderedLiquid(), mask, t, p, na, nr, names, formulas, r, m);
}

bool liquidRefusesNegativeMoles() { return regularSolution(); }

void dispLiq(int mask, double t, double p, const double* r, char** formula) {
  // The error state is not cleared here, so this function does not itself wipe the outcome of an
  // earlier evaluation.
  if (regularSolution()) return dispLiq_v34(mask, t, p, r, formula);
  return orderedDispLiq(orderedLiquid(), mask, t, p, r, formula);
}

void actLiq(int mask, double t, double p, const double* r, double* a, double* mu, double** dadr,
            double** dmudw) {
  liqERRstate = LIQ_ERR_NONE;
  // dmudw is not passed on, so in modes 1 and 2 it stays untouched whatever the mask says; bit 8
  // there asks for ideal activities in a instead.
  if (regularSolution()) return actLiq_v34(mask, t, p, r, a, mu, dadr);
  return orderedActLiq(orderedLiquid(), mask, t, p, r, a, mu, dadr, dmudw);
}

void gmixLiq(int mask, double t, double p, const double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  liqERRstate = LIQ_ERR_NONE;
  if (regularSolution()) return gmixLiq_v34(mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
  return orderedGmixLiq(orderedLiquid(), mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}

void hmixLiq(int mask, double t, double p, const double* r, double* h, double* dhdw) {
  liqERRstate = LIQ_ERR_NONE;
  // The regular-solution form has no parameter derivatives, so dhdw is dropped and keeps its old
  // contents even when bit 2 is set.
  if (regularSolution()) return hmixLiq_v34(mask, t, p, r, h);
  return orderedHmixLiq(orderedLiquid(), mask, t, p, r, h, dhdw);
}

void smixLiq(int mask, double t, double p, const double* r, double* s, double* dsdr, double** d2sdr2,
             double* dsdw) {
  liqERRstate = LIQ_ERR_NONE;
  // dsdw is dropped here in the same way; only the ordered-species call receives it.
  if (regularSolution()) return smixLiq_v34(mask, t, p, r, s, dsdr, d2sdr2);
  return orderedSmixLiq(orderedLiquid(), mask, t, p, r, s, dsdr, d2sdr2, dsdw);
}

void cpmixLiq(int mask, double t, double p, const double* r, double* cp, double* dcpdt, double* dcpdr) {
  liqERRstate = LIQ_ERR_NONE;
  if (regularSolution()) return cpmixLiq_v34(mask, t, p, r, cp, dcpdt, dcpdr);
  return orderedCpmixLiq(orderedLiquid(), mask, t, p, r, cp, dcpdt, dcpdr);
}

void vmixLiq(int mask, double t, double p, const double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2, double* d2vdrdt,
             double* d2vdrdp, double* dvdw) {
  liqERRstate = LIQ_ERR_NONE;
  // Returning the void call ends the function, so the ordered-species call below runs only for the
  // other modes. dvdw is the one argument not handed on.
  if (regularSolution())
    return vmixLiq_v34(mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp);
  return orderedVmixLiq(orderedLiquid(), mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt,
                        d2vdrdp, dvdw);
}

void muO2Liq(int mask, double t, double p, const double* m, double* mu, double* dmudm, double* dmudt,
             double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp, double* d2mudt2,
             double* d2mudtdp, double* d2mudp2) {
  liqERRstate = LIQ_ERR_NONE;
  // The same hold as in conLiq, again after the clearing: mu and its derivatives keep the caller's
  // values and the error state reads as no error.
  if (heldByEngine()) return;
  if (regularSolution())
    return muO2Liq_v34(mask, t, p, m, mu, dmudm, dmudt, dmudp, d2mudm2, d2mudmdt, d2mudmdp, d2mudt2, d2mudtdp,
                       d2mudp2);
  return orderedMuO2Liq(orderedLiquid(), mask, t, p, m, mu, dmudm, dmudt, dmudp, d2mudm2, d2mudmdt, d2mudmdp, d2mudt2,
                        d2mudtdp, d2mudp2);
}

void visLiq(int mask, double t, double p, const double* r, double* viscosity) {
  liqERRstate = LIQ_ERR_NONE;
  if (regularSolution()) return visLiq_v34(mask, t, p, r, viscosity);
  return orderedVisLiq(orderedLiquid(), mask, t, p, r, viscosity);
}

}  // namespace orv
