#pragma once
// Hints for very large buffers.
#include <cstddef>

namespace velquor::os {

// Asks the system to back [data, data + size) with large pages where it can, so that filling a
// package buffer of hundreds of MiB costs a few hundred page faults instead of tens of thousands.
// Only a hint: it never fails.
void advise_large_buffer(void* data, std::size_t size);

}  // namespace velquor::os
