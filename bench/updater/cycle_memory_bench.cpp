// Peak resident memory of whole automatic update cycles against hostile servers, beside the size
// of what the server sent:
// - a 16 MiB release answer made of tiny elements, or of one long text (budget: a small multiple
//   of the answer, and the memory given back once the cycle has ended);
// - a package that never ends, refused at the package limit (budget: the limit plus about 100 MB);
// Each figure is the peak above the resident size just before the cycle, in MiB, measured in a
// fresh process per cycle (memory kept by an earlier cycle would hide a later one's peak); the
// server runs in a process of its own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "base/url.h"
#include "resident_memory.h"
#include "support/tls_server.h"
#include "updater/cycle.h"
#include "updater/install_environment.h"
#include "updater/settings.h"
#include "updater/update_log.h"

namespace {

using namespace velquor;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kAnswerBytes = std::size_t{16} * 1024 * 1024;

using bench::reset_peak;
using bench::status_kib;

// A release answer offering 1.2.0 whose "extra" member fills it up to 16 MiB with element, the
// whole at most kAnswerBytes.
std::string answer_of(std::string_view element, const std::string& package_url) {
  std::string answer = R"({"version":"1.2.0","platforms":{"windows-x86_64-nsis":{"url":")" + package_url +
                       R"(","signature":"c2ln"}},"extra":[)";
  answer.reserve(kAnswerBytes);
  while (answer.size() + element.size() + 3 <= kAnswerBytes) {
    answer += element;
    answer += ',';
  }
  answer.back() = ']';
  answer += '}';
  return answer;
}

// Writes text in pieces without copying it per request.
void serve_text(httplib::Response& res, const std::string& text, const char* type) {
  res.set_content_provider(text.size(), type, [&text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    return sink.write(text.data() + offset, std::min<std::size_t>(length, 1 << 20));
  });
}

struct NoInstallation : updater::InstallEnvironment {
  std::filesystem::path temp_dir() override { return "/nonexistent"; }
  Result<std::string, std::string> random_name_chars(std::size_t) override { return make_unexpected(std::string("no")); }
  std::optional<std::string> variable(const std::string&) override { return std::nullopt; }
  std::intptr_t shell_execute(const std::string&, const std::string&) override { return 2; }
  void exit(int) override {}
};

struct Peak {
  double above_baseline_mib = 0;
  double left_after_mib = 0;  // resident after the cycle above the baseline
  std::string last_line;
};

// One program cycle against endpoint_path on server, measured.
Peak measure_cycle(const std::string& endpoint, std::uint64_t max_package_bytes) {
  updater::UpdaterSettings settings;
  settings.program = {"Velquor", base::parse_version("1.1.2").value(), {"/opt/velquor/velquor"}};
  settings.platform = updater::UpdaterTarget::for_windows();
  settings.config.pubkey = "unused";
  settings.config.endpoints = {base::parse_url(endpoint).value()};
  settings.options.configure_client = [](updater::HttpClientSettings& client) {
    client.ca_pem = test_support::test_ca_pem();
  };
  settings.options.package_limits.max_package_bytes = max_package_bytes;
  auto shared = std::make_shared<const updater::UpdaterSettings>(std::move(settings));
  NoInstallation env;
  const std::string trace_path = "/tmp/velquor-cycle-bench-" + std::to_string(::getpid()) + ".log";
  updater::UpdateLog trace(trace_path);
  reset_peak();
  const long baseline = status_kib("VmRSS:");
  updater::run_update_cycle(shared, env, trace);
  Peak peak;
  peak.above_baseline_mib = static_cast<double>(status_kib("VmHWM:") - baseline) / 1024.0;
  peak.left_after_mib = static_cast<double>(status_kib("VmRSS:") - baseline) / 1024.0;
  std::ifstream in(trace_path);
  for (std::string line; std::getline(in, line);) peak.last_line = line;
  std::remove(trace_path.c_str());
  return peak;
}

// The answers, served from a child process made before this one starts any thread.
struct ServerProcess {
  pid_t pid = -1;
  int port = 0;

