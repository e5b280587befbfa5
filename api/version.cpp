// The version text, the two console hooks and the calculation-mode switch.
#include <cmath>
#include <cstdio>

#include "api/call_frame.h"
#include "api/orventalis.h"
#include "core/mode.h"

namespace orv::api {

namespace {

// major + minor / 100 + patch / 10000.
constexpr double thisversion = 2.0301;
constexpr const char* kBuildTag = "beta (" __DATE__ " " __TIME__ ")";

// The text is formatted from a copy nudged up by 1e-8, so that a patch number
// stored as x.99999... is not truncated to the one below.
int formatVersion(char* text, int bufferSize) {
  const double v = thisversion + 1e-8;
  const int major = static_cast<int>(v);
  const int minor = static_cast<int>(std::floor(100.0 * v)) - 100 * major;
  const int patch = static_cast<int>(std::floor(10000.0 * v)) - 10000 * major - 100 * minor;
  const std::size_t size = bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 0;
  return std::snprintf(size > 0 ? text : nullptr, size, "%i.%i.%i%s", major, minor, patch, kBuildTag);
}

int versionString(char* text, const int* bufferSize) {
  const int size = nonNegative(bufferSize, "bufferSize");
  if (size > 0) required(text, "versionString");
  return formatVersion(text, size);
}

}  // namespace

}  // namespace orv::api

using namespace orv::api;

extern "C" int zarvogetversionstring_(char* versionString, int* bufferSize) {
  int length = 0;
  unguardedCall("zarvogetversionstring_", [&] { length = orv::api::versionString(versionString, bufferSize); });
  return length;
}

extern "C" int getZarvoVersionString(int* failure, char* versionString, int* bufferSize) {
  int length = 0;
  guardedCall("getZarvoVersionString", failure, [&] {
    length = orv::api::versionString(versionString, bufferSize);
    return true;
  });
  return length;
}

extern "C" void addConsole(void) {}
extern "C" void closeConsole(void) {}

extern "C" int getCalculationMode(void) { return orv::getCalculationMode(); }
extern "C" int setCalculationMode(int mode) { return orv::setCalculationMode(mode); }
