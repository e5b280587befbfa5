// The state record: defaults, the two copies (what each carries and the
// settings the destination keeps), destruction and the path history.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"

namespace orv {
namespace {

// Exercises the life of a state record: allocation, defaults, copying, resizing in a path history
// and destruction. Records made by the allocating functions are held in a StatePtr, which returns
// them through destroyTovrinStateStructure, while history records belong to their vector. Both
// copy functions are used, and their arguments run in opposite order: copyStateInfo takes the
// destination first, copyTovrinStateStructure the source first, with a null destination asking for
// a new record. The helpers fill records with distinct numbers, so a value copied to the wrong
// place, or left over from the destination, shows up.
struct StateDeleter {
  void operator()(TovrinState* s) const { destroyTovrinStateStructure(s); }
};
using StatePtr = std::unique_ptr<TovrinState, StateDeleter>;

class State : public ::testing::Test {
 protected:
  // The mode has to be set before any record is made, since the arrays take their lengths from
  // npc, nc and nlc.
  static void SetUpTestSuite() { ASSERT_EQ(setCalculationMode(CALC_MODE_ZARVO), 1); }
};

// Gives the index used by solidsAllowed, which counts phase rows only, unlike the table row used
// by solidComp. A phase with six end members fills seven table rows but advances this count by
// one.
int phaseOrdinal(const char* label) {
  int k = 0;
  for (int j = 0; j < npc; ++j) {
    if (solids[j].type != ROW_PHASE) continue;
    if (std::strcmp(solids[j].label, label) == 0) return k;
    ++k;
  }
  return -1;
}

// Returns the table row of the first match. For a solution phase that is the phase row, and its
// end members follow at row + 1 to row + na.
int row(const char* label) {
  for (int j = 0; j < npc; ++j)
    if (std::strcmp(solids[j].label, label) == 0) return j;
  return -1;
}

// Gives the olivine phase `n` instances with distinct amounts.
void setOlivineInstances(TovrinState* s, int n, double base) {
  const int olv = row("olivine");
  // The instance count is set on the phase row alone, while the amounts below need n entries on
  // that row and on each end-member row.
  s->nSolidInstances[olv] = n;
  for (int k = 0; k <= solids[olv].na; ++k) {
    s->solidComp[olv + k].assign(n, 0.0);
    s->solidStep[olv + k].assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
      // Values are distinct for up to ten instances: base 1, k = 2 and i = 1 give 22. The steps
      // are the negated amounts, so swapping the two arrays would be caught.
      s->solidComp[olv + k][i] = base + 10 * k + i;
      s->solidStep[olv + k][i] = -(base + 10 * k + i);
    }
  }
}

// The count and the outer length of both arrays must agree, with nlc entries per liquid. With base
// 1, the third component of the second liquid holds 1 + 100 + 2 = 103.
void setLiquids(TovrinState* s, int n, double base) {
  s->nLiquids = n;
  s->liquidComp.assign(n, std::vector<double>(nlc, 0.0));
  s->liquidStep.assign(n, std::vector<double>(nlc, 0.0));
  for (int l = 0; l < n; ++l)
    for (int c = 0; c < nlc; ++c) {
      s->liquidComp[l][c] = base + 100 * l + c;
      s->liquidStep[l][c] = -(base + 100 * l + c);
    }
}

TEST_F(State, BareRecordHasItsArraysAndNothingElse) {
  // This allocation sizes the arrays but applies no defaults: maxF is 0 and output is off here,
  // whereas createTovrinState gives 1.0 and text output.
  StatePtr s(allocTovrinStatePointer());
  EXPECT_EQ(s->nLiquids, 1);
  EXPECT_EQ(s->bulkComp, std::vector<double>(nc, 0.0));
  EXPECT_EQ(s->liquidComp.size(), 1u);
  EXPECT_EQ(s->liquidComp[0].size(), static_cast<std::size_t>(nlc));
  ASSERT_EQ(s->solidComp.size(), static_cast<std::size_t>(npc));
  // Even a row without instances keeps one zero entry, so index 0 exists on every solid row.
  for (const auto& r : s->solidComp) EXPECT_EQ(r, std::vector<double>(1, 0.0));
  EXPECT_EQ(s->solidsAllowed, std::vector<int>(npc, 0));
  EXPECT_TRUE(s->fracSolidComp.empty() && s->nFracInstances.empty() && s->fracLiquidComp.empty());
  EXPECT_EQ(s->outputMode, OUTPUT_NONE);
  EXPECT_EQ(s->maxF, 0.0);
  EXPECT_EQ(s->fracCoeffSolid, nullptr);
}

TEST_F(State, DefaultsAllowEachIncludedPhaseItsEndMembers) {
  StatePtr s(createTovrinState());
  // The entry is the number of end members allowed, not a flag: 6 for olivine, 1 for a pure phase
  // such as quartz, 0 for a phase left out by default.
  EXPECT_EQ(s->solidsAllowed[phaseOrdinal("olivine")], 6);
  EXPECT_EQ(s->solidsAllowed[phaseOrdinal("orthopyroxene")], 7);
  EXPECT_EQ(s->solidsAllowed[phaseOrdinal("clinopyroxene")], 7);
  EXPECT_EQ(s->solidsAllowed[phaseOrdinal("fayalite")], 0);
  EXPECT_EQ(s->solidsAllowed[phaseOrdinal("aegirine")], 0);
  EXPECT_EQ(s->solidsAllowed[phaseOrdinal("alkali-feldspar")], 3);
  EXPECT_EQ(s->solidsAllowed[phaseOrdinal("aenigmatite")], 0);
  EXPECT_EQ(s->solidsAllowed[phaseOrdinal("plagioclase")], 3);
  EXPECT_EQ(s->solidsAllowed[phaseOrdinal("quartz")], 1);
  EXPECT_EQ(s->liquidsAllowed, 1);
  EXPECT_EQ(s->nLiquids, 1);
  EXPECT_EQ(s->maxF, 1.0);
  EXPECT_EQ(s->fracCoeff, 1.0);
  EXPECT_EQ(s->fo2Path, FO2_NONE);
  EXPECT_EQ(s->outputMode, OUTPUT_TXT);
  EXPECT_EQ(s->T, 0.0);
}

TEST_F(State, CopyIntoExistingCarriesLiquidsOfEitherCount) {
  struct Case {
    int srcLiquids, dstLiquids;
  };
  // Equal counts, a destination that must shrink from three liquids to one, and one that must grow
  // from one to three.
  for (const Case c : {Case{2, 2}, Case{1, 3}, Case{3, 1}}) {
    StatePtr src(createTovrinState()), dst(createTovrinState());
    setLiquids(src.get(), c.srcLiquids, 1.0);
    // The high base keeps the destination's old amounts apart from the source's, so leftovers
    // cannot pass as copied values.
    setLiquids(dst.get(), c.dstLiquids, 5000.0);
    EXPECT_EQ(copyStateInfo(dst.get(), src.get()), dst.get());
    EXPECT_EQ(dst->nLiquids, c.srcLiquids);
    EXPECT_EQ(dst->liquidComp, src->liquidComp);
    EXPECT_EQ(dst->liquidStep, src->liquidStep);
  }
}

TEST_F(State, CopyIntoExistingResizesAndCopiesSolidInstances) {
  StatePtr src(createTovrinState()), dst(createTovrinState());
  setOlivineInstances(src.get(), 2, 1.0);
  setOlivineInstances(dst.get(), 1, 500.0);
  copyTovrinStateStructure(src.get(), dst.get());
  const int olv = row("olivine");
  EXPECT_EQ(dst->nSolidInstances[olv], 2);
  // Index 0 is the olivine phase row and 1 to 6 are its end members; all seven rows must be
  // resized together.
  for (int k = 0; k <= 6; ++k) {
    EXPECT_EQ(dst->solidComp[olv + k], src->solidComp[olv + k]) << k;
    EXPECT_EQ(dst->solidStep[olv + k], src->solidStep[olv + k]) << k;
  }
}

// The record a copy lands in may have just run: nothing of that run stays.
// Its olivine (two instances) and a stray amount on the quartz row, which the
// engine would take for phases present, go; so do its saturation results.
TEST_F(State, CopyIntoAUsedRecordHoldsWhatACopyIntoNothingHolds) {
  StatePtr src(createTovrinState()), dst(createTovrinState());
  setLiquids(src.get(), 1, 1.0);
  src->solidAffinity.assign(npc, 7.0);
  src->liquidAffinity.assign(nlc, 3.0);
  setOlivineInstances(dst.get(), 2, 500.0);
  // This amount has no instance count behind it, so a copy that cleared only the rows with counted
  // instances would leave it in place.
  dst->solidComp[row("quartz")][0] = 4.0;
  dst->solidAffinity.assign(npc, -1.0);
  dst->liquidAffinity.assign(nlc, -2.0);
  copyStateInfo(dst.get(), src.get());
  // A copy into nothing has no past to carry over and so serves as the reference for the used
  // record.
  StatePtr fresh(copyTovrinStateStructure(src.get(), nullptr));
  EXPECT_EQ(dst->nSolidInstances, src->nSolidInstances);
  EXPECT_EQ(dst->solidComp, fresh->solidComp);
  EXPECT_EQ(dst->solidStep, fresh->solidStep);
  // The source has no solids, so each row must be back to a single zero, including the olivine
  // rows that held two entries.
  for (int j = 0; j < npc; ++j) EXPECT_EQ(dst->solidComp[j], std::vector<double>(1, 0.0)) << solids[j].label;
  EXPECT_EQ(dst->solidAffinity, src->solidAffinity);
  EXPECT_EQ(dst->liquidAffinity, src->liquidAffinity);
  EXPECT_EQ(fresh->solidAffinity, src->solidAffinity);
}

TEST_F(State, CopyIntoExistingKeepsTheDestinationsOwnSettings) {
  StatePtr src(createTovrinState()), dst(createTovrinState());
  src->T = 1473.15;
  src->P = 1000.0;
  src->fo2Path = FO2_NNO;
  src->outputMode = OUTPUT_BOTH;
  src->maxF = 0.3;
  src->fracCoeff = 0.4;
  // Of the values set on the source, maxF, fracCoeff, initialMass and minF must not cross over,
  // whereas temperature, pressure, the fO2 path and the output mode must.
  src->initialMass = 99.0;
  src->minF = 0.1;
  dst->initialMass = 12.0;
  dst->fracCoeffSolid = std::make_shared<std::vector<double>>(npc, 0.5);
  copyStateInfo(dst.get(), src.get());
  EXPECT_EQ(dst->T, 1473.15);
  EXPECT_EQ(dst->P, 1000.0);
  EXPECT_EQ(dst->fo2Path, FO2_NNO);
  EXPECT_EQ(dst->outputMode, OUTPUT_BOTH);
  // 1.0 is the default the destination was created with, not the source's 0.3.
  EXPECT_EQ(dst->maxF, 1.0);
  EXPECT_EQ(dst->fracCoeff, 1.0);
  EXPECT_EQ(dst->initialMass, 12.0);
  EXPECT_EQ(dst->minF, 0.0);
  // The source has no coefficient array, and that null must not replace the destination's own.
  ASSERT_NE(dst->fracCoeffSolid, nullptr);
  EXPECT_EQ((*dst->fracCoeffSolid)[0], 0.5);
}

TEST_F(State, RemovedMaterialFollowsTheSwitches) {
  StatePtr src(createTovrinState());
  const int olv = row("olivine");
  src->fracSolids = 1;
  src->fracLiquids = 1;
  // Every solid row gets an entry, empty where nothing was removed; only the olivine rows are
  // filled, with two instances each.
  src->fracSolidComp.assign(npc, {});
  src->nFracInstances.assign(npc, 0);
  src->nFracInstances[olv] = 2;
  for (int k = 0; k <= 6; ++k) src->fracSolidComp[olv + k] = {1.0 + k, 2.0 + k};
  src->fracLiquidComp.assign(nlc, 3.0);

  // Into an existing record: carried while the switches are on.
  StatePtr dst(createTovrinState());
  copyStateInfo(dst.get(), src.get());
  EXPECT_EQ(dst->nFracInstances, src->nFracInstances);
  for (int k = 0; k <= 6; ++k) EXPECT_EQ(dst->fracSolidComp[olv + k], src->fracSolidComp[olv + k]);
  EXPECT_EQ(dst->fracLiquidComp, src->fracLiquidComp);

  // Switches off: the copy drops what the destination held.
  src->fracSolids = 0;
  // Only the switches change; the source's arrays stay full, so the empty result below shows that
  // the switches decide and not the contents.
  src->fracLiquids = 0;
  copyStateInfo(dst.get(), src.get());
  EXPECT_TRUE(dst->fracSolidComp.empty() && dst->nFracInstances.empty() && dst->fracLiquidComp.empty());

  // Into nothing: no removal arrays although the source still holds them.
  StatePtr fresh(copyTovrinStateStructure(src.get(), nullptr));
  EXPECT_TRUE(fresh->fracSolidComp.empty() && fresh->nFracInstances.empty() && fresh->fracLiquidComp.empty());
}

TEST_F(State, CopyIntoNothingCarriesEveryScalarAndSharesTheCoefficients) {
  StatePtr src(createTovrinState());
  setLiquids(src.get(), 2, 1.0);
  setOlivineInstances(src.get(), 3, 1.0);
  src->initialMass = 42.0;
  src->maxF = 0.7;
  src->ptPathFile = "path.txt";
  src->fracCoeffLiquid = std::make_shared<std::vector<double>>(nlc, 0.25);
  src->assimilantOn = 1;
  // Both lists start with the npc solid rows; the first continues with nc further slots and the
  // second with nlc. Slot npc is therefore the first one past the solids.
  src->assimilantComp.assign(npc + nc, {});
  src->nAssimilantComp.assign(npc + nc, 0);
  src->assimilantLiqComp.assign(npc + nlc, {});
  src->nAssimilantLiqComp.assign(npc + nlc, 0);
  src->nAssimilantComp[npc + 0] = 1;
  src->assimilantComp[npc + 0] = {55.0};

  StatePtr copy(copyTovrinStateStructure(src.get(), nullptr));
  EXPECT_EQ(copy->initialMass, 42.0);
  EXPECT_EQ(copy->maxF, 0.7);
  EXPECT_EQ(copy->ptPathFile, "path.txt");
  EXPECT_EQ(copy->liquidComp, src->liquidComp);
  EXPECT_EQ(copy->nSolidInstances, src->nSolidInstances);
  const int olv = row("olivine");
  for (int k = 0; k <= 6; ++k) EXPECT_EQ(copy->solidComp[olv + k], src->solidComp[olv + k]);
  // Quartz has no instances in the source, yet the new record still needs its single zero entry.
  EXPECT_EQ(copy->solidComp[row("quartz")], std::vector<double>(1, 0.0));
  EXPECT_EQ(copy->assimilantComp[npc + 0], std::vector<double>{55.0});
  EXPECT_TRUE(copy->assimilantComp[0].empty());
  // The coefficient arrays are one setting: editing through the copy is seen by the source.
  ASSERT_EQ(copy->fracCoeffLiquid, src->fracCoeffLiquid);
  (*copy->fracCoeffLiquid)[0] = 0.9;
  EXPECT_EQ((*src->fracCoeffLiquid)[0], 0.9);
  // Destroying the source first leaves the copy's shared arrays valid.
  src.reset();
  // The shared pointer keeps the array alive after the source is gone. Entry 1 is read because
  // entry 0 was changed to 0.9 above.
  EXPECT_EQ((*copy->fracCoeffLiquid)[1], 0.25);
}

TEST_F(State, PathHistoryGrowsBareAndShrinks) {
  std::vector<TovrinState> history;
  StatePtr filled(createTovrinState());
  setLiquids(filled.get(), 2, 3.0);
  // The two numbers are the old and the new count. The result points at the vector's own storage,
  // so a pointer from an earlier call must not be relied on once the history grows.
  TovrinState* first = reAllocTovrinStatePointer(history, 0, 3);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(first, history.data());
  for (const TovrinState& s : history) {
    EXPECT_EQ(s.nLiquids, 1);
    EXPECT_EQ(s.solidComp.size(), static_cast<std::size_t>(npc));
    EXPECT_EQ(s.bulkComp.size(), static_cast<std::size_t>(nc));
  }
  // Every record is filled, so the one that survives the shrink can be checked for its contents as
  // well as its presence.
  for (TovrinState& s : history) copyStateInfo(&s, filled.get());
  reAllocTovrinStatePointer(history, 3, 1);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].liquidComp, filled->liquidComp);
  // An unchanged count still returns the start of the history.
  EXPECT_EQ(reAllocTovrinStatePointer(history, 1, 1), history.data());
}

TEST_F(State, ConstraintsRecordIsSizedFromTheTables) {
  std::unique_ptr<Constraints, void (*)(Constraints*)> c(allocConstraintsPointer(), destroyConstraintsStructure);
  EXPECT_EQ(c->multipliers.size(), static_cast<std::size_t>(2 * nc + 4));
  EXPECT_EQ(c->o2Multipliers.size(), static_cast<std::size_t>(nc + 1));
  EXPECT_EQ(c->liquidDelta.size(), static_cast<std::size_t>(nlc));
  // An end-member row is as wide as its phase's row, so forsterite has six entries like olivine; a
  // pure phase has one.
  EXPECT_EQ(c->solidDelta[row("olivine")].size(), 6u);
  EXPECT_EQ(c->solidDelta[row("forsterite")].size(), 6u);
  EXPECT_EQ(c->solidDelta[row("quartz")].size(), 1u);
}

}  // namespace
}  // namespace orv
