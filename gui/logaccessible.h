// What an accessibility client sees of the log pane (TLogView): read-only multi-line text with
// its selection and the places of its characters.
#pragma once

#include <QAccessibleInterface>
#include <QString>

class QObject;

// The accessibility factory of the log pane: its interface for a TLogView, null for any other.
QAccessibleInterface* LogViewAccessible(const QString& ClassName, QObject* Object);
