// Interaction parameters of the ordered-species liquid.
//
// Source: the model's own calibration (the mode-0 table, whose first 210 rows
// are also the calibration with CO2, Velquarine 1.1.0): pair enthalpies in
// J/mol, quoted in full with the CO2 calibration's table. Every pair entropy
// and volume and every species correction is 0 in that calibration, and so
// is every active flag.
#include "liquid/ordered_liquid_parameters.h"

#include <array>

namespace orv {

namespace {

// Species 0..19 in table order.
enum Species {
  // The position of a name is its index everywhere, so the order is fixed: the solver addresses
  // the reacting species by bare numbers, 0, 10 and 14 for SiO2, CaSiO3 and CO2, and 19 for CaCO3.
  // Inserting or moving a name would shift both the name arrays and the pair rows.
  SiO2, TiO2, Al2O3, Fe2O3, MgCr2O4, Fe2SiO4, MnSi05O2, Mg2SiO4, NiSi05O2, CoSi05O2,
  CaSiO3, Na2SiO3, KAlSiO4, Ca3PO42, CO2, SO3, Cl2O, F2O, H2O, CaCO3
};

// Names in the labels: the species formulas, S, Cl and F for SO3, Cl2O-1, F2O-1.
constexpr const char* kLabelNames[kOlSpecies] = {
    "SiO2", "TiO2", "Al2O3", "Fe2O3", "MgCr2O4", "Fe2SiO4", "MnSi0.5O2", "Mg2SiO4", "NiSi0.5O2", "CoSi0.5O2",
    "CaSiO3", "Na2SiO3", "KAlSiO4", "Ca3(PO4)2", "CO2", "S", "Cl", "F", "H2O", "CaCO3"};
// Names for the species rows; they differ from the label names at indices 15 to 17 only.
constexpr const char* kSpeciesNames[kOlSpecies] = {
    "SiO2", "TiO2", "Al2O3", "Fe2O3", "MgCr2O4", "Fe2SiO4", "MnSi0.5O2", "Mg2SiO4", "NiSi0.5O2", "CoSi0.5O2",
    "CaSiO3", "Na2SiO3", "KAlSiO4", "Ca3(PO4)2", "CO2", "SO3", "Cl2O-1", "F2O-1", "H2O", "CaCO3"};

// The longest names have 9 characters, so a label needs at most 2 + 9 + 1 + 9 + 1 = 22 characters
// and a terminator, 23 in all.
constexpr int kLabelSize = 28;
using Label = std::array<char, kLabelSize>;

// "W(" + name of the later species + "," + name of the earlier + ")".
constexpr Label pairLabel(int i, int j) {
  // The zero fill supplies the terminating null, which put does not copy.
  Label label{};
  int n = 0;
  // n is shared by the calls, so each piece continues where the last one ended.
  auto put = [&](const char* text) {
    for (const char* c = text; *c != '\0'; ++c) label[static_cast<std::size_t>(n++)] = *c;
  };
  put("W(");
  // The later species comes first: i = 0, j = 1 gives "W(TiO2,SiO2)".
  put(kLabelNames[j]);
  put(",");
  put(kLabelNames[i]);
  put(")");
  return label;
}

constexpr std::array<Label, kOlPairs> makePairLabels() {
  std::array<Label, kOlPairs> labels{};
  // With j above i each unordered pair is met once, 20 * 19 / 2 = 190 labels, placed by the same
  // pairRowOf that places the enthalpies.
  for (int i = 0; i < kOlSpecies; ++i)
    for (int j = i + 1; j < kOlSpecies; ++j) labels[static_cast<std::size_t>(pairRowOf(i, j))] = pairLabel(i, j);
  return labels;
}
// Built at compile time, so a label too long for its array stops the build. Static storage keeps
// the character pointers handed to the table valid.
constexpr std::array<Label, kOlPairs> kPairLabels = makePairLabels();

}  // namespace

// Lower species index first in each entry. A pair not listed, such as SiO2 with CO2 or any with
// SO3, Cl2O or F2O, keeps enthalpy 0. If the array bound exceeds the entries given, the remainder
// is zero-filled and would be read as SiO2 paired with itself.
constinit const OrderedPairEnthalpy orderedPairEnthalpies[kOrderedPairEnthalpies] = {
    {SiO2, TiO2, 26266.7},       {SiO2, Al2O3, -39120.0},     {SiO2, Fe2O3, 8110.3},
    {SiO2, MgCr2O4, 27886.3},    {SiO2, Fe2SiO4, 23660.9},    {SiO2, MnSi05O2, 18393.9},
    {SiO2, Mg2SiO4, 3421.0},     {SiO2, NiSi05O2, 25197.4},   {SiO2, CoSi05O2, 14802.8},
    {SiO2, CaSiO3, -863.7},      {SiO2, Na2SiO3, -99039.0},   {SiO2, KAlSiO4, -33921.7},
    {SiO2, Ca3PO42, 61891.6},    {SiO2, H2O, 30967.3},        {SiO2, CaCO3, 63281.2},
    {TiO2, Al2O3, -29449.8},     {TiO2, Fe2O3, -84756.9},     {TiO2, MgCr2O4, -72303.4},
    {TiO2, Fe2SiO4, 5209.1},     {TiO2, MnSi05O2, -16123.5},  {TiO2, Mg2SiO4, -4178.3},
    {TiO2, NiSi05O2, 3614.8},    {TiO2, CoSi05O2, -1640.0},   {TiO2, CaSiO3, -35372.5},
    {TiO2, Na2SiO3, -15415.6},   {TiO2, KAlSiO4, -48094.6},   {TiO2, Ca3PO42, 25938.8},
    {TiO2, CO2, -19265.7},       {TiO2, H2O, 81879.1},        {TiO2, CaCO3, -79202.7},
    {Al2O3, Fe2O3, -17089.4},    {Al2O3, MgCr2O4, -31770.3},  {Al2O3, Fe2SiO4, -30509.0},
    {Al2O3, MnSi05O2, -53874.9}, {Al2O3, Mg2SiO4, -32880.3},  {Al2O3, NiSi05O2, 2985.2},
    {Al2O3, CoSi05O2, -2677.4},  {Al2O3, CaSiO3, -57917.9},   {Al2O3, Na2SiO3, -130785.0},
    {Al2O3, KAlSiO4, -25859.2},  {Al2O3, Ca3PO42, 52220.8},   {Al2O3, H2O, -16098.1},
    {Al2O3, CaCO3, 46716.1},     {Fe2O3, MgCr2O4, 21605.9},   {Fe2O3, Fe2SiO4, -179064.9},
    {Fe2O3, MnSi05O2, 3907.9},   {Fe2O3, Mg2SiO4, -71518.6},  {Fe2O3, NiSi05O2, 408.7},
    {Fe2O3, CoSi05O2, -223.7},   {Fe2O3, CaSiO3, 12076.6},    {Fe2O3, Na2SiO3, -149662.2},
    {Fe2O3, KAlSiO4, 57555.9},   {Fe2O3, Ca3PO42, -4213.9},   {Fe2O3, CO2, -3186.9},
    {Fe2O3, H2O, 31405.5},       {Fe2O3, CaCO3, 65508.7},     {MgCr2O4, Fe2SiO4, -82971.8},
    {MgCr2O4, MnSi05O2, 182.4},  {MgCr2O4, Mg2SiO4, 46049.2}, {MgCr2O4, NiSi05O2, -266.0},
    {MgCr2O4, CoSi05O2, -384.0}, {MgCr2O4, CaSiO3, 30704.7},  {MgCr2O4, Na2SiO3, 113646.0},
    {MgCr2O4, KAlSiO4, 75709.1}, {MgCr2O4, Ca3PO42, 5341.8},  {Fe2SiO4, MnSi05O2, -6823.9},
    {Fe2SiO4, Mg2SiO4, -37256.7}, {Fe2SiO4, NiSi05O2, -17019.8}, {Fe2SiO4, CoSi05O2, -11746.3},
    {Fe2SiO4, CaSiO3, -12970.8}, {Fe2SiO4, Na2SiO3, -90533.8}, {Fe2SiO4, KAlSiO4, 23649.4},
    {Fe2SiO4, Ca3PO42, 87410.3}, {Fe2SiO4, CO2, -32464.5},    {Fe2SiO4, H2O, 28873.6},
    {Fe2SiO4, CaCO3, -72996.8},  {MnSi05O2, Mg2SiO4, -13040.1}, {MnSi05O2, NiSi05O2, 785.8},
    {MnSi05O2, CoSi05O2, -50.6}, {MnSi05O2, CaSiO3, 2934.6},  {MnSi05O2, Na2SiO3, -15780.8},
    {MnSi05O2, KAlSiO4, 23727.4}, {Mg2SiO4, NiSi05O2, -21175.5}, {Mg2SiO4, CoSi05O2, -14994.9},
    {Mg2SiO4, CaSiO3, -31731.9}, {Mg2SiO4, Na2SiO3, -41876.9}, {Mg2SiO4, KAlSiO4, 22323.1},
    {Mg2SiO4, Ca3PO42, -23208.8}, {Mg2SiO4, CO2, -40853.6},   {Mg2SiO4, H2O, 35633.7},
    {Mg2SiO4, CaCO3, -24872.6},  {NiSi05O2, CoSi05O2, 258.9}, {NiSi05O2, CaSiO3, 7027.5},
    {NiSi05O2, Na2SiO3, -3647.8}, {NiSi05O2, KAlSiO4, 4261.4}, {CoSi05O2, CaSiO3, -26685.7},
    {CoSi05O2, Na2SiO3, 531.2},  {CoSi05O2, KAlSiO4, 265.7},  {CaSiO3, Na2SiO3, -13247.1},
    {CaSiO3, KAlSiO4, 17111.1},  {CaSiO3, Ca3PO42, 37070.3},  {CaSiO3, CO2, 30012.5},
    {CaSiO3, H2O, 20374.6},      {CaSiO3, CaCO3, 37534.1},    {Na2SiO3, KAlSiO4, 6522.8},
    {Na2SiO3, Ca3PO42, 15571.9}, {Na2SiO3, H2O, -96937.6},    {Na2SiO3, CaCO3, -311011.3},
    {KAlSiO4, Ca3PO42, 17100.6}, {KAlSiO4, H2O, 10374.2},     {KAlSiO4, CaCO3, -27865.0},
    {Ca3PO42, CO2, -3472.8},     {Ca3PO42, H2O, 43451.3},     {Ca3PO42, CaCO3, 2011.9},
    {CO2, H2O, 23255.4},         {H2O, CaCO3, 7873.0},
};

// rows must have room for kOlPairs + kOlSpecies entries, and all their previous contents are
// replaced. With every active flag 0, the solver's change test skips these rows: an enthalpy
// edited later does not by itself trigger a rebuild of the coefficients.
void fillOrderedLiquidTable(ModelParameter* rows) {
  // This pass must precede the enthalpies, because it assigns whole rows and would reset them to
  // 0.
  for (int row = 0; row < kOlPairs; ++row) rows[row] = {kPairLabels[static_cast<std::size_t>(row)].data(), 0.0, 0.0, 0.0, 0, 0, 0};
  // Only the enthalpy is set, so a pair's energy is the same at every T and P: -39120 J/mol for
  // SiO2 with Al2O3.
  for (const OrderedPairEnthalpy& p : orderedPairEnthalpies) rows[pairRowOf(p.i, p.j)].enthalpy = p.enthalpy;
  // Species corrections follow the pairs, where the solver reads them at kOlPairs + e: CaCO3 is
  // row 190 + 19 = 209.
  for (int e = 0; e < kOlSpecies; ++e) rows[kOlPairs + e] = {kSpeciesNames[e], 0.0, 0.0, 0.0, 0, 0, 0};
}

}  // namespace orv
