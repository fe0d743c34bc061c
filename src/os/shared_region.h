#pragma once
// Memory that this process and a helper program it starts both see (POSIX only): the helper finds
// it open as kSharedRegionFd. The update transport hands a body over in it: through the connection
// every byte would be copied into the kernel and out again, a third of the transport's work.
#include <cstddef>
#include <optional>

#include "base/result.h"

namespace velquor::os {

inline constexpr int kSharedRegionFd = 3;

class SharedRegion {
 public:
  // size bytes of memory that nothing else maps, taken from the system only as they are written.
  // The error is the errno of the refusal.
  static Result<SharedRegion, int> create(std::size_t size);
  // The helper's side: the region its program opened for it, when there is one.
  static std::optional<SharedRegion> inherited();

  SharedRegion(SharedRegion&& other) noexcept;
  SharedRegion& operator=(SharedRegion&& other) noexcept;
  SharedRegion(const SharedRegion&) = delete;
  SharedRegion& operator=(const SharedRegion&) = delete;
  ~SharedRegion();

  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  int fd() const { return fd_; }

 private:
  SharedRegion(int fd, char* data, std::size_t size) : fd_(fd), data_(data), size_(size) {}
  void release();

  int fd_ = -1;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace velquor::os
