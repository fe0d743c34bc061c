#pragma once
// Label wildcard patterns: "*" any run, "?" one character, "[..]" a set or range ("[!..]"
// negated); matched against the whole text, case-sensitively.
#include <string>
#include <string_view>

#include "base/result.h"

namespace velquor::base {

class LabelPattern {
 public:
  // Compiles once; the error is a short English description of the bad pattern.
  static Result<LabelPattern, std::string> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& source() const { return source_; }

 private:
  std::string source_;
};

}  // namespace velquor::base
