#pragma once
// Hints for very large buffers, and for memory the program no longer uses.
#include <cstddef>

namespace velquor::os {

// Asks the system to back [data, data + size) with large pages where it can, so that filling a
// package buffer of hundreds of MiB costs a few hundred page faults instead of tens of thousands.
// Only a hint: it never fails.
void advise_large_buffer(void* data, std::size_t size);

// Hands the heap's free memory back to the system. After a task that built and dropped many small
// values (a release answer of tiny elements) the heap keeps their pages otherwise. Never fails.
void return_free_memory();

}  // namespace velquor::os
