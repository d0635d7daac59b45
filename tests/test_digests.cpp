// Digests: the KELM CRC (CRC-16/XMODEM) and SHA-512 on every kernel tier this CPU runs,
// against a bitwise CRC, published check values, FIPS 180-4 examples and OpenSSL; and the
// per-file path of all three kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The low-level SHA-512 context is used only to plant a bit counter for comparison.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "engine_support.h"
#include "digest/cpu_tiers.h"
#include "digest/internal/digest_dispatch.h"
#include "digest/kelmcrc.h"
#include "digest/md5_blocks.h"
#include "digest/sha512.h"
#include "read_buffer.h"
#include "hashfile.h"
#include "hashkinds.h"
#include "verifyrecord.h"
#include "test_reference.h"

namespace {

using digest::TCpuTier;
using digest::TDigestKernels;

// ---- independent references ----

using testsupport::BitwiseCrc;
using testsupport::CrcFile;
using testsupport::HashText;
using testsupport::Text;

std::string LowerHex(const uint8_t* Bytes, size_t Count) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string S;
  for (size_t I = 0; I < Count; ++I) {
    S += Digits[Bytes[I] >> 4];
    S += Digits[Bytes[I] & 15];
  }
  return S;
}

std::string OpenSslSha512(std::string_view Data) {
  uint8_t Out[EVP_MAX_MD_SIZE];
  unsigned Len = 0;
  EXPECT_EQ(EVP_Digest(Data.data(), Data.size(), Out, &Len, EVP_sha512(), nullptr), 1);
  return LowerHex(Out, Len);
}

std::string OpenSslMd5(std::string_view Data) {
  uint8_t Out[EVP_MAX_MD_SIZE];
  unsigned Len = 0;
  EXPECT_EQ(EVP_Digest(Data.data(), Data.size(), Out, &Len, EVP_md5(), nullptr), 1);
  return LowerHex(Out, Len);
}

using testsupport::RandomBytes;

// Byte I of the per-file vectors' content: (31 I + I / 256) mod 256.
std::string Pattern(size_t Count) {
  std::string S(Count, '\0');
  for (size_t I = 0; I < Count; ++I) S[I] = static_cast<char>((I * 31 + (I >> 8)) & 0xFF);
  return S;
}

// Sizes around the 256 KiB read of the KELM CRC and MD5, with the digests coreutils' md5sum and
// sha512sum give for Pattern of that size, made by
//   python3 -c "import sys; sys.stdout.buffer.write(bytes((i*31+(i>>8))&255 for i in range(N)))"
struct TFileVector {
  size_t Size;
  const char* Md5;
  const char* Sha512;
};
static_assert(FileReadBlock == 256 * 1024, "the file vectors straddle this read size");
const TFileVector FileVectors[] = {
    {256 * 1024 - 1, "37b8f5a63175948a27dfa3d462de407f",
     "efd9298651b954e3d493026da944b1c3849fa9c867a5326bc7f216fad4f0f578"
     "16bc8029fa1a04f28d043f26bcf3f2a58b6e1f5439ecef6b53d149feb53623d6"},
    {256 * 1024, "724a355dee6c98b12e62e27b3d66867e",
     "11d5453b5e87c546845666d1b296315784bbf536346cc2dee3dbdfd2d49b0c60"
     "1619539e031f9011fa55ca09c4a19a79b92e0659c4f0fddafa9550d4b47c02ed"},
    {256 * 1024 + 3, "fcebb96149f1405d65e799ee3875b7ff",
     "885fcfd963a18051e02e4672d850364cc1177262374a262971e7cfd4ad25ef62"
     "56c31629056f5ff13fbf18a2ebee44066b13ad65552c9160f17753ced95769d7"},
    {512 * 1024 + 1, "9c1496b03bdf5a911d69a7367132d729",
     "5e2c02b30b6f65d507d81b8be709065539abca032c82651c04ed828ef33fa82e"
     "d91626aec1a9962525d86a02b6e3b85be0964215bc86870a6458fdb6d5cfc4ba"},
};

std::string Upper(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'f') C = static_cast<char>(C - 32);
  return S;
}

// ---- the vector table ----

