#include "base/url_host.h"

#include <fmt/format.h>
#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "base/percent.h"

namespace velquor::base {
namespace {

const std::string invalid_ipv4 = "invalid IPv4 address";
const std::string invalid_ipv6 = "invalid IPv6 address";
const std::string invalid_domain = "invalid domain character";
const std::string invalid_idn = "invalid international domain name";

bool is_forbidden_host_byte(unsigned char c) {
  return c == 0 || (c != 0 && std::strchr("\t\n\r #/:<>?@[\\]^|", c) != nullptr);
}

// Adds "%" to the forbidden bytes because domains are checked after percent-decoding, where one
// that remains is a literal character. The remaining control bytes and DEL are refused as well.
bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c < 0x20 || c == '%' || c == 0x7F;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }


std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// One part of an IPv4 address in decimal, octal ("0" prefix) or hex ("0x" prefix). Values
// above 2^32 are capped: they are refused anyway and must not overflow.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const int d = hex_digit(c);
    if (d < 0 || d >= radix) return std::nullopt;
    value = std::min<std::uint64_t>(value * radix + d, std::uint64_t{1} << 33);
  }
  return value;
}

// Decides whether a name must be treated as IPv4. One trailing dot is ignored, so "1.2.3.4." still
// counts.
bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string, std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return make_unexpected(invalid_ipv4);
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return make_unexpected(invalid_ipv4);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return make_unexpected(invalid_ipv4);
  }
  const std::size_t n = numbers.size();
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - n)))) return make_unexpected(invalid_ipv4);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 255, (address >> 16) & 255,
                     (address >> 8) & 255, address & 255);
}

// Fills pieces from the left and notes in compress where "::" stood; the pieces after it are moved
// to the right end once the input is used up. A second "::" is an error, as the length of each gap
// would be unknown.
Result<std::array<std::uint16_t, 8>, std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  const auto fail = make_unexpected(invalid_ipv6);
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail;
    p += 2;
    // The gap itself takes up one piece, so "::" stands for at least one zero piece.
    compress = ++piece;
  }
  while (p < input.size()) {
    if (piece == 8) return fail;
    if (input[p] == ':') {
      if (compress) return fail;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && p < input.size() && hex_digit(input[p]) >= 0) {
      value = value * 16 + hex_digit(input[p]);
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail;
      // The digits just read as hex were the first decimal number of an embedded IPv4 address, so
      // step back and read them again in base 10. The address needs two pieces, hence the limit of
      // 6 on the index.
      p -= length;
      if (piece > 6) return fail;
      int numbers_seen = 0;
      while (p < input.size()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail;
          }
        }
        if (!is_digit(at(p))) return fail;
        while (is_digit(at(p))) {
          const unsigned number = input[p] - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return fail;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return fail;
          ++p;
        }
        // Two decimal numbers share one piece: 1 and then 2 give 0x0102. The index moves on only
        // after the second and fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon must be followed by something, so "1:" fails.
      if (p >= input.size()) return fail;
    } else if (p < input.size()) {
      return fail;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // For "1::2" the pieces are 1, 0, 2 with compress at 2 and one piece to move. Swapping slots 7
    // and 2 puts the 2 last and leaves zeros between.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::size_t best_start = 8, best_len = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Starting best_len at 1 leaves a lone zero piece written as "0", and the strict comparison
    // lets the earlier of two equal runs win.
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // Past the start, the piece before has already written one colon, so a single one completes
      // the "::".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Opaque hosts are neither decoded nor lower-cased. "%" is let through so that existing escapes
// survive.
Result<std::string, std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (c != '%' && is_forbidden_host_byte(static_cast<unsigned char>(c))) {
      return make_unexpected(invalid_domain);
    }
  }
  return percent_encode(input, PercentEncodeSet::c0_control);
}

// True for non-ASCII bytes or a label starting with "xn--" in either case; plain ASCII names only
// need lower-casing.
bool needs_idna(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  for (std::string_view label : split_dots(domain)) {
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<std::string, std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (!needs_idna(domain)) {
    result.reserve(domain.size());
    for (char c : domain) result += ascii_lower(c);
  } else {
    char* out = nullptr;
    const std::string input(domain);
    const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()),
                                  reinterpret_cast<std::uint8_t**>(&out), IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK) return make_unexpected(invalid_idn);
    // The library allocated this string, so it is copied before being released.
    result = out;
    idn2_free(out);
  }
  if (result.empty()) return make_unexpected(std::string("empty host"));
  // Checked after conversion, because mapping can turn a non-ASCII character into an ASCII
  // delimiter.
  for (char c : result) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) {
      return make_unexpected(invalid_domain);
    }
  }
  return result;
}

Result<std::string, std::string> parse_host(std::string_view input, bool not_special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return make_unexpected(invalid_ipv6);
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return make_unexpected(address.error());
    return serialize_ipv6(*address);
  }
  if (not_special) return parse_opaque_host(input);
  const std::string domain = percent_decode_lossy(input);
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace velquor::base
