// The formula parser over its worked and rejected cases.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/formula.h"
#include "core/tables.h"

namespace orv {
namespace {

// A table of formulas drives one parameterised check of formulaToMwStoich: each entry carries the
// returned weight and the element counts the call should leave behind. The test hands over a
// zeroed vector indexed by atomic number, then compares every slot, so an element missing from the
// map must still be zero. Rejected formulas expect weight 0 but may leave counts from the part
// already accepted. A separate test makes two calls on one vector to show that counts accumulate.
struct FormulaCase {
  const char* formula;
  double weight;                        // expected result; 0 for a rejection
  std::map<int, double> counts;         // expected element counts left in the vector
};

// Atomic numbers used below.
constexpr int H = 1, C = 6, O = 8, F = 9, Mg = 12, Si = 14, P = 15, Cl = 17, Ca = 20, Fe = 26;

class FormulaParse : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaParse, GivesWeightAndCounts) {
  const FormulaCase& c = GetParam();
  double counts[kElementCount] = {};
  const double weight = formulaToMwStoich(c.formula, counts);
  // The tolerance grows with the weight: about 6.1e-8 for SiO2 at 60.0843, and exactly 1e-9 where
  // 0 is expected. The formula is quoted in the message so that trailing or leading blanks show.
  EXPECT_NEAR(weight, c.weight, 1e-9 * (1.0 + c.weight)) << '"' << c.formula << '"';
  // Walking the whole vector rather than the map also catches a count written to the wrong
  // element.
  for (int z = 0; z < kElementCount; ++z) {
    const auto it = c.counts.find(z);
    const double expected = it == c.counts.end() ? 0.0 : it->second;
    EXPECT_NEAR(counts[z], expected, 1e-12) << '"' << c.formula << "\" element " << z;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WorkedAndRejected, FormulaParse,
    ::testing::Values(
        FormulaCase{"SiO2", 60.0843, {{Si, 1}, {O, 2}}},
        FormulaCase{"Cl2O-1", 54.9066, {{Cl, 2}, {O, -1}}},
        FormulaCase{"F2O-1", 21.997406, {{F, 2}, {O, -1}}},
        FormulaCase{"Ca5(PO4)3OH", 502.32138, {{Ca, 5}, {P, 3}, {O, 13}, {H, 1}}},
        FormulaCase{"Mg7Si8O22(OH)2", 7 * 24.305 + 8 * 28.0855 + 24 * 15.9994 + 2 * 1.0079,
                    {{Mg, 7}, {Si, 8}, {O, 24}, {H, 2}}},
        FormulaCase{"FeO1.3", 76.64622, {{Fe, 1}, {O, 1.3}}},
        FormulaCase{"Ca3(PO4)2", 310.18272, {{Ca, 3}, {P, 2}, {O, 8}}},
        // A multiplier applies to its group only.
        FormulaCase{"CaMg(CO3)2", 40.08 + 24.305 + 2 * 12.011 + 6 * 15.9994, {{Ca, 1}, {Mg, 1}, {C, 2}, {O, 6}}},
        FormulaCase{"Ca(OH)F", 40.08 + 15.9994 + 1.0079 + 18.998403, {{Ca, 1}, {O, 1}, {H, 1}, {F, 1}}},
        FormulaCase{"NaCa2Mg4AlAl2Si6O22(OH)2", 22.98977 + 2 * 40.08 + 4 * 24.305 + 3 * 26.98154 +
                                                    6 * 28.0855 + 24 * 15.9994 + 2 * 1.0079,
                    {{11, 1}, {Ca, 2}, {Mg, 4}, {13, 3}, {Si, 6}, {O, 24}, {H, 2}}},
        FormulaCase{"Mg", 24.305, {{Mg, 1}}},
        FormulaCase{"CaTi0.5Mg0.5AlSiO6", 40.08 + 0.5 * 47.9 + 0.5 * 24.305 + 26.98154 + 28.0855 + 6 * 15.9994,
                    {{Ca, 1}, {22, 0.5}, {Mg, 0.5}, {13, 1}, {Si, 1}, {O, 6}}},
        // A count of "-" alone reads as zero.
        FormulaCase{"O-", 0.0, {}},
        // Rejections keep what was committed before them.
        FormulaCase{"FeO1_3", 0.0, {{Fe, 1}}},
        FormulaCase{"Fe ", 0.0, {{Fe, 1}}},
        FormulaCase{"Fe O", 0.0, {{Fe, 1}}},
        FormulaCase{" Fe", 0.0, {}},
        FormulaCase{"mg", 0.0, {}},
        FormulaCase{"MG", 0.0, {}},
        FormulaCase{"Xyz", 0.0, {}},
        FormulaCase{"2O", 0.0, {}},
        FormulaCase{"Ca(OH", 0.0, {{Ca, 1}}},
        FormulaCase{"Ca+O", 0.0, {}},
        FormulaCase{"", 0.0, {}}));

// The vector is not cleared between the calls: oxygen gets 2 from SiO2 and 1 from MgO, giving 3. A
// caller wanting the counts of one formula must zero the vector first.
TEST(FormulaParse, AddsIntoTheCallersVector) {
  double counts[kElementCount] = {};
  formulaToMwStoich("SiO2", counts);
  formulaToMwStoich("MgO", counts);
  EXPECT_EQ(counts[O], 3.0);
  EXPECT_EQ(counts[Si], 1.0);
  EXPECT_EQ(counts[Mg], 1.0);
}

}  // namespace
}  // namespace orv
