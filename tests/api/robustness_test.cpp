// The library under careless use: what a host cannot have must be refused
// with the flag left set and a reason, never computed and reported as a
// success; the host learns what the mode switch did; a long search stops when
// told to; a successful call says nothing it need not. Each case runs in a
// process of its own (the calculation mode is fixed once per process), in a
// working directory of its own.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "api/library_internal.h"
#include "api/orventalis.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/tovrin.h"
#include "liquid/liquid_v34.h"
#include "support/library_calls.h"
#include "support/program_run.h"
#include "support/working_directory.h"
#include "thermo/oxygen_buffers.h"

// Under AddressSanitizer the allocator is the sanitizer's, and mallinfo2 reads 0.
#if defined(__SANITIZE_ADDRESS__)
#define ORV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef ORV_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace test = orv::test;
constexpr int kRow = test::kNodeRowWidth, kSlots = test::kNodeSlots, kWidth = test::kNodeNameWidth;
constexpr int kP2O5 = 13, kH2O = 14, kCO2 = 15;
// log10 fO2 in the "oxygen" row (slot 1) of a calculation: NaN, without a
// buffer, where the phases fix none (the basalt's iron is all FeO).
constexpr int kOxygenFugacity = kRow + 11 + 19;

using test::NodeCall;
using test::propertyLine;
std::vector<double> basalt() { return test::basaltGrams(); }
// Below its solidus the basalt keeps its phosphate in a liquid of the
// phosphate corner; without its P2O5 it crystallises whole.
std::vector<double> basaltWithoutPhosphate() {
  std::vector<double> g = basalt();
  g[kP2O5] = 0.0;
  return g;
}
NodeCall fortranCall(int node, int kind, double t, std::vector<double> grams, double constraint = 0.0) {
  return test::fortranNodeCall(node, kind, t, std::move(grams), constraint);
}
NodeCall cCall(int kind, double t, std::vector<double> grams, double constraint = 0.0, double p = 1000.0) {
  return test::cNodeCall(kind, t, std::move(grams), constraint, p);
}

class Robustness : public testing::Test {
 protected:
  void SetUp() override { test::enterOwnWorkingDirectory(); }
  static void fixMode(int mode) {
    CaptureStderr();
    ASSERT_EQ(setCalculationMode(mode), 1);
    GetCapturedStderr();
  }
};

// ---- Calculations on a node ------------------------------------------------

