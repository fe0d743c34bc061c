#ifndef _WIN32
#include <sys/mman.h>

#include "os/memory.h"
#include "os/reserved_memory.h"

namespace velquor::os {

void* reserve_address_space(std::size_t size) {
  // Inaccessible and not counted against the system's commit limit until committed.
  void* begin = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (begin == MAP_FAILED) return nullptr;
  advise_large_buffer(begin, size);
  return begin;
}

bool commit_memory(void* begin, std::size_t size) {
  return ::mprotect(begin, size, PROT_READ | PROT_WRITE) == 0;
}

void release_address_space(void* begin, std::size_t size) { ::munmap(begin, size); }

}  // namespace velquor::os
#endif
