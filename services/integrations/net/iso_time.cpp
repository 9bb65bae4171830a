#include "services/integrations/net/iso_time.h"

#include "models/record_error.h"

namespace IsoTime {

DateTime parse(const QString& text, const QString& what) {
    if (const std::optional<DateTime> parsed = DateTime::parse(text))
        return *parsed;
    throw DateFormatError((what + QStringLiteral(": invalid date-time: ") + text).toStdString());
}

std::optional<DateTime> read(const nlohmann::ordered_json& value) {
    if (!value.is_string())
        return std::nullopt;
    return DateTime::parse(QString::fromStdString(value.get<std::string>()));
}

QString utc(const DateTime& time) {
    return time.toUtc().toIso8601();
}

} // namespace IsoTime
