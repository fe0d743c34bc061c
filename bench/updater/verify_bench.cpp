// Verification of a 256 MiB package signed in the prehashed ("ED") form, next to the raw
// BLAKE2b-512 throughput of libsodium on the same buffer: verifying should cost little more than
// hashing.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>

#include "base/base64.h"
#include "updater/minisign.h"

namespace {

using velquor::base::base64_encode;

// The shift gives 256 * 1,048,576 = 268,435,456 bytes.
constexpr std::size_t kPackageBytes = 256u << 20;

// Both texts are base64 of a whole minisign file, so the key and signature lines inside them are
// encoded twice.
struct SignedPackage {
  std::string bytes;
  std::string signature_b64;
  std::string pubkey_b64;
};

// The hash length comes from crypto_generichash_BYTES_MAX, 64 bytes or 512 bits. The null key with
// length 0 selects plain, unkeyed hashing.
std::string blake2b_512(const std::string& bytes) {
  std::string hash(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  return hash;
}

// Returns the raw 64-byte Ed25519 signature, not base64; secret must point at
// crypto_sign_SECRETKEYBYTES bytes.
std::string sign(const std::string& message, const unsigned char* secret) {
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret);
  return signature;
}

// The same files minisign writes, made in memory so the benchmark needs no secret key on disk.
const SignedPackage& package() {
  // Built once, on the first call. Both benchmarks call package() before their loops, so this cost
  // stays out of the measured time.
  static const SignedPackage made = [] {
    if (sodium_init() < 0) std::abort();
    SignedPackage p;
    p.bytes.resize(kPackageBytes);
    // The first seed byte is 7 and the rest are zero, so the package bytes are the same in every
    // run; the key pair below is fresh each time.
    unsigned char seed[randombytes_SEEDBYTES] = {7};
    randombytes_buf_deterministic(p.bytes.data(), p.bytes.size(), seed);

    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(public_key, secret_key);
    // The same eight bytes go into the key file and the signature file, tying the signature to its
    // key.
    const std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08";
    const std::string comment = "timestamp:1700000000\tversion:1.2.0";
    // The prehashed form signs the 64-byte hash instead of the package itself.
    std::string signature = sign(blake2b_512(p.bytes), secret_key);
    // The second signature covers the raw first signature followed by the comment text, without
    // its "trusted comment: " prefix. The comment written to the file below must therefore match
    // this string byte for byte.
    std::string global = sign(signature + comment, secret_key);

    std::string key_file = "untrusted comment: minisign public key\n" +
                           base64_encode("Ed" + key_id + std::string(reinterpret_cast<char*>(public_key), sizeof public_key)) +
                           "\n";
    std::string sig_file = "untrusted comment: signature from minisign secret key\n" +
                           base64_encode("ED" + key_id + signature) + "\ntrusted comment: " + comment + "\n" +
                           base64_encode(global) + "\n";
    p.pubkey_b64 = base64_encode(key_file);
    p.signature_b64 = base64_encode(sig_file);
    return p;
  }();
  return made;
}

void BM_VerifyPrehashed256MiB(benchmark::State& state) {
  const SignedPackage& p = package();
  for (auto _ : state) {
    // The version passed here equals the one in the signed comment.
    auto result = velquor::updater::verify_signature(p.bytes, p.signature_b64, p.pubkey_b64, "1.2.0", true);
    if (!result) state.SkipWithError(result.error().message.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.bytes.size()));
}

void BM_RawBlake2b512_256MiB(benchmark::State& state) {
  const SignedPackage& p = package();
  // DoNotOptimize keeps the unused hash from being dropped as dead work.
  for (auto _ : state) benchmark::DoNotOptimize(blake2b_512(p.bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.bytes.size()));
}

BENCHMARK(BM_RawBlake2b512_256MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VerifyPrehashed256MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
