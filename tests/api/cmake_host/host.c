/*
 * Built against the installed library through its CMake package: both
 * installed headers are found, the library links, and it loads and answers.
 */
#include <stdio.h>
#include <string.h>

#include "orventalis.h"
#include "rhomsvandelo_parameters.h"

int main(void) {
  char text[64];
  int size = (int)sizeof text, failure = 1;
  getZarvoVersionString(&failure, text, &size);
  printf("%s; %s\n", text, rhomsvandelo_ver());
  return failure == 0 && strncmp(text, "2.3.1", 5) == 0 && strncmp(rhomsvandelo_ver(), "rhomsvandelo ", 13) == 0 ? 0 : 1;
}
