#include "ui/crash_trace.h"

#include "platform/log/fatal_trace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// The widget by its class and the object name of it or its nearest named parent.
QString nameOf(QObject* target) {
    QString name = QString::fromLatin1(target->metaObject()->className());
    for (QObject* named = target; named; named = named->parent())
        if (!named->objectName().isEmpty())
            return name + QLatin1Char(' ') + named->objectName();
    return name;
}

// A key by its name; a character typed (which may be part of a password) only as "a character key".
QString keyName(const QKeyEvent& key) {
    const Qt::KeyboardModifiers chord = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!key.text().isEmpty() && key.text().at(0).isPrint() && key.key() != Qt::Key_Space && !chord)
        return QStringLiteral("a character key");
    return QKeySequence(key.keyCombination()).toString(QKeySequence::PortableText);
}

} // namespace

void CrashTrace::install(const QString& logPath) {
    FatalTrace::install(logPath);
    static QPointer<CrashTrace> watcher;
    if (!watcher && qApp)
        watcher = new CrashTrace(qApp);
}

CrashTrace::CrashTrace(QObject* parent) : QObject(parent) {
    if (qApp)
        qApp->installEventFilter(this);
}

QString CrashTrace::actionOf(QObject* target, const QEvent& event) {
    if (event.type() == QEvent::KeyPress)
        return keyName(static_cast<const QKeyEvent&>(event)) + QStringLiteral(" on ") + nameOf(target);
    return QStringLiteral("click on ") + nameOf(target);
}

bool CrashTrace::eventFilter(QObject* watched, QEvent* event) {
    // A key press or click reaches the filter once for every widget it is offered to: the one it was meant
    // for first, then its parents while none takes it. Only that first widget is noted (a window's own
    // handle sees the input as well, and is no widget).
    const QEvent::Type type = event->type();
    QObject* target = nullptr;
    if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && watched->isWidgetType() &&
        event->spontaneous())
        target = watched;
    // While a screen reader listens, the accessibility bridge holds each key press the window is given,
    // asks the reader about it and then posts a copy to the window again: that copy is not spontaneous,
    // and neither is its way on to the focused widget. It is noted once, at the window, for the widget
    // that has the focus there (the app itself never posts a key to a window).
    if (type == QEvent::KeyPress && !event->spontaneous() && watched->isWindowType()) {
        QObject* focus = static_cast<QWindow*>(watched)->focusObject();
        target = focus && focus->isWidgetType() ? focus : watched;
    }
    if (target) {
        const quint64 time = static_cast<const QInputEvent*>(event)->timestamp();
        if (event != m_lastEvent || time != m_lastTime)
            FatalTrace::noteAction(actionOf(target, *event));
        m_lastEvent = event;
        m_lastTime = time;
    }
    return QObject::eventFilter(watched, event);
}
