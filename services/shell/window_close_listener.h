#pragma once

#include "platform/channel/binary_messenger.h"

#include <QCoroTask>

#include <functional>

// Hears from the host that the main window is closing (its close button, Alt+F4 or "quitApp") and
// lets the application code finish its stopping work (tracking stopped, the open session stored)
// before the host closes the window and the engine goes.
class WindowCloseListener {
public:
    using StoppingWork = std::function<QCoro::Task<void>()>;

    static WindowCloseListener& instance();

    // Answers the host's window events on `messenger`; called once by the application's entry.
    void install(BinaryMessenger* messenger);
    // The work to await when the window closes; replaces the previous one, an empty one clears it.
    // Its failure is logged and the window closes all the same.
    void setStoppingWork(StoppingWork work);

private:
    QCoro::Task<void> stop();

    StoppingWork m_work;
};
