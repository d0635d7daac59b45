// The log pane of the main window: a compact line store, painted a screenful at a time.
#include "logview.h"

#include "logaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {

constexpr int Margin = 4;  // around the text, as a plain text edit leaves it

// Characters (code points) of UTF-8 text: every byte that does not continue a sequence.
int CharacterCount(std::string_view Text) {
  int Count = 0;
  for (const char C : Text) Count += (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  return Count;
}

// UTF-16 code units of UTF-8 text: one per sequence, two for a sequence of four bytes.
qint64 Utf16Length(std::string_view Text) {
  qint64 Count = 0;
  for (const char C : Text) {
    const auto Byte = static_cast<unsigned char>(C);
    Count += ((Byte & 0xC0) != 0x80) + (Byte >= 0xF0);
  }
  return Count;
}

// Bytes of the line break at At in Text, 0 when none starts there. A line break is LF, CR, CR LF
// or the paragraph separator U+2029, as in a text document.
size_t LineBreakLength(std::string_view Text, size_t At) {
  switch (Text[At]) {
    case '\n': return 1;
    case '\r': return At + 1 < Text.size() && Text[At + 1] == '\n' ? 2 : 1;
    case '\xE2': return Text.substr(At, 3) == "\xE2\x80\xA9" ? 3 : 0;
    default: return 0;
  }
}

bool HasLineBreak(std::string_view Text) {
  for (size_t At = 0; At < Text.size(); ++At)
    if (LineBreakLength(Text, At) > 0) return true;
  return false;
}

}  // namespace

TLogView::TLogView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  static const bool Installed = (QAccessible::installFactory(LogViewAccessible), true);
  (void)Installed;
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  UpdateLayout();
}

void TLogView::appendPlainText(const QString& Text) { AppendText(Text.toStdString()); }

void TLogView::AppendText(std::string_view Text) {
  NoteFollowEnd();
  size_t Start = 0;
  for (size_t At = 0; At < Text.size(); ++At) {
    const size_t Length = LineBreakLength(Text, At);
    if (Length == 0) continue;
    AppendLine(Text.substr(Start, At - Start));
    At += Length - 1;
    Start = At + 1;
  }
  AppendLine(Text.substr(Start));
  ScheduleLayout();
}

void TLogView::SetLineResolver(TLineStore::TResolver Resolver) {
  FLines.SetResolver(std::move(Resolver));
}

void TLogView::AppendReference(uint64_t Reference) {
  // Read once for the view's width. A text holding a line break is stored as text instead, split
  // as any appended text is.
  std::string Text;
  FLines.Resolve(Reference, Text);
  if (HasLineBreak(Text)) return AppendText(Text);
  NoteFollowEnd();
  FLines.AppendReference(Reference);
  FWidestLine = std::max(FWidestLine, CharacterCount(Text));
  ScheduleLayout();
}

void TLogView::AppendLine(std::string_view Line) {
  FLines.Append(Line);
  FWidestLine = std::max(FWidestLine, CharacterCount(Line));
}

void TLogView::clear() {
  FLines.Clear();
  std::vector<qint64>().swap(FLineStarts);
  FWidestLine = 0;
  FAnchor = FCursor = TPlace();
  FSelecting = false;
  FFollowEnd = true;
  UpdateLayout();
}

