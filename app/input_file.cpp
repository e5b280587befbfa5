// The problem file: keyword lines applied to the current state, and the file
// reader with the composition, the assimilant's amounts and its properties.
#include "app/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"
#include "liquid/liquid.h"
#include "thermo/gibbs.h"

namespace orv {

namespace {

// Oxide grams given to one assimilant phase instance ("<phase> mass " followed
// by oxide lines), kept apart from the system's grams.
struct InstanceOxides {
  int row;
  int instance;  // 1 for the first instance of the phase
  std::vector<double> grams;
};

// Working data of the reader: the oxide lines of assimilant phase instances
// and the place of an offset line, reset at the start of every file read, and
// why the last line was rejected.
struct ReaderWork {
  std::vector<InstanceOxides> instanceOxides;
  bool readingFile = false;
  bool offsetGivenInFile = false;
  std::string rejection;
};
ReaderWork work;

// Result of applying one line: applied, rejected (nothing changed).
constexpr int kApplied = 0;
constexpr int kRejected = 2;

int reject(std::string why) {
  work.rejection = std::move(why);
  return kRejected;
}

// ---- Text helpers --------------------------------------------------------

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Keywords match over the shorter of the line and the keyword.
bool lineMatchesKeyword(const std::string& line, std::string_view keyword) {
  const std::size_t n = std::min(line.size(), keyword.size());
  return line.compare(0, n, keyword.data(), n) == 0;
}

// A word of a table, or a label, matches only when the whole of it stands at
// `pos`: a line cut short never selects the first word of a table.
bool wordAt(const std::string& line, std::size_t pos, std::string_view word) {
  if (word.empty() || pos > line.size()) return false;
  return line.compare(pos, word.size(), word.data(), word.size()) == 0;
}

enum class NumberRead { Value, Empty, Invalid };

// The rest of the line from `pos` without the blanks around it, for messages.
std::string valueText(const std::string& line, std::size_t pos) {
  if (pos >= line.size()) return "";
  std::size_t begin = pos, end = line.size();
  while (begin < end && isBlank(line[begin])) ++begin;
  while (end > begin && isBlank(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

// The word at `pos` (after blanks), for messages.
std::string wordText(const std::string& line, std::size_t pos) {
  const std::string rest = valueText(line, pos);
  std::size_t end = 0;
  while (end < rest.size() && !isBlank(rest[end])) ++end;
  return rest.substr(0, end);
}

bool onlyBlanks(const char* s) {
  while (*s != '\0' && isBlank(*s)) ++s;
  return *s == '\0';
}

// A number of the format: single precision, widened; blanks around it and
// nothing else, so "50,81" or "5O.81" is no number rather than 50 or 5.
NumberRead readNumber(const std::string& line, std::size_t pos, double& value) {
  if (pos >= line.size()) return NumberRead::Empty;
  const char* s = line.c_str() + pos;
  while (*s != '\0' && isBlank(*s)) ++s;
  if (*s == '\0') return NumberRead::Empty;
  char* end = nullptr;
  const float f = std::strtof(s, &end);
  if (end == s || !std::isfinite(f) || !onlyBlanks(end)) return NumberRead::Invalid;
  value = static_cast<double>(f);
  return NumberRead::Value;
}

// A number after an optional separator (white space, then at most one colon).
NumberRead readNumberAfterName(const std::string& line, std::size_t pos, double& value) {
  while (pos < line.size() && isBlank(line[pos]) && line[pos] != '\n') ++pos;
  if (pos < line.size() && line[pos] == ':') ++pos;
  return readNumber(line, pos, value);
}

// Rejects a number field that holds no number: `field` names it in the message.
int rejectNumber(NumberRead r, const std::string& field, const std::string& line, std::size_t pos) {
  if (r == NumberRead::Empty) return reject(field + " is missing");
  return reject(field + " is not a number: \"" + valueText(line, pos) + "\"");
}

// A decimal integer, 0 when there is none; none when other text stands there.
std::optional<int> readInteger(const std::string& line, std::size_t pos) {
  if (pos >= line.size()) return 0;
  const char* s = line.c_str() + pos;
  if (onlyBlanks(s)) return 0;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(s, &end, 10);
  if (end == s || !onlyBlanks(end)) return std::nullopt;
  return static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
}

// A count from a number: truncated toward zero, negatives as 0.
int countFrom(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

// ---- Table helpers -------------------------------------------------------

// Pure phases, and solution phases whose model is present.
bool phaseSelectable(int row) {
  return solids[row].type == ROW_PHASE && (solids[row].na <= 1 || solids[row].ops.con != nullptr);
}

// The ordinal of phase row `row` among the phase rows (the index of solidsAllowed).
int phaseOrdinal(int row) {
  int k = 0;
  for (int j = 0; j < row; ++j)
    if (solids[j].type == ROW_PHASE) ++k;
  return k;
}

// The nearest phase row at or before `row`.
int phaseRowOf(int row) {
  while (row > 0 && solids[row].type != ROW_PHASE) --row;
  return row;
}

std::vector<double>& ensureCoefficients(SharedCoefficients& array, int n) {
  if (!array) array = std::make_shared<std::vector<double>>(static_cast<std::size_t>(n), 0.0);
  if (array->size() < static_cast<std::size_t>(n)) array->resize(static_cast<std::size_t>(n), 0.0);
  return *array;
}

void ensureAssimilantLists(TovrinState& s) {
  const std::size_t slots = static_cast<std::size_t>(npc + nc);
  if (s.assimilantComp.size() < slots) s.assimilantComp.resize(slots);
  if (s.nAssimilantComp.size() < slots) s.nAssimilantComp.resize(slots, 0);
}

void appendAssimilantValue(TovrinState& s, int slot, double value) {
  std::vector<double>& list = s.assimilantComp[static_cast<std::size_t>(slot)];
  int& n = s.nAssimilantComp[static_cast<std::size_t>(slot)];
  list.resize(static_cast<std::size_t>(n));
  list.push_back(value);
  ++n;
}

// ---- Keyword table -------------------------------------------------------

enum class Kind { Title, Composition, Number, Fo2Offset, Fo2Path, Suppress, Limit, Mode, Output, Assimilant };

using NumberSetter = void (*)(TovrinState&, double);

struct Keyword {
  std::string_view text;
  std::size_t from;
  Kind kind;
  NumberSetter set;
};

const Keyword keywords[] = {
    {"title: ", 7, Kind::Title, nullptr},
    {"initial composition: ", 21, Kind::Composition, nullptr},
    {"initial temperature: ", 21, Kind::Number, [](TovrinState& s, double v) { s.tStart = v; s.T = v + 273.15; }},
    {"final temperature: ", 19, Kind::Number, [](TovrinState& s, double v) { s.tStop = v; }},
    {"increment temperature: ", 23, Kind::Number, [](TovrinState& s, double v) { s.tInc = v; }},
    {"initial pressure: ", 18, Kind::Number, [](TovrinState& s, double v) { s.pStart = v; s.P = v; }},
    {"final pressure: ", 16, Kind::Number, [](TovrinState& s, double v) { s.pStop = v; }},
    {"set min f: ", 11, Kind::Number, [](TovrinState& s, double v) { s.minF = v; }},
    {"set min phi: fluid", 19, Kind::Number, [](TovrinState& s, double v) { s.minPhiFluid = v; }},
    {"set min phi: water", 19, Kind::Number, [](TovrinState& s, double v) { s.minPhiFluid = v; }},
    {"set min phi: liquid", 20, Kind::Number, [](TovrinState& s, double v) { s.minPhiLiquid = v; }},
    {"set min phi: ", 13, Kind::Number, [](TovrinState& s, double v) { s.minPhiLiquid = v; }},
    {"set fractionation coefficient: ", 31, Kind::Number, [](TovrinState& s, double v) { s.fracCoeff = v; }},
    {"set max f: ", 11, Kind::Number, [](TovrinState& s, double v) { s.maxF = v; }},
    {"initial mass: ", 14, Kind::Number, [](TovrinState& s, double v) { s.initialMass = v; }},
    {"increment pressure: ", 20, Kind::Number, [](TovrinState& s, double v) { s.pInc = v; }},
    {"dp/dt: ", 7, Kind::Number, [](TovrinState& s, double v) { s.dPdT = v; }},
    {"initial enthalpy: ", 18, Kind::Number, [](TovrinState& s, double v) { s.refEnthalpy = v; }},
    {"final enthalpy: ", 16, Kind::Number, [](TovrinState& s, double v) { s.hStop = v; }},
    {"increment enthalpy: ", 20, Kind::Number, [](TovrinState& s, double v) { s.hInc = v; }},
    {"initial entropy: ", 17, Kind::Number, [](TovrinState& s, double v) { s.refEntropy = v; }},
    {"final entropy: ", 15, Kind::Number, [](TovrinState& s, double v) { s.sStop = v; }},
    {"increment entropy: ", 19, Kind::Number, [](TovrinState& s, double v) { s.sInc = v; }},
    {"initial volume: ", 16, Kind::Number, [](TovrinState& s, double v) { s.refVolume = v; }},
    {"final volume: ", 14, Kind::Number, [](TovrinState& s, double v) { s.vStop = v; }},
    {"increment volume: ", 18, Kind::Number, [](TovrinState& s, double v) { s.vInc = v; }},
    {"dp/dh: ", 7, Kind::Number, [](TovrinState& s, double v) { s.dPdH = v; }},
    {"dp/ds: ", 7, Kind::Number, [](TovrinState& s, double v) { s.dPdS = v; }},
    {"dt/dv: ", 7, Kind::Number, [](TovrinState& s, double v) { s.dTdV = v; }},
    {"log fo2 path: ", 14, Kind::Fo2Path, nullptr},
    {"log fo2 offset:", 15, Kind::Fo2Offset, nullptr},
    {"suppress: ", 10, Kind::Suppress, nullptr},
    {"limit number: ", 14, Kind::Limit, nullptr},
    {"mode: ", 6, Kind::Mode, nullptr},
    {"output: ", 8, Kind::Output, nullptr},
    {"set output: ", 12, Kind::Output, nullptr},
    {"assimilant: ", 12, Kind::Assimilant, nullptr},
};

struct BufferWord {
  std::string_view word;
  int path;
  double offset;
  bool keepsOffset;  // "abs": the offset is the absolute value, given on its own line
  bool plain;        // a buffer without an offset of its own
};

const BufferWord bufferWords[] = {
    {"none", FO2_NONE, 0.0, false, false}, {"fmq", FO2_QFM, 0.0, false, true},
    {"coh", FO2_COH, 0.0, false, true},    {"nno", FO2_NNO, 0.0, false, true},
    {"iw", FO2_IW, 0.0, false, true},      {"hm", FO2_HM, 0.0, false, true},
    {"+3fmq", FO2_QFM, 3.0, false, false}, {"+2fmq", FO2_QFM, 2.0, false, false},
    {"+1fmq", FO2_QFM, 1.0, false, false}, {"-1fmq", FO2_QFM, -1.0, false, false},
    {"-2fmq", FO2_QFM, -2.0, false, false}, {"-3fmq", FO2_QFM, -3.0, false, false},
    {"-4fmq", FO2_QFM, -4.0, false, false}, {"-5fmq", FO2_QFM, -5.0, false, false},
    {"-6fmq", FO2_QFM, -6.0, false, false}, {"-7fmq", FO2_QFM, -7.0, false, false},
    {"-8fmq", FO2_QFM, -8.0, false, false}, {"-9fmq", FO2_QFM, -9.0, false, false},
    {"+0.5fmq", FO2_QFM, 0.5, false, false}, {"+1.5fmq", FO2_QFM, 1.5, false, false},
    {"abs", FO2_ABSOLUTE, 0.0, true, false},
};

struct OutputWord {
  std::string_view word;
  int mode;
};
const OutputWord outputWords[] = {{"none", OUTPUT_NONE}, {"tbl", OUTPUT_TBL},     {"both_0", OUTPUT_BOTH_0},
                                  {"both", OUTPUT_BOTH}, {"txt_0", OUTPUT_TXT_0}, {"txt", OUTPUT_TXT}};

// "\"word\"" for messages.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Rejects a line whose word at `pos` names nothing of `what` (for example "no
// phase is named"); an extra blank before the word is the likelier fault.
int rejectWord(const std::string& line, std::size_t pos, const char* what) {
  const std::string keyword = line.substr(0, std::min(line.size(), pos - 1));
  const std::string word = wordText(line, pos);
  if (word.empty()) return reject(quoted(keyword) + " is followed by no name");
  if (pos < line.size() && isBlank(line[pos])) return reject(quoted(keyword) + " is followed by more than one blank");
  return reject(std::string(what) + " " + quoted(word));
}

int applyTitle(const std::string& line) {
  std::size_t at = 7;
  while (at < line.size() && isBlank(line[at])) ++at;
  std::size_t end = at;
  while (end < line.size() && !isBlank(line[end]) && line[end] != '\0') ++end;
  if (end == at) return reject("the title has no word");
  tovrinInputData.title = line.substr(at, end - at);
  return kApplied;
}

int applyComposition(const std::string& line, int* oxideTarget, int* instanceNumber, std::vector<double>* grams) {
  if (oxideTarget == nullptr || instanceNumber == nullptr || grams == nullptr)
    return reject("a composition is read only from a problem file");
  for (int i = 0; i < nc; ++i) {
    const std::string label = lowerCase(bulkSystem[i].label);
    if (!wordAt(line, 21, label)) continue;
    double value = 0.0;
    const std::size_t at = 21 + label.size();
    const std::string field = std::string("the ") + bulkSystem[i].label + " amount";
    const NumberRead r = readNumber(line, at, value);
    if (r != NumberRead::Value) return rejectNumber(r, field, line, at);
    if (value < 0.0) return reject(field + " is negative");
    if (grams->size() < static_cast<std::size_t>(nc)) grams->resize(static_cast<std::size_t>(nc), 0.0);
    *oxideTarget = -1;
    (*grams)[static_cast<std::size_t>(i)] = value;
    return kApplied;
  }
  return rejectWord(line, 21, "no oxide is named");
}

int applyFo2Path(TovrinState& s, const std::string& line) {
  for (const BufferWord& b : bufferWords) {
    if (!wordAt(line, 14, b.word)) continue;
    s.fo2Path = b.path;
    // Within one file, an offset line stands whatever its place: a plain buffer
    // word does not wipe it.
    if (!b.keepsOffset && !(b.plain && work.readingFile && work.offsetGivenInFile)) s.fo2Offset = b.offset;
    return kApplied;
  }
  if (valueText(line, 14).empty() || isBlank(line[14])) return rejectWord(line, 14, "no oxygen buffer is named");
  return reject(quoted(wordText(line, 14)) +
                " is no oxygen buffer: none, fmq, coh, nno, iw, hm, +3fmq to -9fmq, +0.5fmq, +1.5fmq or abs");
}

// The first phase row whose full label stands at `pos`, or -1.
int phaseNamedAt(const std::string& line, std::size_t pos) {
  for (int j = 0; j < npc; ++j)
    if (solids[j].type == ROW_PHASE && wordAt(line, pos, lowerCase(solids[j].label))) return j;
  return -1;
}

int applySuppress(TovrinState& s, const std::string& line) {
  if (wordAt(line, 10, "none")) {
    for (int j = 0; j < npc; ++j)
      if (solids[j].type == ROW_PHASE) s.solidsAllowed[static_cast<std::size_t>(phaseOrdinal(j))] = 1;
    s.liquidsAllowed = 1;
    return kApplied;
  }
  if (wordAt(line, 10, "liquid")) {
    s.liquidsAllowed = 0;
    return kApplied;
  }
  // A solution phase without a model in this build never joins a calculation:
  // naming it is accepted and changes nothing.
  const int j = phaseNamedAt(line, 10);
  if (j < 0) return rejectWord(line, 10, "no phase is named");
  if (phaseSelectable(j)) s.solidsAllowed[static_cast<std::size_t>(phaseOrdinal(j))] = 0;
  return kApplied;
}

int applyLimit(TovrinState& s, const std::string& line) {
  double value = 0.0;
  if (wordAt(line, 14, "liquid")) {
    const NumberRead r = readNumberAfterName(line, 20, value);
    if (r == NumberRead::Invalid) return rejectNumber(r, "the number of liquids", line, 20);
    if (r == NumberRead::Value) s.liquidsAllowed = countFrom(value);
    return kApplied;
  }
  const int j = phaseNamedAt(line, 14);
  if (j < 0) return rejectWord(line, 14, "no phase is named");
  const std::size_t at = 14 + std::strlen(solids[j].label);
  const NumberRead r = readNumberAfterName(line, at, value);
  if (r == NumberRead::Invalid) return rejectNumber(r, std::string("the number of ") + solids[j].label, line, at);
  if (r == NumberRead::Value) s.solidsAllowed[static_cast<std::size_t>(phaseOrdinal(j))] = countFrom(value);
  return kApplied;
}

int applyMode(TovrinState& s, const std::string& line) {
  const std::size_t at = 6;
  if (wordAt(line, at, "fractionate solids")) {
    s.fracSolids = 1;
    std::vector<double>& c = ensureCoefficients(s.fracCoeffSolid, npc);
    std::fill(c.begin(), c.end(), s.fracCoeff);
    return kApplied;
  }
  if (wordAt(line, at, "fractionate liquids")) {
    s.fracLiquids = 1;
    std::vector<double>& c = ensureCoefficients(s.fracCoeffLiquid, nlc);
    std::fill(c.begin(), c.end(), s.fracCoeff);
    return kApplied;
  }
  if (wordAt(line, at, "fractionate fluids")) {
    s.fracFluids = 1;
    std::vector<double>& c = ensureCoefficients(s.fracCoeffFluid, 2);
    std::fill(c.begin(), c.end(), s.fracCoeff);
    return kApplied;
  }
  if (wordAt(line, at, "fractionate none")) {
    s.fracSolids = s.fracLiquids = s.fracFluids = 0;
    for (SharedCoefficients* a : {&s.fracCoeffSolid, &s.fracCoeffLiquid, &s.fracCoeffFluid})
      if (*a) std::fill((*a)->begin(), (*a)->end(), 0.0);
    return kApplied;
  }
  if (wordAt(line, at, "fractionate liquid")) {
    const std::optional<int> n = readInteger(line, 24);
    if (!n) return reject("the liquid's number is not a whole number: " + quoted(valueText(line, 24)));
    s.fracLiquids = 1;
    std::vector<double>& c = ensureCoefficients(s.fracCoeffLiquid, nlc);
    c[static_cast<std::size_t>(std::min(std::max(*n, 1), nlc) - 1)] = s.fracCoeff;
    return kApplied;
  }
  if (wordAt(line, at, "fractionate fluid")) {
    const std::optional<int> n = readInteger(line, 23);
    if (!n) return reject("the fluid's number is not a whole number: " + quoted(valueText(line, 23)));
    s.fracFluids = 1;
    std::vector<double>& c = ensureCoefficients(s.fracCoeffFluid, 2);
    c[*n >= 2 ? 1 : 0] = s.fracCoeff;
    return kApplied;
  }
  if (wordAt(line, at, "fractionate ")) {
    // A name that is no phase is refused rather than switching fractionation on
    // for nothing; a phase without a model in this build gets no coefficient.
    const int j = phaseNamedAt(line, 18);
    if (j < 0) return rejectWord(line, 18, "no phase is named");
    std::vector<double>& c = ensureCoefficients(s.fracCoeffSolid, npc);
    ensureCoefficients(s.fracCoeffFluid, 2);
    s.fracSolids = 1;
    if (phaseSelectable(j)) c[static_cast<std::size_t>(j)] = s.fracCoeff;
    return kApplied;
  }
  if (wordAt(line, at, "multiple liquids")) {
    s.liquidsAllowed = nlc;
    return kApplied;
  }
  if (wordAt(line, at, "isenthalpic")) {
    s.isenthalpic = 1;
    s.isentropic = s.isochoric = 0;
    return kApplied;
  }
  if (wordAt(line, at, "isentropic")) {
    s.isentropic = 1;
    s.isenthalpic = s.isochoric = 0;
    return kApplied;
  }
  if (wordAt(line, at, "isochoric")) {
    s.isochoric = 1;
    s.isenthalpic = s.isentropic = 0;
    return kApplied;
  }
  return reject(quoted(valueText(line, at)) +
                " is no mode: fractionate solids, liquids, fluids, none, liquid n, fluid n or a phase's name; "
                "multiple liquids; isenthalpic; isentropic; isochoric");
}

int applyOutput(TovrinState& s, const std::string& line, std::size_t from) {
  for (const OutputWord& w : outputWords) {
    if (!wordAt(line, from, w.word)) continue;
    s.outputMode = w.mode;
    return kApplied;
  }
  if (valueText(line, from).empty() || isBlank(line[from])) return rejectWord(line, from, "no output is named");
  return reject(quoted(wordText(line, from)) + " is no output: none, tbl, both_0, both, txt_0 or txt");
}

std::vector<double>& gramsOfInstance(int row, int instance) {
  for (InstanceOxides& entry : work.instanceOxides)
    if (entry.row == row && entry.instance == instance) return entry.grams;
  work.instanceOxides.push_back({row, instance, std::vector<double>(static_cast<std::size_t>(nc), 0.0)});
  return work.instanceOxides.back().grams;
}

int applyAssimilantComponent(TovrinState& s, const std::string& line, int* oxideTarget, int* instanceNumber) {
  double value = 0.0;
  for (int j = 0; j < npc; ++j) {
    const std::string label = lowerCase(solids[j].label);
    if (!wordAt(line, 12, label)) continue;
    const std::size_t after = 12 + label.size();
    const std::string field = std::string("the assimilant's ") + solids[j].label;
    if (solids[j].type == ROW_PHASE) {
      const bool instance = wordAt(line, after, " mass ");
      const std::size_t at = instance ? after + 6 : after;
      const NumberRead r = readNumber(line, at, value);
      if (r != NumberRead::Value) return rejectNumber(r, field, line, at);
      ensureAssimilantLists(s);
      appendAssimilantValue(s, j, value);
      if (instance) {
        *oxideTarget = j;
        *instanceNumber = s.nAssimilantComp[static_cast<std::size_t>(j)];
      }
      return kApplied;
    }
    // An end member takes one value per instance of its phase; a further value
    // goes on to a later row of the same name.
    ensureAssimilantLists(s);
    const int phase = phaseRowOf(j);
    if (s.nAssimilantComp[static_cast<std::size_t>(j)] == s.nAssimilantComp[static_cast<std::size_t>(phase)]) continue;
    const NumberRead r = readNumber(line, after, value);
    if (r != NumberRead::Value) return rejectNumber(r, field, line, after);
    appendAssimilantValue(s, j, value);
    return kApplied;
  }
  for (int i = 0; i < nc; ++i) {
    const std::string label = lowerCase(bulkSystem[i].label);
    if (!wordAt(line, 12, label)) continue;
    const std::size_t at = 12 + label.size();
    const NumberRead r = readNumber(line, at, value);
    if (r != NumberRead::Value) return rejectNumber(r, std::string("the assimilant's ") + bulkSystem[i].label, line, at);
    ensureAssimilantLists(s);
    if (*oxideTarget >= 0) {
      gramsOfInstance(*oxideTarget, *instanceNumber)[static_cast<std::size_t>(i)] = value;
    } else {
      appendAssimilantValue(s, npc + i, value);
    }
    return kApplied;
  }
  return reject("no phase, end member or oxide takes " + quoted(wordText(line, 12)) +
                " (an end member takes one value per instance of its phase)");
}

int applyAssimilant(TovrinState& s, const std::string& line, int* oxideTarget, int* instanceNumber,
                    std::vector<double>* grams) {
  double value = 0.0;
  int result = kRejected;
  // A number of the assimilant at `at`, named `field` in a rejection.
  auto number = [&](std::size_t at, const char* field) {
    const NumberRead r = readNumber(line, at, value);
    if (r == NumberRead::Value) return true;
    rejectNumber(r, field, line, at);
    return false;
  };
  if (wordAt(line, 12, "units ")) {
    if (wordAt(line, 18, "vol %")) {
      s.assimilantUnits = 0;
      result = kApplied;
    } else if (wordAt(line, 18, "wt %")) {
      s.assimilantUnits = 1;
      result = kApplied;
    } else {
      reject(quoted(valueText(line, 18)) + " is no unit of the assimilant: vol % or wt %");
    }
  } else if (wordAt(line, 12, "temperature ")) {
    if (number(24, "the assimilant's temperature")) {
      s.assimilantT = s.assimilantT2 = value;
      result = kApplied;
    }
  } else if (wordAt(line, 12, "mass ")) {
    if (number(17, "the assimilant's mass")) {
      s.assimilantMass = value;
      result = kApplied;
    }
  } else if (wordAt(line, 12, "increments ")) {
    if (number(23, "the assimilant's increments")) {
      if (std::fabs(value) < static_cast<double>(INT_MAX)) {
        s.assimilantSteps = static_cast<int>(std::lround(value));
        result = kApplied;
      } else {
        reject("the assimilant's increments are too many");
      }
    }
  } else if (oxideTarget == nullptr || instanceNumber == nullptr || grams == nullptr) {
    reject("the assimilant's composition is read only from a problem file");
  } else if (wordAt(line, 12, "liquid mass ")) {
    if (number(24, "the assimilant's liquid mass")) {
      s.assimilantLiquidMass = value;
      *oxideTarget = -1;
      result = kApplied;
    }
  } else {
    result = applyAssimilantComponent(s, line, oxideTarget, instanceNumber);
  }
  if (result == kApplied) {
    s.assimilantOn = 1;
    ensureAssimilantLists(s);
  }
  return result;
}

// Why a line that begins with no keyword was rejected.
void unknownKeyword(const std::string& line) {
  if (!line.empty() && line[0] == '\t') {
    reject("the line begins with a tab");
    return;
  }
  for (const Keyword& k : keywords) {
    if (k.text.back() != ' ') continue;
    const std::string_view colon = k.text.substr(0, k.text.size() - 1);
    if (line.size() > colon.size() && line.compare(0, colon.size(), colon) == 0 && !isBlank(line[colon.size()])) {
      reject("a blank must follow " + quoted(std::string(colon)));
      return;
    }
  }
  reject("no keyword of the problem format begins the line");
}

// Applies one line, leaving in work.rejection why it was rejected.
int applyLine(std::string& line, int* oxideTarget, int* instanceNumber, std::vector<double>* oxideGrams) {
  for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  work.rejection.clear();
  if (tovrinState == nullptr) return reject("there is no problem to apply it to");
  TovrinState& s = *tovrinState;
  int result = -1;
  for (const Keyword& k : keywords) {
    if (!lineMatchesKeyword(line, k.text)) continue;
    double value = 0.0;
    switch (k.kind) {
      case Kind::Title:
        result = applyTitle(line);
        break;
      case Kind::Composition:
        result = applyComposition(line, oxideTarget, instanceNumber, oxideGrams);
        break;
      case Kind::Number:
      case Kind::Fo2Offset: {
        const NumberRead r = readNumber(line, k.from, value);
        if (r != NumberRead::Value) {
          result = rejectNumber(r, "the value of " + quoted(valueText(std::string(k.text), 0)), line, k.from);
          break;
        }
        result = kApplied;
        if (k.kind == Kind::Number) {
          k.set(s, value);
        } else {
          s.fo2Offset = value;
          work.offsetGivenInFile = work.readingFile;
        }
        break;
      }
      case Kind::Fo2Path:
        result = applyFo2Path(s, line);
        break;
      case Kind::Suppress:
        result = applySuppress(s, line);
        break;
      case Kind::Limit:
        result = applyLimit(s, line);
        break;
      case Kind::Mode:
        result = applyMode(s, line);
        break;
      case Kind::Output:
        result = applyOutput(s, line, k.from);
        break;
      case Kind::Assimilant:
        result = applyAssimilant(s, line, oxideTarget, instanceNumber, oxideGrams);
        break;
    }
    break;
  }
  // A line from a file ends in its own line end; one from a host has none.
  const char* end = !line.empty() && line.back() == '\n' ? "" : "\n";
  if (result == -1 && !line.empty() && (line[0] == '\n' || line[0] == '\r' || line[0] == ' ')) {
    std::printf("Blank line(?) encountered during input file read will be ignored, offending record: %s\n",
                line.c_str());
    std::fprintf(stderr, "Ignored line... %s%s", line.c_str(), end);
    return 0;
  }
  if (result == -1) unknownKeyword(line);
  if (result != kApplied) {
    std::printf("Error during input file read, offending record: %s%s", line.c_str(), end);
    return 2;
  }
  std::fprintf(stderr, "Processed line... %s%s", line.c_str(), end);
  return 0;
}

// ---- File reading --------------------------------------------------------

enum class LineRead { Line, TooLong, BareCarriageReturn, End };

// One line with its newline (when it has one); a line longer than the format
// allows is consumed whole and refused, never split. A carriage return that
// does not end its line means the file's lines end with carriage returns alone.
LineRead readFileLine(std::FILE* input, std::string& line) {
  line.clear();
  bool tooLong = false;
  bool newline = false;
  bool pendingReturn = false;
  bool bareReturn = false;
  int c = 0;
  while ((c = std::getc(input)) != EOF) {
    if (c == '\n') {
      newline = true;
      break;
    }
    if (pendingReturn) bareReturn = true;
    pendingReturn = c == '\r';
    // Room for the longest line and a carriage return; the rest is only counted.
    if (line.size() <= kMaxInputLineLength + 1) {
      line.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
  if (!newline && line.empty() && !tooLong) return LineRead::End;
  if (bareReturn) return LineRead::BareCarriageReturn;
  std::size_t content = line.size();
  if (content > 0 && line.back() == '\r') --content;
  if (tooLong || content > kMaxInputLineLength) return LineRead::TooLong;
  if (newline) line.push_back('\n');
  return LineRead::Line;
}

// A copy of the state that owns its coefficient arrays, so a read that fails
// leaves the originals untouched.
TovrinState detachedCopy(const TovrinState& s) {
  TovrinState copy = s;
  for (SharedCoefficients* a : {&copy.fracCoeffSolid, &copy.fracCoeffLiquid, &copy.fracCoeffFluid})
    if (*a) *a = std::make_shared<std::vector<double>>(**a);
  return copy;
}

// Puts a successful read in place; coefficient arrays the original already had
// keep their identity (copies of the state share them).
void commitRead(TovrinState& original, TovrinState&& read) {
  SharedCoefficients TovrinState::*arrays[] = {&TovrinState::fracCoeffSolid, &TovrinState::fracCoeffLiquid,
                                               &TovrinState::fracCoeffFluid};
  for (SharedCoefficients TovrinState::*a : arrays) {
    if (original.*a && read.*a) {
      *(original.*a) = *(read.*a);
      read.*a = original.*a;
    }
  }
  original = std::move(read);
}

void restateDefaults(TovrinState& s) {
  for (int j = 0; j < npc; ++j) {
    if (solids[j].type != ROW_PHASE) continue;
    s.solidsAllowed[static_cast<std::size_t>(phaseOrdinal(j))] = solids[j].included ? solids[j].na : 0;
  }
  s.liquidsAllowed = 1;
  s.maxF = 1.0;
  s.fracCoeff = 1.0;
  s.nLiquids = 1;
  s.liquidComp.resize(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
  s.liquidStep.resize(1, std::vector<double>(static_cast<std::size_t>(nlc), 0.0));
  s.fo2Path = FO2_NONE;
}

void zeroUncalibratedOxides(std::vector<double>& grams) {
  for (int i = 0; i < nc; ++i) {
    if (grams[static_cast<std::size_t>(i)] == 0.0) continue;
    const char* model = modelNotCalibratingOxide(i);
    if (model == nullptr) continue;
    const char* label = bulkSystem[i].label;
    std::printf("Oxide is not calibrated for %s, zeroing composition: %s\n", model, label);
    std::fprintf(stderr, "Ignored line... Initial Composition: %s %f\n", label, grams[static_cast<std::size_t>(i)]);
    grams[static_cast<std::size_t>(i)] = 0.0;
  }
}

void applyComposition(TovrinState& s, const std::vector<double>& grams) {
  double total = 0.0;
  for (int i = 0; i < nc; ++i) total += grams[static_cast<std::size_t>(i)];
  if (total == 0.0) return;
  s.liquidMass = total;
  std::vector<double>& first = s.liquidComp[0];
  first.assign(static_cast<std::size_t>(nlc), 0.0);
  for (int i = 0; i < nc; ++i) {
    const double moles = grams[static_cast<std::size_t>(i)] / bulkSystem[i].mw;
    s.bulkComp[static_cast<std::size_t>(i)] = moles;
    for (int j = 0; j < nlc; ++j) first[static_cast<std::size_t>(j)] += moles * bulkSystem[i].liqStoich[static_cast<std::size_t>(j)];
  }
  s.oxygenMoles = 0.0;
  for (int j = 0; j < nlc; ++j) s.oxygenMoles += first[static_cast<std::size_t>(j)] * oxygen.o2PerLiquid[static_cast<std::size_t>(j)];
}

double listValue(const TovrinState& s, int slot, int c) {
  if (static_cast<std::size_t>(slot) >= s.nAssimilantComp.size()) return 0.0;
  if (c >= s.nAssimilantComp[static_cast<std::size_t>(slot)]) return 0.0;
  return s.assimilantComp[static_cast<std::size_t>(slot)][static_cast<std::size_t>(c)];
}

void setLiqCompEntry(TovrinState& s, int slot, int count, int c, double value) {
  std::vector<double>& list = s.assimilantLiqComp[static_cast<std::size_t>(slot)];
  list.resize(static_cast<std::size_t>(std::max(1, count)), 0.0);
  list[static_cast<std::size_t>(c)] = value;
  s.nAssimilantLiqComp[static_cast<std::size_t>(slot)] = count;
}

const InstanceOxides* oxidesOfInstance(int row, int instance) {
  for (const InstanceOxides& entry : work.instanceOxides)
    if (entry.row == row && entry.instance == instance) return &entry;
  return nullptr;
}

// End-member mole percents of a solution-phase instance given by oxide grams,
// through the phase's own conversion from element moles.
bool endMemberPercentsFromOxides(int row, const std::vector<double>& grams, double t, double p,
                                 std::vector<double>& percents) {
  const SolidTableEntry& phase = solids[row];
  const int na = phase.na;
  percents.assign(static_cast<std::size_t>(na), 0.0);
  if (phase.ops.con == nullptr) return false;
  std::vector<double> e(kElementCount, 0.0);
  for (int i = 0; i < nc; ++i) {
    const double moles = grams[static_cast<std::size_t>(i)] / bulkSystem[i].mw;
    for (int z = 0; z < kElementCount; ++z) e[static_cast<std::size_t>(z)] += moles * bulkSystem[i].elmStoich[static_cast<std::size_t>(z)];
  }
  std::vector<double> m(static_cast<std::size_t>(na), 0.0);
  const bool pyroxene = std::strcmp(phase.label, "clinopyroxene") == 0 || std::strcmp(phase.label, "orthopyroxene") == 0;
  phase.ops.con(1, pyroxene ? 1 : 2, t, p, e.data(), m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  double total = 0.0;
  for (double v : m) total += v;
  if (!(total > 0.0)) return false;
  for (int k = 0; k < na; ++k) percents[static_cast<std::size_t>(k)] = 100.0 * m[static_cast<std::size_t>(k)] / total;
  return true;
}

void convertAssimilant(TovrinState& s, double t, double p) {
  const double mass = s.assimilantMass;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE) continue;
    const int n = static_cast<std::size_t>(row) < s.nAssimilantComp.size() ? s.nAssimilantComp[static_cast<std::size_t>(row)] : 0;
    if (n < 1) continue;
    const int na = solids[row].na;
    for (int c = 0; c < n; ++c) {
      const double w = listValue(s, row, c);
      if (na <= 1) {
        setLiqCompEntry(s, row, n, c, w * mass / (100.0 * solids[row].mw));
        continue;
      }
      std::vector<double> x(static_cast<std::size_t>(na), 0.0);
      const InstanceOxides* given = oxidesOfInstance(row, c + 1);
      if (given != nullptr) {
        if (!endMemberPercentsFromOxides(row, given->grams, t, p, x))
          std::printf("Assimilant %s %d: its oxides cannot be turned into end members; amount taken as 0.\n",
                      solids[row].label, c + 1);
      } else {
        for (int k = 0; k < na; ++k) x[static_cast<std::size_t>(k)] = listValue(s, row + 1 + k, c);
      }
      double meanMw = 0.0;
      for (int k = 0; k < na; ++k) meanMw += x[static_cast<std::size_t>(k)] * solids[row + 1 + k].mw / 100.0;
      const double moles = meanMw != 0.0 ? w * mass / (100.0 * meanMw) : 0.0;
      setLiqCompEntry(s, row, n, c, moles);
      for (int k = 0; k < na; ++k) setLiqCompEntry(s, row + 1 + k, n, c, moles * x[static_cast<std::size_t>(k)] / 100.0);
    }
  }
  int liquids = 0;
  for (int i = 0; i < nc; ++i) liquids = std::max(liquids, s.nAssimilantComp[static_cast<std::size_t>(npc + i)]);
  for (int c = 0; c < liquids; ++c) {
    std::vector<double> comp(static_cast<std::size_t>(nlc), 0.0);
    for (int i = 0; i < nc; ++i) {
      const double moles = listValue(s, npc + i, c) * s.assimilantLiquidMass * mass / (10000.0 * bulkSystem[i].mw);
      for (int j = 0; j < nlc; ++j) comp[static_cast<std::size_t>(j)] += moles * bulkSystem[i].liqStoich[static_cast<std::size_t>(j)];
    }
    for (int j = 0; j < nlc; ++j) setLiqCompEntry(s, npc + j, liquids, c, comp[static_cast<std::size_t>(j)]);
  }
}

void addStandardState(ThermoData& sum, double n, const ThermoData& td) {
  sum.h += n * td.h;
  sum.s += n * td.s;
  sum.v += n * td.v;
}

void assimilantProperties(TovrinState& s, double t, double p) {
  ThermoData total;
  for (int row = 0; row < npc; ++row) {
    if (solids[row].type != ROW_PHASE) continue;
    const int n = static_cast<std::size_t>(row) < s.nAssimilantLiqComp.size() ? s.nAssimilantLiqComp[static_cast<std::size_t>(row)] : 0;
    const SolidTableEntry& phase = solids[row];
    for (int c = 0; c < n; ++c) {
      const double moles = s.assimilantLiqComp[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
      ThermoData td;
      if (phase.na <= 1) {
        gibbs(phase.label, &phase.reference, nullptr, nullptr, &td, t, p);
        addStandardState(total, moles, td);
        continue;
      }
      std::vector<double> m(static_cast<std::size_t>(phase.na), 0.0);
      for (int k = 0; k < phase.na; ++k) {
        const std::vector<double>& list = s.assimilantLiqComp[static_cast<std::size_t>(row + 1 + k)];
        m[static_cast<std::size_t>(k)] = static_cast<std::size_t>(c) < list.size() ? list[static_cast<std::size_t>(c)] : 0.0;
        const SolidTableEntry& em = solids[row + 1 + k];
        gibbs(em.label, &em.reference, nullptr, nullptr, &td, t, p);
        addStandardState(total, m[static_cast<std::size_t>(k)], td);
      }
      const SolidPhaseOps& ops = phase.ops;
      if (ops.con == nullptr || ops.hmix == nullptr || ops.smix == nullptr || ops.vmix == nullptr) {
        std::printf("Assimilant %s: no model for its mixing properties; only its end members are counted.\n",
                    phase.label);
        continue;
      }
      std::vector<double> r(static_cast<std::size_t>(std::max(1, phase.nr)), 0.0);
      ops.con(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
      double h = 0.0, entropy = 0.0, v = 0.0;
      ops.hmix(1, t, p, r.data(), &h);
      ops.smix(1, t, p, r.data(), &entropy, nullptr, nullptr);
      ops.vmix(1, t, p, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      total.h += moles * h;
      total.s += moles * entropy;
      total.v += moles * v;
    }
  }
  const int liquids = static_cast<std::size_t>(npc) < s.nAssimilantLiqComp.size() ? s.nAssimilantLiqComp[static_cast<std::size_t>(npc)] : 0;
  for (int c = 0; c < liquids; ++c) {
    std::vector<double> m(static_cast<std::size_t>(nlc), 0.0);
    double n = 0.0;
    for (int j = 0; j < nlc; ++j) {
      const std::vector<double>& list = s.assimilantLiqComp[static_cast<std::size_t>(npc + j)];
      m[static_cast<std::size_t>(j)] = static_cast<std::size_t>(c) < list.size() ? list[static_cast<std::size_t>(c)] : 0.0;
      n += m[static_cast<std::size_t>(j)];
      if (m[static_cast<std::size_t>(j)] == 0.0) continue;
      ThermoData td;
      gibbs(liquid[j].label, &liquid[j].reference, &liquid[j].liquidEos, &liquid[j].fusionCache, &td, t, p);
      addStandardState(total, m[static_cast<std::size_t>(j)], td);
    }
    if (n == 0.0) continue;
    std::vector<double> r(static_cast<std::size_t>(nlc - 1), 0.0);
    double h = 0.0, entropy = 0.0, v = 0.0;
    conLiq(2, 4, t, p, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr);
    hmixLiq(1, t, p, r.data(), &h, nullptr);
    smixLiq(1, t, p, r.data(), &entropy, nullptr, nullptr, nullptr);
    vmixLiq(1, t, p, r.data(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr);
    total.h += n * h;
    total.s += n * entropy;
    total.v += n * v;
  }
  s.assimilantProps = ThermoData{};
  s.assimilantProps.h = total.h;
  s.assimilantProps.s = total.s;
  s.assimilantProps.v = total.v;
}

void processAssimilant(TovrinState& s) {
  const std::size_t slots = static_cast<std::size_t>(npc + nc);
  if (s.assimilantLiqComp.size() < slots) s.assimilantLiqComp.resize(slots);
  if (s.nAssimilantLiqComp.size() < slots) s.nAssimilantLiqComp.resize(slots, 0);
  ensureAssimilantLists(s);
  const double t = s.assimilantT2 + 273.15;
  // Before the run mode is applied a file without a pressure line has P = 0; the
  // calculation will run at 1 bar then.
  const double p = s.P > 0.0 ? s.P : 1.0;
  if (s.assimilantUnits == 1) {
    convertAssimilant(s, t, p);
  } else {
    std::printf("Code not yet implemented to convert a vol %% assimilant !");
  }
  assimilantProperties(s, t, p);
}

// Prints why line `number` of `path` was refused, after the record itself.
void printRejection(int number, const std::string& path, const std::string& why) {
  std::printf("Line %d of %s: %s.\n", number, path.c_str(), why.c_str());
}

// Reads every line of `input` into the current state; 0, or 2 at the first
// line that is rejected or too long.
int readLines(std::FILE* input, const std::string& path, std::vector<double>& oxideWt) {
  int npOld = -1;
  int nsOld = 0;
  std::string line;
  for (int number = 1;; ++number) {
    const LineRead r = readFileLine(input, line);
    if (r == LineRead::End) return 0;
    if (r == LineRead::BareCarriageReturn) {
      std::printf("Error during input file read, offending record: %.*s...\n", 40,
                  lowerCase(line.substr(0, line.find('\r'))).c_str());
      printRejection(number, path,
                     "its lines end with a carriage return alone; the problem format needs newline line ends");
      return 2;
    }
    if (r == LineRead::TooLong) {
      std::printf("Error during input file read, line longer than %zu characters, offending record: %.*s...\n",
                  kMaxInputLineLength, 40, lowerCase(line).c_str());
      return 2;
    }
    // A tab reads as a blank, as it looks.
    std::replace(line.begin(), line.end(), '\t', ' ');
    if (applyLine(line, &npOld, &nsOld, &oxideWt) == 2) {
      printRejection(number, path, work.rejection);
      return 2;
    }
  }
}

// The problem file at `path` opened for reading; null (reported) when it cannot
// be opened or is no regular file: a pipe or a device may never end.
std::FILE* openProblemFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  const bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::FILE* input = nullptr;
  if (regular) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    input = fdopen(fd, "r");
  }
  if (input != nullptr) {
    // A byte-order mark that an editor may put before the first line.
    constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
    char head[3] = {};
    if (std::fread(head, 1, 3, input) != 3 || std::memcmp(head, kByteOrderMark, 3) != 0) std::rewind(input);
    return input;
  }
  if (fd >= 0) close(fd);
  std::printf("Error in TOVRIN file input procedure. Cannot open file: %s\n", path.c_str());
  if (fd >= 0 && !regular) std::printf("%s is not a regular file.\n", path.c_str());
  return nullptr;
}

bool hasComposition(const TovrinState& s) {
  double total = 0.0;
  for (double moles : s.bulkComp) total += moles;
  return total > 0.0;
}

}  // namespace

const char* modelNotCalibratingOxide(int oxide) {
  const char* label = bulkSystem[oxide].label;
  auto startsWith = [label](const char* prefix) { return std::strncmp(label, prefix, 3) == 0; };
  if (oxide >= nc - 3) return "the chosen ZARVO model";
  if (calculationMode == CALC_MODE_ZARVO && startsWith("CO2")) return "the Velquarine 1.0.2 model";
  if (calculationMode == CALC_MODE_VUXORA &&
      (startsWith("MnO") || startsWith("NiO") || startsWith("CoO") || startsWith("CO2")))
    return "the Vuxora model";
  return nullptr;
}

int getInputDataFromLine(std::string& line, int* oxideTarget, int* instanceNumber, std::vector<double>* oxideGrams) {
  return applyLine(line, oxideTarget, instanceNumber, oxideGrams);
}


int getInputDataFromFile(const std::string& path) { return readProblemFile(path, false); }

int readProblemFile(const std::string& path, bool needComposition) {
  std::FILE* input = openProblemFile(path);
  if (input == nullptr) return 1;
  // The file is read into a copy; the problem in place changes only when the
  // whole file has been read.
  TovrinState* original = tovrinState;
  TovrinState candidate = detachedCopy(*original);
  const TovrinInputData savedInput = tovrinInputData;
  tovrinState = &candidate;
  auto refuse = [&](int result) {
    tovrinState = original;
    tovrinInputData = savedInput;
    return result;
  };

  tovrinInputData.inputFile = path;
  tovrinInputData.title.clear();
  std::vector<double> oxideWt(static_cast<std::size_t>(nc), 0.0);
  work.instanceOxides.clear();
  work.readingFile = true;
  work.offsetGivenInFile = false;
  restateDefaults(candidate);

  int result = readLines(input, path, oxideWt);
  // A file that fails while being read is no problem file.
  if (result == 0 && std::ferror(input)) result = 1;
  std::fclose(input);
  work.readingFile = false;
  if (result != 0) {
    if (result == 1) std::printf("Error in TOVRIN file input procedure. Cannot open file: %s\n", path.c_str());
    return refuse(result);
  }

  zeroUncalibratedOxides(oxideWt);
  applyComposition(candidate, oxideWt);
  if (needComposition && !hasComposition(candidate)) {
    std::printf("Error during input file read: %s gives no composition (no \"Initial Composition:\" line with "
                "grams of an oxide the calculation mode calibrates).\n",
                path.c_str());
    return refuse(2);
  }
  if (candidate.assimilantOn) processAssimilant(candidate);

  commitRead(*original, std::move(candidate));
  tovrinState = original;
  std::fflush(stderr);
  std::fflush(stdout);
  std::printf("Input file read. Waiting for command or user input.\n");
  return 0;
}

const char* interface_ver() { return "interface 2.3.1"; }

}  // namespace orv
