// The liquid interface: each public function hands its call, arguments
// unchanged, to the calibration of the current calculation mode.
//
// Modes 1 and 2 have the regular-solution calibration. The ordered-species
// calibrations (mode 0 and every value outside 1..4, mode 3 with CO2, mode 4
// with CO2 and H2O) are not part of this build yet: a call in those modes ends
// the process with a message naming the function and the mode, rather than
// returning outputs that were never computed.
#include "liquid/liquid.h"

#include <cstdio>
#include <cstdlib>

#include "core/state.h"
#include "core/tables.h"
#include "liquid/liquid_v34.h"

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

[[noreturn]] void calibrationUnavailable(const char* function) {
  const char* model = "the ordered-species liquid";
  switch (calibrationInForce()) {
    case Calibration::VolatileCO2H2O: model = "the ordered-species liquid with CO2 and H2O"; break;
    case Calibration::VolatileCO2: model = "the ordered-species liquid with CO2"; break;
    default: break;
  }
  std::fflush(stdout);
  std::fprintf(stderr, "Liquid model not available: %s needs %s of calculation mode %d, which this build does not have.\n",
               function, model, calculationMode);
  std::exit(EXIT_FAILURE);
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
  if (calibrationInForce() != Calibration::RegularSolution) calibrationUnavailable("conLiq");
  conLiq_v34(inpMask, outMask, t, p, ox, m, r, x, dm, d2m, logfO2);
}

int testLiq(int mask, double t, double p, int na, int nr, const char* const* names,
            const char* const* formulas, const double* r, const double* m) {
  if (calibrationInForce() != Calibration::RegularSolution) calibrationUnavailable("testLiq");
  return testLiq_v34(mask, t, p, na, nr, names, formulas, r, m);
}

void dispLiq(int mask, double t, double p, const double* r, char** formula) {
  if (calibrationInForce() != Calibration::RegularSolution) calibrationUnavailable("dispLiq");
  dispLiq_v34(mask, t, p, r, formula);
}

void actLiq(int mask, double t, double p, const double* r, double* a, double* mu, double** dadr,
            double** /*dmudw: not part of the regular solution*/) {
  liqERRstate = LIQ_ERR_NONE;
  if (calibrationInForce() != Calibration::RegularSolution) calibrationUnavailable("actLiq");
  actLiq_v34(mask, t, p, r, a, mu, dadr);
}

void gmixLiq(int mask, double t, double p, const double* r, double* g, double* dgdr, double** d2gdr2,
             double*** d3gdr3) {
  liqERRstate = LIQ_ERR_NONE;
  if (calibrationInForce() != Calibration::RegularSolution) calibrationUnavailable("gmixLiq");
  gmixLiq_v34(mask, t, p, r, g, dgdr, d2gdr2, d3gdr3);
}

void hmixLiq(int mask, double t, double p, const double* r, double* h, double* /*dhdw*/) {
  liqERRstate = LIQ_ERR_NONE;
  if (calibrationInForce() != Calibration::RegularSolution) calibrationUnavailable("hmixLiq");
  hmixLiq_v34(mask, t, p, r, h);
}

void smixLiq(int mask, double t, double p, const double* r, double* s, double* dsdr, double** d2sdr2,
             double* /*dsdw*/) {
  liqERRstate = LIQ_ERR_NONE;
  if (calibrationInForce() != Calibration::RegularSolution) calibrationUnavailable("smixLiq");
  smixLiq_v34(mask, t, p, r, s, dsdr, d2sdr2);
}

void cpmixLiq(int mask, double t, double p, const double* r, double* cp, double* dcpdt, double* dcpdr) {
  liqERRstate = LIQ_ERR_NONE;
  if (calibrationInForce() != Calibration::RegularSolution) calibrationUnavailable("cpmixLiq");
  cpmixLiq_v34(mask, t, p, r, cp, dcpdt, dcpdr);
}

void vmixLiq(int mask, double t, double p, const double* r, double* v, double* dvdr, double** d2vdr2,
             double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2, double* d2vdrdt,
             double* d2vdrdp, double* /*dvdw*/) {
  liqERRstate = LIQ_ERR_NONE;
  if (calibrationInForce() != Calibration::RegularSolution) calibrationUnavailable("vmixLiq");
  vmixLiq_v34(mask, t, p, r, v, dvdr, d2vdr2, dvdt, dvdp, d2vdt2, d2vdtdp, d2vdp2, d2vdrdt, d2vdrdp);
}

void muO2Liq(int mask, double t, double p, const double* m, double* mu, double* dmudm, double* dmudt,
             double* dmudp, double** d2mudm2, double* d2mudmdt, double* d2mudmdp, double* d2mudt2,
             double* d2mudtdp, double* d2mudp2) {
  liqERRstate = LIQ_ERR_NONE;
  if (heldByEngine()) return;
  if (calibrationInForce() != Calibration::RegularSolution) calibrationUnavailable("muO2Liq");
  muO2Liq_v34(mask, t, p, m, mu, dmudm, dmudt, dmudp, d2mudm2, d2mudmdt, d2mudmdp, d2mudt2, d2mudtdp,
              d2mudp2);
}

void visLiq(int mask, double t, double p, const double* r, double* viscosity) {
  liqERRstate = LIQ_ERR_NONE;
  if (calibrationInForce() != Calibration::RegularSolution) calibrationUnavailable("visLiq");
  visLiq_v34(mask, t, p, r, viscosity);
}

}  // namespace orv
