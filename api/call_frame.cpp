// The guard of the C-callable forms.
//
// A guarded call must end when the model reports a fault it cannot get past
// or when a signal comes, and the host must find everything the call
// allocated released. A jump out of a signal handler would skip the
// destructors of the model's work arrays, so no jump is made:
//  - the model's own fault reports (nrerror, and the linear-algebra library's
//    error handler) throw Interrupted from where they are made, and the
//    exception unwinds the call;
//  - a signal sent to the process only records itself; the call notices it at
//    its next checkpoint (between engine steps, before outputs are copied) and
//    ends by the same exception;
//  - a fault that cannot be resumed (a hardware SIGFPE or SIGILL, the process
//    aborting itself) is handed to the host's own disposition, as if no guard
//    were installed.
// The Fortran forms take only the first of these (ModelFaultHooks).
#include "api/call_frame.h"

#include <gsl/gsl_errno.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unistd.h>

#include "core/offset_arrays.h"
#include "engine/subsolidus_oxygen.h"

namespace orv::api {

void refuse(std::string message) { throw BadCall{std::move(message)}; }

void report(const char* function, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s.\n", function, message.c_str());
  std::fflush(stderr);
}

namespace {

struct GuardedSignal {
  int number;
  const char* installFailure;
  const char* caught;
};
constexpr GuardedSignal kGuarded[] = {
    {SIGABRT, "...Error in installing SIGABRT handler.\n",
     "Caught SIGABRT: usually caused by an abort() or assert()\n"},
    {SIGFPE, "...Error in installing SIGFPE handler.\n",
     "Caught SIGFPE: arithmetic exception, such as divide by zero\n"},
    {SIGILL, "...Error in installing SIGILL handler.\n", "Caught SIGILL: illegal instruction\n"},
    {SIGTERM, "...Error in installing SIGTERM handler.\n",
     "Caught SIGTERM: a termination request was sent to the program\n"},
};
constexpr int kGuardedCount = sizeof(kGuarded) / sizeof(kGuarded[0]);

// What the host had in force when the guarded call began, put back at its end.
struct HostSettings {
  struct sigaction dispositions[kGuardedCount];
  bool replaced[kGuardedCount] = {};
  gsl_error_handler_t* gslHandler = nullptr;
  void (*nrerrorRecovery)() = nullptr;
};

std::atomic<bool> callInProgress{false};
HostSettings host;
// The signal recorded during the call in progress, 0 for none.
volatile std::sig_atomic_t caughtSignal = 0;
bool guardActive = false;

void restoreHostSettings() {
  for (int k = 0; k < kGuardedCount; ++k)
    if (host.replaced[k]) sigaction(kGuarded[k].number, &host.dispositions[k], nullptr);
  gsl_set_error_handler(host.gslHandler);
  nrerrorRecovery = host.nrerrorRecovery;
}

// Whether returning from the handler lets the interrupted code go on: a signal
// sent by kill, raise or sigqueue does; a hardware fault would be raised again
// by the same instruction, and an abort() ends the process once the handler
// returns.
bool resumable(int signalNumber, const siginfo_t* info) {
  if (signalNumber == SIGTERM || info == nullptr) return true;
  if (info->si_code > 0) return false;
  if (signalNumber == SIGABRT) return !(info->si_code == SI_TKILL && info->si_pid == getpid());
  return true;
}

void almost_c99_signal_handler(int signalNumber, siginfo_t* info, void*) {
  if (resumable(signalNumber, info)) {
    caughtSignal = signalNumber;
    return;
  }
  // Hand the fault to the host as it stood before the call: its dispositions
  // back in force, and an abort's signal raised again (held until this handler
  // returns), since abort() itself would next restore the default action.
  restoreHostSettings();
  guardActive = false;
  callInProgress.store(false);
  if (signalNumber == SIGABRT) raise(SIGABRT);
}

[[noreturn]] void modelFault() { throw Interrupted{SIGABRT}; }

void gslFault(const char* reason, const char* file, int line, int gslErrno) {
  std::fprintf(stderr, "gsl: %s:%d: ERROR: %s (%d)\n", file, line, reason, gslErrno);
  modelFault();
}

}  // namespace

void checkpoint() {
  if (guardActive && caughtSignal != 0) throw Interrupted{caughtSignal};
}

ModelFaultHooks::ModelFaultHooks()
    : gslHandler_(gsl_set_error_handler(&gslFault)), nrerrorRecovery_(nrerrorRecovery) {
  nrerrorRecovery = &modelFault;
}

ModelFaultHooks::~ModelFaultHooks() {
  gsl_set_error_handler(gslHandler_);
  nrerrorRecovery = nrerrorRecovery_;
}

std::string failureReason() {
  try {
    throw;
  } catch (const BadCall& bad) {
    return bad.message;
  } catch (const Interrupted&) {
    return "the model reported a fault it cannot get past; the call is abandoned";
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unexpected failure";
  }
}

void reportFailure(const char* function) { report(function, failureReason()); }

void reportCaught(int signalNumber) {
  const char* text = kGuarded[kGuardedCount - 1].caught;
  for (const GuardedSignal& s : kGuarded)
    if (s.number == signalNumber) text = s.caught;
  std::fflush(stdout);
  std::fputs(text, stderr);
  std::fflush(stderr);
}

GuardFrame::GuardFrame(const char* function) {
  if (callInProgress.exchange(true)) {
    report(function, "another call of the library is in progress; nothing is done");
    return;
  }
  entered_ = true;
  caughtSignal = 0;
  struct sigaction handler {};
  handler.sa_sigaction = &almost_c99_signal_handler;
  handler.sa_flags = SA_SIGINFO;
  sigemptyset(&handler.sa_mask);
  for (int k = 0; k < kGuardedCount; ++k) {
    host.replaced[k] = sigaction(kGuarded[k].number, &handler, &host.dispositions[k]) == 0;
    if (!host.replaced[k]) std::fputs(kGuarded[k].installFailure, stderr);
  }
  host.gslHandler = gsl_set_error_handler(&gslFault);
  host.nrerrorRecovery = nrerrorRecovery;
  nrerrorRecovery = &modelFault;
  guardActive = true;
}

GuardFrame::~GuardFrame() {
  if (!entered_ || !guardActive) return;  // not entered, or handed to the host by the handler
  guardActive = false;
  restoreHostSettings();
  caughtSignal = 0;
  callInProgress.store(false);
}

void requireAll(std::initializer_list<Argument> arguments) {
  for (const Argument& a : arguments) required(a.pointer, a.name);
}

int nonNegative(const int* value, const char* name) {
  if (value == nullptr) refuse(std::string(name) + " is a null pointer");
  if (*value < 0) refuse(std::string(name) + " is negative (" + std::to_string(*value) + ")");
  return *value;
}

double* Slots::add(const char* name) {
  names.push_back(name);
  values.resize(values.size() + static_cast<std::size_t>(perRow), 0.0);
  return values.data() + values.size() - perRow;
}

double* Slots::add(const char* name, int id) {
  ids.push_back(id);
  return add(name);
}

namespace {

std::size_t firstNonFinite(const double* values, std::size_t n) {
  std::size_t k = 0;
  while (k < n && std::isfinite(values[k])) ++k;
  return k;
}

[[noreturn]] void refuseNonFinite(const std::string& which, double value) {
  char shown[32];
  std::snprintf(shown, sizeof shown, "%g", value);
  throw NotFinite{{which + " is " + shown + ", not a finite number: the model cannot evaluate this case, and nothing is "
                                           "returned"}};
}

}  // namespace

void requireFinite(const double* values, std::size_t n, const char* what) {
  const std::size_t k = firstNonFinite(values, n);
  if (k == n) return;
  refuseNonFinite(n == 1 ? std::string(what) : "value " + std::to_string(k) + " of " + what, values[k]);
}

void requireFinite(const Slots& result) {
  const std::size_t n = result.values.size();
  std::size_t k = 0;
  for (; k < n; ++k) {
    const double v = result.values[k];
    if (!std::isfinite(v) && !(static_cast<long>(k) == result.undefinedAt && std::isnan(v))) break;
  }
  if (k == n) return;
  const std::size_t width = static_cast<std::size_t>(result.perRow > 0 ? result.perRow : 1);
  refuseNonFinite("column " + std::to_string(k % width) + " of the row of \"" + result.names[k / width] + "\"",
                  result.values[k]);
}

void giveAll(const Slots& result, char* names, int width, int* ids, double* values, int* count) {
  requireFinite(result);
  if (width > 0)
    for (std::size_t i = 0; i < result.names.size(); ++i) std::strncpy(names + i * width, result.names[i], width);
  std::copy(result.ids.begin(), result.ids.end(), ids);
  std::copy(result.values.begin(), result.values.end(), values);
  *count = result.count();
}

int openSlots(char* block, int width, int* count, const char* countName) {
  const int capacity = nonNegative(count, countName);
  if (width > 0 && capacity > 0) std::memset(block, 0, static_cast<std::size_t>(width) * capacity);
  *count = 0;
  return capacity;
}

void giveWithin(const Slots& result, char* names, int width, int capacity, int* ids, double* values, int* count) {
  requireFinite(result);
  const int n = fitting(result.count(), capacity);
  for (int i = 0; width > 0 && i < n; ++i) {
    char* slot = names + static_cast<std::size_t>(i) * width;
    const char* text = result.names[static_cast<std::size_t>(i)];
    const std::size_t length = strnlen(text, static_cast<std::size_t>(width));
    std::memcpy(slot, text, length);
    std::memset(slot + length, ' ', static_cast<std::size_t>(width) - length);
  }
  if (!result.ids.empty()) std::copy_n(result.ids.begin(), n, ids);
  std::copy_n(result.values.begin(), static_cast<std::size_t>(n) * result.perRow, values);
  *count = n;
  requireRoom(result.count(), capacity);
}

void requireRoom(int needed, int capacity) {
  if (needed > capacity)
    refuse("the result has " + std::to_string(needed) + " rows, room was given for " + std::to_string(capacity) +
           "; the first " + std::to_string(capacity) + " were written");
}

}  // namespace orv::api
