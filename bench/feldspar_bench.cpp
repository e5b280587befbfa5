// The operations the engine calls most, for the feldspars with every output
// asked for (activities, potentials and their r-derivatives; G with its first
// three r-derivatives), and gmix of the other models without ordering.
#include <benchmark/benchmark.h>

#include "phases/models/alloy.h"
#include "phases/models/feldspar.h"
#include "phases/models/garnet.h"
#include "phases/models/kalsilite.h"
#include "phases/models/leucite.h"

namespace {

constexpr double kT = 1400.0, kP = 5000.0;

template <void (*Act)(int, double, double, double*, double*, double*, double**)>
void act(benchmark::State& state) {
  double r[2] = {0.3, 0.5}, a[3], mu[3], rows[3][2], *dadr[3] = {rows[0], rows[1], rows[2]};
  for (auto _ : state) {
    Act(1 | 2 | 4, kT, kP, r, a, mu, dadr);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(act<orv::actFld>)->Name("actFld");
BENCHMARK(act<orv::actPlg>)->Name("actPlg");

// G with every derivative of a model of NR composition variables.
template <int NR, void (*Gmix)(int, double, double, double*, double*, double*, double**, double***)>
void gmix(benchmark::State& state) {
  double r[NR], g, dg[NR], h[NR][NR], *d2[NR], t[NR][NR][NR], *tr[NR][NR], **d3[NR];
  for (int i = 0; i < NR; ++i) {
    r[i] = 0.3 / NR + 0.1 * i;
    d2[i] = h[i];
    for (int j = 0; j < NR; ++j) tr[i][j] = t[i][j];
    d3[i] = tr[i];
  }
  for (auto _ : state) {
    Gmix(1 | 2 | 4 | 8, kT, kP, r, &g, dg, d2, d3);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(gmix<2, orv::gmixFld>)->Name("gmixFld");
BENCHMARK(gmix<2, orv::gmixPlg>)->Name("gmixPlg");
BENCHMARK(gmix<2, orv::gmixGrn>)->Name("gmixGrn");
BENCHMARK(gmix<2, orv::gmixLeu>)->Name("gmixLeu");
BENCHMARK(gmix<3, orv::gmixKal>)->Name("gmixKal");
BENCHMARK(gmix<1, orv::gmixAlS>)->Name("gmixAlS");

}  // namespace
