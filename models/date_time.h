#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

// An instant with microsecond resolution that remembers whether it is read as
// local time or as UTC. Two values compare as instants; the flag only decides
// how fields are read and how the value is written as text.
class DateTime {
public:
    DateTime() = default;

    // The range of instants: 100,000,000 days either side of the epoch, as the wire forms of
    // timestamps in milliseconds keep it. Far inside what the microseconds hold, so a value in range
    // can still be moved by any span of time a record names.
    static constexpr std::int64_t kMaxMillisecondsSinceEpoch = 8'640'000'000'000'000;

    static DateTime fromMicrosecondsSinceEpoch(std::int64_t us, bool utc = false) { return {us, utc}; }
    // Throws DateFormatError outside ±kMaxMillisecondsSinceEpoch (a received number, never wrapped).
    static DateTime fromMillisecondsSinceEpoch(std::int64_t ms, bool utc = false);
    static DateTime now();
    static DateTime nowUtc();

    // Builds a value from nominal fields. Out-of-range fields roll over
    // (month 13 is January of the next year, day 0 the last day before).
    static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);

    // ISO-8601 reader: "Z" or an offset gives UTC, no zone gives local, a date alone local midnight.
    static std::optional<DateTime> parse(const QString& text);

    std::int64_t microsecondsSinceEpoch() const { return m_us; }
    std::int64_t millisecondsSinceEpoch() const; // floored
    bool isUtc() const { return m_utc; }

    DateTime toUtc() const { return {m_us, true}; }
    DateTime toLocal() const { return {m_us, false}; }

    DateTime addMicroseconds(std::int64_t us) const { return {m_us + us, m_utc}; }
    DateTime addMilliseconds(std::int64_t ms) const { return addMicroseconds(ms * 1000); }
    DateTime addSeconds(std::int64_t s) const { return addMicroseconds(s * 1000000); }
    DateTime addMinutes(std::int64_t m) const { return addSeconds(m * 60); }
    DateTime addDays(int days) const; // calendar days: keeps the nominal time of day
    std::int64_t secondsTo(const DateTime& other) const { return (other.m_us - m_us) / 1000000; }
    std::int64_t microsecondsTo(const DateTime& other) const { return other.m_us - m_us; }

    // Nominal fields in the value's own zone (local or UTC).
    int year() const { return fields().year; }
    int month() const { return fields().month; }
    int day() const { return fields().day; }
    int hour() const { return fields().hour; }
    int minute() const { return fields().minute; }
    int second() const { return fields().second; }
    int millisecond() const { return fields().millisecond; }
    int microsecond() const { return fields().microsecond; }
    int weekday() const { return fields().weekday; } // 1 = Monday … 7 = Sunday
    // Offset of the value's zone from UTC at this instant, in seconds (0 for UTC).
    int utcOffsetSeconds() const;

    // Midnight of the nominal day, keeping the flag.
    DateTime startOfDay() const;
    // Local midnight of the date the value's own fields name (a UTC value's UTC date).
    DateTime localMidnight() const;

    // The date part of toIso8601 ("yyyy-MM-dd" for years 0 to 9999) of the value's own fields.
    QString isoDate() const;

    // The text of the local and cloud mappings: milliseconds always, microseconds
    // only when not zero, "Z" only for UTC, never an offset.
    QString toIso8601() const;

    friend bool operator==(const DateTime& a, const DateTime& b) { return a.m_us == b.m_us; }
    friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) { return a.m_us <=> b.m_us; }

    struct Fields {
        int year, month, day, hour, minute, second, millisecond, microsecond, weekday;
    };
    Fields fields() const;

private:
    DateTime(std::int64_t us, bool utc) : m_us(us), m_utc(utc) {}

    std::int64_t m_us = 0;
    bool m_utc = false;
};
