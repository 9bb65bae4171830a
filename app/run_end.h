#pragma once

#include <QCoroTask>
#include <QPointer>

class QWidget;
class RootView;

// The end of the run, whichever way it comes: tracking stops and the open session is stored first, then the
// cloud's answers heard so far are kept, tracked time the disk still refuses is told, and what telemetry
// holds is sent.
namespace RunEnd {

// The window's close (or the tray's quit): the work done before the window goes. `slot` is the window's
// view slot, over which a message is shown.
QCoro::Task<void> stopOnClose(QPointer<RootView> root, QPointer<QWidget> slot);
// The end asked for from outside the window (SIGTERM, the desktop session ending) takes the road of the
// window's close button; nobody is there to read a message then. Without a window the event loop ends.
void closeFromOutside(QWidget* slot);
// Whatever else ended the event loop: the open session is stored before the process goes (waiting a few
// seconds at most; the store then closes it at its last stored length at the next start).
void stopBeforeExit(QPointer<RootView> root);

} // namespace RunEnd
