// Shared piece of the benchmarks that drive the front end: its console
// output kept off the benchmark's report.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace orv::bench {

// Iterations of each benchmark: ORV_BENCH_ITERATIONS when it is a positive
// number (an instruction count under valgrind wants one), else `fallback`.
inline int iterations(int fallback = 3) {
  const char* v = std::getenv("ORV_BENCH_ITERATIONS");
  const int n = v != nullptr ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

// Runs `f` with standard output sent to /dev/null.
template <class F>
int quietly(F f) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  close(null);
  const int r = f();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return r;
}

}  // namespace orv::bench
