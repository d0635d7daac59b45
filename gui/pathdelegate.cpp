// The File column's cells, and the fitting of a path into a width.
#include "pathdelegate.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include "platform/platform.h"

QString FitPath(const QString& Path, const QFontMetrics& Metrics, int Width) {
  if (Metrics.horizontalAdvance(Path) <= Width) return Path;
  qsizetype NameStart = Path.size();
  while (NameStart > 0) {
    const char16_t C = Path[NameStart - 1].unicode();
    if (C < 128 && platform::IsPathDelimiter(static_cast<char>(C))) break;
    --NameStart;
  }
  // The name with the delimiter before it, after as much of the folders as fits.
  const QString Name = Path.mid(NameStart - 1);
  const int Left = Width - Metrics.horizontalAdvance(Name);
  // No folders, or a name that leaves no room for them: the whole path loses its middle.
  if (NameStart <= 1 || Left < 2 * Metrics.horizontalAdvance(QChar(0x2026)))
    return Metrics.elidedText(Path, Qt::ElideMiddle, Width);
  return Metrics.elidedText(Path.left(NameStart - 1), Qt::ElideRight, Left) + Name;
}

void TPathDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const {
  QStyledItemDelegate::initStyleOption(Option, Index);
  if (Option->rect.width() <= 0 || Option->text.isEmpty()) return;
  // The style draws the text inside a margin at each side of the cell.
  const QStyle* Style = Option->widget ? Option->widget->style() : QApplication::style();
  const int Margin = Style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Option->widget) + 1;
  Option->text = FitPath(Option->text, Option->fontMetrics, Option->rect.width() - 2 * Margin);
}

QString TPathDelegate::ShownText(const QStyleOptionViewItem& Option,
                                 const QModelIndex& Index) const {
  QStyleOptionViewItem Shown = Option;
  initStyleOption(&Shown, Index);
  return Shown.text;
}
