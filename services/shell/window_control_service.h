#pragma once

#include "platform/channel/binary_messenger.h"

#include <QCoroTask>

#include <functional>

// The application code's client of the host's window channel for the two window commands:
// bring the main window to the front, and quit the program.
class WindowControlService {
public:
    using ExitProcess = std::function<void()>;

    // Without `exitProcess`, the process ends at once with exit code 0.
    explicit WindowControlService(ExitProcess exitProcess = {},
                                  BinaryMessenger* messenger = BinaryMessenger::defaultInstance());

    // Never fails: a failure is logged and the window stays as it was.
    QCoro::Task<void> showWindow();
    // Never fails: the host answers and then closes the window, which ends the process; when the
    // call fails the process is ended here instead.
    QCoro::Task<void> quitApp();

private:
    ExitProcess m_exitProcess;
    BinaryMessenger* m_messenger;
};
