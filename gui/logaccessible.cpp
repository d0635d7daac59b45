// The log pane's accessibility interface: what a screen reader reads of TLogView, as it would of
// a read-only plain text edit.
#include "logaccessible.h"

#include <QAccessibleWidget>
#include <algorithm>
#include <climits>

#include "logview.h"

namespace {

// What an accessibility client sees of the log: read-only multi-line text, as a plain text edit
// shows it, with its selection and the places of its characters.
class TLogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  explicit TLogViewAccessible(TLogView* View)
      : QAccessibleWidget(View, QAccessible::EditableText) {}
  TLogView* View() const { return static_cast<TLogView*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType Type) override {
    if (Type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
  }
  QAccessible::State state() const override {
    QAccessible::State State = QAccessibleWidget::state();
    State.readOnly = State.multiLine = State.selectableText = true;
    return State;
  }
  QString text(QAccessible::Text Kind) const override {
    return Kind == QAccessible::Value ? View()->toPlainText() : QAccessibleWidget::text(Kind);
  }

  void selection(int Index, int* Start, int* End) const override {
    const bool Has = Index == 0 && selectionCount() == 1;
    *Start = Has ? Clamp(View()->SelectionStart()) : 0;
    *End = Has ? Clamp(View()->SelectionEnd()) : 0;
  }
  int selectionCount() const override {
    return View()->SelectionStart() < View()->SelectionEnd() ? 1 : 0;
  }
  void addSelection(int Start, int End) override { setSelection(0, Start, End); }
  void removeSelection(int) override {
    View()->SelectOffsets(View()->CursorOffset(), View()->CursorOffset());
  }
  void setSelection(int, int Start, int End) override { View()->SelectOffsets(Start, End); }
  int cursorPosition() const override { return Clamp(View()->CursorOffset()); }
  void setCursorPosition(int Position) override { View()->SelectOffsets(Position, Position); }
  QString text(int Start, int End) const override {
    Start = std::max(0, Start);
    End = std::min(End, characterCount());
    if (Start >= End) return {};
    QString Text;
    for (int Index = View()->LineAtOffset(Start); Index < View()->LineCount(); ++Index) {
      const qint64 First = View()->LineStart(Index);
      if (First >= End) break;
      const QString Whole = View()->Line(Index) + QLatin1Char('\n');
      const qint64 From = std::max<qint64>(Start - First, 0);
      Text += Whole.mid(From, std::min<qint64>(End - First, Whole.size()) - From);
    }
    return Text.left(End - Start);
  }
  int characterCount() const override { return Clamp(View()->TextLength()); }
  QRect characterRect(int Offset) const override {
    const QRect Rect = View()->CharacterRect(Offset);
    return QRect(View()->viewport()->mapToGlobal(Rect.topLeft()), Rect.size());
  }
  int offsetAtPoint(const QPoint& Point) const override {
    return Clamp(View()->OffsetAt(View()->viewport()->mapFromGlobal(Point)));
  }
  void scrollToSubstring(int Start, int) override { View()->ShowOffset(Start); }
  QString attributes(int Offset, int* Start, int* End) const override {
    *Start = *End = Offset;
    return {};
  }

private:
  static int Clamp(qint64 Offset) { return static_cast<int>(std::min<qint64>(Offset, INT_MAX)); }
};

}  // namespace

QAccessibleInterface* LogViewAccessible(const QString& ClassName, QObject* Object) {
  if (ClassName == QLatin1String("TLogView") && Object && Object->isWidgetType())
    return new TLogViewAccessible(static_cast<TLogView*>(Object));
  return nullptr;
}
