#include "utils/us_date_format.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {

const QLocale& usLocale() {
    static const QLocale us(QLocale::English, QLocale::UnitedStates);
    return us;
}

} // namespace

QString formatUsDate(const DateTime& value, const QString& pattern) {
    const DateTime::Fields f = value.fields();
    return usLocale().toString(QDate(f.year, f.month, f.day), pattern);
}

QString formatUsTime(const DateTime& value, const QString& pattern) {
    const DateTime::Fields f = value.fields();
    return usLocale().toString(QTime(f.hour, f.minute, f.second), pattern);
}
