/*
 * Reserves one range of addresses up front and backs it with memory piece by piece as bytes are
 * appended. with_capacity reserves and aligns, append commits and copies, and release gives the
 * range back for both the destructor and move assignment. Throughout, size_ stays within both
 * capacity_ and committed_. data_ may lie past reservation_, so the release must use reservation_.
 */
#include "updater/package_buffer.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "os/reserved_memory.h"

namespace velquor::updater {
namespace {

// The room starts on a large-page boundary and memory is taken in whole large pages' worth, so
// the system can back a big package with few large pages.
constexpr std::size_t kLargePage = std::size_t{2} * 1024 * 1024;
constexpr std::size_t kCommitStep = 4 * kLargePage;

// A multiple of step stays as it is; value + step - 1 must not wrap, which callers have to rule
// out.
std::size_t round_up(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

}  // namespace

Result<PackageBuffer, std::string> PackageBuffer::with_capacity(std::size_t capacity) {
  PackageBuffer buffer;
  if (capacity == 0) return buffer;
  // Leaves headroom for the rounding and the extra large page added below, so neither sum can
  // wrap.
  if (capacity > SIZE_MAX - 2 * kLargePage) {
    return make_unexpected(fmt::format("cannot set aside room for {} bytes", capacity));
  }
  // The extra large page pays for moving the start up to a boundary. For 5 MiB this reserves 6 + 2
  // = 8 MiB; aligning skips less than 2 MiB, so 6 MiB stay usable.
  const std::size_t reserved = round_up(capacity, kLargePage) + kLargePage;
  void* reservation = os::reserve_address_space(reserved);
  if (reservation == nullptr) {
    return make_unexpected(fmt::format("cannot set aside room for {} bytes", capacity));
  }
  buffer.reservation_ = reservation;
  buffer.reserved_bytes_ = reserved;
  const auto start = round_up(reinterpret_cast<std::uintptr_t>(reservation), kLargePage);
  buffer.data_ = reinterpret_cast<char*>(start);
  buffer.capacity_ = capacity;
  return buffer;
}

Result<PackageBuffer, std::string> PackageBuffer::holding(std::string_view bytes) {
  auto buffer = with_capacity(bytes.size());
  if (!buffer) return buffer;
  if (auto appended = buffer->append(bytes); !appended) return make_unexpected(appended.error());
  return buffer;
}

PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept
    : reservation_(std::exchange(other.reservation_, nullptr)),
      reserved_bytes_(std::exchange(other.reserved_bytes_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      committed_(std::exchange(other.committed_, 0)),
      size_(std::exchange(other.size_, 0)) {}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
  if (this != &other) {
    // The old range goes first, since overwriting reservation_ would lose the only pointer to it.
    release();
    reservation_ = std::exchange(other.reservation_, nullptr);
    reserved_bytes_ = std::exchange(other.reserved_bytes_, 0);
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    committed_ = std::exchange(other.committed_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PackageBuffer::~PackageBuffer() { release(); }

void PackageBuffer::release() {
  if (reservation_ != nullptr) os::release_address_space(reservation_, reserved_bytes_);
  reservation_ = nullptr;
  reserved_bytes_ = 0;
  data_ = nullptr;
  capacity_ = committed_ = size_ = 0;
}

Result<void, std::string> PackageBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Subtracting cannot wrap because size_ never exceeds capacity_, while size_ + bytes.size()
  // could.
  if (bytes.size() > capacity_ - size_) {
    return make_unexpected(fmt::format("the package does not fit in its room of {} bytes", capacity_));
  }
  const std::size_t needed = size_ + bytes.size();
  // With 20 MiB of capacity, needing 9 MiB commits 16; needing 17 would round to 24, past the
  // usable 20, so it commits 18.
  if (needed > committed_) {
    // The room past the capacity up to the next large page is reserved too, so rounding is safe.
    const std::size_t target = round_up(needed, kCommitStep) <= reserved_bytes_ - kLargePage
                                   ? round_up(needed, kCommitStep)
                                   : round_up(needed, kLargePage);
    if (!os::commit_memory(data_ + committed_, target - committed_)) {
      return make_unexpected(
          fmt::format("not enough memory to hold the update package ({} bytes so far)", size_));
    }
    // Recorded only after success, so a refused commit leaves the bytes held so far intact.
    committed_ = target;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ = needed;
  return {};
}

}  // namespace velquor::updater
