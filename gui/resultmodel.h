// The rows of the result list: text, hash, file and state of every result of a job, in arrival
// order, with each row's colours given through the background and foreground roles. The rows live
// in one compact store: a single 64-bit word per row; a calculate row's hash and file packed in a
// text arena and the few distinct result texts kept once; a verify row refers to its line of the
// checksum file, which the store shares with the worker. So a million rows take little more than
// their bytes, and a million verify rows 8 MiB beside the checksum file the worker read.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textstore.h"
#include "uhashcalc.h"
#include "uhashthread.h"

// One row as the store gives it back.
struct TResultRow {
  std::string Text;  // "Result" column
  std::string Hash;  // "Hash" column
  std::string File;  // "File" column
  THashState State;
};

class TResultModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // Role that gives a row's THashState as an int.
  static constexpr int StateRole = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;

  // Stores a row that the list does not show yet; ShowStaged shows every such row in one insertion.
  void Stage(THashState State, std::string_view Hash, std::string_view File, std::string_view Text);
  bool HasStaged() const { return FRows.size() > FShown; }
  void ShowStaged();
  // The checksum file that record rows refer to, kept until Clear.
  void SetLines(TSharedLines Lines);
  // Stages a verify row: verdict State on the record of line Line of the lines SetLines gave,
  // showing Token and Name (THashEvents::OnRecord's). Texts that view that line itself are kept
  // as where they lie in it; any others are copied.
  void StageRecord(THashState State, uint32_t Line, std::string_view Token, std::string_view Name);
  // Removes every row, staged ones included, and lets go of the lines.
  void Clear();
  // Row Index (0 <= Index < rowCount()).
  TResultRow Row(int Index) const;
  // The state of row Index, without reading its texts.
  THashState State(int Index) const;
  // Row Index as a line of a checksum file, without a line end: a calculate row's result and name
  // as the console writes its record ("NOT FOUND *name" for a missing file, "ERROR *name" for a
  // failed one), a verify row's record as its checksum file had it ("token *name").
  std::string ChecksumLine(int Index) const;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role = Qt::DisplayRole) const override;

private:
  // A row's word: the position of its texts in FText (low 48 bits), its state (8 bits) and the
  // index of its result text in FTexts (8 bits; InlineText: the text follows the file in FText).
  // A record row has RecordText instead, and in the low bits its line in FLines (32 bits), where
  // its token starts (4), the token's length (8) and the gap from the token to the name (4); its
  // name ends the line. A record that does not fit so is stored with its texts like a calculate
  // row.
  static constexpr unsigned StateShift = 48;
  static constexpr unsigned TextShift = 56;
  static constexpr uint64_t InlineText = 0xFF;
  static constexpr uint64_t RecordText = 0xFE;
  static constexpr uint64_t LowBits = (uint64_t(1) << StateShift) - 1;
  static constexpr unsigned TokenStartShift = 32, TokenSizeShift = 36, NameGapShift = 44;
  uint64_t Pack(THashState State, std::string_view Hash, std::string_view File,
                std::string_view Text);

  TTextArena FText;
  std::deque<uint64_t> FRows;
  size_t FShown = 0;                // rows the list shows; the rest are staged
  std::vector<std::string> FTexts;  // the distinct result texts ("CRC", "MD5", ...)
  TSharedLines FLines;
};

// Text as a tooltip that wraps within the screen, however long a run without blanks it holds (a
// hash, a path): rich text that may break after a path delimiter and after every 32 characters
// of a run; its plain text, without the zero-width breaks, is Text.
QString WrappingToolTip(const QString& Text);
// Background of a row in State; invalid (the list's own colours) for hsOK.
QColor StateBackground(THashState State);
// Text colour of a row in State; invalid (the list's own colours) for hsOK.
QColor StateTextColor(THashState State);
