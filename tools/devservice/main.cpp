// velquor_devservice: the maker's web service as far as the desktop program needs it, on
// 127.0.0.1 over HTTPS with a locally generated certificate authority.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "certificates.h"
#include "options.h"
#include "service.h"

using namespace velquor::devservice;

namespace {

// Signals are taken by one thread with sigwait, so stopping the server runs as ordinary code
// rather than inside a signal handler.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

int serve(const Options& options) {
  std::error_code error;
  std::filesystem::path home = std::filesystem::absolute(options.home, error);
  if (error) {
    std::cerr << "devservice: " << options.home << ": " << error.message() << '\n';
    return 1;
  }
  auto certificate = ensure_certificates(home);
  if (!certificate) {
    std::cerr << "devservice: " << certificate.error() << '\n';
    return 1;
  }
  ServiceSettings settings{home, options.signing_key.empty() ? home / "update.key" : options.signing_key,
                           options.minisign,
                           options.dashboard.empty() ? std::filesystem::path() : std::filesystem::absolute(options.dashboard)};
  DevService service(settings, *certificate);
  auto port = service.bind(options.port);
  if (!port) {
    std::cerr << "devservice: " << port.error() << '\n';
    return 1;
  }
  if (options.offer) {
    auto offered = service.offer(*options.offer);
    if (!offered) {
      std::cerr << "devservice: " << offered.error() << '\n';
      return 1;
    }
  }
  if (!options.release_dir.empty()) {
    auto offered = service.offer_release_folder(std::filesystem::absolute(options.release_dir, error));
    if (!offered) {
      std::cerr << "devservice: " << offered.error() << '\n';
      return 1;
    }
  }

  sigset_t signals = stop_signals();
  std::atomic<bool> served_to_end{false};
  std::thread signal_waiter([&service, &served_to_end, signals] {
    int received = 0;
    sigwait(&signals, &received);
    // A stop asked for before the server has entered its loop would be lost: wait for the loop.
    while (!served_to_end && !service.running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    service.stop();
  });
  fmt::print("devservice listening on https://127.0.0.1:{}\n", *port);
  std::fflush(stdout);

  bool served = service.listen();
  served_to_end = true;
  // Ending for another reason than a signal: wake the waiter so it can be joined.
  pthread_kill(signal_waiter.native_handle(), SIGTERM);
  signal_waiter.join();
  if (!served) {
    std::cerr << "devservice: the server stopped unexpectedly\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A client closing its connection mid-answer must not end the service.
  signal(SIGPIPE, SIG_IGN);
  // A shell starting the service in the background may have set SIGINT to be ignored, and an
  // ignored signal never reaches sigwait.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::cerr << "devservice: " << options.error() << '\n';
    return 2;
  }
  if (options->show_help) {
    std::cout << usage_text();
    return 0;
  }
  return serve(*options);
}
