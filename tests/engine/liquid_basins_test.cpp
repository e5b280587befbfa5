// The liquid model has several basins at one T and P (a silicate melt, a
// liquid of iron oxides, a liquid of the phosphate corner). With the one
// liquid the problem allows, the run's answer is the lowest state it reaches
// with one liquid, whatever its start, and a success says what it passed:
// "Stable" where nothing lies below the tangent plane, and otherwise which
// liquid of another basin lies how far below it, with the state's record of
// them for a host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/liquid_basins.h"
#include "published_rocks.h"
#include "rock_runs.h"
#include "start_sweep.h"
#include "support/working_directory.h"
#include "thermo/gibbs.h"
#include "thermo/oxygen_buffers.h"

namespace orv {
namespace {

using test::End;
using test::Grams;
using test::oxideOf;
using test::Owned;

// Test compositions, not data: a calc-alkaline andesite and an alkali
// basalt with ferric iron.
const Grams kAndesite = {{"SiO2", 57.9}, {"TiO2", 0.87}, {"Al2O3", 17.0}, {"Fe2O3", 3.1}, {"FeO", 4.0}, {"MnO", 0.14},
                         {"MgO", 3.3},   {"CaO", 6.8},   {"Na2O", 3.5},   {"K2O", 1.6},   {"P2O5", 0.21}};
const Grams kAlkaliBasalt = {{"SiO2", 46.0}, {"TiO2", 2.8}, {"Al2O3", 15.0}, {"Fe2O3", 3.5}, {"FeO", 8.5}, {"MnO", 0.18},
                             {"MgO", 8.0},   {"CaO", 10.0}, {"Na2O", 3.4},   {"K2O", 1.4},   {"P2O5", 0.6}};
// A picrite with 1 wt % water (total iron as FeO).
const Grams kWetPicrite = test::rocks::wet({{"SiO2", 46.3}, {"TiO2", 1.8}, {"Al2O3", 9.9}, {"FeO", 11.3}, {"MnO", 0.17},
                                            {"MgO", 19.0}, {"CaO", 8.4}, {"Na2O", 1.6}, {"K2O", 0.35}, {"P2O5", 0.2}},
                                           1.0);
// A high-alumina basalt (test composition, total iron as FeO).
const Grams kHighAluminaBasalt = {{"SiO2", 50.0}, {"TiO2", 0.9}, {"Al2O3", 19.0}, {"FeO", 8.5}, {"MnO", 0.15},
                                  {"MgO", 6.5},   {"CaO", 11.0}, {"Na2O", 2.9},   {"K2O", 0.4}, {"P2O5", 0.15}};
// An alkali basalt (test composition, total iron as FeO).
const Grams kAlkaliBasaltFeO = {{"SiO2", 46.5}, {"TiO2", 2.5}, {"Al2O3", 15.5}, {"FeO", 11.5}, {"MnO", 0.18},
                                {"MgO", 8.5},   {"CaO", 9.8},  {"Na2O", 3.4},   {"K2O", 1.3},  {"P2O5", 0.6}};
// A dry mixture of a syenite, a granite and a nephelinite (test composition).
const Grams kSyeniticMixture = {{"SiO2", 64.1576}, {"TiO2", 0.6903}, {"Al2O3", 16.0999}, {"Fe2O3", 0.6562},
                                {"FeO", 3.5062},   {"MnO", 0.1026},  {"MgO", 1.1471},    {"CaO", 3.0431},
                                {"Na2O", 5.7292},  {"K2O", 4.5953},  {"P2O5", 0.2725}};
// A wet mixture of a nephelinite and BE-N, 0.69 to 0.31 (test
// composition, 4 wt % water).
const Grams kWetNepheliniteMixture = {{"SiO2", 38.0410}, {"TiO2", 2.5218}, {"Al2O3", 12.8613}, {"Fe2O3", 3.5996},
                                      {"FeO", 7.8400},   {"MnO", 0.2672},  {"MgO", 8.9538},    {"CaO", 13.2987},
                                      {"Na2O", 4.3434},  {"K2O", 3.1283},  {"P2O5", 1.1599},   {"H2O", 3.9851}};
// A dry mixture of a rhyolite with BIR-1, 0.907 to 0.093 (test
// composition, at the precision the fault was met at).
const Grams kRhyoliticMixture = {{"SiO2", 74.991122313512079},  {"TiO2", 0.21571972849282828},
                                 {"Al2O3", 11.986263777195441}, {"FeO", 2.0560346607623017},
                                 {"MnO", 0.04600053482147512},  {"MgO", 0.99044266939367998},
                                 {"CaO", 1.6203002618196853},   {"Na2O", 3.560960878226159},
                                 {"K2O", 4.5311814793311216},   {"P2O5", 0.0019736964452259811}};
// The example basalt with a fifth of its iron ferric.
const Grams kMorbWithFe2O3 = {{"SiO2", 50.81}, {"TiO2", 1.85}, {"Al2O3", 14.06}, {"Fe2O3", 2.0}, {"FeO", 10.0},
                              {"MnO", 0.22},   {"MgO", 6.71},  {"CaO", 11.12},   {"Na2O", 2.62}, {"K2O", 0.19},
                              {"P2O5", 0.20}};

class LiquidBasins : public test::RockRuns {
 protected:
  static void SetUpTestSuite() {
    test::enterOwnWorkingDirectory();
    RockRuns::SetUpTestSuite();
  }
  // The potential a success minimises: G, less mu(O2) n(O2) under a buffer.
  double potential(const End& e) const {
    if (state->fo2Path == FO2_NONE) return e.g;
    ThermoData o2;
    gibbs("o2", &oxygen.reference, nullptr, nullptr, &o2, state->T, state->P);
    return e.g - (o2.g + kGasConstant * state->T * kLn10 * getlog10fo2(state->fo2Path, state->T, state->P)) *
                     test::heldO2(*state);
  }
  void loadAt(const Grams& rock, double tc, double p, int buffer) {
    load(rock, tc, p);
    state->fo2Path = buffer;
  }
  // A closed rock whose liquid start is to end "Lowest" in the state its norm
  // start reaches, holding one phase and (where named) lacking another.
  struct LowerState {
    const char* name;
    Grams rock;
    double tc, p;
    const char *present, *absent;
  };
  void expectTheLiquidStartInTheLowerState(const LowerState& c) {
    SCOPED_TRACE(c.name);
    loadAt(c.rock, c.tc, c.p, FO2_NONE);
    const End liquid = run();
    ASSERT_EQ(liquid.status, STATUS_RUN_OK) << liquid.said;
    EXPECT_NE(liquid.said.find("<> Lowest liquid solid assemblage"), std::string::npos) << liquid.said;
    EXPECT_GT(instances(c.present), 0) << liquid.said;
    if (c.absent != nullptr) EXPECT_EQ(instances(c.absent), 0) << liquid.said;
    loadAt(c.rock, c.tc, c.p, FO2_NONE);
    const End norm = fromTheNorm();
    ASSERT_EQ(norm.status, STATUS_RUN_OK) << norm.said;
    EXPECT_NEAR(norm.g, liquid.g, 1.0) << liquid.said << "\n" << norm.said;
  }
};

// Each start ended "Stable" in the basin it came from: the alkali basalt
// heated from 700 C to 1200 C in 25 C steps and then computed at 1125 C kept
// 31 g of silicate melt, 506 J above the liquid of iron oxides its liquid
// and norm starts reach. The andesite on NNO crystallised to 975 C and
// heated back to 1100 C comes back from a liquid of the phosphate corner
// (761 J above, where the silicate melt was measured against the liquid's
// own plane, not the buffered assemblage's); BIR-1 at 10 kbar on FMQ from
// its norm reaches its 3.9 g of melt only where the levelling of a trial
// keeps a liquid it would leave out (5.4 J above). G-2 with 4 wt % water
// on FMQ at 2 kbar, crystallised at 700 C and heated to 760 C in two steps,
// kept 0.31 g of a liquid of the phosphate corner, 20.7 J above the granite
// melt of its liquid start (18.4 J closed): the two liquids beside each
// other never settled, and over fixed compositions alone the levelling left
// the melt out. W-2 closed at 2 kbar, from its liquid at 1125 C (7 g of a
// potassic liquid with quartz and two pyroxenes) heated to 1150 C, kept that
// state 143 J above the 44 g of basaltic melt its liquid start reaches: that
// melt drains on the state's plane into the basin of a rhyolitic liquid,
// whose trial from its own minimum converged 182 J higher. With 2 wt % water
// at 5 kbar, 900 C, the norm start kept 4.8 g of a potassic liquid with a
// fluid 369 J above the liquid start's 27 g of melt, which drains on its
// plane to the phosphate corner. The wet picrite closed at 10 kbar, 900 C,
// from its norm said "Lowest" with 1 g of silicate melt and whitlockite,
// 4.4 J above the 0.45 g of phosphate liquid with quartz its liquid start
// reaches: the trial of the phosphate basin levelled its liquid with a
// silicate melt that a round's descent drained into, and converged back in
// the melt's basin, which counted as the basin tried. The high-alumina
// basalt on FMQ at 1 kbar, crystallised at 1025 C and heated to 1040 C, said
// "Lowest" with 0.34 g of phosphate liquid, 4.7 J above the 3.3 g of
// silicate melt with whitlockite its liquid start reaches: the trial of the
// melt's basin, levelled from the compositions the crystallised run held,
// lost its liquid, and its start from the melt of the whole rock drained to
// the phosphate corner, as a run from the liquid does before its own trial
// of that basin. The mixture of a syenite, a granite and a nephelinite,
// closed, at 18.3 kbar and 1100 C, from its norm said "Lowest" with 0.61 g
// of liquid that holds the rock's phosphorus, 4.3 J above the 1.3 g of
// silicate melt with whitlockite its liquid start reaches: the trial from
// the melt lost its liquid on the way, as the run from the liquid does
// before the test of stability adds it back, and ended there. The alkali
// basalt closed at 25 kbar and 880 C, from its liquid and its norm, said
// "Lowest" with 6.4 g of silicate melt, 25.8 J above the 1.4 g of phosphate
// liquid with kalsilite its path from 700 C reaches: the phosphate basin's
// trial went over from its levelled start, which lay in the basin, and that
// counted as the basin tried; from the levelling before its rounds it
// reaches the lower state. The example basalt on FMQ-2 at 1 kbar, from its
// liquid at 1025 C, said "Lowest" with 2 g of silicate melt and whitlockite,
// 6.8 J above the 0.45 g of phosphate liquid its cooling path reaches: the
// run had released its buffer below the solidus and a liquid had brought it
// back, and the mark of the release, read as a release, ended the phosphate
// basin's trial at its first call. The wet nephelinite mixture on FMQ at
// 588 bar, cooled from 840 C (2.6 g of phosphate liquid beside nepheline and
// biotite) to 820 C, said "Lowest" there, 17.6 J above the 14 g of sodic melt
// with hornblende and leucite its liquid start reaches: the levelling of the
// melt's basin converged, but the descent of its liquid against the
// levelling's plane had drained to the phosphate corner, and what proves
// nothing of the basin's own liquids was taken for the proof that none lies
// lower. The rhyolitic mixture on FMQ-3 at 5475 bar, from its liquid at
// 1025 C (4 mg of phosphate liquid beside its solids) heated to 1060 C, said
// "Stable" with the trace of phosphate liquid, 7.7 J above the 5.4 g of
// silicate melt its liquid start reaches: the trace liquid's potentials of
// the components it barely holds lay 2.6 kJ off its solids, and the test of
// stability, blind to what lies less deep below the plane than that, missed
// the melt.
TEST_F(LiquidBasins, TheLowestStateWithOneLiquidStandsWhateverTheStart) {
  struct Case {
    const char* name;
    Grams rock;
    double p;
    int buffer;
    std::vector<double> path;  // C: from the liquid at the first, each step from the last
  };
  std::vector<double> heating;
  for (double t = 700.0; t <= 1200.0; t += 25.0) heating.push_back(t);
  heating.push_back(1125.0);
  const Case cases[] = {
      {"andesite, NNO", kAndesite, 1000.0, FO2_NNO, {1100.0, 1075.0, 1050.0, 1025.0, 1000.0, 975.0, 1100.0}},
      {"alkali basalt, closed", kAlkaliBasalt, 1000.0, FO2_NONE, heating},
      {"BIR-1, FMQ", test::rocks::kBir1, 10000.0, FO2_QFM, {1220.0}},
      {"wet G-2, FMQ", test::rocks::wet(test::rocks::kG2, 4.0), 2000.0, FO2_QFM, {700.0, 750.0, 760.0}},
      {"wet G-2, closed", test::rocks::wet(test::rocks::kG2, 4.0), 2000.0, FO2_NONE, {700.0, 750.0, 760.0}},
      {"W-2, closed", test::rocks::kW2, 2000.0, FO2_NONE, {1125.0, 1150.0}},
      {"wet W-2, closed", test::rocks::wet(test::rocks::kW2, 2.0), 5000.0, FO2_NONE, {900.0}},
      {"wet picrite, closed", kWetPicrite, 10000.0, FO2_NONE, {900.0}},
      {"high-alumina basalt, FMQ", kHighAluminaBasalt, 1000.0, FO2_QFM, {1025.0, 1040.0}},
      {"syenitic mixture, closed", kSyeniticMixture, 18335.0, FO2_NONE, {1100.0}},
      {"alkali basalt at 25 kbar, closed", kAlkaliBasaltFeO, 25000.0, FO2_NONE, {700.0, 880.0}},
      {"example basalt, FMQ-2", test::kMorb, 1000.0, FO2_QFM_M2,
       {1200.0, 1180.0, 1160.0, 1140.0, 1120.0, 1100.0, 1080.0, 1060.0, 1040.0, 1025.0}},
      {"wet nephelinite mixture, FMQ", kWetNepheliniteMixture, 588.0, FO2_QFM, {840.0, 820.0}},
      {"rhyolitic mixture, FMQ-3", kRhyoliticMixture, 5475.3193515106104, FO2_QFM_M3, {1025.0, 1060.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double tc = c.path.back();
    std::vector<std::pair<std::string, double>> ends;
    std::string said;
    auto keep = [&](const char* start, const End& e) {
      said += std::string("\n") + start + ": status " + std::to_string(e.status) + "\n" + e.said;
      ASSERT_EQ(e.status, STATUS_RUN_OK) << start << said;
      ends.push_back({start, potential(e)});
    };
    loadAt(c.rock, tc, c.p, c.buffer);
    keep("liquid", run());
    loadAt(c.rock, tc, c.p, c.buffer);
    keep("norm", fromTheNorm());
    if (c.path.size() > 1) {
      loadAt(c.rock, c.path.front(), c.p, c.buffer);
      End e;
      for (double t : c.path) {
        state->T = t + 273.15;
        e = run();
        if (e.status != STATUS_RUN_OK) break;
      }
      keep("path", e);
    }
    double lowest = INFINITY;
    for (const auto& [start, g] : ends) lowest = std::min(lowest, g);
    for (const auto& [start, g] : ends) EXPECT_LE(g - lowest, 1.0) << start << said;
  }
}

// The example basalt with ferric iron, all liquid at 1300 C: a liquid of
// iron oxides lies kilojoules below the melt's tangent plane. With one liquid
// allowed the melt is the answer, and the success says what it passed: not
// "Stable", but the liquid below the plane and how far, in its message and
// in the state's record, each liquid's analysis summing to 100 wt%. With two
// liquids allowed the model unmixes it, lower than the melt alone. On FMQ at
// 1100 C the example's phosphate liquid lies below the plane of its melt.
TEST_F(LiquidBasins, ASuccessSaysWhatItPassed) {
  loadAt(kMorbWithFe2O3, 1300.0, 1000.0, FO2_NONE);
  const End one = run();
  ASSERT_EQ(one.status, STATUS_RUN_OK) << one.said;
  EXPECT_EQ(std::accumulate(one.instances.begin(), one.instances.end(), 0), 0) << one.said;
  EXPECT_NE(one.said.find("<> Lowest liquid solid assemblage with 1 liquid achieved: the model's own liquid parameters "
                          "make the liquid below, which it would unmix with more liquids allowed (the problem-file line "
                          "\"Limit number: liquid 2\""),
            std::string::npos)
      << one.said;
  EXPECT_EQ(one.said.find("Stable liquid solid assemblage"), std::string::npos) << one.said;
  ASSERT_FALSE(state->liquidsBeyondTheLimit.empty()) << one.said;
  for (const LiquidBeyondTheLimit& l : state->liquidsBeyondTheLimit) {
    EXPECT_LT(l.distance, -1000.0);
    ASSERT_EQ(static_cast<int>(l.oxideWt.size()), nc);
    EXPECT_NEAR(std::accumulate(l.oxideWt.begin(), l.oxideWt.end(), 0.0), 100.0, 1e-9);
    const double ironOxides = l.oxideWt[static_cast<std::size_t>(oxideOf("FeO"))] +
                              l.oxideWt[static_cast<std::size_t>(oxideOf("Fe2O3"))];
    EXPECT_GT(ironOxides, 50.0);
    char line[96];
    std::snprintf(line, sizeof line, "<> A liquid of another basin lies %.4g J/mol below the tangent plane, wt%%:",
                  -l.distance);
    EXPECT_NE(one.said.find(line), std::string::npos) << one.said;
  }

  loadAt(kMorbWithFe2O3, 1300.0, 1000.0, FO2_NONE);
  state->liquidsAllowed = 2;
  const End two = run();
  ASSERT_EQ(two.status, STATUS_RUN_OK) << two.said;
  EXPECT_EQ(state->nLiquids, 2) << two.said;
  EXPECT_TRUE(state->liquidsBeyondTheLimit.empty());
  EXPECT_NE(two.said.find("<> Stable liquid solid assemblage achieved."), std::string::npos) << two.said;
  EXPECT_LT(two.g, one.g - 1.0);

  loadAt(test::kMorb, 1100.0, 1000.0, FO2_QFM);
  const End buffered = run();
  ASSERT_EQ(buffered.status, STATUS_RUN_OK) << buffered.said;
  ASSERT_EQ(state->liquidsBeyondTheLimit.size(), 1u) << buffered.said;
  EXPECT_GT(state->liquidsBeyondTheLimit[0].oxideWt[static_cast<std::size_t>(oxideOf("P2O5"))], 40.0);
}

// The alkali basalt, closed, 1 kbar, 1100 C: its liquid start ends in a
// liquid of iron oxides, 585 J below the silicate melt it first converges
// to. A run that fractionates its solids, or that holds its enthalpy, made
// no trials and said "Lowest" at the melt; each now reaches the state of the
// ordinary run (the held enthalpy that state's own, from 1150 C).
TEST_F(LiquidBasins, AFractionatingRunAndOneThatHoldsItsEnthalpyChooseAsAnOrdinaryRun) {
  loadAt(kAlkaliBasalt, 1100.0, 1000.0, FO2_NONE);
  const End plain = run();
  ASSERT_EQ(plain.status, STATUS_RUN_OK) << plain.said;
  const double h = state->systemProps.h;
  const std::vector<int> phases = plain.instances;

  loadAt(kAlkaliBasalt, 1100.0, 1000.0, FO2_NONE);
  state->fracSolids = 1;
  state->fracCoeffSolid = std::make_shared<std::vector<double>>(static_cast<std::size_t>(npc), 1.0);
  const End fractionating = run();
  ASSERT_EQ(fractionating.status, STATUS_RUN_OK) << fractionating.said;
  EXPECT_NEAR(fractionating.g, plain.g, 1.0) << fractionating.said;
  EXPECT_EQ(fractionating.instances, phases);

  loadAt(kAlkaliBasalt, 1150.0, 1000.0, FO2_NONE);
  state->isenthalpic = 1;
  state->refEnthalpy = h;
  const End held = run();
  ASSERT_EQ(held.status, STATUS_RUN_OK) << held.said;
  EXPECT_NEAR(state->T, 1100.0 + 273.15, 0.01) << held.said;
  EXPECT_NEAR(held.g, plain.g, 1.0) << held.said;
  EXPECT_EQ(held.instances, phases);
}

// Each basin below the plane is tried once, at its minimum: the same run's
// findings of one basin from different starts are one basin, each liquid
// beyond the limit of the answer is a distinct minimum whose basin was
// tried, and so was the basin of the liquid present with other solids.
TEST_F(LiquidBasins, EachBasinIsTriedOnce) {
  loadAt(kAlkaliBasalt, 1100.0, 1000.0, FO2_NONE);
  const End e = run();
  ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
  ASSERT_GE(state->liquidsBeyondTheLimit.size(), 2u) << e.said;
  for (std::size_t i = 0; i < state->liquidsBeyondTheLimit.size(); ++i) {
    const LiquidBeyondTheLimit& l = state->liquidsBeyondTheLimit[i];
    EXPECT_EQ(l.trial, BASIN_TRIED) << i;
    for (std::size_t j = 0; j < i; ++j) {
      double apart = 0.0;
      for (int o = 0; o < nc; ++o)
        apart = std::max(apart, std::fabs(l.oxideWt[static_cast<std::size_t>(o)] -
                                          state->liquidsBeyondTheLimit[j].oxideWt[static_cast<std::size_t>(o)]));
      EXPECT_GT(apart, 5.0) << "liquids " << j << " and " << i << " (wt%) are one basin";
    }
  }
  EXPECT_EQ(state->ownBasinTrial, BASIN_TRIED);
  // No basin tried twice: each "is tried" line names a depth of its own.
  std::vector<std::string> tried;
  for (std::size_t at = e.said.find("its basin is tried"); at != std::string::npos;
       at = e.said.find("its basin is tried", at + 1)) {
    const std::size_t line = e.said.rfind('\n', at) + 1;
    tried.push_back(e.said.substr(line, at - line));
  }
  for (std::size_t i = 0; i < tried.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(tried[i], tried[j]) << e.said;
  EXPECT_NE(e.said.find("<> Lowest liquid solid assemblage"), std::string::npos) << e.said;
}

// A basin whose last attempt took its liquid out reached no state of it:
// it is no basin tried. A mixture of KR4003 and BIR-1 with 1.65 g of CO2
// (test composition), closed, at 509 bar and 720 C: both starts try the
// basin of a Na-Ca carbonatite 1,086 J/mol below the plane of the state
// they first reach; from the liquid its last attempt converges 3.2 J lower,
// with whitlockite, from the norm it loses its liquid, and the norm start
// said "Lowest" with a trace of phosphate liquid, the basin counted tried.
// A success above the other is not established, and says which basin.
TEST_F(LiquidBasins, ABasinWhoseLastAttemptLostItsLiquidIsNotCountedTried) {
  const Grams mixture = {{"SiO2", 47.938618782402713}, {"TiO2", 0.74645008656546952}, {"Al2O3", 13.718132408293705},
                         {"Cr2O3", 0.078041839135395252}, {"FeO", 8.7037355769068032}, {"MnO", 0.16141246547578791},
                         {"MgO", 15.186667399223694}, {"NiO", 0.047265219017824531}, {"CaO", 12.011026465716951},
                         {"Na2O", 1.3561026534759444}, {"K2O", 0.036275682484024574}, {"P2O5", 0.016271421301693879},
                         {"CO2", 1.6543246959336102}};
  constexpr double kP = 509.16979746008292;
  loadAt(mixture, 720.0, kP, FO2_NONE);
  const End liquid = run();
  ASSERT_EQ(liquid.status, STATUS_RUN_OK) << liquid.said;
  loadAt(mixture, 720.0, kP, FO2_NONE);
  const End norm = fromTheNorm();
  ASSERT_EQ(norm.status, STATUS_RUN_OK) << norm.said;
  for (const auto& [upper, lower] : {std::pair{&norm, &liquid}, std::pair{&liquid, &norm}}) {
    if (!(potential(*upper) > potential(*lower) + 1.0)) continue;
    EXPECT_NE(upper->said.find("achieved, not established as the lowest"), std::string::npos) << upper->said;
    EXPECT_NE(upper->said.find("(its basin's trial failed)"), std::string::npos) << upper->said;
  }
}

// Found in calculation mode 2 on the rock sweep's seeded mixtures, where the
// liquid and norm starts ended apart, each "Lowest"; both now end in one
// state. A trial's start rests on the state, not on the road the run took
// to it: a basalt (0.765 BIR-1, 0.019 BHVO-2 and 0.216 VG-568 by mass),
// closed, at 2694 bar and 1720 C, from its norm reached the state its
// liquid start first reaches, but the trials of the basin of an aluminous
// liquid 8.2 kJ/mol below its plane, levelled over the compositions the
// norm's solids had held on the way, went over to the state's own basin
// twice, 118 J above the state the liquid start's trial of that basin
// reaches (with leucite and spinel); levelled once more over the state's
// own compositions alone, the trial reaches it. And the last attempt at a
// basin follows its liquid between the basins: a wet mixture of G-2 (with
// 4 wt % water) and BHVO-2 (0.312 and 0.688), closed, at 4990 bar and
// 860 C, from its liquid, ended the trials of the basin of a calcium
// phosphate liquid as soon as their liquid lay nearer the state's silicate
// melt than the basin's minimum, 65 J above the 1.1 g of phosphorus-rich
// liquid without whitlockite its norm start reaches, which the last trial
// reaches when it goes on.
TEST_F(LiquidBasins, TheLiquidAndNormStartsEndInOneStateWhereTheirTrialsWentOver) {
  struct Case {
    const char* name;
    Grams rock;
    double tc, p;
  };
  const Case cases[] = {
      {"basalt, trials levelled from the road",
       {{"SiO2", 53.993903641179642}, {"TiO2", 0.85871531387065836}, {"Al2O3", 15.127153948287438},
        {"FeO", 8.9389147653361505}, {"MnO", 0.15365498536999628}, {"MgO", 8.1766891443858896},
        {"CaO", 9.6500084554337562}, {"Na2O", 2.0243365080679414}, {"K2O", 1.0570998036384491},
        {"P2O5", 0.01952343443008283}},
       1720.0, 2694.2359866462648},
      {"wet mixture, a trial cut between the basins",
       {{"SiO2", 56.847570498920966}, {"TiO2", 1.9683630323087795}, {"Al2O3", 13.516589648817819},
        {"FeO", 7.802352619544549}, {"MnO", 0.12018001198895305}, {"MgO", 5.2659325802383323},
        {"CaO", 8.2050550801937181}, {"Na2O", 2.9625577765329898}, {"K2O", 1.851302884522962},
        {"P2O5", 0.24357928952920083}, {"H2O", 1.2165165774017279}},
       860.0, 4989.7481249656994},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadAt(c.rock, c.tc, c.p, FO2_NONE);
    const End liquid = run();
    ASSERT_EQ(liquid.status, STATUS_RUN_OK) << liquid.said;
    loadAt(c.rock, c.tc, c.p, FO2_NONE);
    const End norm = fromTheNorm();
    ASSERT_EQ(norm.status, STATUS_RUN_OK) << norm.said;
    EXPECT_NEAR(norm.g, liquid.g, 1.0) << liquid.said << "\n" << norm.said;
    EXPECT_EQ(norm.instances, liquid.instances) << liquid.said << "\n" << norm.said;
  }
}

// Found in calculation mode 3 on seeded draws with water and CO2, closed:
// from the liquid, the basin of a carbonated liquid whose silica component
// is negative (as the model admits, and as the lower state's own liquid
// holds it) was levelled, and the levelling refused: "not established",
// above the state its norm start reaches. An andesitic mixture at 10.2 kbar
// and 840 C, 383 J above the liquid with biotite and without fluid; a
// hawaiitic basalt at 3.3 kbar and 800 C, 25.7 J above 0.6 g of liquid
// with hornblende, where both starts ended once the levelling admitted the
// liquid. Where the ordering's start no longer falls below the silica bound
// (the liquid it refused at that edge admitted), both end 21 J lower, with
// 2.9 g of liquid and whitlockite and without hornblende.
TEST_F(LiquidBasins, TheLiquidStartLevelsACarbonatedLiquidTheModelAdmits) {
  const LowerState cases[] = {
      {"an andesitic mixture",
       {{"SiO2", 54.348629177063771}, {"TiO2", 1.2260868123367785}, {"Al2O3", 15.33768083487794},
        {"FeO", 9.0373730989310594}, {"MnO", 0.14955078733803048}, {"MgO", 4.2377222016876228},
        {"CaO", 6.9189492361032032}, {"Na2O", 3.4067104259795893}, {"K2O", 1.4182954568852135},
        {"P2O5", 0.33672220840626405}, {"H2O", 3.5822797603905201}, {"CO2", 1.9148550549911718}},
       840.0, 10203.729075927753, "biotite", "fluid"},
      {"a hawaiitic basalt",
       {{"SiO2", 49.009742216583255}, {"TiO2", 2.4943808830177807}, {"Al2O3", 13.547591163184313},
        {"FeO", 10.306806438748316}, {"MnO", 0.19293701780654443}, {"MgO", 6.8063349333417982},
        {"CaO", 12.724587981063314}, {"Na2O", 2.4056941327381693}, {"K2O", 0.49680401245493272},
        {"P2O5", 0.27181563012652576}, {"H2O", 1.7433055909350514}, {"CO2", 0.85912696499033103}},
       800.0, 3337.1397622195072, "whitlockite", "hornblende"},
  };
  for (const LowerState& c : cases) expectTheLiquidStartInTheLowerState(c);
}

// The test of stability of a liquid whose components may be negative
// reaches the compositions of its species beyond them: a mixture of AGV-2,
// VG-2 and STM-1 with 1.65 g of CO2 (test composition) in mode 3, on FMQ at
// 2506 bar and 860 C, from its liquid said "Lowest" with 9 g of an
// iron-rich carbonated liquid 91 J above the 4.1 g of carbonatite (CaCO3
// and Na2SiO3, its silica component at -0.57) with spinel its norm start
// reaches: spread over the components alone, the test never met it.
TEST_F(LiquidBasins, TheLiquidsTestReachesACarbonatiteBeyondItsComponents) {
  const Grams mixture = {{"SiO2", 58.5384}, {"TiO2", 0.7487}, {"Al2O3", 17.4436}, {"FeO", 7.0005},
                         {"MnO", 0.1725},   {"MgO", 2.0369},  {"CaO", 4.9558},    {"Na2O", 5.7063},
                         {"K2O", 3.1082},   {"P2O5", 0.2891}, {"CO2", 1.6504}};
  loadAt(mixture, 860.0, 2506.0, FO2_QFM);
  const End liquid = run();
  ASSERT_EQ(liquid.status, STATUS_RUN_OK) << liquid.said;
  EXPECT_GT(instances("spinel"), 0) << liquid.said;
  loadAt(mixture, 860.0, 2506.0, FO2_QFM);
  const End norm = fromTheNorm();
  ASSERT_EQ(norm.status, STATUS_RUN_OK) << norm.said;
  EXPECT_NEAR(potential(liquid), potential(norm), 1.0) << liquid.said << "\n" << norm.said;
}

// Found in calculation mode 2 on the rock sweep's seeded mixtures, where
// every start but the heating one ended "Lowest" (or "not established") in
// a state above the one the heated rock reaches. Each case names the phase
// the lower state holds and the one it lacks. A basalt (0.496 MRG-1, 0.504
// BIR-1), closed, at 3700 bar and 1700 C: the last trial of a
// ferromagnesian basin came back with plagioclase in place of olivine and
// melilite, already 27 J below the state with them, and was ended there,
// its liquid within one basin of that state's. A basalt (0.133 BE-N, 0.867
// BHVO-2), closed, at 6875 bar and 1720 C: the trials of such a basin,
// levelled over the melilite and nepheline the run held, came back to that
// state twice, 62 J above the liquid with plagioclase. A mixture of AGV-2,
// BIR-1 and KR-4003, closed, at 9775 bar and 1320 C: from its liquid, the
// trial of an aluminous liquid's basin failed on a component the rounding
// of the levelling left 2e-19 mol below zero, "not established", 599 J
// above the state with nepheline its norm start reaches.
TEST_F(LiquidBasins, TheLiquidAndNormStartsEndInTheLowerStateOfOtherSolids) {
  const LowerState cases[] = {
      {"a trial already lower, within one basin",
       {{"SiO2", 47.111076119735579}, {"TiO2", 2.459584203173701}, {"Al2O3", 11.489029135674924},
        {"FeO", 13.742202933186499}, {"MnO", 0.16944253647934202}, {"MgO", 10.494603542926004},
        {"CaO", 13.034506118935687}, {"Na2O", 1.342759373927698}, {"K2O", 0.10603207370180556},
        {"P2O5", 0.050763962258748629}},
       1700.0, 3700.4112297126558, "plagioclase", "melilite"},
      {"the last attempt levelled over every solid",
       {{"SiO2", 45.959339130476032}, {"TiO2", 2.651763042426591}, {"Al2O3", 14.466392349389007},
        {"FeO", 12.137338923177673}, {"MnO", 0.18512014736002746}, {"MgO", 7.6043089963239261},
        {"CaO", 13.280695845688706}, {"Na2O", 2.6395563621128657}, {"K2O", 0.71056079614605805},
        {"P2O5", 0.36492440689911487}},
       1720.0, 6874.8634541786741, "plagioclase", "melilite"},
      {"a levelling's rounding below zero",
       {{"SiO2", 50.214130210053177}, {"TiO2", 0.53128448471772105}, {"Al2O3", 10.071752599994356},
        {"Cr2O3", 0.19234903747999521}, {"FeO", 8.3452098480064869}, {"MnO", 0.13057732286168414},
        {"MgO", 21.010512255615659}, {"NiO", 0.12804487197800643}, {"CaO", 6.936214433177633},
        {"Na2O", 1.5747250086571507}, {"K2O", 0.75264214674882812}, {"P2O5", 0.1125577807093122}},
       1320.0, 9775.4345368077047, "nepheline", "plagioclase"},
  };
  for (const LowerState& c : cases) expectTheLiquidStartInTheLowerState(c);
}

// A last trial that came back within one basin of the lowest state's liquid
// beside other solids goes on, and where it fails on its way ends as it
// would have ended where it came back: a mixture of BE-N, VG-568 and VG-2
// in calculation mode 2, closed, at 9 kbar and 1740 C, whose trial of a
// basin 1 kJ/mol below the plane came back and then failed (nepheline added
// over and over), stayed "Lowest", the basin tried, as before the trial went
// on.
TEST_F(LiquidBasins, ALastTrialThatFailsAfterComingBackCountsAsTried) {
  const Grams mixture = {{"SiO2", 59.564003555838156}, {"TiO2", 1.2836589380601136}, {"Al2O3", 12.585710106085715},
                         {"FeO", 7.3125843556288803},  {"MnO", 0.14792849558623336}, {"MgO", 5.6909449993927099},
                         {"CaO", 7.7230341138747978},  {"Na2O", 3.2574626650883163}, {"K2O", 2.1515078278395818},
                         {"P2O5", 0.28316494260551656}};
  loadAt(mixture, 1740.0, 9026.0199860360008, FO2_NONE);
  const End e = run();
  ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
  EXPECT_NE(e.said.find("no stable assemblage was reached. Aborting."), std::string::npos) << e.said;
  EXPECT_NE(e.said.find("<> Lowest liquid solid assemblage"), std::string::npos) << e.said;
  for (const LiquidBeyondTheLimit& l : state->liquidsBeyondTheLimit) EXPECT_EQ(l.trial, BASIN_TRIED) << e.said;
}

// A trial whose basin's liquid no assemblage of the solids' spread
// compositions can hold the bulk beside is levelled over their corners
// too: the remnant of a basanite (a mixture of a nephelinite, BE-N and
// BHVO-2) fractionated at 12,082 bar, closed, by 20 C from 1420 C, at
// 1040 C (test composition), holds 0.011 g of MgO beside 3.4 g of FeO, and
// every iron-bearing solid's spread takes some MgO with its iron: the
// trials of a phosphate and an iron-rich basin below its plane were
// refused for want of an assemblage, and the success said not established.
TEST_F(LiquidBasins, ABasinIsLevelledOverTheCornersWhereItsSpreadHoldsNoAssemblage) {
  const Grams remnant = {{"SiO2", 13.21581191},    {"TiO2", 0.07302072726}, {"Al2O3", 3.165740887},
                         {"Fe2O3", 0.01253511244}, {"FeO", 3.389918113},    {"MnO", 0.1274615963},
                         {"MgO", 0.01099430305},   {"CaO", 0.745229788},    {"Na2O", 2.818784091},
                         {"K2O", 1.082433861},     {"P2O5", 0.1940234135}};
  loadAt(remnant, 1040.0, 12082.0, FO2_NONE);
  const End e = run();
  ASSERT_EQ(e.status, STATUS_RUN_OK) << e.said;
  EXPECT_EQ(e.said.find("No assemblage with a liquid of the basin holds the bulk"), std::string::npos) << e.said;
  EXPECT_NE(e.said.find("<> Lowest liquid solid assemblage"), std::string::npos) << e.said;
  ASSERT_GE(state->liquidsBeyondTheLimit.size(), 2U) << e.said;
  for (const LiquidBeyondTheLimit& l : state->liquidsBeyondTheLimit) EXPECT_EQ(l.trial, BASIN_TRIED) << e.said;
}

class BasinsAlongAPath : public test::StartRuns {
 protected:
  // A fractionating path holds only what it has not taken out: nothing to
  // compare with the rock.
  std::string missedOxides(const TovrinState&, const std::vector<double>&) const override { return {}; }
};

// A fractionating step ends where the liquid start at its bulk ends. It
// starts from a liquid that holds the rock but for seeds of the solids
// removed, and stood for a run from the melt, which its choice did not try;
// but its seeds take it on a road of its own. A mixture of BIR-1 and
// KR-4003 (0.949 and 0.051 by mass, the rock sweep's seeded draw) in
// calculation mode 2, closed at 8 kbar, fractionated from 1920 C by 20 C,
// kept at 1800 C 84 g of liquid with melilite and spinel, "not established"
// (a basin's trial failed), 240 J above the 33 g of liquid with olivine the
// liquid start at the step's bulk reaches: where a trial fails, such a step
// tries the melt too. A basalt (0.133 BE-N, 0.867 BHVO-2), closed at 6.9
// kbar, fractionated from 2040 C by 20 C: at 1680 C the last trial of a
// ferromagnesian basin came within one basin of the state's liquid beside
// other solids, 800 J above it, and was ended there on its way to a state
// 1.9 J lower; at 1660 C the step kept melilite 8 J above the liquid start's
// plagioclase. A basalt (0.372 MRG-1, 0.628 VG-2), closed at 595 bar,
// fractionated from 1920 C by 20 C: at 1660 C the step's seeds of melilite
// led it to plagioclase, "Lowest" 9.5 J above the liquid start's melilite,
// every trial of its basins ending higher: wherever a trial is levelled,
// such a step tries the melt too. A mixture of MRG-1 and BIR-1 (0.830 and
// 0.169), closed at 7.9 kbar, fractionated from 2040 C by 20 C: at 1140 C
// its remnant liquid, which had given up its Al4O6 component, left an
// alkali feldspar of which sanidine alone could be valued unmeasured, 22
// kJ/mol below the plane, and the step was said stable 67 J above the
// state with the feldspar.
TEST_F(BasinsAlongAPath, AFractionatingStepEndsWhereTheLiquidStartAtItsBulkEnds) {
  struct Case {
    const char* name;
    Grams rock;
    double p, topC, bottomC;
  };
  const Case cases[] = {
      {"a step whose trial of a basin fails",
       {{"SiO2", 46.508623653468781}, {"TiO2", 0.95639248643876551}, {"Al2O3", 15.8509283818978},
        {"Cr2O3", 0.019945936773079431}, {"FeO", 10.69752872442383}, {"MnO", 0.17441278870952046},
        {"MgO", 11.883924913590725}, {"NiO", 0.013399286893605792}, {"CaO", 12.016754147276426},
        {"Na2O", 1.8248061333354917}, {"K2O", 0.035286857032626469}, {"P2O5", 0.017996690159348825}},
       8005.9389114307705, 1920.0, 1800.0},
      {"a step whose last trial came back beside other solids",
       {{"SiO2", 45.959339130476032}, {"TiO2", 2.651763042426591}, {"Al2O3", 14.466392349389007},
        {"FeO", 12.137338923177673}, {"MnO", 0.18512014736002746}, {"MgO", 7.6043089963239261},
        {"CaO", 13.280695845688706}, {"Na2O", 2.6395563621128657}, {"K2O", 0.71056079614605805},
        {"P2O5", 0.36492440689911487}},
       6874.8634541786741, 2040.0, 1660.0},
      {"a step whose seeds took it to other solids",
       {{"SiO2", 47.267194257043087}, {"TiO2", 2.7095171698991583}, {"Al2O3", 12.36627262057721},
        {"FeO", 12.849587862066544}, {"MnO", 0.22803464318777239}, {"MgO", 9.6598526062652024},
        {"CaO", 12.654006306511947}, {"Na2O", 1.8965732734662306}, {"K2O", 0.19779138828585702},
        {"P2O5", 0.17116987269698661}},
       595.04201465216465, 1920.0, 1660.0},
      {"a solution of which one end member alone is free",
       {{"SiO2", 39.850973926381286}, {"TiO2", 3.3283544294241687}, {"Al2O3", 9.703432012136453},
        {"FeO", 15.881397590746017}, {"MnO", 0.17730324363487587}, {"MgO", 13.999072802745662},
        {"CaO", 15.836363665322764}, {"Na2O", 0.98244795899822368}, {"K2O", 0.16821863286314906},
        {"P2O5", 0.072435737747430146}},
       7900.9415774911176, 2040.0, 1140.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setRock(c.rock, c.p, FO2_NONE);
    const std::vector<Step> steps = fractionationPath(c.topC, 20.0, c.bottomC);
    ASSERT_FALSE(steps.empty());
    const Step& last = steps.back();
    ASSERT_TRUE(last.outcome.ok()) << last.outcome.status;
    Owned liquid = problemOf(last.bulk, last.tc);
    const test::Outcome atItsBulk = ran(liquid.get(), [&] { return finish(); });
    ASSERT_TRUE(atItsBulk.ok()) << atItsBulk.status;
    EXPECT_NEAR(last.outcome.potential, atItsBulk.potential, 1.0) << last.outcome.phases << "\n" << atItsBulk.phases;
    EXPECT_EQ(last.outcome.phases, atItsBulk.phases);
  }
}

// A liquid of calculation mode 3 may hold a negative silica component (a
// carbonated liquid, as its model admits): a fractionating path's step from
// a liquid its last step left so was refused, "The liquid cannot hold the
// bulk composition", and every step after it. A mixture of BIR-1 and AGV-2
// (0.535 and 0.465) with 0.28 g of CO2, closed at 6 kbar, fractionated from
// 1300 C by 20 C: at 940 C the step leaves 2.1 g of such a liquid.
TEST_F(BasinsAlongAPath, AStepAfterACarbonatedLiquidStarts) {
  const Grams rock = {{"SiO2", 52.893981249799275}, {"TiO2", 0.99785665479657382}, {"Al2O3", 16.972638953835158},
                      {"FeO", 8.5886622590247335},   {"MnO", 0.168018543453054},    {"MgO", 6.1810945128549974},
                      {"CaO", 9.5791460543183167},   {"Na2O", 2.8956545777266993},  {"K2O", 1.4779945741408198},
                      {"P2O5", 0.24495262005037638}, {"CO2", 0.27553482998906986}};
  setRock(rock, 5973.9995344928466, FO2_NONE);
  const std::vector<Step> steps = fractionationPath(1300.0, 20.0, 900.0);
  ASSERT_EQ(steps.size(), 21u);
  for (const Step& s : steps)
    if (s.tc <= 940.0) EXPECT_TRUE(s.outcome.ok()) << s.tc << " C: status " << s.outcome.status;
}

// A success whose choice left a basin untried, or whose trial failed, says
// so in place of "Lowest", names each such basin, and records it; the state
// is the lowest the run reached. The choice's calls are cut to none here:
// the first basin tried fails at its first call, the others stay untried.
TEST_F(LiquidBasins, ASuccessSaysWhatItRestsOn) {
  const int calls = setTheChoiceCalls(0);
  loadAt(kAlkaliBasalt, 1100.0, 1000.0, FO2_NONE);
  const End cut = run();
  setTheChoiceCalls(calls);
  ASSERT_EQ(cut.status, STATUS_RUN_OK) << cut.said;
  EXPECT_EQ(cut.said.find("<> Lowest liquid solid assemblage"), std::string::npos) << cut.said;
  EXPECT_NE(cut.said.find("<> Liquid solid assemblage with 1 liquid achieved, not established as the lowest"),
            std::string::npos)
      << cut.said;
  int untried = 0, failed = 0;
  for (const LiquidBeyondTheLimit& l : state->liquidsBeyondTheLimit) {
    untried += l.trial == BASIN_UNTRIED;
    failed += l.trial == BASIN_FAILED;
  }
  EXPECT_EQ(failed, 1) << cut.said;
  EXPECT_GE(untried, 1) << cut.said;
  EXPECT_NE(cut.said.find("J/mol below the tangent plane (its basin's trial failed), wt%:"), std::string::npos) << cut.said;
  EXPECT_NE(cut.said.find("J/mol below the tangent plane (its basin not tried), wt%:"), std::string::npos) << cut.said;

  loadAt(kAlkaliBasalt, 1100.0, 1000.0, FO2_NONE);
  const End whole = run();
  ASSERT_EQ(whole.status, STATUS_RUN_OK) << whole.said;
  EXPECT_GT(cut.g, whole.g + 100.0) << "the cut run keeps the melt its own minimisation reached";
}

// The basins measured across rocks: thirteen rocks at 1 kbar (the eight
// published ones of the sweeps, the example basalt with its iron as FeO and
// with 2 wt% Fe2O3, the example rhyolite, the andesite and the alkali
// basalt), every 50 C from 700 to 1400 C, closed and on FMQ, from the
// liquid. Every success says what it rests on: "Lowest" only where every
// basin below its plane was tried, "not established" wherever one was not
// or its trial failed, "Stable" only where nothing lies below. The counts
// are printed (the README quotes them). A thinned sweep takes every k-th
// temperature.
TEST_F(LiquidBasins, EverySuccessAcrossTheRocksSaysWhatItRestsOn) {
  using namespace test::rocks;
  const std::pair<const char*, Grams> rocks[] = {
      {"BE-N", kBeN},         {"BHVO-2", kBhvo2},     {"BIR-1", kBir1},     {"MRG-1", kMrg1},
      {"AGV-2", kAgv2},       {"STM-1", kStm1},       {"G-2 wet", wet(kG2, 4.0)}, {"KR4003", kKr4003},
      {"VG-2", test::kMorb},  {"VG-2 Fe2O3", kMorbWithFe2O3}, {"VG-568", test::kRhyolite},
      {"andesite", kAndesite}, {"alkali basalt", kAlkaliBasalt}};
  int runs = 0, stable = 0, lowest = 0, unsettled = 0, beyond = 0;
  std::map<int, int> failures;
  const int stride = test::sweepStride();
  for (const auto& [name, grams] : rocks)
    for (const int buffer : {FO2_NONE, FO2_QFM})
      for (int tc = 700; tc <= 1400; tc += 50 * stride) {
        SCOPED_TRACE(std::string(name) + (buffer == FO2_NONE ? " closed " : " FMQ ") + std::to_string(tc) + " C");
        loadAt(grams, tc, 1000.0, buffer);
        const End e = finish();
        ++runs;
        if (e.status != STATUS_RUN_OK) {
          ++failures[e.status];
          continue;
        }
        bool resolved = state->ownBasinTrial != BASIN_UNTRIED && state->ownBasinTrial != BASIN_FAILED;
        for (const LiquidBeyondTheLimit& l : state->liquidsBeyondTheLimit) resolved = resolved && l.trial == BASIN_TRIED;
        const bool saysStable = e.said.find("<> Stable liquid solid assemblage achieved.") != std::string::npos;
        const bool saysLowest = e.said.find("<> Lowest liquid solid assemblage") != std::string::npos;
        const bool saysUnsettled = e.said.find("achieved, not established as the lowest") != std::string::npos;
        EXPECT_EQ(saysStable, state->liquidsBeyondTheLimit.empty()) << e.said;
        EXPECT_EQ(saysLowest, !state->liquidsBeyondTheLimit.empty() && resolved) << e.said;
        EXPECT_EQ(saysUnsettled, !resolved) << e.said;
        stable += saysStable;
        lowest += saysLowest;
        unsettled += saysUnsettled;
        beyond += !state->liquidsBeyondTheLimit.empty();
      }
  std::printf("%d runs: %d successes (%d stable, %d lowest with liquids of other basins below the plane, each basin "
              "tried, %d not established as the lowest); %d with liquids beyond the limit; failures",
              runs, stable + lowest + unsettled, stable, lowest, unsettled, beyond);
  for (const auto& [status, n] : failures) std::printf(" %d of status %d", n, status);
  std::printf("\n");
}

}  // namespace
}  // namespace orv
