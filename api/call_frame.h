// The frame every exported function runs in: the signal guard and failure
// flag of the C-callable forms, the refusal of bad arguments with a message,
// and the two ways text slots go back to the host.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/subsolidus_oxygen.h"

namespace orv::api {

// A call that cannot be done as asked (a bad argument, a phase without a
// model, a table that cannot be set up). The message completes
// "<function>: " on standard error.
struct BadCall {
  std::string message;
};
[[noreturn]] void refuse(std::string message);
// A result refused because a number of it is not finite (requireFinite).
struct NotFinite : BadCall {};

// A signal (or a fault the model reports instead of aborting) that ends the
// guarded call in progress.
struct Interrupted {
  int signalNumber;
};

// Ends the guarded call in progress when a signal has come since it began;
// does nothing outside one. Called between the steps of long work and before
// any output reaches the host.
void checkpoint();

// "<function>: <message>" on standard error.
void report(const char* function, const std::string& message);

// Installs the guard for the life of the object: the handler of SIGABRT,
// SIGFPE, SIGILL and SIGTERM, and fault reports of the model (nrerror and the
// linear-algebra library) that end the call by exception instead of the
// process. The destructor puts back the host's dispositions and handlers.
// One guarded call at a time: a second one is not entered.
class GuardFrame {
 public:
  explicit GuardFrame(const char* function);
  ~GuardFrame();
  GuardFrame(const GuardFrame&) = delete;
  GuardFrame& operator=(const GuardFrame&) = delete;
  bool entered() const { return entered_; }

 private:
  OxygenFailuresSaidOnce notices_;  // each reason for no fO2 said once per call
  bool entered_ = false;
};

// Writes the guard's line for a caught signal ("Caught SIGTERM: ...").
void reportCaught(int signalNumber);
// Why the call failed, from within a catch block: a refusal's message, or
// what else went wrong.
std::string failureReason();
// Says failureReason() on standard error.
void reportFailure(const char* function);

enum class Outcome { Succeeded, Failed, Refused, Interrupted };

// Runs `work` (returning true on success) as a C-callable form: under the
// guard, clearing *failure on success; a refusal or a caught signal leaves it
// as the host set it and says why on standard error. A refusal's reason also
// goes to `onRefusal`, for a form that has a message slot of its own.
template <class Work, class OnRefusal>
Outcome guardedCall(const char* function, int* failure, Work&& work, OnRefusal&& onRefusal) {
  if (failure == nullptr) {
    report(function, "the failure flag is a null pointer; nothing is done");
    return Outcome::Refused;
  }
  GuardFrame frame(function);
  if (!frame.entered()) return Outcome::Refused;
  try {
    const bool ok = work();
    checkpoint();
    if (!ok) return Outcome::Failed;
    *failure = 0;
    return Outcome::Succeeded;
  } catch (const Interrupted& caught) {
    reportCaught(caught.signalNumber);
    return Outcome::Interrupted;
  } catch (...) {
    const std::string reason = failureReason();
    report(function, reason);
    onRefusal(reason);
  }
  return Outcome::Refused;
}
template <class Work>
Outcome guardedCall(const char* function, int* failure, Work&& work) {
  return guardedCall(function, failure, work, [](const std::string&) {});
}

// For its life, a fault the model reports (nrerror, the linear-algebra
// library's error handler) throws Interrupted instead of ending the process;
// the destructor puts back what was installed before. The signal dispositions
// are left alone.
class ModelFaultHooks {
 public:
  ModelFaultHooks();
  ~ModelFaultHooks();
  ModelFaultHooks(const ModelFaultHooks&) = delete;
  ModelFaultHooks& operator=(const ModelFaultHooks&) = delete;

 private:
  // The linear-algebra library's handler type, without its header here.
  using ErrorHandler = void(const char*, const char*, int, int);
  OxygenFailuresSaidOnce notices_;  // each reason for no fO2 said once per call
  ErrorHandler* gslHandler_;
  void (*nrerrorRecovery_)();
};

// Runs `work` as a Fortran-callable form: with no signal guard and no flag; a
// fault the model reports ends the call, not the process. On a refusal or
// such a fault it says why and runs `onRefusal`, which reports what the
// form's outputs can tell the host.
template <class Work, class OnRefusal>
void unguardedCall(const char* function, Work&& work, OnRefusal&& onRefusal) {
  ModelFaultHooks hooks;
  try {
    work();
    return;
  } catch (...) {
    reportFailure(function);
  }
  onRefusal();
}
template <class Work>
void unguardedCall(const char* function, Work&& work) {
  unguardedCall(function, work, [] {});
}

// Argument checks; each refuses with a message naming the argument.
template <class T>
T* required(T* pointer, const char* name) {
  if (pointer == nullptr) refuse(std::string(name) + " is a null pointer");
  return pointer;
}
struct Argument {
  const void* pointer;
  const char* name;
};
void requireAll(std::initializer_list<Argument> arguments);
// A width or capacity: present and not negative.
int nonNegative(const int* value, const char* name);

// Results that go back to the host in slots: a name each, an identifier each
// (when there are identifiers) and `perRow` values each.
struct Slots {
  std::vector<const char*> names;
  std::vector<int> ids;
  std::vector<double> values;
  int perRow = 0;
  // The position in `values` of the one value that is NaN where the state
  // does not define it (the log10 fO2 of "oxygen"); -1 for none.
  long undefinedAt = -1;

  int count() const { return static_cast<int>(names.size()); }
  void clear() {
    names.clear();
    ids.clear();
    values.clear();
    undefinedAt = -1;
  }
  // A new slot, its values zero; returns them.
  double* add(const char* name);
  double* add(const char* name, int id);
};

// Fortran forms: every slot, names copied into slots of `width` bytes,
// NUL-padded (cut to the width when longer).
void giveAll(const Slots& result, char* names, int width, int* ids, double* values, int* count);
// C forms: at most `capacity` slots, names blank-padded; refuses, after
// writing them, when the result has more. The host's name block is cleared
// first, by openSlots, before the work.
void giveWithin(const Slots& result, char* names, int width, int capacity, int* ids, double* values, int* count);
// Reads the capacity from *count (refused when negative), clears that many
// slots of `block` and sets *count to 0: a call refused before its result
// says it wrote nothing. Returns the capacity.
int openSlots(char* block, int width, int* count, const char* countName);

// A success hands back finite numbers only: refuses, before anything reaches
// the host, when one of the `n` values is not, naming it by `what` and its
// position. The Slots form names the slot and the column; its undefinedAt
// value may be NaN, not infinite.
void requireFinite(const double* values, std::size_t n, const char* what);
void requireFinite(const Slots& result);

// The number of results a C form writes into arrays of `capacity` entries;
// refuses (after the caller has written them) when `needed` exceeds it.
inline int fitting(int needed, int capacity) { return needed < capacity ? needed : capacity; }
void requireRoom(int needed, int capacity);

}  // namespace orv::api
