/*
 * Picks the window backend at compile time: Win32 first, then GTK, else a headless one with the
 * Linux profile. The first two can fail to start, which ends in runtime::fatal; the dereference
 * after it relies on that call not returning.
 */
#include "app/backend_choice.h"

#if defined(VELQUOR_HAVE_WIN32)
#include "platform/win32/win32_backend.h"
#include "runtime/app.h"
#elif defined(VELQUOR_HAVE_GTK)
#include "context/build_settings.h"
#include "platform/gtk/gtk_backend.h"
#include "runtime/app.h"
#else
#include "platform/headless/headless_backend.h"
#endif

namespace velquor::app {

std::unique_ptr<platform::Backend> make_backend() {
#if defined(VELQUOR_HAVE_WIN32)
  auto backend = platform::Win32Backend::create();
  if (!backend) runtime::fatal(backend.error());
  return std::move(*backend);
#elif defined(VELQUOR_HAVE_GTK)
  auto backend = platform::GtkBackend::create({std::string(context::build::extra_ca_file)});
  if (!backend) runtime::fatal(backend.error());
  return std::move(*backend);
#else
  return std::make_unique<platform::HeadlessBackend>(platform::PlatformProfile::for_linux());
#endif
}

}  // namespace velquor::app
