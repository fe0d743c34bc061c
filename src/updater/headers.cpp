/*
 * Keeps header entries in a plain vector and searches it from the front, comparing names without
 * regard to case, so that order and repeated names survive.
 */
#include "updater/headers.h"

#include <algorithm>

#include "base/http_header.h"

namespace velquor::updater {

void HeaderMap::append(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

void HeaderMap::replace(std::string name, std::string value) {
  // Has to come before the append, which moves name away and whose new entry would otherwise be
  // erased too.
  remove(name);
  append(std::move(name), std::move(value));
}

void HeaderMap::remove(std::string_view name) {
  std::erase_if(entries_, [&](const Entry& e) { return base::iequals(e.first, name); });
}

bool HeaderMap::contains(std::string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return base::iequals(e.first, name); });
}

std::vector<std::string> HeaderMap::values(std::string_view name) const {
  std::vector<std::string> found;
  for (const auto& [n, v] : entries_) {
    if (base::iequals(n, name)) found.push_back(v);
  }
  return found;
}

}  // namespace velquor::updater
