#pragma once

#include "models/date_time.h"

#include <QHashFunctions>
#include <QString>

#include <nlohmann/json.hpp>

// One connected account of a multi-account service ("google_calendar" or "gmail").
struct IntegrationAccount {
    QString id;          // random version-4 UUID made when the account is added; keys its tokens
    QString provider;    // the provider id of the store that holds it
    QString displayName; // the account's e-mail address as reported at connection
    DateTime connectedAt;

    // {"id", "provider", "displayName", "connectedAt"}, all text; the time as local ISO-8601
    // without a zone designator.
    nlohmann::ordered_json toJson() const;
    // Needs all four keys as text and a readable time; throws TypeError / DateFormatError.
    static IntegrationAccount fromJson(const nlohmann::ordered_json& json);

    // Same instant is not enough: both times must also be local or both UTC.
    friend bool operator==(const IntegrationAccount& a, const IntegrationAccount& b) {
        return a.id == b.id && a.provider == b.provider && a.displayName == b.displayName &&
               a.connectedAt == b.connectedAt && a.connectedAt.isUtc() == b.connectedAt.isUtc();
    }
};

size_t qHash(const IntegrationAccount& account, size_t seed = 0) noexcept;
