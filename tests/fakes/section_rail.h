#pragma once

#include "widgets/accessible_control.h"

#include <QPushButton>
#include <QVBoxLayout>

// A rail of the window's sections in `rail`: page tabs that take the focus, the one at `chosen` read
// as the chosen one.
inline QList<QPushButton*> addSectionRail(QWidget* rail, const QStringList& names, int chosen) {
    auto* layout = new QVBoxLayout(rail);
    QList<QPushButton*> sections;
    for (const QString& name : names) {
        auto* section = new QPushButton(name, rail);
        AccessibleRoles::setRole(section, QAccessible::PageTab);
        AccessibleRoles::setSelected(section, sections.size() == chosen);
        section->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(section);
        sections << section;
    }
    return sections;
}
