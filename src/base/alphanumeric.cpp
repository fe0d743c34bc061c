#include "base/alphanumeric.h"

#include <algorithm>
#include <iterator>

namespace velquor {
namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Sorted, disjoint ranges generated at build time (cmake/alphanumeric_table.cmake), so that new
// scripts come with a newer database instead of a hand-kept list of blocks.
constexpr CodeRange alphanumeric_ranges[] =
#include "base/alphanumeric_ranges.inc"
    ;

}  // namespace

bool is_alphanumeric(char32_t c) {
  const auto* range = std::lower_bound(std::begin(alphanumeric_ranges), std::end(alphanumeric_ranges), c,
                                       [](const CodeRange& r, char32_t value) { return r.last < value; });
  return range != std::end(alphanumeric_ranges) && range->first <= c;
}

}  // namespace velquor
