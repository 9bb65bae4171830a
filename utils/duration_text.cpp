/*
 * Writes durations as text, alone or in groups that add up to the whole beside them. A single
 * duration is cut down to full minutes while a group is rounded through roundedParts, so 119
 * seconds read "1m" from durationText but "2m" from durationsBesideWhole. A group's result keeps
 * its numbers beside its texts, because durationsBesideShownWhole takes its target from an earlier
 * result's partUnits.
 */
#include "utils/duration_text.h"

#include "utils/rounded_parts.h"

#include <algorithm>

QString durationText(qint64 seconds) {
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds < 0 ? 0 : seconds);
    return minutesText(seconds / 60);
}

QString minutesText(long long minutes) {
    minutes = std::max(0LL, minutes);
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

namespace {

DurationsBesideWhole written(std::vector<long long> units, long long whole, bool inSeconds) {
    DurationsBesideWhole shown;
    shown.inSeconds = inSeconds;
    shown.wholeUnits = whole;
    const auto text = [inSeconds](long long n) {
        return inSeconds ? QStringLiteral("%1s").arg(std::max(0LL, n)) : minutesText(n);
    };
    for (long long n : units)
        shown.parts.push_back(text(n));
    shown.whole = text(whole);
    // Moved last, since the loop above still reads `units`.
    shown.partUnits = std::move(units);
    return shown;
}

std::vector<double> minutesOf(const std::vector<qint64>& seconds) {
    std::vector<double> minutes;
    minutes.reserve(seconds.size());
    for (qint64 s : seconds)
        minutes.push_back(double(std::max<qint64>(0, s)) / 60.0);
    return minutes;
}

} // namespace

DurationsBesideWhole durationsBesideWhole(const std::vector<qint64>& seconds) {
    qint64 total = 0;
    for (qint64 s : seconds)
        total += std::max<qint64>(0, s);
    if (total < 60)
        return written(std::vector<long long>(seconds.begin(), seconds.end()), total, true);
    // 90 s and 90 s are 1.5 minutes each and become 2 and 1; the whole is summed from these parts,
    // so it reads "3m".
    std::vector<long long> parts = roundedParts(minutesOf(seconds));
    long long whole = 0;
    for (long long part : parts)
        whole += part;
    return written(std::move(parts), whole, false);
}

DurationsBesideWhole durationsBesideShownWhole(const std::vector<qint64>& seconds, const DurationsBesideWhole& whole,
                                               size_t shown) {
    // An index past the end gives a target of 0; in minutes, the parts then stay rounded down.
    const long long target = shown < whole.partUnits.size() ? whole.partUnits[shown] : 0;
    // The target is in the unit `whole` was written in, so the parts must use it too.
    if (whole.inSeconds)
        return written(std::vector<long long>(seconds.begin(), seconds.end()), target, true);
    return written(roundedParts(minutesOf(seconds), target), target, false);
}
