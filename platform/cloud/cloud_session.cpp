/*
 * Converts the cloud backend's user and session JSON into CloudUser and CloudSession and back, and
 * judges whether a session's token has run out. Optional fields may be absent, while a missing id
 * or token, or a value that is not an object, raises std::invalid_argument. CloudSession::toJson
 * writes keys that fromTokenResponse reads, so a written session can be parsed back.
 */
#include "platform/cloud/cloud_session.h"

#include <stdexcept>

namespace {

// An absent key, a null and a non-string value all give an empty string, so callers need one test.
QString text(const nlohmann::ordered_json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

nlohmann::ordered_json objectOrEmpty(const nlohmann::ordered_json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_object() ? *it : nlohmann::ordered_json::object();
}

} // namespace

CloudUser CloudUser::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object() || text(json, "id").isEmpty())
        throw std::invalid_argument("the user object has no id");
    CloudUser user;
    user.id = text(json, "id");
    user.email = text(json, "email");
    user.createdAt = text(json, "created_at");
    // An absent sign-in time stays nullopt rather than becoming an empty string, and toJson then
    // omits the key.
    const QString last = text(json, "last_sign_in_at");
    if (!last.isEmpty())
        user.lastSignInAt = last;
    user.appMetadata = objectOrEmpty(json, "app_metadata");
    user.userMetadata = objectOrEmpty(json, "user_metadata");
    return user;
}

nlohmann::ordered_json CloudUser::toJson() const {
    nlohmann::ordered_json json;
    json["id"] = id.toStdString();
    json["email"] = email.toStdString();
    json["created_at"] = createdAt.toStdString();
    if (lastSignInAt)
        json["last_sign_in_at"] = lastSignInAt->toStdString();
    json["app_metadata"] = appMetadata;
    json["user_metadata"] = userMetadata;
    return json;
}

bool CloudSession::isExpired(const DateTime& now) const {
    // Compared in whole seconds: with expiresAt 1000 the token still counts as valid at 989 (999 <
    // 1000) and as expired from 990 on.
    return now.microsecondsSinceEpoch() / 1000000 + kExpiryMarginSeconds >= expiresAt;
}

CloudSession CloudSession::fromTokenResponse(const nlohmann::ordered_json& json, const DateTime& now) {
    if (!json.is_object())
        throw std::invalid_argument("the session is not an object");
    CloudSession session;
    session.accessToken = text(json, "access_token");
    session.refreshToken = text(json, "refresh_token");
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty())
        throw std::invalid_argument("the session has no tokens");
    const QString type = text(json, "token_type");
    if (!type.isEmpty())
        session.tokenType = type;
    // "expires_at" wins when both are present; with neither, expiresAt stays 0 and isExpired
    // reports the session as expired.
    if (auto it = json.find("expires_at"); it != json.end() && it->is_number())
        session.expiresAt = it->get<std::int64_t>();
    else if (auto in = json.find("expires_in"); in != json.end() && in->is_number())
        session.expiresAt = now.microsecondsSinceEpoch() / 1000000 + in->get<std::int64_t>();
    // Read apart from expiresAt, since an answer may carry both keys; zero or a negative number
    // leaves it unset.
    if (auto in = json.find("expires_in"); in != json.end() && in->is_number() && in->get<std::int64_t>() > 0)
        session.lifetimeSeconds = in->get<std::int64_t>();
    // A missing user becomes an empty object, which CloudUser::fromJson rejects because it has no
    // id.
    session.user = CloudUser::fromJson(json.value("user", nlohmann::ordered_json::object()));
    return session;
}

nlohmann::ordered_json CloudSession::toJson() const {
    nlohmann::ordered_json json;
    json["access_token"] = accessToken.toStdString();
    json["token_type"] = tokenType.toStdString();
    json["expires_at"] = expiresAt;
    json["refresh_token"] = refreshToken.toStdString();
    json["user"] = user.toJson();
    return json;
}
