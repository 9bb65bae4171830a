#pragma once

// What the host hands the application code when it loads it: the messenger for
// method channels, the widget slot of the main window that the application's
// root view fills, and the command line without the program name.

#include <QStringList>

class BinaryMessenger;
class QWidget;

struct EngineHandle {
    int version = 1;
    BinaryMessenger* messenger = nullptr;
    QWidget* viewSlot = nullptr;
    QStringList arguments;
};

// The application code's entry; returns 0 when it started.
using AppEntryFunction = int (*)(EngineHandle* engine);

#define QUARN_APP_ENTRY_SYMBOL "quarn_app_main"
