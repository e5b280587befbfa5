// log10 fO2 (fO2 in bar) imposed by an oxygen buffer, and its derivatives.
// Codes are those of Fo2Path (core/state.h); an unknown code gives 0.
#pragma once

namespace orv {

// Adds the current state's fo2Offset for codes 1 to 5; for code -1 the offset
// is the value itself. No current state: offset 0.
double getlog10fo2(int code, double t, double p);
double getdlog10fo2dt(int code, double t, double p);
double getdlog10fo2dp(int code, double t, double p);
double getd2log10fo2dt2(int code, double t, double p);
double getd2log10fo2dp2(int code, double t, double p);

}  // namespace orv
