#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/shared_region.h"

namespace velquor::os {
namespace {

char* map_shared(int fd, std::size_t size) {
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
}

}  // namespace

Result<SharedRegion, int> SharedRegion::create(std::size_t size) {
  // Close-on-exec: only a helper that is given it (as kSharedRegionFd) sees it.
  const int fd = memfd_create("velquor-shared", MFD_CLOEXEC);
  if (fd < 0) return make_unexpected(errno);
  char* data = ftruncate(fd, static_cast<off_t>(size)) == 0 ? map_shared(fd, size) : nullptr;
  if (data == nullptr) {
    const int error = errno;
    close(fd);
    return make_unexpected(error);
  }
  return SharedRegion(fd, data, size);
}

std::optional<SharedRegion> SharedRegion::inherited() {
  struct stat status {};
  if (fstat(kSharedRegionFd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(status.st_size);
  char* data = map_shared(kSharedRegionFd, size);
  if (data == nullptr) return std::nullopt;
  return SharedRegion(kSharedRegionFd, data, size);
}

SharedRegion::SharedRegion(SharedRegion&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SharedRegion& SharedRegion::operator=(SharedRegion&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SharedRegion::~SharedRegion() { release(); }

void SharedRegion::release() {
  if (data_ != nullptr) munmap(data_, size_);
  if (fd_ >= 0) close(fd_);
  data_ = nullptr;
  fd_ = -1;
  size_ = 0;
}

}  // namespace velquor::os
#endif