QString TLogView::Line(int Index) const {
  std::string Scratch;
  const std::string_view Text = FLines.Get(static_cast<size_t>(Index), Scratch);
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

QString TLogView::toPlainText() const {
  QString Text;
  for (int I = 0; I < LineCount(); ++I) {
    if (I > 0) Text += QLatin1Char('\n');
    Text += Line(I);
  }
  return Text;
}

QString TLogView::SelectedText() const {
  if (!HasSelection()) return {};
  const TPlace Begin = std::min(FAnchor, FCursor), End = std::max(FAnchor, FCursor);
  QString Text;
  for (int I = Begin.Line; I <= End.Line && I < LineCount(); ++I) {
    const QString Whole = Line(I);
    const int From = I == Begin.Line ? Begin.Column : 0;
    const int To = I == End.Line ? End.Column : static_cast<int>(Whole.size());
    if (I > Begin.Line) Text += QLatin1Char('\n');
    Text += Whole.mid(From, To - From);
  }
  return Text;
}

void TLogView::SelectAll() {
  if (FLines.empty()) return;
  FAnchor = TPlace();
  FCursor = TPlace{LineCount() - 1, static_cast<int>(Line(LineCount() - 1).size())};
  viewport()->update();
}

void TLogView::Copy() const {
  if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

// ---- offsets ----

void TLogView::IndexOffsets() const {
  if (FLineStarts.size() == FLines.size()) return;
  if (FLineStarts.empty() && !FLines.empty()) FLineStarts.push_back(0);
  std::string Scratch;
  while (FLineStarts.size() < FLines.size()) {
    const size_t Last = FLineStarts.size() - 1;
    FLineStarts.push_back(FLineStarts[Last] + Utf16Length(FLines.Get(Last, Scratch)) + 1);
  }
}

qint64 TLogView::TextLength() const {
  if (FLines.empty()) return 0;
  IndexOffsets();
  std::string Scratch;
  return FLineStarts.back() + Utf16Length(FLines.Get(FLines.size() - 1, Scratch));
}

qint64 TLogView::LineStart(int Line) const {
  IndexOffsets();
  return FLineStarts[static_cast<size_t>(Line)];
}

int TLogView::LineAtOffset(qint64 Offset) const {
  if (FLines.empty()) return 0;
  IndexOffsets();
  const auto After = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), Offset);
  return static_cast<int>(std::max<ptrdiff_t>(0, After - FLineStarts.begin() - 1));
}

TLogView::TPlace TLogView::PlaceOfOffset(qint64 Offset) const {
  if (FLines.empty()) return {};
  const int Index = LineAtOffset(Offset);
  const qint64 Column =
      std::clamp<qint64>(Offset - FLineStarts[static_cast<size_t>(Index)], 0, Line(Index).size());
  return {Index, static_cast<int>(Column)};
}

qint64 TLogView::OffsetOfPlace(const TPlace& Place) const {
  return FLines.empty() ? 0 : LineStart(Place.Line) + Place.Column;
}

qint64 TLogView::SelectionStart() const { return OffsetOfPlace(std::min(FAnchor, FCursor)); }

qint64 TLogView::SelectionEnd() const { return OffsetOfPlace(std::max(FAnchor, FCursor)); }

qint64 TLogView::CursorOffset() const { return OffsetOfPlace(FCursor); }

void TLogView::SelectOffsets(qint64 Anchor, qint64 Cursor) {
  FAnchor = PlaceOfOffset(Anchor);
  FCursor = PlaceOfOffset(Cursor);
  viewport()->update();
}

QRect TLogView::CharacterRect(qint64 Offset) const {
  if (FLines.empty()) return {};
  const TPlace Place = PlaceOfOffset(Offset);
  const QString Text = Line(Place.Line);
  const QFontMetrics Metrics = fontMetrics();
  const int Left =
      Margin - horizontalScrollBar()->value() + Metrics.horizontalAdvance(Text.left(Place.Column));
  const int Top = Margin + (Place.Line - verticalScrollBar()->value()) * LineHeight();
  const int Width =
      Place.Column < Text.size() ? Metrics.horizontalAdvance(Text.at(Place.Column)) : 1;
  return QRect(Left, Top, Width, LineHeight());
}

qint64 TLogView::OffsetAt(const QPoint& Point) const { return OffsetOfPlace(PlaceAt(Point)); }

void TLogView::ShowOffset(qint64 Offset) {
  const int Index = PlaceOfOffset(Offset).Line;
  QScrollBar* Vertical = verticalScrollBar();
  if (Index < Vertical->value() || Index >= Vertical->value() + VisibleLines())
    Vertical->setValue(Index);
}

