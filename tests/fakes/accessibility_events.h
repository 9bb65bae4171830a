#pragma once

// What a screen reader is told while one of these lives: the alerts raised and the changes of state
// told, each with the name and role of what told it, read at that moment. (On the test platform no
// bridge to assistive technology is active, so Qt's own events go nowhere; the application tells these
// through AccessibleRoles::Told as well.)

#include "widgets/accessible_control.h"

#include <QAccessible>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class AccessibilityEvents {
  public:
    struct Event {
        QPointer<QObject> object;
        QAccessible::Event type;
        QAccessible::Role role;
        QString name;
        QAccessible::State changed; // for a change of state: what changed
    };

    AccessibilityEvents() {
        auto& told = AccessibleRoles::Told::instance();
        m_connections << QObject::connect(&told, &AccessibleRoles::Told::alertRaised, [this](QWidget* alert) {
            record(alert, QAccessible::Alert, {});
        });
        m_connections << QObject::connect(&told, &AccessibleRoles::Told::stateChanged,
                                          [this](QWidget* widget, QAccessible::State changed) {
                                              record(widget, QAccessible::StateChanged, changed);
                                          });
        m_connections << QObject::connect(&told, &AccessibleRoles::Told::itemTold,
                                          [this](QWidget* widget, int child, QAccessible::Event type) {
                                              recordChild(widget, child, type);
                                          });
    }
    ~AccessibilityEvents() {
        for (const QMetaObject::Connection& c : m_connections)
            QObject::disconnect(c);
    }
    AccessibilityEvents(const AccessibilityEvents&) = delete;
    AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

    const QList<Event>& events() const { return m_events; }
    void clear() { m_events.clear(); }
    // The events of `type` told of `object`.
    QList<Event> of(const QObject* object, QAccessible::Event type) const {
        QList<Event> found;
        for (const Event& e : m_events)
            if (e.object == object && e.type == type)
                found << e;
        return found;
    }
    // The names told of `object`'s children by `type` (new names of painted items), in order.
    QStringList namesOf(const QObject* object, QAccessible::Event type) const {
        QStringList names;
        for (const Event& e : m_events)
            if (e.object == object && e.type == type)
                names << e.name;
        return names;
    }
    // The names of what raised an alert, in order.
    QStringList alerts() const {
        QStringList names;
        for (const Event& e : m_events)
            if (e.type == QAccessible::Alert)
                names << e.name;
        return names;
    }

  private:
    void record(QWidget* widget, QAccessible::Event type, QAccessible::State changed) {
        Event e{widget, type, QAccessible::NoRole, QString(), changed};
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget)) {
            e.role = face->role();
            e.name = face->text(QAccessible::Name);
        }
        m_events << e;
    }

    // A child of `widget` (a painted item) by its own role and name; `object` stays the widget.
    void recordChild(QWidget* widget, int child, QAccessible::Event type) {
        Event e{widget, type, QAccessible::NoRole, QString(), {}};
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (QAccessibleInterface* item = face ? face->child(child) : nullptr) {
            e.role = item->role();
            e.name = item->text(QAccessible::Name);
        }
        m_events << e;
    }

    QList<QMetaObject::Connection> m_connections;
    QList<Event> m_events;
};
