#pragma once

// What assistive technology hears while one of these lives: every event Qt would hand the platform's
// bridge (QAccessible::updateAccessibility), caught through Qt's own hook with accessibility switched
// on, each with what it names read at that moment. The test platform has no bridge, so without this
// Qt drops the events before anyone sees them. The hook and the switch are put back as found.

#include <QAccessible>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

class AccessibilityHeard {
  public:
    struct Event {
        QAccessible::Event type;
        QPointer<QObject> object; // the widget told of (a painted item's owner for a child)
        int child;                // -1: the widget itself
        QAccessible::Role role;
        QString name;
        QString value;
        QString className; // of the object, kept in case it is gone by the time it is read
    };

    AccessibilityHeard();
    ~AccessibilityHeard();
    AccessibilityHeard(const AccessibilityHeard&) = delete;
    AccessibilityHeard& operator=(const AccessibilityHeard&) = delete;

    // Whether Qt's hook could be reached on this platform (it can offscreen).
    bool listening() const { return m_listening; }
    const QList<Event>& events() const { return m_events; }
    void clear() { m_events.clear(); }
    // The events of `type`, in order; of one object only when given.
    QList<Event> of(QAccessible::Event type, const QObject* object = nullptr) const;
    // The events of `type` told of a widget that was not showing when it was told.
    QList<Event> ofHidden(QAccessible::Event type) const;
    // "Class#object: name" for each event of `type`, for a failure's message.
    QString describe(QAccessible::Event type) const;
    // Takes note of what `root` and every widget inside it is read as now, so that a name told later in
    // the same words is found among repeated().
    void remember(const QWidget* root);
    // The names told that said nothing new ("Class#object: name"): of a widget remembered or told before
    // under the very same name.
    const QStringList& repeated() const { return m_repeated; }

  private:
    static void handle(QAccessibleEvent* event);
    void record(QAccessibleEvent* event);
    void note(const QObject* object, const QString& name);

    QAccessible::UpdateHandler m_previous = nullptr;
    AccessibilityHeard* m_outer = nullptr;
    bool m_wasActive = false;
    bool m_listening = false;
    QList<Event> m_events;
    QList<bool> m_hidden;
    QHash<const QObject*, QString> m_names; // what each was last read as
    QStringList m_repeated;
    QObject m_context; // ends the watches of what was noted along with this
};
