#include "widgets/roving_focus.h"

#include "widgets/accessible_control.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

RovingFocus::RovingFocus(QWidget* group, const QList<QWidget*>& items) : QObject(group) {
    AccessibleRoles::setRovingGroup(group);
    for (QWidget* item : items) {
        m_items << item;
        item->installEventFilter(this);
    }
}

RovingFocus* RovingFocus::attach(QWidget* group, const QList<QWidget*>& items, QWidget* stop) {
    auto* roving = new RovingFocus(group, items);
    roving->setStop(stop && items.contains(stop) ? stop : items.value(0));
    return roving;
}

void RovingFocus::setStop(QWidget* stop) {
    for (const QPointer<QWidget>& item : std::as_const(m_items))
        if (item)
            // The others still take the focus from a click or an arrow, only Tab passes them by.
            item->setFocusPolicy(item == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool RovingFocus::eventFilter(QObject* watched, QEvent* event) {
    auto* item = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::FocusIn) {
        setStop(item);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    QList<QWidget*> shown;
    for (const QPointer<QWidget>& w : std::as_const(m_items))
        if (w && w->isVisible() && w->isEnabled())
            shown << w;
    const int at = int(shown.indexOf(item));
    if (at < 0)
        return false;
    int to = at;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        to = std::max(0, at - 1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        to = std::min(int(shown.size()) - 1, at + 1);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = int(shown.size()) - 1;
        break;
    default:
        return false;
    }
    if (to != at)
        shown[to]->setFocus(Qt::TabFocusReason);
    return true;
}
