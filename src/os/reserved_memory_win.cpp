/*
 * Maps the three reservation steps onto VirtualAlloc and VirtualFree.
 */
#ifdef _WIN32
#include <windows.h>

#include "os/reserved_memory.h"

namespace velquor::os {

void* reserve_address_space(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
}

bool commit_memory(void* begin, std::size_t size) {
  return VirtualAlloc(begin, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// MEM_RELEASE demands size zero and the base address that the reservation returned.
void release_address_space(void* begin, std::size_t) { VirtualFree(begin, 0, MEM_RELEASE); }

}  // namespace velquor::os
#endif
