/*
 * Turns a dialog's ending, by finishing or by destruction, into one awaitable result.
 */
#include "ui/dialog_result.h"

#include "platform/cloud/async_result.h"

QCoro::Task<int> openDialog(QDialog* dialog) {
    AsyncResult<int> result;
    QObject::connect(dialog, &QDialog::finished, dialog, [result, dialog](int code) mutable {
        result.setValue(code);
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed,
                     [result]() mutable { result.setValue(int(QDialog::Rejected)); });
    // Opened last, so both connections already stand whenever the dialog ends.
    dialog->open();
    co_return co_await result;
}
