#pragma once

#include "models/date_time.h"

#include <QString>

#include <optional>

// One day's summary. Computed by the cloud backend; kept locally as a copy.
struct DailySummary {
    std::optional<qint64> primaryKey{}; // key of the local row; never sent to the cloud
    std::optional<QString> id{};
    std::optional<QString> userId{};
    DateTime date{};
    double efficiencyScore = 0;
    qint64 focusSeconds = 0;
    qint64 switchCount = 0;
    qint64 meetingSeconds = 0;
};
