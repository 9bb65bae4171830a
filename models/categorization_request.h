#pragma once

#include "models/date_time.h"

#include <QString>

#include <optional>

// A window for which no rule exists, handed to the cloud backend so that it can
// add one. Belongs to no user.
struct CategorizationRequest {
    std::optional<qint64> primaryKey{}; // key of the local row; never sent to the cloud
    std::optional<QString> id{};
    std::optional<QString> appName{};
    std::optional<QString> urlDomain{};
    std::optional<QString> windowTitle{};
    std::optional<DateTime> createdAt{};
};