// An enthalpy, entropy or volume the system cannot take (T or P would leave
// its range) is no equilibrium: code 1000 and the reason, the value the
// system does hold returned and kept as the node's reference. A value within
// reach is held as before.
TEST_F(Robustness, HeldValuesOutOfReachAreFailures) {
  fixMode(1);
  struct Case {
    int kind, column;  // of the bulk row
    double step;
    const char* reason;
  } const cases[] = {{2, 1, 1e6, "the enthalpy held, "},
                     {3, 2, 1e3, "the entropy held, "},
                     {4, 3, 1e4, "the volume held, "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const int node = 10 + c.kind;
    propertyLine(node, "Output: none");
    const NodeCall reference = fortranCall(node, c.kind, 1473.15, basalt());
    ASSERT_EQ(reference.status, 0);
    const NodeCall far = fortranCall(node, c.kind, 1473.15, basalt(), reference.constraint + c.step);
    EXPECT_EQ(far.status, 1000);
    EXPECT_EQ(test::count(far.err, "zarvoprocess_: " + std::string(c.reason)), 1) << far.err;
    const double held = far.row(0)[c.column];
    EXPECT_NEAR(far.constraint, held, 1e-9 * std::fabs(held));
    EXPECT_GT(std::fabs(far.constraint - (reference.constraint + c.step)), 0.1 * c.step);
    // A value within reach is held afterwards.
    const double back = held - 0.01 * (held - reference.constraint);
    const NodeCall near = fortranCall(node, c.kind, 1473.15, basalt(), back);
    EXPECT_EQ(near.status, 0) << near.err;
    EXPECT_NEAR(near.row(0)[c.column], back, 1e-7 * std::fabs(back));
  }
  // The C form leaves its flag set.
  propertyLine(1, "Output: none");
  const NodeCall reference = cCall(2, 1473.15, basalt());
  ASSERT_EQ(reference.failure, 0);
  const NodeCall far = cCall(2, 1473.15, basalt(), reference.constraint + 1e6);
  EXPECT_EQ(far.status, 1000);
  EXPECT_EQ(far.failure, 1);
}

// What a success rests on reaches a host as numbers: for each liquid beyond
// the limit whether its basin was tried, left untried or failed, and the
// same for the basin of the liquid present with other solids (-1 where none
// was needed), within the room given; refusals as for the liquids. The
// record is filled by hand: the engine's own outcomes are pinned with it.
TEST_F(Robustness, WhatEachBasinsTrialCameToIsANumberForAHost) {
  fixMode(1);
  propertyLine(21, "Output: none");
  ASSERT_EQ(fortranCall(21, 1, 1573.15, basalt()).status, 0);
  int node = 21, count = 3, own = 7, trials[3] = {9, 9, 9};
  zarvoliquidbasintrials_(&node, &count, trials, &own);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(own, -1) << "nothing lay below the plane: no trial was needed";

  const std::vector<double> wt(19, 100.0 / 19.0);
  orv::TovrinState* s21 = orv::api::findNode(21);
  ASSERT_NE(s21, nullptr);
  s21->liquidsBeyondTheLimit = {{-250.0, wt, orv::BASIN_UNTRIED}, {-12.5, wt, orv::BASIN_FAILED}, {-3.0, wt, orv::BASIN_TRIED}};
  s21->ownBasinTrial = orv::BASIN_TRIED;
  count = 2;
  zarvoliquidbasintrials_(&node, &count, trials, &own);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(trials[0], 1);
  EXPECT_EQ(trials[1], 2);
  EXPECT_EQ(trials[2], 9) << "beyond the room given";
  EXPECT_EQ(own, 0);

  propertyLine(1, "Output: none");
  ASSERT_EQ(cCall(1, 1573.15, basalt()).failure, 0);
  orv::TovrinState* s1 = orv::api::findNode(1);
  ASSERT_NE(s1, nullptr);
  s1->liquidsBeyondTheLimit = {{-250.0, wt, orv::BASIN_FAILED}, {-12.5, wt, orv::BASIN_TRIED}};
  s1->ownBasinTrial = orv::BASIN_UNTRIED;
  int failure = 1;  // a host sets the flag; a success clears it
  count = 1;
  CaptureStderr();
  getZarvoLiquidBasinTrials(&failure, &count, trials, &own);
  const std::string cut = GetCapturedStderr();
  EXPECT_EQ(failure, 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(trials[0], 2);
  EXPECT_EQ(own, 1);
  EXPECT_NE(cut.find("getZarvoLiquidBasinTrials: the result has 2 rows, room was given for 1"), std::string::npos) << cut;
  count = 2;
  getZarvoLiquidBasinTrials(&failure, &count, trials, &own);
  EXPECT_EQ(failure, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(trials[1], 0);

  node = 999;
  CaptureStderr();
  zarvoliquidbasintrials_(&node, &count, trials, &own);
  const std::string unknown = GetCapturedStderr();
  EXPECT_EQ(count, 0);
  EXPECT_EQ(own, -1);
  EXPECT_NE(unknown.find("zarvoliquidbasintrials_: node 999 holds no system"), std::string::npos) << unknown;
}

// The engine's refusal, a mass balance lost, an assemblage not stable and a
// result refused as not finite each reach the host with a code and message of
// their own (all four were 1000, "Undefined error condition."): the first and
// the last from calculations, the two others through the table of codes.
TEST_F(Robustness, FailuresHaveCodesAndMessagesOfTheirOwn) {
  fixMode(1);
  auto message = [](int code) {
    char text[97] = {};
    int width = 96;
    zarvogeterrorstring_(&code, text, &width);
    return std::string(text);
  };
  std::vector<int> codes;
  for (int status = orv::STATUS_LIQUIDUS_FOUND; status <= orv::STATUS_NOT_STABLE; ++status)
    codes.push_back(orv::api::externalStatus(status));
  codes.push_back(111);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE(codes[i]);
    EXPECT_NE(codes[i], 1000);
    EXPECT_NE(message(codes[i]), "Undefined error condition.");
    EXPECT_NE(message(codes[i]), "Unknown error condition.");
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_NE(codes[i], codes[j]);
      EXPECT_NE(message(codes[i]), message(codes[j]));
    }
  }
  EXPECT_EQ(orv::api::externalStatus(orv::STATUS_MASS_BALANCE), 109);
  EXPECT_EQ(orv::api::externalStatus(orv::STATUS_NOT_STABLE), 110);

  // Beyond the temperatures the engine computes, it refuses to start.
  propertyLine(1, "Output: none");
  propertyLine(2, "Output: none");
  const NodeCall refusedC = cCall(1, 4000.0, basalt());
  EXPECT_EQ(refusedC.status, 108) << refusedC.out;
  EXPECT_EQ(refusedC.failure, 1);
  EXPECT_EQ(refusedC.message, message(108));
  EXPECT_EQ(fortranCall(2, 1, 4000.0, basalt()).status, 108);

  // A liquid whose entropy of mixing overflows: every result is infinite.
  int failure = 1, entropy = 1, ignored = 0, i1[1] = {0}, i2[1] = {1}, one = 1;
  double w[1];
  getZarvoPhaseParameters(&failure, "liquid", &entropy, &ignored, i1, i2, &one, w);
  ASSERT_EQ(orv::changeParamLiq(1, 0, 1, DBL_MAX), 1);
  const NodeCall infiniteC = cCall(1, 1473.15, basalt());
  const NodeCall infiniteFortran = fortranCall(2, 1, 1473.15, basalt());
  ASSERT_EQ(orv::changeParamLiq(1, 0, 1, w[0]), 1);
  EXPECT_EQ(infiniteC.status, 111);
  EXPECT_EQ(infiniteC.failure, 1);
  EXPECT_NE(infiniteC.message.find("not a finite number"), std::string::npos) << infiniteC.message;
  EXPECT_EQ(infiniteFortran.status, 111);
}

// A wet-liquidus call searches from the grams it is given, all liquid: the
// crystals and fluid an earlier calculation left on node 1, or a search
// stopped by a signal, once made every later search refuse to start (504).
int termsAtReport = 0;
int raiseTermAtAReport(void*) {
  ++termsAtReport;
  kill(getpid(), SIGTERM);
  return 1;
}

TEST_F(Robustness, AWetLiquidusStartsFromItsGramsWhateverNode1Held) {
  fixMode(1);
  propertyLine(1, "Output: tbl");
  std::vector<double> wet = basalt();
  wet[kH2O] = 3.0;
  const NodeCall fresh = cCall(0, 1473.15, wet);
  ASSERT_EQ(fresh.status, 500) << fresh.out;
  ASSERT_EQ(fresh.failure, 0);

  const NodeCall crystallised = cCall(1, 1373.15, wet);
  ASSERT_EQ(crystallised.status, 0);
  ASSERT_GT(crystallised.count, 4) << "crystals and fluid on node 1";
  const NodeCall again = cCall(0, 1473.15, wet);
  EXPECT_EQ(again.status, 500) << again.out;
  EXPECT_EQ(again.failure, 0);
  EXPECT_NEAR(again.t, fresh.t, 1e-6);

  // A search ended by a signal at its first equilibration, fluid on the node.
  orv::putOutputDataToFileHook = &raiseTermAtAReport;
  const NodeCall stopped = cCall(0, 1473.15, wet);
  orv::putOutputDataToFileHook = nullptr;
  ASSERT_EQ(termsAtReport, 1);
  ASSERT_EQ(stopped.status, 1) << stopped.err;
  const NodeCall after = cCall(0, 1473.15, wet);
  EXPECT_EQ(after.status, 500) << after.out;
  EXPECT_NEAR(after.t, fresh.t, 1e-6);
  EXPECT_EQ(after.count, fresh.count);
}

// Kinds outside 0..4 and grams of an oxide the mode does not calibrate are
// refused before anything is computed: the node keeps its state, the C form
// its flag, and writes no slot.
TEST_F(Robustness, UnknownKindsAndUncalibratedOxidesAreRefused) {
  fixMode(1);
  propertyLine(1, "Output: none");
  const NodeCall good = cCall(1, 1473.15, basalt());
  ASSERT_EQ(good.failure, 0);
  const double g = good.row(0)[0];

  std::vector<double> co2Only(19, 0.0), withCo2 = basalt();
  co2Only[kCO2] = 100.0;
  withCo2[kCO2] = 5.0;
  struct Case {
    const char* name;
    int kind;
    std::vector<double> grams;
    const char* reason;
  } const cases[] = {
      {"kind -1", -1, basalt(), "driveZarvoProcess: calculationKind -1 is none of 0"},
      {"kind 5", 5, basalt(), "driveZarvoProcess: calculationKind 5 is none of 0"},
      {"kind 100", 100, basalt(), "driveZarvoProcess: calculationKind 100 is none of 0"},
      {"CO2 alone", 1, co2Only, "driveZarvoProcess: CO2 (100 g) is not calibrated for the Velquarine 1.0.2 model"},
      {"basalt and CO2", 1, withCo2, "driveZarvoProcess: CO2 (5 g) is not calibrated for the Velquarine 1.0.2 model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeCall r = cCall(c.kind, 1373.15, c.grams);
    EXPECT_EQ(r.failure, 1);
    EXPECT_EQ(r.status, 1000);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(test::count(r.err, c.reason), 1) << r.err;
    EXPECT_EQ(orv::tovrinState->T, 1473.15);
  }
  EXPECT_EQ(cCall(1, 1473.15, basalt()).row(0)[0], g);

  const NodeCall fortran = fortranCall(2, 7, 1473.15, basalt());
  EXPECT_EQ(fortran.status, 1000);
  EXPECT_EQ(fortran.count, 0);

  // Every C form with slots says it wrote none when it is refused.
  int failure = 1, width = kWidth, count = kSlots, ids[kSlots];
  double t = -1.0, p = 1000.0, rows[kSlots * 20];
  char names[kSlots * kWidth];
  std::vector<double> grams = basalt();
  CaptureStderr();
  getZarvoSaturationState(&failure, &p, grams.data(), &t, names, &width, &count, rows, ids);
  GetCapturedStderr();
  EXPECT_EQ(failure, 1);
  EXPECT_EQ(count, 0);
}

// Modes 3 and 4: water and CO2 given to a node that its last call left all
// solid at 950 C go into its liquid; a trace liquid component that blocked
// the minimisation left the liquid, and the step solved with it then took it
// below zero, where the CO2 liquid's species have no ordering: the call
// failed (in mode 4 the later steps, read against the old constraints, also
// lost material). It reaches the state of a fresh node of the same bulk.
void volatilesIntoAnAllSolidNode() {
  std::vector<double> wet = basaltWithoutPhosphate();
  wet[kH2O] = 4.0, wet[kCO2] = 0.2;
  for (int node : {1, 2}) propertyLine(node, "Output: none");
  ASSERT_EQ(fortranCall(1, 1, 1473.15, basaltWithoutPhosphate()).status, 0);
  const NodeCall solid = fortranCall(1, 1, 1223.15, basaltWithoutPhosphate());
  ASSERT_EQ(solid.status, 0);
  for (int s = 2; s < solid.count; ++s) ASSERT_GE(solid.ids[static_cast<std::size_t>(s)], 10) << "all solid";
  const NodeCall wetted = fortranCall(1, 1, 1473.15, wet);
  const NodeCall fresh = fortranCall(2, 1, 1473.15, wet);
  ASSERT_EQ(fresh.status, 0);
  EXPECT_EQ(wetted.status, 0) << wetted.out;
  EXPECT_NEAR(wetted.row(0)[0], fresh.row(0)[0], 1.0);
  EXPECT_EQ(wetted.count, fresh.count);
}
TEST_F(Robustness, VolatilesAddedToAnAllSolidMode3NodeReachAFreshNodesState) {
  fixMode(3);
  volatilesIntoAnAllSolidNode();
}
TEST_F(Robustness, VolatilesAddedToAnAllSolidMode4NodeReachAFreshNodesState) {
  fixMode(4);
  volatilesIntoAnAllSolidNode();
}

// A refused call says why in its message slot too, not only on standard
// error: there the host looks for the reason of the code 1000.
TEST_F(Robustness, ARefusedCallSaysWhyInItsMessageSlot) {
  fixMode(1);
  propertyLine(1, "Output: none");
  struct Case {
    const char* name;
    int kind;
    double t;
    const char* reason;
  } const cases[] = {{"kind 7", 7, 1473.15, "calculationKind 7 is none of 0 (wet liquidus)"},
                     {"T -1", 1, -1.0, "the temperature must be a positive number of kelvin."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeCall r = cCall(c.kind, c.t, basalt());
    EXPECT_EQ(r.failure, 1);
    EXPECT_EQ(r.status, 1000);
    EXPECT_EQ(r.message.rfind(c.reason, 0), 0u) << r.message;
    EXPECT_EQ(test::count(r.err, "driveZarvoProcess: " + r.message), 1) << r.err;
  }
  // A result cut to the room given: the reason replaces the code's message.
  std::vector<double> grams = basalt();
  double t = 1373.15, p = 1000.0, constraint = 0.0, rows[2 * kRow];
  int failure = 1, kind = 1, width = kWidth, count = 2, flag = 0, ids[2], messageWidth = 80;
  char names[2 * kWidth], message[81] = {};
  CaptureStdout();
  CaptureStderr();
  const int code = driveZarvoProcess(&failure, &kind, &p, grams.data(), &constraint, &t, names, &width, &count, &flag,
                                     message, &messageWidth, rows, ids);
  GetCapturedStdout();
  GetCapturedStderr();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(failure, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::string(message).rfind("the result has ", 0), 0u) << message;
}

// Results that are not finite numbers are no success. Conditions far beyond
// any rock's (the properties at T or P = 1e300 were NaN with the flag
// cleared) end in a refusal with nothing written; a node whose model gives a
// number that is not finite returns none of it and starts its next
// calculation afresh.
TEST_F(Robustness, ResultsThatAreNotFiniteNumbersAreNoSuccess) {
  fixMode(1);
  propertyLine(1, "Output: none");
  int failure = 1, ignored = 0, i1[1] = {0}, i2[1] = {1}, one = 1;
  const NodeCall good = cCall(1, 1473.15, basalt());
  ASSERT_EQ(good.failure, 0);
  for (int k = 0; k < good.count * kRow; ++k) ASSERT_TRUE(std::isfinite(good.rows[k]) || k == kOxygenFugacity) << k;

  for (const char* phase : {"liquid", "olivine", "plagioclase"})
    for (const auto& [t, p] : {std::pair{1e300, 1000.0}, std::pair{1473.15, 1e300}}) {
      SCOPED_TRACE(std::string(phase) + " " + std::to_string(t) + " " + std::to_string(p));
      double tt = t, pp = p, row[kRow];
      std::fill(row, row + kRow, -7.0);
      std::vector<double> grams = basalt();
      failure = 1;
      CaptureStderr();
      getZarvoPhaseProperties(&failure, phase, &tt, &pp, grams.data(), row);
      zarvogetphaseproperties_(phase, &tt, &pp, grams.data(), row);
      const std::string err = GetCapturedStderr();
      EXPECT_EQ(failure, 1);
      EXPECT_TRUE(std::all_of(row, row + kRow, [](double x) { return x == -7.0; })) << "nothing written";
      EXPECT_EQ(test::count(err, "getZarvoPhaseProperties: "), 1) << err;
      EXPECT_EQ(test::count(err, "zarvogetphaseproperties_: "), 1) << err;
    }

  // A model whose numbers overflow, past the interface's own checks.
  double w[1];
  int entropy = 1;
  getZarvoPhaseParameters(&failure, "liquid", &entropy, &ignored, i1, i2, &one, w);
  ASSERT_EQ(orv::changeParamLiq(1, 0, 1, DBL_MAX), 1);
  const NodeCall overflowing = cCall(1, 1473.15, basalt());
  ASSERT_EQ(orv::changeParamLiq(1, 0, 1, w[0]), 1);
  EXPECT_EQ(overflowing.failure, 1);
  EXPECT_EQ(overflowing.status, 111);
  EXPECT_EQ(overflowing.count, 0);
  EXPECT_NE(overflowing.message.find("not a finite number"), std::string::npos) << overflowing.message;
  const NodeCall next = cCall(1, 1473.15, basalt());
  EXPECT_EQ(next.failure, 0) << next.err;
  EXPECT_NEAR(next.row(0)[0], good.row(0)[0], 1e-6 * std::fabs(good.row(0)[0]));
}

// A result refused as not finite changes nothing it does not hand back: the
// summary tables and the record of removed material (which a fractionation
// before the results adds to) stay as they were, and the node starts its
// next calculation from the grams given, as a fresh node would.
TEST_F(Robustness, ARefusedResultLeavesTheTablesAndTheRecordOfRemovedMaterial) {
  fixMode(1);
  for (int node : {1, 2}) {
    propertyLine(node, "Output: txt");
    propertyLine(node, "Mode: Fractionate Solids");
  }
  const char* const tables[] = {"System_main_tbl.txt", "Liquid_comp_tbl.txt", "Phase_main_tbl.txt",
                                "Solid_comp_tbl.txt", "Bulk_comp_tbl.txt"};
  auto written = [&tables] {
    std::string all;
    for (const char* name : tables) all += name + std::string(":\n") + test::slurp(name);
    return all;
  };
  struct Record {
    orv::DoubleRows solids;
    std::vector<int> instances;
    std::vector<double> liquid;
    double mass;
    bool operator==(const Record&) const = default;
  };
  auto record = [] {
    const orv::TovrinState* r = orv::previousTovrinState;
    return r == nullptr ? Record{} : Record{r->fracSolidComp, r->nFracInstances, r->fracLiquidComp, r->fracMass};
  };
  // outputFlag 2: the crystals go before the results are taken.
  const NodeCall first = test::fortranNodeCall(1, 1, 1473.15, basalt(), 0.0, 2);
  ASSERT_EQ(first.status, 0) << first.out;
  const std::string tablesBefore = written();
  const Record recordBefore = record();
  ASSERT_GT(recordBefore.mass, 0.0) << "crystals removed";
  ASSERT_NE(tablesBefore.find("\n1 1000.00 1200.00 "), std::string::npos) << tablesBefore;

  // A liquid whose entropy of mixing overflows: every result is infinite.
  int failure = 1, entropy = 1, ignored = 0, i1[1] = {0}, i2[1] = {1}, one = 1;
  double w[1];
  getZarvoPhaseParameters(&failure, "liquid", &entropy, &ignored, i1, i2, &one, w);
  ASSERT_EQ(orv::changeParamLiq(1, 0, 1, DBL_MAX), 1);
  const NodeCall refused = test::fortranNodeCall(1, 1, 1453.15, basalt(), 0.0, 2);
  ASSERT_EQ(orv::changeParamLiq(1, 0, 1, w[0]), 1);
  ASSERT_EQ(refused.status, 111);
  EXPECT_EQ(refused.count, 0);
  EXPECT_NE(refused.err.find("not a finite number"), std::string::npos) << refused.err;
  EXPECT_EQ(written(), tablesBefore);
  EXPECT_TRUE(record() == recordBefore) << "removed material: " << record().mass << " g, was " << recordBefore.mass;

  // Node 1 starts from the grams given, where a fresh node 2 starts.
  const NodeCall next = fortranCall(1, 1, 1453.15, basalt());
  const NodeCall fresh = fortranCall(2, 1, 1453.15, basalt());
  ASSERT_EQ(next.status, 0) << next.out;
  ASSERT_EQ(fresh.status, 0);
  EXPECT_NEAR(next.row(0)[0], fresh.row(0)[0], 1e-6 * std::fabs(fresh.row(0)[0]));
}

// A call that the model ends (here the linear-algebra library's SVD fails on
// a basalt given as grams x 1e200) leaves nothing allocated behind: the
// decomposition's storage once leaked 816 bytes per call. The heap in use
// says it here; under AddressSanitizer, which keeps no such count, the
// sanitizer's own leak check after the calls.
TEST_F(Robustness, ACallTheModelEndsLeavesNothingAllocated) {
  fixMode(1);
  propertyLine(1, "Output: none");
  std::vector<double> huge = basalt();
  for (double& g : huge) g *= 1e200;
  auto abortedCall = [&huge] {
    const NodeCall r = cCall(1, 1473.15, huge);
    EXPECT_EQ(r.failure, 1);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(test::count(r.err, "Caught SIGABRT"), 1) << r.err;
  };
#ifdef ORV_ADDRESS_SANITIZER
  // What the calls keep is reachable (work storage, caches); what they lose is not.
  for (int call = 0; call < 4; ++call) abortedCall();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the report above names the blocks lost";
#else
  // The work storage that is kept, and the caches (the last proof of each
  // ordered model's bound among them), reach their size within a few calls,
  // how many depends on how the allocator places them: until a call leaves
  // the heap as it found it. A call that leaks never does.
  std::size_t before = mallinfo2().uordblks;
  for (int call = 0; call < 10; ++call) {
    abortedCall();
    const std::size_t now = mallinfo2().uordblks;
    if (now == before) break;
    before = now;
  }
  ASSERT_GT(before, 0u) << "mallinfo2 reads this allocator's heap";
  for (int call = 0; call < 4; ++call) abortedCall();
  EXPECT_EQ(mallinfo2().uordblks, before);
#endif
}

// ---- Property lines ---------------------------------------------------------

// A line the reader refuses leaves the flag set (the other lines of the block
// still applied), and its refusal is a line of its own; a line that would
// suppress the liquid, from which every calculation on a node starts, is not
// applied, in either form.
TEST_F(Robustness, RefusedPropertyLinesLeaveTheFlagSet) {
  fixMode(1);
  auto block = [](std::vector<std::string> lines, std::string* out = nullptr, std::string* err = nullptr) {
    std::vector<char> text(80 * lines.size(), ' ');
    for (std::size_t i = 0; i < lines.size(); ++i) std::memcpy(&text[80 * i], lines[i].data(), lines[i].size());
    int failure = 1, width = 80, n = static_cast<int>(lines.size());
    CaptureStdout();
    CaptureStderr();
    setZarvoSystemProperties(&failure, text.data(), &width, &n);
    const std::string said = GetCapturedStdout(), why = GetCapturedStderr();
    if (out != nullptr) *out = said;
    if (err != nullptr) *err = why;
    return failure;
  };
  for (const char* bad : {"Log fO2 Path: XYZ", "Suppress: no-such-phase", "Initial Temperature: abc",
                          "xxxxxxxxxxxxxxxx", "Suppress: liquid", "Limit number: liquid 0"}) {
    SCOPED_TRACE(bad);
    std::string out, err;
    EXPECT_EQ(block({"Initial Temperature: 1234", bad}, &out, &err), 1);
    EXPECT_EQ(orv::tovrinState->tStart, 1234.0) << "the good line is applied";
    EXPECT_EQ(orv::tovrinState->liquidsAllowed, 1);
    EXPECT_EQ(test::count(err, "setZarvoSystemProperties: the line "), 1) << err;
    if (out.find("offending record") != std::string::npos) EXPECT_EQ(out.back(), '\n') << out;
  }
  // The reader's trace of each line applied is a line of its own too.
  std::string traced;
  EXPECT_EQ(block({"Log fO2 Path: FMQ", "Initial Temperature: 1200"}, nullptr, &traced), 0);
  EXPECT_EQ(traced, "Processed line... log fo2 path: fmq \nProcessed line... initial temperature: 1200 \n");

  // The Fortran form on a fresh node: the liquid stays, and the node computes with it.
  std::string err;
  int node = 6;
  CaptureStderr();
  zarvosetsystemproperty_(&node, "Suppress: liquid");
  err = GetCapturedStderr();
  EXPECT_EQ(err.rfind("Processed line... suppress: liquid\nzarvosetsystemproperty_: the line \"suppress: liquid\" is not "
                      "applied",
                      0),
            0u)
      << err;
  EXPECT_EQ(orv::tovrinState->liquidsAllowed, 1);
}

// ---- Parameters -------------------------------------------------------------

// A value that is not a number is no parameter, nor one the model cannot
// evaluate (an entropy or volume of DBL_MAX made G -inf or +inf with the flag
// cleared): refused with nothing changed, so that later results stay numbers.
// The empty name selects no phase.
TEST_F(Robustness, ParametersMustBeFiniteAndNamed) {
  fixMode(1);
  int failure = 1, kind = 0, ignored = 0, i1[2] = {0, 0}, i2[2] = {1, 2}, n = 2;
  double w[2] = {0.0, 0.0};
  for (int k : {0, 1, 2})
    for (double v : {double(NAN), DBL_MAX, -DBL_MAX}) {
      SCOPED_TRACE("kind " + std::to_string(k) + ", " + std::to_string(v));
      failure = 1;
      getZarvoPhaseParameters(&failure, "liquid", &k, &ignored, i1, i2, &n, w);
      ASSERT_EQ(failure, 0);
      const double w01 = w[0], w02 = w[1];
      double bad[2] = {1234.0, v};
      failure = 1;
      CaptureStderr();
      setZarvoPhaseParameters(&failure, "liquid", &k, &ignored, i1, i2, &n, bad);
      EXPECT_EQ(test::count(GetCapturedStderr(), "setZarvoPhaseParameters: entry 1 of parameterValues"), 1);
      EXPECT_EQ(failure, 1);
      getZarvoPhaseParameters(&failure, "liquid", &k, &ignored, i1, i2, &n, w);
      EXPECT_EQ(w[0], w01) << "nothing is changed, not even the good entry";
      EXPECT_EQ(w[1], w02);
    }

  int source = 1, index[1] = {5}, one = 1;
  double h[1] = {0.0};
  for (int k : {0, 1, 2}) {
    failure = 1;
    getZarvoEndMemberParameters(&failure, "olivine", &k, &source, index, &one, h);
    ASSERT_EQ(failure, 0);
    const double forsterite = h[0];
    for (double v : {double(INFINITY), double(-INFINITY), double(NAN), DBL_MAX, -DBL_MAX}) {
      double value[1] = {v};
      failure = 1;
      CaptureStderr();
      setZarvoEndMemberParameters(&failure, "olivine", &k, &source, index, &one, value);
      GetCapturedStderr();
      EXPECT_EQ(failure, 1) << k << " " << v;
    }
    getZarvoEndMemberParameters(&failure, "olivine", &k, &source, index, &one, h);
    EXPECT_EQ(h[0], forsterite);
  }

  const NodeCall r = cCall(1, 1473.15, basalt());
  EXPECT_EQ(r.failure, 0);
  for (int k = 0; k < r.count * kRow; ++k) ASSERT_TRUE(std::isfinite(r.rows[k]) || k == kOxygenFugacity) << k;

  // The empty name, in all four functions.
  const std::vector<std::function<void(int*)>> withEmptyName = {
      [&](int* f) { getZarvoPhaseParameters(f, "", &kind, &ignored, i1, i2, &n, w); },
      [&](int* f) { setZarvoPhaseParameters(f, "", &kind, &ignored, i1, i2, &n, w); },
      [&](int* f) { getZarvoEndMemberParameters(f, "", &kind, &source, index, &one, h); },
      [&](int* f) { setZarvoEndMemberParameters(f, "", &kind, &source, index, &one, h); }};
  CaptureStderr();
  for (const auto& call : withEmptyName) {
    failure = 1;
    call(&failure);
    EXPECT_EQ(failure, 1);
  }
  EXPECT_EQ(test::count(GetCapturedStderr(), "the phase name is empty"), 4);
}

// What the interface refuses where a host would otherwise be told of a success
// that did nothing or could not be had: a parameter kind outside 0..2; a pure
// phase's value with no room for it; the end members of a solid that the
// grams give none of.
TEST_F(Robustness, NoOpsAndUndefinedResultsAreRefused) {
  fixMode(1);
  int failure = 1, kind = 3, ignored = 0, i1[1] = {0}, i2[1] = {1}, one = 1, none = 0, source = 1;
  double value[1] = {-1.0};
  CaptureStderr();
  getZarvoPhaseParameters(&failure, "liquid", &kind, &ignored, i1, i2, &one, value);
  EXPECT_EQ(failure, 1);
  failure = 1;
  setZarvoEndMemberParameters(&failure, "quartz", &kind, &source, i1, &one, value);
  EXPECT_EQ(failure, 1);
  kind = 0;
  failure = 1;
  getZarvoEndMemberParameters(&failure, "quartz", &kind, &source, i1, &none, value);
  EXPECT_EQ(failure, 1);
  EXPECT_EQ(value[0], -1.0) << "written past the room given";
  GetCapturedStderr();

  std::vector<double> alumina(19, 0.0);
  alumina[2] = 10.0;
  double t = 1473.15, p = 1000.0, rows[4 * 8];
  char names[8 * kWidth];
  int width = kWidth, count = 8;
  failure = 1;
  CaptureStderr();
  getZarvoEndMemberProperties(&failure, "olivine", &t, &p, alumina.data(), names, &width, &count, rows);
  EXPECT_EQ(test::count(GetCapturedStderr(), "the composition holds none of olivine"), 1);
  EXPECT_EQ(failure, 1);
  EXPECT_EQ(count, 0);
}

// ---- The mode switch --------------------------------------------------------

TEST_F(Robustness, AFirstModeQuerySaysItFixesMode0) {
  CaptureStderr();
  EXPECT_EQ(getCalculationMode(), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "getCalculationMode: no calculation mode was set: mode 0 is now fixed for the rest of the process.\n");
  CaptureStderr();
  EXPECT_EQ(setCalculationMode(4), 0);
  EXPECT_EQ(getCalculationMode(), 0);
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(test::count(err, "setCalculationMode: the calculation mode stays 0, fixed for the process by its first "
                         "setCalculationMode or getCalculationMode; 4 is not set"),
            1)
      << err;
}

TEST_F(Robustness, AModeOutsideTheTablesIsSaidToFixNothing) {
  CaptureStderr();
  EXPECT_EQ(setCalculationMode(99), 0);
  EXPECT_EQ(setCalculationMode(-1), 0);
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(test::count(err, "is no calculation mode (0 to 4): no mode is fixed"), 2) << err;
  CaptureStderr();
  EXPECT_EQ(setCalculationMode(1), 1);
  EXPECT_EQ(setCalculationMode(1), 0);
  EXPECT_EQ(test::count(GetCapturedStderr(), "calculation mode 1 is already fixed"), 1);
}

// ---- Signals and messages -----------------------------------------------------

// A SIGTERM that comes while the wet-liquidus search runs ends the call before
// the search's next trial. The signal is sent from the engine's report hook,
// which ends every engine run of a node whose output mode asks for a report.
int reportsAfterSignal = -1;
int raiseTermAtTheFirstReport(void*) {
  if (++reportsAfterSignal == 0) kill(getpid(), SIGTERM);
  return 1;
}

TEST_F(Robustness, SigtermStopsTheWetLiquidusSearchAtItsNextTrial) {
  fixMode(1);
  propertyLine(1, "Output: tbl");
  orv::putOutputDataToFileHook = &raiseTermAtTheFirstReport;
  std::vector<double> wet = basalt();
  wet[kH2O] = 3.0;
  const NodeCall r = cCall(0, 1473.15, wet);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.failure, 1);
  EXPECT_EQ(test::count(r.err, "Caught SIGTERM"), 1) << r.err;
  EXPECT_EQ(reportsAfterSignal, 0) << "engine runs after the signal";
  EXPECT_EQ(test::count(r.err, "T after liquidus"), 0) << r.err;
}

// A system without ferric iron, all solid and unbuffered, has no oxygen
// fugacity the solids can give; each call says so once, not at every step,
// and its "oxygen" row holds NaN there, not 0 (1 bar of O2) or what an
// earlier assemblage left, in a call that succeeds.
TEST_F(Robustness, EachReasonForNoOxygenFugacityIsSaidOncePerCall) {
  fixMode(1);
  propertyLine(1, "Output: none");
  for (int call = 0; call < 3; ++call) {
    const NodeCall r = cCall(1, 1223.15, basaltWithoutPhosphate());
    EXPECT_EQ(test::count(r.out, "Can't compute fO2"), 1) << call << "\n" << r.out;
    EXPECT_EQ(test::count(r.out, "the state has none"), 1) << call << "\n" << r.out;
    EXPECT_EQ(r.failure, 0) << r.err;
    ASSERT_GE(r.count, 2);
    EXPECT_TRUE(std::isnan(r.rows[kOxygenFugacity])) << r.rows[kOxygenFugacity];
  }
}

// An all-solid system with iron of both valences fixes its own oxygen
// fugacity by a reaction among its solids: equilibrated on a buffer, then
// closed, it gives that buffer's. KLB-1 (a peridotite; all iron as FeO) at
// 750 and 800 C, 1 kbar: closed, the iron-rich basalt would hold a liquid of iron
// oxides, which lies below its solids in the model's liquid (see the known
// limits).
TEST_F(Robustness, AnAllSolidSystemWithFerricIronGivesItsOwnOxygenFugacity) {
  fixMode(1);
  propertyLine(1, "Output: none");
  // SiO2 TiO2 Al2O3 Fe2O3 Cr2O3 FeO MnO MgO NiO CoO CaO Na2O K2O.
  const std::vector<double> klb1 = {44.48, 0.16, 3.59, 0, 0.31, 8.10, 0.12, 39.22, 0.25, 0, 3.44, 0.30, 0.02,
                                    0,     0,    0,    0, 0,    0};
  for (double t : {1023.15, 1073.15}) {
    SCOPED_TRACE(t);
    propertyLine(1, "Log fO2 Path: FMQ");
    const NodeCall buffered = fortranCall(1, 1, t, klb1);
    ASSERT_EQ(buffered.status, 0) << buffered.out;
    for (int s = 2; s < buffered.count; ++s) ASSERT_GE(buffered.ids[static_cast<std::size_t>(s)], 10) << "all solid";
    propertyLine(1, "Log fO2 Path: None");
    const NodeCall closed = fortranCall(1, 1, t, buffered.bulk);
    ASSERT_EQ(closed.status, 0) << closed.out;
    EXPECT_NEAR(closed.rows[kOxygenFugacity], orv::getlog10fo2(orv::FO2_QFM, t, 1000.0), 1e-4);
  }
}

// Mode 0: near the basalt's solidus a step of the minimisation once drew the
// liquid below zero moles, every component negative (their fractions, taken
// over a negative total, still made a liquid); the liquid was then dropped
// and its negative material joined the removed material, so that the bulk
// grew to 2.7 times the rock's, reported as a success. A calculation keeps
// the grams it is given.
TEST_F(Robustness, Mode0CalculationsThroughTheSolidusKeepTheBulk) {
  fixMode(0);
  const std::vector<double> rock = basalt();
  int node = 20;
  for (double t : {1298.15, 1273.15, 1223.15}) {
    SCOPED_TRACE(t);
    propertyLine(node, "Output: none");
    const NodeCall r = fortranCall(node++, 1, t, rock);
    EXPECT_EQ(r.status, 0) << r.out;
    for (int o = 0; o < 19; ++o) {
      EXPECT_NEAR(r.bulk[static_cast<std::size_t>(o)], rock[static_cast<std::size_t>(o)], 1e-9) << o;
      double held = 0.0;
      for (int s = 2; s < r.count; ++s) held += r.row(s)[11 + o];
      EXPECT_NEAR(held, rock[static_cast<std::size_t>(o)], 1e-6) << o;
    }
  }
}

// Mode 0: successful calls say nothing of the trial compositions the engine
// tests along the way.
TEST_F(Robustness, SuccessfulMode0CallsSayNothingOfTheirTrials) {
  fixMode(0);
  propertyLine(1, "Output: none");
  std::vector<double> wet = basalt();
  wet[kH2O] = 4.0, wet[kCO2] = 0.2;
  std::string err;
  for (const NodeCall& r : {cCall(1, 1473.15, basalt()), cCall(1, 1273.15, wet), cCall(1, 1473.15, wet, 0.0, 10000.0)}) {
    EXPECT_EQ(r.failure, 0) << r.err;
    err += r.err;
  }
  EXPECT_EQ(test::count(err, "Simplex method"), 0) << err;
}

}  // namespace
