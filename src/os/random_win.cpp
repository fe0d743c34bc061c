#ifdef _WIN32
#include <windows.h>

#include "os/random.h"

namespace velquor::os {
namespace {

// ProcessPrng is exported by bcryptprimitives.dll without an import library; it never fails once
// loaded.
using ProcessPrngFn = BOOL(WINAPI*)(PBYTE, SIZE_T);

ProcessPrngFn load_process_prng() {
  static const ProcessPrngFn fn = [] {
    HMODULE module = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return ProcessPrngFn{nullptr};
    return reinterpret_cast<ProcessPrngFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")));
  }();
  return fn;
}

}  // namespace

Result<std::string, std::string> random_bytes(std::size_t count) {
  ProcessPrngFn prng = load_process_prng();
  if (prng == nullptr) {
    return make_unexpected(std::string("ProcessPrng is not available in bcryptprimitives.dll"));
  }
  std::string out(count, '\0');
  if (count != 0 && !prng(reinterpret_cast<PBYTE>(out.data()), count)) {
    return make_unexpected(std::string("ProcessPrng failed"));
  }
  return out;
}

}  // namespace velquor::os
#endif
