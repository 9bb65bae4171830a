#pragma once

#include <QString>

// Writes a table or column name in backquotes. Names come from our own mappings and
// schema, never from outside input; quoting keeps them intact all the same.
inline QString quoteIdentifier(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}
