// The console program.
#include <cstdio>

#include "app/console_io.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  (void)argv;  // no argument is read; their presence turns the answer log off
  const int status = orv::runStartup(argc);
  std::fflush(stdout);
  orv::closeAnswerLog();
  return status >= 0 ? status : 0;
}
