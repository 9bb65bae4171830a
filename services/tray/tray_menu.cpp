#include "services/tray/tray_menu.h"

#include "i18n/translations.h"
#include "services/tray/tray_menu_keys.h"

#include <cmath>

namespace {

// Tasks beyond these are left out, so the menu stays short.
constexpr int kMaxListedTasks = 5;

TrayMenuItem item(QString label, std::optional<QString> key, bool disabled = false) {
    return TrayMenuItem{TrayMenuItem::Kind::normal, std::move(key), std::move(label), disabled, {}};
}

TrayMenuItem taskSubmenu(const Task& task, const Translations& t) {
    return TrayMenuItem{TrayMenuItem::Kind::submenu,
                        std::nullopt,
                        task.title,
                        false,
                        {item(t.tray.mark_completed(), TrayMenuKeys::completeTask(*task.id))}};
}

} // namespace

std::vector<TrayMenuItem> buildTrayMenu(const TrayMenuData& data, const Translations& t) {
    const auto& tray = t.tray;
    std::vector<TrayMenuItem> menu;
    menu.push_back(
        item(data.isTracking ? tray.tracking_active() : tray.tracking_paused(), std::nullopt, true));
    menu.push_back(TrayMenuItem::separator());
    menu.push_back(item(tray.tracking_controls(), std::nullopt, true));
    menu.push_back(
        item(data.isTracking ? tray.pause_tracking() : tray.resume_tracking(), TrayMenuKeys::toggleTracking));
    menu.push_back(item(tray.complete_current_task(), TrayMenuKeys::completeCurrentTask,
                        !data.currentTask().has_value()));
    menu.push_back(TrayMenuItem::separator());
    menu.push_back(item(tray.todays_tasks(), std::nullopt, true));
    const std::vector<Task> open = data.openTasks();
    for (int i = 0; i < static_cast<int>(open.size()) && i < kMaxListedTasks; ++i)
        menu.push_back(taskSubmenu(open[i], t));
    if (open.empty())
        menu.push_back(item(tray.no_tasks_today(), std::nullopt, true));
    menu.push_back(TrayMenuItem::separator());
    menu.push_back(item(tray.create_task(), TrayMenuKeys::createTask));
    menu.push_back(item(tray.settings(), TrayMenuKeys::settings));
    menu.push_back(item(tray.open_app(), TrayMenuKeys::openApp));
    menu.push_back(TrayMenuItem::separator());
    menu.push_back(item(tray.quit(), TrayMenuKeys::quit));
    return menu;
}

QString trayTitleFor(MenuBarDisplayMode mode, const TrayMenuData& data, const Translations& t) {
    switch (mode) {
    case MenuBarDisplayMode::currentTask: {
        const auto task = data.currentTask();
        return task ? task->title : t.tray.title_no_current_task();
    }
    case MenuBarDisplayMode::dailyHours:
        return formatHoursAndMinutes(data.trackedSeconds);
    case MenuBarDisplayMode::focusPercent:
        // Halves round away from zero.
        return t.tray.title_focus_percent(QString::number(std::lround(data.focusPercent)));
    case MenuBarDisplayMode::nextTask: {
        const auto task = data.nextTask();
        return task ? task->title : t.tray.title_no_next_task();
    }
    }
    return {};
}

QString formatHoursAndMinutes(qint64 seconds) {
    const qint64 totalMinutes = seconds / 60;
    const qint64 hours = totalMinutes / 60;
    const qint64 minutes = totalMinutes % 60;
    if (hours == 0)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
}
