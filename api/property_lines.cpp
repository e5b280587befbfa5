// Settings of a node given as lines of the input-file format.
#include <algorithm>
#include <cstring>
#include <string>

#include "api/call_frame.h"
#include "api/library_internal.h"
#include "api/orventalis.h"
#include "io/input_lines.h"

namespace orv::api {

namespace {

// Lines reach the reader cut to this many characters.
constexpr std::size_t kLineLimit = 134;

// Applies the line; false, with the reason said, when it is refused: by the
// reader (its message on standard output), or here when it would suppress the
// liquid, from which every calculation on a node starts.
bool applyLine(const char* function, int node, const char* line) {
  prepareModel();
  TovrinState& s = *selectNode(node);
  // The reader lower-cases its line in place: it gets a copy. The composition
  // lines need the file reader's arrays, which a single line has not.
  std::string copy(line, strnlen(line, kLineLimit));
  const int liquidsAllowed = s.liquidsAllowed;
  if (getInputDataFromLine(copy, nullptr, nullptr, nullptr) != 0) {
    report(function, "the line \"" + copy + "\" is refused");
    return false;
  }
  if (s.liquidsAllowed == 0 && liquidsAllowed != 0) {
    s.liquidsAllowed = liquidsAllowed;
    report(function, "the line \"" + copy +
                         "\" is not applied: a calculation on a node starts from its liquid, which cannot be "
                         "suppressed");
    return false;
  }
  return true;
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
    applyLine("zarvosetsystemproperty_", *nodeIndex, propertyLine);
  });
}

extern "C" void setZarvoSystemProperties(int* failure, const char* propertyLines, int* nCharInLine,
                                         int* numberLines) {
  guardedCall("setZarvoSystemProperties", failure, [&] {
    const int width = nonNegative(nCharInLine, "nCharInLine");
    const int lines = nonNegative(numberLines, "numberLines");
    if (lines > 0) required(propertyLines, "propertyLines");
    // Every line is applied that can be; one refused leaves the flag set.
    bool allApplied = true;
    for (int i = 0; i < lines; ++i) {
      allApplied = applyLine("setZarvoSystemProperties", 1, blockLine(propertyLines, width, i).c_str()) && allApplied;
      checkpoint();
    }
    return allApplied;
  });
}
