// Published rock analyses the engine's tests run, in grams per 100 g as
// their weight per cent (the sweep of starts over the igneous range, the
// test of stability).
#pragma once

#include "rock_runs.h"

namespace orv::test::rocks {

// Grams of FeO of the total iron a source gives as Fe2O3 (the oxide table's
// molar masses).
inline constexpr double kFeOPerFe2O3 = 2.0 * 71.8464 / 159.6922;

// Published analyses, in grams per 100 g as their weight per cent. Where the
// source gives total iron only (as Fe2O3) it is typed here as FeO, the
// buffer or the run setting the ferric share. The values are the sources' as
// known to this test, to the digits shown: a last digit may differ from the
// source's, which the sweep does not need (it needs rocks across the range).

// CRPG BE-N (Essey-la-Cote, France), an alkali basalt, nepheline-normative
// (a basanite); values after the compilation of Govindaraju (1994),
// Geostandards Newsletter 18, special issue; total iron 12.84 Fe2O3.
inline const Grams kBeN = {{"SiO2", 38.20}, {"TiO2", 2.61}, {"Al2O3", 10.07}, {"FeO", 12.84 * kFeOPerFe2O3},
                    {"MnO", 0.20},   {"MgO", 13.15}, {"CaO", 13.87},   {"Na2O", 3.18},
                    {"K2O", 1.39},   {"P2O5", 1.05}};
// USGS BHVO-2, Hawaiian tholeiite (Kilauea, 1919 flow); USGS certificate of
// analysis; total iron 12.3 Fe2O3; MnO rounded to 0.17.
inline const Grams kBhvo2 = {{"SiO2", 49.9}, {"TiO2", 2.73}, {"Al2O3", 13.5}, {"FeO", 12.3 * kFeOPerFe2O3},
                      {"MnO", 0.17},  {"MgO", 7.23},  {"CaO", 11.4},   {"Na2O", 2.22},
                      {"K2O", 0.52},  {"P2O5", 0.27}};
// USGS BIR-1, a primitive Icelandic olivine tholeiite; values after
// Govindaraju (1994); total iron 11.30 Fe2O3.
inline const Grams kBir1 = {{"SiO2", 47.96}, {"TiO2", 0.96}, {"Al2O3", 15.50}, {"FeO", 11.30 * kFeOPerFe2O3},
                     {"MnO", 0.175},  {"MgO", 9.70},  {"CaO", 13.30},   {"Na2O", 1.82},
                     {"K2O", 0.030},  {"P2O5", 0.021}};
// CCRMP MRG-1, Mount Royal gabbro (Montreal), an iron- and titanium-rich
// clinopyroxene gabbro: the Fe-Ti-rich mafic end of the range. Values
// approximate, rounded, after Govindaraju (1994); total iron 17.9 Fe2O3.
inline const Grams kMrg1 = {{"SiO2", 39.1}, {"TiO2", 3.77}, {"Al2O3", 8.47}, {"FeO", 17.9 * kFeOPerFe2O3},
                     {"MnO", 0.17},  {"MgO", 13.5},  {"CaO", 14.7},   {"Na2O", 0.74},
                     {"K2O", 0.18},  {"P2O5", 0.08}};
// USGS AGV-2 (Guano Valley, Oregon), an andesite by name; with 7.1 wt %
// alkalis at 59 wt % SiO2 and K2O above Na2O - 2, a latite in the total
// alkali-silica classification. USGS certificate of analysis; total iron
// 6.69 Fe2O3.
inline const Grams kAgv2 = {{"SiO2", 59.3}, {"TiO2", 1.05}, {"Al2O3", 16.91}, {"FeO", 6.69 * kFeOPerFe2O3},
                     {"MnO", 0.10},  {"MgO", 1.79},  {"CaO", 5.20},    {"Na2O", 4.19},
                     {"K2O", 2.88},  {"P2O5", 0.48}};
// USGS STM-1, nepheline syenite (Table Mountain, Oregon), of a phonolite's
// composition; values after Govindaraju (1994); total iron 5.22 Fe2O3.
inline const Grams kStm1 = {{"SiO2", 59.64}, {"TiO2", 0.135}, {"Al2O3", 18.39}, {"FeO", 5.22 * kFeOPerFe2O3},
                     {"MnO", 0.22},   {"MgO", 0.101},  {"CaO", 1.09},    {"Na2O", 8.94},
                     {"K2O", 4.28},   {"P2O5", 0.158}};
// USGS G-2, granite (Westerly, Rhode Island); values after Govindaraju
// (1994); total iron 2.66 Fe2O3.
inline const Grams kG2 = {{"SiO2", 69.14}, {"TiO2", 0.48}, {"Al2O3", 15.38}, {"FeO", 2.66 * kFeOPerFe2O3},
                   {"MnO", 0.03},   {"MgO", 0.75},  {"CaO", 1.96},    {"Na2O", 4.08},
                   {"K2O", 4.48},   {"P2O5", 0.14}};
// Fertile lherzolite KR4003 (Kettle River), the starting material of Walter
// (1998), Journal of Petrology 39, 29-60; values approximate, after that
// source; iron as FeO.
inline const Grams kKr4003 = {{"SiO2", 44.90}, {"TiO2", 0.16}, {"Al2O3", 4.26}, {"Cr2O3", 0.41}, {"FeO", 8.02}, {"MnO", 0.13},
                       {"MgO", 37.30},  {"NiO", 0.25},  {"CaO", 3.45},   {"Na2O", 0.22},  {"K2O", 0.09}};

// The average nephelinite of Le Maitre (1976), The chemical variability of
// some common igneous rocks, Journal of Petrology 17, 589-637: the foidite
// end of the range. Values approximate, as known to this test (a digit may
// differ from the source's); its H2O and CO2 left out.
inline const Grams kNephelinite = {{"SiO2", 40.60}, {"TiO2", 2.66}, {"Al2O3", 14.33}, {"Fe2O3", 5.48},
                                   {"FeO", 6.17},   {"MnO", 0.26},  {"MgO", 6.39},    {"CaO", 11.89},
                                   {"Na2O", 5.19},  {"K2O", 3.46},  {"P2O5", 1.07}};
// USGS RGM-1, rhyolite (obsidian, Glass Mountain, California); USGS
// certificate of analysis; values approximate, as known to this test; total
// iron 1.86 Fe2O3.
inline const Grams kRgm1 = {{"SiO2", 73.4}, {"TiO2", 0.27}, {"Al2O3", 13.7}, {"FeO", 1.86 * kFeOPerFe2O3},
                            {"MnO", 0.036}, {"MgO", 0.275}, {"CaO", 1.15},   {"Na2O", 4.07},
                            {"K2O", 4.30},  {"P2O5", 0.048}};
// USGS W-2, diabase (Centreville, Virginia); USGS certificate of analysis,
// as known to this test; ferrous and ferric iron given apart (FeO 8.34;
// Fe2O3 1.56, the certificate's total iron of 10.83 Fe2O3 less its FeO
// counted as Fe2O3).
inline const Grams kW2 = {{"SiO2", 52.68}, {"TiO2", 1.06}, {"Al2O3", 15.45}, {"Fe2O3", 1.56}, {"FeO", 8.34},
                          {"MnO", 0.167},  {"MgO", 6.37},  {"CaO", 10.86},   {"Na2O", 2.14}, {"K2O", 0.626},
                          {"P2O5", 0.13}};

// GSJ JA-2, andesite (Sanukayama, Japan): its major elements as known to
// this test, total iron as FeO; a test composition, not data.
inline const Grams kJa2 = {{"SiO2", 56.42}, {"TiO2", 0.66}, {"Al2O3", 15.41}, {"FeO", 5.59}, {"MnO", 0.11},
                           {"MgO", 7.60},   {"CaO", 6.29},  {"Na2O", 3.11},   {"K2O", 1.81}, {"P2O5", 0.15}};

// The rock with water added to `percent` wt % of the whole.
inline Grams wet(Grams dry, double percent) {
  double grams = 0.0;
  for (const auto& [oxide, g] : dry) grams += g;
  dry.push_back({"H2O", grams * percent / (100.0 - percent)});
  return dry;
}

}  // namespace orv::test::rocks
