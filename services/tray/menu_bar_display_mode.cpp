#include "services/tray/menu_bar_display_mode.h"

QString MenuBarDisplayMode::name() const {
    switch (m_value) {
    case currentTask:
        return QStringLiteral("currentTask");
    case dailyHours:
        return QStringLiteral("dailyHours");
    case focusPercent:
        return QStringLiteral("focusPercent");
    case nextTask:
        return QStringLiteral("nextTask");
    }
    return {};
}

std::optional<MenuBarDisplayMode> MenuBarDisplayMode::fromName(const QString& name) {
    for (const Value value : values())
        if (MenuBarDisplayMode(value).name() == name)
            return MenuBarDisplayMode(value);
    return std::nullopt;
}
