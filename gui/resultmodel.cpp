// The result list's rows and their colours by state.
#include "resultmodel.h"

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

uint64_t TResultModel::Pack(THashState State, std::string_view Hash, std::string_view File,
                            std::string_view Text) {
  uint64_t TextIndex = 0;
  while (TextIndex < FTexts.size() && FTexts[TextIndex] != Text) ++TextIndex;
  if (TextIndex == FTexts.size() && TextIndex < InlineText) FTexts.emplace_back(Text);
  const uint64_t Position =
      TextIndex < InlineText ? FText.Add({Hash, File}) : FText.Add({Hash, File, Text});
  return Position | static_cast<uint64_t>(static_cast<uint8_t>(State)) << StateShift |
         TextIndex << TextShift;
}

void TResultModel::Append(THashState State, std::string_view Hash, std::string_view File,
                          std::string_view Text) {
  Stage(State, Hash, File, Text);
  ShowStaged();
}

void TResultModel::Stage(THashState State, std::string_view Hash, std::string_view File,
                         std::string_view Text) {
  FRows.push_back(Pack(State, Hash, File, Text));
}

void TResultModel::ShowStaged() {
  if (!HasStaged()) return;
  beginInsertRows(QModelIndex(), static_cast<int>(FShown), static_cast<int>(FRows.size()) - 1);
  FShown = FRows.size();
  endInsertRows();
}

void TResultModel::Clear() {
  beginResetModel();
  std::deque<uint64_t>().swap(FRows);
  FShown = 0;
  FText.Clear();
  FTexts.clear();
  endResetModel();
}

TResultRow TResultModel::Row(int Index) const {
  const uint64_t Word = FRows[static_cast<size_t>(Index)];
  const uint64_t Hash = Word & ((uint64_t(1) << StateShift) - 1);
  const uint64_t File = FText.Next(Hash);
  const uint64_t TextIndex = Word >> TextShift;
  return {TextIndex < InlineText ? std::string_view(FTexts[TextIndex]) : FText.At(FText.Next(File)),
          FText.At(Hash), FText.At(File), static_cast<THashState>((Word >> StateShift) & 0xFF)};
}

int TResultModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FShown);
}

int TResultModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 3; }

QVariant TResultModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  const TResultRow Row = this->Row(Index.row());
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
      const std::string_view Cell = Index.column() == 0   ? Row.Text
                                    : Index.column() == 1 ? Row.Hash
                                                          : Row.File;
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
    {
      std::string Spoken;
      Spoken.append(Row.Text).append(", ").append(Row.Hash).append(", ").append(Row.File);
      return QString::fromUtf8(Spoken.data(), static_cast<qsizetype>(Spoken.size()));
    }
    case StateRole: return static_cast<int>(Row.State);
    default: return {};
  }
}

QVariant TResultModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  static const char* const Titles[] = {"Result", "Hash", "File"};
  return Section >= 0 && Section < 3 ? QString::fromLatin1(Titles[Section]) : QVariant();
}
