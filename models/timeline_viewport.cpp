#include "models/timeline_viewport.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// The shortest text that reads back as the same number; whole numbers keep a ".0".
QString realText(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

TimelineViewport::TimelineViewport(double start, double span)
    : m_start(0), m_span(std::clamp(span, kMinSpan, kMaxSpan)) {
    m_start = std::clamp(start, 0.0, kMaxSpan - m_span);
}

TimelineViewport TimelineViewport::zoomBy(double factor, double anchor) const {
    const double newSpan = std::clamp(m_span * factor, kMinSpan, kMaxSpan);
    return TimelineViewport(m_start + anchor * m_span - anchor * newSpan, newSpan);
}

TimelineViewport TimelineViewport::panByFraction(double fraction) const {
    return TimelineViewport(m_start + fraction * m_span, m_span);
}

double TimelineViewport::tickIntervalMinutes() const {
    for (double interval : {1.0, 5.0, 15.0, 30.0, 60.0, 120.0})
        if (m_span / interval <= 12)
            return interval;
    return 120;
}

QString TimelineViewport::toString() const {
    return QStringLiteral("TimelineViewport(start: %1, span: %2)").arg(realText(m_start), realText(m_span));
}
