// The dev service as the program and the end-to-end tests meet it: a real process on an
// ephemeral port, spoken to over TLS that trusts only the authority it generated.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ostream>
#include <httplib.h>
#include <nlohmann/json.hpp>

// POSIX leaves this declaration to the program. It is handed to each spawn so that children
// inherit the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs a program to its end with its standard output discarded and its standard error written to
// errors; returns its exit status (-1: no start).
int run(const std::vector<std::string>& argv, const fs::path& errors = "/dev/null") {
  // These actions take effect in the child only, so the test's own streams stay as they are. With
  // input from /dev/null, a tool that asks a question reads end of file instead of waiting.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  // The spawn call wants pointers to non-const characters. They point into argv, which outlives
  // the call.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  // The program is looked up in PATH, which lets callers pass bare names such as "minisign".
  // Failure comes back as the return value, not through errno.
  int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit status and also yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as an empty string, so callers see a mismatch and not an
// exception.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is flushed and closed on return, so a program started next finds the complete file.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string base64_decode(const std::string& text) {
  std::string bytes(text.size(), '\0');
  int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                             reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (size < 0) return {};
  // The decoder counts padding as zero bytes, which must be cut off. "TVo=" decodes to 3 bytes
  // with 1 padding character, leaving the 2 bytes "MZ".
  std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
  bytes.resize(static_cast<std::size_t>(size) - padding);
  return bytes;
}

