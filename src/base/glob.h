#pragma once
// Label wildcard patterns: "*" any run, "?" one character, "[..]" a set or range ("[!..]"
// negated); matched against the whole text, case-sensitively.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace velquor::base {

class LabelPattern {
 public:
  // Compiles once; the error is a short English description of the bad pattern.
  static Result<LabelPattern, std::string> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& source() const { return source_; }

 private:
  // One element of the compiled pattern; characters are Unicode code points.
  struct Piece {
    enum class Kind { literal, any_one, any_run, set } kind = Kind::literal;
    char32_t literal = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
  };

  static bool matches_one(const Piece& piece, char32_t c);
  // Label is a sequence of code points: a string of ASCII bytes, or decoded UTF-8.
  template <typename Label>
  bool matches_code_points(const Label& label) const;

  std::string source_;
  std::vector<Piece> pieces_;
};

}  // namespace velquor::base
