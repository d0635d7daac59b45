// The AVX-512 lane kernels on emulated intrinsics (SIMDe), so that they are tested on CPUs
// without AVX-512 too: every lane from random states over one to six blocks at misaligned
// starts, against the single-stream block functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "digest/internal/digest_dispatch.h"
#include "digest/md5_blocks.h"

namespace {

std::vector<uint8_t> Bytes(size_t Count) {
  std::mt19937 Gen(7);
  std::vector<uint8_t> B(Count);
  for (auto& V : B) V = static_cast<uint8_t>(Gen());
  return B;
}

// Both chains of sixteen lanes, each lane its own start and state.
TEST(LanesEmulated, Md5ThirtyTwoLanesMatchSingleStream) {
  constexpr int Lanes = digest::Md5LanesAvx512;
  const std::vector<uint8_t> Data = Bytes(Lanes * 6 * 64 + 64);
  std::mt19937 Gen(1);
  for (int Trial = 0; Trial < 20; ++Trial) {
    const size_t Blocks = 1 + Trial % 6;
    const uint8_t* Start[Lanes];
    uint32_t State[4][digest::MaxMd5Lanes];
    uint32_t Want[Lanes][4];
    for (int L = 0; L < Lanes; ++L) {
      Start[L] = Data.data() + L * 6 * 64 + Gen() % 63;
      for (int W = 0; W < 4; ++W) Want[L][W] = State[W][L] = static_cast<uint32_t>(Gen());
      digest::Md5BlocksPortable(Want[L], Start[L], Blocks);
    }
    digest::Md5LanesKernelAvx512()(State, Start, Blocks);
    for (int L = 0; L < Lanes; ++L)
      for (int W = 0; W < 4; ++W) ASSERT_EQ(State[W][L], Want[L][W]) << "lane " << L;
  }
}

TEST(LanesEmulated, Sha512EightLanesMatchSingleStream) {
  const std::vector<uint8_t> Data = Bytes(8 * 6 * 128 + 64);
  std::mt19937_64 Gen(2);
  for (int Trial = 0; Trial < 20; ++Trial) {
    const size_t Blocks = 1 + Trial % 6;
    const uint8_t* Start[8];
    uint64_t State[8][digest::MaxSha512Lanes];
    uint64_t Want[8][8];
    for (int L = 0; L < 8; ++L) {
      Start[L] = Data.data() + L * 6 * 128 + Gen() % 63;
      for (int W = 0; W < 8; ++W) Want[L][W] = State[W][L] = Gen();
      digest::Sha512BlocksPortable(Want[L], Start[L], Blocks);
    }
    digest::Sha512LanesKernelAvx512()(State, Start, Blocks);
    for (int L = 0; L < 8; ++L)
      for (int W = 0; W < 8; ++W) ASSERT_EQ(State[W][L], Want[L][W]) << "lane " << L;
  }
}

}  // namespace
