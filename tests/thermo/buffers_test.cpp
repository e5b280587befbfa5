/*
 * Checks log10 fO2 for the buffer codes: values against written-out formulas, the user offset, and
 * the T and P derivatives against finite differences. The value function takes its offset from the
 * state that the global tovrinState points to, not from an argument. Tests therefore install a
 * CurrentState first, and its destructor puts the old pointer back so that later tests are
 * unaffected.
 */
#include "thermo/oxygen_buffers.h"

#include <gtest/gtest.h>

#include "core/state.h"
#include "support/finite_difference.h"

namespace orv {
namespace {

struct CurrentState {
  TovrinState state;
  // The member initialiser runs before the constructor body, so this holds the previous pointer,
  // not the address of the new state.
  TovrinState* saved = tovrinState;
  explicit CurrentState(double offset) {
    state.fo2Offset = offset;
    tovrinState = &state;
  }
  ~CurrentState() { tovrinState = saved; }
};

// The pressure term vanishes at 1 bar. At 1473.15 K and 3000 bar it is 0.11 * 2999 / 1473.15,
// about 0.22, which gives about -8.08.
double qfm(double t, double p) { return 8.29 - 24441.9 / t + 0.11 * (p - 1.0) / t; }

TEST(Buffers, EveryCodeAgainstItsFormula) {
  CurrentState cs(0.0);
  const double t = 1473.15, p = 3000.0;
  EXPECT_DOUBLE_EQ(getlog10fo2(FO2_HM, t, p), 13.48 - 23847.6 / t);
  EXPECT_DOUBLE_EQ(getlog10fo2(FO2_NNO, t, p), 9.36 - 24930.0 / t);
  EXPECT_DOUBLE_EQ(getlog10fo2(FO2_QFM, t, p), qfm(t, p));
  EXPECT_DOUBLE_EQ(getlog10fo2(FO2_IW, t, p), 6.471 - 26834.7 / t);
  EXPECT_DOUBLE_EQ(getlog10fo2(FO2_COH, t, p),
                   (0.189 * p - 1.41e-6 * p * p - 22324.0) / t + 4.62);
  // Indexed by code - 6: code 6 is QFM + 3, code 9 is QFM - 1 and code 19 is QFM + 1.5.
  const double shifts[] = {3, 2, 1, -1, -2, -3, -4, -5, -6, -7, -8, -9, 0.5, 1.5};
  for (int code = 6; code <= 19; ++code)
    EXPECT_DOUBLE_EQ(getlog10fo2(code, t, p), qfm(t, p) + shifts[code - 6]) << code;
  EXPECT_DOUBLE_EQ(getlog10fo2(FO2_QFM, 1473.15, 1.0), 8.29 - 24441.9 / 1473.15);
}

TEST(Buffers, OffsetRules) {
  const double t = 1400.0, p = 1000.0;
  double plain[20];
  {
    // The inner scope ends before the next CurrentState is made, so the reference values are taken
    // with a zero offset.
    CurrentState cs(0.0);
    for (int c = 0; c < 20; ++c) plain[c] = getlog10fo2(c, t, p);
  }
  CurrentState cs(-0.5);
  // The offset moves codes 1 to 5 only; codes 6 to 19 carry their own fixed shift and ignore it.
  for (int c = 1; c <= 5; ++c) EXPECT_DOUBLE_EQ(getlog10fo2(c, t, p), plain[c] - 0.5) << c;
  for (int c = 6; c <= 19; ++c) EXPECT_DOUBLE_EQ(getlog10fo2(c, t, p), plain[c]) << c;
  EXPECT_EQ(getlog10fo2(FO2_ABSOLUTE, t, p), -0.5);
  EXPECT_DOUBLE_EQ(getlog10fo2(FO2_QFM_P1, 1473.15, 1.0), 8.29 - 24441.9 / 1473.15 + 1.0);
  // The derivatives never see the offset.
  EXPECT_EQ(getdlog10fo2dt(FO2_ABSOLUTE, t, p), 0.0);
  EXPECT_EQ(getdlog10fo2dp(FO2_ABSOLUTE, t, p), 0.0);
}

TEST(Buffers, NoCurrentState) {
  TovrinState* saved = tovrinState;
  // Without a state the offset counts as zero, so the absolute code gives 0 and a buffer gives its
  // plain formula.
  tovrinState = nullptr;
  EXPECT_EQ(getlog10fo2(FO2_ABSOLUTE, 1400.0, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(getlog10fo2(FO2_NNO, 1400.0, 1.0), 9.36 - 24930.0 / 1400.0);
  tovrinState = saved;
}

TEST(Buffers, UnknownCodesAndNoneGiveZeroEverywhere) {
  // The nonzero offset would show up as 2 if it were added for a code that names no buffer.
  CurrentState cs(2.0);
  for (int c : {0, 20, -2})
    for (auto f : {getlog10fo2, getdlog10fo2dt, getdlog10fo2dp, getd2log10fo2dt2,
                   getd2log10fo2dp2})
      EXPECT_EQ(f(c, 1400.0, 5000.0), 0.0) << c;
}

TEST(Buffers, DerivativesMatchFiniteDifferences) {
  CurrentState cs(0.3);
  using test::centralDifference;
  using test::closeRel;
  for (int code = -1; code <= 19; ++code)
    for (double t : {900.0, 1500.0})
      for (double p : {1.0, 20000.0, 67000.0, 80000.0}) {
        auto ft = [&](double x) { return getlog10fo2(code, x, p); };
        auto fp = [&](double x) { return getlog10fo2(code, t, x); };
        auto dt = [&](double x) { return getdlog10fo2dt(code, x, p); };
        auto dp = [&](double x) { return getdlog10fo2dp(code, t, x); };
        // At 1 bar a step of 1 would reach zero pressure; 0.5 keeps both points positive. The
        // steps are also too small to cross the COH cap at 67201 bar.
        const double hp = p < 10.0 ? 0.5 : 1.0;
        auto cdp = [&](auto f) { return (f(p + hp) - f(p - hp)) / (2.0 * hp); };
        EXPECT_TRUE(closeRel(getdlog10fo2dt(code, t, p), centralDifference(ft, t, 1e-6), 1e-6,
                             1e-13))
            << code << " " << t << " " << p;
        EXPECT_TRUE(closeRel(getd2log10fo2dt2(code, t, p), centralDifference(dt, t, 1e-6), 1e-6,
                             1e-15))
            << code << " " << t << " " << p;
        EXPECT_TRUE(closeRel(getdlog10fo2dp(code, t, p), cdp(fp), 1e-6, 1e-13))
            << code << " " << t << " " << p;
        EXPECT_TRUE(closeRel(getd2log10fo2dp2(code, t, p), cdp(dp), 1e-6, 1e-15))
            << code << " " << t << " " << p;
      }
}

TEST(Buffers, CohAroundItsPressureCap) {
  CurrentState cs(0.0);
  const double t = 1300.0;
  EXPECT_NEAR(getlog10fo2(FO2_COH, t, 67201.0), getlog10fo2(FO2_COH, t, 67201.0 + 1e-6), 1e-9);
  // Value at the cap without the constant 4.62. Above the cap the curve goes on as a straight line
  // in P: at 80000 bar it adds 0.0608966 * 12799 / 1300, about 0.60.
  const double y = (0.189 * 67201.0 - 1.41e-6 * 67201.0 * 67201.0 - 22324.0) / t;
  EXPECT_NEAR(getlog10fo2(FO2_COH, t, 80000.0), y + 4.62 + 0.0608966 * (80000.0 - 67201.0) / t,
              1e-9);
  // The value is continuous at the cap but the slope is not: it jumps from about -0.0005 / T to
  // 0.0609 / T, so the side that the cap itself belongs to matters.
  EXPECT_DOUBLE_EQ(getdlog10fo2dp(FO2_COH, t, 80000.0), 0.0608966 / t);
  EXPECT_EQ(getd2log10fo2dp2(FO2_COH, t, 80000.0), 0.0);
  // At the cap itself the below-cap forms apply.
  EXPECT_DOUBLE_EQ(getdlog10fo2dp(FO2_COH, t, 67201.0), (0.189 - 2.82e-6 * 67201.0) / t);
}

}  // namespace
}  // namespace orv
