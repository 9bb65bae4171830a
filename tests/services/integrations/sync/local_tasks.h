#pragma once

#include "fakes/await_task.h"
#include "services/repository/app_repository.h"

#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

// The tasks of a local repository in a temporary folder, as a calendar sync's tests read and seed them.
struct LocalTasks {
    QTemporaryDir folder;
    std::shared_ptr<AppRepository> repository = std::make_shared<AppRepository>(folder.path());

    Task stored(Task task) { return awaitTask(repository->upsert(std::move(task))); }
    std::vector<Task> all() { return awaitTask(repository->get<Task>(ReadPolicy::localOnly)); }
    Task byId(const QString& id) {
        for (const Task& task : all())
            if (task.id == id)
                return task;
        throw std::runtime_error("no such task");
    }
    // Scheduled on 2 March 2026 from 10:00 to 11:00 local time, linked to nothing.
    static Task planned(const char* id, const char* title) {
        return Task({.id = QString::fromLatin1(id),
                     .title = QString::fromLatin1(title),
                     .status = QStringLiteral("scheduled"),
                     .scheduledStart = DateTime::local(2026, 3, 2, 10),
                     .scheduledEnd = DateTime::local(2026, 3, 2, 11)});
    }
    // Back in the backlog without times, as the task service hands it on.
    static Task toBacklog(Task task) {
        task.status = QStringLiteral("backlog");
        task.scheduledStart.reset();
        task.scheduledEnd.reset();
        return task;
    }
};
