#pragma once

#include "models/task.h"
#include "platform/async/clock.h"
#include "providers/app_section.h"

#include <QCoroTask>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class MenuBarDisplayModeNotifier;
class PendingNavigationNotifier;
class Translations;
class TrayService;
class TrayTaskOperations;
class WindowControlService;

// Today's figures the tray menu shows: seconds tracked and the focus score (0 to 100).
struct TrayTodayFigures {
    qint64 trackedSeconds = 0;
    double focusPercent = 0;
};

// The logic behind the tray menu: fetches what the menu shows, rebuilds it on request, and carries out
// its actions. Held by shared_ptr: its background work stops when the last owner lets it go.
class TrayController : public std::enable_shared_from_this<TrayController> {
  public:
    using AsyncAction = std::function<QCoro::Task<void>()>;

    // The tracking switch.
    struct Tracking {
        std::function<bool()> isTracking;
        AsyncAction toggleTracking;
        // Switches tracking off; the open session is ended and stored before it completes.
        AsyncAction stopTracking;
    };

    struct Dependencies {
        std::shared_ptr<TrayService> trayService;
        std::shared_ptr<WindowControlService> windowControl;
        std::shared_ptr<TrayTaskOperations> tasks;
        Tracking tracking;
        // Seconds tracked and focus score of today, the day being [dayStart, dayEnd).
        std::function<QCoro::Task<TrayTodayFigures>(DateTime dayStart, DateTime dayEnd)> loadTodayFigures;
        // Adds one to the refresh counter.
        std::function<void()> triggerRefresh;
        std::shared_ptr<MenuBarDisplayModeNotifier> displayMode;
        std::shared_ptr<PendingNavigationNotifier> pendingNavigation;
        std::shared_ptr<Clock> clock;
        // The current texts; the app's current locale when unset.
        std::function<std::shared_ptr<const Translations>()> translations;
    };

    static std::shared_ptr<TrayController> create(Dependencies dependencies);

    // Initialises in the background where the desktop has a tray; elsewhere the program runs without one.
    void start();
    // Once per controller: wires the tray's actions, shows the icon and fills the menu.
    QCoro::Task<void> init();
    // Never fails: a failure is logged and the tray keeps its last menu. Nothing before `init`.
    QCoro::Task<void> refreshMenu();
    // Removes the icon, once initialised.
    void disposeTray();

    // Today's tasks as the last refresh fetched them; the complete actions look tasks up here.
    const std::vector<Task>& todayTasks() const { return m_todayTasks; }

  private:
    explicit TrayController(Dependencies dependencies);

    void toggleTracking();
    // The task that is current at the moment of the click, not the one the menu showed.
    void completeCurrentTask();
    void completeTaskById(const QString& id);
    void completeTask(Task task);
    void openWindowAt(AppSection section);
    void openWindow();
    // Tracking stopped and its session stored, then the icon removed, then the host asked to quit.
    void quit();

    Dependencies m_deps;
    std::vector<Task> m_todayTasks;
    bool m_initialized = false;
};
