#pragma once

#include "models/date_time.h"

#include <QDate>
#include <QString>

namespace DueDate {
// The calendar date of `end` in local time, as the trackers take a due date: "2025-03-01".
inline QString of(const DateTime& end) {
    const DateTime local = end.toLocal();
    return QDate(local.year(), local.month(), local.day()).toString(Qt::ISODate);
}
} // namespace DueDate
