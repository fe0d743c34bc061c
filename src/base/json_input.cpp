#include "base/json_input.h"

#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace velquor::base {
namespace {

using Member = std::pair<std::string, Json>;

// One array or object under construction. Members are gathered in a vector whose elements move
// cheaply and are placed in the ordered object once, at its end: inserting one at a time would
// search the object for every key (quadratic) and copy whole subtrees when its storage grows.
struct OpenValue {
  bool object = false;
  std::vector<Json> items;
  std::vector<Member> members;
  std::string key;
};

// Up to this many members a pairwise search for repeated keys is cheaper than a hash table.
constexpr std::size_t small_object = 8;

// Indexes of the members that survive: a repeated key keeps its first place and its last value.
std::vector<std::size_t> surviving_members(std::vector<Member>& members) {
  std::vector<std::size_t> keep;
  keep.reserve(members.size());
  auto overwrite = [&](std::size_t first, std::size_t later) {
    members[first].second = std::move(members[later].second);
  };
  if (members.size() <= small_object) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      std::size_t first = i;
      for (std::size_t k : keep) {
        if (members[k].first == members[i].first) first = k;
      }
      if (first == i) keep.push_back(i);
      else overwrite(first, i);
    }
    return keep;
  }
  std::unordered_map<std::string_view, std::size_t> seen;
  seen.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    auto [at, fresh] = seen.try_emplace(members[i].first, i);
    if (fresh) keep.push_back(i);
    else overwrite(at->second, i);
  }
  return keep;
}

Json close_object(std::vector<Member>& members) {
  const auto keep = surviving_members(members);
  Json value = Json::object();
  // The ordered object is a vector of members underneath; filling it directly with exactly the
  // room it needs moves each member once.
  auto& storage = static_cast<std::vector<std::pair<const std::string, Json>>&>(value.get_ref<Json::object_t&>());
  storage.reserve(keep.size());
  for (std::size_t i : keep) storage.emplace_back(std::move(members[i].first), std::move(members[i].second));
  return value;
}

// Builds the value from the reader's events without recursion.
class BoundedBuilder {
 public:
  BoundedBuilder(std::size_t max_depth, std::size_t max_values) : max_depth_(max_depth), max_values_(max_values) {}

  bool null() { return add_counted(Json(nullptr)); }
  bool boolean(bool value) { return add_counted(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return add_counted(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return add_counted(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string& text) {
    if (!std::isfinite(value)) return fail(fmt::format("number overflow parsing '{}'", text));
    return add_counted(Json(value));
  }
  bool string(std::string& value) { return add_counted(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(true); }
  bool key(std::string& key) {
    open_.back().key = std::move(key);
    return true;
  }
  bool end_object() {
    Json value = close_object(open_.back().members);
    open_.pop_back();
    return add(std::move(value));
  }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() {
    Json value = Json::array();
    value.get_ref<Json::array_t&>() = std::move(open_.back().items);
    open_.pop_back();
    return add(std::move(value));
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // The reader's own prefix ("[json.exception.parse_error.101] ") names its internals, not the
    // fault.
    std::string_view what = error.what();
    if (auto end = what.find("] "); what.starts_with("[json.exception.") && end != std::string_view::npos) {
      what.remove_prefix(end + 2);
    }
    return fail(std::string(what));
  }

  Result<Json, std::string> take() {
    if (!error_.empty()) return make_unexpected(std::move(error_));
    return std::move(result_);
  }

 private:
  bool counted() {
    if (++values_ <= max_values_) return true;
    return fail(fmt::format("more than {} values", max_values_));
  }

  bool open(bool object) {
    if (!counted()) return false;
    if (open_.size() >= max_depth_) return fail(fmt::format("nesting deeper than {} levels", max_depth_));
    open_.push_back(OpenValue{object, {}, {}, {}});
    return true;
  }

  // Every value is counted once: arrays and objects when they open, the rest here.
  bool add_counted(Json value) {
    if (!counted()) return false;
    return add(std::move(value));
  }

  bool add(Json value) {
    if (open_.empty()) {
      result_ = std::move(value);
    } else if (auto& top = open_.back(); top.object) {
      top.members.emplace_back(std::move(top.key), std::move(value));
    } else {
      top.items.push_back(std::move(value));
    }
    return true;
  }

  bool fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  std::size_t max_depth_;
  std::size_t max_values_;
  std::size_t values_ = 0;
  std::vector<OpenValue> open_;
  Json result_;
  std::string error_;
};

}  // namespace

Result<Json, std::string> parse_json_input(std::string_view text, std::size_t max_depth, std::size_t max_values) {
  // The reader takes a NUL byte for the end of the text and would accept "1\0anything"; JSON text
  // never holds one (inside strings it must be escaped), so it is refused outright.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    return make_unexpected(fmt::format("syntax error: NUL byte at offset {}", nul));
  }
  // The empty object is the body of every call without arguments: it needs no reader.
  if (text == "{}" && max_depth >= 1 && max_values >= 1) return Json::object();
  BoundedBuilder builder(max_depth, max_values);
  try {
    const bool complete = Json::sax_parse(text.begin(), text.end(), &builder);
    auto value = builder.take();
    if (!complete && value) return make_unexpected(std::string("incomplete JSON value"));
    return value;
  } catch (const std::exception& error) {
    // Allocation failure on an outsized document is a refusal like any other.
    return make_unexpected(std::string(error.what()));
  }
}

}  // namespace velquor::base
