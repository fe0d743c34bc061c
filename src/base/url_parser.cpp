// The URL parser as a state machine over the bytes of the input, one state per step of the
// browsers' algorithm, so that every page address and endpoint reads as a browser reads it.
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/percent.h"
#include "base/url.h"
#include "base/url_host.h"
#include "base/url_record.h"

namespace velquor::base {
namespace {

// States hand over through the cursor: run() advances it after each step, so a state that wants
// its successor to see the same byte decrements p_ first.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Bytes are widened through unsigned char to 0..255, so -1 cannot collide with one of them.
constexpr int eof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
std::string clean_input(std::string_view input) {
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and get
  // stripped as controls.
  auto strip = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && strip(input.front())) input.remove_prefix(1);
  while (!input.empty() && strip(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// Writes escapes with upper-case hex, such as "%C3" for byte 0xC3. Callers must rule out eof
// first, as the cast would turn it into 0xFF.
void append_encoded(std::string& out, int c, PercentEncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(c);
  if (in_encode_set(byte, set)) {
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
  } else {
    out += static_cast<char>(byte);
  }
}

// Parses one input once: run() moves the result out, so a Parser is not reusable. Bytes collect in
// buffer_ until a delimiter shows what they were, then go to url_; each state leaves the buffer
// empty unless the next one is meant to continue with it.
class Parser {
 public:
  // The base is converted to a record here, so the pointer itself is not kept. A null base becomes
  // an empty optional, which the states test before using it.
  Parser(std::string input, const Url* base)
      : in_(std::move(input)),
        base_(base ? std::optional<UrlRecord>(url_record_of(*base)) : std::nullopt) {}

  Result<Url, std::string> run();

 private:
  // Positions outside the input read as eof, so states need no bounds checks of their own.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < in_.size()
               ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)])
               : eof;
  }
  // The bytes after the current one, for lookahead; from_pointer includes the current byte.
  std::string_view remaining() const {
    const auto next = static_cast<std::size_t>(p_ + 1);
    return next < in_.size() ? std::string_view(in_).substr(next) : std::string_view();
  }
  std::string_view from_pointer() const {
    const auto here = static_cast<std::size_t>(p_);
    return here < in_.size() ? std::string_view(in_).substr(here) : std::string_view();
  }

