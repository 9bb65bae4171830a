#pragma once

#include "fakes/await_task.h"
#include "services/backup/backup_destination.h"

#include <gtest/gtest.h>

// Runs the task to its end and returns the BackupException it failed with; a task that ends
// otherwise fails the test.
template <typename T> BackupException backupFailureOf(QCoro::Task<T> task) {
    try {
        awaitTask(std::move(task));
    } catch (const BackupException& e) {
        return e;
    }
    ADD_FAILURE() << "no BackupException";
    return BackupException(BackupErrorType::api, QString());
}
