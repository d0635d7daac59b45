// POSIX side of the path delimiter, the option prefix, the masked folder search, the names of
// found files, unmarked text and the standard streams: '/' only, a case-sensitive wildcard
// matcher of its own over UTF-8 characters, names and bytes as they are.
#include "platform/platform.h"
#include "platform/utf8.h"

namespace platform {

namespace {

// Bytes of the character at Text[I]: a whole UTF-8 sequence, or 1 for a byte where none starts
// (a byte of another encoding, a stray continuation byte, a sequence cut short or overlong).
size_t CharLength(std::string_view Text, size_t I) {
  size_t End = I;
  uint32_t Cp;
  return DecodeUtf8(Text, End, Cp) ? End - I : 1;
}

}  // namespace

bool MatchesMask(std::string_view Name, std::string_view Mask) {
  if (Mask == "*.*") return true;
  // Greedy wildcard match, a character at a time, with one backtrack point: linear in practice,
  // never exponential. '*' and '?' in the mask are always wildcards.
  size_t N = 0, M = 0, StarM = std::string_view::npos, StarN = 0;
  while (N < Name.size()) {
    const size_t Length = CharLength(Name, N);
    if (M < Mask.size() && Mask[M] == '*') {
      StarM = M++;
      StarN = N;
    } else if (M < Mask.size() &&
               (Mask[M] == '?' || (CharLength(Mask, M) == Length &&
                                   Mask.substr(M, Length) == Name.substr(N, Length)))) {
      N += Length;
      M += Mask[M] == '?' ? 1 : Length;
    } else if (StarM != std::string_view::npos) {
      // The star takes one more character of the name.
      M = StarM + 1;
      StarN += CharLength(Name, StarN);
      N = StarN;
    } else {
      return false;
    }
  }
  while (M < Mask.size() && Mask[M] == '*') ++M;
  return M == Mask.size();
}

bool SearchFolder(const std::string& Folder, const std::string& Mask,
                  const std::function<void(const TFolderEntry&)>& Visit, std::string* Error) {
  // POSIX has no directory search by mask: the plain listing is filtered here.
  return ListFolder(
      Folder,
      [&](const TFolderEntry& E) {
        if (!MatchesMask(E.Name, Mask)) return;
        TFolderEntry Entry = E;
        Entry.Hidden = E.Name[0] == '.';
        Visit(Entry);
      },
      Error);
}

std::string FoundEntryPath(const std::string& Path) { return Path; }

bool IsPathDelimiter(char C) { return C == '/'; }

char PathDelimiter() { return '/'; }

// '/' begins an absolute path here, so only '-' begins an option.
bool IsOptionPrefix(char C) { return C == '-'; }

std::string UnmarkedTextToUtf8(std::string Bytes) { return Bytes; }

bool WriteStdStream(std::FILE* Stream, std::string_view Text) {
  return std::fwrite(Text.data(), 1, Text.size(), Stream) == Text.size();
}

}  // namespace platform
