// The console program.
#include <cstdio>

#include "app/console_io.h"
#include "app/menu.h"
#include "app/startup.h"
#include "io/output_files.h"

int main(int argc, char** argv) {
  (void)argv;  // no argument is read; their presence turns the answer log off
  int status = orv::runStartup(argc);
  if (status < 0) status = orv::runMenu();
  // Computed but not recorded: a script must see that the run left no outputs.
  if (status == 0 && orv::outputsRefused()) status = 1;
  std::fflush(stdout);
  orv::closeAnswerLog();
  return status;
}