// One service process in a fresh dev home holding a passwordless minisign key pair.
class DevServiceTest : public testing::Test {
 protected:
  // The order matters: the keys and whatever prepare_home() adds must be in place before the
  // service starts. If a step fails fatally, gtest skips the test body but still calls TearDown.
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velquor-devservice-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    ASSERT_EQ(run({"minisign", "-G", "-W", "-p", (home_ / "update.pub").string(), "-s",
                   (home_ / "update.key").string()}),
              0);
    prepare_home();
    start_service();
  }

  // What a case puts in the dev home before the service starts, and the options it starts with.
  virtual void prepare_home() {}
  virtual std::vector<std::string> service_options() const { return {}; }

  void TearDown() override {
    // The guard matters when nothing was started: kill with -1 would signal every process the user
    // may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      // Waiting reaps the child and also makes sure it has stopped using the home before the
      // folder is removed.
      waitpid(pid_, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the service did not end cleanly";
    }
    // Closed only after the service has ended, since a write to a pipe without a reader would
    // raise SIGPIPE in it.
    if (output_ >= 0) close(output_);
    // With an error code the removal does not throw, so leftovers in /tmp do not fail a test.
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  void start_service() {
    int pipe_ends[2];
    // Close-on-exec keeps both pipe ends out of the service. The copy made on descriptor 1 does
    // not inherit the flag and stays open as its standard output.
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    std::string home = home_.string();
    // Port 0 lets the system choose a free port, so tests can run side by side; the real number is
    // read from the announcement.
    std::vector<std::string> argv = {VELQUOR_DEVSERVICE_PROGRAM, "--port", "0", "--home", home};
    for (const auto& option : service_options()) argv.push_back(option);
    // The pointers are taken once argv is complete, because adding a string later could move the
    // others and leave them dangling.
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // While the test held its own copy of the write end, a service that died early would never
    // show as end of file.
    close(pipe_ends[1]);
    output_ = pipe_ends[0];

    // The announcement line carries the port; a service that never announces fails the test
    // instead of hanging it.
    std::string line;
    pollfd wait_for{output_, POLLIN, 0};
    // A read may return part of the line, so pieces are joined until a newline arrives. The 30
    // seconds apply to each wait, not to the whole loop.
    while (line.find('\n') == std::string::npos && poll(&wait_for, 1, 30000) > 0) {
      char buffer[256];
      ssize_t got = read(output_, buffer, sizeof buffer);
      if (got <= 0) break;
      line.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string prefix = "devservice listening on https://127.0.0.1:";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // The conversion stops at the first character that is not a digit, so the newline does no
    // harm.
    port_ = std::stoi(line.substr(prefix.size()));
  }

  // Each call makes a new client that trusts the ca.pem in the home. The host is a parameter
  // because the server certificate has to hold for the address and for the name.
  std::unique_ptr<httplib::SSLClient> client(const std::string& host = "127.0.0.1") const {
    auto client = std::make_unique<httplib::SSLClient>(host, port_);
    client->set_ca_cert_path((home_ / "ca.pem").c_str());
    client->enable_server_certificate_verification(true);
    return client;
  }

  // The result is empty when the request itself fails, so callers check it before they read the
  // status.
  httplib::Result offer(const json& body) {
    return client()->Post("/__control/offer", body.dump(), "application/json");
  }

  // Works only while a release is on offer. Without one the service answers 204 with no body,
  // which fails the status check, and parsing the empty text then throws.
  json update_check() {
    auto answer = client()->Get("/api/public/desktop-update?current=1.1.2");
    EXPECT_TRUE(answer) << httplib::to_string(answer.error());
    if (!answer) return {};
    EXPECT_EQ(answer->status, 200);
    return json::parse(answer->body);
  }

  // Downloads the package an entry names; returns its bytes.
  std::string download(const json& entry) {
    std::string url = entry.at("url");
    std::string origin = fmt::format("https://127.0.0.1:{}", port_);
    // The entry must name this very service. Removing the origin leaves a path such as
    // "/packages/..." for the client to request.
    EXPECT_EQ(url.rfind(origin + "/packages/", 0), 0u) << url;
    auto answer = client()->Get(url.substr(origin.size()));
    EXPECT_TRUE(answer);
    if (!answer) return {};
    EXPECT_EQ(answer->status, 200);
    return answer->body;
  }

  // The signature field is a complete minisign signature file in base64, so it is decoded to disk
  // beside the package. Each call overwrites the same two files.
  bool signature_verifies(const std::string& package, const std::string& signature) {
    write_file(home_ / "check.bin", package);
    write_file(home_ / "check.bin.minisig", base64_decode(signature));
    return run({"minisign", "-V", "-p", (home_ / "update.pub").string(), "-m", (home_ / "check.bin").string(),
                "-x", (home_ / "check.bin.minisig").string()}) == 0;
  }

  fs::path home_;
  // Stays -1 until the spawn succeeds; TearDown relies on that.
  pid_t pid_ = -1;
  // Read end of the pipe that carries the service's standard output.
  int output_ = -1;
  int port_ = 0;
};

TEST_F(DevServiceTest, ServesDashboardAndNoUpdateOverTrustedTls) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto page = client(host)->Get("/dashboard");
    ASSERT_TRUE(page) << host << ": " << httplib::to_string(page.error());
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("فلكور"), std::string::npos);
    EXPECT_NE(page->body.find("dir=\"rtl\""), std::string::npos);
    EXPECT_NE(page->body.find("__dashboardReport"), std::string::npos);
  }

  httplib::Headers headers = {{"Accept", "application/json"}, {"User-Agent", "shell-plugin-updater/2.14.0"}};
  auto check = client()->Get("/api/public/desktop-update?current=1.1.2", headers);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 204);
  EXPECT_TRUE(check->body.empty());

  auto log = client()->Get("/__control/requests");
  ASSERT_TRUE(log);
  json entries = json::parse(log->body);
  // Two dashboard pages and one update check. The request for the log itself is not among them,
  // and the count in requests.jsonl below shows it is not written there either.
  ASSERT_EQ(entries.size(), 3u);
  const json& last = entries.back();
  EXPECT_EQ(last["method"], "GET");
  EXPECT_EQ(last["path"], "/api/public/desktop-update");
  // The log keeps the raw query as well as its parsed parameters.
  EXPECT_EQ(last["query"], "current=1.1.2");
  EXPECT_EQ(last["params"]["current"], "1.1.2");
  EXPECT_EQ(last["headers"]["Accept"], "application/json");
  EXPECT_EQ(last["headers"]["User-Agent"], "shell-plugin-updater/2.14.0");
  // The file holds one entry per line, so counting newlines counts requests.
  EXPECT_EQ(std::count(std::istreambuf_iterator<char>(std::ifstream(home_ / "requests.jsonl").rdbuf()), {}, '\n'), 3);

  // The authority's key is the one secret the service writes: owner-only.
  struct stat key_status {};
  ASSERT_EQ(stat((home_ / "ca.key").c_str(), &key_status), 0);
  // The mask 077 selects the group and other bits: mode 0600 gives 0, while 0644 would give 044.
  EXPECT_EQ(key_status.st_mode & 077, 0u);
}

