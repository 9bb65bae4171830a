#include "services/tray/tray_menu_data.h"

#include <algorithm>

std::vector<Task> TrayMenuData::openTasks() const {
    std::vector<Task> open;
    for (const Task& task : tasks)
        if (task.id && task.statusEnum() != TaskStatus::completed)
            open.push_back(task);
    std::stable_sort(open.begin(), open.end(), [this](const Task& a, const Task& b) {
        return a.scheduledStart.value_or(now) < b.scheduledStart.value_or(now);
    });
    return open;
}

std::optional<Task> TrayMenuData::currentTask() const {
    for (Task& task : openTasks())
        if (task.scheduledStart && task.scheduledEnd && *task.scheduledStart <= now &&
            now < *task.scheduledEnd)
            return std::move(task);
    return std::nullopt;
}

std::optional<Task> TrayMenuData::nextTask() const {
    for (Task& task : openTasks())
        if (task.scheduledStart && *task.scheduledStart > now)
            return std::move(task);
    return std::nullopt;
}
