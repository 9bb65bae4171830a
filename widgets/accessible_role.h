#pragma once

#include "widgets/accessible_control.h"

// The former name of AccessibleRoles::setRole, kept for the callers that use it.
inline void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    AccessibleRoles::setRole(widget, role);
}
