/*
 * Signs the user in to Microsoft with an authorization code and offers their Teams chats as
 * importable cards, read from Microsoft Graph. The code is exchanged for tokens, which are saved
 * before anything else is read. Later calls build a token session over those stored tokens, so the
 * sign-in state lives in the token store and not in this object. Chats are read page by page, and
 * a failure on one page fails the whole fetch.
 */
#include "services/integrations/teams_service.h"

#include "platform/log/app_logger.h"

namespace {

using Json = nlohmann::ordered_json;

// `offline_access` makes Microsoft issue a refresh token; without it the session could not be
// renewed once the access token expires.
const QString kScope = QStringLiteral("offline_access Chat.Read");

// Stored sessions are found by these names, so renaming one loses the tokens already saved.
const TokenKeys kKeys{QStringLiteral("teams_access_token"), QStringLiteral("teams_refresh_token"),
                      QStringLiteral("teams_expires_at")};

} // namespace

// The `http` parameter has been moved into the base by the time `m_signIn` is built, hence the
// accessor `this->http()`.
TeamsService::TeamsService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                           std::shared_ptr<Clock> clock, std::shared_ptr<HttpClient> http,
                           Endpoints endpoints, QString clientId)
    : ImportService(ImportServices::teams(), std::move(preferences), std::move(tokens), std::move(http),
                    endpoints.graph),
      m_clock(std::move(clock)), m_signIn(this->http(), endpoints.login, std::move(clientId), kScope) {}

QString TeamsService::clientIdFromBuildSettings() {
    return MicrosoftSignIn::clientIdFromBuildSettings();
}

// A pasted key or token cannot connect this service; `connectWithAuthorizationCode` does.
QCoro::Task<bool> TeamsService::connect(QString, QString) {
    co_return false;
}

QUrl TeamsService::buildAuthorizeUrl() {
    return m_signIn.buildAuthorizeUrl();
}

TokenSession TeamsService::session() const {
    return TokenSession(StoredTokens(tokens(), kKeys, m_clock), m_signIn.refresher(), m_clock,
                        TokenSession::Expiry::renewWhenMissing);
}

QCoro::Task<bool> TeamsService::connectWithAuthorizationCode(QString code) {
    const auto self = shared_from_this();
    const std::optional<OAuthTokens> answer = co_await m_signIn.exchangeCode(code);
    if (!answer)
        co_return false;
    TokenSession tokens = session();
    // Must come before the name is read, because `fetchDisplayName` takes its token from the
    // store. A refused code has returned above with nothing saved.
    co_await tokens.tokens().save(*answer);
    // Connected from here on: the name only labels the account, so failing to read it fails nothing.
    std::optional<QString> name;
    try {
        name = co_await fetchDisplayName();
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("TeamsService"),
                           QStringLiteral("display name not read: ") + QString::fromUtf8(e.what()));
    }
    // Runs after a failed read too, then with no name.
    co_await storeAccountName(name);
    co_return true;
}

QCoro::Task<std::optional<HttpResponse>> TeamsService::get(std::shared_ptr<ApiClient> graph, QUrl url,
                                                           QString token) {
    HttpRequest request;
    request.url = std::move(url);
    const QByteArray authorization = "Bearer " + token.toUtf8();
    const QStringList secrets{token};
    co_return co_await sendVia(graph, std::move(request), authorization, secrets);
}

// Without a usable token, without an answer or on a status other than 200 the name is simply none;
// a 401 here does not go through `revoked`.
QCoro::Task<std::optional<QString>> TeamsService::fetchDisplayName() {
    TokenSession tokens = session();
    const std::optional<QString> token = co_await tokens.validAccessToken();
    if (!token)
        co_return std::nullopt;
    const std::optional<HttpResponse> response =
        co_await get(api(), api()->url(QStringLiteral("/v1.0/me")), *token);
    if (!response || response->status != 200)
        co_return std::nullopt;
    co_return ApiJson::text(object(*response), "displayName");
}

QCoro::Task<Json> TeamsService::getJson(QUrl url) {
    TokenSession tokens = session();
    const std::shared_ptr<ApiClient> graph = api();
    // The token is a parameter so that the session decides which one each attempt uses. Client and
    // URL are captured by value and stay valid while the request is suspended.
    const TokenSession::Attempt attempt = [graph, url](QString token) { return get(graph, url, token); };
    const std::optional<HttpResponse> response = co_await tokens.authorized(attempt);
    if (!response)
        throw TaskImportException(TaskImportErrorType::unauthorized,
                                  QStringLiteral("Microsoft Teams is not connected"));
    // Handled ahead of the general status check, which would report refused credentials as a plain
    // API error.
    if (response->status == 401)
        co_await revoked();
    if (response->status != 200)
        throw TaskImportException(TaskImportErrorType::api, QStringLiteral("Microsoft Graph error ") +
                                                                QString::number(response->status));
    co_return object(*response);
}

QCoro::Task<std::vector<ExternalTaskCard>> TeamsService::fetchImportableCards() {
    const auto self = shared_from_this();
    // The expansion brings each chat's last message along in the same answer, which saves a
    // request per chat.
    const QueryItems query{{QStringLiteral("$expand"), QStringLiteral("lastMessagePreview")},
                           {QStringLiteral("$top"), QStringLiteral("50")}};
    std::optional<QUrl> next =
        api()->url(QStringLiteral("/v1.0/me/chats"), query, ApiClient::QueryEncoding::form);
    std::vector<ExternalTaskCard> cards;
    while (next) {
        const Json page = co_await getJson(*next);
        for (const Json& chat : ApiJson::array(page, "value", descriptor().name))
            cards.push_back(ExternalTaskCard::fromTeamsChatJson(chat));
        const std::optional<QString> link = ApiJson::text(page, "@odata.nextLink");
        // The link already carries the query for the next page and is used whole. With full pages,
        // 120 chats take three requests of 50, 50 and 20; the last page has no link, which ends
        // the loop.
        next = link ? std::optional<QUrl>(QUrl(*link, QUrl::StrictMode)) : std::nullopt;
    }
    co_return cards;
}
