// Olivine and spinel against values computed apart from their code: the Gibbs
// energy of mixing and the ordering state at interior compositions (every
// cation present), temperatures and pressures, as printed by
// tests/phases/pinned_values.py from the models' site fractions and energy
// tables alone. Every interaction and ordering energy moves these numbers, so
// a wrong or missing term fails here even when the model agrees with itself.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "olivine_fixture.h"
#include "spinel_fixture.h"

namespace orv::test {
namespace {

struct Pinned {
  double t, p;
  std::vector<double> x;  // end-member mole fractions (see each table)
  double gmix;            // J
  std::vector<double> s;  // ordering state
};

// G to 1e-9 of its size and s to 1e-9: far inside what any energy term moves
// (a 1 J term shifts G by about 0.1 J here) and far outside the solvers' rounding.
void expectPinned(int at, const OrderingProbe& probe, const Pinned& c) {
  const SolidTableEntry* row = &solids[at];
  const int na = row->na;
  std::vector<double> m = c.x, r(static_cast<std::size_t>(row->nr));
  if (static_cast<int>(m.size()) < na) {
    double rest = 1.0;
    for (double v : c.x) rest -= v;
    m.push_back(rest);  // the end member the table leaves out
  }
  ASSERT_EQ(static_cast<int>(m.size()), na);
  row->ops.con(2, 4, c.t, c.p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  double g = 0.0;
  row->ops.gmix(1, c.t, c.p, r.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_NEAR(g, c.gmix, 1e-9 * std::fabs(c.gmix)) << "T " << c.t << " P " << c.p;
  std::vector<double> s(static_cast<std::size_t>(probe.ns));
  probe.order(1, c.t, c.p, r.data(), s.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr);
  ASSERT_EQ(s.size(), c.s.size());
  for (std::size_t k = 0; k < s.size(); ++k) EXPECT_NEAR(s[k], c.s[k], 1e-9) << "s" << k << " T " << c.t << " P " << c.p;
}

// x: tephroite, fayalite, co-olivine, ni-olivine, monticellite; forsterite the rest.
TEST(PinnedValues, Olivine) {
  const std::vector<Pinned> cases = {
      {1473.15, 1.0, {0.02, 0.15, 0.01, 0.005, 0.02}, -1.2521774862e+04,
       {2.137143688979e-02, -2.791896979204e-03, 9.212594770713e-03, 6.413988192959e-03}},
      {1073.15, 1.0, {0.02, 0.15, 0.01, 0.005, 0.02}, -8.2497744694e+03,
       {2.707547737209e-02, -2.537641833414e-03, 1.181708252563e-02, 7.775848578568e-03}},
      {1273.15, 1.0, {0.05, 0.6, 0.02, 0.01, 0.1}, -1.6511490631e+04,
       {4.892624225172e-02, -7.354798374917e-02, 9.668969124687e-03, 1.339650581494e-02}},
      {1273.15, 20000.0, {0.05, 0.6, 0.02, 0.01, 0.1}, -1.6294718238e+04,
       {4.972185129773e-02, -6.223162900713e-02, 9.292314940761e-03, 1.328575711280e-02}},
      {1673.15, 5000.0, {0.01, 0.1, 0.1, 0.15, 0.01}, -2.8607925156e+04,
       {7.446856118591e-03, 2.074734024804e-02, 6.600521576552e-02, 1.401840457174e-01}},
  };
  const int at = olivineRow();
  for (const Pinned& c : cases) expectPinned(at, olivineOrderingProbe(), c);
}

// x: chromite, hercynite, magnetite, spinel, ulvospinel.
TEST(PinnedValues, Spinel) {
  const std::vector<Pinned> cases = {
      {1473.15, 1.0, {0.1, 0.3, 0.2, 0.3, 0.1}, -1.8673658374e+04,
       {1.542790026593e-01, 5.179839400125e-01, -3.666426325563e-02}},
      {1073.15, 1.0, {0.1, 0.3, 0.2, 0.3, 0.1}, -9.9150919750e+03,
       {2.006331296128e-01, 5.717575104525e-01, -3.238745902745e-02}},
      {1273.15, 1.0, {0.05, 0.1, 0.6, 0.15, 0.1}, -1.3211346963e+04,
       {-5.166252920128e-04, 2.369518152004e-01, -6.960029753084e-02}},
      {1273.15, 10000.0, {0.05, 0.1, 0.6, 0.15, 0.1}, -1.3250235074e+04,
       {-5.166252920128e-04, 2.369518152004e-01, -6.960029753084e-02}},
      {1573.15, 1.0, {0.3, 0.2, 0.05, 0.4, 0.05}, -2.0695645793e+04,
       {2.666792758643e-01, 4.435715701025e-01, -1.038928820103e-02}},
  };
  const int at = spinelRow();
  for (const Pinned& c : cases) expectPinned(at, spinelOrderingProbe(), c);
}

}  // namespace
}  // namespace orv::test
