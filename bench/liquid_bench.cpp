// Activities and Gibbs energy of mixing of the mode-1 liquid with every
// derivative, for a hydrous basalt: the liquid calls of one engine iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/mode.h"
#include "core/tables.h"
#include "liquid/liquid.h"

namespace {

constexpr double kT = 1473.15, kP = 1000.0;
// The 19 components leave 18 independent composition variables, and all buffers here are sized
// from these two numbers, so they must agree with the tables of the mode set below.
constexpr int kNlc = 19, kNr = 18;

bool modeReady() {
  // The static initialiser runs once, so the mode is set on the first call and later calls return
  // that same result.
  static const bool ready = orv::setCalculationMode(orv::CALC_MODE_ZARVO) == 1;
  return ready;
}

// Grams of oxides of a tholeiitic basalt with 0.2 % water, as r.
std::vector<double> basaltR() {
  struct Grams {
    const char* oxide;
    double grams;
  };
  const Grams basalt[] = {{"SiO2", 48.68}, {"TiO2", 1.01}, {"Al2O3", 17.64}, {"Fe2O3", 0.89}, {"Cr2O3", 0.0425},
                          {"FeO", 7.59},   {"MnO", 0.17},  {"MgO", 9.10},    {"CaO", 12.45},  {"Na2O", 2.65},
                          {"K2O", 0.03},   {"P2O5", 0.08}, {"H2O", 0.20}};
  std::vector<double> m(kNlc, 0.0);
  for (const Grams& g : basalt) {
    for (int i = 0; i < orv::kOxideCount; ++i) {
      if (std::string(orv::bulkSystem[i].label) != g.oxide) continue;
      // Grams over molar mass gives moles of the oxide, which its stoichiometry row spreads over
      // the liquid components. The sum accumulates because several oxides may feed one component;
      // a label not found in the table adds nothing.
      for (int j = 0; j < kNlc; ++j) m[j] += g.grams / orv::bulkSystem[i].mw * orv::bulkSystem[i].liqStoich[j];
    }
  }
  std::vector<double> r(kNr);
  // Turns the component moles in m into r; the null arguments are outputs not wanted here.
  orv::conLiq(2, 4, kT, kP, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  return r;
}

// A matrix in one block with a pointer to each row, for callees that take double**. With 18
// columns, ptr[2] points at element 36. The pointers refer into data, so it must not be resized
// after construction.
struct Rows {
  Rows(int rows, int cols) : data(static_cast<std::size_t>(rows) * cols), ptr(rows) {
    for (int i = 0; i < rows; ++i) ptr[i] = data.data() + static_cast<std::size_t>(i) * cols;
  }
  std::vector<double> data;
  std::vector<double*> ptr;
};

void BM_actLiq_all(benchmark::State& state) {
  if (!modeReady()) {
    state.SkipWithError("calculation mode 1 not available");
    return;
  }
  const std::vector<double> r = basaltR();
  std::vector<double> a(kNlc), mu(kNlc);
  Rows dadr(kNlc, kNr);
  for (auto _ : state) {
    // The buffers are allocated before the loop, so the timing covers only this call, repeated at
    // one unchanged composition.
    orv::actLiq(1 | 2 | 4, kT, kP, r.data(), a.data(), mu.data(), dadr.ptr.data(), nullptr);
    benchmark::DoNotOptimize(dadr.data.data());
  }
}
BENCHMARK(BM_actLiq_all);

void BM_gmixLiq_all(benchmark::State& state) {
  if (!modeReady()) {
    state.SkipWithError("calculation mode 1 not available");
    return;
  }
  const std::vector<double> r = basaltR();
  double g = 0.0;
  std::vector<double> dgdr(kNr);
  Rows d2(kNr, kNr);
  std::vector<double> d3data(static_cast<std::size_t>(kNr) * kNr * kNr);
  std::vector<double*> d3rows(static_cast<std::size_t>(kNr) * kNr);
  std::vector<double**> d3(kNr);
  for (int i = 0; i < kNr; ++i) {
    // Two pointer levels over one block make d3[i][j][k] addressable: for i = 1, j = 2 the row
    // starts at (18 + 2) * 18 = 360.
    for (int j = 0; j < kNr; ++j) d3rows[i * kNr + j] = d3data.data() + (static_cast<std::size_t>(i) * kNr + j) * kNr;
    d3[i] = d3rows.data() + static_cast<std::size_t>(i) * kNr;
  }
  for (auto _ : state) {
    orv::gmixLiq(1 | 2 | 4 | 8, kT, kP, r.data(), &g, dgdr.data(), d2.ptr.data(), d3.data());
    benchmark::DoNotOptimize(g);
    benchmark::DoNotOptimize(d3data.data());
  }
}
BENCHMARK(BM_gmixLiq_all);

// The engine's usual request: G, gradient and Hessian.
void BM_gmixLiq_engine(benchmark::State& state) {
  if (!modeReady()) {
    state.SkipWithError("calculation mode 1 not available");
    return;
  }
  const std::vector<double> r = basaltR();
  double g = 0.0;
  std::vector<double> dgdr(kNr);
  Rows d2(kNr, kNr);
  for (auto _ : state) {
    // Without bit 8 no third derivatives are requested, hence the null last argument.
    orv::gmixLiq(1 | 2 | 4, kT, kP, r.data(), &g, dgdr.data(), d2.ptr.data(), nullptr);
    benchmark::DoNotOptimize(g);
    benchmark::DoNotOptimize(d2.data.data());
  }
}
BENCHMARK(BM_gmixLiq_engine);

}  // namespace