// ---- layout ----

void TLogView::ScheduleLayout() {
  if (FLayoutQueued) return;
  FLayoutQueued = true;
  QMetaObject::invokeMethod(
      this, [this] { UpdateLayout(); }, Qt::QueuedConnection);
}

int TLogView::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int TLogView::VisibleLines() const {
  return std::max(1, (viewport()->height() - 2 * Margin) / LineHeight());
}

void TLogView::UpdateLayout() {
  FLayoutQueued = false;
  QScrollBar* Vertical = verticalScrollBar();
  QScrollBar* Horizontal = horizontalScrollBar();
  const int Visible = VisibleLines();
  Vertical->setRange(0, std::max(0, LineCount() - Visible));
  Vertical->setPageStep(Visible);
  Vertical->setSingleStep(1);
  const int CharWidth = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('W')));
  const qint64 Width = static_cast<qint64>(FWidestLine) * CharWidth + 2 * Margin;
  Horizontal->setRange(
      0, static_cast<int>(std::clamp<qint64>(Width - viewport()->width(), 0, 1 << 30)));
  Horizontal->setPageStep(viewport()->width());
  Horizontal->setSingleStep(CharWidth);
  if (FFollowEnd) Vertical->setValue(Vertical->maximum());
  viewport()->update();
}

void TLogView::NoteFollowEnd() {
  // Once a layout is queued, the view's place before it is already noted.
  if (!FLayoutQueued) FFollowEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

void TLogView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  NoteFollowEnd();
  UpdateLayout();
}

void TLogView::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() != QEvent::FontChange) return;
  NoteFollowEnd();
  UpdateLayout();
}

void TLogView::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  viewport()->update();
}

void TLogView::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  viewport()->update();
}

// ---- painting ----

void TLogView::paintEvent(QPaintEvent*) {
  QPainter Painter(viewport());
  const QFontMetrics Metrics = fontMetrics();
  const int Height = LineHeight();
  const int Left = Margin - horizontalScrollBar()->value();
  const TPlace Begin = std::min(FAnchor, FCursor), End = std::max(FAnchor, FCursor);
  const QPalette::ColorGroup Group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  Painter.setPen(palette().color(QPalette::Text));
  int Widest = 0;
  for (int I = verticalScrollBar()->value(), Top = Margin;
       I < LineCount() && Top < viewport()->height(); ++I, Top += Height) {
    const QString Text = Line(I);
    Painter.drawText(Left, Top + Metrics.ascent(), Text);
    Widest = std::max(Widest, Metrics.horizontalAdvance(Text));
    if (!HasSelection() || I < Begin.Line || I > End.Line) continue;
    const int From = I == Begin.Line ? Begin.Column : 0;
    const int To = I == End.Line ? End.Column : static_cast<int>(Text.size());
    const int X = Left + Metrics.horizontalAdvance(Text.left(From));
    // A selected line end shows as a narrow mark, as in a text edit.
    const int W = Metrics.horizontalAdvance(Text.mid(From, To - From)) +
                  (I < End.Line ? Metrics.averageCharWidth() / 2 : 0);
    const QRect Selected(X, Top, W, Height);
    Painter.fillRect(Selected, palette().brush(Group, QPalette::Highlight));
    Painter.save();
    Painter.setClipRect(Selected);
    Painter.setPen(palette().color(Group, QPalette::HighlightedText));
    Painter.drawText(Left, Top + Metrics.ascent(), Text);
    Painter.restore();
  }
  // A line wider than its characters suggested (wide glyphs) widens the scroll range.
  const int CharWidth = std::max(1, Metrics.horizontalAdvance(QLatin1Char('W')));
  if (Widest / CharWidth > FWidestLine) {
    FWidestLine = Widest / CharWidth + 1;
    ScheduleLayout();
  }
}

