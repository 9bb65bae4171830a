#pragma once

#include "models/date_time.h"

#include <QString>

// One point of the reports' focus trend: a day, or a month in the yearly view.
struct FocusTrendDataPoint {
    QString label;     // the caption on the x axis
    double focusScore; // 0..100
    double focusHours; // deep-work hours
    DateTime date;     // the day, or the first day of the month; shown in the tooltip

    friend bool operator==(const FocusTrendDataPoint&, const FocusTrendDataPoint&) = default;
};
