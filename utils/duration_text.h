#pragma once

#include <QString>

#include <vector>

// A duration as the dashboard and the reports write it: "59s", "59m", "1h 0m", "1h 30m" (whole
// seconds, minutes and hours, no leading zeros). Negative seconds read as 0s.
QString durationText(qint64 seconds);

// Whole minutes in the same form: "0m", "59m", "1h 0m".
QString minutesText(long long minutes);

// Durations shown beside their whole (the groups of a day beside the time tracked, the categories of
// a group beside the group): the minutes rounded together, so that the parts add up to the whole as
// shown. A whole under a minute is written in seconds, which add up as they are.
struct DurationsBesideWhole {
    std::vector<QString> parts;
    QString whole;
    // The parts' and the whole's minutes (seconds while the whole is under a minute).
    std::vector<long long> partUnits;
    long long wholeUnits = 0;
    bool inSeconds = false;
};
DurationsBesideWhole durationsBesideWhole(const std::vector<qint64>& seconds);
// Parts of a whole that was itself shown as a part (`shown` of `whole`): they add up to what it showed.
DurationsBesideWhole durationsBesideShownWhole(const std::vector<qint64>& seconds, const DurationsBesideWhole& whole,
                                               size_t shown);
