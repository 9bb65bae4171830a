#pragma once

#include "models/category.h"
#include "models/date_time.h"
#include "models/task_status.h"

#include <QString>

#include <memory>
#include <optional>

// A planned or backlog task; possibly a scheduled copy of a backlog task, possibly
// linked to an item of an outside service.
struct Task {
    struct Params {
        std::optional<QString> id{};
        std::optional<QString> userId{};
        QString title{};
        std::optional<QString> notes{};
        QString status{}; // the name of a TaskStatus value
        std::optional<DateTime> scheduledStart{};
        std::optional<DateTime> scheduledEnd{};
        std::optional<qint64> estimatedDurationMinutes{};
        std::shared_ptr<const Category> category{};
        std::optional<qint64> categoryId{}; // absent: the category's id
        std::shared_ptr<const Task> sourceTask{};
        std::optional<QString> sourceTaskId{}; // absent: the source task's id
        std::optional<DateTime> completedAt{};
        std::optional<QString> externalProvider{}; // the outside service's id, such as "asana"
        std::optional<QString> externalEventId{};
        std::optional<QString> externalAccountId{};
        std::optional<DateTime> externalSyncedAt{};
        std::optional<DateTime> createdAt{};
        std::optional<DateTime> updatedAt{};
    };
    explicit Task(Params p);

    // The status named by `status`; a text that names none reads as backlog.
    TaskStatus statusEnum() const;

    std::optional<qint64> primaryKey{}; // key of the local row; never sent to the cloud
    std::optional<QString> id{};
    std::optional<QString> userId{};
    QString title{};
    std::optional<QString> notes{};
    QString status{};
    std::optional<DateTime> scheduledStart{};
    std::optional<DateTime> scheduledEnd{};
    std::optional<qint64> estimatedDurationMinutes{};
    std::shared_ptr<const Category> category{};
    std::optional<qint64> categoryId{};
    std::shared_ptr<const Task> sourceTask{};
    std::optional<QString> sourceTaskId{};
    std::optional<DateTime> completedAt{};
    std::optional<QString> externalProvider{};
    std::optional<QString> externalEventId{};
    std::optional<QString> externalAccountId{};
    std::optional<DateTime> externalSyncedAt{};
    std::optional<DateTime> createdAt{};
    std::optional<DateTime> updatedAt{};
};
