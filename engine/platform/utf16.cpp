// UTF-16 files to UTF-8, on every system: the text reader's decoding of a file marked UTF-16.
#include "platform/platform.h"
#include "platform/utf8.h"

namespace platform {

std::string Utf16BytesToUtf8(std::string_view Bytes, bool BigEndian) {
  std::string Out;
  Out.reserve(Bytes.size());
  auto Unit = [&](size_t I) -> uint32_t {
    const auto Hi = static_cast<unsigned char>(Bytes[I + (BigEndian ? 0 : 1)]);
    const auto Lo = static_cast<unsigned char>(Bytes[I + (BigEndian ? 1 : 0)]);
    return (uint32_t{Hi} << 8) | Lo;
  };
  size_t I = 0;
  while (I + 1 < Bytes.size()) {
    uint32_t U = Unit(I);
    I += 2;
    if (U >= 0xD800 && U <= 0xDBFF && I + 1 < Bytes.size() && Unit(I) >= 0xDC00 &&
        Unit(I) <= 0xDFFF) {
      U = 0x10000 + ((U - 0xD800) << 10) + (Unit(I) - 0xDC00);
      I += 2;
    } else if (U >= 0xD800 && U <= 0xDFFF) {
      U = 0xFFFD;
    }
    AppendUtf8(Out, U);
  }
  if (I < Bytes.size()) AppendUtf8(Out, 0xFFFD);
  return Out;
}

}  // namespace platform
