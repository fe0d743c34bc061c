#pragma once
// A shared library loaded at the first call into it instead of with the program, for libraries
// that start-up does not need (their dependency trees cost start-up several milliseconds of
// mapping, relocation and initialisation before main).
#ifdef __cplusplus
extern "C" {
#endif

struct on_demand_library {
  const char* soname;
  void* handle;
  int tried;
};

#define ON_DEMAND_LIBRARY(soname) {soname, 0, 0}

// The named function of library, loading it at the first call; null when it cannot be had.
void* on_demand_symbol(struct on_demand_library* library, const char* name);

// Functions standing in for a library's are hidden: the program's own calls bind to them when it is
// linked, while the library's calls to its own functions stay inside it.
#define ON_DEMAND __attribute__((visibility("hidden")))

// The real function named like the calling one, or the failure value when there is none.
#define ON_DEMAND_FORWARD(library, type, failure, ...)                 \
  type (*forward)(__VA_ARGS__) = on_demand_symbol(&library, __func__); \
  if (forward == 0) return failure
#define ON_DEMAND_FORWARD_VOID(library, ...)                            \
  void (*forward)(__VA_ARGS__) = on_demand_symbol(&library, __func__); \
  if (forward == 0) return

#ifdef __cplusplus
}
#endif
