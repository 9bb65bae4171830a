#include "services/tray/tray_menu_keys.h"

std::optional<QString> TrayMenuKeys::taskIdFromKey(const QString& key) {
    if (!key.startsWith(completeTaskPrefix))
        return std::nullopt;
    return key.mid(completeTaskPrefix.size());
}
