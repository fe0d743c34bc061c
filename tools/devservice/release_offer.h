#pragma once
// What a developer or a test asks the service to offer at the update endpoint.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velquor::devservice {

enum class PackageKind { zip, exe };
enum class AnswerForm { static_platforms, dynamic };

struct OfferRequest {
  std::string version;                        // announced version, e.g. "1.2.0"
  PackageKind kind = PackageKind::zip;
  AnswerForm form = AnswerForm::static_platforms;
  bool tamper = false;                        // signature made over other bytes
  std::string record = "installer-args.txt";  // setup.exe's argument record, relative to home
  std::optional<std::string> signed_version;  // version named in the signature, if not `version`
  std::optional<std::string> notes;
};

// "zip" or "exe".
Result<PackageKind, std::string> parse_package_kind(const std::string& text);
// "static" or "dynamic".
Result<AnswerForm, std::string> parse_answer_form(const std::string& text);

// Refuses versions and record paths that could leave the dev home or break the package script.
Result<void, std::string> check_offer(const OfferRequest& offer);

// Reads the body of POST /__control/offer; unknown keys are refused so typos do not pass.
Result<OfferRequest, std::string> offer_from_json(const std::string& body);

}  // namespace velquor::devservice
