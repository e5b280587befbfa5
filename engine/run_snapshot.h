// What a run of the engine may change, as the run found it: the system it
// works on (every field, its own lists of removed material included: the
// buffer in force, a buffer released or set aside, the switches of a staged
// sequence, the bulk a removal lowered) and the process-wide record of
// removed material (`previousTovrinState`). Taken as a run starts and closed
// on every end of it. A run that succeeds keeps what it did. A run that ends
// any other way, with any failure status or abandoned by its caller (its call
// budget spent, a library call interrupted), leaves the system and the
// record as it found them, whatever the caller does next: nothing of it
// carries on to the next run, and a caller that puts back an earlier state
// finds no removal in the record that its system no longer lacks.
#pragma once

namespace orv {

struct TovrinState;

// The run under way starts: the current system and the record of removed
// material are kept as they are (the record's lists at the run's first
// change of them), and the run's tally of removed oxides starts from zero.
void openRunSnapshot();

// Called before the run under way first changes the record of removed
// material (a no-op outside a run and after the first call).
void keepTheRecordAsTheRunFoundIt();

// The system as the run under way found it, where it can stand for the
// system again (it is the run's system, and nothing was removed from it
// since); else null.
const TovrinState* theSystemAsTheRunFoundIt();

// How closeRunSnapshot left things.
struct RunEnd {
  bool restored = false;      // the system is back as the run found it
  bool removalsUndone = false;  // material the run recorded as removed is back
};

// The run ends: after a success its changes stand; otherwise the record of
// removed material and, while `tovrinState` is still the run's system (a
// library node may have been forgotten since), the system are put back.
// Nothing is done when no run is open.
RunEnd closeRunSnapshot(bool succeeded);

}  // namespace orv
