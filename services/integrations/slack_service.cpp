/*
 * Reads starred Slack messages as importable cards over Slack's web API, with the token as bearer.
 * Connecting tests a token and stores it; an import loads that token, maps channel ids to names
 * once, then walks the star pages until no cursor is left. Slack can report a failure inside a 200
 * answer, so the HTTP status and the "ok" field are both checked.
 */
#include "services/integrations/slack_service.h"

namespace {

using Json = nlohmann::ordered_json;

// Only a JSON boolean true counts; the text "true" or the number 1 is a refusal.
bool isOk(const Json& answer) {
    return ApiJson::at(answer, {"ok"}) == Json(true);
}

// The error codes that mean the token itself no longer works. Other codes leave the connection as
// it is and only fail the import.
bool isRevocation(const QString& error) {
    return error == QLatin1String("invalid_auth") || error == QLatin1String("token_revoked") ||
           error == QLatin1String("not_authed");
}

} // namespace

SlackService::SlackService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                           std::shared_ptr<HttpClient> http, QUrl apiBase)
    : ImportService(ImportServices::slack(), std::move(preferences), std::move(tokens), std::move(http),
                    std::move(apiBase)) {}

QCoro::Task<bool> SlackService::connect(QString, QString token) {
    const auto self = shared_from_this();
    const HttpResponse response =
        co_await sendBearer(formRequest(api()->url(QStringLiteral("/api/auth.test")), FormFields()), token);
    if (response.status != 200)
        co_return false;
    const Json answer = object(response);
    if (!isOk(answer))
        co_return false;
    // Nothing is stored until both checks have passed, so a refused token leaves the stored one in
    // place.
    co_await store(QStringLiteral("slack_token"), token);
    co_await storeAccountName(ApiJson::text(answer, "user"));
    co_return true;
}

// Holds no reference to the service itself; the caller's self keeps it alive during the request.
QCoro::Task<std::map<QString, QString>> SlackService::fetchChannelNames(QString token) {
    const QueryItems query{{QStringLiteral("types"), QStringLiteral("public_channel,private_channel")}};
    HttpRequest request;
    request.url =
        api()->url(QStringLiteral("/api/conversations.list"), query, ApiClient::QueryEncoding::form);
    const HttpResponse response = co_await sendBearer(request, token);
    std::map<QString, QString> names;
    if (response.status != 200)
        co_return names;
    const Json answer = object(response);
    if (!isOk(answer))
        co_return names;
    // A repeated id keeps the last name.
    for (const Json& channel : ApiJson::array(answer, "channels", descriptor().name))
        names[ApiJson::text(channel, "id").value_or(QString())] =
            ApiJson::text(channel, "name").value_or(QString());
    co_return names;
}

QCoro::Task<std::vector<ExternalTaskCard>> SlackService::fetchImportableCards() {
    const auto self = shared_from_this();
    const QString token = co_await requireOne(QStringLiteral("slack_token"));
    const std::map<QString, QString> channels = co_await fetchChannelNames(token);
    std::vector<ExternalTaskCard> cards;
    std::optional<QString> cursor;
    do {
        FormFields fields;
        // The first request carries no cursor, which asks for the first page.
        if (cursor)
            fields.emplace_back(QStringLiteral("cursor"), *cursor);
        const HttpResponse response =
            co_await sendBearer(formRequest(api()->url(QStringLiteral("/api/stars.list")), fields), token);
        co_await expectOk(response.status, true);
        const Json page = object(response);
        if (!isOk(page)) {
            const std::optional<QString> error = ApiJson::text(page, "error");
            if (error && isRevocation(*error))
                co_await revoked();
            throw apiError(Http::redactForLog(error.value_or(QStringLiteral("null")), 200));
        }
        for (const Json& item : ApiJson::array(page, "items", descriptor().name)) {
            // Stars can also mark files or channels; those are skipped.
            if (ApiJson::text(item, "type") != QStringLiteral("message"))
                continue;
            const auto channel = channels.find(ApiJson::text(item, "channel").value_or(QString()));
            // A channel missing from the map gives an empty name, so the card is still imported.
            cards.push_back(ExternalTaskCard::fromSlackJson(
                item, channel == channels.end() ? QString() : channel->second));
        }
        cursor = ApiJson::textAt(page, {"response_metadata", "next_cursor"});
        // Slack marks the last page with an empty cursor. With cursors "abc" and then "", the loop
        // makes two requests; without the reset it would start again from the first page.
        if (cursor && cursor->isEmpty())
            cursor.reset();
    } while (cursor);
    co_return cards;
}
