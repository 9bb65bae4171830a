/*
 * Tells a message through one label per window, made at the first announcement and found again by
 * its object name. A refusal goes to a toast when the window has an overlay with a controller and
 * otherwise falls back to that label. A null widget or an empty text does nothing.
 */
#include "widgets/announcement.h"

#include "services/toast/toast_controller.h"
#include "widgets/accessible_control.h"
#include "widgets/toast_overlay.h"

#include <QLabel>

void announce(QWidget* within, const QString& text) {
    if (!within || text.isEmpty())
        return;
    QWidget* window = within->window();
    static const QString kName = QStringLiteral("announcement");
    auto* line = window->findChild<QLabel*>(kName, Qt::FindDirectChildrenOnly);
    if (!line) {
        line = new QLabel(window);
        line->setObjectName(kName);
        AccessibleRoles::setRole(line, QAccessible::AlertMessage);
        // One transparent pixel in the corner: on screen for assistive technology, nothing for the eye or the
        // pointer.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->setStyleSheet(QStringLiteral("QLabel { color: transparent; background: transparent; }"));
        line->setGeometry(0, 0, 1, 1);
    }
    // Hiding first makes show a real change even when the line is still visible from the last
    // message.
    line->hide();
    line->setText(text);
    line->show();
    line->lower();
    AccessibleRoles::raiseAlert(line);
}

void announceRefusal(QWidget* within, const QString& text) {
    if (!within || text.isEmpty())
        return;
    for (ToastOverlay* overlay : within->window()->findChildren<ToastOverlay*>())
        if (ToastController* toasts = overlay->controller()) {
            toasts->present(ToastRequest{.message = text, .variant = AppToastVariant::info});
            // Stops at the first overlay with a controller, so the refusal is told once.
            return;
        }
    announce(within, text);
}
