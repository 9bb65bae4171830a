#include "platform/cloud/cloud_errors.h"

#include "platform/http/http_client.h"

#include <nlohmann/json.hpp>

namespace CloudErrors {

QString shortForLog(const QString& text, int limit) {
    // Redact before cutting, so a cut cannot split a secret out of reach of the patterns.
    const QString clean = Http::redactSecrets(text);
    return clean.size() <= limit ? clean : clean.left(limit) + QStringLiteral("…");
}

QString messageFromBody(int status, const QByteArray& body) {
    const auto json = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_object()) {
        for (const char* key : {"msg", "error_description", "message", "error"}) {
            auto it = json.find(key);
            if (it != json.end() && it->is_string() && !it->get<std::string>().empty())
                return shortForLog(QString::fromStdString(it->get<std::string>()), 200);
        }
    }
    const QString text = QString::fromUtf8(body).trimmed();
    if (!text.isEmpty())
        return shortForLog(text, 200);
    return QStringLiteral("The cloud backend answered with status %1").arg(status);
}

} // namespace CloudErrors
