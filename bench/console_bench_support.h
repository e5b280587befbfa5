// Shared piece of the benchmarks that drive the front end: its console
// output kept off the benchmark's report.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace orv::bench {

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
