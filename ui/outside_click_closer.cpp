/*
 * Listens to raw X11 events and rejects the dialog when a mouse button goes down in its parent's
 * window. install ties one filter to one dialog; each event then passes checks of its kind, button
 * and target window before a reject is queued.
 */
#include "ui/outside_click_closer.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMetaObject>

#include <xcb/xcb.h>

OutsideClickCloser::OutsideClickCloser(QDialog* dialog) : m_dialog(dialog) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

OutsideClickCloser::~OutsideClickCloser() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool OutsideClickCloser::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !m_dialog || !m_dialog->isVisible())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client: 0x84 and 0x04 both count as a button
    // press.
    if ((event->response_type & ~0x80) != XCB_BUTTON_PRESS)
        return false;
    const auto* press = static_cast<const xcb_button_press_event_t*>(message);
    // Buttons 4 to 7 are the wheel's notches, not clicks.
    if (press->detail < 1 || press->detail > 3)
        return false;
    const QWidget* blocked = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
    if (!blocked || WId(press->event) != blocked->effectiveWinId())
        return false;
    // After the event has been handled: rejecting may delete the dialog and this filter.
    QMetaObject::invokeMethod(m_dialog.data(), &QDialog::reject, Qt::QueuedConnection);
    // Never claims the event, so Qt still handles the press as usual.
    return false;
}

void OutsideClickCloser::install(QDialog* dialog) {
    auto* closer = new OutsideClickCloser(dialog);
    // The closer is no QObject and can have no parent to delete it, so the dialog's end does.
    QObject::connect(dialog, &QObject::destroyed, [closer] { delete closer; });
}
