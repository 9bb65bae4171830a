#pragma once

#include <QString>

#include <optional>

// The keys the tray menu's clickable entries carry; the tray service dispatches clicks on them.
class TrayMenuKeys {
  public:
    static inline const QString toggleTracking = QStringLiteral("tray_toggle_tracking");
    static inline const QString completeCurrentTask = QStringLiteral("tray_complete_current_task");
    static inline const QString completeTaskPrefix = QStringLiteral("tray_complete_task:");
    static inline const QString createTask = QStringLiteral("tray_create_task");
    static inline const QString settings = QStringLiteral("tray_settings");
    static inline const QString openApp = QStringLiteral("tray_open_app");
    static inline const QString quit = QStringLiteral("tray_quit");

    // The key of the "Mark as completed" entry of one task.
    static QString completeTask(const QString& taskId) { return completeTaskPrefix + taskId; }
    // The task id after the prefix (the bare prefix gives the empty id); none for any other key.
    static std::optional<QString> taskIdFromKey(const QString& key);
};
