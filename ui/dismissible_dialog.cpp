/*
 * Blocks the parent's window by an event filter on the whole application, installed only while the
 * dialog is shown. setVisible picks the window to block and adds or removes the filter;
 * eventFilter then sees the application's events and asks isBlocked whether each input event is
 * meant for that window. A press there is swallowed and queues a single reject.
 */
#include "ui/dismissible_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

DismissibleDialog::DismissibleDialog(QWidget* parent) : QDialog(parent) {}

DismissibleDialog::~DismissibleDialog() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void DismissibleDialog::setVisible(bool visible) {
    if (visible) {
        // open() asks for window modality; the blocking is done here instead, so that a click on the
        // blocked window reaches this dialog.
        setWindowModality(Qt::NonModal);
        m_blocked = parentWidget() ? parentWidget()->window() : nullptr;
        // A dialog shown again can be dismissed again.
        m_rejectQueued = false;
        QCoreApplication::instance()->installEventFilter(this);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    QDialog::setVisible(visible);
}

bool DismissibleDialog::isBlocked(QObject* target) const {
    if (!m_blocked)
        return false;
    // window() stops at the nearest window, so the dialog's own controls give the dialog and stay
    // usable, although the dialog is a child of the blocked window.
    if (auto* widget = qobject_cast<QWidget*>(target))
        return widget->window() == m_blocked;
    if (auto* window = qobject_cast<QWindow*>(target))
        return window == m_blocked->windowHandle();
    return false;
}

bool DismissibleDialog::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        if (!isBlocked(watched))
            return false;
        // Further presses before the queued reject runs, such as a double click's second, are
        // swallowed without queueing another.
        if (!m_rejectQueued) {
            m_rejectQueued = true;
            // After the event: rejecting may delete this dialog.
            QTimer::singleShot(0, this, [this] { reject(); });
        }
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return isBlocked(watched);
    default:
        return false;
    }
}
