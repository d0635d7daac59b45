// POSIX side of the path delimiter, the option prefix, the masked folder search, the names of
// found files, unmarked text and the standard streams: '/' only, a case-sensitive wildcard
// matcher of its own, names and bytes as they are.
#include "platform/platform.h"

namespace platform {

bool MatchesMask(std::string_view Name, std::string_view Mask) {
  if (Mask == "*.*") return true;
  // Greedy wildcard match with one backtrack point: linear in practice, never exponential.
  size_t N = 0, M = 0, StarM = std::string_view::npos, StarN = 0;
  while (N < Name.size()) {
    if (M < Mask.size() && (Mask[M] == '?' || Mask[M] == Name[N])) {
      ++N;
      ++M;
    } else if (M < Mask.size() && Mask[M] == '*') {
      StarM = M++;
      StarN = N;
    } else if (StarM != std::string_view::npos) {
      M = StarM + 1;
      N = ++StarN;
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
