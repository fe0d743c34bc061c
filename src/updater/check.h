#pragma once
// The update check: ask the endpoints in order until one gives an acceptable release answer.
#include <cstddef>
#include <optional>
#include <stop_token>

#include "base/result.h"
#include "updater/error.h"
#include "updater/update.h"
#include "updater/updater.h"

namespace velquor::updater {

// A release answer larger than this is not read: no endpoint has a reason to send one.
inline constexpr std::size_t kMaxReleaseAnswerBytes = 16 * 1024 * 1024;

// The offered update, no value when there is none (an endpoint answered 204, or the release is
// not offered), or the error that ended the check. Blocks while requests are in flight; stop
// cancels the request in progress.
Result<std::optional<Update>, UpdaterError> check_for_update(const Updater& updater,
                                                             std::stop_token stop = {});

}  // namespace velquor::updater
