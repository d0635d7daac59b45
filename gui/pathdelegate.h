// The File column's cells: a path too long for its cell keeps its file's own name whole and gives
// up the middle, the end of its folders ("/home/user/do…/name.txt").
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStyledItemDelegate>

// Path fitted into Width pixels of Metrics: whole when it fits; else as much of its folders as
// fits, an ellipsis and the name; a name too long by itself loses its own middle.
QString FitPath(const QString& Path, const QFontMetrics& Metrics, int Width);

class TPathDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The text the cell at Index shows in Option's rectangle.
  QString ShownText(const QStyleOptionViewItem& Option, const QModelIndex& Index) const;

protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
};
