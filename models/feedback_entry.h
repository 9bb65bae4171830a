#pragma once

#include "models/date_time.h"

#include <QString>

#include <optional>

// One piece of user feedback.
struct FeedbackEntry {
    std::optional<qint64> primaryKey{}; // key of the local row; never sent to the cloud
    std::optional<QString> id{};
    std::optional<QString> userId{};
    QString category{}; // the name of the feedback category
    QString message{};
    std::optional<QString> appVersion{};
    std::optional<QString> platform{};
    std::optional<QString> environment{};
    std::optional<DateTime> createdAt{};
};
