// The guard of the C-callable forms, from inside the process: faults injected
// into a phase model's operation while a guarded call runs it. Under the
// sanitizers a fault that skipped the release of the call's work arrays would
// show as a leak.
#include <gsl/gsl_errno.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

#include "api/orventalis.h"
#include "core/offset_arrays.h"
#include "core/tables.h"
#include "phases/models/olivine.h"
#include "support/calc_mode_env.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

enum class Fault { None, ModelReport, LinearAlgebra, SignalSent, SignalRaised, NestedCall, HardwareFault, Abort };
Fault fault = Fault::None;
int nestedFailure = 0;

// An integer division by zero, done by the processor (not caught earlier by
// the undefined-behaviour sanitizer).
__attribute__((no_sanitize("undefined"))) int divide(int a, int b) { return a / b; }

// Olivine's activities with a fault first.
void faultyActivities(int mask, double t, double p, double* r, double* a, double* mu, double** dadr) {
  switch (fault) {
    case Fault::ModelReport: orv::nrerror("a condition the model cannot get past"); break;
    case Fault::LinearAlgebra: gsl_error("a singular matrix", __FILE__, __LINE__, GSL_ESING); break;
    case Fault::SignalSent: kill(getpid(), SIGTERM); break;
    case Fault::SignalRaised: raise(SIGFPE); break;
    case Fault::NestedCall: {
      char names[20 * 8];
      int width = 8, count = 20;
      nestedFailure = 1;
      getZarvoOxideNames(&nestedFailure, names, &width, &count);
      break;
    }
    case Fault::HardwareFault: {
      volatile int dividend = 7, zero = 0;
      volatile int quotient = divide(dividend, zero);
      (void)quotient;
      break;
    }
    case Fault::Abort: std::abort();
    case Fault::None: break;
  }
  orv::olivineOps().act(mask, t, p, r, a, mu, dadr);
}

void hostGslHandlerForFortran(const char*, const char*, int, int) {}

class Guard : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    orv::test::fixCalculationModeFromEnvironment(1);
    // The library registers the phase models on its first call; the faulty
    // operation goes in after.
    char names[20 * 8];
    int width = 8, count = 20, failure = 1;
    getZarvoOxideNames(&failure, names, &width, &count);
    orv::SolidPhaseOps ops = orv::olivineOps();
    ops.act = &faultyActivities;
    orv::registerSolidPhaseOps("Olv", ops);
  }
  static void TearDownTestSuite() { orv::registerSolidPhaseOps("Olv", orv::olivineOps()); }
  void TearDown() override { fault = Fault::None; }

  // End-member properties of an olivine: a call that runs olivine's
  // activities and returns text slots. Returns the failure flag.
  int endMembers(char* names) {
    double t = 1473.15, p = 1000.0, grams[19] = {40.0, 0, 0, 0, 0, 10.0, 0, 50.0}, values[6 * 4];
    int width = 16, count = 6, failure = 7;
    std::memset(names, 'x', 6 * 16);
    getZarvoEndMemberProperties(&failure, "olivine", &t, &p, grams, names, &width, &count, values);
    return failure;
  }
};

// A fault the model reports, or a signal sent or raised during the call, ends
// the call: its line on standard error, the flag as the host set it, the text
// block all NUL. The next call works.
TEST_F(Guard, EndsTheCallNotTheProcess) {
  struct Case {
    Fault fault;
    const char* line;
  } const cases[] = {
      {Fault::ModelReport, "Caught SIGABRT: usually caused by an abort() or assert()\n"},
      {Fault::LinearAlgebra, "Caught SIGABRT: usually caused by an abort() or assert()\n"},
      {Fault::SignalSent, "Caught SIGTERM: a termination request was sent to the program\n"},
      {Fault::SignalRaised, "Caught SIGFPE: arithmetic exception, such as divide by zero\n"},
  };
  for (const Case& c : cases) {
    fault = c.fault;
    char names[6 * 16];
    CaptureStderr();
    const int failure = endMembers(names);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(failure, 7);
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    for (char ch : names) ASSERT_EQ(ch, '\0');
  }
  fault = Fault::None;
  char names[6 * 16];
  EXPECT_EQ(endMembers(names), 0);
  EXPECT_EQ(std::strncmp(names, "Mn2SiO4 ", 8), 0);
}

