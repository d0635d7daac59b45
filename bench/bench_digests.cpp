// Throughput of the digest kernels of every tier this CPU runs, and of OpenSSL's SHA-512 and
// MD5 (EVP) on the same buffers: one message of the given size per iteration; the lane kernels
// with every lane busy on a message of that size (bytes counted over all lanes), this library's
// own single-stream MD5 and its interleaved MD5 streams.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "digest/cpu_tiers.h"
#include "digest/md5_blocks.h"
#include "digest/sha512.h"

namespace {

// No size may exceed 65536, the length of the buffer in Data(), because the benchmarks read that
// many bytes from its start. Multiples of 64 keep the MD5 block counts exact.
constexpr int64_t Sizes[] = {64, 4096, 65536};

// Fills the buffer once, on the first call, from a xorshift generator with a fixed seed, so each
// run hashes the same bytes. The seed must not be zero, or the generator would yield nothing but
// zeros.
const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> Bytes = [] {
    std::vector<uint8_t> B(65536);
    uint32_t X = 2463534242u;
    for (auto& V : B) {
      X ^= X << 13;
      X ^= X >> 17;
      X ^= X << 5;
      V = static_cast<uint8_t>(X);
    }
    return B;
  }();
  return Bytes;
}

void Crc(benchmark::State& State, const digest::TDigestKernels* K) {
  const uint8_t* P = Data().data();
  const auto N = static_cast<size_t>(State.range(0));
  uint16_t R = 0;
  for (auto _ : State) {
    // Each result is the start value of the next call, so the calls form a dependent chain and
    // none can be dropped or moved out of the loop.
    R = K->Crc(P, N, R);
    benchmark::DoNotOptimize(R);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

// Setup and padding are timed too but not counted as bytes: 4096 bytes are 32 blocks of 128, and
// the padding adds a 33rd, which weighs more the shorter the message.
void Sha512(benchmark::State& State, const digest::TDigestKernels* K) {
  const uint8_t* P = Data().data();
  const auto N = static_cast<int32_t>(State.range(0));
  for (auto _ : State) {
    TSha512Context Ctx;
    Sha512Init(Ctx);
    digest::Sha512UpdateUsing(*K, Ctx, P, N);
    TSha512Digest Digest;
    digest::Sha512FinalUsing(*K, Ctx, Digest);
    benchmark::DoNotOptimize(Digest);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

void OpenSsl(benchmark::State& State, const EVP_MD* Md) {
  // One context serves all iterations, so its allocation stays outside the timed loop;
  // EVP_DigestInit_ex resets it for each message.
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> Ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  const uint8_t* P = Data().data();
  const auto N = static_cast<size_t>(State.range(0));
  for (auto _ : State) {
    uint8_t Out[EVP_MAX_MD_SIZE];
    unsigned Len = 0;
    EVP_DigestInit_ex(Ctx.get(), Md, nullptr);
    EVP_DigestUpdate(Ctx.get(), P, N);
    EVP_DigestFinal_ex(Ctx.get(), Out, &Len);
    benchmark::DoNotOptimize(Out);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

// Every lane of the tier's kernel on its own message of the given size (its whole blocks).
void Md5Lanes(benchmark::State& State, const digest::TDigestKernels* K) {
  // Whole blocks only, with no padding or final step: 4096 bytes give 64 blocks, 64 bytes give
  // one.
  const auto Blocks = static_cast<size_t>(State.range(0)) / 64;
  const uint8_t* Data[digest::MaxMd5Lanes];
  // The local array hides the function of the same name, hence the leading colons. All entries
  // point at the same buffer, so the cache holds one message however many lanes run.
  for (auto& P : Data) P = ::Data().data();
  for (auto _ : State) {
    // The state starts at zero rather than at MD5's initial values, so the output is no real
    // digest and serves only for timing. The word index comes first, then the lane.
    uint32_t H[4][digest::MaxMd5Lanes] = {};
    K->Md5LanesBlocks(H, Data, Blocks);
    benchmark::DoNotOptimize(H);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0) * K->Md5Lanes);
}

void Sha512Lanes(benchmark::State& State, const digest::TDigestKernels* K) {
  const auto Blocks = static_cast<size_t>(State.range(0)) / 128;
  // 64 bytes make 64 / 128 = 0 blocks, so that size is reported as skipped instead of timing an
  // empty call.
  if (Blocks == 0) return State.SkipWithError("shorter than a block");
  const uint8_t* Data[digest::MaxSha512Lanes];
  for (auto& P : Data) P = ::Data().data();
  for (auto _ : State) {
    uint64_t H[8][digest::MaxSha512Lanes] = {};
    K->Sha512LanesBlocks(H, Data, Blocks);
    benchmark::DoNotOptimize(H);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0) *
                          K->Sha512Lanes);
}

// Streams interleaved MD5 streams, each on its own message of the given size (bytes counted over
// all streams).
void Md5Streams(benchmark::State& State, int Streams) {
  const auto Blocks = static_cast<size_t>(State.range(0)) / 64;
  const uint8_t* Data[digest::MaxMd5Streams];
  for (auto& P : Data) P = ::Data().data();
  const digest::TDigestKernels& K = digest::ActiveKernels();
  for (auto _ : State) {
    // Here the stream index comes first and the word second, the reverse of the lane kernels'
    // layout.
    uint32_t H[digest::MaxMd5Streams][4] = {};
    K.Md5Streams(H, Data, Blocks, Streams);
    benchmark::DoNotOptimize(H);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0) * Streams);
}

// Covers setup, update and padding, as the OpenSSL run does, so the two compare directly. A
// 64-byte message costs two blocks, since the padding no longer fits in the first.
void Md5Own(benchmark::State& State) {
  const uint8_t* P = Data().data();
  const auto N = static_cast<size_t>(State.range(0));
  for (auto _ : State) {
    digest::TMd5Context Ctx;
    digest::Md5Init(Ctx);
    digest::Md5Update(Ctx, P, N);
    uint8_t Digest[16];
    digest::Md5Final(Ctx, Digest);
    benchmark::DoNotOptimize(Digest);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}

void AddSizes(benchmark::internal::Benchmark* B) {
  for (int64_t S : Sizes) B->Arg(S);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv, and must come before the run below, which obeys
  // them.
  benchmark::Initialize(&argc, argv);
  // Each kernel once, under its own name, taken from the lowest tier that uses it.
  using digest::TCpuTier;
  // Names are stored between bars so that only a whole name matches: "|ab|" does not count as
  // having seen "|a|".
  std::string CrcSeen, ShaSeen;
  for (TCpuTier T : {TCpuTier::Portable, TCpuTier::Pclmul, TCpuTier::Avx2, TCpuTier::Avx512}) {
    const digest::TDigestKernels* K = digest::KernelsFor(T);
    if (!K) continue;
    if (CrcSeen.find(std::string("|") + K->CrcVariant + "|") == std::string::npos) {
      CrcSeen += std::string("|") + K->CrcVariant + "|";
      // Registration only stores the function and K; the kernels are called later, in
      // RunSpecifiedBenchmarks, so K must stay valid until then.
      AddSizes(benchmark::RegisterBenchmark((std::string("Crc/") + K->CrcVariant).c_str(), Crc, K));
    }
    if (ShaSeen.find(std::string("|") + K->Sha512Variant + "|") == std::string::npos) {
      ShaSeen += std::string("|") + K->Sha512Variant + "|";
      AddSizes(benchmark::RegisterBenchmark((std::string("Sha512/") + K->Sha512Variant).c_str(),
                                            Sha512, K));
    }
  }
  for (TCpuTier T : {TCpuTier::Avx2, TCpuTier::Avx512}) {
    const digest::TDigestKernels* K = digest::KernelsFor(T);
    if (!K || K->Md5Lanes == 0) continue;
    AddSizes(benchmark::RegisterBenchmark(
        ("Md5Lanes/" + std::string(K->Name) + "x" + std::to_string(K->Md5Lanes)).c_str(), Md5Lanes,
        K));
    if (K->Sha512Lanes == 0) continue;  // AVX2 keeps SHA-512 single-stream
    AddSizes(benchmark::RegisterBenchmark(
        ("Sha512Lanes/" + std::string(K->Name) + "x" + std::to_string(K->Sha512Lanes)).c_str(),
        Sha512Lanes, K));
  }
  // Starts at 2 because Md5/own covers the single stream, and includes MaxMd5Streams, the size of
  // the arrays in the benchmark.
  for (int N = 2; N <= digest::MaxMd5Streams; ++N)
    AddSizes(
        benchmark::RegisterBenchmark(("Md5Streams/x" + std::to_string(N)).c_str(), Md5Streams, N));
  AddSizes(benchmark::RegisterBenchmark("Md5/own", Md5Own));
  AddSizes(benchmark::RegisterBenchmark("Sha512/openssl", OpenSsl, EVP_sha512()));
  AddSizes(benchmark::RegisterBenchmark("Md5/openssl", OpenSsl, EVP_md5()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