struct TVector {
  std::string Name;
  std::string Data;
  int Crc;             // published CRC, or -1: only the bitwise reference applies
  std::string Sha512;  // published digest, or empty: only OpenSSL applies
};

const std::vector<TVector>& Vectors() {
  static const std::vector<TVector> Table = [] {
    std::vector<TVector> V = {
        {"empty", "", 0,
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {"check", "123456789", 0x31C3, ""},
        {"three", "3", 1584, ""},
        {"abc", "abc", -1,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"fips896",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
         "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         -1,
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
         "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
        {"million_a", std::string(1000000, 'a'), -1,
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
         "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
        {"ones_300", std::string(300, '\xFF'), -1, ""},
    };
    // Lengths around the 16-byte lanes, the 64- and 256-byte strides of the wide kernels,
    // the SHA-512 block and its padding limits, and the file block sizes.
    for (size_t Len :
         {1,   2,   15,  16,  17,  31,  33,   63,   64,   65,   111,  112,   113,   127,   128,
          129, 255, 256, 257, 511, 513, 1023, 1024, 1025, 4095, 4097, 65534, 65535, 65536, 200003})
      V.push_back(
          {"random_" + std::to_string(Len), RandomBytes(Len, static_cast<uint32_t>(Len)), -1, ""});
    for (const TFileVector& F : FileVectors)
      V.push_back({"pattern_" + std::to_string(F.Size), Pattern(F.Size), -1, F.Sha512});
    return V;
  }();
  return Table;
}

// ---- feeding ----

enum class TFeed { Whole, Misaligned, RandomSplit, ByteByByte };
constexpr TFeed AllFeeds[] = {TFeed::Whole, TFeed::Misaligned, TFeed::RandomSplit,
                              TFeed::ByteByByte};
const char* FeedName(TFeed F) {
  switch (F) {
    case TFeed::Whole: return "whole";
    case TFeed::Misaligned: return "misaligned";
    case TFeed::RandomSplit: return "random split";
    case TFeed::ByteByByte: return "byte by byte";
  }
  return "?";
}

// Calls Piece(pointer, count) over Data the way Feed says; pieces never exceed MaxPiece.
template <typename TPiece>
void FeedPieces(std::string_view Data, TFeed Feed, size_t MaxPiece, uint32_t Seed, TPiece Piece) {
  std::vector<char> Shifted;
  const char* P = Data.data();
  if (Feed == TFeed::Misaligned) {
    const size_t Offset = 1 + Seed % 63;
    Shifted.assign(Data.size() + Offset, '\0');
    std::copy(Data.begin(), Data.end(), Shifted.begin() + static_cast<ptrdiff_t>(Offset));
    P = Shifted.data() + Offset;
  }
  std::mt19937 Gen(Seed);
  size_t Done = 0;
  do {
    size_t N = Data.size() - Done;
    if (Feed == TFeed::RandomSplit) {
      // Mostly short pieces, some empty, some long enough for the wide loops.
      const size_t Limit = (Gen() % 4 == 0) ? 5000 : 300;
      N = std::min<size_t>(N, Gen() % Limit);
    } else if (Feed == TFeed::ByteByByte) {
      N = std::min<size_t>(N, 1);
    }
    N = std::min(N, MaxPiece);
    Piece(reinterpret_cast<const uint8_t*>(P + Done), N);
    Done += N;
  } while (Done < Data.size());
}

// ---- the same table on every tier ----

class DigestTier : public testing::TestWithParam<TCpuTier> {
protected:
  void SetUp() override {
    Kernels = digest::KernelsFor(GetParam());
    if (!Kernels) GTEST_SKIP() << "this CPU or build has no such tier";
  }
  const TDigestKernels* Kernels = nullptr;
};

TEST_P(DigestTier, VectorsMatchReferencesHoweverFed) {
  uint32_t Seed = 1;
  for (const TVector& V : Vectors()) {
    const uint16_t WantCrc = BitwiseCrc(V.Data);
    if (V.Crc >= 0) {
      ASSERT_EQ(WantCrc, V.Crc) << V.Name;
    }
    const std::string WantSha = OpenSslSha512(V.Data);
    if (!V.Sha512.empty()) {
      ASSERT_EQ(WantSha, V.Sha512) << V.Name;
    }

    for (TFeed Feed : AllFeeds) {
      if (Feed == TFeed::ByteByByte && V.Data.size() > 70000) continue;
      SCOPED_TRACE(V.Name + ", " + FeedName(Feed));
      ++Seed;

      uint16_t Crc = 0;
      FeedPieces(V.Data, Feed, 0xFFFF, Seed,
                 [&](const uint8_t* P, size_t N) { Crc = Kernels->Crc(P, N, Crc); });
      EXPECT_EQ(Crc, WantCrc);

      TSha512Context Ctx;
      Sha512Init(Ctx);
      FeedPieces(V.Data, Feed, 0x7FFFFFFF, Seed, [&](const uint8_t* P, size_t N) {
        digest::Sha512UpdateUsing(*Kernels, Ctx, P, static_cast<int32_t>(N));
      });
      TSha512Digest Digest;
      digest::Sha512FinalUsing(*Kernels, Ctx, Digest);
      EXPECT_EQ(LowerHex(Digest, sizeof Digest), WantSha);
    }
  }
}

// ---- the lane kernels ----

// Messages hashed the way a lane group hashes files: each lane holds one message (copied to an
// offset of its own when Misaligned); all busy lanes advance together by at most the whole
// blocks every one of them holds (fewer when Split says so), a message with less than a block
// left is finished single-stream from its lane's state, and the lane takes the next message at
// once. Returns the digests in lower-case hex, in the order of Messages.
template <int Words, typename TWord, int MaxLanes, size_t BlockSize, typename TKernel,
          typename TFinish>
std::vector<std::string> HashInLanes(const std::vector<std::string>& Messages, int Lanes,
                                     TKernel Kernel, TFinish Finish, bool Misaligned, uint32_t Seed,
                                     const TWord (&Initial)[Words]) {
  std::mt19937 Gen(Seed);
  std::vector<std::string> Digests(Messages.size());
  std::vector<std::vector<uint8_t>> Copies(Messages.size());
  std::vector<const uint8_t*> Starts(Messages.size());
  for (size_t M = 0; M < Messages.size(); ++M) {
    const size_t Offset = Misaligned ? 1 + (M * 7 + Seed) % 63 : 0;
    Copies[M].assign(Offset + Messages[M].size() + 1, 0);
    std::copy(Messages[M].begin(), Messages[M].end(), Copies[M].begin() + Offset);
    Starts[M] = Copies[M].data() + Offset;
  }
  TWord State[Words][MaxLanes] = {};
  const uint8_t* Data[MaxLanes] = {};
  size_t Item[MaxLanes], Done[MaxLanes];
  bool Busy[MaxLanes] = {};
  size_t Next = 0;
  for (;;) {
    // Free lanes take the next messages; a message without a whole block is finished at once.
    for (int L = 0; L < Lanes; ++L) {
      while (!Busy[L] && Next < Messages.size()) {
        Item[L] = Next++;
        Done[L] = 0;
        for (int W = 0; W < Words; ++W) State[W][L] = Initial[W];
        Busy[L] = true;
        if (Messages[Item[L]].size() < BlockSize) {
          TWord Own[Words];
          for (int W = 0; W < Words; ++W) Own[W] = State[W][L];
          Digests[Item[L]] = Finish(Own, 0, Starts[Item[L]], Messages[Item[L]].size());
          Busy[L] = false;
        }
      }
    }
    size_t Blocks = SIZE_MAX;
    int Any = -1;
    for (int L = 0; L < Lanes; ++L)
      if (Busy[L]) {
        Blocks = std::min(Blocks, (Messages[Item[L]].size() - Done[L]) / BlockSize);
        Any = L;
      }
    if (Any < 0) break;
    if (Gen() % 2 == 0) Blocks = 1 + Gen() % Blocks;  // advance by fewer blocks than held
    for (int L = 0; L < MaxLanes; ++L)
      Data[L] = L < Lanes && Busy[L] ? Starts[Item[L]] + Done[L] : Starts[Item[Any]] + Done[Any];
    Kernel(State, Data, Blocks);
    for (int L = 0; L < Lanes; ++L) {
      if (!Busy[L]) continue;
      Done[L] += Blocks * BlockSize;
      const size_t Left = Messages[Item[L]].size() - Done[L];
      if (Left >= BlockSize) continue;
      TWord Own[Words];
      for (int W = 0; W < Words; ++W) Own[W] = State[W][L];
      Digests[Item[L]] = Finish(Own, Done[L], Starts[Item[L]] + Done[L], Left);
      Busy[L] = false;
    }
  }
  return Digests;
}

// The groups of messages the lanes are tried on: the table in order and reversed (lanes of
// unequal length, ending at different blocks), empty messages among long ones, equal lengths
// ending together, and each lane ending first.
std::vector<std::vector<std::string>> LaneGroups() {
  std::vector<std::vector<std::string>> Groups;
  std::vector<std::string> All;
  for (const TVector& V : Vectors())
    if (V.Data.size() <= 300000) All.push_back(V.Data);
  Groups.push_back(All);
  Groups.emplace_back(All.rbegin(), All.rend());
  std::vector<std::string> Mixed;
  for (int I = 0; I < 40; ++I)
    Mixed.push_back(I % 3 == 0 ? std::string() : RandomBytes(64 * 1024 + 37 * I, 100 + I));
  Groups.push_back(Mixed);
  Groups.push_back(std::vector<std::string>(20, RandomBytes(10 * 1024, 5)));
  // Lane K (each of the first messages starts in its own lane) ends first, its next message
  // following in the same lane while the others go on.
  for (size_t K = 0; K < digest::MaxMd5Lanes; ++K) {
    std::vector<std::string> Staggered;
    for (size_t L = 0; L < digest::MaxMd5Lanes + 2; ++L)
      Staggered.push_back(RandomBytes(L == K ? 200 : 3000 + 131 * L, static_cast<uint32_t>(L)));
    Groups.push_back(Staggered);
  }
  return Groups;
}

// A lane's MD5 finished single-stream from its state after Done bytes.
std::string Md5Finish(const uint32_t (&State)[4], size_t Done, const uint8_t* Rest, size_t Left) {
  digest::TMd5Context Ctx;
  digest::Md5Resume(Ctx, State, Done);
  digest::Md5Update(Ctx, Rest, Left);
  uint8_t Digest[16];
  digest::Md5Final(Ctx, Digest);
  return LowerHex(Digest, sizeof Digest);
}

constexpr uint32_t Md5Initial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

TEST_P(DigestTier, LaneKernelsMatchSingleStreamAndOpenSsl) {
  if (Kernels->Md5Lanes == 0 && Kernels->Sha512Lanes == 0)
    GTEST_SKIP() << "this tier has no lane kernels";
  auto Sha512Finish = [this](const uint64_t(&State)[8], size_t Done, const uint8_t* Rest,
                             size_t Left) {
    TSha512Context Ctx;
    digest::Sha512Resume(Ctx, State, Done);
    digest::Sha512UpdateUsing(*Kernels, Ctx, Rest, static_cast<int32_t>(Left));
    TSha512Digest Digest;
    digest::Sha512FinalUsing(*Kernels, Ctx, Digest);
    return LowerHex(Digest, sizeof Digest);
  };
  // The AVX2 tier does not use its four SHA-512 lanes; they are tried all the same.
  int Sha512Lanes = Kernels->Sha512Lanes;
  digest::TSha512LanesKernel Sha512Kernel = Kernels->Sha512LanesBlocks;
#ifdef SUMBRIX_LANE_KERNELS
  if (Kernels->Tier == TCpuTier::Avx2 && Sha512Lanes == 0) {
    Sha512Lanes = 4;
    Sha512Kernel = digest::Sha512LanesKernelAvx2();
  }
#endif
  TSha512Context Initial;
  Sha512Init(Initial);
  uint32_t Seed = 1;
  for (const std::vector<std::string>& Group : LaneGroups()) {
    std::vector<std::string> WantMd5, WantSha;
    for (const std::string& M : Group) {
      WantMd5.push_back(OpenSslMd5(M));
      WantSha.push_back(OpenSslSha512(M));
    }
    for (const bool Misaligned : {false, true}) {
      SCOPED_TRACE(std::to_string(Group.size()) + " messages" + (Misaligned ? ", misaligned" : ""));
      ++Seed;
      if (Kernels->Md5Lanes > 0) {
        EXPECT_EQ((HashInLanes<4, uint32_t, digest::MaxMd5Lanes, 64>(
                      Group, Kernels->Md5Lanes, Kernels->Md5LanesBlocks, Md5Finish, Misaligned,
                      Seed, Md5Initial)),
                  WantMd5);
      }
      if (Sha512Lanes > 0) {
        EXPECT_EQ(
            (HashInLanes<8, uint64_t, digest::MaxSha512Lanes, 128>(
                Group, Sha512Lanes, Sha512Kernel, Sha512Finish, Misaligned, Seed, Initial.Hash)),
            WantSha);
      }
    }
  }
}

// The interleaved MD5 streams, one to four at once, hash the lanes' groups of messages as a lane
// group would hand them over (each stream its own message, state and start, fewer blocks than
// held at times). They are portable: every tier has them.
TEST(DigestMd5, StreamsMatchOpenSslInEveryCount) {
  for (int I = 0; I < digest::CpuTierCount; ++I)
    if (const TDigestKernels* K = digest::KernelsFor(static_cast<TCpuTier>(I))) {
      ASSERT_NE(K->Md5Streams, nullptr) << K->Name;
    }
  const TDigestKernels* const Kernels = &digest::ActiveKernels();
  uint32_t Seed = 1;
  for (const std::vector<std::string>& Group : LaneGroups()) {
    std::vector<std::string> Want;
    for (const std::string& M : Group) Want.push_back(OpenSslMd5(M));
    for (int Count = 1; Count <= digest::MaxMd5Streams; ++Count) {
      // The streams' own layout, a state per stream, from the lanes' columns and back.
      auto Streams = [&](uint32_t(*State)[digest::MaxMd5Lanes], const uint8_t* const* Data,
                         size_t Blocks) {
        uint32_t H[digest::MaxMd5Streams][4];
        for (int S = 0; S < Count; ++S)
          for (int W = 0; W < 4; ++W) H[S][W] = State[W][S];
        Kernels->Md5Streams(H, Data, Blocks, Count);
        for (int S = 0; S < Count; ++S)
          for (int W = 0; W < 4; ++W) State[W][S] = H[S][W];
      };
      for (const bool Misaligned : {false, true}) {
        SCOPED_TRACE(std::to_string(Group.size()) + " messages in " + std::to_string(Count) +
                     " streams" + (Misaligned ? ", misaligned" : ""));
        EXPECT_EQ((HashInLanes<4, uint32_t, digest::MaxMd5Lanes, 64>(
                      Group, Count, Streams, Md5Finish, Misaligned, ++Seed, Md5Initial)),
                  Want);
      }
    }
  }
}

// The MD5 of this library's own, which finishes the lanes' messages, agrees with OpenSSL's on
// the table however fed.
TEST(DigestMd5, OwnMd5MatchesOpenSslHoweverFed) {
  uint32_t Seed = 1;
  for (const TVector& V : Vectors()) {
    const std::string Want = OpenSslMd5(V.Data);
    for (TFeed Feed : AllFeeds) {
      if (Feed == TFeed::ByteByByte && V.Data.size() > 70000) continue;
      SCOPED_TRACE(V.Name + ", " + FeedName(Feed));
      digest::TMd5Context Ctx;
      digest::Md5Init(Ctx);
      FeedPieces(V.Data, Feed, SIZE_MAX, ++Seed,
                 [&](const uint8_t* P, size_t N) { digest::Md5Update(Ctx, P, N); });
      uint8_t Digest[16];
      digest::Md5Final(Ctx, Digest);
      EXPECT_EQ(LowerHex(Digest, sizeof Digest), Want);
    }
  }
  EXPECT_EQ(OpenSslMd5(""), "d41d8cd98f00b204e9800998ecf8427e");  // RFC 1321's examples
  EXPECT_EQ(OpenSslMd5("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// Every register value meets the kernels: the incoming CRC lands on the first two bytes.
TEST_P(DigestTier, CrcContinuesFromAnyRegister) {
  const std::string Data = RandomBytes(4099, 7);
  for (uint32_t Reg : {0x0001u, 0x8000u, 0x1234u, 0xFFFFu}) {
    for (size_t Len : {size_t{0}, size_t{1}, size_t{16}, size_t{300}, Data.size()}) {
      const std::string_view Part(Data.data(), Len);
      EXPECT_EQ(Kernels->Crc(reinterpret_cast<const uint8_t*>(Part.data()), Len,
                             static_cast<uint16_t>(Reg)),
                BitwiseCrc(Part, static_cast<uint16_t>(Reg)))
          << "register " << Reg << ", length " << Len;
    }
  }
}

std::string TierName(const testing::TestParamInfo<TCpuTier>& Info) {
  switch (Info.param) {
    case TCpuTier::Portable: return "portable";
    case TCpuTier::Pclmul: return "pclmul";
    case TCpuTier::Avx2: return "avx2";
    case TCpuTier::Avx512: return "avx512";
  }
  return "unknown";
}

INSTANTIATE_TEST_SUITE_P(Digest, DigestTier,
                         testing::Values(TCpuTier::Portable, TCpuTier::Pclmul, TCpuTier::Avx2,
                                         TCpuTier::Avx512),
                         TierName);

// The tier in use is the best one this CPU runs, or the one SUMBRIX_CPU names when the CPU
// has it (run the suite once with SUMBRIX_CPU=portable to check the forced path).
TEST(DigestDispatch, ActiveTierIsTheBestOrTheForcedOne) {
  const char* Names[] = {"portable", "pclmul", "avx2", "avx512"};
  int Best = 0, Forced = -1;
  const char* Env = std::getenv("SUMBRIX_CPU");
  for (int I = 0; I < digest::CpuTierCount; ++I) {
    if (digest::KernelsFor(static_cast<TCpuTier>(I))) Best = I;
    if (Env && std::strcmp(Env, Names[I]) == 0) Forced = I;
  }
  const TDigestKernels& Active = digest::ActiveKernels();
  RecordProperty("active_tier", Active.Name);
  EXPECT_EQ(&Active, digest::KernelsFor(Active.Tier));
  EXPECT_STREQ(Active.Name, Names[static_cast<int>(Active.Tier)]);
  if (Forced >= 0 && digest::KernelsFor(static_cast<TCpuTier>(Forced))) {
    EXPECT_EQ(static_cast<int>(Active.Tier), Forced);
  } else if (Forced < 0) {
    EXPECT_EQ(static_cast<int>(Active.Tier), Best);
  }
}

// ---- the public CRC interface ----

TEST(DigestCrc, TableIsTheByteTableOf0x1021) {
  for (unsigned I = 0; I < 256; ++I)
    ASSERT_EQ(CrcTable[I], BitwiseCrc(std::string(1, static_cast<char>(I)))) << I;
}

TEST(DigestCrc, UpdateFoldsBytesAndZeroCountKeepsRegister) {
  EXPECT_EQ(CrcUpdate("123456789", 9, 0), 0x31C3);
  EXPECT_EQ(CrcUpdate("6789", 4, CrcUpdate("12345", 5, 0)), 0x31C3);
  EXPECT_EQ(CrcUpdate(nullptr, 0, 0xBEEF), 0xBEEF);
  const std::string Big = RandomBytes(65535, 3);
  EXPECT_EQ(CrcUpdate(Big.data(), 65535, 0), BitwiseCrc(Big));
}

TEST(DigestCrc, TextIsFiveDigits) {
  const std::pair<uint16_t, const char*> Cases[] = {
      {0, "00000"}, {7, "00007"}, {1584, "01584"}, {12739, "12739"}, {65535, "65535"}};
  for (const auto& [Value, Text] : Cases) EXPECT_EQ(CrcToText(Value), Text);
  EXPECT_STREQ(CrcTag, "CBC304027");
}

class DigestCrcFile : public testing::Test {
protected:
  void SetUp() override {
    std::random_device Rd;
    Dir = std::filesystem::temp_directory_path() /
          ("sumbrix_digests_" + std::to_string(Rd()) + std::to_string(Rd()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override {
    std::error_code Ec;
    std::filesystem::remove_all(Dir, Ec);
  }
  std::string Write(const std::string& Name, const std::string& Content) {
    const std::string Path = (Dir / Name).string();
    std::ofstream(Path, std::ios::binary) << Content;
    return Path;
  }
  std::filesystem::path Dir;
};

TEST_F(DigestCrcFile, TokenOfWholeContentAcrossBlocks) {
  EXPECT_EQ(CrcFile(Write("empty", "")), "CBC30402700000");
  EXPECT_EQ(CrcFile(Write("digits", "123456789")), "CBC30402712739");
  EXPECT_EQ(CrcFile(Write("three", "3")), "CBC30402701584");
  // Around the 65534-byte read: one block exactly, one byte either side, and several blocks.
  for (size_t Len : {65533, 65534, 65535, 3 * 65534 + 17}) {
    const std::string Data = RandomBytes(Len, static_cast<uint32_t>(Len));
    EXPECT_EQ(CrcFile(Write("r" + std::to_string(Len), Data)), CrcTag + CrcToText(BitwiseCrc(Data)))
        << Len;
  }
}

TEST_F(DigestCrcFile, UnopenableIsNotFoundAndReadFailureIsRaised) {
  EXPECT_EQ(CrcFile((Dir / "absent").string()), "NOT FOUND");
  EXPECT_EQ(CrcFile(Dir.string()), "NOT FOUND");
  EXPECT_EQ(CrcFile(""), "NOT FOUND");
  // A regular file that opens and whose first read fails with EIO.
  if (std::filesystem::exists("/proc/self/mem")) {
    EXPECT_THROW(CrcFile("/proc/self/mem"), std::system_error);
  }
}

// ---- the per-file path ----

class DigestFile : public DigestCrcFile {};

// A caller that will not take the result (the hash's Abandon) ends every kind at its next full
// read with ""; a file that ends within one read is hashed whole.
TEST_F(DigestFile, AbandonEndsEveryKindWithAnEmptyResult) {
  const std::atomic<bool> Abandon{true};
  const std::string Big = Write("big", std::string(2 * FileReadBlock + 1, 'x'));
  const std::string Small = Write("small", "123456789");
  const auto Abandoned = [&](THashAlgo Algo, const std::string& Name) {
    return Text(HashFile(Algo, TFileRef::Path(Name), {.Abandon = &Abandon}));
  };
  for (THashAlgo Algo : {haCRC, haMD5, haSHA512}) {
    SCOPED_TRACE(HashName(Algo));
    EXPECT_EQ(Abandoned(Algo, Big), "");
    EXPECT_NE(HashText(Algo, Small), "");
    EXPECT_EQ(Abandoned(Algo, Small), HashText(Algo, Small));
  }
  EXPECT_EQ(CrcFile(Big, &Abandon), "");
  // An abandoned hash gives no verdict.
  const TVerifyResult Verdict =
      VerifyDigest(haMD5, std::string(32, '0'), Big, {.Abandon = &Abandon});
  EXPECT_TRUE(Verdict.Stopped);
}

// The per-file path of every kind across the 256 KiB read: the CRC against the bitwise one, MD5
// and SHA-512 against coreutils' digests of the same content.
TEST_F(DigestFile, TokensAcrossTheReadBlockMatchIndependentReferences) {
  for (const TFileVector& V : FileVectors) {
    SCOPED_TRACE(V.Size);
    const std::string Data = Pattern(V.Size);
    const std::string Path = Write("pattern_" + std::to_string(V.Size), Data);
    EXPECT_EQ(HashText(haCRC, Path), CrcTag + CrcToText(BitwiseCrc(Data)));
    EXPECT_EQ(HashText(haMD5, Path), Upper(V.Md5));
    EXPECT_EQ(HashText(haSHA512, Path), Upper(V.Sha512));
  }
}

// ---- the public SHA-512 interface ----

std::string Finish(TSha512Context& Ctx) {
  TSha512Digest Digest;
  Sha512Final(Ctx, Digest);
  return LowerHex(Digest, sizeof Digest);
}

bool AllZero(const TSha512Context& Ctx) {
  TSha512Context Zero;
  std::memset(&Zero, 0, sizeof Zero);
  return std::memcmp(Ctx.Hash, Zero.Hash, sizeof Zero.Hash) == 0 &&
         std::memcmp(Ctx.BitLength, Zero.BitLength, sizeof Zero.BitLength) == 0 &&
         std::memcmp(Ctx.Buffer, Zero.Buffer, sizeof Zero.Buffer) == 0 && Ctx.Index == 0;
}

TEST(DigestSha512, PublicCallsMatchOpenSslAndLeaveNothingBehind) {
  for (const TVector& V : Vectors()) {
    if (V.Data.size() > 70000) continue;
    TSha512Context Ctx;
    Sha512Init(Ctx);
    Sha512Update(Ctx, V.Data.data(), static_cast<int32_t>(V.Data.size()));
    EXPECT_EQ(Finish(Ctx), OpenSslSha512(V.Data)) << V.Name;
    EXPECT_TRUE(AllZero(Ctx)) << V.Name;
  }
}

TEST(DigestSha512, Update16TakesFullAndEmptyCounts) {
  const std::string Data = RandomBytes(65535, 11);
  TSha512Context Ctx;
  Sha512Init(Ctx);
  Sha512Update16(Ctx, Data.data(), 0);
  Sha512Update16(Ctx, Data.data(), 65535);
  Sha512Update16(Ctx, Data.data(), 0);
  EXPECT_EQ(Finish(Ctx), OpenSslSha512(Data));
}

TEST(DigestSha512, BitLengthCarriesAcrossWords) {
  struct TCase {
    uint32_t Before[4];
    uint32_t After[4];  // after one more byte
  };
  const TCase Cases[] = {
      {{0xFFFFFFF8, 0, 0, 0}, {0, 1, 0, 0}},  // 2^29 bytes: the low word wraps
      {{0xFFFFFFF8, 0xFFFFFFFF, 0xFFFFFFFF, 5}, {0, 0, 0, 6}},
      {{0xFFFFFFF8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0, 0, 0, 0}},  // 2^128 bits wraps
      {{0x10, 0, 0, 0}, {0x18, 0, 0, 0}},
  };
  for (const TCase& C : Cases) {
    TSha512Context Ctx;
    Sha512Init(Ctx);
    std::copy(std::begin(C.Before), std::end(C.Before), Ctx.BitLength);
    Sha512Update(Ctx, "x", 1);
    EXPECT_TRUE(std::equal(std::begin(C.After), std::end(C.After), Ctx.BitLength))
        << Ctx.BitLength[0] << " " << Ctx.BitLength[1] << " " << Ctx.BitLength[2] << " "
        << Ctx.BitLength[3];
  }
}

// The padding writes all 128 counter bits, most significant word first: compared with
// OpenSSL's context given the same counter.
TEST(DigestSha512, FinalEncodesTheWholeCounter) {
  const uint64_t Counters[][2] = {{uint64_t{1} << 32, 0},
                                  {0x0123456789ABCDEF, 0xFEDCBA9876543210},
                                  {~uint64_t{0}, ~uint64_t{0}}};
  for (const auto& [Low, High] : Counters) {
    for (size_t Len :
         {size_t{5}, size_t{115}}) {  // the counter in the last block or in an extra one
      const std::string Data = RandomBytes(Len, 5);
      SHA512_CTX Theirs;
      SHA512_Init(&Theirs);
      SHA512_Update(&Theirs, Data.data(), Data.size());
      Theirs.Nl = Low;
      Theirs.Nh = High;
      uint8_t Want[64];
      SHA512_Final(Want, &Theirs);

      TSha512Context Ctx;
      Sha512Init(Ctx);
      Sha512Update(Ctx, Data.data(), static_cast<int32_t>(Data.size()));
      const uint32_t Words[4] = {static_cast<uint32_t>(Low), static_cast<uint32_t>(Low >> 32),
                                 static_cast<uint32_t>(High), static_cast<uint32_t>(High >> 32)};
      std::copy(std::begin(Words), std::end(Words), Ctx.BitLength);
      EXPECT_EQ(Finish(Ctx), LowerHex(Want, 64)) << std::hex << Low << " " << High << " " << Len;
    }
  }
}

}  // namespace
