#ifdef _WIN32
#include "os/memory.h"

namespace velquor::os {

// Large pages on Windows need a privilege the program does not hold; nothing to ask for.
void advise_large_buffer(void*, std::size_t) {}

}  // namespace velquor::os
#endif
