#pragma once

#include "models/date_time.h"
#include "models/record_error.h"

#include <QString>

#include <optional>

// The reading rules both sides share, built on a side's `optionalText` and
// `optionalInteger` (which decide what counts as absent and as the right kind).
template <typename Side>
class RowReader {
public:
    QString requiredText(const char* column) const {
        if (auto text = side().optionalText(column))
            return *text;
        typeError(column, "text");
    }

    qint64 requiredInteger(const char* column) const {
        if (auto n = side().optionalInteger(column))
            return *n;
        typeError(column, "an integer");
    }

    // Text that does not parse throws DateFormatError.
    DateTime requiredDate(const char* column) const {
        if (auto parsed = DateTime::parse(requiredText(column)))
            return *parsed;
        throw DateFormatError(QStringLiteral("%1.%2: not an ISO-8601 date-time")
                                  .arg(m_typeName, QLatin1String(column))
                                  .toStdString());
    }

    // Text that does not parse is absent.
    std::optional<DateTime> optionalDate(const char* column) const {
        const auto text = side().optionalText(column);
        return text ? DateTime::parse(*text) : std::nullopt;
    }

protected:
    explicit RowReader(const QString& typeName) : m_typeName(typeName) {}

    [[noreturn]] void typeError(const char* column, const char* expected) const {
        throw TypeError(QStringLiteral("%1.%2: expected %3")
                            .arg(m_typeName, QLatin1String(column), QLatin1String(expected))
                            .toStdString());
    }

    QString m_typeName;

private:
    const Side& side() const { return static_cast<const Side&>(*this); }
};
