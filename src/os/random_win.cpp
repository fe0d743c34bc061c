#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>

#include "os/random.h"

namespace velquor::os {
namespace {

// ProcessPrng is exported by bcryptprimitives.dll without an import library, so it is looked up
// at run time; it never fails once found. Systems without it (Windows before 10, Wine 8) use the
// system-preferred generator of BCryptGenRandom instead.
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

Result<void, std::string> fill_from_bcrypt(char* out, std::size_t count) {
  while (count > 0) {
    const ULONG chunk = count > 0x40000000 ? 0x40000000 : static_cast<ULONG>(count);
    NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out), chunk,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      return make_unexpected("BCryptGenRandom failed with status " +
                             std::to_string(static_cast<unsigned long>(status)));
    }
    out += chunk;
    count -= chunk;
  }
  return {};
}

}  // namespace

Result<std::string, std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (count == 0) return out;
  if (ProcessPrngFn prng = load_process_prng()) {
    if (!prng(reinterpret_cast<PBYTE>(out.data()), count)) {
      return make_unexpected(std::string("ProcessPrng failed"));
    }
    return out;
  }
  auto filled = fill_from_bcrypt(out.data(), count);
  if (!filled) return make_unexpected(filled.error());
  return out;
}

}  // namespace velquor::os
#endif
