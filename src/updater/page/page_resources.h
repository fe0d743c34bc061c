#pragma once
// What the updater's page commands keep for a web view by resource id.
#include <string>

#include "runtime/resources.h"
#include "updater/package_buffer.h"
#include "updater/update.h"
#include "updater/updater.h"

namespace velquor::updater {

// An update found by "check", with the updater that found it (its headers, time-out and proxy
// serve the download too); "download" and "install" only read it.
struct UpdateResource : runtime::Resource {
  UpdateResource(Updater found_by, Update value) : updater(std::move(found_by)), update(std::move(value)) {}
  const Updater updater;
  const Update update;
};

// The verified package of a "download".
struct DownloadedBytes : runtime::Resource {
  explicit DownloadedBytes(PackageBuffer value) : bytes(std::move(value)) {}
  const PackageBuffer bytes;
};

}  // namespace velquor::updater
