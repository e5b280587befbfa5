// Removal of solids, fluid and liquids, assimilation and batch steps on
// hand-made systems: every removal is checked by the oxide ledger (bulk before
// = bulk after + removed material) and by the physics of what it targets
// (retained fractions, extensive properties, the exchanged oxygen).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "app_state_fixture.h"
#include "engine/fractionation.h"
#include "io/summary_tables.h"

namespace orv::test {
namespace {

// Drives fractionation, melt extraction, assimilation and batch steps on a small system of
// olivine, one pure phase and liquid, and checks what stays, what is recorded as removed and that
// no oxide is lost. A test edits the phases of the shared state, calls syncBulk so that the bulk
// agrees with them, and then runs the operation inside balanced, which compares the bulk and the
// removed record before and after. What is taken out collects in previousTovrinState, while state
// keeps the remaining system. Assimilation reuses the fixture with material to add, and checks the
// gain of the bulk instead.
class Fractionation : public AppStateTest {
 protected:
  // Oxygen taken up from the buffer: O2 held by the phases minus the state's record.
  double oxygenExchanged() const {
    // Starting from minus the record makes the result the O2 in the phases less
    // state->oxygenMoles. It stays constant only if a removal lowers both by the same amount.
    double held = -state->oxygenMoles;
    for (int l = 0; l < state->nLiquids; ++l)
      for (int k = 0; k < nlc; ++k) held += oxygen.o2PerLiquid[k] * state->liquidComp[l][k];
    for (int j = 0; j < npc; ++j) {
      if (solids[j].type != ROW_PHASE) continue;
      for (int inst = 0; inst < state->nSolidInstances[j]; ++inst) {
        // A pure phase holds its moles in its own row j. A solution keeps them in the member rows
        // j+1 to j+na, and its row j is their total, so adding row j as well would count the phase
        // twice.
        if (solids[j].na <= 1) {
          held += oxygen.o2PerSolid[j] * state->solidComp[j][inst];
        } else {
          for (int e = 1; e <= solids[j].na; ++e) held += oxygen.o2PerSolid[j + e] * state->solidComp[j + e][inst];
        }
      }
    }
    return held;
  }

  // Runs `op` and checks the ledger around it.
  void balanced(const std::function<void()>& op) {
    // The bulk is copied by value because op changes it in place. The removed record may not exist
    // before the first removal, in which case its mass counts as 0.
    const std::vector<double> bulk = state->bulkComp;
    const Removed before = removedMaterial(previousTovrinState);
    const double fracMass = previousTovrinState ? previousTovrinState->fracMass : 0.0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    op();
    // Both captures end before the checks, so that failure messages reach the console. Since gtest
    // allows one capture of each stream at a time, op must not start its own.
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    // The operation has to leave a removed record behind even when it takes nothing, as with a
    // share of 0.
    ASSERT_NE(previousTovrinState, nullptr);
    expectBalanced(bulk, before, fracMass);
  }

