#pragma once
// The default window icon: the executable's own icon as an RGBA image.
#include <optional>
#include <string>

#include "base/result.h"
#include "context/context.h"
#include "os/icon.h"

namespace velquor::context {

// Turns the icon's bitmaps into RGBA: when no pixel of the colour bitmap carries alpha, the mask
// gives the transparency. The error is "monochrome icons are not supported" for an icon without a
// colour bitmap, or a description of mis-sized bitmaps.
Result<Icon, std::string> icon_from_bitmaps(const os::IconBitmaps& bitmaps);

// The executable's icon as the default window icon, or nothing: a missing or unreadable icon only
// means the window has no default icon.
std::optional<Icon> load_default_window_icon();

}  // namespace velquor::context
