#pragma once

#include "models/date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Encodings of field values in cloud rows: strings, integer and real numbers,
// JSON booleans, date-times as ISO-8601 strings, absent as null.
namespace CloudValues {

inline nlohmann::ordered_json encode(const QString& v) { return v.toStdString(); }
inline nlohmann::ordered_json encode(qint64 v) { return std::int64_t(v); }
inline nlohmann::ordered_json encode(double v) { return v; }
inline nlohmann::ordered_json encode(bool v) { return v; }
inline nlohmann::ordered_json encode(const DateTime& v) { return v.toIso8601().toStdString(); }

template <typename T>
nlohmann::ordered_json encode(const std::optional<T>& v) {
    return v ? encode(*v) : nlohmann::ordered_json(nullptr);
}

} // namespace CloudValues
