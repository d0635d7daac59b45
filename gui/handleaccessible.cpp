// A splitter's handle as a separator for accessibility clients.
#include "handleaccessible.h"

#include <QAccessibleWidget>
#include <QWidget>

QAccessibleInterface* SplitterHandleAccessible(const QString& ClassName, QObject* Object) {
  if (ClassName == QLatin1String("QSplitterHandle") && Object && Object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(Object), QAccessible::Separator);
  return nullptr;
}
