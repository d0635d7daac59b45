// Text-line reading: byte-order marks, UTF-16 to UTF-8, and the split of a text into lines.
#include "textlines.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "platform/platform.h"
#include "textutil.h"

namespace {

// Calls Visit with the start of every line of Text; returns the count.
template <typename TVisit>
size_t ForEachLineStart(std::string_view Text, TVisit Visit) {
  size_t Count = 0, Start = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C != '\r' && C != '\n') continue;
    Visit(Start);
    ++Count;
    if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    Start = I + 1;
  }
  if (Start < Text.size()) {
    Visit(Start);
    ++Count;
  }
  return Count;
}

// The decoded text: a UTF-8 byte-order mark dropped, UTF-16 converted.
std::string DecodeText(std::string Bytes) {
  const std::string_view B = Bytes;
  if (StartsWith(B, "\xFF\xFE")) return platform::Utf16BytesToUtf8(B.substr(2), false);
  if (StartsWith(B, "\xFE\xFF")) return platform::Utf16BytesToUtf8(B.substr(2), true);
  if (StartsWith(B, "\xEF\xBB\xBF")) {
    Bytes.erase(0, 3);
    return Bytes;
  }
  return platform::UnmarkedTextToUtf8(std::move(Bytes));
}

// Runs Load, reporting running out of memory like any other failure to read FileName.
template <typename TLoad>
auto LoadNamed(const std::string& FileName, TLoad Load) {
  try {
    return Load();
  } catch (const std::bad_alloc&) {
    throw std::system_error(ENOMEM, std::generic_category(), FileName);
  }
}

}  // namespace

TTextLines::TTextLines(std::string Text) : FText(std::move(Text)) {
  // Counted first so that the index is allocated once, at its exact size.
  FStarts.reserve(ForEachLineStart(FText, [](size_t) {}));
  ForEachLineStart(FText, [this](size_t Start) { FStarts.push_back(Start); });
}

std::string_view TTextLines::operator[](size_t Index) const {
  // A plain scan: find_first_of looks each byte up in the set of line ends with a call of its
  // own: a tenth of the time a window took to show a million rows.
  const std::string_view Text = FText;
  const size_t Start = FStarts[Index];
  size_t End = Start;
  while (End < Text.size() && Text[End] != '\r' && Text[End] != '\n') ++End;
  return Text.substr(Start, End - Start);
}

TTextLines::operator std::vector<std::string>() const {
  std::vector<std::string> Lines;
  Lines.reserve(size());
  for (std::string_view Line : *this) Lines.emplace_back(Line);
  return Lines;
}

bool operator==(const TTextLines& A, const std::vector<std::string>& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < B.size(); ++I)
    if (A[I] != B[I]) return false;
  return true;
}

TTextLines DecodeTextLines(std::string_view Bytes) {
  return TTextLines(DecodeText(std::string(Bytes)));
}

TTextLines LoadTextLines(const std::string& FileName) {
  return LoadNamed(FileName,
                   [&] { return TTextLines(DecodeText(platform::ReadWholeFile(FileName))); });
}
