#pragma once

#include <QString>

// A duration as the dashboard and the reports write it: "59s", "59m", "1h 0m", "1h 30m" (whole
// seconds, minutes and hours, no leading zeros). Negative seconds read as 0s.
QString durationText(qint64 seconds);
