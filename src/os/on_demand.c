#include "os/on_demand.h"

#include <dlfcn.h>
#include <pthread.h>

// One lock for every library: a library is loaded once, and only the first call of each waits.
static pthread_mutex_t loading = PTHREAD_MUTEX_INITIALIZER;

void* on_demand_symbol(struct on_demand_library* library, const char* name) {
  pthread_mutex_lock(&loading);
  if (!library->tried) {
    library->handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
    library->tried = 1;
  }
  void* handle = library->handle;
  pthread_mutex_unlock(&loading);
  return handle ? dlsym(handle, name) : 0;
}
