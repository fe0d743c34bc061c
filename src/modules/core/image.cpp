/*
 * Compares the buffer's length with width and height before it constructs an Image; the
 * constructor is private, so other code has to come through here.
 */
#include "modules/core/image.h"

#include <fmt/format.h>

namespace velquor::modules::core {

Result<std::shared_ptr<Image>, runtime::ShellError> Image::make(std::vector<std::uint8_t> rgba,
                                                                std::uint32_t width, std::uint32_t height) {
  // Checked in 64 bits: width and height of up to 2^32 - 1 would overflow 32.
  const std::uint64_t expected = std::uint64_t{width} * height * 4;
  // A 2x3 image needs 2 * 3 * 4 = 24 bytes; a zero width or height goes with an empty buffer.
  if (rgba.size() != expected) {
    return make_unexpected(runtime::ShellError::icon(fmt::format(
        "the rgba buffer holds {} bytes, but a {}x{} image needs {}", rgba.size(), width, height, expected)));
  }
  return std::shared_ptr<Image>(new Image(std::move(rgba), width, height));
}

}  // namespace velquor::modules::core
