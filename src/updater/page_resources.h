#pragma once
// What the updater's page commands keep for a web view by resource id.
#include <string>

#include "runtime/resources.h"
#include "updater/package_buffer.h"
#include "updater/update.h"

namespace velquor::updater {

// An update found by "check"; "download" and "install" only read it.
struct UpdateResource : runtime::Resource {
  explicit UpdateResource(Update value) : update(std::move(value)) {}
  const Update update;
};

// The verified package of a "download".
struct DownloadedBytes : runtime::Resource {
  explicit DownloadedBytes(PackageBuffer value) : bytes(std::move(value)) {}
  const PackageBuffer bytes;
};

}  // namespace velquor::updater
