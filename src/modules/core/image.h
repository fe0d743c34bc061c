#pragma once
// An RGBA image a page holds by resource id (also a menu item's icon).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "runtime/resources.h"
#include "runtime/shell_error.h"

namespace velquor::modules::core {

class Image : public runtime::Resource {
 public:
  // "invalid icon: ..." unless rgba holds exactly four bytes for each of width x height pixels.
  static Result<std::shared_ptr<Image>, runtime::ShellError> make(std::vector<std::uint8_t> rgba,
                                                                  std::uint32_t width, std::uint32_t height);

  const std::vector<std::uint8_t>& rgba() const { return rgba_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}

  std::vector<std::uint8_t> rgba_;
  std::uint32_t width_;
  std::uint32_t height_;
};

}  // namespace velquor::modules::core
