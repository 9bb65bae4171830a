#pragma once

// The changes of what widgets are read as (names, descriptions) told to assistive technology while one
// of these lives, each with the name read at that moment. (The test platform has no bridge to
// assistive technology: the application tells these through AccessibleRoles::Told as well.)

#include "widgets/accessible_control.h"

#include <QAccessible>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class AccessibilityUpdates {
  public:
    AccessibilityUpdates() {
        m_connection = QObject::connect(&AccessibleRoles::Told::instance(), &AccessibleRoles::Told::readingChanged,
                                        [this](QWidget* widget) {
                                            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
                                            m_names << (face ? face->text(QAccessible::Name) : QString());
                                        });
    }
    ~AccessibilityUpdates() { QObject::disconnect(m_connection); }
    AccessibilityUpdates(const AccessibilityUpdates&) = delete;
    AccessibilityUpdates& operator=(const AccessibilityUpdates&) = delete;

    // The names read at each change told, in order.
    const QStringList& names() const { return m_names; }

  private:
    QMetaObject::Connection m_connection;
    QStringList m_names;
};
