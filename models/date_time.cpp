#include "models/date_time.h"

#include "models/record_error.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr std::int64_t kUsPerSecond = 1000000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Seconds since the epoch of nominal UTC fields, with roll-over of every field.
std::int64_t utcSecondsOf(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                          std::int64_t minute, std::int64_t second) {
    const std::int64_t m0 = month - 1;
    year += floorDiv(m0, 12);
    const std::int64_t m = m0 - floorDiv(m0, 12) * 12 + 1;
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(m), 1) + (day - 1);
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

int localOffsetAt(std::int64_t utcSeconds) {
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<int>(tm.tm_gmtoff);
}

// Instant of nominal local fields: the offset that applies at the resulting
// instant, resolved in two rounds the way mktime does for gaps and overlaps.
std::int64_t localSecondsOf(std::int64_t nominalUtcSeconds) {
    int offset = localOffsetAt(nominalUtcSeconds);
    std::int64_t guess = nominalUtcSeconds - offset;
    const int offset2 = localOffsetAt(guess);
    if (offset2 != offset) {
        guess = nominalUtcSeconds - offset2;
        if (localOffsetAt(guess) != offset2)
            guess = nominalUtcSeconds - offset; // inside a gap: keep the earlier offset
    }
    return guess;
}

DateTime build(bool utc, int year, int month, int day, int hour, int minute, int second, int ms, int us) {
    const std::int64_t nominal = utcSecondsOf(year, month, day, hour, minute, second);
    const std::int64_t seconds = utc ? nominal : localSecondsOf(nominal);
    return DateTime::fromMicrosecondsSinceEpoch(seconds * kUsPerSecond + std::int64_t(ms) * 1000 + us, utc);
}

// Minimal ISO-8601 scanner over the forms the mappings and outside services write.
class Scanner {
public:
    explicit Scanner(const QString& s) : m_s(s) {}
    bool atEnd() const { return m_pos >= m_s.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_s[m_pos]; }
    bool accept(QChar c) {
        if (peek() == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool digits(int count, int& out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (atEnd() || !peek().isDigit() || peek().unicode() > '9')
                return false;
            out = out * 10 + (peek().unicode() - '0');
            ++m_pos;
        }
        return true;
    }
    int digitRun() const {
        int n = 0;
        while (m_pos + n < m_s.size() && m_s[m_pos + n].unicode() >= '0' && m_s[m_pos + n].unicode() <= '9')
            ++n;
        return n;
    }

private:
    const QString& m_s;
    qsizetype m_pos = 0;
};

} // namespace

DateTime DateTime::fromMillisecondsSinceEpoch(std::int64_t ms, bool utc) {
    if (ms > kMaxMillisecondsSinceEpoch || ms < -kMaxMillisecondsSinceEpoch)
        throw DateFormatError("milliseconds since the epoch out of range: " + std::to_string(ms));
    return {ms * 1000, utc};
}

DateTime DateTime::now() {
    using namespace std::chrono;
    return {duration_cast<microseconds>(system_clock::now().time_since_epoch()).count(), false};
}

DateTime DateTime::nowUtc() { return now().toUtc(); }

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int ms, int us) {
    return build(false, year, month, day, hour, minute, second, ms, us);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int ms, int us) {
    return build(true, year, month, day, hour, minute, second, ms, us);
}

std::int64_t DateTime::millisecondsSinceEpoch() const { return floorDiv(m_us, 1000); }

int DateTime::utcOffsetSeconds() const {
    return m_utc ? 0 : localOffsetAt(floorDiv(m_us, kUsPerSecond));
}

DateTime::Fields DateTime::fields() const {
    const std::int64_t seconds = floorDiv(m_us, kUsPerSecond);
    const std::int64_t sub = m_us - seconds * kUsPerSecond;
    const std::int64_t nominal = seconds + utcOffsetSeconds();
    const std::int64_t days = floorDiv(nominal, 86400);
    const std::int64_t secOfDay = nominal - days * 86400;
    Fields f{};
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(secOfDay / 3600);
    f.minute = static_cast<int>(secOfDay / 60 % 60);
    f.second = static_cast<int>(secOfDay % 60);
    f.millisecond = static_cast<int>(sub / 1000);
    f.microsecond = static_cast<int>(sub % 1000);
    // 1970-01-01 was a Thursday (4).
    f.weekday = static_cast<int>((days + 3) - floorDiv(days + 3, 7) * 7) + 1;
    return f;
}

DateTime DateTime::addDays(int days) const {
    const Fields f = fields();
    return build(m_utc, f.year, f.month, f.day + days, f.hour, f.minute, f.second, f.millisecond, f.microsecond);
}

DateTime DateTime::startOfDay() const {
    const Fields f = fields();
    return build(m_utc, f.year, f.month, f.day, 0, 0, 0, 0, 0);
}

DateTime DateTime::localMidnight() const {
    const Fields f = fields();
    return local(f.year, f.month, f.day);
}

namespace {

// Four digits for years 0 to 9999, else a sign and six digits.
QString isoYear(int year) {
    if (year >= 0 && year <= 9999)
        return QStringLiteral("%1").arg(year, 4, 10, QChar('0'));
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
           QStringLiteral("%1").arg(std::abs(year), 6, 10, QChar('0'));
}

} // namespace

