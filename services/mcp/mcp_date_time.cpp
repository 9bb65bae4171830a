#include "services/mcp/mcp_date_time.h"

#include <QRegularExpression>

namespace McpDateTime {

namespace {

const QRegularExpression& grammar() {
    // date: signed year of 4-6 digits, month, day, each "-" optional;
    // time after "T" or a blank: hh[[:]mm[[:]ss[(.|,)fraction]]];
    // zone only after a time, optionally after a blank: Z, z or ±hh[[:]mm].
    static const QRegularExpression re(
        QStringLiteral("^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
                       "(?:[T ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                       "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    return re;
}

bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

int number(const QRegularExpressionMatch& m, int group) {
    return m.captured(group).toInt();
}

} // namespace

std::optional<DateTime> parse(const QString& text) {
    const QRegularExpressionMatch m = grammar().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = number(m, 1);
    const int month = number(m, 2);
    const int day = number(m, 3);
    const int hour = number(m, 4);
    const int minute = number(m, 5);
    const int second = number(m, 6);
    // Only the first six fraction digits count.
    const QString fraction = m.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
    const int micros = m.captured(7).isEmpty() ? 0 : fraction.toInt();

    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    // 24:00 is the end of the day; any other hour past 23 is not a time.
    if (hour > 24 || minute > 59 || second > 59 || (hour == 24 && (minute || second || micros)))
        return std::nullopt;

    if (m.captured(8).isEmpty())
        return DateTime::local(year, month, day, hour, minute, second, micros / 1000, micros % 1000);

    int offsetSeconds = 0;
    if (!m.captured(9).isEmpty()) {
        const int offsetHours = number(m, 10);
        const int offsetMinutes = number(m, 11);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds =
            (offsetHours * 3600 + offsetMinutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    return DateTime::utc(year, month, day, hour, minute, second, micros / 1000, micros % 1000)
        .addSeconds(-offsetSeconds);
}

QString formatDay(const DateTime& value) {
    return value.isoDate();
}

} // namespace McpDateTime
