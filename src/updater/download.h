#pragma once
// Downloading an offered package into memory and accepting it only with a valid signature.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "updater/error.h"
#include "updater/package_buffer.h"
#include "updater/update.h"
#include "updater/updater.h"

namespace velquor::updater {

// Called once per received chunk with its length and the announced Content-Length, if any.
using ChunkHandler = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
// Called once when the whole body has arrived, before the signature is checked.
using FinishedHandler = std::function<void()>;

// The verified package bytes. Errors: HTTP kind (client, reading, size limit, cancellation),
// network kind for a status outside 200-299, or the signature check's error.
// The request goes out as updater says (headers, time-out, proxy) and within its settings'
// package limits: a transfer that breaks off is resumed with a Range request tied to the
// server's validator (If-Range), or fetched anew without one, up to the limits' attempts. The
// signature is checked against the configured key over the whole package.
Result<PackageBuffer, UpdaterError> download_update(const Updater& updater, const Update& update,
                                                    const ChunkHandler& on_chunk,
                                                    const FinishedHandler& on_finished,
                                                    std::stop_token stop = {});

}  // namespace velquor::updater
