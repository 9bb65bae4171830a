#pragma once

#include "controllers/records_problem_controller.h"
#include "services/repository/records_database_problem.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class PreferencesStore;

// Opening the records while they cannot be used: the user is asked what to do on the records-problem
// screen, and the records are opened again once the file is out of the way or the user asks to try
// again.
namespace RecordsRecovery {

using Open = std::function<QCoro::Task<void>()>;
// Shows the problem and returns once the user has resolved it (quitting ends the run meanwhile).
using Ask = std::function<QCoro::Task<void>(RecordsDatabaseUnusable problem)>;

// Opens the records with `open`; while they cannot be used, asks and opens again. Any other failure
// ends the opening.
QCoro::Task<void> openRecords(Open open, Ask ask);

// The screen's actions over the run's preferences store. The backups the user connected are read
// before the provider graph of the window exists: a small graph of their own over that store.
RecordsProblemController::Actions actions(std::shared_ptr<PreferencesStore> preferences);

} // namespace RecordsRecovery
