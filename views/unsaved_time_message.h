#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// The message at quit that names tracked time the disk still refuses and where it is kept. Returns
// once it was read, or once the window under it went (the host closes it after its grace time).
QCoro::Task<void> showUnsavedTimeMessage(QWidget* window, QString text);
