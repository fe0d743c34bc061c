// The updater's download beside its anchors, from one loopback HTTPS server in one run:
// - throughput next to the curl command-line tool fetching the same 256 MiB file (budget: at
//   least 0.9 of curl's, medians of alternating runs);
// - peak resident memory above the process baseline, per package size, with and without a
//   Content-Length (budget: at most 1.1);
// - how fast the machine hands out fresh memory, the floor under keeping a package in memory;
// - the cost of one small request with the system's certificate authorities, the first and the
//   later ones (the trust store is read once, not again for every request).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/base64.h"
#include "os/memory.h"
#include "resident_memory.h"
#include "support/tls_server.h"
#include "updater/download.h"
#include "updater/settings.h"

namespace {

using namespace velquor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPackageBytes = std::size_t{256} * 1024 * 1024;
constexpr std::size_t kBlockBytes = std::size_t{1} * 1024 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;
// A fetch on this loopback can run at half or at one and a half times its usual rate when the
// machine is busy elsewhere; fifteen rounds give a median that two runs agree on.
constexpr int kRounds = 15;

// The package is one repeated 1 MiB block, so the server holds no copy of it.
const std::string& block() {
  static const std::string made = [] {
    std::string text(kBlockBytes, '\0');
    std::uint32_t state = 2463534242u;
    for (auto& c : text) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      c = static_cast<char>(state);
    }
    return text;
  }();
  return made;
}

bool provide(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
  const std::size_t in_block = offset % kBlockBytes;
  const std::size_t count = std::min(length, kBlockBytes - in_block);
  return sink.write(block().data() + in_block, count);
}

using bench::reset_peak;
using bench::status_kib;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Fixture {
  test_support::TlsServer server;
  fs::path folder;
  std::string signature_b64;
  std::string pubkey_b64;
  fs::path system_and_test_authorities;

  Fixture() {
    server.routes().Get("/package", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kPackageBytes, "application/octet-stream",
                               [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return provide(offset, length, sink);
                               });
    });
    server.routes().Get("/package-unsized", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [](std::size_t offset, httplib::DataSink& sink) {
                                         if (offset >= kPackageBytes) {
                                           sink.done();
                                           return true;
                                         }
                                         return provide(offset, kPackageBytes - offset, sink);
                                       });
    });
    server.routes().Get("/small", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("x", "application/octet-stream");
    });
    server.start();
    sign_package();
    // As many authorities as the system trusts, so that reading them costs what it costs there.
    system_and_test_authorities = folder / "authorities.pem";
    std::ofstream(system_and_test_authorities)
        << read_file("/etc/ssl/certs/ca-certificates.crt") << "\n" << test_support::test_ca_pem();
  }

  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // A throwaway minisign key signs the same bytes the server sends.
  void sign_package() {
    char pattern[] = "/tmp/velquor-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    {
      std::ofstream out(folder / "package.bin", std::ios::binary);
      for (std::size_t i = 0; i < kPackageBytes / kBlockBytes; ++i) out << block();
    }
    const std::string f = folder.string();
    const std::string commands = "minisign -G -W -f -p " + f + "/key.pub -s " + f + "/key.sec >/dev/null && " +
                                 "minisign -S -s " + f + "/key.sec -m " + f + "/package.bin -x " + f +
                                 "/package.minisig -t 'timestamp:0\tversion:1.2.0' >/dev/null";
    if (std::system(commands.c_str()) != 0) std::fprintf(stderr, "signing the package failed\n");
    fs::remove(folder / "package.bin");
    signature_b64 = base::base64_encode(read_file(folder / "package.minisig"));
    pubkey_b64 = base::base64_encode(read_file(folder / "key.pub"));
  }

  // The update of the package at path, and the updater that found it.
  std::pair<updater::Updater, updater::Update> update(const char* path) const {
    updater::UpdaterSettings settings;
    settings.config.pubkey = pubkey_b64;
    settings.options.configure_client = [ca = system_and_test_authorities.string()](
                                            updater::HttpClientSettings& client) { client.ca_file = ca; };
    updater::Updater updater;
    updater.settings = std::make_shared<const updater::UpdaterSettings>(std::move(settings));
    updater::Update update;
    update.version = "1.2.0";
    update.download_url = server.url(path);
    update.signature = signature_b64;
    return {std::move(updater), std::move(update)};
  }
};

