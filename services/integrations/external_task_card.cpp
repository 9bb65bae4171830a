#include "services/integrations/external_task_card.h"

#include "services/integrations/net/api_client.h"

ExternalTaskCard ExternalTaskCard::fromGmailJson(const nlohmann::ordered_json& message) {
    std::optional<QString> subject;
    const auto payload = message.find("payload");
    if (payload != message.end() && payload->is_object()) {
        const auto headers = payload->find("headers");
        if (headers != payload->end() && headers->is_array()) {
            for (const auto& header : *headers) {
                if (ApiJson::text(header, "name") == QStringLiteral("Subject")) {
                    subject = ApiJson::text(header, "value");
                    break;
                }
            }
        }
    }
    const std::optional<QString> snippet = ApiJson::text(message, "snippet");
    ExternalTaskCard card;
    card.id = ApiJson::requiredText(message, "id", QStringLiteral("Gmail message"));
    card.provider = QStringLiteral("gmail");
    card.title = subject && !subject->isEmpty() ? *subject : snippet.value_or(QString());
    if (snippet && !snippet->isEmpty())
        card.description = snippet;
    return card;
}
