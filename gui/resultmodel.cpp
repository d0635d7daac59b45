// The result list's rows and their colours by state.
#include "resultmodel.h"

#include "hashrun.h"

#include <functional>

QString WrappingToolTip(const QString& Text) {
  constexpr int RunLimit = 32;
  const QChar Break(0x200B);  // zero-width space: a place to break the line, not shown
  QString Wrapping;
  Wrapping.reserve(Text.size() + Text.size() / RunLimit * 2 + 8);
  int Run = 0;
  for (const QChar C : Text) {
    Wrapping += C;
    const bool Delimiter = C == QLatin1Char('/') || C == QLatin1Char('\\');
    Run = C.isSpace() ? 0 : Run + 1;
    if (Delimiter || Run == RunLimit) {
      Wrapping += Break;
      Run = 0;
    }
  }
  return QStringLiteral("<qt>") + Wrapping.toHtmlEscaped() + QStringLiteral("</qt>");
}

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
  if (TextIndex == FTexts.size() && TextIndex < RecordText) FTexts.emplace_back(Text);
  if (TextIndex >= RecordText) TextIndex = InlineText;
  const uint64_t Position =
      TextIndex < InlineText ? FText.Add({Hash, File}) : FText.Add({Hash, File, Text});
  return Position | static_cast<uint64_t>(static_cast<uint8_t>(State)) << StateShift |
         TextIndex << TextShift;
}

void TResultModel::Stage(THashState State, std::string_view Hash, std::string_view File,
                         std::string_view Text) {
  FRows.push_back(Pack(State, Hash, File, Text));
}

void TResultModel::SetLines(TSharedLines Lines) { FLines = std::move(Lines); }

void TResultModel::StageRecord(THashState State, uint32_t Line, std::string_view Token,
                               std::string_view Name) {
  // Texts that view their line in the usual shape, "token *name", are kept as where they lie.
  if (FLines && !Token.empty() && Token.size() < 256) {
    const std::string_view Text = (*FLines)[Line];
    const std::less<const char*> Before;
    const char* const Begin = Text.data();
    const char* const End = Begin + Text.size();
    const char* const TokenEnd = Token.data() + Token.size();
    if (!Before(Token.data(), Begin) && !Before(End, TokenEnd) &&
        Name.data() + Name.size() == End && !Before(Name.data(), TokenEnd)) {
      const auto TokenStart = static_cast<uint64_t>(Token.data() - Begin);
      const auto NameGap = static_cast<uint64_t>(Name.data() - TokenEnd);
      if (TokenStart < 16 && NameGap < 16) {
        FRows.push_back(Line | TokenStart << TokenStartShift |
                        uint64_t(Token.size()) << TokenSizeShift | NameGap << NameGapShift |
                        static_cast<uint64_t>(static_cast<uint8_t>(State)) << StateShift |
                        RecordText << TextShift);
        return;
      }
    }
  }
  FRows.push_back(Pack(State, Token, Name, VerdictWord(State)));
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
  FLines.reset();
  endResetModel();
}

TResultRow TResultModel::Row(int Index) const {
  const uint64_t Word = FRows[static_cast<size_t>(Index)];
  const auto State = static_cast<THashState>((Word >> StateShift) & 0xFF);
  const uint64_t TextIndex = Word >> TextShift;
  TResultRow Row{{}, {}, {}, State};
  if (TextIndex == RecordText) {
    const std::string_view Line = (*FLines)[Word & 0xFFFFFFFF];
    const size_t TokenStart = (Word >> TokenStartShift) & 0xF;
    const size_t TokenSize = (Word >> TokenSizeShift) & 0xFF;
    const size_t NameStart = TokenStart + TokenSize + ((Word >> NameGapShift) & 0xF);
    Row.Text = VerdictWord(State);
    Row.Hash = Line.substr(TokenStart, TokenSize);
    Row.File = Line.substr(NameStart);
    return Row;
  }
  const uint64_t Hash = Word & LowBits;
  const uint64_t File = FText.Next(Hash);
  Row.Text =
      TextIndex < InlineText ? std::string_view(FTexts[TextIndex]) : FText.At(FText.Next(File));
  Row.Hash = FText.At(Hash);
  Row.File = FText.At(File);
  return Row;
}

THashState TResultModel::State(int Index) const {
  return static_cast<THashState>((FRows[static_cast<size_t>(Index)] >> StateShift) & 0xFF);
}

std::string TResultModel::ChecksumLine(int Index) const {
  const TResultRow Row = this->Row(Index);
  // A result left empty is a failure, written as the console writes one.
  const std::string_view Token =
      Row.Hash.empty() && Row.State == hsError ? ResultText({THashEnd::Error, {}}) : Row.Hash;
  return RecordLine(Token, Row.File);
}

int TResultModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FShown);
}

int TResultModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 3; }

QVariant TResultModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
      if (Role == Qt::ToolTipRole && Index.column() == 0) return {};
      const TResultRow Row = this->Row(Index.row());
      const std::string& Cell = Index.column() == 0   ? Row.Text
                                : Index.column() == 1 ? Row.Hash
                                                      : Row.File;
      const QString Text = QString::fromUtf8(Cell.data(), static_cast<qsizetype>(Cell.size()));
      if (Role == Qt::DisplayRole) return Text;
      return Text.isEmpty() ? QVariant() : QVariant(WrappingToolTip(Text));
    }
    case Qt::BackgroundRole: {
      const QColor Color = StateBackground(State(Index.row()));
      return Color.isValid() ? QVariant(Color) : QVariant();
    }
    case Qt::ForegroundRole: {
      const QColor Color = StateTextColor(State(Index.row()));
      return Color.isValid() ? QVariant(Color) : QVariant();
    }
    case StateRole: return static_cast<int>(State(Index.row()));
    default: return {};
  }
}

QVariant TResultModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  // A screen reader speaks the whole row from its header (hidden), each cell's own text from the
  // cell.
  if (Orientation == Qt::Vertical && Role == Qt::AccessibleTextRole && Section >= 0 &&
      Section < rowCount()) {
    const TResultRow Row = this->Row(Section);
    std::string Spoken;
    Spoken.append(Row.Text).append(", ").append(Row.Hash).append(", ").append(Row.File);
    return QString::fromUtf8(Spoken.data(), static_cast<qsizetype>(Spoken.size()));
  }
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  static const char* const Titles[] = {"Result", "Hash", "File"};
  return Section >= 0 && Section < 3 ? QString::fromLatin1(Titles[Section]) : QVariant();
}
