#include "controllers/tray_controller.h"

#include "controllers/calendar/calendar_dates.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"
#include "providers/menu_bar_display_mode_notifier.h"
#include "providers/pending_navigation_notifier.h"
#include "services/shell/window_control_service.h"
#include "services/tray/tray_menu.h"
#include "services/tray/tray_menu_data.h"
#include "services/tray/tray_service.h"
#include "services/tray/tray_task_operations.h"

namespace {

const QString kTrayControllerTag = QStringLiteral("TrayController");

QCoro::Task<void> showWindow(std::shared_ptr<WindowControlService> windowControl) {
    co_await windowControl->showWindow();
}

QCoro::Task<void> completeAndRefresh(std::shared_ptr<TrayTaskOperations> tasks,
                                     std::function<void()> triggerRefresh, Task task) {
    try {
        co_await tasks->completeTask(std::move(task));
        triggerRefresh();
    } catch (...) {
        AppLogger::warning(kTrayControllerTag, QStringLiteral("Failed to complete task from tray"),
                           ErrorInfo::fromCurrentException());
    }
}

// A failed stop does not keep the program running: the store closes a session left open at the next
// start. A failure of the later steps ends the sequence.
QCoro::Task<void> quitSequence(TrayController::AsyncAction stopTracking, std::shared_ptr<TrayService> tray,
                               std::shared_ptr<WindowControlService> windowControl) {
    try {
        co_await stopTracking();
    } catch (...) {
        AppLogger::warning(kTrayControllerTag, QStringLiteral("Stopping tracking before quitting failed"),
                           ErrorInfo::fromCurrentException());
    }
    tray->dispose();
    co_await windowControl->quitApp();
}

} // namespace

std::shared_ptr<TrayController> TrayController::create(Dependencies dependencies) {
    return std::shared_ptr<TrayController>(new TrayController(std::move(dependencies)));
}

TrayController::TrayController(Dependencies dependencies) : m_deps(std::move(dependencies)) {
    if (!m_deps.translations)
        m_deps.translations = [] { return t(); };
}

void TrayController::start() {
    if (!m_deps.trayService->isSupported()) {
        AppLogger::info(kTrayControllerTag,
                        QStringLiteral("No system tray on this desktop; running without one"));
        return;
    }
    fireAndForget(init(), kTrayControllerTag, QStringLiteral("Tray initialisation failed"));
}

QCoro::Task<void> TrayController::init() {
    if (m_initialized)
        co_return;
    m_initialized = true;
    const std::weak_ptr<TrayController> weak = weak_from_this();
    const auto with = [weak](auto action) {
        return [weak, action] {
            if (const auto self = weak.lock())
                action(*self);
        };
    };
    TrayService& tray = *m_deps.trayService;
    tray.onToggleTracking = with([](TrayController& c) { c.toggleTracking(); });
    tray.onCompleteCurrentTask = with([](TrayController& c) { c.completeCurrentTask(); });
    tray.onCompleteTaskById = [weak](const QString& id) {
        if (const auto self = weak.lock())
            self->completeTaskById(id);
    };
    tray.onCreateTask = with([](TrayController& c) { c.openWindowAt(AppSection::calendar); });
    tray.onOpenSettings = with([](TrayController& c) { c.openWindowAt(AppSection::settings); });
    tray.onOpenApp = with([](TrayController& c) { c.openWindow(); });
    tray.onQuit = with([](TrayController& c) { c.quit(); });
    tray.init();
    co_await refreshMenu();
}

QCoro::Task<void> TrayController::refreshMenu() {
    if (!m_initialized)
        co_return;
    const std::weak_ptr<TrayController> weak = weak_from_this();
    // Held in this frame: the controller may be let go while a lookup waits.
    const auto tasks = m_deps.tasks;
    const auto loadTodayFigures = m_deps.loadTodayFigures;
    try {
        const DateTime now = m_deps.clock->now().toLocal();
        // The calendar's day: to the next local midnight, 23 or 25 hours on a day the clock changes.
        const CalendarDates::Range today = *CalendarDates::taskRange(CalendarViewMode::day, now);
        const DateTime dayStart = today.start;
        const DateTime dayEnd = today.end;
        std::vector<Task> fetched = co_await tasks->getTasksInRange(dayStart, dayEnd);
        if (weak.expired())
            co_return;
        m_todayTasks = std::move(fetched);

        const TrayTodayFigures figures = co_await loadTodayFigures(dayStart, dayEnd);
        const auto self = weak.lock();
        if (!self)
            co_return;
        TrayMenuData data;
        data.isTracking = m_deps.tracking.isTracking();
        data.tasks = m_todayTasks;
        data.now = now;
        data.trackedSeconds = figures.trackedSeconds;
        data.focusPercent = figures.focusPercent;
        const std::shared_ptr<const Translations> texts = m_deps.translations();
        m_deps.trayService->update(data, *texts);
        m_deps.trayService->updateTitle(trayTitleFor(m_deps.displayMode->state(), data, *texts));
    } catch (...) {
        AppLogger::warning(kTrayControllerTag, QStringLiteral("Failed to refresh tray menu"),
                           ErrorInfo::fromCurrentException());
    }
}

void TrayController::disposeTray() {
    if (m_initialized)
        m_deps.trayService->dispose();
}

void TrayController::toggleTracking() {
    fireAndForget(m_deps.tracking.toggleTracking, kTrayControllerTag,
                  QStringLiteral("Failed to toggle tracking"));
}

void TrayController::completeCurrentTask() {
    TrayMenuData data;
    data.tasks = m_todayTasks;
    data.now = m_deps.clock->now().toLocal();
    if (auto task = data.currentTask())
        completeTask(std::move(*task));
}

void TrayController::completeTaskById(const QString& id) {
    for (const Task& task : m_todayTasks) {
        if (task.id == id) {
            completeTask(task);
            return;
        }
    }
    AppLogger::warning(kTrayControllerTag, QStringLiteral("Tray asked to complete unknown task ") + id);
}

void TrayController::completeTask(Task task) {
    fireAndForget(completeAndRefresh(m_deps.tasks, m_deps.triggerRefresh, std::move(task)),
                  kTrayControllerTag);
}

void TrayController::openWindowAt(AppSection section) {
    openWindow();
    m_deps.pendingNavigation->setState(section);
}

void TrayController::openWindow() {
    fireAndForget(showWindow(m_deps.windowControl), kTrayControllerTag);
}

void TrayController::quit() {
    fireAndForget(quitSequence(m_deps.tracking.stopTracking, m_deps.trayService, m_deps.windowControl),
                  kTrayControllerTag, QStringLiteral("Quit failed"));
}
