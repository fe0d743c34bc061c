// Downloading a 256 MiB package from a loopback HTTPS server: peak resident memory above the
// process baseline, and throughput next to the curl command-line tool fetching the same file.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "base/base64.h"
#include "support/tls_server.h"
#include "updater/download.h"

namespace {

using namespace velquor;
namespace fs = std::filesystem;

constexpr std::size_t kPackageBytes = std::size_t{256} * 1024 * 1024;
constexpr std::size_t kBlockBytes = std::size_t{1} * 1024 * 1024;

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

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  }
  return -1;
}

// Resets the peak-resident mark to the current resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Fixture {
  test_support::TlsServer server;
  fs::path folder;
  std::string signature_b64;
  std::string pubkey_b64;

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
    server.start();
    sign_package();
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

  updater::Update update(const char* path) const {
    updater::Update update;
    update.version = "1.2.0";
    update.download_url = server.url(path);
    update.signature = signature_b64;
    update.config.pubkey = pubkey_b64;
    update.configure_client = [](updater::HttpClientSettings& settings) {
      settings.ca_file = test_support::test_ca_file().string();
    };
    return update;
  }
};

Fixture& fixture() {
  static Fixture made;
  return made;
}

void download(benchmark::State& state, const char* path) {
  auto& f = fixture();
  const auto update = f.update(path);
  long worst_above_kib = 0;
  bool verified = true;
  double transfer_seconds = 0;
  for (auto _ : state) {
    reset_peak();
    const long baseline = status_kib("VmRSS:");
    // The finished handler runs when the body is complete, before the signature check: the time
    // to it is the transfer alone, comparable with curl writing to /dev/null.
    const auto started = std::chrono::steady_clock::now();
    auto bytes = updater::download_update(update, {}, [&] {
      transfer_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    });
    const long peak = status_kib("VmHWM:");
    worst_above_kib = std::max(worst_above_kib, peak - baseline);
    if (!bytes || bytes->size() != kPackageBytes) {
      verified = false;
      if (!bytes) state.SkipWithError(bytes.error().text().c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
  state.counters["peak_above_baseline_MiB"] = static_cast<double>(worst_above_kib) / 1024.0;
  state.counters["peak_per_package_size"] =
      static_cast<double>(worst_above_kib) * 1024.0 / static_cast<double>(kPackageBytes);
  state.counters["verified"] = verified ? 1 : 0;
  if (transfer_seconds > 0) {
    state.counters["transfer_MiB_per_s"] =
        static_cast<double>(state.iterations()) * static_cast<double>(kPackageBytes) / (1024.0 * 1024.0) /
        transfer_seconds;
  }
}

void BM_UpdaterDownload(benchmark::State& state) { download(state, "/package"); }
void BM_UpdaterDownloadWithoutLength(benchmark::State& state) { download(state, "/package-unsized"); }

void BM_CurlCommandLine(benchmark::State& state) {
  auto& f = fixture();
  const std::string ca = test_support::test_ca_file().string();
  const std::string url = f.server.url("/package");
  for (auto _ : state) {
    char* argv[] = {const_cast<char*>("curl"), const_cast<char*>("-s"), const_cast<char*>("-o"),
                    const_cast<char*>("/dev/null"), const_cast<char*>("--cacert"), const_cast<char*>(ca.c_str()),
                    const_cast<char*>(url.c_str()), nullptr};
    pid_t child = 0;
    int status = 0;
    if (::posix_spawnp(&child, "curl", nullptr, nullptr, argv, environ) != 0 || ::waitpid(child, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}

BENCHMARK(BM_UpdaterDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UpdaterDownloadWithoutLength)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
