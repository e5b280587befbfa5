// Oxygen buffers: fixed log10 fO2 - T - P relations.
#include "thermo/oxygen_buffers.h"

#include "core/state.h"

namespace orv {

namespace {

// Gives log10 fO2 on a chosen buffer, together with hand-derived derivatives in temperature and
// pressure. Every function switches on the same buffer code, so a changed coefficient in
// getlog10fo2 must be carried into the derivative functions. Offsets are constants that affect the
// value alone; they come from the current state or, for the fixed QFM codes, from a table.
constexpr double kCohCap = 67201.0;  // bar; the COH polynomial is capped here

// The fixed shift of the QFM offset codes 6 to 19; false for other codes.
bool qfmShift(int code, double* shift) {
  static constexpr double kShift[] = {3, 2, 1, -1, -2, -3, -4, -5, -6, -7, -8, -9, 0.5, 1.5};
  // The table is indexed by distance from FO2_QFM_P3, so its order must follow the codes: code 9
  // picks entry 3, a shift of -1.
  if (code < FO2_QFM_P3 || code > FO2_QFM_P15) return false;
  *shift = kShift[code - FO2_QFM_P3];
  return true;
}

double currentOffset() { return tovrinState != nullptr ? tovrinState->fo2Offset : 0.0; }

double qfm(double t, double p) { return 8.29 - 24441.9 / t + 0.11 * (p - 1.0) / t; }

}  // namespace

double getlog10fo2(int code, double t, double p) {
  double shift = 0.0;
  // Fixed-shift codes return here, before the state's offset could be added.
  if (qfmShift(code, &shift)) return qfm(t, p) + shift;
  switch (code) {
    case FO2_ABSOLUTE:
      return currentOffset();
    case FO2_HM:
      return 13.48 - 23847.6 / t + currentOffset();
    case FO2_NNO:
      return 9.36 - 24930.0 / t + currentOffset();
    case FO2_QFM:
      return qfm(t, p) + currentOffset();
    case FO2_COH: {
      const double pc = p < kCohCap ? p : kCohCap;
      const double y = (189.0 * pc / 1000.0 - 22324.0 - 1.41 * pc * pc / 1e6) / t;
      // Above the cap the polynomial is frozen and a term linear in p takes over. It starts from
      // zero, since 608.966 * 6.7201 = 4092.3124166, so the value is continuous there.
      const double z = p > kCohCap ? (608.966 * p / 10000.0 - 4092.3124166) / t : 0.0;
      return y + 4.62 + z + currentOffset();
    }
    case FO2_IW:
      return 6.471 - 26834.7 / t + currentOffset();
    default:
      return 0.0;
  }
}

double getdlog10fo2dt(int code, double t, double p) {
  const double t2 = t * t;
  double shift = 0.0;
  // Shifts vanish on differentiation, so all QFM codes share one expression.
  if (code == FO2_QFM || qfmShift(code, &shift)) return 24441.9 / t2 - 0.11 * (p - 1.0) / t2;
  switch (code) {
    case FO2_HM:
      return 23847.6 / t2;
    case FO2_NNO:
      return 24930.0 / t2;
    case FO2_COH: {
      const double pc = p < kCohCap ? p : kCohCap;
      double d = (22324.0 - 0.189 * pc + 1.41e-6 * pc * pc) / t2;
      if (p > kCohCap) d += (4092.3124166 - 0.0608966 * p) / t2;
      return d;
    }
    case FO2_IW:
      return 26834.7 / t2;
    default:
      return 0.0;
  }
}

double getd2log10fo2dt2(int code, double t, double p) {
  const double t3 = t * t * t;
  double shift = 0.0;
  if (code == FO2_QFM || qfmShift(code, &shift)) return (0.22 * (p - 1.0) - 48883.8) / t3;
  switch (code) {
    case FO2_HM:
      return -47695.2 / t3;
    case FO2_NNO:
      return -49860.0 / t3;
    case FO2_COH: {
      const double pc = p < kCohCap ? p : kCohCap;
      double d = 2.0 * (0.189 * pc - 1.41e-6 * pc * pc - 22324.0) / t3;
      if (p > kCohCap) d += (1217.932 * p / 10000.0 - 8184.6248332) / t3;
      return d;
    }
    case FO2_IW:
      return -53669.4 / t3;
    default:
      return 0.0;
  }
}

double getdlog10fo2dp(int code, double t, double p) {
  double shift = 0.0;
  if (code == FO2_QFM || qfmShift(code, &shift)) return 0.11 / t;
  // The slope, unlike the value, jumps at the cap; the cap itself belongs to the polynomial side.
  if (code == FO2_COH) return p <= kCohCap ? (0.189 - 2.82e-6 * p) / t : 0.0608966 / t;
  return 0.0;
}

double getd2log10fo2dp2(int code, double t, double p) {
  // COH below the cap is the one relation here that is quadratic in pressure.
  if (code == FO2_COH && p <= kCohCap) return -2.82e-6 / t;
  return 0.0;
}

}  // namespace orv