// The halves of a certificate's ECDSA signature, in bytes.
std::pair<int, int> signature_halves(X509* certificate) {
  // The signature still belongs to the certificate and must not be freed here.
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, certificate);
  const unsigned char* der = ASN1_STRING_get0_data(signature);
  // Parsing advances the pointer it is given, which is why a separate variable holds it.
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature));
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(parsed, &r, &s);
  // Leading zero bytes are not counted. A P-256 half takes up to 32 bytes, and one whose top byte
  // is zero gives 31 or fewer. The sizes are read before the parsed signature, which owns both
  // numbers, is freed.
  std::pair<int, int> halves{BN_num_bytes(r), BN_num_bytes(s)};
  ECDSA_SIG_free(parsed);
  return halves;
}

// The caller owns the certificate and releases it with X509_free. A missing file or one without a
// readable certificate gives null.
X509* read_certificate_file(const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return nullptr;
  X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  return certificate;
}

// An authority whose self-signature has a short half, which Wine's chain check refuses, as the
// service kept it before: a CA signed again and again until a half comes out short.
class ShortSignatureAuthority : public DevServiceTest {
  void prepare_home() override {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 365L * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("short"), -1, -1, 0);
    // Issuer and subject are the same, as in any self-signed certificate. This and the fields
    // above are set before signing because the signature covers them.
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    // ECDSA uses a fresh random number per signature, so signing the same certificate again gives
    // new halves. Roughly one signature in 128 has a short one, so 20000 attempts are ample.
    for (int attempt = 0; attempt < 20000; ++attempt) {
      X509_sign(certificate, key, EVP_sha256());
      if (signature_halves(certificate) != std::pair{32, 32}) break;
    }
    ASSERT_NE(signature_halves(certificate), (std::pair{32, 32}));
    // Certificate and key are both written, so the service finds a complete authority when it
    // starts.
    FILE* out = std::fopen((home_ / "ca.pem").c_str(), "w");
    PEM_write_X509(out, certificate);
    std::fclose(out);
    out = std::fopen((home_ / "ca.key").c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

TEST_F(ShortSignatureAuthority, IsMadeAgainWithFullWidthSignatures) {
  // SetUp has already started the service, so these files are as the service left them. Full
  // halves in ca.pem show that the planted authority was replaced.
  for (const char* file : {"ca.pem", "server.pem"}) {
    X509* certificate = read_certificate_file(home_ / file);
    ASSERT_NE(certificate, nullptr) << file;
    EXPECT_EQ(signature_halves(certificate), (std::pair{32, 32})) << file;
    X509_free(certificate);
  }
  // The client trusts the ca.pem now in the home, so an answer proves that the new authority and
  // server certificate belong together.
  auto page = client()->Get("/dashboard");
  ASSERT_TRUE(page) << httplib::to_string(page.error());
  EXPECT_EQ(page->status, 200);
}

struct OfferCase {
  const char* kind;
  const char* form;
  // When set, the served package must fail its signature check.
  bool tamper;
  const char* magic;  // first bytes of the package
};

// Test names show the case, not its bytes.
void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.kind << "/" << c.form << (c.tamper ? "/tampered" : ""); }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class OfferTest : public DevServiceTest, public testing::WithParamInterface<OfferCase> {};

TEST_P(OfferTest, AnswersSignedReleaseThatMinisignChecks) {
  const OfferCase& c = GetParam();
  auto offered = offer({{"version", "1.2.0"}, {"kind", c.kind}, {"form", c.form}, {"tamper", c.tamper}});
  ASSERT_TRUE(offered);
  ASSERT_EQ(offered->status, 200) << offered->body;

  json answer = update_check();
  EXPECT_EQ(answer["version"], "1.2.0");
  EXPECT_TRUE(answer["notes"].is_string());
  EXPECT_TRUE(answer["pub_date"].is_string());
  std::vector<json> entries;
  // The static form lists an entry per platform key, and each one is downloaded and checked. The
  // dynamic form is itself the single entry, with url and signature at the top level.
  if (std::string(c.form) == "static") {
    EXPECT_FALSE(answer.contains("url"));
    for (const char* key : {"windows-x86_64-nsis", "windows-x86_64", "linux-x86_64"}) {
      ASSERT_TRUE(answer["platforms"].contains(key)) << key;
      entries.push_back(answer["platforms"][key]);
    }
  } else {
    EXPECT_FALSE(answer.contains("platforms"));
    entries.push_back(answer);
  }

  for (const json& entry : entries) {
    std::string package = download(entry);
    EXPECT_EQ(package.rfind(c.magic, 0), 0u);
    // A tampered offer still looks complete, with the right first bytes and a well-formed
    // signature file; only verification tells it apart.
    EXPECT_EQ(signature_verifies(package, entry.at("signature")), !c.tamper);
    std::string signature_file = base64_decode(entry.at("signature"));
    EXPECT_NE(signature_file.find("trusted comment: timestamp:"), std::string::npos);
    EXPECT_NE(signature_file.find("\tversion:1.2.0\n"), std::string::npos);
  }

  // A reset withdraws the offer, so the same check goes back to 204.
  auto reset = client()->Post("/__control/reset", "", "application/json");
  ASSERT_TRUE(reset);
  auto after_reset = client()->Get("/api/public/desktop-update?current=1.1.2");
  ASSERT_TRUE(after_reset);
  EXPECT_EQ(after_reset->status, 204);
}

INSTANTIATE_TEST_SUITE_P(Packages, OfferTest,
                         testing::Values(OfferCase{"zip", "static", false, "PK\x03\x04"},
                                         OfferCase{"exe", "static", false, "MZ"},
                                         OfferCase{"zip", "dynamic", false, "PK\x03\x04"},
                                         OfferCase{"exe", "static", true, "MZ"}),
                         [](const testing::TestParamInfo<OfferCase>& info) {
                           // gtest accepts only letters, digits and underscores here, and names
                           // must be unique: "exe_static" and "exe_static_tampered" differ by the
                           // suffix alone.
                           return fmt::format("{}_{}{}", info.param.kind, info.param.form,
                                              info.param.tamper ? "_tampered" : "");
                         });

TEST_F(DevServiceTest, ASecondServiceOnItsPortFailsSayingSo) {
  // Bounded: a second service that did bind would serve until ended.
  const fs::path errors = home_ / "second.err";
  const std::string port = std::to_string(port_);
  // When the time runs out, timeout exits with 124, so a 1 comes from the service refusing to
  // start.
  EXPECT_EQ(run({"timeout", "20", VELQUOR_DEVSERVICE_PROGRAM, "--port", port, "--home", home_.string()}, errors), 1);
  EXPECT_EQ(read_file(errors), "devservice: cannot listen on 127.0.0.1:" + port + ": another service listens there\n");
  // The second service was given the same home. Had it replaced the authority there, this client
  // would no longer accept the first one's certificate.
  auto check = client()->Get("/api/public/desktop-update?current=1.1.2");
  ASSERT_TRUE(check) << "the first service no longer answers";
  EXPECT_EQ(check->status, 204);
}

TEST_F(DevServiceTest, ZipSetupRecordsItsArguments) {
  // Neither kind nor form is given, and the steps below rely on the defaults: a zip package in the
  // static form.
  auto offered = offer({{"version", "1.2.0"}, {"record", "records/args.txt"}});
  ASSERT_TRUE(offered);
  ASSERT_EQ(offered->status, 200) << offered->body;
  write_file(home_ / "package.zip", download(update_check()["platforms"]["windows-x86_64-nsis"]));
  ASSERT_EQ(run({"unzip", "-q", (home_ / "package.zip").string(), "-d", (home_ / "unpacked").string()}), 0);

  ASSERT_EQ(run({(home_ / "unpacked" / "setup.exe").string(), "/S", "/UPDATE", "/R", "/ARGS", "C:\\My Files\\"}), 0);
  // One argument per line, in order, with the space and the trailing backslash intact. The record
  // path is taken relative to the home, and its folder did not exist before.
  EXPECT_EQ(read_file(home_ / "records" / "args.txt"), "/S\n/UPDATE\n/R\n/ARGS\nC:\\My Files\\\n");
}

TEST_F(DevServiceTest, RefusesOffersThatCouldEscapeTheHome) {
  // Besides paths that leave the home, a missing version, a quote in the path, an unknown kind, a
  // tamper value that is not a boolean and an unknown field are each refused.
  const std::vector<std::string> bodies = {
      "not json",
      R"({"kind":"zip"})",
      R"({"version":"../../1.2.0"})",
      R"({"version":"1.2.0","record":"/etc/passwd"})",
      R"({"version":"1.2.0","record":"records/../../x"})",
      R"({"version":"1.2.0","record":"a'b"})",
      R"({"version":"1.2.0","kind":"msi"})",
      R"({"version":"1.2.0","tamper":"yes"})",
      R"({"version":"1.2.0","colour":"blue"})",
  };
  for (const auto& body : bodies) {
    // Posted directly because offer() takes a JSON value and could not send the first body.
    auto answer = client()->Post("/__control/offer", body, "application/json");
    ASSERT_TRUE(answer) << body;
    EXPECT_EQ(answer->status, 400) << body;
    EXPECT_TRUE(json::parse(answer->body).contains("error")) << body;
  }
  // Still 204, so no refused offer was kept even in part.
  auto check = client()->Get("/api/public/desktop-update?current=1.1.2");
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 204);
  // The signing key does lie in the home, but the package route must not reach it.
  auto stray = client()->Get("/packages/update.key");
  ASSERT_TRUE(stray);
  EXPECT_EQ(stray->status, 404);
}

}  // namespace