  // Each step returns an error text to stop the parse, or nothing to go on.
  std::optional<std::string> step(int c);
  std::optional<std::string> authority(int c);
  std::optional<std::string> host(int c);
  std::optional<std::string> port(int c);
  std::optional<std::string> file_host(int c);
  void path(int c);
  // A relative reference keeps the base's credentials, host and port.
  void take_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  std::string in_;
  std::optional<UrlRecord> base_;
  UrlRecord url_;
  State state_ = State::scheme_start;
  std::string buffer_;
  // Signed because a restart or a step back at the first byte sets it to -1, which the loop's
  // increment turns into 0.
  std::ptrdiff_t p_ = 0;
  bool at_sign_seen_ = false;
  // Set between "[" and "]", where a colon belongs to an IPv6 address and does not start a port.
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

Result<Url, std::string> Parser::run() {
  for (p_ = 0;; ++p_) {
    const int c = at(p_);
    if (auto error = step(c)) return make_unexpected(std::move(*error));
    if (p_ >= static_cast<std::ptrdiff_t>(in_.size())) break;
  }
  return url_from_record(std::move(url_));
}

std::optional<std::string> Parser::step(int c) {
  // Read before the step runs. States that assign the scheme themselves must ask url_.special()
  // again, as this copy would be stale.
  const bool special = url_.special();
  switch (state_) {
    case State::scheme_start:
      if (is_alpha(c)) {
        buffer_ += ascii_lower(static_cast<char>(c));
        state_ = State::scheme;
      } else {
        state_ = State::no_scheme;
        --p_;
      }
      break;
    case State::scheme:
      if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
        buffer_ += ascii_lower(static_cast<char>(c));
      } else if (c == ':') {
        url_.scheme = std::move(buffer_);
        buffer_.clear();
        if (url_.scheme == "file") {
          state_ = State::file;
        } else if (url_.special() && base_ && base_->scheme == url_.scheme) {
          state_ = State::special_relative_or_authority;
        } else if (url_.special()) {
          state_ = State::special_authority_slashes;
        } else if (remaining().starts_with("/")) {
          state_ = State::path_or_authority;
          // Skips the slash, so path_or_authority starts on the byte after it. A second slash
          // there means an authority follows.
          ++p_;
        } else {
          url_.has_opaque_path = true;
          state_ = State::opaque_path;
        }
      } else {
        buffer_.clear();
        state_ = State::no_scheme;
        // No scheme after all, as in "a/b" or plain "abc": drop what was collected and start over
        // at the first byte.
        p_ = -1;
      }
      break;
    case State::no_scheme:
      // A base with an opaque path has no segments to resolve against, so only a "#..." reference
      // works with it.
      if (!base_ || (base_->has_opaque_path && c != '#')) {
        return base_ ? "relative URL with a cannot-be-a-base base" : "relative URL without a base";
      }
      if (base_->has_opaque_path) {
        url_.scheme = base_->scheme;
        url_.has_opaque_path = true;
        url_.opaque = base_->opaque;
        url_.query = base_->query;
        url_.fragment = "";
        state_ = State::fragment;
      } else {
        state_ = base_->scheme == "file" ? State::file : State::relative;
        --p_;
      }
      break;
    case State::special_relative_or_authority:
      if (c == '/' && remaining().starts_with("/")) {
        state_ = State::special_authority_ignore_slashes;
        ++p_;
      } else {
        state_ = State::relative;
        --p_;
      }
      break;
    case State::path_or_authority:
      if (c == '/') {
        state_ = State::authority;
      } else {
        state_ = State::path;
        --p_;
      }
      break;
    case State::relative:
      // Must come before the special() test below, which depends on the scheme.
      url_.scheme = base_->scheme;
      if (c == '/' || (url_.special() && c == '\\')) {
        state_ = State::relative_slash;
      } else {
        take_base_authority();
        url_.path = base_->path;
        url_.query = base_->query;
        if (c == '?') {
          url_.query = "";
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::fragment;
        } else if (c != eof) {
          url_.query.reset();
          url_.shorten_path();
          state_ = State::path;
          --p_;
        }
      }
      break;
    case State::relative_slash:
      if (special && (c == '/' || c == '\\')) {
        state_ = State::special_authority_ignore_slashes;
      } else if (c == '/') {
        state_ = State::authority;
      } else {
        // A reference such as "/x" keeps the base's authority but not its path, which stays empty
        // for the path state to fill.
        take_base_authority();
        state_ = State::path;
        --p_;
      }
      break;
    case State::special_authority_slashes:
      state_ = State::special_authority_ignore_slashes;
      if (c == '/' && remaining().starts_with("/")) {
        ++p_;
      } else {
        --p_;
      }
      break;
    case State::special_authority_ignore_slashes:
      if (c != '/' && c != '\\') {
        state_ = State::authority;
        --p_;
      }
      break;
    case State::authority:
      return authority(c);
    case State::host:
      return host(c);
    case State::port:
      return port(c);
    case State::file:
      url_.scheme = "file";
      // A file URL has an empty host unless one is given or taken from the base, so href() still
      // writes "//".
      url_.host = "";
      if (c == '/' || c == '\\') {
        state_ = State::file_slash;
      } else if (base_ && base_->scheme == "file") {
        url_.host = base_->host;
        url_.path = base_->path;
        url_.query = base_->query;
        if (c == '?') {
          url_.query = "";
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::fragment;
        } else if (c != eof) {
          url_.query.reset();
          // A reference starting with a drive letter, such as "C|/x", is already absolute, so the
          // base's segments are dropped completely instead of only the last.
          if (!starts_with_windows_drive_letter(from_pointer())) {
            url_.shorten_path();
          } else {
            url_.path.clear();
          }
          state_ = State::path;
          --p_;
        }
      } else {
        state_ = State::path;
        --p_;
      }
      break;
    case State::file_slash:
      if (c == '/' || c == '\\') {
        state_ = State::file_host;
      } else {
        if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
              is_normalized_windows_drive_letter(base_->path[0])) {
            url_.path.push_back(base_->path[0]);
          }
        }
        state_ = State::path;
        --p_;
      }
      break;
    case State::file_host:
      return file_host(c);
    case State::path_start:
      if (special) {
        state_ = State::path;
        if (c != '/' && c != '\\') --p_;
      } else if (c == '?') {
        url_.query = "";
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment = "";
        state_ = State::fragment;
      } else if (c != eof) {
        state_ = State::path;
        if (c != '/') --p_;
      }
      break;
    case State::path:
      path(c);
      break;
    case State::opaque_path:
      if (c == '?') {
        url_.query = "";
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment = "";
        state_ = State::fragment;
      } else if (c != eof) {
        append_encoded(url_.opaque, c, PercentEncodeSet::c0_control);
      }
      break;
    case State::query:
      // The dereference holds because each transition into this state first sets the query to "".
      // That also keeps a bare "?" distinct from no query.
      if (c == '#' || c == eof) {
        *url_.query += percent_encode(
            buffer_, special ? PercentEncodeSet::special_query : PercentEncodeSet::query);
        buffer_.clear();
        if (c == '#') {
          url_.fragment = "";
          state_ = State::fragment;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;
    case State::fragment:
      if (c != eof) append_encoded(*url_.fragment, c, PercentEncodeSet::fragment);
      break;
  }
  return std::nullopt;
}

