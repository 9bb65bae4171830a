#include "ui/unshown_names_quiet.h"

#include <QSet>
#include <QWidget>

namespace {

UnshownNamesQuiet* g_installed = nullptr;
QAccessible::UpdateHandler g_next = nullptr;
// The widgets told as shown at least once; a destroyed one leaves.
QSet<const QObject*> g_shown;

bool isUnshownWidget(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && !widget->isVisible() && !g_shown.contains(object);
}

} // namespace

UnshownNamesQuiet::UnshownNamesQuiet() {
    if (g_installed)
        return; // one is enough
    g_installed = this;
    m_previous = QAccessible::installUpdateHandler(&UnshownNamesQuiet::handle);
    g_next = m_previous;
}

UnshownNamesQuiet::~UnshownNamesQuiet() {
    if (g_installed != this)
        return;
    // Put back what was there, unless another handler has taken this one's place since.
    if (QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(m_previous);
        current != &UnshownNamesQuiet::handle)
        QAccessible::installUpdateHandler(current);
    g_installed = nullptr;
    g_next = nullptr;
    g_shown.clear();
}

void UnshownNamesQuiet::handle(QAccessibleEvent* event) {
    QObject* object = event->object();
    switch (event->type()) {
    case QAccessible::ObjectShow:
        g_shown.insert(object);
        break;
    case QAccessible::ObjectDestroyed:
        g_shown.remove(object);
        break;
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
        // An item a widget paints is told of by its own interface, not by a widget: passed on.
        if (event->child() < 0 && isUnshownWidget(object))
            return;
        break;
    default:
        break;
    }
    if (g_next) {
        g_next(event);
        return;
    }
    // Qt's own way on to the platform's bridge: the update without a handler, this one put back after.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&UnshownNamesQuiet::handle);
}
