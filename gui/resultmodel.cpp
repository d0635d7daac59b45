// The result list's rows and their colours by state.
#include "resultmodel.h"

#include <iterator>

QColor StateBackground(THashState State) {
  switch (State) {
    case hsGood: return QColor(230, 255, 230);
    case hsBad: return QColor(255, 208, 208);
    case hsMissing: return QColor(255, 242, 204);
    case hsInvalid: return QColor(224, 224, 224);
    case hsError: return QColor(255, 176, 176);
    default: return QColor();
  }
}

QColor StateTextColor(THashState State) {
  switch (State) {
    case hsBad:
    case hsError: return QColor(128, 0, 0);
    case hsGood:
    case hsMissing:
    case hsInvalid: return QColor(Qt::black);
    default: return QColor();
  }
}

void TResultModel::Append(THashState State, const std::string& Hash, const std::string& File,
                          const std::string& Text) {
  const int Row = static_cast<int>(FRows.size());
  beginInsertRows(QModelIndex(), Row, Row);
  FRows.push_back({Text, Hash, File, State});
  endInsertRows();
}

void TResultModel::AppendRows(std::vector<TResultRow>& Rows) {
  if (Rows.empty()) return;
  const int First = static_cast<int>(FRows.size());
  beginInsertRows(QModelIndex(), First, First + static_cast<int>(Rows.size()) - 1);
  FRows.insert(FRows.end(), std::make_move_iterator(Rows.begin()), std::make_move_iterator(Rows.end()));
  endInsertRows();
  Rows.clear();
}

void TResultModel::Clear() {
  beginResetModel();
  std::deque<TResultRow>().swap(FRows);
  endResetModel();
}

int TResultModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TResultModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 3; }

QVariant TResultModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= static_cast<int>(FRows.size())) return {};
  const TResultRow& Row = FRows[Index.row()];
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
      const std::string& Cell = Index.column() == 0 ? Row.Text : Index.column() == 1 ? Row.Hash : Row.File;
      if (Role == Qt::ToolTipRole && Index.column() == 0) return {};
      return QString::fromUtf8(Cell.data(), static_cast<qsizetype>(Cell.size()));
    }
    case Qt::BackgroundRole: {
      const QColor Color = StateBackground(Row.State);
      return Color.isValid() ? QVariant(Color) : QVariant();
    }
    case Qt::ForegroundRole: {
      const QColor Color = StateTextColor(Row.State);
      return Color.isValid() ? QVariant(Color) : QVariant();
    }
    case Qt::AccessibleTextRole:  // a screen reader speaks the whole row from any of its cells
      return QString::fromUtf8((Row.Text + ", " + Row.Hash + ", " + Row.File).c_str());
    case StateRole: return static_cast<int>(Row.State);
    default: return {};
  }
}

QVariant TResultModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  static const char* const Titles[] = {"Result", "Hash", "File"};
  return Section >= 0 && Section < 3 ? QString::fromLatin1(Titles[Section]) : QVariant();
}
