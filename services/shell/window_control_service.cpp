/*
 * Sends the show and quit commands over the window channel and turns a failed call into a warning.
 * For `quitApp` a failed call also runs the exit function chosen in the constructor, so the
 * program ends even if the host does not take the command.
 */
#include "services/shell/window_control_service.h"

#include "platform/channel/method_channel.h"
#include "platform/channel/window_channel_protocol.h"
#include "platform/log/app_logger.h"

#include <cstdio>
#include <cstdlib>

namespace {

const QString kWindowControlServiceTag = QStringLiteral("WindowControlService");

void exitProcessNow() {
    // `_Exit` runs no destructors or atexit handlers and need not flush C streams, so they are
    // flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

// An empty function is replaced here, which lets `quitApp` call its copy without a test.
WindowControlService::WindowControlService(ExitProcess exitProcess, BinaryMessenger* messenger)
    : m_exitProcess(exitProcess ? std::move(exitProcess) : ExitProcess(exitProcessNow)),
      m_messenger(messenger) {}

QCoro::Task<void> WindowControlService::showWindow() {
    const MethodChannel channel(QString(WindowChannelProtocol::kChannel), m_messenger);
    try {
        co_await channel.invokeMethod(QString(WindowChannelProtocol::kShowWindow));
    } catch (...) {
        AppLogger::warning(kWindowControlServiceTag, QStringLiteral("showWindow failed"),
                           ErrorInfo::fromCurrentException());
    }
}

QCoro::Task<void> WindowControlService::quitApp() {
    const MethodChannel channel(QString(WindowChannelProtocol::kChannel), m_messenger);
    const ExitProcess exitProcess = m_exitProcess; // the service may be gone when the answer comes
    bool failed = false;
    try {
        co_await channel.invokeMethod(QString(WindowChannelProtocol::kQuitApp));
    } catch (...) {
        AppLogger::warning(kWindowControlServiceTag, QStringLiteral("quitApp failed, exiting process"),
                           ErrorInfo::fromCurrentException());
        failed = true;
    }
    if (failed)
        exitProcess();
}