Fixture& fixture() {
  static Fixture made;
  return made;
}

struct Fetch {
  bool ok = false;
  double transfer_seconds = 0;  // until the body is complete (the signature check excluded)
  // The fetching side only (the requesting thread and, on Linux, the update transport), not the
  // server; less noisy on a busy machine.
  double client_cpu_seconds = 0;
  double peak_per_package = 0;  // peak resident memory above the baseline, per package size
};

double thread_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// What the children this process has reaped used: the update transport of each request.
double children_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

Fetch updater_fetch(const char* path) {
  Fetch fetch;
  const auto [updater_used, update] = fixture().update(path);
  reset_peak();
  const long baseline = status_kib("VmRSS:");
  const auto started = Clock::now();
  const double cpu_started = thread_cpu_seconds() + children_cpu_seconds();
  auto bytes = updater::download_update(updater_used, update, {}, [&] {
    fetch.transfer_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    fetch.client_cpu_seconds = thread_cpu_seconds() + children_cpu_seconds() - cpu_started;
  });
  const long peak = status_kib("VmHWM:");
  fetch.peak_per_package = static_cast<double>(peak - baseline) * 1024.0 / static_cast<double>(kPackageBytes);
  fetch.ok = bytes.has_value() && bytes->size() == kPackageBytes;
  if (!bytes) std::fprintf(stderr, "download failed: %s\n", bytes.error().text().c_str());
  return fetch;
}

Fetch curl_fetch(const char* path) {
  Fetch fetch;
  const std::string ca = fixture().system_and_test_authorities.string();
  const std::string url = fixture().server.url(path);
  char* argv[] = {const_cast<char*>("curl"), const_cast<char*>("-s"), const_cast<char*>("-o"),
                  const_cast<char*>("/dev/null"), const_cast<char*>("--cacert"), const_cast<char*>(ca.c_str()),
                  const_cast<char*>(url.c_str()), nullptr};
  const auto started = Clock::now();
  pid_t child = 0;
  int status = 0;
  rusage usage{};
  fetch.ok = ::posix_spawnp(&child, "curl", nullptr, nullptr, argv, environ) == 0 &&
             ::wait4(child, &status, 0, &usage) >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  fetch.transfer_seconds = std::chrono::duration<double>(Clock::now() - started).count();
  fetch.client_cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  return fetch;
}

// How fast this machine hands out fresh memory: filling a package-sized buffer that was never
// written, the floor under any download that keeps the package in memory (curl writing to
// /dev/null keeps nothing). On a virtual machine that gives freed memory back to its host this can
// be slower than the network.
double fresh_memory_mib_per_second() {
  const auto started = Clock::now();
  {
    std::unique_ptr<char[]> fresh(new char[kPackageBytes]);
    os::advise_large_buffer(fresh.get(), kPackageBytes);  // as the package buffer asks
    for (std::size_t offset = 0; offset < kPackageBytes; offset += kBlockBytes) {
      std::memcpy(fresh.get() + offset, block().data(), kBlockBytes);
    }
    benchmark::DoNotOptimize(fresh.get());
  }
  return static_cast<double>(kPackageBytes) / kMiB /
         std::chrono::duration<double>(Clock::now() - started).count();
}

double mib_per_second(const Fetch& fetch) {
  return static_cast<double>(kPackageBytes) / kMiB / fetch.transfer_seconds;
}

