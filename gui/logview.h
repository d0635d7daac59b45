// The log pane of the main window: read-only plain lines in arrival order, without limit. The lines
// live in a compact store (TLineStore, where a long list held elsewhere is kept as references) and
// only the lines in view are laid out and painted, so a log of a million lines costs little more
// than its bytes and an appended line costs the same however long the log is. The user scrolls the
// whole log, selects text with the mouse (a drag, Shift+click, a double click for a word) and
// copies it (Ctrl+C, Ctrl+A, the context menu).
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <string_view>
#include <vector>

#include "textstore.h"

class TLogView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TLogView(QWidget* Parent = nullptr);

  // Appends Text as new lines, one per line break in it ("" gives one empty line). The view
  // keeps showing the last line when it showed it before.
  void appendPlainText(const QString& Text);
  // The same for UTF-8 text.
  void AppendText(std::string_view Text);
  // Sets how lines appended as references read, until clear.
  void SetLineResolver(TLineStore::TResolver Resolver);
  // Appends a line held elsewhere: the text the resolver gives for Reference (below 2^63),
  // read again whenever the line is shown or copied.
  void AppendReference(uint64_t Reference);
  // Removes every line, and the resolver.
  void clear();
  // Every line, joined by line breaks.
  QString toPlainText() const;
  int LineCount() const { return static_cast<int>(FLines.size()); }
  QString Line(int Index) const;
  // The selected text, lines joined by line breaks; "" without a selection.
  QString SelectedText() const;
  void SelectAll();
  void Copy() const;

  // Offsets into the whole text (lines joined by line breaks, in UTF-16 code units), as
  // accessibility clients see it: the text's length, a line's start, the selection, and
  // selecting a range. The offsets of the lines are indexed on the first such call.
  qint64 TextLength() const;
  qint64 LineStart(int Line) const;
  int LineAtOffset(qint64 Offset) const;
  qint64 SelectionStart() const;
  qint64 SelectionEnd() const;
  qint64 CursorOffset() const;
  void SelectOffsets(qint64 Anchor, qint64 Cursor);
  // The rectangle of the character at Offset in the viewport, and the offset at a point in it.
  QRect CharacterRect(qint64 Offset) const;
  qint64 OffsetAt(const QPoint& Point) const;
  // Scrolls the line holding Offset into view.
  void ShowOffset(qint64 Offset);

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;

private:
  // A place in the text: a line and a position in its UTF-16 text.
  struct TPlace {
    int Line = 0;
    int Column = 0;
    bool operator<(const TPlace& O) const {
      return Line < O.Line || (Line == O.Line && Column < O.Column);
    }
    bool operator==(const TPlace& O) const { return Line == O.Line && Column == O.Column; }
  };
  void AppendLine(std::string_view Line);
  // Scroll ranges for the lines appended since the last call; queued once per burst of appends.
  void ScheduleLayout();
  // Notes whether the view shows the last line, before a change of the lines or of its size.
  void NoteFollowEnd();
  void UpdateLayout();
  int LineHeight() const;
  int VisibleLines() const;
  TPlace PlaceAt(const QPoint& Point) const;
  bool HasSelection() const { return !(FAnchor == FCursor); }

  TPlace PlaceOfOffset(qint64 Offset) const;
  qint64 OffsetOfPlace(const TPlace& Place) const;
  void IndexOffsets() const;

  TLineStore FLines;
  mutable std::vector<qint64> FLineStarts;  // offsets of the lines indexed so far
  int FWidestLine = 0;                      // characters of the longest line
  bool FLayoutQueued = false;
  bool FFollowEnd = true;   // the last line was in view before the appends
  TPlace FAnchor, FCursor;  // the selection runs between them
  bool FSelecting = false;  // a mouse drag is selecting
};
