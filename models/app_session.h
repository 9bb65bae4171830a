#pragma once

#include "models/category.h"
#include "models/date_time.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// One span of use of one application window; open while `endTime` is absent.
struct AppSession {
    struct Params {
        std::optional<QString> id{};
        std::optional<QString> userId{};
        QString appName{};
        std::optional<QString> windowTitle{};
        std::shared_ptr<const Category> category{};
        std::optional<qint64> categoryId{}; // absent: the category's id
        DateTime startTime{};
        std::optional<DateTime> endTime{};
        std::optional<qint64> durationSeconds{};
    };
    explicit AppSession(Params p);

    // When the session ends: its end time, else its start plus its seconds (absent counting 0).
    DateTime effectiveEnd() const;

    std::optional<qint64> primaryKey{}; // key of the local row; never sent to the cloud
    std::optional<QString> id{};
    std::optional<QString> userId{};
    QString appName{};
    std::optional<QString> windowTitle{};
    std::shared_ptr<const Category> category{};
    std::optional<qint64> categoryId{};
    DateTime startTime{};
    std::optional<DateTime> endTime{};
    std::optional<qint64> durationSeconds{};
};

// A session's local days are counted up to this many; a longer one is not a real session.
inline constexpr int kMaxDaysOfASession = 62;
// The local days (midnights) a span from `start` to `end` touches, earliest first, at most
// kMaxDaysOfASession of them.
std::vector<DateTime> localDaysOf(const DateTime& start, const DateTime& end);
