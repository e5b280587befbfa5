// Shared by the amphibole, cummingtonite, hornblende and biotite tests, beside
// the helpers of the ordered models' tests: a sweep that asks for each output
// bit alone (every other output null) and reports the outputs that are not
// finite numbers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/tables.h"
#include "ordered_phase_fixture.h"

namespace orv::test {

// Every output of every mixing operation at (T, P, r), each asked for alone;
// returns the outputs that are not finite (empty: all finite).
inline std::vector<std::string> nonFiniteOutputs(const SolidPhaseOps& ops, int na, int nr, double t, double p,
                                                 std::vector<double> r) {
  std::vector<std::string> bad;
  auto check = [&](const std::string& what, const std::vector<double>& values) {
    for (double v : values)
      if (!std::isfinite(v)) {
        bad.push_back(what);
        return;
      }
  };
  const auto unr = static_cast<std::size_t>(nr), una = static_cast<std::size_t>(na);
  auto rowsOf = [](std::vector<double>& data, int rows, int cols) {
    std::vector<double*> out;
    for (int i = 0; i < rows; ++i) out.push_back(data.data() + static_cast<std::size_t>(i * cols));
    return out;
  };
  for (int bit = 0; bit < 4; ++bit) {
    std::vector<double> g(1), d1(unr), d2(unr * unr), d3(unr * unr * unr);
    std::vector<double*> d2rows = rowsOf(d2, nr, nr), d3rows = rowsOf(d3, nr * nr, nr);
    std::vector<double**> d3planes;
    for (int i = 0; i < nr; ++i) d3planes.push_back(d3rows.data() + i * nr);
    ops.gmix(1 << bit, t, p, r.data(), bit == 0 ? g.data() : nullptr, bit == 1 ? d1.data() : nullptr,
             bit == 2 ? d2rows.data() : nullptr, bit == 3 ? d3planes.data() : nullptr);
    check("gmix bit " + std::to_string(bit), bit == 0 ? g : bit == 1 ? d1 : bit == 2 ? d2 : d3);
  }
  std::vector<double> h(1);
  ops.hmix(0, t, p, r.data(), h.data());
  check("hmix", h);
  for (int bit = 0; bit < 3; ++bit) {
    std::vector<double> s(1), d1(unr), d2(unr * unr);
    std::vector<double*> d2rows = rowsOf(d2, nr, nr);
    ops.smix(1 << bit, t, p, r.data(), bit == 0 ? s.data() : nullptr, bit == 1 ? d1.data() : nullptr,
             bit == 2 ? d2rows.data() : nullptr);
    check("smix bit " + std::to_string(bit), bit == 0 ? s : bit == 1 ? d1 : d2);
    std::vector<double> cp(1), dt(1), dr(unr);
    ops.cpmix(1 << bit, t, p, r.data(), bit == 0 ? cp.data() : nullptr, bit == 1 ? dt.data() : nullptr,
              bit == 2 ? dr.data() : nullptr);
    check("cpmix bit " + std::to_string(bit), bit == 0 ? cp : bit == 1 ? dt : dr);
    std::vector<double> a(una), mu(una), dadr(una * unr);
    std::vector<double*> dadrRows = rowsOf(dadr, na, nr);
    ops.act((1 << bit) | MASK_4, t, p, r.data(), bit == 0 ? a.data() : nullptr, bit == 1 ? mu.data() : nullptr,
            bit == 2 ? dadrRows.data() : nullptr);
    check("act bit " + std::to_string(bit), bit == 0 ? a : bit == 1 ? mu : dadr);
  }
  const std::size_t sizes[10] = {1, unr, unr * unr, 1, 1, 1, 1, 1, unr, unr};
  for (int bit = 0; bit < 10; ++bit) {
    std::vector<std::vector<double>> o;
    for (std::size_t n : sizes) o.emplace_back(n, 0.0);
    std::vector<double*> d2rows = rowsOf(o[2], nr, nr);
    auto pick = [&](int k) { return k == bit ? o[static_cast<std::size_t>(k)].data() : nullptr; };
    ops.vmix(1 << bit, t, p, r.data(), pick(0), pick(1), bit == 2 ? d2rows.data() : nullptr, pick(3), pick(4),
             pick(5), pick(6), pick(7), pick(8), pick(9));
    check("vmix bit " + std::to_string(bit), o[static_cast<std::size_t>(bit)]);
  }
  return bad;
}

}  // namespace orv::test
