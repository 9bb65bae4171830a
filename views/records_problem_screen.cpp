/*
 * Puts the problem view into the slot, starts loading the backups, then suspends until the
 * controller reports that the problem is resolved.
 */
#include "views/records_problem_screen.h"

#include "platform/async/fire_and_forget.h"
#include "platform/cloud/async_result.h"
#include "views/records_problem_view.h"

#include <QLayout>
#include <QPointer>
#include <QWidget>

QCoro::Task<void> showRecordsProblem(QWidget* slot, RecordsDatabaseUnusable problem,
                                     RecordsProblemController::Actions actions) {
    auto* controller = new RecordsProblemController(std::move(problem), std::move(actions));
    QPointer<RecordsProblemView> view = new RecordsProblemView(controller, slot);
    controller->setParent(view);
    slot->layout()->addWidget(view);
    AsyncResult<void> resolved;
    QObject::connect(controller, &RecordsProblemController::resolved, view,
                     [resolved]() mutable { resolved.setValue(); });
    fireAndForget(controller->loadBackups(), QStringLiteral("Main"));
    co_await resolved;
    // The slot may be destroyed during the wait, which clears this pointer. Deletion is deferred
    // because the controller, a child of the view, may still be emitting.
    if (view)
        view->deleteLater();
}
