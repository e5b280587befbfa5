// The liquid interface: every public function reaches the calibration of the
// calculation mode with its arguments unchanged and clears the error state as
// it should; tables that do not fit a calibration leave an error state and a
// message, never an exit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "liquid/liquid.h"
#include "liquid/liquid_v34.h"
#include "liquid/liquid_volatile.h"
#include "liquid/liquid_yrvane.h"
#include "support/working_directory.h"
#include "tests/liquid/liquid_fixture.h"

namespace orv {
namespace {

using test::Cube;
using test::kNlc;
using test::kNr;
using test::Rows;

// Runs the same liquid calculation through the public interface and through the body it should
// reach, and asks for equal outputs. Each call fills an Outputs object that starts with 7 in its
// numeric slots, so an entry written on one side only shows up as a difference. The globals
// calculationMode and liqERRstate steer and report the calls, so tests set them just before a call
// and put the mode back afterwards. The fixture's mode decides which tests apply, and the others
// skip. Further tests cover refusals, the engine hold, tables that do not fit, and the iron redox
// relation against stored numbers.
constexpr double kT = 1473.15;
constexpr double kP = 2500.0;

class Dispatch : public test::LiquidTest {
 protected:
  // True in the two modes whose public calls should end in the _v34 bodies. Several tests skip on
  // it, since their expectations hold for that liquid only.
  bool regularSolution() const { return mode == CALC_MODE_ZARVO || mode == CALC_MODE_VUXORA; }
};

// Gives the basalt as independent mole fractions. The 0.001 added to each component avoids zero
// amounts, and the sum n is taken after that addition so that the fractions are consistent.
std::vector<double> basaltR() {
  std::vector<double> m = test::basaltMoles();
  for (double& v : m) v += 0.001;
  std::vector<double> r(kNr);
  double n = 0;
  for (double v : m) n += v;
  // Component 0 is left out because the fractions add up to one: its share is 1 minus the sum of
  // r. That is why r has one entry fewer than m, and why index k reads m[k + 1].
  for (int k = 0; k < kNr; ++k) r[k] = m[k + 1] / n;
  return r;
}

// Outputs of one call, filled with a sentinel first so that untouched and
// written entries can be told apart.
struct Outputs {
  std::vector<double> a = std::vector<double>(kNlc, 7.0), b = std::vector<double>(kNlc, 7.0);
  std::vector<double> c = std::vector<double>(kNlc, 7.0), d = std::vector<double>(kNlc, 7.0);
  Rows m1{kNlc, kNlc, 7.0};
  // The sizes are the largest that the listed calls need, so one type can serve for functions with
  // quite different outputs.
  Cube m3{kNr, kNlc, kNlc, 7.0};
  double s[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  // Equality is exact, without a tolerance, because both sides should run the same arithmetic. The
  // scalars are compared by their bits, so equal NaN patterns match there, while a NaN in one of
  // the vectors makes even identical results unequal.
  bool operator==(const Outputs& o) const {
    return a == o.a && b == o.b && c == o.c && d == o.d && m1.data == o.m1.data && m3.data == o.m3.data &&
           std::memcmp(s, o.s, sizeof s) == 0;
  }
};

struct Pair {
  // Appears in failure messages, to tell which entry of the list went wrong.
  const char* name;
  // The call through the public interface, which picks the body from the calculation mode.
  std::function<void(Outputs&)> pub;
  // The same call made directly on the body, with the same arguments where the body has them.
  std::function<void(Outputs&)> body;
  // True if the public function sets liqERRstate to 0 on a good call. False marks testLiq and
  // dispLiq, which leave it as it was.
  bool clears;
};

// The lambdas hold references to r, m and ox, so the caller's vectors must live as long as the
// returned list and keep their values between the two calls of a pair.
std::vector<Pair> pairs(std::vector<double>& r, std::vector<double>& m, std::vector<double>& ox) {
  // A static object outlives this function, which the returned lambdas need, since an ordinary
  // local would be gone by the time they run.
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
         // This conversion rewrites the oxide array it is given. Working on a copy in o.a makes
         // the result part of the comparison and keeps ox intact for the later calls.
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
         // The callee allocates the text and the caller frees it. Its characters are stored as
         // numbers in o.a, so the text is compared along with the other outputs.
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
         // The interface has one output more than the body. In the direct call o.d keeps its 7s,
         // so equality also requires that the interface writes nothing there for this liquid.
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
         // The mask 1023 has ten bits set, matching the ten output pointers of the call.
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
  // The same 0.001 as in basaltR, so that m and r describe one liquid.
  for (double& v : m) v += 0.001;
  std::vector<double> ox(kOxideCount, 0.0);
  // Oxide moles follow from component moles through the stoichiometry, so ox describes the same
  // liquid as m.
  for (int i = 0; i < kOxideCount; ++i)
    for (int j = 0; j < kNlc; ++j) ox[i] += m[j] * liquid[j].oxStoich[i];
  for (const Pair& p : pairs(r, m, ox)) {
    Outputs viaInterface, direct;
    // 99 is a marker: 0 afterwards shows that the call cleared the state, and 99 shows that it did
    // not touch it. It is tested before the direct call, which could change it as well.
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
  // The mode is a global shared with the other tests, so the fixture's value is kept and put back
  // after both calls.
  const int saved = calculationMode;
  calculationMode = CALC_MODE_ZARVO;
  gmixLiq(1, kT, kP, r.data(), &g1, nullptr, nullptr, nullptr);
  // The parameter is read while the first mode is still set, because it depends on the table
  // chosen at that moment.
  const double h1 = outputParamLiq(0, 0, 2);
  calculationMode = CALC_MODE_VUXORA;
  // No set-up call comes between the switch and the next use. A table cached from the previous
  // mode would give equal values and fail the checks below.
  gmixLiq(1, kT, kP, r.data(), &g2, nullptr, nullptr, nullptr);
  const double h2 = outputParamLiq(0, 0, 2);
  calculationMode = saved;
  EXPECT_NE(g1, g2);
  EXPECT_NE(h1, h2);
  // Two different values alone could both be wrong, so one parameter of the second mode's table is
  // pinned exactly.
  EXPECT_EQ(h2, -296975.2);
}

TEST_F(Dispatch, ErrorStateIsSetByARefusalAndClearedByTheNextCall) {
  if (!regularSolution()) GTEST_SKIP();
  std::vector<double> bad = basaltR();
  // One negative fraction is enough for the refusal, whatever the other entries are.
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
  // The error state describes the latest call only: a good composition clears it without any
  // separate reset.
  gmixLiq(1, kT, kP, good.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_EQ(liqERRstate, 0);
}

// The engine refuses a trial liquid from one negative mole alone where the
// liquid says it may (the regular-solution liquid): every component, made a
// trace below zero or not a number in a basalt the liquid admits, is then
// refused.
TEST_F(Dispatch, ALiquidThatRefusesNegativeMolesRefusesEveryOne) {
  // The promise is tested in both directions, so a liquid of another mode must not claim it.
  EXPECT_EQ(liquidRefusesNegativeMoles(), regularSolution());
  if (!liquidRefusesNegativeMoles()) GTEST_SKIP() << "no such promise in mode " << mode;
  const std::vector<double> basalt = test::basaltMoles();
  // The unchanged basalt has to pass first. Otherwise a refusal below could have another cause
  // than the one altered component.
  ASSERT_EQ(testLiq(32, kT, kP, 0, 0, nullptr, nullptr, nullptr, basalt.data()), 1);
  // -1e-300 rules out any tolerance around zero, and NaN needs a test of its own because the
  // comparison NaN < 0 is false.
  for (int k = 0; k < kNlc; ++k)
    for (double bad : {-1e-300, -1e-3, std::nan("")}) {
      // A fresh copy on each pass means that exactly one component is bad at a time.
      std::vector<double> m = basalt;
      m[static_cast<std::size_t>(k)] = bad;
      EXPECT_EQ(testLiq(32, kT, kP, 0, 0, nullptr, nullptr, nullptr, m.data()), 0) << liquid[k].label << " " << bad;
    }
}

TEST_F(Dispatch, EngineHoldStopsConversionsAndOxygenPotential) {
  if (!regularSolution()) GTEST_SKIP();
  TovrinState* saved = tovrinState;
  // The flag is set on a separate state, so the one the fixture uses keeps its own flags.
  TovrinState* held = allocTovrinStatePointer();
  held->engineFlagA = 1;
  tovrinState = held;
  std::vector<double> m = test::basaltMoles();
  // The 7s show whether a held call wrote anything, since a return value is not available to tell.
  std::vector<double> r(kNr, 7.0);
  double mu = 7.0, g = 7.0;
  liqERRstate = 99;
  conLiq(2, 4, kT, kP, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  // The hold suppresses the result but not the clearing of the error state, so a held call looks
  // like a good one to code that tests only liqERRstate.
  EXPECT_EQ(liqERRstate, 0);
  liqERRstate = 99;
  muO2Liq(1, kT, kP, m.data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(liqERRstate, 0);
  const std::vector<double> rr = basaltR();
  // The mixing energy is not subject to the hold, which shows that the flag stops particular
  // functions and not the whole interface.
  gmixLiq(1, kT, kP, rr.data(), &g, nullptr, nullptr, nullptr);
  // The global pointer is put back before the held state is destroyed, so that it never refers to
  // freed memory.
  tovrinState = saved;
  destroyTovrinStateStructure(held);
  EXPECT_EQ(r, std::vector<double>(kNr, 7.0));
  EXPECT_EQ(mu, 7.0);
  EXPECT_NE(g, 7.0);
}

// The ordered-species bodies share the public signatures: one list of calls
// runs through either.
struct Functions {
  // The pointer types are taken from the public functions, so a body whose signature drifts away
  // from the interface no longer compiles in the tables below.
  decltype(&conLiq) con;
  decltype(&testLiq) test;
  decltype(&dispLiq) disp;
  decltype(&actLiq) act;
  decltype(&gmixLiq) gmix;
  decltype(&hmixLiq) hmix;
  decltype(&smixLiq) smix;
  decltype(&cpmixLiq) cpmix;
  decltype(&vmixLiq) vmix;
  decltype(&muO2Liq) muO2;
  decltype(&visLiq) vis;
};
// The initialisers follow the member order of Functions, so a new member needs an entry at the
// same place in each of these tables.
constexpr Functions kPublic{conLiq, testLiq, dispLiq, actLiq, gmixLiq, hmixLiq, smixLiq, cpmixLiq, vmixLiq, muO2Liq,
                            visLiq};
// Reached in mode 0 and, according to the tests below, for mode values outside 0 to 4.
constexpr Functions kOrdered{conLiq_yrvane,  testLiq_yrvane,  dispLiq_yrvane, actLiq_yrvane,
                             gmixLiq_yrvane, hmixLiq_yrvane,  smixLiq_yrvane, cpmixLiq_yrvane,
                             vmixLiq_yrvane, muO2Liq_yrvane, visLiq_yrvane};
constexpr Functions kWithCO2{conLiq_CO2,  testLiq_CO2,  dispLiq_CO2,   actLiq_CO2,  gmixLiq_CO2, hmixLiq_CO2,
                             smixLiq_CO2, cpmixLiq_CO2, vmixLiq_CO2, muO2Liq_CO2, visLiq_CO2};
constexpr Functions kWithCO2H2O{conLiq_CO2_H2O,  testLiq_CO2_H2O,  dispLiq_CO2_H2O, actLiq_CO2_H2O,
                                gmixLiq_CO2_H2O, hmixLiq_CO2_H2O,  smixLiq_CO2_H2O, cpmixLiq_CO2_H2O,
                                vmixLiq_CO2_H2O, muO2Liq_CO2_H2O, visLiq_CO2_H2O};

// Every function once, with every output it has; `clears` marks those that
// clear the error state on entry.
std::vector<std::pair<const char*, std::function<void(const Functions&, Outputs&)>>> everyCall(
    std::vector<double>& r, std::vector<double>& m, std::vector<double>& ox) {
  // Static for the same reason as in pairs: the lambdas run after this function has returned.
  static double logfO2 = -8.0;
  return {
      {"conLiq", [&](const Functions& f, Outputs& o) {
         // One entry covers two conversions, from moles to fractions with their derivatives and
         // from oxides with a given fO2. They write to different members, so neither hides the
         // other.
         f.con(2, 60, kT, kP, nullptr, m.data(), o.a.data(), o.b.data(), o.m1.p(), o.m3.p(), nullptr);
         o.c = ox;
         f.con(65, 1, kT, kP, o.c.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
       }},
      {"testLiq", [&](const Functions& f, Outputs& o) {
         o.s[0] = f.test(1 | 2 | 16 | 32, kT, kP, 19, 18, nullptr, nullptr, r.data(), m.data());
       }},
      {"dispLiq", [&](const Functions& f, Outputs& o) {
         char* text = nullptr;
         f.disp(1, kT, kP, r.data(), &text);
         // The pointer stays null if the body could not produce a text. In that case o.a keeps its
         // 7s, and std::free accepts the null pointer.
         if (text != nullptr) o.a.assign(text, text + std::strlen(text));
         std::free(text);
       }},
      {"actLiq", [&](const Functions& f, Outputs& o) { f.act(7, kT, kP, r.data(), o.a.data(), o.b.data(), o.m1.p(), nullptr); }},
      {"gmixLiq", [&](const Functions& f, Outputs& o) { f.gmix(7, kT, kP, r.data(), &o.s[0], o.a.data(), o.m1.p(), nullptr); }},
      {"hmixLiq", [&](const Functions& f, Outputs& o) { f.hmix(1, kT, kP, r.data(), &o.s[0], nullptr); }},
      {"smixLiq", [&](const Functions& f, Outputs& o) { f.smix(7, kT, kP, r.data(), &o.s[0], o.a.data(), o.m1.p(), nullptr); }},
      {"cpmixLiq", [&](const Functions& f, Outputs& o) { f.cpmix(7, kT, kP, r.data(), &o.s[0], &o.s[1], o.a.data()); }},
      {"vmixLiq", [&](const Functions& f, Outputs& o) {
         // The last output is null here, so the mask stops at 1023, ten bits for ten pointers,
         // where the call in pairs uses eleven.
         f.vmix(1023, kT, kP, r.data(), &o.s[0], o.a.data(), o.m1.p(), &o.s[1], &o.s[2], &o.s[3], &o.s[4], &o.s[5],
                o.b.data(), o.c.data(), nullptr);
       }},
      {"muO2Liq", [&](const Functions& f, Outputs& o) {
         f.muO2(1023, kT, kP, m.data(), &o.s[0], o.a.data(), &o.s[1], &o.s[2], o.m1.p(), o.b.data(), o.c.data(),
                &o.s[3], &o.s[4], &o.s[5]);
       }},
      {"visLiq", [&](const Functions& f, Outputs& o) { f.vis(1, kT, kP, r.data(), &o.s[0]); }},
  };
}

TEST_F(Dispatch, ModeZeroAndValuesOutsideTheModesReachTheOrderedLiquidUnchanged) {
  if (mode != CALC_MODE_YRVANE) GTEST_SKIP() << "the ordered-species tables are those of mode 0";
  test::enterOwnWorkingDirectory();
  std::vector<double> r = basaltR(), m = test::basaltMoles(), ox(kOxideCount, 0.0);
  // Oxides are built from m, so the calls that start from oxides and those that start from moles
  // see the same liquid.
  for (int i = 0; i < kOxideCount; ++i)
    for (int j = 0; j < kNlc; ++j) ox[i] += m[j] * liquid[j].oxStoich[i];
  // -1 and 7 are not modes, but must select the same body as mode 0. The tables loaded for mode 0
  // fit that body, so full results are expected.
  for (int value : {static_cast<int>(CALC_MODE_YRVANE), -1, 7}) {
    calculationMode = value;
    for (const auto& [name, call] : everyCall(r, m, ox)) {
      Outputs viaInterface, direct;
      call(kPublic, viaInterface);
      // The state is not marked beforehand in this test, so 0 is also expected after testLiq and
      // dispLiq, which leave it alone.
      EXPECT_EQ(liqERRstate, 0) << name << " in mode " << value;
      call(kOrdered, direct);
      EXPECT_TRUE(viaInterface == direct) << name << " in mode " << value;
      // Two calls that both did nothing would compare equal. The comparison with a fresh Outputs
      // rules that out.
      EXPECT_FALSE(viaInterface == Outputs{}) << name << " wrote nothing";
    }
  }
  // Puts back the fixture's mode, which the skip at the top has shown to be this one.
  calculationMode = CALC_MODE_YRVANE;
}

TEST_F(Dispatch, ModesThreeAndFourReachTheirVolatileBearingLiquidsUnchanged) {
  if (mode != CALC_MODE_ZARVO_CO2 && mode != CALC_MODE_ZARVO_CO2_H2O) GTEST_SKIP() << "no volatile-bearing liquid";
  test::enterOwnWorkingDirectory();
  std::vector<double> r = basaltR(), m = test::basaltMoles(), ox(kOxideCount, 0.0);
  for (int i = 0; i < kOxideCount; ++i)
    for (int j = 0; j < kNlc; ++j) ox[i] += m[j] * liquid[j].oxStoich[i];
  // The two modes have separate bodies, so the direct call must go to the one that belongs to the
  // mode under test.
  const Functions& own = mode == CALC_MODE_ZARVO_CO2 ? kWithCO2 : kWithCO2H2O;
  for (const auto& [name, call] : everyCall(r, m, ox)) {
    Outputs viaInterface, direct;
    liqERRstate = 99;
    call(kPublic, viaInterface);
    // testLiq and dispLiq are left out because they keep the 99 set above.
    if (std::string(name) != "testLiq" && std::string(name) != "dispLiq") EXPECT_EQ(liqERRstate, 0) << name;
    call(own, direct);
    EXPECT_TRUE(viaInterface == direct) << name;
    EXPECT_FALSE(viaInterface == Outputs{}) << name << " wrote nothing";
  }
}

// The ferric-ferrous relation and the oxygen potential it gives, against its
// published form evaluated apart (ferric_ferrous_reference.py): modes 0, 3
// and 4 continue the pressure terms linearly above 50 kbar, modes 1 and 2
// keep the low-pressure form at every pressure.
TEST_F(Dispatch, FerricFerrousRelationAgreesWithTheIndependentEvaluation) {
  test::enterOwnWorkingDirectory();
  struct State {
    // Temperature, pressure in bars and the log10 fO2 imposed for the split.
    double t, p, logfO2;
    double continued[4], low[4];  // Fe2O3 and FeO of the split, log10 fO2 of a split, mu O2
  };
  // The two sets of four numbers agree up to and including 50000 bar and part only at 80000, where
  // Fe2O3 is 0.000476 in one and 0.000564 in the other. The rows at 49999 and 50000 bar guard the
  // joint between the two forms.
  const State states[] = {
    {1473.15, 1.0, -8.0, 0.008508934121932678, 0.08298213175613464, -7.043484286344907, -224852.26107650535,
     0.008508934121932678, 0.08298213175613464, -7.043484286344907, -224852.26107650535},
    {1273.15, 30000.0, -10.5, 0.00341767862274323, 0.09316464275451354, -7.265879822490266, -199746.12687925473,
     0.00341767862274323, 0.09316464275451354, -7.265879822490266, -199746.12687925473},
    {1873.15, 49999.0, -6.0, 0.0010995530107237922, 0.09780089397855242, -0.14543721259781522, -38539.67338797336,
     0.0010995530107237922, 0.09780089397855242, -0.14543721259781522, -38539.67338797336},
    {1673.15, 50000.0, -7.0, 0.001312432804360036, 0.09737513439127993, -1.5472518022405584, -79326.8334346139,
     0.001312432804360036, 0.09737513439127993, -1.5472518022405584, -79326.8334346139},
    {1573.15, 80000.0, -9.0, 0.0004760083481601092, 0.09904798330367978, -1.2622514195326884, -66002.31389144175,
     0.0005638432676036847, 0.09887231346479264, -1.6414084150808255, -77421.38000468578},
  };
  auto oxides = [](std::initializer_list<std::pair<const char*, double>> parts) {
    std::vector<double> ox(kOxideCount, 0.0);
    // Oxides that are not named keep the 0 they were created with.
    for (const auto& [name, moles] : parts) ox[test::oxideRow(name)] = moles;
    return ox;
  };
  // Iron is given wholly as FeO. The split must conserve it: in the first row 2 * 0.008509 +
  // 0.082982 = 0.1.
  const std::vector<double> total = oxides({{"SiO2", 0.8}, {"Al2O3", 0.15}, {"FeO", 0.1}, {"CaO", 0.1}, {"Na2O", 0.05},
                                            {"K2O", 0.02}});
  // The same melt with its iron already divided, 2 * 0.012 + 0.076 = 0.1, for the calculation in
  // the opposite direction.
  const std::vector<double> given = oxides({{"SiO2", 0.8}, {"Al2O3", 0.15}, {"Fe2O3", 0.012}, {"FeO", 0.076},
                                            {"CaO", 0.1}, {"Na2O", 0.05}, {"K2O", 0.02}});
  // Component moles (every table but mode 2's names these components).
  const std::vector<double> moles = {0.5, 0.01, 0.08, 0.01, 0.002, 0.05, 0.003, 0.1, 0.0, 0.0,
                                     0.12, 0.03, 0.01, 0.002, 0.0, 0.0, 0.0, 0.0, 0.02};
  const int feo = test::oxideRow("FeO"), fe2o3 = test::oxideRow("Fe2O3");
  for (const State& c : states) {
    SCOPED_TRACE("T " + std::to_string(c.t) + " P " + std::to_string(c.p));
    const double* expected = regularSolution() ? c.low : c.continued;
    // The conversion overwrites the iron oxides, so each state starts from a new copy of the
    // totals.
    std::vector<double> ox = total;
    double logfO2 = c.logfO2;
    conLiq(65, 1, c.t, c.p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
    EXPECT_NEAR(ox[fe2o3], expected[0], 1e-13 * expected[0]);
    EXPECT_NEAR(ox[feo], expected[1], 1e-13 * expected[1]);
    ox = given;
    // Here logfO2 is an output: the value imposed for the split above is replaced by the one that
    // the given iron ratio implies.
    conLiq(1, 64, c.t, c.p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfO2);
    EXPECT_NEAR(logfO2, expected[2], 1e-13 * std::fabs(expected[2]) + 1e-14);
    // The component moles would describe a different melt in mode 2, so the potential cannot be
    // compared with the stored number there.
    if (mode == CALC_MODE_VUXORA) continue;
    double mu = 0.0;
    muO2Liq(1, c.t, c.p, moles.data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr);
    EXPECT_NEAR(mu, expected[3], 1e-12 * std::fabs(expected[3]));
  }
}

// A value outside 0..4 reaches the ordered-species body with the tables of
// mode 1 or 2, which it does not fit: an error state the caller sees and one
// message, never an exit, and nothing written.
TEST_F(Dispatch, TablesThatDoNotFitAreAnErrorStateNotAnExit) {
  if (!regularSolution()) GTEST_SKIP() << "the tables of mode " << mode << " fit the ordered-species liquid";
  std::vector<double> r = basaltR(), m = test::basaltMoles(), ox(kOxideCount, 0.1);
  const std::vector<int> values = {-1, 7};
  const std::string expected = "Error in initializeLiquid() [liquid].  Constant NS is not equal to nls-nlc (0).\n";
  std::string said;
  struct Seen {
    std::string call;
    int error;
    bool untouched;
  };
  // Results are gathered here and judged after the capture has ended.
  std::vector<Seen> seen;
  for (int value : values) {
    calculationMode = value;
    // Expectations wait until the capture ends: their messages would be captured.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const auto& [name, call] : everyCall(r, m, ox)) {
      Outputs o;
      // Cleared before each call, so the code found afterwards was set by this call and not by the
      // one before.
      liqERRstate = 0;
      call(kPublic, o);
      // What the object should look like if nothing was written. The two exceptions below come
      // from the test's own lambdas, which store a return value or copy the input oxides into it.
      Outputs untouched;
      if (std::string(name) == "testLiq") untouched.s[0] = 0.0;  // the result: no check passes
      if (std::string(name) == "conLiq") untouched.c = ox;      // the oxides handed in
      seen.push_back({std::string(name) + " in mode " + std::to_string(value), liqERRstate, o == untouched});
    }
    double mu = 7.0;
    // This function is not in the list of calls, so it is tried separately with a marker value of
    // its own.
    muH2OLiq(1, kT, kP, m.data(), &mu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    seen.push_back({"muH2OLiq in mode " + std::to_string(value), liqERRstate, mu == 7.0});
    // Both streams of both mode values are joined in one string, since the count below is over the
    // whole test.
    said += testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  }
  for (const Seen& s : seen) {
    EXPECT_EQ(s.error, LIQ_ERR_NO_CALIBRATION) << s.call;
    EXPECT_TRUE(s.untouched) << s.call;
  }
  calculationMode = mode;
  // The error code is set anew on each call, but the message comes only once for the 24 entries
  // recorded, 11 listed and one extra for each of the two values.
  EXPECT_EQ(test::countOf(said, expected), 1) << said;
}

}  // namespace
}  // namespace orv