QString DateTime::isoDate() const {
    const Fields f = fields();
    return QStringLiteral("%1-%2-%3")
        .arg(isoYear(f.year))
        .arg(f.month, 2, 10, QChar('0'))
        .arg(f.day, 2, 10, QChar('0'));
}

namespace {

// `value` in decimal, at least `width` digits (zeros in front).
char* putDigits(char* out, std::int64_t value, int width) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i)
        *out++ = '0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

} // namespace

QString DateTime::toIso8601() const {
    // Written digit by digit: the text is made for every stored date and every aggregate key.
    const Fields f = fields();
    char text[48];
    char* p = text;
    if (f.year >= 0 && f.year <= 9999) {
        p = putDigits(p, f.year, 4);
    } else {
        *p++ = f.year < 0 ? '-' : '+';
        p = putDigits(p, std::abs(static_cast<std::int64_t>(f.year)), 6);
    }
    *p++ = '-';
    p = putDigits(p, f.month, 2);
    *p++ = '-';
    p = putDigits(p, f.day, 2);
    *p++ = 'T';
    p = putDigits(p, f.hour, 2);
    *p++ = ':';
    p = putDigits(p, f.minute, 2);
    *p++ = ':';
    p = putDigits(p, f.second, 2);
    *p++ = '.';
    p = putDigits(p, f.millisecond, 3);
    if (f.microsecond != 0)
        p = putDigits(p, f.microsecond, 3);
    if (m_utc)
        *p++ = 'Z';
    return QString::fromLatin1(text, p - text);
}

std::optional<DateTime> DateTime::parse(const QString& input) {
    const QString text = input.trimmed();
    Scanner sc(text);
    int sign = 1;
    if (sc.accept('+'))
        sign = 1;
    else if (sc.accept('-'))
        sign = -1;
    int yearDigits = sc.digitRun();
    if (yearDigits == 8) // compact form: YYYYMMDD
        yearDigits = 4;
    if (yearDigits != 4 && yearDigits != 6)
        return std::nullopt;
    int year = 0, month = 0, day = 0;
    if (!sc.digits(yearDigits, year))
        return std::nullopt;
    year *= sign;
    const bool dashes = sc.accept('-');
    if (!sc.digits(2, month))
        return std::nullopt;
    if (dashes && !sc.accept('-'))
        return std::nullopt;
    if (!sc.digits(2, day))
        return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    std::int64_t fractionUs = 0;
    bool hasZone = false;
    int offsetSeconds = 0;
    if (!sc.atEnd()) {
        if (!(sc.accept('T') || sc.accept('t') || sc.accept(' ')))
            return std::nullopt;
        if (!sc.digits(2, hour))
            return std::nullopt;
        const bool colons = sc.accept(':');
        if (sc.digitRun() >= 2) {
            sc.digits(2, minute);
            const bool colon2 = sc.accept(':');
            if (colon2 && !colons)
                return std::nullopt;
            if (sc.digitRun() >= 2) {
                sc.digits(2, second);
                if (sc.accept('.') || sc.accept(',')) {
                    const int n = sc.digitRun();
                    if (n == 0)
                        return std::nullopt;
                    int digit = 0;
                    for (int i = 0; i < n; ++i) {
                        sc.digits(1, digit);
                        if (i < 6)
                            fractionUs = fractionUs * 10 + digit;
                    }
                    for (int i = n; i < 6; ++i)
                        fractionUs *= 10;
                }
            } else if (colon2) {
                return std::nullopt;
            }
        } else if (colons) {
            return std::nullopt;
        }
        if (sc.accept('Z') || sc.accept('z')) {
            hasZone = true;
        } else if (sc.peek() == '+' || sc.peek() == '-') {
            const int zsign = sc.accept('-') ? -1 : (sc.accept('+'), 1);
            int oh = 0, om = 0;
            if (!sc.digits(2, oh))
                return std::nullopt;
            const bool zcolon = sc.accept(':');
            if (sc.digitRun() >= 2)
                sc.digits(2, om);
            else if (zcolon)
                return std::nullopt;
            if (oh > 23 || om > 59)
                return std::nullopt;
            hasZone = true;
            offsetSeconds = zsign * (oh * 3600 + om * 60);
        }
        if (!sc.atEnd())
            return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59)
        return std::nullopt;
    if (hour == 24 && (minute != 0 || second != 0 || fractionUs != 0))
        return std::nullopt;
    // A day past the month's end (2026-02-30) is not a date.
    int cy = 0, cm = 0, cd = 0;
    civilFromDays(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)), cy, cm, cd);
    if (cm != month || cd != day)
        return std::nullopt;

    const std::int64_t nominal = utcSecondsOf(year, month, day, hour, minute, second);
    // Six-digit years reach past what microseconds since the epoch can hold: the value type's
    // range is 100,000,000 days either side of the epoch.
    constexpr std::int64_t kMaxSeconds = 100'000'000LL * 86400;
    if (nominal > kMaxSeconds || nominal < -kMaxSeconds)
        return std::nullopt;
    if (hasZone)
        return DateTime::fromMicrosecondsSinceEpoch((nominal - offsetSeconds) * kUsPerSecond + fractionUs, true);
    return DateTime::fromMicrosecondsSinceEpoch(localSecondsOf(nominal) * kUsPerSecond + fractionUs, false);
}