  // What the last balanced call printed; each call replaces the text of the one before.
  std::string out, err;
};

TEST_F(Fractionation, SolidRemovalFollowsShareAndCoefficients) {
  struct Case {
    const char* name;
    double x;
    double olivineCoeff, apatiteCoeff;
    double apatiteMoles;
    // Expected kept amount of an instance holding z.
    std::function<double(double)> olivineKept, apatiteKept;
  };
  // Taking all of an instance leaves this many moles of it instead of zero, so the phase does not
  // disappear from the state.
  const double res = kRemovalResidual;
  // The kept amount is z * (1 - share * coefficient): share 1 with coefficient 0.25 keeps 0.75 z,
  // and share 0.3 with coefficient 1 keeps 0.7 z. Two cases depart from this: an instance already
  // smaller than the residual is left whole, and a negative share acts as 0.
  const std::vector<Case> cases = {
      {"all by coefficient 1", 1.0, 1.0, 1.0, 0.002, [=](double) { return res; }, [=](double) { return res; }},
      {"instance below the residual stays", 1.0, 1.0, 1.0, 5e-6, [=](double) { return res; }, [](double z) { return z; }},
      {"coefficient 0.25", 1.0, 0.25, 0.25, 0.002, [](double z) { return 0.75 * z; }, [](double z) { return 0.75 * z; }},
      {"share 0.3, apatite coefficient 0", 0.3, 1.0, 0.0, 0.002, [](double z) { return 0.7 * z; },
       [](double z) { return z; }},
      {"share 0", 0.0, 1.0, 1.0, 0.002, [](double z) { return z; }, [](double z) { return z; }},
      {"negative share", -0.5, 1.0, 1.0, 0.002, [](double z) { return z; }, [](double z) { return z; }},
  };
  const int ol = phaseRow("olivine");
  const int fo = memberRow(ol, "forsterite"), fa = memberRow(ol, "fayalite");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is rebuilt by hand for each case, since the removal of the case before has
    // already changed the state.
    TearDown();
    SetUp();
    state->fracSolids = 1;
    (*state->fracCoeffSolid)[ol] = c.olivineCoeff;
    (*state->fracCoeffSolid)[pure] = c.apatiteCoeff;
    state->solidComp[pure][0] = c.apatiteMoles;
    syncBulk();
    const TovrinState before = *state;
    balanced([&] { doBatchFractionation(c.x); });
    for (int inst = 0; inst < 2; ++inst) {
      const double z = before.solidComp[ol][inst];
      // Olivine has two instances with amounts of their own; the rule applies to each separately,
      // not to their sum.
      EXPECT_NEAR(state->solidComp[ol][inst], c.olivineKept(z), 1e-15);
      // The kept instance has the composition it had.
      EXPECT_NEAR(state->solidComp[fo][inst] / state->solidComp[ol][inst], before.solidComp[fo][inst] / z, 1e-12);
      EXPECT_NEAR(state->solidComp[fa][inst] / state->solidComp[ol][inst], before.solidComp[fa][inst] / z, 1e-12);
    }
    EXPECT_NEAR(state->solidComp[pure][0], c.apatiteKept(c.apatiteMoles), 1e-15);
    // The liquid is not touched by solid fractionation.
    EXPECT_EQ(state->liquidComp[0], before.liquidComp[0]);
    // The stored mass must be brought up to date by the removal itself, as nothing here recomputes
    // it afterwards.
    EXPECT_NEAR(state->solidMass, solidGrams(*state), 1e-12);
  }
}

TEST_F(Fractionation, RemovedRecordIsCreatedEmptyAndAccumulates) {
  state->fracSolids = 1;
  state->fracMass = 7.0;  // a current record that already holds removed material
  balanced([] { doBatchFractionation(0.5); });
  // The removed record starts from zero and so holds this step alone, while the current state adds
  // the same grams to the 7.0 it already had.
  const double first = previousTovrinState->fracMass;
  EXPECT_NEAR(first, removedMaterial(previousTovrinState).grams, 1e-12);
  EXPECT_NEAR(state->fracMass, 7.0 + first, 1e-12);
  balanced([] { doBatchFractionation(0.5); });
  // The second call takes half of what the first one left, so the record grows although nothing
  // was reset in between.
  EXPECT_GT(previousTovrinState->fracMass, first);
}

TEST_F(Fractionation, SeveralLiquidsLoseTheirShareAndTheStepRecordSumsThem) {
  state->nLiquids = 2;
  state->liquidComp.resize(2, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
  // The second liquid differs from the first, with 0.01 to 0.04 moles of each component that is
  // not volatile, so a removal that handled only one liquid, or mixed them up, would show in the
  // sums.
  for (int k = 0; k < nlc; ++k) state->liquidComp[1][k] = volatileComponent(k) ? 0.0 : 0.01 * (1 + k % 4);
  syncBulk();
  state->fracLiquids = 1;
  const TovrinState before = *state;
  balanced([] { doBatchFractionation(0.1); });
  for (int k = 0; k < nlc; ++k) {
    EXPECT_NEAR(state->liquidComp[0][k], 0.9 * before.liquidComp[0][k], 1e-15);
    EXPECT_NEAR(state->liquidComp[1][k], 0.9 * before.liquidComp[1][k], 1e-15);
    // One record serves all liquids: it receives a tenth of the first plus a tenth of the second,
    // component by component.
    EXPECT_NEAR(state->fracLiquidComp[k], 0.1 * (before.liquidComp[0][k] + before.liquidComp[1][k]), 1e-15);
  }
  // A liquid whose coefficient is 0 keeps everything; the step record holds this step only.
  (*state->fracCoeffLiquid)[1] = 0.0;
  const TovrinState second = *state;
  balanced([] { doBatchFractionation(0.1); });
  for (int k = 0; k < nlc; ++k) {
    EXPECT_EQ(state->liquidComp[1][k], second.liquidComp[1][k]);
    EXPECT_NEAR(state->fracLiquidComp[k], 0.1 * second.liquidComp[0][k], 1e-15);
    // Unlike the record of the state, the one in previousTovrinState runs over both steps. The
    // first liquid gives 0.1 of its original amount, then 0.1 of the remaining 0.9, together 0.19;
    // the second gives only its first 0.1.
    EXPECT_NEAR(previousTovrinState->fracLiquidComp[k],
                0.1 * (before.liquidComp[0][k] + before.liquidComp[1][k]) + 0.1 * second.liquidComp[0][k], 1e-15);
  }
  EXPECT_NEAR(state->liquidMass, liquidGrams(*state), 1e-12);
}

TEST_F(Fractionation, LiquidRemovedByCoefficientsKeepsTheResidual) {
  state->fracLiquids = 1;
  balanced([] { doBatchFractionation(1.0); });
  // The residual is the total over all components, not an amount left in each of them.
  double n = 0.0;
  for (int k = 0; k < nlc; ++k) n += state->liquidComp[0][k];
  EXPECT_NEAR(n, kRemovalResidual, 1e-18);
  // The residual keeps the liquid mass above zero, so the state still counts as having a liquid
  // after a full removal.
  EXPECT_NE(state->liquidMass, 0.0);
}

TEST_F(Fractionation, WithoutLiquidNothingIsFractionated) {
  // The liquid keeps its slot with every component at zero; having no liquid is judged from the
  // amounts, not from nLiquids.
  for (int k = 0; k < nlc; ++k) state->liquidComp[0][k] = 0.0;
  syncBulk();
  state->fracSolids = 1;
  state->fracLiquids = 1;
  const TovrinState before = *state;
  balanced([] { doBatchFractionation(1.0); });
  EXPECT_NE(out.find("...Cannot do solid fractionation without a liquid phase.\n"), std::string::npos);
  EXPECT_NE(out.find("...Cannot do liquid fractionation without a liquid phase.\n"), std::string::npos);
  EXPECT_EQ(state->solidComp, before.solidComp);
}

TEST_F(Fractionation, ExchangedOxygenIsUnchangedByRemoval) {
  state->fracSolids = 1;
  state->fracLiquids = 1;
  // The second pass goes on from the system the first one reduced. Only the oxygen record is set
  // back to 0, so the comparisons are relative to the values read inside the loop.
  for (int path : {FO2_NONE, FO2_QFM}) {
    SCOPED_TRACE(path);
    state->fo2Path = path;
    state->oxygenMoles = 0.0;
    const double exchanged = oxygenExchanged();
    const double recorded = state->oxygenMoles;
    balanced([] { doBatchFractionation(0.4); });
    // Without a buffer there is no exchange to follow, and the record must not move. With one, the
    // O2 leaving in the removed material is subtracted from the record, which falls below 0 here
    // while the difference formed by oxygenExchanged holds.
    if (path == FO2_NONE) {
      EXPECT_EQ(state->oxygenMoles, recorded);
    } else {
      EXPECT_NEAR(oxygenExchanged(), exchanged, 1e-13);
      EXPECT_LT(state->oxygenMoles, recorded);
    }
  }
}

TEST_F(Fractionation, ReferencesLoseExactlyTheRemovedEnthalpyEntropyAndVolume) {
  // Arbitrary standard states: the check is that H, S and V are extensive.
  const int ol = phaseRow("olivine");
  // The standard states sit in tables shared by every test in the process, so they are saved here
  // and put back at the end.
  std::vector<ThermoData> savedSolids, savedLiquid;
  for (int j = 0; j < npc; ++j) savedSolids.push_back(solids[j].current);
  for (int k = 0; k < nlc; ++k) savedLiquid.push_back(liquid[k].current);
  // Values step from row to row, so that using the wrong member's properties would change the
  // totals.
  for (int e = 0; e <= solids[ol].na; ++e) solids[ol + e].current = {0, -2.0e6 - 1e4 * e, 90.0 + e, 4.4 + 0.1 * e};
  solids[pure].current = {0, -6.7e6, 390.0, 15.8};
  for (int k = 0; k < nlc; ++k) liquid[k].current = {0, -1.0e6 - 1e5 * k, 50.0 + 3 * k, 2.0 + 0.2 * k};

  auto present = [&](TovrinState& s) {
    ThermoData total;
    // The properties are taken from a copy with solid and fluid fractionation switched off, which
    // leaves the state under test as it was.
    TovrinState copy = s;
    copy.fracSolids = copy.fracFluids = 0;
    for (int l = 0; l < copy.nLiquids; ++l) {
      DspProperties d;
      getDspLiquidProperties(&copy, l, &d);
      total.h += d.h;
      total.s += d.s;
      // The volume from the property call is ten times the unit of refVolume, hence the division
      // here and for the solids.
      total.v += d.v / 10.0;
    }
    for (int j = 0; j < npc; ++j) {
      if (solids[j].type != ROW_PHASE) continue;
      for (int inst = 0; inst < copy.nSolidInstances[j]; ++inst) {
        DspProperties d;
        getDspSolidProperties(&copy, j, inst, &d);
        total.h += d.h;
        total.s += d.s;
        total.v += d.v / 10.0;
      }
    }
    return total;
  };

  state->fracSolids = 1;
  state->fracLiquids = 1;
  state->isenthalpic = state->isentropic = state->isochoric = 1;
  state->refEnthalpy = -5.0e6;
  state->refEntropy = 400.0;
  state->refVolume = 30.0;
  const ThermoData before = present(*state);
  balanced([] { doBatchFractionation(0.35); });
  const ThermoData after = present(*state);
  // The reference must fall by just what the remaining phases lost. If it kept its old value, the
  // next constrained step would aim at the enthalpy of a system that still had the removed
  // material. The tolerance is relative because the totals differ widely in size.
  EXPECT_NEAR(-5.0e6 - state->refEnthalpy, before.h - after.h, 1e-9 * std::fabs(before.h));
  EXPECT_NEAR(400.0 - state->refEntropy, before.s - after.s, 1e-9 * std::fabs(before.s));
  EXPECT_NEAR(30.0 - state->refVolume, before.v - after.v, 1e-9 * std::fabs(before.v));

  // A reference still to be taken from the system stays 0.
  state->refEnthalpy = 0.0;
  balanced([] { doBatchFractionation(0.35); });
  EXPECT_EQ(state->refEnthalpy, 0.0);

  for (int j = 0; j < npc; ++j) solids[j].current = savedSolids[j];
  for (int k = 0; k < nlc; ++k) liquid[k].current = savedLiquid[k];
}

TEST_F(Fractionation, VanishingOxideTakesItsSpeciesToTheRemovedMaterial) {
  const int ol = phaseRow("olivine");
  const int ni = memberRow(ol, "ni-olivine");
  int niLiquid = -1, ferric = -1;
  for (int k = 0; k < nlc; ++k) {
    if (liquid[k].oxStoich[oxideIndex("NiO")] != 0.0) niLiquid = k;
    if (std::strcmp(liquid[k].label, "Fe2O3") == 0) ferric = k;
  }
  ASSERT_GE(ni, 0);
  ASSERT_GE(niLiquid, 0);
  ASSERT_GE(ferric, 0);
  // Nickel is left in one olivine instance only. The phase row is raised by the same 1e-3 as the
  // member row, since it has to remain the sum of its members.
  state->liquidComp[0][niLiquid] = 0.0;
  state->liquidComp[0][ferric] = 5e-8;  // Fe2O3 is never removed by this rule
  state->solidComp[ni][0] = 1e-3;
  state->solidComp[ol][0] += 1e-3;
  syncBulk();
  state->fracSolids = 1;
  balanced([] { doBatchFractionation(1.0); });
  // Removing the olivine leaves only a trace of NiO in the residual. The rule then clears the
  // oxide to exactly zero and passes the last nickel species to the removed material, which keeps
  // the ledger closed.
  EXPECT_EQ(state->bulkComp[oxideIndex("NiO")], 0.0);
  EXPECT_EQ(state->solidComp[ni][0], 0.0);
  EXPECT_NE(out.find("  Moles of   NiO in system ("), std::string::npos) << out;
  EXPECT_NE(err.find("    Moles of ni-olivine in olivine solid set to zero.\n"), std::string::npos) << err;
  EXPECT_NE(err.find(std::string("    Moles of ") + liquid[niLiquid].label + " in liquid(s) set to zero.\n"),
            std::string::npos);
  // Only solids are fractionated here, so the tiny ferric amount in the liquid has to come through
  // whole.
  EXPECT_NEAR(state->bulkComp[oxideIndex("Fe2O3")], 5e-8, 1e-20);
}

TEST_F(Fractionation, FluidExtractedByVolumeDownToTheRetainedFraction) {
  // The fluid of these calibrations is a pure phase: its volume is moles times
  // its molar volume, and no solid coefficients exist.
  const int fluid = phaseRow("fluid");
  ASSERT_GE(fluid, 0);
  ASSERT_LE(solids[fluid].na, 1);
  const ThermoData saved = solids[fluid].current;
  solids[fluid].current.v = 2.0;
  setInstances(*state, fluid, 1);
  state->solidComp[fluid][0] = 0.5;
  syncBulk();
  state->fracCoeffSolid.reset();
  state->fracFluids = 1;
  state->minPhiFluid = 0.01;
  // The fluid starts with 0.5 * 2.0 = 1.0 of 40.0, a share of 0.025. To reach 0.01, r must satisfy
  // (1 - r) / (40 - r) = 0.01, so about 0.606 of volume leaves and 0.394 stays.
  state->systemProps.v = 40.0;
  const TovrinState before = *state;
  balanced([] { extractMelt(); });
  const double vFluid = state->solidComp[fluid][0] * 2.0;
  const double vRemoved = (0.5 - state->solidComp[fluid][0]) * 2.0;
  // The removed volume also leaves the system, so the share is taken of the reduced total and not
  // of 40.
  EXPECT_NEAR(vFluid / (40.0 - vRemoved), 0.01, 1e-12);
  EXPECT_EQ(state->solidComp[phaseRow("olivine")], before.solidComp[phaseRow("olivine")]);
  // fractionateSolids leaves a fluid that is extracted by volume alone.
  balanced([] { fractionateSolids(); });
  EXPECT_NEAR(state->solidComp[fluid][0] * 2.0 / (40.0 - vRemoved), 0.01, 1e-12);
  solids[fluid].current = saved;
}

TEST_F(Fractionation, LiquidExtractedDownToTheRetainedFraction) {
  state->fracLiquids = 1;
  const double n0 = liquidGrams(*state);

  // By volume: a liquid fraction of 0.10 is brought down to 0.02.
  state->minPhiLiquid = 0.02;
  state->liquidProps.v = 10.0;
  state->systemProps.v = 100.0;
  balanced([] { extractMelt(); });
  const double f = 1.0 - liquidGrams(*state) / n0;
  // The solids' volume of 90 stays, so the liquid may keep 90 * 0.02 / 0.98 = 1.837 of its 10: f
  // is about 0.816. The next line checks the same from the shares.
  EXPECT_NEAR(f, 1.0 - 0.90 * (0.02 / 0.10) / 0.98, 1e-12);
  EXPECT_NEAR(10.0 * (1.0 - f) / (100.0 - 10.0 * f), 0.02, 1e-12);

  // Below the retained fraction nothing goes.
  state->liquidProps.v = 1.0;
  const double n1 = liquidGrams(*state);
  balanced([] { extractMelt(); });
  // Exact equality: below the threshold no component may be rescaled at all.
  EXPECT_EQ(liquidGrams(*state), n1);

  // By mass.
  state->minPhiLiquid = 0.0;
  // The volume threshold is set to 0 so that the mass threshold minF decides instead.
  state->minF = 0.05;
  state->liquidMass = liquidGrams(*state);
  state->solidMass = solidGrams(*state);
  // Guards the test: if the liquid share were already under 0.05, nothing would be removed and the
  // last check would say nothing about extraction.
  ASSERT_GT(state->liquidMass / (state->liquidMass + state->solidMass), 0.05);
  balanced([] { extractMelt(); });
  EXPECT_NEAR(liquidGrams(*state) / (liquidGrams(*state) + solidGrams(*state)), 0.05, 1e-12);
}

TEST_F(Fractionation, SolidsFractionatedDownToTheKeptFraction) {
  state->fracSolids = 1;
  state->maxF = 0.6;  // keep 40 per cent solid
  // Liquid scaled to a solid fraction of 0.3: nothing goes.
  auto scaleLiquidTo = [&](double solidShare) {
    // Solves solid / (solid + liquid) = share for the liquid: a share of 0.3 needs 7/3 of the
    // solid mass, and 0.7 needs 3/7.
    const double target = solidGrams(*state) * (1.0 - solidShare) / solidShare;
    const double factor = target / liquidGrams(*state);
    for (double& m : state->liquidComp[0]) m *= factor;
    syncBulk();
  };
  scaleLiquidTo(0.3);
  const DoubleRows before = state->solidComp;
  balanced([] { fractionateSolids(); });
  EXPECT_EQ(state->solidComp, before);

  scaleLiquidTo(0.7);
  balanced([] { fractionateSolids(); });
  // With liquid at 3/7 of the solids, a solid share of 0.4 leaves 0.4 / 0.6 * 3/7 = 2/7 of the
  // original solid mass.
  EXPECT_NEAR(solidGrams(*state) / (solidGrams(*state) + liquidGrams(*state)), 0.4, 1e-12);
}

class Assimilation : public Fractionation {
 protected:
  void SetUp() override {
    Fractionation::SetUp();
    const int ol = phaseRow("olivine");
    // One list holds both kinds of material: a solid is stored at its table row and liquid
    // component k at npc + k.
    const std::size_t slots = static_cast<std::size_t>(npc + nlc);
    state->assimilantOn = 1;
    state->assimilantMass = 100.0;
    state->assimilantLiqComp.assign(slots, {});
    state->nAssimilantLiqComp.assign(slots, 0);
    auto put = [&](int slot, double moles) {
      state->assimilantLiqComp[slot] = {moles};
      state->nAssimilantLiqComp[slot] = 1;
    };
    // The phase slot carries the total, 0.1 = 0.08 + 0.02, beside its members. The ledger below
    // adds the members only, so the olivine is not counted twice.
    put(ol, 0.1);
    put(memberRow(ol, "forsterite"), 0.08);
    put(memberRow(ol, "fayalite"), 0.02);
    put(pure, 0.001);
    put(npc + 0, 0.2);
    put(npc + 2, 0.05);
    // The oxides the assimilant brings, for the ledger.
    added.assign(static_cast<std::size_t>(nc), 0.0);
    for (int i = 0; i < nc; ++i) {
      added[i] += 0.08 * solids[memberRow(ol, "forsterite")].oxStoich[i] +
                  0.02 * solids[memberRow(ol, "fayalite")].oxStoich[i] + 0.001 * solids[pure].oxStoich[i] +
                  0.2 * liquid[0].oxStoich[i] + 0.05 * liquid[2].oxStoich[i];
    }
  }

  // Calls the assimilation `calls` times and checks the bulk gained `share` of the assimilant.
  void expectAdded(int calls, double share) {
    const std::vector<double> bulk = state->bulkComp;
    for (int c = 0; c < calls; ++c) doBatchAssimilation();
    // The tolerance scales with the sum over all oxides, so that one which is absent from both
    // rock and assimilant still gets a usable limit.
    double scale = 0.0;
    for (int i = 0; i < nc; ++i) scale += std::fabs(bulk[i]) + std::fabs(added[i]);
    // A second check beside the gain: the material has to arrive in the phases too, not only in
    // the bulk figures.
    const std::vector<double> held = phaseOxides(*state);
    for (int i = 0; i < nc; ++i) {
      EXPECT_NEAR(state->bulkComp[i] - bulk[i], share * added[i], 1e-12 * scale) << bulkSystem[i].label;
      EXPECT_NEAR(held[i], state->bulkComp[i], 1e-12 * scale) << bulkSystem[i].label;
    }
    EXPECT_NEAR(state->liquidMass, liquidGrams(*state), 1e-12);
  }

  std::vector<double> added;
};

TEST_F(Assimilation, IncrementsAddTheirShareAndStopWhenUsedUp) {
  struct Case {
    int increments;
    std::vector<double> shares;  // cumulative share after each call
  };
  // Calls past the last increment add nothing, and 0 increments act as one: the first call brings
  // everything.
  for (const Case& c : std::vector<Case>{{4, {0.25, 0.5, 0.75, 1.0, 1.0}},
                                          {3, {1.0 / 3, 2.0 / 3, 1.0, 1.0}},
                                          {0, {1.0, 1.0, 1.0}}}) {
    SCOPED_TRACE(c.increments);
    TearDown();
    SetUp();
    state->assimilantSteps = c.increments;
    const std::vector<double> bulk0 = state->bulkComp;
    double done = 0.0;
    for (double share : c.shares) {
      // The shares in the table are cumulative, so each call is checked against the difference:
      // with 3 increments the second one adds 2/3 - 1/3.
      expectAdded(1, share - done);
      done = share;
    }
    EXPECT_NEAR(state->assimilatedMass, 100.0, 1e-12);
    EXPECT_EQ(state->assimilantStepsDone, std::max(1, c.increments));
  }
}

TEST_F(Assimilation, WithoutLiquidSolidsBecomeFirstInstancesAndTheLiquidPartTheFirstLiquid) {
  const int ol = phaseRow("olivine");
  for (int k = 0; k < nlc; ++k) state->liquidComp[0][k] = 0.0;
  setInstances(*state, ol, 0);
  setInstances(*state, pure, 0);
  syncBulk();
  ASSERT_EQ(state->liquidMass, 0.0);
  state->assimilantSteps = 2;
  // Half of the assimilant arrives, as one of two increments. Olivine has no instance to join, so
  // 0.05 moles open a new one, with 0.04 of forsterite in it.
  expectAdded(1, 0.5);
  EXPECT_EQ(state->nSolidInstances[ol], 1);
  EXPECT_NEAR(state->solidComp[ol][0], 0.05, 1e-15);
  EXPECT_NEAR(state->solidComp[memberRow(ol, "forsterite")][0], 0.04, 1e-15);
  EXPECT_NEAR(state->solidComp[pure][0], 0.0005, 1e-15);
  EXPECT_NEAR(state->liquidMass, 0.5 * (0.2 * componentMw(0) + 0.05 * componentMw(2)), 1e-12);
}

TEST_F(Assimilation, OffOrUsedUpChangesNothing) {
  state->assimilantSteps = 1;
  state->assimilantOn = 0;
  expectAdded(1, 0.0);
  state->assimilantOn = 1;
  // The assimilant counts as used up once assimilatedMass reaches its full mass of 100, even
  // though it is switched on and no increment has been counted.
  state->assimilatedMass = 100.0;
  expectAdded(1, 0.0);
}

TEST_F(Fractionation, BatchStateChangeStepsTowardTheStopValues) {
  struct Case {
    const char* name;
    double tStart, tStop, tInc, pStart, pStop, pInc;
    double dT, dP;
    int result;
  };
  // The direction comes from comparing start and stop, so the sign of an increment does not
  // matter, and temperature and pressure move independently. The result is 1 if either moved; at
  // the stop, or with zero increments, it is 0.
  const std::vector<Case> cases = {
      {"cooling", 1200, 800, 10, 1000, 1000, 100, -10, 0, 1},
      {"cooling with a negative increment", 1200, 800, -10, 1000, 1000, 100, -10, 0, 1},
      {"heating", 800, 1200, 10, 1000, 1000, 100, 10, 0, 1},
      {"decompression", 1200, 1200, 10, 2000, 1000, 100, 0, -100, 1},
      {"both", 1200, 800, 10, 1000, 2000, 100, -10, 100, 1},
      {"at the stop", 1200, 1200, 10, 1000, 1000, 100, 0, 0, 0},
      {"zero increments", 1200, 800, 0, 2000, 1000, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state->tStart = c.tStart;
    state->tStop = c.tStop;
    state->tInc = c.tInc;
    // T is in kelvin while tStart is in Celsius; a step has to move both by the same amount, as it
    // does for P and pStart.
    state->T = c.tStart + 273.15;
    state->pStart = c.pStart;
    state->pStop = c.pStop;
    state->pInc = c.pInc;
    state->P = c.pStart;
    EXPECT_EQ(doBatchStateChange(), c.result);
    EXPECT_NEAR(state->T, c.tStart + 273.15 + c.dT, 1e-9);
    EXPECT_NEAR(state->tStart, c.tStart + c.dT, 1e-9);
    EXPECT_NEAR(state->P, c.pStart + c.dP, 1e-9);
    EXPECT_NEAR(state->pStart, c.pStart + c.dP, 1e-9);
  }
}

}  // namespace
}  // namespace orv::test
