#pragma once

#include "controllers/records_problem_controller.h"

#include <QCoroTask>

class QWidget;

// Shows what is wrong with the records database, filling `slot`, and returns once the user has moved
// it out of the way (a fresh start or a staged restore) or asked to try again; the screen then goes.
QCoro::Task<void> showRecordsProblem(QWidget* slot, RecordsDatabaseUnusable problem,
                                     RecordsProblemController::Actions actions);
