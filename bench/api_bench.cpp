// One node equilibrium of a basalt through the library interface against the
// same engine run called inside the library: from a new system (all liquid),
// and as a step of 20 K from the node's previous equilibrium.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "api/orventalis.h"
#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "engine/engine_state.h"
#include "engine/tovrin.h"

namespace {

using namespace orv;

constexpr double kP = 1000.0;
constexpr double kStepT[2] = {1473.15, 1453.15};

// MORB glass VG-2, all iron as FeO.
std::vector<double> basalt() {
  return {50.81, 1.85, 14.06, 0, 0, 11.84, 0.22, 6.71, 0, 0, 11.12, 2.62, 0.19, 0.20, 0, 0, 0, 0, 0};
}

bool ready() {
  static const bool ok = [] {
    if (::setCalculationMode(CALC_MODE_ZARVO) != 1) return false;
    // The interface's first call registers the phase models.
    char names[20 * 8];
    int width = 8, count = 20, failure = 1;
    getZarvoOxideNames(&failure, names, &width, &count);
    return failure == 0;
  }();
  return ok;
}

// The system the interface makes of the grams: all of it liquid.
TovrinState* liquidSystem(double t) {
  TovrinState* s = createTovrinState();
  const std::vector<double> grams = basalt();
  s->outputMode = OUTPUT_NONE;
  s->T = t, s->P = kP;
  for (int i = 0; i < nc; ++i) {
    s->bulkComp[i] = grams[i] / bulkSystem[i].mw;
    s->liquidMass += grams[i];
    for (int j = 0; j < nlc; ++j) s->liquidComp[0][j] += s->bulkComp[i] * bulkSystem[i].liqStoich[j];
  }
  for (int j = 0; j < nlc; ++j) s->oxygenMoles += s->liquidComp[0][j] * oxygen.o2PerLiquid[j];
  return s;
}

// Not inlined, so that an instruction count (callgrind) can be divided by its calls.
[[gnu::noinline]] int runEngine() {
  for (int calls = 1; !tovrin(); ++calls)
    if (calls >= kTovrinCallBudget) tovrinAbandonRun();
  return zarvoStatus;
}

struct Node {
  std::vector<double> grams = basalt(), rows = std::vector<double>(64 * 33);
  std::vector<int> ids = std::vector<int>(64);
  char names[64 * 24], message[80];
  int status = -1;

  void fortranForm(int node, double t) {
    int kind = 1, width = 24, count = 0, flag = 0;
    double p = kP, constraint = 0.0;
    grams = basalt();
    zarvoprocess_(&node, &kind, &p, grams.data(), &constraint, &t, names, &width, &count, &flag, &status,
                  rows.data(), ids.data());
  }
  void cForm(double t) {
    int failure = 1, kind = 1, width = 24, count = 64, flag = 0, messageWidth = 80;
    double p = kP, constraint = 0.0;
    grams = basalt();
    status = driveZarvoProcess(&failure, &kind, &p, grams.data(), &constraint, &t, names, &width, &count, &flag,
                               message, &messageWidth, rows.data(), ids.data());
  }
};

void quiet(int node) {
  zarvosetsystemproperty_(&node, "Output: none");
}

// A run that fails is no measure of the engine's speed: the first status
// other than success (the engine's, or the interface's code 0) is reported.
struct Outcome {
  int last = -1, failed = 0;
  bool anyFailed = false;
  void add(int status, int success) {
    last = status;
    if (status != success && !anyFailed) {
      anyFailed = true;
      failed = status;
    }
  }
  void report(benchmark::State& bs) const {
    bs.counters["status"] = last;
    if (anyFailed) bs.SkipWithError(("a run ended with status " + std::to_string(failed)).c_str());
  }
};

void BM_NewSystemInLibrary(benchmark::State& bs) {
  if (!ready()) return bs.SkipWithError("calculation mode not set");
  Outcome outcome;
  for (auto _ : bs) {
    bs.PauseTiming();
    TovrinState* s = liquidSystem(kStepT[0]);
    tovrinState = s;
    bs.ResumeTiming();
    outcome.add(runEngine(), STATUS_RUN_OK);
    bs.PauseTiming();
    tovrinState = nullptr;
    destroyTovrinStateStructure(s);
    bs.ResumeTiming();
  }
  outcome.report(bs);
}

void BM_NewSystemThroughInterface(benchmark::State& bs) {
  if (!ready()) return bs.SkipWithError("calculation mode not set");
  static int node = 1000;
  Node n;
  Outcome outcome;
  for (auto _ : bs) {
    bs.PauseTiming();
    quiet(++node);
    bs.ResumeTiming();
    n.fortranForm(node, kStepT[0]);
    outcome.add(n.status, 0);
  }
  outcome.report(bs);
}

void BM_StepInLibrary(benchmark::State& bs) {
  if (!ready()) return bs.SkipWithError("calculation mode not set");
  TovrinState* s = liquidSystem(kStepT[0]);
  tovrinState = s;
  runEngine();
  Outcome outcome;
  int k = 0;
  for (auto _ : bs) {
    s->T = kStepT[++k % 2];
    outcome.add(runEngine(), STATUS_RUN_OK);
  }
  tovrinState = nullptr;
  destroyTovrinStateStructure(s);
  outcome.report(bs);
}

void BM_StepThroughInterface(benchmark::State& bs) {
  if (!ready()) return bs.SkipWithError("calculation mode not set");
  quiet(1);
  Node n;
  n.cForm(kStepT[0]);
  Outcome outcome;
  int k = 0;
  for (auto _ : bs) {
    n.cForm(kStepT[++k % 2]);
    outcome.add(n.status, 0);
  }
  outcome.report(bs);
}

BENCHMARK(BM_NewSystemInLibrary)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NewSystemThroughInterface)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StepInLibrary)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StepThroughInterface)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
