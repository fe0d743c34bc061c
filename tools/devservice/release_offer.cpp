/*
 * Reads and checks the description of a release to offer. offer_from_json turns a request body
 * into an OfferRequest in stages: syntax, known keys, the type of each value, and last check_offer
 * on the finished struct. The two parse functions and check_offer can also be called alone, so
 * offers put together elsewhere can meet the same rules. Failures are returned as text, and JSON
 * exceptions from reading the body are caught here.
 */
#include "release_offer.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

namespace velquor::devservice {
namespace {

// Plain ASCII ranges keep the answer independent of the locale. A slash is not among them, so a
// version cannot add a folder level to a file name.
bool is_version_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '+' || c == '-';
}

// Versions end up in package file names and the trusted comment: keep them to semver's alphabet.
Result<void, std::string> check_version(const std::string& version, std::string_view what) {
  if (version.empty() || version.size() > 64 || !std::all_of(version.begin(), version.end(), is_version_char)) {
    return make_unexpected(fmt::format(
        "{} must be 1 to 64 characters of 0-9, a-z, A-Z, '.', '+' and '-', not \"{}\"", what, version));
  }
  return {};
}

bool is_record_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '_' || c == '-';
}

// The record path is written into a shell script and then written to by it: it has to stay a
// plain relative path below the dev home.
Result<void, std::string> check_record(const std::string& record) {
  auto refuse = [&] {
    return make_unexpected(fmt::format(
        "record must be a relative path below the dev home made of 0-9, a-z, A-Z, '.', '_', '-' "
        "and '/' without \".\" or \"..\" parts, not \"{}\"",
        record));
  };
  if (record.empty() || record.size() > 200) return refuse();
  std::size_t start = 0;
  // Walks the parts between slashes. "logs/args.txt" has 13 characters: its parts run from 0 to 4
  // and from 5 to 13, then start = 14 ends the loop. The <= matters for "logs/": start = 5 equals
  // the size and yields the empty part after the last slash, which is refused. A leading slash
  // yields an empty first part, so absolute paths fail as well.
  while (start <= record.size()) {
    std::size_t end = record.find('/', start);
    if (end == std::string::npos) end = record.size();
    std::string_view part(record.data() + start, end - start);
    // Dots are refused only as a whole part: "a..b" passes as an ordinary name.
    if (part.empty() || part == "." || part == ".." ||
        !std::all_of(part.begin(), part.end(), is_record_char)) {
      return refuse();
    }
    start = end + 1;
  }
  return {};
}

// A value of another type makes get throw: "tamper": 1 is refused, as a number is not a bool. at
// throws for a missing key too, so callers make sure the key exists first, or the message would be
// misleading.
template <class T>
Result<T, std::string> field(const nlohmann::json& object, const char* key) {
  try {
    return object.at(key).get<T>();
  } catch (const nlohmann::json::exception&) {
    return make_unexpected(fmt::format("\"{}\" has the wrong type", key));
  }
}

}  // namespace

Result<PackageKind, std::string> parse_package_kind(const std::string& text) {
  if (text == "zip") return PackageKind::zip;
  if (text == "exe") return PackageKind::exe;
  return make_unexpected(fmt::format("kind must be \"zip\" or \"exe\", not \"{}\"", text));
}

Result<AnswerForm, std::string> parse_answer_form(const std::string& text) {
  if (text == "static") return AnswerForm::static_platforms;
  if (text == "dynamic") return AnswerForm::dynamic;
  return make_unexpected(fmt::format("form must be \"static\" or \"dynamic\", not \"{}\"", text));
}

Result<void, std::string> check_offer(const OfferRequest& offer) {
  if (auto ok = check_version(offer.version, "version"); !ok) return ok;
  // A signed_version takes the place of version in the signature's comment, so it obeys the same
  // rule.
  if (offer.signed_version) {
    if (auto ok = check_version(*offer.signed_version, "signed_version"); !ok) return ok;
  }
  return check_record(offer.record);
}

Result<OfferRequest, std::string> offer_from_json(const std::string& body) {
  nlohmann::json object;
  try {
    object = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& error) {
    return make_unexpected(fmt::format("the offer is not JSON: {}", error.what()));
  }
  if (!object.is_object()) return make_unexpected("the offer must be a JSON object");

  // Has to match the keys read below: a key missing here is refused even if code to read it
  // exists.
  static const std::set<std::string> known = {"version", "kind", "form", "tamper",
                                              "record", "signed_version", "notes"};
  for (const auto& item : object.items()) {
    if (!known.contains(item.key())) {
      return make_unexpected(fmt::format("unknown offer key \"{}\"", item.key()));
    }
  }
  if (!object.contains("version")) return make_unexpected("the offer needs \"version\"");

  // Keys left out keep the defaults of OfferRequest: {"version": "1.2.0"} alone means an
  // untampered zip in the static form.
  OfferRequest offer;
  auto version = field<std::string>(object, "version");
  if (!version) return make_unexpected(version.error());
  offer.version = *version;
  if (object.contains("kind")) {
    auto text = field<std::string>(object, "kind");
    if (!text) return make_unexpected(text.error());
    auto kind = parse_package_kind(*text);
    if (!kind) return make_unexpected(kind.error());
    offer.kind = *kind;
  }
  if (object.contains("form")) {
    auto text = field<std::string>(object, "form");
    if (!text) return make_unexpected(text.error());
    auto form = parse_answer_form(*text);
    if (!form) return make_unexpected(form.error());
    offer.form = *form;
  }
  if (object.contains("tamper")) {
    auto tamper = field<bool>(object, "tamper");
    if (!tamper) return make_unexpected(tamper.error());
    offer.tamper = *tamper;
  }
  if (object.contains("record")) {
    auto record = field<std::string>(object, "record");
    if (!record) return make_unexpected(record.error());
    offer.record = *record;
  }
  if (object.contains("signed_version")) {
    auto signed_version = field<std::string>(object, "signed_version");
    if (!signed_version) return make_unexpected(signed_version.error());
    offer.signed_version = *signed_version;
  }
  if (object.contains("notes")) {
    auto notes = field<std::string>(object, "notes");
    if (!notes) return make_unexpected(notes.error());
    offer.notes = *notes;
  }
  // Runs on the complete offer, so the default record passes through the same check as a given
  // one.
  if (auto ok = check_offer(offer); !ok) return make_unexpected(ok.error());
  return offer;
}

}  // namespace velquor::devservice
