#pragma once

#include "models/category.h"
#include "models/date_time.h"

#include <QString>

#include <memory>
#include <optional>

// The seconds spent in one application (and, for browsers, one URL domain) under
// one category during one 15-minute block (`hour` is the block's start).
struct HourlyAppAggregate {
    struct Params {
        std::optional<QString> id{};
        std::optional<QString> userId{};
        QString appName{};
        std::optional<QString> urlDomain{};
        std::shared_ptr<const Category> category{};
        std::optional<qint64> categoryId{}; // absent: the category's id
        DateTime hour{};
        qint64 durationSeconds = 0;
    };
    explicit HourlyAppAggregate(Params p);

    std::optional<qint64> primaryKey{}; // key of the local row; never sent to the cloud
    std::optional<QString> id{};
    std::optional<QString> userId{};
    QString appName{};
    std::optional<QString> urlDomain{};
    std::shared_ptr<const Category> category{};
    std::optional<qint64> categoryId{};
    DateTime hour{};
    qint64 durationSeconds{};
};
