// Ordering solves of the clino- and orthoamphibole and of cummingtonite, and
// the activities with their derivatives: cold (two compositions in turn, so
// every call solves the ordering) and warm (one composition, every call a
// cache hit).
#include <benchmark/benchmark.h>

#include "phases/models/amphibole.h"
#include "phases/models/cummingtonite.h"

namespace {

double amphiboleCompositions[2][2] = {{0.2, 0.1}, {0.21, 0.1}};
double cummingtoniteCompositions[2][2] = {{0.1, 0.0}, {0.11, 0.0}};
constexpr double kT = 1100.0, kP = 2000.0;

struct OrderOut {
  double s[2], dsdr[4], dsdt[2], dsdp[2], d2sdr2[8], d2sdrdt[4], d2sdrdp[4], d2sdt2[2], d2sdtdp[2], d2sdp2[2];
};

const orv::OrderingProbe& probeOf(int model) {
  return model == 0 ? orv::clinoamphiboleOrderingProbe()
                    : model == 1 ? orv::orthoamphiboleOrderingProbe() : orv::cummingtoniteOrderingProbe();
}

// model: 0 clino, 1 ortho, 2 cummingtonite.
void order(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  const bool cold = state.range(1) != 0;
  const int mask = static_cast<int>(state.range(2));
  const orv::OrderingProbe& probe = probeOf(model);
  auto& comps = model == 2 ? cummingtoniteCompositions : amphiboleCompositions;
  OrderOut o;
  long k = 0;
  for (auto _ : state) {
    double* r = comps[cold ? (k++ & 1) : 0];
    probe.order(mask, kT, kP, r, o.s, o.dsdr, o.dsdt, o.dsdp, o.d2sdr2, o.d2sdrdt, o.d2sdrdp, o.d2sdt2, o.d2sdtdp,
                o.d2sdp2);
    benchmark::DoNotOptimize(o.s);
  }
}
BENCHMARK(order)
    ->ArgNames({"model", "cold", "mask"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}, {1, 1023}});

void actCph(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  double a[3], mu[3], rows[3][2], *dadr[3] = {rows[0], rows[1], rows[2]};
  long k = 0;
  for (auto _ : state) {
    orv::actCph(1 | 2 | 4, kT, kP, amphiboleCompositions[cold ? (k++ & 1) : 0], a, mu, dadr);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(actCph)->ArgName("cold")->Arg(1)->Arg(0);

}  // namespace