// The Fortran forms have no signal guard, but a fault the model reports ends
// their call too, not the process: nothing is written, the reason is said,
// and the host's handlers are in force again.
TEST_F(Guard, FortranFormsEndTheCallOnAModelFault) {
  gsl_error_handler_t* beforeGsl = gsl_set_error_handler(&hostGslHandlerForFortran);
  for (Fault f : {Fault::ModelReport, Fault::LinearAlgebra}) {
    fault = f;
    double t = 1473.15, p = 1000.0, grams[19] = {40.0, 0, 0, 0, 0, 10.0, 0, 50.0}, values[6 * 4] = {};
    char names[6 * 16];
    int width = 16, count = -5;
    CaptureStderr();
    zarvogetendmemberproperties_("olivine", &t, &p, grams, names, &width, &count, values);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(count, -5);
    EXPECT_NE(err.find("zarvogetendmemberproperties_: the model reported a fault it cannot get past"), std::string::npos)
        << err;
    EXPECT_EQ(orv::nrerrorRecovery, nullptr);
  }
  EXPECT_EQ(gsl_set_error_handler(beforeGsl), &hostGslHandlerForFortran);
  fault = Fault::None;
  double t = 1473.15, p = 1000.0, grams[19] = {40.0, 0, 0, 0, 0, 10.0, 0, 50.0}, values[6 * 4];
  char names[6 * 16];
  int width = 16, count = 0;
  zarvogetendmemberproperties_("olivine", &t, &p, grams, names, &width, &count, values);
  EXPECT_EQ(count, 6);
}

// The host's own handlers, flags and masks are in force again after a call,
// also after one a signal ended; between calls a signal takes them.
volatile std::sig_atomic_t hostSignals = 0;
void hostHandler(int, siginfo_t*, void*) { hostSignals = hostSignals + 1; }
void hostGslHandler(const char*, const char*, int, int) {}

TEST_F(Guard, PutsBackTheHostsDispositions) {
  const int guarded[] = {SIGABRT, SIGFPE, SIGILL, SIGTERM};
  struct sigaction mine {}, before[4];
  mine.sa_sigaction = &hostHandler;
  mine.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&mine.sa_mask);
  sigaddset(&mine.sa_mask, SIGUSR1);
  for (int k = 0; k < 4; ++k) sigaction(guarded[k], &mine, &before[k]);
  gsl_error_handler_t* beforeGsl = gsl_set_error_handler(&hostGslHandler);

  for (Fault f : {Fault::None, Fault::SignalSent, Fault::ModelReport}) {
    fault = f;
    char names[6 * 16];
    CaptureStderr();
    endMembers(names);
    GetCapturedStderr();
    for (int k = 0; k < 4; ++k) {
      struct sigaction now {};
      sigaction(guarded[k], nullptr, &now);
      EXPECT_EQ(now.sa_sigaction, &hostHandler);
      EXPECT_EQ(now.sa_flags & (SA_SIGINFO | SA_RESTART), SA_SIGINFO | SA_RESTART);
      EXPECT_TRUE(sigismember(&now.sa_mask, SIGUSR1));
    }
    EXPECT_EQ(orv::nrerrorRecovery, nullptr);
  }
  EXPECT_EQ(hostSignals, 0);
  raise(SIGTERM);
  EXPECT_EQ(hostSignals, 1);

  // The linear-algebra library's handler is the host's again.
  EXPECT_EQ(gsl_set_error_handler(beforeGsl), &hostGslHandler);
  for (int k = 0; k < 4; ++k) sigaction(guarded[k], &before[k], nullptr);
}

// One guarded call at a time: a call from inside another is refused, and the
// outer one goes on.
TEST_F(Guard, RefusesACallWithinACall) {
  fault = Fault::NestedCall;
  char names[6 * 16];
  CaptureStderr();
  const int failure = endMembers(names);
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(failure, 0);
  EXPECT_EQ(nestedFailure, 1);
  EXPECT_NE(err.find("getZarvoOxideNames: another call of the library is in progress"), std::string::npos) << err;
}

// A hardware fault or an abort() cannot be resumed: it reaches the host's own
// handler as if no guard were installed.
[[noreturn]] void exitWith42(int) { _exit(42); }

TEST_F(Guard, HandsUnresumableFaultsToTheHost) {
  for (auto [f, signalNumber] : {std::pair{Fault::HardwareFault, SIGFPE}, std::pair{Fault::Abort, SIGABRT}}) {
    SCOPED_TRACE(signalNumber);
    EXPECT_EXIT(
        {
          std::signal(signalNumber, &exitWith42);
          fault = f;
          char names[6 * 16];
          endMembers(names);
        },
        testing::ExitedWithCode(42), "");
  }
}

}  // namespace
