#pragma once
// Address space set aside up front and backed by memory only as it is used.
#include <cstddef>

namespace velquor::os {

// Reserves size bytes of address space without backing them with memory; null when the system
// refuses.
void* reserve_address_space(std::size_t size);
// Backs [begin, begin + size) of a reservation with readable, writable memory; false when the
// system has no memory for it.
bool commit_memory(void* begin, std::size_t size);
// Gives a whole reservation back (begin and size exactly as reserved).
void release_address_space(void* begin, std::size_t size);

}  // namespace velquor::os