// Reads up to the end of the authority, since only an "@" shows that the bytes before it were
// credentials. What follows the last "@" is handed back for the host state to read again.
std::optional<std::string> Parser::authority(int c) {
  if (c == '@') {
    // A further "@" shows that the previous one was part of the credentials, so it goes back in
    // escaped: "a@b@h" gives the username "a%40b".
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char b : buffer_) {
      // Only the first colon separates username from password; later ones are data. The flag lasts
      // across "@", so "u:p@q@h" has the password "p%40q".
      if (b == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_encoded(password_token_seen_ ? url_.password : url_.username,
                     static_cast<unsigned char>(b), PercentEncodeSet::userinfo);
    }
    buffer_.clear();
  } else if (c == eof || c == '/' || c == '?' || c == '#' || (url_.special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return "empty host";
    p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::host;
  } else {
    buffer_ += static_cast<char>(c);
  }
  return std::nullopt;
}

std::optional<std::string> Parser::host(int c) {
  const bool special = url_.special();
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return "empty host";
    auto parsed = parse_host(buffer_, !special);
    if (!parsed) return parsed.error();
    url_.host = std::move(*parsed);
    buffer_.clear();
    state_ = State::port;
  } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
    // The delimiter is left for path_start, which needs it to tell a path from a query or
    // fragment.
    --p_;
    if (special && buffer_.empty()) return "empty host";
    auto parsed = parse_host(buffer_, !special);
    if (!parsed) return parsed.error();
    url_.host = std::move(*parsed);
    buffer_.clear();
    state_ = State::path_start;
  } else {
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_ += static_cast<char>(c);
  }
  return std::nullopt;
}

std::optional<std::string> Parser::port(int c) {
  if (is_digit(c)) {
    buffer_ += static_cast<char>(c);
  } else if (c == eof || c == '/' || c == '?' || c == '#' || (url_.special() && c == '\\')) {
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (char d : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(d - '0');
        // Checked after each digit, so value is at most 65535 before the next multiplication and
        // cannot overflow. Leading zeros do no harm: "00080" is 80.
        if (value > 65535) return "invalid port number";
      }
      const auto port = static_cast<std::uint16_t>(value);
      if (default_port(url_.scheme) == port) {
        url_.port.reset();
      } else {
        url_.port = port;
      }
      buffer_.clear();
    }
    state_ = State::path_start;
    --p_;
  } else {
    return "invalid port number";
  }
  return std::nullopt;
}

std::optional<std::string> Parser::file_host(int c) {
  if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
    --p_;
    // The buffer is deliberately not cleared in this branch; the path state takes it as the first
    // segment.
    if (is_windows_drive_letter(buffer_)) {
      // "file://C:/x" names a drive, not a host: the letter stays for the path state.
      state_ = State::path;
    } else if (buffer_.empty()) {
      url_.host = "";
      state_ = State::path_start;
    } else {
      auto parsed = parse_host(buffer_, false);
      if (!parsed) return parsed.error();
      url_.host = *parsed == "localhost" ? "" : std::move(*parsed);
      buffer_.clear();
      state_ = State::path_start;
    }
  } else {
    buffer_ += static_cast<char>(c);
  }
  return std::nullopt;
}

// Collects one segment and settles it at a slash or at the end of the path. Segments are compared
// for dots and drive letters in encoded form, as buffer_ already holds escapes.
void Parser::path(int c) {
  const bool special = url_.special();
  const bool slash = c == '/' || (special && c == '\\');
  if (c == eof || slash || c == '?' || c == '#') {
    if (is_double_dot(buffer_)) {
      url_.shorten_path();
      // When ".." or "." ends the path, an empty segment preserves the trailing slash: "/a/b/.."
      // leaves "a" and "", which is "/a/". If a slash follows, the next segment takes that place.
      if (!slash) url_.path.emplace_back();
    } else if (is_single_dot(buffer_) && !slash) {
      url_.path.emplace_back();
    } else if (!is_single_dot(buffer_)) {
      if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
        // Normalises "C|" to "C:", but only as the first segment of a file URL.
        buffer_[1] = ':';
      }
      url_.path.push_back(std::move(buffer_));
    }
    // Needed after the move too, as a moved-from string has no specified content, and it discards
    // the dot segments.
    buffer_.clear();
    if (c == '?') {
      url_.query = "";
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment = "";
      state_ = State::fragment;
    }
  } else {
    append_encoded(buffer_, c, PercentEncodeSet::path);
  }
}

}  // namespace

// The result is built in a new Parser, so calls share no state and the base is only read.
Result<Url, std::string> parse_url(std::string_view input, const Url* base) {
  return Parser(clean_input(input), base).run();
}

}  // namespace velquor::base
