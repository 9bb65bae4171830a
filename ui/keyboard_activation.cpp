#include "ui/keyboard_activation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

KeyboardActivation::KeyboardActivation(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

void KeyboardActivation::install() {
    static auto* filter = new KeyboardActivation(qApp);
    Q_UNUSED(filter);
}

bool KeyboardActivation::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Only the focused button itself: the same event reaches its ancestors when nobody takes it.
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled())
        return false;
    // The button's own Space: its press, its release, its checked state and its menu alike.
    QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(button, &space);
    return true;
}
