#include "engine/run_snapshot.h"

#include <vector>

#include "core/state.h"
#include "engine/removed_material.h"

namespace orv {

namespace {

// The lists a removal adds to, in a state or in the record. A copy of a state
// keeps them only under the fractionation switches, so they are kept apart.
struct RemovalLists {
  DoubleRows fracSolidComp;
  std::vector<int> nFracInstances;
  std::vector<double> fracLiquidComp;
  double fracMass = 0.0;
};

RemovalLists listsOf(const TovrinState& s) { return {s.fracSolidComp, s.nFracInstances, s.fracLiquidComp, s.fracMass}; }

void putLists(TovrinState& s, const RemovalLists& l) {
  s.fracSolidComp = l.fracSolidComp;
  s.nFracInstances = l.nFracInstances;
  s.fracLiquidComp = l.fracLiquidComp;
  s.fracMass = l.fracMass;
}

struct RunSnapshot {
  bool open = false;  // from the start of a run to its end
  // The system the run works on, and its copy as the run found it (the
  // copy's storage kept for the process).
  const TovrinState* system = nullptr;
  TovrinState* before = nullptr;
  RemovalLists listsBefore;
  // The record of removed material: whether there was one, and its lists
  // before the run first changed them.
  bool recordExisted = false;
  bool recordKept = false;
  RemovalLists recordBefore;
} snapshot;

}  // namespace

void openRunSnapshot() {
  snapshot.open = true;
  snapshot.system = tovrinState;
  snapshot.before = copyTovrinStateStructure(tovrinState, snapshot.before);
  snapshot.listsBefore = listsOf(*tovrinState);
  snapshot.recordExisted = previousTovrinState != nullptr;
  snapshot.recordKept = false;
  startRemovalTally();
}

void keepTheRecordAsTheRunFoundIt() {
  if (!snapshot.open || snapshot.recordKept) return;
  snapshot.recordKept = true;
  if (previousTovrinState != nullptr) snapshot.recordBefore = listsOf(*previousTovrinState);
}

const TovrinState* theSystemAsTheRunFoundIt() {
  if (!snapshot.open || snapshot.recordKept || tovrinState != snapshot.system) return nullptr;
  return snapshot.before;
}

RunEnd closeRunSnapshot(bool succeeded) {
  RunEnd end;
  if (!snapshot.open) return end;
  snapshot.open = false;
  if (succeeded) return end;
  // A record the run made (at a removal, or for the report of a success it
  // was then stopped after) goes; one it changed gets its lists back.
  if (!snapshot.recordExisted) {
    destroyTovrinStateStructure(previousTovrinState);
    previousTovrinState = nullptr;
  } else if (snapshot.recordKept && previousTovrinState != nullptr) {
    putLists(*previousTovrinState, snapshot.recordBefore);
  }
  end.removalsUndone = snapshot.recordKept;
  if (tovrinState == nullptr || tovrinState != snapshot.system) return end;
  copyTovrinStateStructure(snapshot.before, tovrinState);
  putLists(*tovrinState, snapshot.listsBefore);
  end.restored = true;
  return end;
}

}  // namespace orv
