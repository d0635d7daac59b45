// UTF-16 files to UTF-8, on every system: the text reader's decoding of a file marked UTF-16.
#include "platform/platform.h"
#include "platform/utf8.h"

namespace platform {

std::string Utf16BytesToUtf8(std::string_view Bytes, bool BigEndian) {
  std::string Out;
  Out.reserve(Bytes.size());
  auto UnitAt = [&](size_t I) -> uint32_t {
    const auto Hi = static_cast<unsigned char>(Bytes[2 * I + (BigEndian ? 0 : 1)]);
    const auto Lo = static_cast<unsigned char>(Bytes[2 * I + (BigEndian ? 1 : 0)]);
    return (uint32_t{Hi} << 8) | Lo;
  };
  AppendUtf16AsUtf8(Out, Bytes.size() / 2, UnitAt, false);
  if (Bytes.size() % 2 != 0) AppendUtf8(Out, 0xFFFD);
  return Out;
}

}  // namespace platform
