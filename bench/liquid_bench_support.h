// Shared pieces of the liquid benchmarks: caller-owned row-pointer arrays, a
// calculation mode held around a benchmark loop, and a tholeiitic basalt as
// the liquid's composition variables.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/tables.h"
#include "liquid/liquid.h"
#include "liquid/ordered_liquid.h"

namespace orv::bench {

inline constexpr int kNlc = 19, kNr = 18;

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

// Runs a loop in calculation mode `mode`; the process's tables stay those of
// its own mode (the liquids compared have the same 19 components).
class InMode {
 public:
  explicit InMode(int mode) : saved_(calculationMode) { calculationMode = mode; }
  ~InMode() { calculationMode = saved_; }
  InMode(const InMode&) = delete;
  InMode& operator=(const InMode&) = delete;

 private:
  int saved_;
};

// Grams of oxides of a tholeiitic basalt with 0.2 % water and 0.1 % CO2, as r
// (at 1473.15 K and 1 kbar); `shift` moves a little MgO to SiO2 for a second
// composition.
inline std::vector<double> basaltR(double shift = 0.0) {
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
    for (int i = 0; i < kOxideCount; ++i)
      if (std::string(bulkSystem[i].label) == g.oxide)
        for (int j = 0; j < kNlc; ++j) m[j] += g.grams / bulkSystem[i].mw * bulkSystem[i].liqStoich[j];
  std::vector<double> r(kNr);
  conLiq(2, 4, 1473.15, 1000.0, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
  return r;
}

// The ordering solve of an ordered-species liquid at 1473.15 K and 1 kbar:
// cached (the same call again), for a new composition on every call (the
// starting state and the Newton iteration), or for a new temperature on every
// call (20 standard states, the coefficient sets and a solve).
enum class OrderCall { cached, newComposition, newTemperature };
inline void orderLoop(benchmark::State& state, OrderedLiquid& model, OrderCall call) {
  const std::vector<double> r[2] = {basaltR(), basaltR(0.5)};
  double s = 0.0;
  OrderOutputs out;
  out.s = &s;
  int i = 0, j = 0;
  for (auto _ : state) {
    if (call == OrderCall::newComposition) i ^= 1;
    if (call == OrderCall::newTemperature) j ^= 1;
    order(model, ORDER_S, 1473.15 + j, 1000.0, r[i].data(), out);
    benchmark::DoNotOptimize(s);
  }
}

// The liquid calls of one engine iteration, in calculation mode `mode`, at one
// composition or alternating between two: activities with their derivatives
// (actLiq mask 7), and the Gibbs energy with the derivatives of `mask`.
inline void activitiesLoop(benchmark::State& state, int mode, bool newComposition) {
  const std::vector<double> r[2] = {basaltR(), basaltR(0.5)};
  std::vector<double> a(kNlc), mu(kNlc);
  Rows dadr(kNlc, kNr);
  InMode in(mode);
  int i = 0;
  for (auto _ : state) {
    if (newComposition) i ^= 1;
    actLiq(7, 1473.15, 1000.0, r[i].data(), a.data(), mu.data(), dadr.ptr.data(), nullptr);
    benchmark::DoNotOptimize(dadr.data.data());
  }
}

inline void gibbsLoop(benchmark::State& state, int mask, int mode, bool newComposition) {
  const std::vector<double> r[2] = {basaltR(), basaltR(0.5)};
  double g = 0.0;
  std::vector<double> dgdr(kNr);
  Rows d2(kNr, kNr);
  Cube d3(kNr);
  InMode in(mode);
  int i = 0;
  for (auto _ : state) {
    if (newComposition) i ^= 1;
    gmixLiq(mask, 1473.15, 1000.0, r[i].data(), &g, dgdr.data(), d2.ptr.data(), d3.planes.data());
    benchmark::DoNotOptimize(g);
    benchmark::DoNotOptimize(d3.data.data());
  }
}

}  // namespace orv::bench
