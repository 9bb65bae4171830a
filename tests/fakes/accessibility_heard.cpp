/*
 * Catches Qt's accessibility events while an instance lives and turns them into records a test can
 * query. Construction puts the instance at the head of a chain, installs the static handler and
 * switches the platform's accessibility on; destruction undoes this. Each event passes from the
 * handler to every instance in the chain, which reads role, name and value at once, since the
 * widget may change or be gone later. Name changes are also compared with the last name noted for
 * the widget, which is how repetitions are found.
 */
#include "fakes/accessibility_heard.h"

#include <QWidget>

// Qt's switch for the platform's accessibility: the stub every platform without a bridge gets.
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// The innermost live instance, null when there is none; the others are reached from it through
// m_outer.
AccessibilityHeard* g_current = nullptr;

QPlatformAccessibility* platformAccessibility() {
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

} // namespace

// Without a platform to switch, this leaves before joining the chain, so listening() stays false
// and the destructor has nothing to restore.
AccessibilityHeard::AccessibilityHeard() {
    QPlatformAccessibility* platform = platformAccessibility();
    if (!platform)
        return;
    m_outer = g_current;
    g_current = this;
    m_previous = QAccessible::installUpdateHandler(&AccessibilityHeard::handle);
    // Read before the switch is turned on, or the destructor would restore the wrong state. A
    // nested instance finds it already on and so leaves it on for the outer one.
    m_wasActive = platform->isActive();
    platform->setActive(true);
    m_listening = QAccessible::isActive();
}

// Instances must end in the reverse order of their creation, as scopes do: only the head of the
// chain restores anything.
AccessibilityHeard::~AccessibilityHeard() {
    if (g_current != this)
        return;
    if (QPlatformAccessibility* platform = platformAccessibility())
        platform->setActive(m_wasActive);
    QAccessible::installUpdateHandler(m_previous);
    g_current = m_outer;
}

void AccessibilityHeard::handle(QAccessibleEvent* event) {
    for (AccessibilityHeard* heard = g_current; heard; heard = heard->m_outer)
        heard->record(event);
}

void AccessibilityHeard::record(QAccessibleEvent* event) {
    Event e{event->type(), event->object(), event->child(), QAccessible::NoRole, {}, {}, {}};
    if (QObject* object = event->object())
        e.className = QString::fromLatin1(object->metaObject()->className()) +
                      (object->objectName().isEmpty() ? QString() : QLatin1Char('#') + object->objectName());
    // What is being deleted is no longer what it was: its class alone is kept.
    const bool gone = event->type() == QAccessible::ObjectDestroyed;
    if (QAccessibleInterface* face = gone ? nullptr : event->accessibleInterface()) {
        if (face->isValid()) {
            e.role = face->role();
            e.name = face->text(QAccessible::Name);
            e.value = face->text(QAccessible::Value);
        }
        // An item the widget paints has no object of its own: it is told of by its widget.
        if (!e.object)
            if (QAccessibleInterface* owner = face->parent()) {
                // The event came with no object and child -1; it now carries the owner and the
                // item's index, so the name check below, which wants a negative child, passes it
                // over.
                e.object = owner->object();
                e.child = owner->indexOfChild(face);
                if (e.object)
                    e.className = QString::fromLatin1(e.object->metaObject()->className());
            }
    }
    // Compared before note() overwrites the old name, or every name would equal itself. After
    // "Save" was noted, "Save" again is a repetition, while "Saved" is not and becomes the new
    // measure.
    if (e.type == QAccessible::NameChanged && e.object && e.child < 0) {
        const auto before = m_names.constFind(e.object.data());
        if (before != m_names.constEnd() && *before == e.name)
            m_repeated << e.className + QStringLiteral(": ") + e.name;
        note(e.object.data(), e.name);
    }
    m_events << e;
    const auto* shown = qobject_cast<const QWidget*>(e.object.data());
    // An object that is no widget, or none at all, counts as not hidden.
    m_hidden << (shown && !shown->isVisible());
}

QList<AccessibilityHeard::Event> AccessibilityHeard::of(QAccessible::Event type, const QObject* object) const {
    QList<Event> found;
    for (const Event& e : m_events)
        if (e.type == type && (!object || e.object == object))
            found << e;
    return found;
}

QList<AccessibilityHeard::Event> AccessibilityHeard::ofHidden(QAccessible::Event type) const {
    QList<Event> found;
    for (qsizetype i = 0; i < m_events.size(); ++i)
        if (m_events[i].type == type && m_hidden[i])
            found << m_events[i];
    return found;
}

// Item 2 of a QListView, named "Inbox" with value "3", gives "QListView[2]: Inbox = 3".
QString AccessibilityHeard::describe(QAccessible::Event type) const {
    QStringList lines;
    for (const Event& e : of(type))
        lines << e.className + (e.child >= 0 ? QStringLiteral("[%1]").arg(e.child) : QString()) +
                     QStringLiteral(": ") + e.name + (e.value.isEmpty() ? QString() : QStringLiteral(" = ") + e.value);
    return lines.join(QStringLiteral("\n"));
}

void AccessibilityHeard::remember(const QWidget* root) {
    QList<const QWidget*> widgets{root};
    for (const QWidget* widget : root->findChildren<QWidget*>())
        widgets << widget;
    for (const QWidget* widget : widgets)
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget)))
            note(widget, face->text(QAccessible::Name));
}

void AccessibilityHeard::note(const QObject* object, const QString& name) {
    // A widget made later where a deleted one was is another widget: what was noted of it goes with it.
    if (!m_names.contains(object))
        QObject::connect(object, &QObject::destroyed, &m_context, [this, object] { m_names.remove(object); });
    // Stored after the check above, which connects only for an object not yet known and so keeps
    // one watch for each.
    m_names[object] = name;
}
