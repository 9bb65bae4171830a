#include "app/run_end.h"

#include "platform/async/clock.h"
#include "platform/async/timeout.h"
#include "platform/log/app_logger.h"
#include "providers/tracking_providers.h"
#include "providers/tracking_state_notifier.h"
#include "services/repository/app_repository.h"
#include "services/repository/storage_health.h"
#include "services/telemetry/telemetry_flush.h"
#include "services/tracking/tracking_service.h"
#include "views/root_view.h"
#include "views/unsaved_time_message.h"

#include <QCoreApplication>
#include <QWidget>

#include <chrono>

namespace {

const QString kRunEndTag = QStringLiteral("Main");

// Set when the end of the run was asked for from outside: no one is there to read a message then.
bool& closingFromOutside() {
    static bool outside = false;
    return outside;
}

QCoro::Task<void> stopTracking(QPointer<RootView> root) {
    if (root)
        co_await root->container().read(trackingStateProvider.notifier())->stopTracking();
}

// The cloud's answers heard so far are kept (a short wait at most): the next start does not send their
// changes again, with bodies a later write of the same rows may have replaced in the cloud.
QCoro::Task<void> keepCloudAnswers() {
    const std::shared_ptr<AppRepository> repository = AppRepository::sharedInstance();
    if (!repository)
        co_return;
    try {
        co_await finishesWithin(repository->keepHeardAnswers(), CloudHandOver::kKeepAtQuit, *QtTimerFactory::shared());
    } catch (...) {
        AppLogger::warning(kRunEndTag, QStringLiteral("Could not keep the cloud's answers at the end"),
                           ErrorInfo::fromCurrentException());
    }
}

// After tracking stopped: tracked time the disk still refuses is said, with where it is kept, before
// the window goes (the host closes it after its grace time whether or not the message was read).
QCoro::Task<void> tellAboutUnsavedTime(QPointer<RootView> root, QPointer<QWidget> slot) {
    if (!root || closingFromOutside())
        co_return;
    const TrackingService::Unsaved unsaved = root->container().read(trackingServiceProvider)->unsaved();
    if (unsaved.seconds <= 0 || !slot)
        co_return;
    AppLogger::warning(kRunEndTag, QStringLiteral("Quitting with tracked time not saved yet"));
    co_await showUnsavedTimeMessage(slot->window(),
                                    StorageHealth::instance().unsavedAtQuit(unsaved.seconds, unsaved.keptIn));
}

} // namespace

namespace RunEnd {

QCoro::Task<void> stopOnClose(QPointer<RootView> root, QPointer<QWidget> slot) {
    co_await stopTracking(root);
    co_await keepCloudAnswers();
    co_await tellAboutUnsavedTime(root, slot);
    // What usage analytics and crash reporting still hold goes out, if it can, in a short time.
    co_await flushTelemetry(std::chrono::seconds(2), QtTimerFactory::shared());
}

void closeFromOutside(QWidget* slot) {
    closingFromOutside() = true;
    if (slot && slot->window()) {
        slot->window()->close();
        return;
    }
    QCoreApplication::quit();
}

void stopBeforeExit(QPointer<RootView> root) {
    if (!root)
        return;
    QCoro::waitFor(finishesWithin(stopTracking(root), std::chrono::seconds(3), *QtTimerFactory::shared()));
    QCoro::waitFor(keepCloudAnswers());
}

} // namespace RunEnd
