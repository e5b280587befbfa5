// Chemical-formula parser: element symbols with optional (negative or
// fractional) counts and one level of parenthesised groups with a multiplier.
#include "core/formula.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/tables.h"

namespace orv {

namespace {

// Value of the longest leading part of `text` that forms a decimal number
// ([-]digits[.digits]); 0 when there is none.
double leadingDecimal(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  double value = 0.0;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10.0 + (text[i] - '0');
    digits = true;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      value += (text[i] - '0') * scale;
      scale *= 0.1;
      digits = true;
      ++i;
    }
  }
  if (!digits) return 0.0;
  return negative ? -value : value;
}

int lookupSymbol(const std::string& symbol) {
  if (symbol.empty() || symbol.size() > 2) return -1;
  for (int z = 1; z < kElementCount; ++z) {
    if (symbol == elements[z].symbol) return z;
  }
  return -1;
}

bool isCountChar(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

class FormulaScan {
 public:
  FormulaScan(const char* formula, double* counts) : text_(formula), counts_(counts) {}

  double run() {
    for (std::size_t pos = 0; pos <= text_.size(); ++pos) {
      // The end of the text flushes the last term as a blank would.
      const char c = pos < text_.size() ? text_[pos] : '\0';
      const bool end = pos == text_.size();
      if (end || c == ' ' || c == '(' || c == ')' || std::isupper(static_cast<unsigned char>(c))) {
        if (!endTerm()) return 0.0;
      }
      if (end) break;
      if (c == ' ') return 0.0;  // no blank may stand anywhere in a formula
      if (std::islower(static_cast<unsigned char>(c))) {
        if (element_ >= 0 && !commit()) return 0.0;
        symbol_ += c;
      } else if (std::isupper(static_cast<unsigned char>(c))) {
        symbol_.assign(1, c);
      } else if (isCountChar(c)) {
        if (number_.empty() && element_ < 0) {
          element_ = lookupSymbol(symbol_);
          if (element_ < 0) return 0.0;
          symbol_.clear();
        }
        number_ += c;
      } else if (c == '(') {
        if (!openGroup(pos)) return 0.0;
      } else if (c == ')') {
        multiplier_ = 1.0;
      } else {
        return 0.0;
      }
    }
    return weight_;
  }

 private:
  // Commits the pending term, if any. False when its symbol is unknown.
  bool endTerm() {
    if (!symbol_.empty()) {
      element_ = lookupSymbol(symbol_);
      symbol_.clear();
      if (element_ < 0) return false;
    }
    return element_ < 0 || commit();
  }

  bool commit() {
    const double count = number_.empty() ? 1.0 : leadingDecimal(number_);
    counts_[element_] += count * multiplier_;
    weight_ += count * elements[element_].atomicWeight * multiplier_;
    number_.clear();
    element_ = -1;
    return true;
  }

  // The group's multiplier follows its closing parenthesis; it is taken out of
  // the text so that scanning continues inside the group.
  bool openGroup(std::size_t pos) {
    const std::size_t close = text_.find(')', pos + 1);
    if (close == std::string::npos) return false;
    std::size_t stop = close + 1;
    while (stop < text_.size() && text_[stop] != '(' && text_[stop] != ' ' &&
           !std::isupper(static_cast<unsigned char>(text_[stop]))) {
      ++stop;
    }
    const std::string multiplierText = text_.substr(close + 1, stop - close - 1);
    multiplier_ = multiplierText.empty() ? 1.0 : leadingDecimal(multiplierText);
    text_.erase(close + 1, stop - close - 1);
    return true;
  }

  std::string text_;
  double* counts_;
  std::string symbol_;
  std::string number_;
  int element_ = -1;
  double multiplier_ = 1.0;
  double weight_ = 0.0;
};

}  // namespace

double formulaToMwStoich(const char* formula, double* counts) {
  if (formula == nullptr || *formula == '\0') return 0.0;
  return FormulaScan(formula, counts).run();
}

}  // namespace orv
