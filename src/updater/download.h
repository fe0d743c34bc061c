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

// Packages larger than this are refused while they arrive: the whole package is held in memory.
// Room for this much is set aside as address space only; memory is taken as the bytes arrive, so
// neither a false Content-Length nor a missing one changes what the download holds.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{2} * 1024 * 1024 * 1024;

struct DownloadLimits {
  std::uint64_t max_package_bytes = kMaxPackageBytes;
};

// Called once per received chunk with its length and the announced Content-Length, if any.
using ChunkHandler = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
// Called once when the whole body has arrived, before the signature is checked.
using FinishedHandler = std::function<void()>;

// The verified package bytes. Errors: HTTP kind (client, reading, size limit, cancellation),
// network kind for a status outside 200-299, or the signature check's error.
// The request goes out as updater says (headers, time-out, proxy); the signature is checked
// against the configured key.
Result<PackageBuffer, UpdaterError> download_update(const Updater& updater, const Update& update,
                                                    const ChunkHandler& on_chunk,
                                                    const FinishedHandler& on_finished,
                                                    std::stop_token stop = {},
                                                    const DownloadLimits& limits = {});

}  // namespace velquor::updater
