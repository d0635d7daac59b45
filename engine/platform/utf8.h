// UTF-8 encoding and decoding of one code point, shared by the platform's text conversions (UTF-16
// files, Windows names, masks).
#pragma once

#ifndef SUMBRIX_PLATFORM_INTERNALS
#error "an internal header of engine/platform: include its public headers instead"
#endif

#include <cstdint>
#include <string>
#include <string_view>

// Appends Cp (at most 0x10FFFF) in UTF-8; a lone surrogate keeps its three-byte form.
inline void AppendUtf8(std::string& Out, uint32_t Cp) {
  if (Cp < 0x80) {
    Out += static_cast<char>(Cp);
  } else if (Cp < 0x800) {
    Out += static_cast<char>(0xC0 | (Cp >> 6));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    Out += static_cast<char>(0xE0 | (Cp >> 12));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Cp >> 18));
    Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  }
}

// Decodes the sequence at Text[I] into Cp and moves I past it. False, I unchanged, for a
// sequence that is cut short, not in its shortest form, or above U+10FFFF; surrogates pass.
inline bool DecodeUtf8(std::string_view Text, size_t& I, uint32_t& Cp) {
  const auto B = static_cast<unsigned char>(Text[I]);
  size_t Len;
  if (B < 0x80) {
    Cp = B;
    Len = 1;
  } else if ((B & 0xE0) == 0xC0) {
    Cp = B & 0x1F;
    Len = 2;
  } else if ((B & 0xF0) == 0xE0) {
    Cp = B & 0x0F;
    Len = 3;
  } else if ((B & 0xF8) == 0xF0) {
    Cp = B & 0x07;
    Len = 4;
  } else
    return false;
  if (I + Len > Text.size()) return false;
  for (size_t K = 1; K < Len; ++K) {
    const auto C = static_cast<unsigned char>(Text[I + K]);
    if ((C & 0xC0) != 0x80) return false;
    Cp = (Cp << 6) | (C & 0x3F);
  }
  static constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (Cp < Least[Len] || Cp > 0x10FFFF) return false;
  I += Len;
  return true;
}

// Appends the UTF-8 form of Count UTF-16 units, UnitAt(I) giving the I-th: a high surrogate and
// the low one after it join into one code point; a lone surrogate keeps its three-byte form
// when KeepLoneSurrogates (Windows names), else becomes U+FFFD (text files). The one UTF-16
// conversion, for both.
template <typename TUnitAt>
void AppendUtf16AsUtf8(std::string& Out, size_t Count, TUnitAt UnitAt, bool KeepLoneSurrogates) {
  for (size_t I = 0; I < Count; ++I) {
    uint32_t Cp = UnitAt(I);
    if (Cp >= 0xD800 && Cp <= 0xDBFF && I + 1 < Count) {
      const uint32_t Lo = UnitAt(I + 1);
      if (Lo >= 0xDC00 && Lo <= 0xDFFF) {
        Cp = 0x10000 + ((Cp - 0xD800) << 10) + (Lo - 0xDC00);
        ++I;
      }
    }
    if (!KeepLoneSurrogates && Cp >= 0xD800 && Cp <= 0xDFFF) Cp = 0xFFFD;
    AppendUtf8(Out, Cp);
  }
}
