// The ordering solves of nepheline, melilite and the orthorhombic oxide, and
// the two operations the engine calls most with every derivative asked for:
// cold (two compositions in turn, so every call solves the ordering) and warm
// (one composition, every call a cache hit). The pure end-member solves are
// timed at alternating temperatures. Melilite at 1100 K and the oxide at 800 K
// are the harder cases (G not convex in s there).
#include <benchmark/benchmark.h>

#include "phases/models/melilite.h"
#include "phases/models/nepheline.h"
#include "phases/models/ortho_oxide.h"

namespace {

struct Model {
  const orv::OrderingProbe& (*probe)();
  orv::PhaseActFn act;
  orv::PhaseGmixFn gmix;
  double t, p;
  double r[2][3];
};

const Model kModels[] = {
    {orv::nephelineOrderingProbe, orv::actNph, orv::gmixNph, 1400.0, 1000.0, {{0.2, 0.05, 0.03}, {0.21, 0.05, 0.03}}},
    {orv::meliliteOrderingProbe, orv::actMel, orv::gmixMel, 1100.0, 1.0, {{0.3, 0.1, 0.05}, {0.31, 0.1, 0.05}}},
    {orv::orthoOxideOrderingProbe, orv::actOox, orv::gmixOox, 1300.0, 1.0, {{0.3, 0.2, 0.0}, {0.31, 0.2, 0.0}}},
    {orv::orthoOxideOrderingProbe, orv::actOox, orv::gmixOox, 800.0, 1.0, {{0.3, 0.2, 0.0}, {0.31, 0.2, 0.0}}},
};
const char* const kNames[] = {"nepheline", "melilite", "ortho-oxide", "ortho-oxide 800 K"};

void order(benchmark::State& state) {
  Model m = kModels[state.range(0)];
  const bool cold = state.range(1) != 0;
  const int mask = static_cast<int>(state.range(2));
  const orv::OrderingProbe& probe = m.probe();
  double out[10][64];
  long k = 0;
  for (auto _ : state) {
    probe.order(mask, m.t, m.p, m.r[cold ? (k++ & 1) : 0], out[0], out[1], out[2], out[3], out[4], out[5],
                out[6], out[7], out[8], out[9]);
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(order)
    ->ArgNames({"model", "cold", "mask"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}, {1, 1023}});

void act(benchmark::State& state) {
  Model m = kModels[state.range(0)];
  const bool cold = state.range(1) != 0;
  double a[4], mu[4], rows[4][3], *dadr[4];
  for (int i = 0; i < 4; ++i) dadr[i] = rows[i];
  long k = 0;
  for (auto _ : state) {
    m.act(1 | 2 | 4, m.t, m.p, m.r[cold ? (k++ & 1) : 0], a, mu, dadr);
    benchmark::DoNotOptimize(rows);
  }
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(act)->ArgNames({"model", "cold"})->ArgsProduct({{0, 1, 2}, {1, 0}});

void gmix(benchmark::State& state) {
  Model m = kModels[state.range(0)];
  const bool cold = state.range(1) != 0;
  double g, dg[3], h[3][3], *d2[3], t[3][3][3], *tr[3][3], **d3[3];
  for (int i = 0; i < 3; ++i) {
    d2[i] = h[i];
    for (int j = 0; j < 3; ++j) tr[i][j] = t[i][j];
    d3[i] = tr[i];
  }
  long k = 0;
  for (auto _ : state) {
    m.gmix(1 | 2 | 4 | 8, m.t, m.p, m.r[cold ? (k++ & 1) : 0], &g, dg, d2, d3);
    benchmark::DoNotOptimize(t);
  }
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(gmix)->ArgNames({"model", "cold"})->ArgsProduct({{0, 1, 2}, {1, 0}});

// Pure end members: gehlenite (model 0) and the oxide's three (model 1).
void pureOrder(benchmark::State& state) {
  const orv::ordered::ModelProbe& probe =
      state.range(0) == 0 ? orv::gehlenitePureProbe() : orv::orthoOxidePureProbe();
  double s[3];
  long k = 0;
  for (auto _ : state) {
    probe.pureOrder(1, (k++ & 1) ? 1300.0 : 1301.0, 1.0, s, nullptr, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(s);
  }
  state.SetLabel(state.range(0) == 0 ? "gehlenite" : "ortho-oxide members");
}
BENCHMARK(pureOrder)->ArgName("model")->Arg(0)->Arg(1);

}  // namespace
