/*
 * Formats only the calendar day, through one fixed locale built on the first call and reused.
 */
#include "utils/us_date_format.h"

#include <QDate>
#include <QLocale>

QString formatUsDate(const DateTime& value, const QString& pattern) {
    static const QLocale us(QLocale::English, QLocale::UnitedStates);
    const DateTime::Fields f = value.fields();
    return us.toString(QDate(f.year, f.month, f.day), pattern);
}
