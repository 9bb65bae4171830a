#pragma once

#include "models/date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

// The signed-in account as the cloud authentication describes it.
struct CloudUser {
    QString id;
    QString email;
    QString createdAt;                   // ISO-8601 text, as the backend wrote it
    std::optional<QString> lastSignInAt; // ISO-8601 text
    nlohmann::ordered_json appMetadata = nlohmann::ordered_json::object(); // holds the sign-in "provider"
    nlohmann::ordered_json userMetadata = nlohmann::ordered_json::object();

    // The backend's user object; fails with std::invalid_argument when it has no id.
    static CloudUser fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
};

// A signed-in session: the tokens and the user they belong to.
struct CloudSession {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    std::int64_t expiresAt = 0; // seconds since the epoch, by the backend's clock
    // How long the token lasts from its arrival, as the backend said ("expires_in"): judged on this
    // machine's monotonic clock, whatever either wall clock says. Not kept: a stored session has none.
    std::optional<std::int64_t> lifetimeSeconds;
    CloudUser user;

    // A token that runs out within this margin is treated as expired, so it does not
    // expire on its way to the backend.
    static constexpr std::int64_t kExpiryMarginSeconds = 10;
    bool isExpired(const DateTime& now) const;

    // The token endpoint's answer; `now` turns "expires_in" into `expiresAt` when the
    // answer lacks "expires_at". Fails with std::invalid_argument when a token is missing.
    static CloudSession fromTokenResponse(const nlohmann::ordered_json& json, const DateTime& now);
    nlohmann::ordered_json toJson() const;
};
