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

QString formatUsTimeRange(const DateTime& start, const DateTime& end) {
    static const QLocale us(QLocale::English, QLocale::UnitedStates);
    const auto clock = [](const DateTime& value) {
        const DateTime::Fields f = value.fields();
        return QTime(f.hour, f.minute, f.second);
    };
    const QTime from = clock(start);
    const QTime to = clock(end);
    const QString endText = us.toString(to, QStringLiteral("h:mm AP"));
    const bool sameMarker = (from.hour() < 12) == (to.hour() < 12);
    // Qt reads "h" as the hour of a 24-hour clock unless the pattern has a marker: the start without
    // its marker is written by hand.
    const QString startText = sameMarker ? QStringLiteral("%1:%2")
                                               .arg(from.hour() % 12 == 0 ? 12 : from.hour() % 12)
                                               .arg(from.minute(), 2, 10, QLatin1Char('0'))
                                         : us.toString(from, QStringLiteral("h:mm AP"));
    return startText + QStringLiteral(" \u2013 ") + endText;
}
