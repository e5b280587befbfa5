// One line of the problem format ("ZARVO file") applied to the current state:
// the keyword reader shared by the file reader of the console and the library.
#include "io/input_lines.h"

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

namespace orv {

// Turns one text line of a problem into changes of the current state, with a reason kept when the
// line is refused. getInputDataFromLine lower-cases the line, takes the first entry of the keyword
// table that matches and hands over to the handler of its kind, which reads words and numbers at
// fixed positions. Handlers write to tovrinState, the title to tovrinInputData, and rejection
// texts, the offset flag and oxide grams per assimilant instance to this shared object. Lines
// depend on earlier ones: a fractionation mode copies the coefficient set so far, and an
// assimilant phase must precede its end members.
InputLineWork inputLineWork;

std::string lowerCase(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char may hold for non-ASCII bytes.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Counts the phase rows before this one, which gives the index into solidsAllowed. With rows
// phase, end member, end member, phase, row 3 has ordinal 1. The solid fractionation coefficients
// use the row itself instead, so the two indexes must not be mixed.
int phaseOrdinal(int row) {
  int k = 0;
  for (int j = 0; j < row; ++j)
    if (solids[j].type == ROW_PHASE) ++k;
  return k;
}

// Slots 0 to npc - 1 belong to the rows of the solids table and slot npc + i to oxide i. The lists
// only grow here, so values already stored survive repeated calls.
void ensureAssimilantLists(TovrinState& s) {
  const std::size_t slots = static_cast<std::size_t>(npc + nc);
  if (s.assimilantComp.size() < slots) s.assimilantComp.resize(slots);
  if (s.nAssimilantComp.size() < slots) s.nAssimilantComp.resize(slots, 0);
}

const char* modelNotCalibratingOxide(int oxide) {
  const char* label = bulkSystem[oxide].label;
  auto startsWith = [label](const char* prefix) { return std::strncmp(label, prefix, 3) == 0; };
  // The last three oxides of the table are refused in any mode, so this test needs no look at the
  // label or the calculation mode. The later tests compare just the first three characters, case
  // included.
  if (oxide >= nc - 3) return "the chosen ZARVO model";
  if (calculationMode == CALC_MODE_ZARVO && startsWith("CO2")) return "the Velquarine 1.0.2 model";
  if (calculationMode == CALC_MODE_VUXORA &&
      (startsWith("MnO") || startsWith("NiO") || startsWith("CoO") || startsWith("CO2")))
    return "the Vuxora model";
  return nullptr;
}

namespace {

InputLineWork& work = inputLineWork;

// Result of applying one line: applied, rejected (nothing changed).
constexpr int kApplied = 0;
constexpr int kRejected = 2;

// Keeps the reason for the caller and returns the code, so a handler can write "return
// reject(...)". A later call replaces the text.
int reject(std::string why) {
  work.rejection = std::move(why);
  return kRejected;
}

// ---- Text helpers --------------------------------------------------------

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Keywords match over the shorter of the line and the keyword.
bool lineMatchesKeyword(const std::string& line, std::string_view keyword) {
  // A line shorter than the keyword matches when it is a beginning of it: "initial" selects
  // "initial composition: ", the first entry it fits. The handler then finds its position past the
  // end of the line and rejects it. An empty line matches the first entry in the same way.
  const std::size_t n = std::min(line.size(), keyword.size());
  return line.compare(0, n, keyword.data(), n) == 0;
}

// A word of a table, or a label, matches only when the whole of it stands at
// `pos`: a line cut short never selects the first word of a table.
bool wordAt(const std::string& line, std::size_t pos, std::string_view word) {
  // The position test must come first, since std::string::compare throws when the position is past
  // the end. What follows the word is not looked at, so a word that begins another must be tried
  // after the longer one.
  if (word.empty() || pos > line.size()) return false;
  return line.compare(pos, word.size(), word.data(), word.size()) == 0;
}

enum class NumberRead { Value, Empty, Invalid };

// The rest of the line from `pos` without the blanks around it, for messages.
std::string valueText(const std::string& line, std::size_t pos) {
  if (pos >= line.size()) return "";
  // Both ends move inward over blanks, the line end included, so a quoted value does not break the
  // message across two lines.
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
  // Empty and Invalid are kept apart because applyLimit accepts a missing number but refuses a
  // malformed one. The value is written only when Value is returned, so a caller's variable keeps
  // its content otherwise.
  if (pos >= line.size()) return NumberRead::Empty;
  const char* s = line.c_str() + pos;
  while (*s != '\0' && isBlank(*s)) ++s;
  if (*s == '\0') return NumberRead::Empty;
  char* end = nullptr;
  const float f = std::strtof(s, &end);
  // Three cases fail here: no digits were read, the result is infinite or not a number (1e39
  // overflows single precision), or text follows the number.
  if (end == s || !std::isfinite(f) || !onlyBlanks(end)) return NumberRead::Invalid;
  value = static_cast<double>(f);
  return NumberRead::Value;
}

// A number after an optional separator (white space, then at most one colon).
NumberRead readNumberAfterName(const std::string& line, std::size_t pos, double& value) {
  while (pos < line.size() && isBlank(line[pos]) && line[pos] != '\n') ++pos;
  // Accepts both "liquid 2" and "liquid: 2". For "limit number: liquid: 2" the position starts at
  // 20 on the colon, moves to 21, and readNumber skips the blank before the 2.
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
  // An absent number gives 0, which the callers turn into the first liquid or fluid. Text such as
  // "1.5" or "2x" leaves characters behind and gives no value.
  if (onlyBlanks(s)) return 0;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(s, &end, 10);
  if (end == s || !onlyBlanks(end)) return std::nullopt;
  // long may be wider than int, so the result is brought into int range before the cast; strtol
  // itself already stops at the limits of long.
  return static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
}

// A count from a number: truncated toward zero, negatives as 0.
int countFrom(double v) {
  // Written as a negated comparison so that a NaN gives 0 as well. The upper test has to come
  // before the cast, because converting a double outside int range is undefined. For example 2.9
  // gives 2 and 0.5 gives 0.
  if (!(v > 0.0)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

// ---- Table helpers -------------------------------------------------------

// Pure phases, and solution phases whose model is present.
bool phaseSelectable(int row) {
  return solids[row].type == ROW_PHASE && (solids[row].na <= 1 || solids[row].ops.con != nullptr);
}

// The nearest phase row at or before `row`.
int phaseRowOf(int row) {
  while (row > 0 && solids[row].type != ROW_PHASE) --row;
  return row;
}

// Creates the array when there is none and lengthens a short one with zeros. An existing array is
// changed in place, so anything else holding the same pointer sees the new coefficients.
std::vector<double>& ensureCoefficients(SharedCoefficients& array, int n) {
  if (!array) array = std::make_shared<std::vector<double>>(static_cast<std::size_t>(n), 0.0);
  if (array->size() < static_cast<std::size_t>(n)) array->resize(static_cast<std::size_t>(n), 0.0);
  return *array;
}

void appendAssimilantValue(TovrinState& s, int slot, double value) {
  std::vector<double>& list = s.assimilantComp[static_cast<std::size_t>(slot)];
  int& n = s.nAssimilantComp[static_cast<std::size_t>(slot)];
  // The count, not the list's size, says how many values are valid. With a count of 1 and three
  // stored values, the list is cut to one, the new value becomes the second, and both count and
  // size end at 2.
  list.resize(static_cast<std::size_t>(n));
  list.push_back(value);
  ++n;
}

// ---- Keyword table -------------------------------------------------------

enum class Kind { Title, Composition, Number, Fo2Offset, Fo2Path, Suppress, Limit, Mode, Output, Assimilant };

using NumberSetter = void (*)(TovrinState&, double);

// The text is in lower case because the line is lowered before the comparison. The start position
// is used for numbers, the offset and the output words; the other handlers carry their own
// position, so a changed keyword length must be changed there too. The setter is null for kinds
// other than Number.
struct Keyword {
  std::string_view text;
  std::size_t from;
  Kind kind;
  NumberSetter set;
};

// The order matters, as the first match wins: "set min phi: fluid", "water" and "liquid" stand
// before the bare "set min phi: ". The temperature entry also fills the working value in kelvin:
// "initial temperature: 1200" sets tStart to 1200 and T to 1473.15.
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

// A word with a number in it stands for a buffer and an offset together: "+2fmq" selects FO2_QFM
// with 2.0. The plain flag marks the words that may leave an offset line of the same file in
// force; "none" lacks it and so sets the offset to 0.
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
// "both_0" and "txt_0" must stand before "both" and "txt", since wordAt would accept the shorter
// word at the start of the longer one.
const OutputWord outputWords[] = {{"none", OUTPUT_NONE}, {"tbl", OUTPUT_TBL},     {"both_0", OUTPUT_BOTH_0},
                                  {"both", OUTPUT_BOTH}, {"txt_0", OUTPUT_TXT_0}, {"txt", OUTPUT_TXT}};

// "\"word\"" for messages.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Rejects a line whose word at `pos` names nothing of `what` (for example "no
// phase is named"); an extra blank before the word is the likelier fault.
int rejectWord(const std::string& line, std::size_t pos, const char* what) {
  // One less than the position drops the blank that ends the keyword: for "suppress: " the
  // position is 10 and the message quotes the 9 characters "suppress:". The minimum covers a line
  // cut short before that.
  const std::string keyword = line.substr(0, std::min(line.size(), pos - 1));
  const std::string word = wordText(line, pos);
  if (word.empty()) return reject(quoted(keyword) + " is followed by no name");
  // wordText skips leading blanks while the handlers compare exactly at the position, so a valid
  // name after two blanks arrives here and would otherwise be reported as unknown.
  if (pos < line.size() && isBlank(line[pos])) return reject(quoted(keyword) + " is followed by more than one blank");
  return reject(std::string(what) + " " + quoted(word));
}

// Only the first word after the keyword is kept, and in lower case because the whole line was
// lowered before: "title: My Run" stores "my".
int applyTitle(const std::string& line) {
  std::size_t at = 7;
  while (at < line.size() && isBlank(line[at])) ++at;
  std::size_t end = at;
  while (end < line.size() && !isBlank(line[end]) && line[end] != '\0') ++end;
  if (end == at) return reject("the title has no word");
  tovrinInputData.title = line.substr(at, end - at);
  return kApplied;
}

// Finds the oxide whose label stands at position 21 and reads its amount right behind it; for a
// three-letter label that is position 24. The amount replaces an earlier one for the same oxide,
// zero is accepted, and the oxide target is set to -1 so that later assimilant oxides no longer go
// to a phase instance.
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
    // The array is sized only once the amount is valid; oxides that have not been given stay at 0.
    if (grams->size() < static_cast<std::size_t>(nc)) grams->resize(static_cast<std::size_t>(nc), 0.0);
    *oxideTarget = -1;
    (*grams)[static_cast<std::size_t>(i)] = value;
    return kApplied;
  }
  return rejectWord(line, 21, "no oxide is named");
}

// In a file, "log fo2 offset: 0.5" and "log fo2 path: fmq" give FO2_QFM with 0.5 in either order.
// "+1fmq" after that offset line sets 1.0, and "abs" leaves the offset as it is. When no file is
// being read, "fmq" sets the offset to 0.
int applyFo2Path(TovrinState& s, const std::string& line) {
  for (const BufferWord& b : bufferWords) {
    if (!wordAt(line, 14, b.word)) continue;
    s.fo2Path = b.path;
    // Within one file, an offset line stands whatever its place: a plain buffer
    // word does not wipe it.
    if (!b.keepsOffset && !(b.plain && work.readingFile && work.offsetGivenInFile)) s.fo2Offset = b.offset;
    return kApplied;
  }
  // The order of the two tests protects the index: line[14] is read only when some text was found
  // from 14 on. Missing words and extra blanks get their own message, and an unknown word gets the
  // list of valid ones.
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

// An entry of 0 in solidsAllowed keeps the phase out. "none" puts each phase and the liquid back
// to 1, which also undoes counts set by earlier "limit number" or "multiple liquids" lines, so the
// order of the lines counts.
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

// A name without a number is accepted and leaves the present count alone. A number is truncated,
// so 2.9 allows two, and zero or a negative value allows none.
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
  // The table's label may have capitals, but lower-casing keeps its length, so its strlen still
  // gives the position behind the name in the lowered line.
  const std::size_t at = 14 + std::strlen(solids[j].label);
  const NumberRead r = readNumberAfterName(line, at, value);
  if (r == NumberRead::Invalid) return rejectNumber(r, std::string("the number of ") + solids[j].label, line, at);
  if (r == NumberRead::Value) s.solidsAllowed[static_cast<std::size_t>(phaseOrdinal(j))] = countFrom(value);
  return kApplied;
}

// Longer words are tested before their beginnings: "fractionate liquids" before "fractionate
// liquid", and "fractionate " with a phase name after all fixed words. Each fractionating branch
// copies the present s.fracCoeff into its array, so a "set fractionation coefficient" line takes
// effect only for mode lines that follow it.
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
    // Clears the three switches and zeroes the arrays that exist, so a later line naming one phase
    // does not bring back coefficients set earlier for others.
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
    // The number counts from 1 and is held between 1 and nlc before it becomes an index: "liquid
    // 2" writes element 1 when nlc is at least 2, while a missing number, 0 or a negative one
    // writes element 0.
    c[static_cast<std::size_t>(std::min(std::max(*n, 1), nlc) - 1)] = s.fracCoeff;
    return kApplied;
  }
  if (wordAt(line, at, "fractionate fluid")) {
    const std::optional<int> n = readInteger(line, 23);
    if (!n) return reject("the fluid's number is not a whole number: " + quoted(valueText(line, 23)));
    s.fracFluids = 1;
    std::vector<double>& c = ensureCoefficients(s.fracCoeffFluid, 2);
    // There are two fluid slots: 2 or more selects the second, anything lower or no number the
    // first.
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
    // The solid coefficients are indexed by the table row, unlike solidsAllowed, which needs
    // phaseOrdinal.
    if (phaseSelectable(j)) c[static_cast<std::size_t>(j)] = s.fracCoeff;
    return kApplied;
  }
  if (wordAt(line, at, "multiple liquids")) {
    s.liquidsAllowed = nlc;
    return kApplied;
  }
  if (wordAt(line, at, "isenthalpic")) {
    // The three constraints exclude one another. Each of these branches sets its own flag and
    // clears the other two, so the last such line decides.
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

// The start position is passed in because two keywords of different length lead here, "output: "
// with 8 and "set output: " with 12.
int applyOutput(TovrinState& s, const std::string& line, std::size_t from) {
  for (const OutputWord& w : outputWords) {
    if (!wordAt(line, from, w.word)) continue;
    s.outputMode = w.mode;
    return kApplied;
  }
  if (valueText(line, from).empty() || isBlank(line[from])) return rejectWord(line, from, "no output is named");
  return reject(quoted(wordText(line, from)) + " is no output: none, tbl, both_0, both, txt_0 or txt");
}

// Returns the oxide grams of one instance of a phase, adding a zero-filled entry the first time.
// The reference is good only until the next entry is added, since push_back may move the vector's
// elements; the caller writes through it at once.
std::vector<double>& gramsOfInstance(int row, int instance) {
  for (InstanceOxides& entry : work.instanceOxides)
    if (entry.row == row && entry.instance == instance) return entry.grams;
  work.instanceOxides.push_back({row, instance, std::vector<double>(static_cast<std::size_t>(nc), 0.0)});
  return work.instanceOxides.back().grams;
}

// Tries the rows of the solids table first and the oxides after them. A phase line appends an
// amount, and its form with " mass " also makes that instance the target of the oxide lines that
// follow. An end member belongs to the instance its phase line opened, so the phase has to come
// first.
int applyAssimilantComponent(TovrinState& s, const std::string& line, int* oxideTarget, int* instanceNumber) {
  double value = 0.0;
  for (int j = 0; j < npc; ++j) {
    const std::string label = lowerCase(solids[j].label);
    if (!wordAt(line, 12, label)) continue;
    const std::size_t after = 12 + label.size();
    const std::string field = std::string("the assimilant's ") + solids[j].label;
    if (solids[j].type == ROW_PHASE) {
      const bool instance = wordAt(line, after, " mass ");
      // " mass " with its blanks is six characters, so the number starts six further on; without
      // that word it starts right after the label.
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
    // Equal counts mean that this row already has a value for each instance of its phase, or that
    // no instance exists yet. With two instances and one value the row takes the second; a third
    // value finds 2 and 2 and moves on to later rows, then to the oxides.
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
    // With a target the amount is set for that instance, and a repeated oxide overwrites it.
    // Without one it is appended to the oxide's own list behind the solid rows.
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

// Settings that need only the state are handled before the test for null pointers, so they also
// work for a caller that passes none. The result starts as rejected, so a failing branch has only
// to record its reason.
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
      // The range is tested before rounding, since a larger value would not fit the int.
      // std::lround rounds halves away from zero, so 2.5 becomes 3.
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
    // Any accepted assimilant line, even one that gives only the units, switches assimilation on
    // and makes sure the lists have their full length.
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
    // Only keywords that end in a blank can lack one. For "final pressure:500" the text without
    // its blank matches and a digit follows, so the message asks for the blank.
    if (k.text.back() != ' ') continue;
    const std::string_view colon = k.text.substr(0, k.text.size() - 1);
    if (line.size() > colon.size() && line.compare(0, colon.size(), colon) == 0 && !isBlank(line[colon.size()])) {
      reject("a blank must follow " + quoted(std::string(colon)));
      return;
    }
  }
  reject("no keyword of the problem format begins the line");
}

}  // namespace

// Returns 0 when the line was applied or ignored as blank and 2 when it was refused, with the
// reason in work.rejection. The caller's string is changed to lower case. The three pointers may
// be null for lines other than compositions; they carry the oxide target from one line to the
// next, so a file reader has to pass the same variables throughout.
int getInputDataFromLine(std::string& line, int* oxideTarget, int* instanceNumber, std::vector<double>* oxideGrams) {
  for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  work.rejection.clear();
  if (tovrinState == nullptr) return reject("there is no problem to apply it to");
  TovrinState& s = *tovrinState;
  // -1 stands for "no keyword matched" and is kept apart from a rejection, because only such a
  // line may still pass as blank.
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
          // Set only while a file is being read; applyFo2Path consults it when a plain buffer word
          // follows.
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
    // Leaves the keyword loop after the first match, where the breaks above leave only the switch.
    // Without it "set min phi: fluid 0.1" would go on to match "set min phi: " and be rejected, as
    // "fluid 0.1" is no number.
    break;
  }
  // A line from a file ends in its own line end; one from a host has none.
  const char* end = !line.empty() && line.back() == '\n' ? "" : "\n";
  // A line that starts with a blank and matches no keyword is skipped with 0, even when text
  // follows the blank. One that starts with a tab is not covered and is rejected below.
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

}  // namespace orv
