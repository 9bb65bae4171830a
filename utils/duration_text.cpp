#include "utils/duration_text.h"

QString durationText(qint64 seconds) {
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds < 0 ? 0 : seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}
