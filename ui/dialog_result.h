#pragma once

#include <QCoroTask>
#include <QDialog>

// Opens `dialog` window-modally with open() (never exec(): the event loop runs on) and completes with
// its result once it is finished, or with QDialog::Rejected when it is destroyed unfinished (its
// screen went). The dialog deletes itself afterwards.
QCoro::Task<int> openDialog(QDialog* dialog);
