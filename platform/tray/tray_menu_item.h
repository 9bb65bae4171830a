#pragma once

#include <QString>

#include <optional>
#include <vector>

// One entry of the tray's context menu, as the tray backend shows it. Clicks are told apart by `key`;
// entries without a key (status line, headings, separators, submenus) do nothing when clicked.
struct TrayMenuItem {
    enum class Kind { normal, separator, submenu };

    Kind kind = Kind::normal;
    std::optional<QString> key{};
    QString label{};
    bool disabled = false;
    std::vector<TrayMenuItem> items{}; // a submenu's entries

    static TrayMenuItem separator() {
        return TrayMenuItem{Kind::separator, std::nullopt, QString(), false, {}};
    }

    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};
