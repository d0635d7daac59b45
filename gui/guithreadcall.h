// The worker's hand-over to the window: a step run on the window's thread while the calling
// thread waits for it.
#pragma once

#include <QObject>
#include <functional>

// Runs Step on Gui's thread and returns once it has returned; an exception thrown by Step is
// raised again in the caller. Called on Gui's own thread it runs Step directly.
void RunOnGuiThread(QObject* Gui, const std::function<void()>& Step);