// Each round fetches the package with curl and with the updater, each from the sized answer and
// from the unsized one, and fills fresh memory of the package's size; the order turns every round
// so that no side always runs on a warmer machine. Each updater fetch is set beside curl's fetch
// of the same answer.
void BM_DownloadBesideCurl(benchmark::State& state) {
  fixture();
  std::vector<double> curl_rate, sized_rate, unsized_rate, sized_ratio, unsized_ratio, cpu_ratio, fresh_rate;
  std::vector<double> curl_cpu, updater_cpu;
  double sized_peak = 0, unsized_peak = 0;
  int round = 0;
  for (auto _ : state) {
    Fetch curl, curl_unsized, sized, unsized;
    for (int step = 0; step < 5; ++step) {
      switch ((step + round) % 5) {
        case 0: curl = curl_fetch("/package"); break;
        case 1: sized = updater_fetch("/package"); break;
        case 2: curl_unsized = curl_fetch("/package-unsized"); break;
        case 3: unsized = updater_fetch("/package-unsized"); break;
        case 4: fresh_rate.push_back(fresh_memory_mib_per_second()); break;
      }
    }
    ++round;
    if (!curl.ok || !curl_unsized.ok || !sized.ok || !unsized.ok) {
      state.SkipWithError("a fetch failed");
      break;
    }
    state.SetIterationTime(sized.transfer_seconds);
    curl_rate.push_back(mib_per_second(curl));
    sized_rate.push_back(mib_per_second(sized));
    unsized_rate.push_back(mib_per_second(unsized));
    sized_ratio.push_back(mib_per_second(sized) / mib_per_second(curl));
    unsized_ratio.push_back(mib_per_second(unsized) / mib_per_second(curl_unsized));
    cpu_ratio.push_back(sized.client_cpu_seconds / curl.client_cpu_seconds);
    cpu_ratio.push_back(unsized.client_cpu_seconds / curl_unsized.client_cpu_seconds);
    curl_cpu.push_back(curl.client_cpu_seconds);
    updater_cpu.push_back(sized.client_cpu_seconds);
    sized_peak = std::max(sized_peak, sized.peak_per_package);
    unsized_peak = std::max(unsized_peak, unsized.peak_per_package);
  }
  if (sized_ratio.empty()) return;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
  state.counters["curl_MiB_per_s"] = median(curl_rate);
  state.counters["sized_MiB_per_s"] = median(sized_rate);
  state.counters["unsized_MiB_per_s"] = median(unsized_rate);
  state.counters["fresh_memory_MiB_per_s"] = median(fresh_rate);
  state.counters["sized_ratio_median"] = median(sized_ratio);
  state.counters["unsized_ratio_median"] = median(unsized_ratio);
  std::vector<double> ratios = sized_ratio;
  ratios.insert(ratios.end(), unsized_ratio.begin(), unsized_ratio.end());
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["ratio_budget_min"] = 0.9;
  state.counters["client_cpu_ratio_to_curl"] = median(cpu_ratio);
  state.counters["curl_cpu_ms"] = median(curl_cpu) * 1000;
  state.counters["sized_cpu_ms"] = median(updater_cpu) * 1000;
  state.counters["sized_peak_per_package"] = sized_peak;
  state.counters["unsized_peak_per_package"] = unsized_peak;
  state.counters["peak_budget_max"] = 1.1;
}

// One small download at a time, trusting the system's authorities plus the test's: the first
// request reads the trust store, the later ones should not read it again. On Linux each request's
// transport is a process of its own, which loads libcurl and parses the store every time.
void BM_SmallRequest(benchmark::State& state) {
  fixture();
  auto [updater_used, update] = fixture().update("/small");
  // Not a signed package: the request is what is measured, the signature check fails fast.
  update.signature = "";
  std::vector<double> seconds;
  for (auto _ : state) {
    const auto started = Clock::now();
    (void)updater::download_update(updater_used, update, {}, {});
    const double taken = std::chrono::duration<double>(Clock::now() - started).count();
    seconds.push_back(taken);
    state.SetIterationTime(taken);
  }
  if (seconds.empty()) return;
  state.counters["first_ms"] = seconds.front() * 1000;
  state.counters["later_median_ms"] = median(std::vector<double>(seconds.begin() + 1, seconds.end())) * 1000;
}

// The small requests first, while no request has read the trust store yet.
BENCHMARK(BM_SmallRequest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(41);
BENCHMARK(BM_DownloadBesideCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);

}  // namespace

BENCHMARK_MAIN();
