/*
 * Turns a date-time into calendar units by reducing it to a QDate, stepping that in whole days or
 * months, and rebuilding a local midnight from the result. The week functions share weekStart, so
 * the days shown and the range of tasks read begin on the same Sunday. Nothing is stored between
 * calls; the title and spoken texts are formatted from the values passed in.
 */
#include "controllers/calendar/calendar_dates.h"

#include "controllers/calendar/calendar_drag_drop.h"
#include "i18n/translations.h"
#include "utils/us_date_format.h"

#include <QDate>

namespace CalendarDates {

namespace {

DateTime midnightOf(const QDate& date) {
    return DateTime::local(date.year(), date.month(), date.day());
}

// Takes the year, month and day as the value carries them, without a toLocal() step.
QDate dateOf(const DateTime& value) {
    return QDate(value.year(), value.month(), value.day());
}

// Counts months from year 0, so a step across New Year needs no special case: 2026 and 13 give
// index 24324, which is January 2027; 2026 and 0 give 24311, December 2025.
DateTime firstOfMonth(int year, int month) {
    // Month 0 and 13 roll into the neighbouring year.
    const int index = year * 12 + (month - 1);
    return DateTime::local(index / 12, index % 12 + 1, 1);
}

} // namespace

DateTime dayStart(const DateTime& day) {
    return midnightOf(dateOf(day));
}

DateTime weekStart(const DateTime& day) {
    const QDate date = dateOf(day);
    // QDate numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0, so a Sunday stays put
    // and a Wednesday goes back 3 days.
    return midnightOf(date.addDays(-(date.dayOfWeek() % 7)));
}

int isoWeekNumber(const DateTime& day) {
    const QDate date = dateOf(day);
    // An ISO week belongs to the year of its Thursday. Friday, January 1, 2027 moves back to
    // December 31, 2026, day 365, which gives 1 + 364 / 7 = week 53.
    const QDate thursday = date.addDays(4 - date.dayOfWeek());
    return 1 + (thursday.dayOfYear() - 1) / 7;
}

QString formatTimeRange(const DateTime& start, const DateTime& end) {
    return formatUsTimeRange(start, end);
}

bool isSameDay(const DateTime& a, const DateTime& b) {
    return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

int daysInMonth(int year, int month) {
    return QDate(year, month, 1).daysInMonth();
}

int leadingBlankDays(int year, int month) {
    return QDate(year, month, 1).dayOfWeek() % 7;
}

std::vector<DateTime> visibleDays(CalendarViewMode mode, const DateTime& dayStart) {
    if (mode == CalendarViewMode::day)
        return {CalendarDates::dayStart(dayStart)};
    if (mode != CalendarViewMode::week)
        return {};
    const QDate sunday = dateOf(weekStart(dayStart));
    std::vector<DateTime> days;
    for (int i = 0; i < 7; ++i)
        days.push_back(midnightOf(sunday.addDays(i)));
    return days;
}

std::optional<Range> taskRange(CalendarViewMode mode, const DateTime& dayStart) {
    const QDate date = dateOf(dayStart);
    switch (mode) {
    case CalendarViewMode::day:
        // The end is the next calendar midnight, not 24 hours later, so the range still fits a day
        // on which the clock changes.
        return Range{midnightOf(date), midnightOf(date.addDays(1))};
    case CalendarViewMode::week: {
        const QDate sunday = dateOf(weekStart(dayStart));
        return Range{midnightOf(sunday), midnightOf(sunday.addDays(7))};
    }
    case CalendarViewMode::month:
        return Range{firstOfMonth(date.year(), date.month()), firstOfMonth(date.year(), date.month() + 1)};
    case CalendarViewMode::year:
        break;
    }
    return std::nullopt;
}

DateTime navigate(CalendarViewMode mode, const DateTime& dayStart, int delta) {
    const QDate date = dateOf(dayStart);
    switch (mode) {
    case CalendarViewMode::day:
        return midnightOf(date.addDays(delta));
    case CalendarViewMode::week:
        return midnightOf(date.addDays(7 * delta));
    case CalendarViewMode::month:
        // Landing on the 1st avoids a day the target month lacks: January 31 plus one month gives
        // February 1.
        return firstOfMonth(date.year(), date.month() + delta);
    case CalendarViewMode::year:
        return DateTime::local(date.year() + delta, date.month(), 1);
    }
    return dayStart;
}

HeaderTitle headerTitle(CalendarViewMode mode, const DateTime& selectedDay, const Translations& texts) {
    const QString week = texts.calendar.week_label(QString::number(isoWeekNumber(selectedDay)));
    const QString year = formatUsDate(selectedDay, QStringLiteral("yyyy"));
    switch (mode) {
    case CalendarViewMode::day:
        // The period ends in a space because the year is a separate text.
        return {formatUsDate(selectedDay, QStringLiteral("d MMMM ")), year,
                formatUsDate(selectedDay, QStringLiteral("dddd")) + QStringLiteral(", ") + week};
    case CalendarViewMode::week:
        return {formatUsDate(selectedDay, QStringLiteral("MMMM ")), year, week};
    case CalendarViewMode::month:
        return {formatUsDate(selectedDay, QStringLiteral("MMMM ")), year, {}};
    case CalendarViewMode::year:
        break;
    }
    // In the year view the year itself takes the period's place, leaving the other two texts
    // empty.
    return {year, {}, {}};
}

} // namespace CalendarDates

namespace CalendarDates {

QString spokenTask(const Task& task) {
    if (!task.scheduledStart || !task.scheduledEnd)
        return task.title;
    // A delta of 0 makes the drag label show the stored times unchanged.
    return task.title + QStringLiteral(", ") + CalendarDragDrop::pillText(*task.scheduledStart, *task.scheduledEnd, 0);
}

QString spokenDay(const DateTime& day) {
    return formatUsDate(day, QStringLiteral("dddd, MMMM d, yyyy"));
}

} // namespace CalendarDates
