// Fuzz target for the problem-file reader: each input is read as a whole file
// into a fresh state, and line by line as a host does, without the reader's
// arrays.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/input_file.h"
#include "core/mode.h"
#include "core/state.h"

namespace {
std::string path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* mode = std::getenv("ORV_FUZZ_CALC_MODE");
  if (orv::setCalculationMode(mode != nullptr ? std::atoi(mode) : 1) != 1) std::abort();
  path = "/tmp/orv-fuzz-" + std::to_string(getpid()) + ".zarvo";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  orv::TovrinState* state = orv::createTovrinState();
  orv::tovrinState = state;
  orv::getInputDataFromFile(path);
  // A second read on top of the first, as the settings-file entry does.
  orv::readProblemFile(path, true);

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
    orv::getInputDataFromLine(line, nullptr, nullptr, nullptr);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  orv::tovrinState = nullptr;
  orv::destroyTovrinStateStructure(state);
  return 0;
}
