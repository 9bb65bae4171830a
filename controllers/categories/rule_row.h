#pragma once

#include "models/tracking_rule.h"

#include <QColor>
#include <QString>
#include <QStringList>

// One row of either rule list, as shown.
struct RuleRow {
    TrackingRule rule;
    bool own = false;
    bool overridden = false; // a default rule that one of the user's rules replaces
    QString priorityBadge{}; // "P7"
    QString categoryName{};
    QColor categoryColor{};
    QStringList criteria{}; // one chip per set criterion: app, domain, pattern
    // What a screen reader says: the category and the criteria, then what the rule is and its key.
    QString accessibleName{};
    QString accessibleDescription{};
};