// ---- selection, keys and the menu ----

TLogView::TPlace TLogView::PlaceAt(const QPoint& Point) const {
  if (FLines.empty()) return {};
  const int Row = verticalScrollBar()->value() + (Point.y() - Margin) / LineHeight() -
                  (Point.y() < Margin ? 1 : 0);
  TPlace Place{std::clamp(Row, 0, LineCount() - 1), 0};
  const QString Text = Line(Place.Line);
  const QFontMetrics Metrics = fontMetrics();
  const int X = Point.x() - Margin + horizontalScrollBar()->value();
  int Right = 0;
  while (Place.Column < Text.size()) {
    const int Next = Right + Metrics.horizontalAdvance(Text.at(Place.Column));
    if (X < (Right + Next) / 2) break;
    Right = Next;
    ++Place.Column;
  }
  return Place;
}

void TLogView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(Event);
  FCursor = PlaceAt(Event->position().toPoint());
  if (!(Event->modifiers() & Qt::ShiftModifier)) FAnchor = FCursor;
  FSelecting = true;
  viewport()->update();
}

void TLogView::mouseMoveEvent(QMouseEvent* Event) {
  if (!FSelecting) return QAbstractScrollArea::mouseMoveEvent(Event);
  const QPoint Point = Event->position().toPoint();
  QScrollBar* Vertical = verticalScrollBar();
  if (Point.y() < 0) Vertical->setValue(Vertical->value() - 1);
  if (Point.y() >= viewport()->height()) Vertical->setValue(Vertical->value() + 1);
  FCursor = PlaceAt(Point);
  viewport()->update();
}

void TLogView::mouseReleaseEvent(QMouseEvent* Event) {
  if (!FSelecting || Event->button() != Qt::LeftButton)
    return QAbstractScrollArea::mouseReleaseEvent(Event);
  FSelecting = false;
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (HasSelection() && Clipboard->supportsSelection())
    Clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TLogView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || FLines.empty())
    return QAbstractScrollArea::mouseDoubleClickEvent(Event);
  // The word under the pointer: the run of characters around it that are not blanks.
  const TPlace Place = PlaceAt(Event->position().toPoint());
  const QString Text = Line(Place.Line);
  int From = Place.Column, To = Place.Column;
  while (From > 0 && !Text.at(From - 1).isSpace()) --From;
  while (To < Text.size() && !Text.at(To).isSpace()) ++To;
  FAnchor = {Place.Line, From};
  FCursor = {Place.Line, To};
  FSelecting = false;
  viewport()->update();
}

void TLogView::keyPressEvent(QKeyEvent* Event) {
  QScrollBar* Vertical = verticalScrollBar();
  QScrollBar* Horizontal = horizontalScrollBar();
  if (Event == QKeySequence::Copy)
    Copy();
  else if (Event == QKeySequence::SelectAll)
    SelectAll();
  else if (Event == QKeySequence::MoveToStartOfDocument)
    Vertical->setValue(0);
  else if (Event == QKeySequence::MoveToEndOfDocument)
    Vertical->setValue(Vertical->maximum());
  else if (Event == QKeySequence::MoveToStartOfLine)
    Horizontal->setValue(0);
  else if (Event == QKeySequence::MoveToEndOfLine)
    Horizontal->setValue(Horizontal->maximum());
  else
    return QAbstractScrollArea::keyPressEvent(Event);
  Event->accept();
}

void TLogView::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu Menu(this);
  QAction* CopyAction = Menu.addAction(tr("&Copy"), this, &TLogView::Copy);
  CopyAction->setShortcut(QKeySequence::Copy);
  CopyAction->setEnabled(HasSelection());
  Menu.addSeparator();
  QAction* All = Menu.addAction(tr("Select All"), this, &TLogView::SelectAll);
  All->setShortcut(QKeySequence::SelectAll);
  All->setEnabled(!FLines.empty());
  Menu.exec(Event->globalPos());
}
