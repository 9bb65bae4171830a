#pragma once

#include "platform/http/http_client.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The tokens an OAuth token endpoint answers.
struct OAuthTokens {
    QString accessToken;
    std::optional<QString> refreshToken{};
    qint64 expiresIn = 3600; // seconds the access token lives

    // A token endpoint's JSON answer: "access_token" (required text), "refresh_token" (optional text),
    // "expires_in" (integer seconds, 3600 when absent). A missing access token or an answer that is
    // no JSON object throws ApiFormatError naming `what`, never quoting the answer.
    static OAuthTokens fromTokenAnswer(const HttpResponse& response, const QString& what);
};
