#pragma once
// The bytes of a downloaded package, held in one buffer that grows in place: the address space
// for the largest package is set aside at once and memory is taken only as the bytes arrive, so
// growing never copies and the buffer never holds more than the package plus one commit step,
// whether or not the answer announced its length.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velquor::updater {

class PackageBuffer {
 public:
  PackageBuffer() = default;  // empty, with room for nothing
  // Room for up to capacity bytes; the error is the system's refusal.
  static Result<PackageBuffer, std::string> with_capacity(std::size_t capacity);
  // A buffer holding a copy of bytes (for callers that have the package already).
  static Result<PackageBuffer, std::string> holding(std::string_view bytes);

  PackageBuffer(PackageBuffer&& other) noexcept;
  PackageBuffer& operator=(PackageBuffer&& other) noexcept;
  PackageBuffer(const PackageBuffer&) = delete;
  PackageBuffer& operator=(const PackageBuffer&) = delete;
  ~PackageBuffer();

  // Adds bytes at the end. Errors: more than the capacity, or no memory to hold them.
  Result<void, std::string> append(std::string_view bytes);

  // Forgets the bytes, keeping the room and the memory taken for them.
  void clear() { size_ = 0; }

  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: the buffer is its bytes
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }

 private:
  void release();

  void* reservation_ = nullptr;
  std::size_t reserved_bytes_ = 0;
  char* data_ = nullptr;  // start of the usable room inside the reservation
  std::size_t capacity_ = 0;
  std::size_t committed_ = 0;
  std::size_t size_ = 0;
};

}  // namespace velquor::updater
