#ifdef _WIN32
#include <malloc.h>

#include "os/memory.h"

namespace velquor::os {

// Large pages on Windows need a privilege the program does not hold; nothing to ask for.
void advise_large_buffer(void*, std::size_t) {}

// The C runtime's heap gives its free blocks back to the system heap.
void return_free_memory() { ::_heapmin(); }

}  // namespace velquor::os
#endif
