#pragma once

#include "platform/sqlite/sqlite_database.h"

#include <QString>

#include <optional>
#include <vector>

// A filter on the local table of one record type. Fields are named as in the
// records (`urlDomain`, `primaryKey`); the store maps them to their columns and
// binds every value. Values are encoded as stored (see LocalValues).
struct LocalQuery {
    enum class Compare { equals, notEquals, lessThan, lessOrEqual, greaterThan, greaterOrEqual };

    struct Condition {
        QString field;
        Compare compare = Compare::equals;
        SqlValue value{}; // NULL with equals / notEquals tests for absence / presence
    };

    std::vector<Condition> where{}; // all must hold
    std::optional<QString> orderBy{};
    bool descending = false;
    std::optional<qint64> limit{};

    static LocalQuery whereEquals(const QString& field, SqlValue value) {
        return LocalQuery{.where = {{.field = field, .value = std::move(value)}}};
    }
};
