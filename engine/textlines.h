// Text-line reading: list and checksum files read whole, their byte-order mark honoured (UTF-16
// converted to UTF-8) and split at CR LF, LF or CR into lines held compactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The lines of a text, held as the text itself plus where each line starts (8 bytes a line).
class TTextLines {
public:
  class const_iterator {
  public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    const_iterator(const TTextLines* Owner, size_t Index) : FOwner(Owner), FIndex(Index) {}
    std::string_view operator*() const { return (*FOwner)[FIndex]; }
    const_iterator& operator++() {
      ++FIndex;
      return *this;
    }
    bool operator==(const const_iterator& O) const { return FIndex == O.FIndex; }

  private:
    const TTextLines* FOwner;
    size_t FIndex;
  };
  using iterator = const_iterator;

  TTextLines() = default;
  // Splits Text at CR LF, LF or CR; a final line end adds no empty line.
  explicit TTextLines(std::string Text);
  size_t size() const { return FStarts.size(); }
  bool empty() const { return FStarts.empty(); }
  std::string_view operator[](size_t Index) const;  // the line, without its line end
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  operator std::vector<std::string>() const;  // a copy of every line
  friend bool operator==(const TTextLines& A, const std::vector<std::string>& B);

private:
  std::string FText;
  std::vector<size_t> FStarts;
};

// Lines of a text: byte-order marks honoured (UTF-16 converted to UTF-8), CR LF, LF or CR
// end a line, a final line end adds no empty line.
TTextLines DecodeTextLines(std::string_view Bytes);
// DecodeTextLines of a whole file; I/O failures, and running out of memory, raise
// std::system_error naming the file.
TTextLines LoadTextLines(const std::string& FileName);
