#include "widgets/focus_spot.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

namespace {

// The Tab stops under `widget`, itself first, in the keyboard's order.
QList<QWidget*> stopsUnder(QWidget* widget) {
    QList<QWidget*> stops;
    QWidget* w = widget;
    do {
        if ((w == widget || widget->isAncestorOf(w)) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            stops << w;
        w = w->nextInFocusChain();
    } while (w && w != widget);
    return stops;
}

} // namespace

FocusSpot FocusSpot::of(QWidget* area) {
    FocusSpot spot;
    QWidget* focus = QApplication::focusWidget();
    // While a dialog over the window has the keyboard, the focus the window gets back once it closes.
    if (area && (!focus || focus->window() != area->window()))
        focus = area->window()->focusWidget();
    if (!focus || !area || !area->isAncestorOf(focus))
        return spot;
    for (QWidget* w = focus; w && w != area; w = w->parentWidget())
        if (!w->objectName().isEmpty()) {
            if (spot.names.isEmpty())
                spot.stop = int(stopsUnder(w).indexOf(focus));
            spot.names << w->objectName();
        }
    return spot;
}

bool focusFirstStop(QWidget* area) {
    if (QWidget* chosen = area->focusWidget(); chosen && chosen != area && chosen->isVisible()) {
        chosen->setFocus(Qt::OtherFocusReason);
        return true;
    }
    for (QWidget* stop : stopsUnder(area))
        if (stop != area && stop->isVisible()) {
            QWidget* chosen = chosenBeside(stop);
            (chosen ? chosen : stop)->setFocus(Qt::OtherFocusReason);
            return true;
        }
    return false;
}

QWidget* chosenBeside(QWidget* item) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    if (!face || !face->state().selectable || face->state().selected || !item->parentWidget())
        return nullptr;
    for (QWidget* sibling : item->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (QAccessibleInterface* other = QAccessible::queryAccessibleInterface(sibling);
            other && other->state().selected && sibling->isVisible() && (sibling->focusPolicy() & Qt::TabFocus))
            return sibling;
    return nullptr;
}

bool FocusSpot::restore(QWidget* area) const {
    for (int i = 0; i < names.size(); ++i) {
        // The new one: the old widgets may wait, hidden, for their deletion.
        QWidget* named = nullptr;
        for (QWidget* candidate : area->findChildren<QWidget*>(names[i]))
            if (candidate->isVisible())
                named = candidate;
        if (!named)
            continue;
        const QList<QWidget*> stops = stopsUnder(named);
        if (stops.isEmpty())
            continue;
        // The same stop within the nearest one; the first stop of a farther one.
        QWidget* target = i == 0 && stop >= 0 && stop < stops.size() ? stops[stop] : stops.first();
        target->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}
