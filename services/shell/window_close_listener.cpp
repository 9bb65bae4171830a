/*
 * Delays the answer to the host's close request until the stopping work has ended. The handler set
 * by `install` starts `stop` and gives its task to `answerWhenStopped`, which reports success even
 * after failed work, because `stop` catches and logs the exception.
 */
#include "services/shell/window_close_listener.h"

#include "platform/channel/method_channel.h"
#include "platform/channel/window_channel_protocol.h"
#include "platform/log/app_logger.h"

namespace {

QCoro::Task<void> answerWhenStopped(QCoro::Task<void> stopping, std::shared_ptr<MethodResult> result) {
    co_await std::move(stopping);
    result->success();
}

} // namespace

WindowCloseListener& WindowCloseListener::instance() {
    static WindowCloseListener listener;
    return listener;
}

void WindowCloseListener::install(BinaryMessenger* messenger) {
    MethodChannel(QString(WindowChannelProtocol::kEventsChannel), messenger)
        .setMethodCallHandler([this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
            if (call.method != WindowChannelProtocol::kWindowCloseRequested) {
                result->notImplemented();
                return;
            }
            // Runs on its own; the host waits for the answer, not for this handler.
            answerWhenStopped(stop(), std::move(result));
        });
}

void WindowCloseListener::setStoppingWork(StoppingWork work) { m_work = std::move(work); }

QCoro::Task<void> WindowCloseListener::stop() {
    // A copy, since `setStoppingWork` may replace `m_work` during the wait, and a coroutine lambda
    // needs its captures for as long as it runs.
    const StoppingWork work = m_work;
    if (!work)
        co_return;
    try {
        co_await work();
    } catch (...) {
        AppLogger::warning(QStringLiteral("WindowCloseListener"), QStringLiteral("Stopping work failed"),
                           ErrorInfo::fromCurrentException());
    }
}
