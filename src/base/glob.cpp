#include "base/glob.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.h"

namespace velquor::base {
namespace {

// Decodes UTF-8 (invalid sequences already replaced by U+FFFD) into code points.
std::u32string to_code_points(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::u32string out;
  for (std::size_t i = 0; i < valid.size();) {
    const CodePoint next = next_code_point(valid, i);
    out += next.point;
    i += next.length;
  }
  return out;
}

}  // namespace

Result<LabelPattern, std::string> LabelPattern::compile(std::string_view pattern) {
  LabelPattern result;
  result.source_ = std::string(pattern);
  const std::u32string cps = to_code_points(pattern);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    Piece piece;
    if (cps[i] == U'*') {
      piece.kind = Piece::Kind::any_run;
      // Consecutive stars mean the same as one; merging them keeps matching linear.
      if (!result.pieces_.empty() && result.pieces_.back().kind == Piece::Kind::any_run) continue;
    } else if (cps[i] == U'?') {
      piece.kind = Piece::Kind::any_one;
    } else if (cps[i] == U'[') {
      piece.kind = Piece::Kind::set;
      // In the set branch j runs ahead while i stays on the "[", so that an unclosed set can be
      // reported where it opened. Offsets in errors count code points, not bytes.
      std::size_t j = i + 1;
      if (j < cps.size() && cps[j] == U'!') {
        piece.negated = true;
        ++j;
      }
      const std::size_t first = j;
      // A "]" right after the opening bracket is a member, as in shell patterns.
      while (j < cps.size() && (cps[j] != U']' || j == first)) {
        // A "-" makes a range only with a member on both sides: "[a-z]" is one range, while "[a-]"
        // lists "a" and "-".
        if (j + 2 < cps.size() && cps[j + 1] == U'-' && cps[j + 2] != U']') {
          if (cps[j + 2] < cps[j]) {
            return make_unexpected(
                fmt::format("invalid range in character set at offset {} of pattern", j));
          }
          piece.ranges.emplace_back(cps[j], cps[j + 2]);
          j += 3;
        } else {
          piece.ranges.emplace_back(cps[j], cps[j]);
          ++j;
        }
      }
      if (j >= cps.size()) {
        return make_unexpected(fmt::format("unclosed \"[\" at offset {} of pattern", i));
      }
      // Leaves i on the closing bracket; the loop's own increment steps past it.
      i = j;
    } else {
      piece.literal = cps[i];
    }
    result.pieces_.push_back(std::move(piece));
  }
  return result;
}

// Tests a single character, so a run has no answer here and yields false; matches handles runs
// before it calls this.
bool LabelPattern::matches_one(const Piece& piece, char32_t c) {
  switch (piece.kind) {
    case Piece::Kind::literal:
      return c == piece.literal;
    case Piece::Kind::any_one:
      return true;
    case Piece::Kind::set: {
      bool listed = false;
      for (const auto& [lo, hi] : piece.ranges) listed = listed || (c >= lo && c <= hi);
      return listed != piece.negated;
    }
    case Piece::Kind::any_run:
      break;
  }
  return false;
}

// Greedy matching that backs up to the last star only: linear in practice and never
// exponential, whatever pattern a configuration holds.
template <typename Label>
bool LabelPattern::matches_code_points(const Label& label) const {
  const std::size_t none = static_cast<std::size_t>(-1);
  std::size_t p = 0, s = 0, star = none, mark = 0;
  while (s < label.size()) {
    if (p < pieces_.size() && pieces_[p].kind == Piece::Kind::any_run) {
      star = p++;
      mark = s;
    } else if (p < pieces_.size() && matches_one(pieces_[p], static_cast<char32_t>(label[s]))) {
      ++p;
      ++s;
    } else if (star != none) {
      p = star + 1;
      s = ++mark;
    } else {
      return false;
    }
  }
  while (p < pieces_.size() && pieces_[p].kind == Piece::Kind::any_run) ++p;
  return p == pieces_.size();
}

// Window and web-view labels are ASCII in practice; their bytes are their code points and are
// matched where they are, without decoding them into a copy at every access check.
bool LabelPattern::matches(std::string_view text) const {
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? matches_code_points(text) : matches_code_points(to_code_points(text));
}

}  // namespace velquor::base
