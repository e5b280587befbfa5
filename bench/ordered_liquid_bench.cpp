// The ordered-species liquid of mode 0 against the regular-solution liquid of
// mode 1 in the same run, on a carbonated hydrous basalt: the ordering solve
// cached, for a new composition and for a new temperature, and the liquid
// calls of one engine iteration (activities with their derivatives, Gibbs
// energy with every derivative). The process runs in mode 0; the mode-1
// figures switch the calculation mode around their loop (the two liquids have
// the same components, so one composition serves both).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/mode.h"
#include "core/tables.h"
#include "liquid/liquid.h"
#include "liquid/liquid_yrvane.h"

namespace {

constexpr double kT = 1473.15, kP = 1000.0;
constexpr int kNlc = 19, kNr = 18;

bool modeReady() {
  static const bool ready = orv::setCalculationMode(orv::CALC_MODE_YRVANE) == 1;
  return ready;
}

// Grams of oxides of a tholeiitic basalt with 0.2 % water and 0.1 % CO2, as r;
// `shift` moves a little MgO to SiO2 for a second composition.
std::vector<double> basaltR(double shift = 0.0) {
  struct Grams {
    const char* oxide;
    double grams;
  };
  const Grams basalt[] = {{"SiO2", 48.68 + shift}, {"TiO2", 1.01}, {"Al2O3", 17.64}, {"Fe2O3", 0.89},
                          {"Cr2O3", 0.0425},      {"FeO", 7.59},  {"MnO", 0.17},    {"MgO", 9.10 - shift},
                          {"CaO", 12.45},         {"Na2O", 2.65}, {"K2O", 0.03},    {"P2O5", 0.08},
                          {"H2O", 0.20},          {"CO2", 0.10}};
  std::vector<double> m(kNlc, 0.0);
  for (const Grams& g : basalt)
    for (int i = 0; i < orv::kOxideCount; ++i)
      if (std::string(orv::bulkSystem[i].label) == g.oxide)
        for (int j = 0; j < kNlc; ++j) m[j] += g.grams / orv::bulkSystem[i].mw * orv::bulkSystem[i].liqStoich[j];
  std::vector<double> r(kNr);
  orv::conLiq(2, 4, kT, kP, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  return r;
}

struct Rows {
  Rows(int rows, int cols) : data(static_cast<std::size_t>(rows) * cols), ptr(rows) {
    for (int i = 0; i < rows; ++i) ptr[i] = data.data() + static_cast<std::size_t>(i) * cols;
  }
  std::vector<double> data;
  std::vector<double*> ptr;
};
struct Cube {
  explicit Cube(int n) : data(static_cast<std::size_t>(n) * n * n), rows(static_cast<std::size_t>(n) * n), planes(n) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) rows[i * n + j] = data.data() + (static_cast<std::size_t>(i) * n + j) * n;
      planes[i] = rows.data() + static_cast<std::size_t>(i) * n;
    }
  }
  std::vector<double> data;
  std::vector<double*> rows;
  std::vector<double**> planes;
};

// Runs the loop in calculation mode `mode` (the process stays in mode 0).
class InMode {
 public:
  explicit InMode(int mode) : saved_(orv::calculationMode) { orv::calculationMode = mode; }
  ~InMode() { orv::calculationMode = saved_; }
  InMode(const InMode&) = delete;
  InMode& operator=(const InMode&) = delete;

 private:
  int saved_;
};

double orderingState(const std::vector<double>& r, double t) {
  double s = 0.0;
  orv::OrderOutputs out;
  out.s = &s;
  orv::order(orv::yrvaneLiquidModel(), orv::ORDER_S, t, kP, r.data(), out);
  return s;
}

void BM_order_cached(benchmark::State& state) {
  if (!modeReady()) return state.SkipWithError("calculation mode 0 not available");
  const std::vector<double> r = basaltR();
  for (auto _ : state) benchmark::DoNotOptimize(orderingState(r, kT));
}
BENCHMARK(BM_order_cached);

// A new composition on every call: the starting state and the Newton iteration.
void BM_order_newComposition(benchmark::State& state) {
  if (!modeReady()) return state.SkipWithError("calculation mode 0 not available");
  const std::vector<double> r[2] = {basaltR(), basaltR(0.5)};
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(orderingState(r[i ^= 1], kT));
}
BENCHMARK(BM_order_newComposition);

// A new temperature on every call: 20 standard states, the coefficient sets, a solve.
void BM_order_newTemperature(benchmark::State& state) {
  if (!modeReady()) return state.SkipWithError("calculation mode 0 not available");
  const std::vector<double> r = basaltR();
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(orderingState(r, kT + ((i ^= 1) ? 1.0 : 0.0)));
}
BENCHMARK(BM_order_newTemperature);

void actLiq7(benchmark::State& state, int mode, bool newComposition) {
  if (!modeReady()) return state.SkipWithError("calculation mode 0 not available");
  const std::vector<double> r[2] = {basaltR(), basaltR(0.5)};
  std::vector<double> a(kNlc), mu(kNlc);
  Rows dadr(kNlc, kNr);
  InMode in(mode);
  int i = 0;
  for (auto _ : state) {
    if (newComposition) i ^= 1;
    orv::actLiq(7, kT, kP, r[i].data(), a.data(), mu.data(), dadr.ptr.data(), nullptr);
    benchmark::DoNotOptimize(dadr.data.data());
  }
}
BENCHMARK_CAPTURE(actLiq7, mode0_cached, orv::CALC_MODE_YRVANE, false);
BENCHMARK_CAPTURE(actLiq7, mode0_newComposition, orv::CALC_MODE_YRVANE, true);
BENCHMARK_CAPTURE(actLiq7, mode1, orv::CALC_MODE_ZARVO, true);

void gmixLiq(benchmark::State& state, int mask, int mode, bool newComposition) {
  if (!modeReady()) return state.SkipWithError("calculation mode 0 not available");
  const std::vector<double> r[2] = {basaltR(), basaltR(0.5)};
  double g = 0.0;
  std::vector<double> dgdr(kNr);
  Rows d2(kNr, kNr);
  Cube d3(kNr);
  InMode in(mode);
  int i = 0;
  for (auto _ : state) {
    if (newComposition) i ^= 1;
    orv::gmixLiq(mask, kT, kP, r[i].data(), &g, dgdr.data(), d2.ptr.data(), d3.planes.data());
    benchmark::DoNotOptimize(g);
    benchmark::DoNotOptimize(d3.data.data());
  }
}
// Every derivative (mask 15), and the engine's request: G, gradient, Hessian (mask 7).
BENCHMARK_CAPTURE(gmixLiq, all_mode0_cached, 15, orv::CALC_MODE_YRVANE, false);
BENCHMARK_CAPTURE(gmixLiq, all_mode0_newComposition, 15, orv::CALC_MODE_YRVANE, true);
BENCHMARK_CAPTURE(gmixLiq, all_mode1, 15, orv::CALC_MODE_ZARVO, true);
BENCHMARK_CAPTURE(gmixLiq, engine_mode0_newComposition, 7, orv::CALC_MODE_YRVANE, true);
BENCHMARK_CAPTURE(gmixLiq, engine_mode1, 7, orv::CALC_MODE_ZARVO, true);

}  // namespace
