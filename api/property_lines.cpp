// Settings of a node given as lines of the input-file format.
#include <algorithm>
#include <cstring>
#include <string>

#include "api/call_frame.h"
#include "api/library_internal.h"
#include "api/orventalis.h"
#include "app/input_file.h"

namespace orv::api {

namespace {

// Lines reach the reader cut to this many characters.
constexpr std::size_t kLineLimit = 134;

void applyLine(int node, const char* line) {
  prepareModel();
  selectNode(node);
  // The reader lower-cases its line in place: it gets a copy. The composition
  // lines need the file reader's arrays, which a single line has not.
  std::string copy(line, strnlen(line, kLineLimit));
  getInputDataFromLine(copy, nullptr, nullptr, nullptr);
}

// Line `i` of a block of fixed-width lines, ended at its first two blanks in a
// row (the first of them stays).
std::string blockLine(const char* block, int width, int i) {
  const char* line = block + static_cast<std::size_t>(i) * width;
  if (width <= 1) return std::string(line, static_cast<std::size_t>(std::max(width, 0)));
  std::string out(1, line[0]);
  for (int k = 1; k < width; ++k) {
    if (line[k] == ' ' && line[k - 1] == ' ') break;
    out += line[k];
  }
  return out;
}

}  // namespace

}  // namespace orv::api

using namespace orv::api;

extern "C" void zarvosetsystemproperty_(int* nodeIndex, const char* propertyLine) {
  unguardedCall("zarvosetsystemproperty_", [&] {
    requireAll({{nodeIndex, "nodeIndex"}, {propertyLine, "propertyLine"}});
    applyLine(*nodeIndex, propertyLine);
  });
}

extern "C" void setZarvoSystemProperties(int* failure, const char* propertyLines, int* nCharInLine,
                                         int* numberLines) {
  guardedCall("setZarvoSystemProperties", failure, [&] {
    const int width = nonNegative(nCharInLine, "nCharInLine");
    const int lines = nonNegative(numberLines, "numberLines");
    if (lines > 0) required(propertyLines, "propertyLines");
    for (int i = 0; i < lines; ++i) {
      applyLine(1, blockLine(propertyLines, width, i).c_str());
      checkpoint();
    }
    return true;
  });
}
