/*
 * Turns the body of a failed answer into an error code and a message cut down for a log. The two
 * are looked up separately, so either can be found without the other.
 */
#include "platform/cloud/cloud_errors.h"

#include "platform/http/http_client.h"

#include <nlohmann/json.hpp>

namespace CloudErrors {

QString shortForLog(const QString& text, int limit) {
    return Http::redactForLog(text, limit);
}

ErrorBody readErrorBody(int status, const QByteArray& body, const char* codeKey,
                        const char* fallbackCodeKey) {
    ErrorBody out;
    const auto json = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_object()) {
        // A null key is skipped, and so is a value that is not a string: a numeric code gives way
        // to the fallback key.
        for (const char* key : {codeKey, fallbackCodeKey}) {
            auto it = key ? json.find(key) : json.end();
            if (it != json.end() && it->is_string()) {
                out.code = QString::fromStdString(it->get<std::string>());
                break;
            }
        }
        for (const char* key : {"msg", "error_description", "message", "error"}) {
            auto it = json.find(key);
            if (it != json.end() && it->is_string() && !it->get<std::string>().empty()) {
                out.message = shortForLog(QString::fromStdString(it->get<std::string>()), 200);
                return out;
            }
        }
    }
    // Also reached by an object without a usable message, which then gives its whole text; a code
    // found above stays.
    const QString text = QString::fromUtf8(body).trimmed();
    out.message = text.isEmpty() ? QStringLiteral("The cloud backend answered with status %1").arg(status)
                                 : shortForLog(text, 200);
    return out;
}

} // namespace CloudErrors
