// MD5 of two to four messages at once in plain C++: each block's steps interleaved across the
// streams (internal/md5_step.h), so that one thread keeps the integer units busy with the few
// files it holds. A message's state is the single-stream one, finished by md5_blocks.h.
#include "internal/digest_dispatch.h"
#include "internal/md5_step.h"

namespace digest {
namespace {

// A block's words read straight from the message, little-endian.
struct TLeWords {
  const uint8_t* P;
  uint32_t operator[](int K) const { return md5::LoadLe32(P + 4 * K); }
};

template <int N>
void Streams(uint32_t (*State)[4], const uint8_t* const Data[], size_t BlockCount) {
  uint32_t S[N][4];
  for (int I = 0; I < N; ++I)
    for (int W = 0; W < 4; ++W) S[I][W] = State[I][W];
  for (size_t B = 0; B < BlockCount; ++B) {
    TLeWords X[N];
    for (int I = 0; I < N; ++I) X[I].P = Data[I] + 64 * B;
    md5::ScalarBlock(S, X);
  }
  for (int I = 0; I < N; ++I)
    for (int W = 0; W < 4; ++W) State[I][W] = S[I][W];
}

}  // namespace

void Md5StreamsPortable(uint32_t (*State)[4], const uint8_t* const Data[], size_t BlockCount,
                        int Count) {
  switch (Count) {
    case 1: Streams<1>(State, Data, BlockCount); break;
    case 2: Streams<2>(State, Data, BlockCount); break;
    case 3: Streams<3>(State, Data, BlockCount); break;
    default: Streams<4>(State, Data, BlockCount); break;
  }
}

}  // namespace digest
