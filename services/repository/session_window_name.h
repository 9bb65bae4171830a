#pragma once

#include <QString>

#include <optional>

// The application and window title of a stored session, without the rest of the record.
struct SessionWindowName {
    QString appName;
    std::optional<QString> windowTitle;
};