  ServerProcess() {
    (void)test_support::test_ca_pem();  // made once, before the fork, so both sides share it
    int ready[2];
    if (::pipe(ready) != 0) std::abort();
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      serve(ready[1]);
      ::_exit(0);
    }
    ::close(ready[1]);
    if (::read(ready[0], &port, sizeof port) != sizeof port) std::abort();
    ::close(ready[0]);
  }
  ~ServerProcess() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port) + std::string(path);
  }

  static void serve(int ready) {
    test_support::TlsServer server;
    const std::string missing = server.url("/missing");
    static const std::string numbers = answer_of("0", missing);
    static const std::string empty_arrays = answer_of("[]", missing);
    static const std::string empty_objects = answer_of("{}", missing);
    static const std::string members = answer_of(R"({"a":0})", missing);
    static const std::string long_notes = [&] {
      std::string answer = R"({"version":"1.2.0","notes":")";
      answer.append(kAnswerBytes - 256 - missing.size(), 'n');
      return answer + R"(","platforms":{"windows-x86_64-nsis":{"url":")" + missing + R"(","signature":"c2ln"}}})";
    }();
    static const std::string offer = R"({"version":"1.2.0","platforms":{"windows-x86_64-nsis":{"url":")" +
                                     server.url("/endless") + R"(","signature":"c2ln"}}})";
    for (auto [path, text] : {std::pair{"/numbers", &numbers}, {"/empty-arrays", &empty_arrays},
                              {"/empty-objects", &empty_objects}, {"/members", &members}, {"/long-notes", &long_notes},
                              {"/offer", &offer}}) {
      server.routes().Get(path, [text](const httplib::Request&, httplib::Response& res) {
        serve_text(res, *text, "application/json");
      });
    }
    server.routes().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
        static const std::string block(1 << 20, 'x');
        return sink.write(block.data(), block.size());
      });
    });
    server.start();
    const int port = server.port();
    if (::write(ready, &port, sizeof port) != sizeof port) std::abort();
    ::close(ready);
    for (;;) ::pause();
  }
};

ServerProcess& server_process() {
  static ServerProcess made;
  return made;
}

// measure_cycle in a child process of its own.
Peak cycle_peak(const char* endpoint_path, std::uint64_t max_package_bytes) {
  const std::string endpoint = server_process().url(endpoint_path);
  int result[2];
  if (::pipe(result) != 0) std::abort();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(result[0]);
    const Peak peak = measure_cycle(endpoint, max_package_bytes);
    char line[128] = {};
    std::snprintf(line, sizeof line, "%s", peak.last_line.c_str());
    const double figures[2] = {peak.above_baseline_mib, peak.left_after_mib};
    if (::write(result[1], figures, sizeof figures) != sizeof figures) ::_exit(1);
    if (::write(result[1], line, sizeof line) != sizeof line) ::_exit(1);
    ::_exit(0);
  }
  ::close(result[1]);
  Peak peak;
  double figures[2] = {};
  char line[128] = {};
  if (::read(result[0], figures, sizeof figures) == sizeof figures && ::read(result[0], line, sizeof line) > 0) {
    peak = {figures[0], figures[1], line};
  }
  ::close(result[0]);
  ::waitpid(child, nullptr, 0);
  return peak;
}

void report(benchmark::State& state, const Peak& peak, double sent_mib) {
  state.counters["peak_MiB"] = peak.above_baseline_mib;
  state.counters["sent_MiB"] = sent_mib;
  state.counters["peak_per_sent"] = peak.above_baseline_mib / sent_mib;
  state.counters["left_after_MiB"] = peak.left_after_mib;
  state.SetLabel(peak.last_line.substr(std::min(peak.last_line.find(' ') + 1, peak.last_line.size()), 100));
}

void BM_CycleAgainstLargeAnswer(benchmark::State& state, const char* path) {
  Peak peak;
  for (auto _ : state) peak = cycle_peak(path, updater::kDefaultMaxPackageBytes);
  report(state, peak, static_cast<double>(kAnswerBytes) / kMiB);
}

void BM_CycleAgainstEndlessPackage(benchmark::State& state) {
  const auto limit = static_cast<std::uint64_t>(state.range(0)) * 1024 * 1024;
  Peak peak;
  for (auto _ : state) peak = cycle_peak("/offer", limit);
  report(state, peak, static_cast<double>(limit) / kMiB);
  state.counters["limit_MiB"] = static_cast<double>(limit) / kMiB;
}

BENCHMARK_CAPTURE(BM_CycleAgainstLargeAnswer, numbers, "/numbers")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CycleAgainstLargeAnswer, empty_arrays, "/empty-arrays")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CycleAgainstLargeAnswer, empty_objects, "/empty-objects")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CycleAgainstLargeAnswer, members, "/members")->Unit(benchmark::kMillisecond)->Iterations(1);
// Read whole: one 16 MiB string of release notes.
BENCHMARK_CAPTURE(BM_CycleAgainstLargeAnswer, long_notes, "/long-notes")->Unit(benchmark::kMillisecond)->Iterations(1);
// The package limit of a default build, and the 2 GiB the updater once allowed.
BENCHMARK(BM_CycleAgainstEndlessPackage)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  server_process();  // before anything could start a thread
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
