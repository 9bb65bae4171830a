/*
 * Opens a warning box without blocking the event loop and suspends the coroutine until the box is
 * finished or destroyed.
 */
#include "views/unsaved_time_message.h"

#include "platform/cloud/async_result.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

QCoro::Task<void> showUnsavedTimeMessage(QWidget* window, QString text) {
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Quarn"), text, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("unsavedAtQuit"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    AsyncResult<void> read;
    QObject::connect(box, &QDialog::finished, box, [read]() mutable { read.setValue(); });
    // Also fires after an ordinary close, as the box deletes itself, so the check keeps the result
    // from being set twice.
    QObject::connect(box, &QObject::destroyed, qApp, [read]() mutable {
        if (!read.isDone())
            read.setValue();
    });
    box->open();
    co_await read;
}
