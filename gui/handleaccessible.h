// What an accessibility client sees of a splitter's handle: a separator with the name and
// description its widget has (Qt gives it the grip role, which AT-SPI knows only as "unknown").
#pragma once

#include <QAccessibleInterface>
#include <QString>

class QObject;

// The accessibility factory of splitter handles: a separator's interface for a QSplitterHandle,
// null for any other object.
QAccessibleInterface* SplitterHandleAccessible(const QString& ClassName, QObject* Object);
