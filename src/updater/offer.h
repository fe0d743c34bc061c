#pragma once
// Whether a release is offered to the running program, and the Update made from it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "updater/error.h"
#include "updater/release.h"
#include "updater/update.h"
#include "updater/updater.h"

namespace velquor::updater {

// The keys tried without a fixed target: "{os}-{arch}-{kind}" when the kind is known, then
// "{os}-{arch}".
std::vector<std::string> fallback_platform_keys(const UpdaterTarget& platform, std::string_view arch);

// Whether the release is offered to the running program: the options' comparison if there is
// one, else any other version with "allowDowngrades", else only a newer one.
bool is_offered(const UpdaterSettings& settings, const ReleaseInfo& release);

// The release's entry for this program: the fixed target only, else the fallback keys in order;
// a dynamic answer's one entry serves every platform.
Result<ReleaseManifestPlatform, UpdaterError> choose_platform(const Updater& updater,
                                                              const ReleaseInfo& release);

// No value when the release is not offered. The raw answer came from the network: it is moved into the update, never copied.
Result<std::optional<Update>, UpdaterError> offer_update(const Updater& updater, const ReleaseInfo& release,
                                                         Json&& raw_answer, const std::string& target_value);

}  // namespace velquor::updater