// A folder as scripts/release leaves it, its URLs naming the maker's download site.
class ReleaseFolderTest : public DevServiceTest {
 protected:
  void prepare_home() override {
    fs::create_directories(folder());
    write_file(folder() / "Velquor-1.3.0-installer.exe", "MZ installer");
    // Lies beside the installer but is not named in release.json, so it must not be served.
    write_file(folder() / "secret.txt", "not offered");
    json release = {
        {"version", "1.3.0"},
        {"pub_date", "2026-12-14T19:00:00Z"},
        {"platforms",
         {{"windows-x86_64",
           {{"url", "https://downloads.velquor.example/desktop/Velquor-1.3.0-installer.exe"},
            {"signature", "c2lnbmF0dXJl"}}}}}};
    write_file(folder() / "release.json", release.dump(2));
  }
  // Read by start_service() after prepare_home(), so the folder already exists when the service
  // gets its path.
  std::vector<std::string> service_options() const override {
    return {"--release-dir", folder().string()};
  }
  // Worked out on each call because home_ is not known until SetUp has created it.
  fs::path folder() const { return home_ / "dist" / "1.3.0"; }
};

TEST_F(ReleaseFolderTest, OffersTheFolderWithItsPackagesServedHere) {
  json answer = update_check();
  EXPECT_EQ(answer["version"], "1.3.0");
  EXPECT_EQ(answer["pub_date"], "2026-12-14T19:00:00Z");
  const json& entry = answer["platforms"]["windows-x86_64"];
  EXPECT_EQ(entry["signature"], "c2lnbmF0dXJl");
  // download() insists on this service's own origin, so the maker's address in release.json must
  // have been rewritten. The signature above passes through unchanged.
  EXPECT_EQ(download(entry), "MZ installer");
  // Only the packages the answer names leave the folder.
  for (const char* path : {"/packages/secret.txt", "/packages/release.json", "/packages/..%2Fsecret.txt"}) {
    // In the last path %2F is an encoded slash, so decoding it gives "../secret.txt", which must
    // be refused like the plain name.
    auto refused = client()->Get(path);
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 404) << path;
  }
}
