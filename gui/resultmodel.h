// The rows of the result list: text, hash, file and state of every result of a job, in arrival
// order, with each row's colours given through the background and foreground roles.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <deque>
#include <string>
#include <vector>

#include "uhashcalc.h"

struct TResultRow {
  std::string Text;   // "Result" column
  std::string Hash;   // "Hash" column
  std::string File;   // "File" column
  THashState State;
};

class TResultModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // Role that gives a row's THashState as an int.
  static constexpr int StateRole = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;

  // Appends one row at the end.
  void Append(THashState State, const std::string& Hash, const std::string& File, const std::string& Text);
  // Appends Rows at the end in one insertion and empties Rows.
  void AppendRows(std::vector<TResultRow>& Rows);
  // Removes every row.
  void Clear();
  const std::deque<TResultRow>& Rows() const { return FRows; }

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
  // A deque grows without copying its rows or reserving room for as many again.
  std::deque<TResultRow> FRows;
};

// Background of a row in State; invalid (the list's own colours) for hsOK.
QColor StateBackground(THashState State);
// Text colour of a row in State; invalid (the list's own colours) for hsOK.
QColor StateTextColor(THashState State);
