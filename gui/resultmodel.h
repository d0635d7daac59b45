// The rows of the result list: text, hash, file and state of every result of a job, in arrival
// order, with each row's colours given through the background and foreground roles. The rows live
// in one compact store: hash and file packed in a text arena, the few distinct result texts kept
// once, and a single 64-bit word per row, so a million rows take little more than their bytes.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "textstore.h"
#include "uhashcalc.h"

// One row as the store gives it back; the texts stay valid until the rows are cleared.
struct TResultRow {
  std::string_view Text;  // "Result" column
  std::string_view Hash;  // "Hash" column
  std::string_view File;  // "File" column
  THashState State;
};

class TResultModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // Role that gives a row's THashState as an int.
  static constexpr int StateRole = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;

  // Appends one row at the end.
  void Append(THashState State, std::string_view Hash, std::string_view File,
              std::string_view Text);
  // Stores a row that the list does not show yet; ShowStaged shows every such row in one insertion.
  void Stage(THashState State, std::string_view Hash, std::string_view File, std::string_view Text);
  bool HasStaged() const { return FRows.size() > FShown; }
  void ShowStaged();
  // Removes every row, staged ones included.
  void Clear();
  // Row Index (0 <= Index < rowCount()).
  TResultRow Row(int Index) const;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role = Qt::DisplayRole) const override;

private:
  // A row's word: the position of its texts in FText (low 48 bits), its state (8 bits) and the
  // index of its result text in FTexts (8 bits; InlineText: the text follows the file in FText).
  static constexpr unsigned StateShift = 48;
  static constexpr unsigned TextShift = 56;
  static constexpr uint64_t InlineText = 0xFF;
  uint64_t Pack(THashState State, std::string_view Hash, std::string_view File,
                std::string_view Text);

  TTextArena FText;
  std::deque<uint64_t> FRows;
  size_t FShown = 0;                // rows the list shows; the rest are staged
  std::vector<std::string> FTexts;  // the distinct result texts ("GOOD", "CRC", ...)
};

// Background of a row in State; invalid (the list's own colours) for hsOK.
QColor StateBackground(THashState State);
// Text colour of a row in State; invalid (the list's own colours) for hsOK.
QColor StateTextColor(THashState State);
