#pragma once

#include <QAccessible>

class QWidget;

// Tells assistive technology what a widget of ours is when its class says otherwise: a painted row
// that acts as a button, a checkable button that is a page tab or a switch. The widget is then told
// with that role, its name (its accessible name, else its text, else its tool tip), its checked or
// selected state (a "checked" or "selected" property) and a press action, which runs its Space key.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
