// The liquid interface: every public function reaches the calibration of the
// calculation mode with its arguments unchanged and clears the error state as
// it should; modes without a calibration end with a message, not a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "liquid/liquid.h"
#include "liquid/liquid_v34.h"
#include "tests/liquid/liquid_fixture.h"

namespace orv {
namespace {

using test::Cube;
using test::kNlc;
using test::kNr;
using test::Rows;

constexpr double kT = 1473.15;
constexpr double kP = 2500.0;

class Dispatch : public test::LiquidTest {
 protected:
  bool regularSolution() const { return mode == CALC_MODE_ZARVO || mode == CALC_MODE_VUXORA; }
};

std::vector<double> basaltR() {
  std::vector<double> m = test::basaltMoles();
  for (double& v : m) v += 0.001;
  std::vector<double> r(kNr);
  double n = 0;
  for (double v : m) n += v;
  for (int k = 0; k < kNr; ++k) r[k] = m[k + 1] / n;
  return r;
}

// Outputs of one call, filled with a sentinel first so that untouched and
// written entries can be told apart.
struct Outputs {
  std::vector<double> a = std::vector<double>(kNlc, 7.0), b = std::vector<double>(kNlc, 7.0);
  std::vector<double> c = std::vector<double>(kNlc, 7.0), d = std::vector<double>(kNlc, 7.0);
  Rows m1{kNlc, kNlc, 7.0};
  Cube m3{kNr, kNlc, kNlc, 7.0};
  double s[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  bool operator==(const Outputs& o) const {
    return a == o.a && b == o.b && c == o.c && d == o.d && m1.data == o.m1.data && m3.data == o.m3.data &&
           std::memcmp(s, o.s, sizeof s) == 0;
  }
};

struct Pair {
  const char* name;
  std::function<void(Outputs&)> pub;
  std::function<void(Outputs&)> body;
  bool clears;
};

std::vector<Pair> pairs(std::vector<double>& r, std::vector<double>& m, std::vector<double>& ox) {
  static double logfO2 = -8.0;
  return {
      {"conLiq 2->60",
       [&](Outputs& o) { conLiq(2, 60, kT, kP, nullptr, m.data(), o.a.data(), o.b.data(), o.m1.p(), o.m3.p(), nullptr); },
       [&](Outputs& o) { conLiq_v34(2, 60, kT, kP, nullptr, m.data(), o.a.data(), o.b.data(), o.m1.p(), o.m3.p(), nullptr); },
       true},
      {"conLiq 1->64",
       [&](Outputs& o) { conLiq(1, 64, kT, kP, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &o.s[0]); },
       [&](Outputs& o) { conLiq_v34(1, 64, kT, kP, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &o.s[0]); },
       true},
      {"conLiq 65->1",
       [&](Outputs& o) {
         o.a = ox;
         conLiq(65, 1, kT, kP, o.a.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
       },
       [&](Outputs& o) {
         o.a = ox;
         conLiq_v34(65, 1, kT, kP, o.a.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
       },
       true},
      {"testLiq",
       [&](Outputs& o) { o.s[0] = testLiq(1 | 2 | 16 | 32, kT, kP, 19, 18, nullptr, nullptr, r.data(), m.data()); },
       [&](Outputs& o) { o.s[0] = testLiq_v34(1 | 2 | 16 | 32, kT, kP, 19, 18, nullptr, nullptr, r.data(), m.data()); },
       false},
      {"dispLiq",
       [&](Outputs& o) {
         char* text = nullptr;
         dispLiq(1, kT, kP, r.data(), &text);
         o.s[0] = static_cast<double>(std::strlen(text));
         o.a.assign(text, text + std::strlen(text));
         std::free(text);
       },
       [&](Outputs& o) {
         char* text = nullptr;
         dispLiq_v34(1, kT, kP, r.data(), &text);
         o.s[0] = static_cast<double>(std::strlen(text));
         o.a.assign(text, text + std::strlen(text));
         std::free(text);
       },
       false},
      {"actLiq",
       [&](Outputs& o) { actLiq(7, kT, kP, r.data(), o.a.data(), o.b.data(), o.m1.p(), nullptr); },
       [&](Outputs& o) { actLiq_v34(7, kT, kP, r.data(), o.a.data(), o.b.data(), o.m1.p()); }, true},
      {"gmixLiq",
       [&](Outputs& o) { gmixLiq(15, kT, kP, r.data(), &o.s[0], o.a.data(), o.m1.p(), o.m3.p()); },
       [&](Outputs& o) { gmixLiq_v34(15, kT, kP, r.data(), &o.s[0], o.a.data(), o.m1.p(), o.m3.p()); }, true},
      {"hmixLiq", [&](Outputs& o) { hmixLiq(3, kT, kP, r.data(), &o.s[0], o.c.data()); },
       [&](Outputs& o) { hmixLiq_v34(3, kT, kP, r.data(), &o.s[0]); }, true},
      {"smixLiq", [&](Outputs& o) { smixLiq(15, kT, kP, r.data(), &o.s[0], o.a.data(), o.m1.p(), o.c.data()); },
       [&](Outputs& o) { smixLiq_v34(15, kT, kP, r.data(), &o.s[0], o.a.data(), o.m1.p()); }, true},
      {"cpmixLiq", [&](Outputs& o) { cpmixLiq(7, kT, kP, r.data(), &o.s[0], &o.s[1], o.a.data()); },
       [&](Outputs& o) { cpmixLiq_v34(7, kT, kP, r.data(), &o.s[0], &o.s[1], o.a.data()); }, true},
      {"vmixLiq",
       [&](Outputs& o) {
         vmixLiq(2047, kT, kP, r.data(), &o.s[0], o.a.data(), o.m1.p(), &o.s[1], &o.s[2], &o.s[3], &o.s[4], &o.s[5],
                 o.b.data(), o.c.data(), o.d.data());
       },
       [&](Outputs& o) {
         vmixLiq_v34(2047, kT, kP, r.data(), &o.s[0], o.a.data(), o.m1.p(), &o.s[1], &o.s[2], &o.s[3], &o.s[4],
                     &o.s[5], o.b.data(), o.c.data());
       },
       true},
      {"muO2Liq",
       [&](Outputs& o) {
         muO2Liq(1023, kT, kP, m.data(), &o.s[0], o.a.data(), &o.s[1], &o.s[2], o.m1.p(), o.b.data(), o.c.data(),
                 &o.s[3], &o.s[4], &o.s[5]);
       },
       [&](Outputs& o) {
         muO2Liq_v34(1023, kT, kP, m.data(), &o.s[0], o.a.data(), &o.s[1], &o.s[2], o.m1.p(), o.b.data(),
                     o.c.data(), &o.s[3], &o.s[4], &o.s[5]);
       },
       true},
      {"visLiq", [&](Outputs& o) { visLiq(1, kT, kP, r.data(), &o.s[0]); },
       [&](Outputs& o) { visLiq_v34(1, kT, kP, r.data(), &o.s[0]); }, true},
  };
}

TEST_F(Dispatch, EveryFunctionReachesTheRegularSolutionUnchanged) {
  if (!regularSolution()) GTEST_SKIP() << "no regular solution in mode " << mode;
  std::vector<double> r = basaltR();
  std::vector<double> m = test::basaltMoles();
  for (double& v : m) v += 0.001;
  std::vector<double> ox(kOxideCount, 0.0);
  for (int i = 0; i < kOxideCount; ++i)
    for (int j = 0; j < kNlc; ++j) ox[i] += m[j] * liquid[j].oxStoich[i];
  for (const Pair& p : pairs(r, m, ox)) {
    Outputs viaInterface, direct;
    liqERRstate = 99;
    p.pub(viaInterface);
    EXPECT_EQ(liqERRstate, p.clears ? 0 : 99) << p.name;
    p.body(direct);
    EXPECT_TRUE(viaInterface == direct) << p.name;
  }
}

TEST_F(Dispatch, ModeChangesBetweenCallsChooseTheTableAtOnce) {
  if (!regularSolution()) GTEST_SKIP();
  const std::vector<double> r = basaltR();
  double g1 = 0, g2 = 0;
  const int saved = calculationMode;
  calculationMode = CALC_MODE_ZARVO;
  gmixLiq(1, kT, kP, r.data(), &g1, nullptr, nullptr, nullptr);
  const double h1 = outputParamLiq(0, 0, 2);
  calculationMode = CALC_MODE_VUXORA;
  gmixLiq(1, kT, kP, r.data(), &g2, nullptr, nullptr, nullptr);
  const double h2 = outputParamLiq(0, 0, 2);
  calculationMode = saved;
  EXPECT_NE(g1, g2);
  EXPECT_NE(h1, h2);
  EXPECT_EQ(h2, -296975.2);
}

TEST_F(Dispatch, ErrorStateIsSetByARefusalAndClearedByTheNextCall) {
  if (!regularSolution()) GTEST_SKIP();
  std::vector<double> bad = basaltR();
  bad[3] = -0.05;
  double g = 0;
  testing::internal::CaptureStdout();
  gmixLiq(1, kT, kP, bad.data(), &g, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(liqERRstate, LIQ_ERR_NEGATIVE_FRACTION);
  // testLiq reports the state and, like dispLiq, leaves it alone.
  EXPECT_EQ(testLiq(16, kT, kP, 0, 0, nullptr, nullptr, bad.data(), nullptr), 0);
  EXPECT_EQ(liqERRstate, LIQ_ERR_NEGATIVE_FRACTION);
  const std::vector<double> good = basaltR();
  gmixLiq(1, kT, kP, good.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_EQ(liqERRstate, 0);
}

TEST_F(Dispatch, EngineHoldStopsConversionsAndOxygenPotential) {
  if (!regularSolution()) GTEST_SKIP();
  TovrinState* saved = tovrinState;
  TovrinState* held = allocTovrinStatePointer();
  held->engineFlagA = 1;
  tovrinState = held;
  std::vector<double> m = test::basaltMoles();
  std::vector<double> r(kNr, 7.0);
  double mu = 7.0, g = 7.0;
  liqERRstate = 99;
  conLiq(2, 4, kT, kP, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(liqERRstate, 0);
  liqERRstate = 99;
  muO2Liq(1, kT, kP, m.data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(liqERRstate, 0);
  const std::vector<double> rr = basaltR();
  gmixLiq(1, kT, kP, rr.data(), &g, nullptr, nullptr, nullptr);
  tovrinState = saved;
  destroyTovrinStateStructure(held);
  EXPECT_EQ(r, std::vector<double>(kNr, 7.0));
  EXPECT_EQ(mu, 7.0);
  EXPECT_NE(g, 7.0);
}

// Modes without a calibration in this build.
using Call = std::function<void()>;
std::vector<std::pair<const char*, Call>> everyFunction() {
  static std::vector<double> r(kNr, 0.01), m(kNlc, 0.1), out(kNlc * kNlc);
  static double s = 0;
  static char* text = nullptr;
  return {
      {"conLiq", [] { conLiq(2, 4, kT, kP, nullptr, m.data(), out.data(), nullptr, nullptr, nullptr, nullptr); }},
      {"testLiq", [] { testLiq(16, kT, kP, 0, 0, nullptr, nullptr, r.data(), nullptr); }},
      {"dispLiq", [] { dispLiq(1, kT, kP, r.data(), &text); }},
      {"actLiq", [] { actLiq(1, kT, kP, r.data(), out.data(), nullptr, nullptr, nullptr); }},
      {"gmixLiq", [] { gmixLiq(1, kT, kP, r.data(), &s, nullptr, nullptr, nullptr); }},
      {"hmixLiq", [] { hmixLiq(1, kT, kP, r.data(), &s, nullptr); }},
      {"smixLiq", [] { smixLiq(1, kT, kP, r.data(), &s, nullptr, nullptr, nullptr); }},
      {"cpmixLiq", [] { cpmixLiq(1, kT, kP, r.data(), &s, nullptr, nullptr); }},
      {"vmixLiq",
       [] { vmixLiq(1, kT, kP, r.data(), &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"muO2Liq",
       [] { muO2Liq(1, kT, kP, m.data(), &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"visLiq", [] { visLiq(1, kT, kP, r.data(), &s); }},
      {"muH2OLiq",
       [] { muH2OLiq(1, kT, kP, m.data(), &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
  };
}

TEST_F(Dispatch, ModesWithoutACalibrationEndWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<int> unavailable;
  if (regularSolution()) {
    unavailable = {-1, 7};  // values outside 0..4 go to the ordered-species body
  } else {
    unavailable = {mode};
  }
  for (int value : unavailable) {
    for (const auto& [name, call] : everyFunction()) {
      const std::string expected = std::string("Liquid model not available: ") +
                                   (std::string(name) == "muH2OLiq" ? "conLiq" : name) +
                                   " needs .* of calculation mode " + (value < 0 ? "-1" : std::to_string(value));
      EXPECT_EXIT(
          {
            calculationMode = value;
            call();
          },
          ::testing::ExitedWithCode(1), expected)
          << name << " in mode " << value;
    }
  }
}

}  // namespace
}  // namespace orv
