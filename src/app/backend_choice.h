#pragma once
// The window-shell backend this build runs on.
#include <memory>

#include "platform/backend.h"

namespace velquor::app {

std::unique_ptr<platform::Backend> make_backend();

}  // namespace velquor::app
