/*
 * Lists the starred messages of one Gmail account and turns each into a card. The list gives only
 * ids, so every message costs a second request, and all of these go through readJson().
 * Connecting, disconnecting and token handling are left to GoogleAccountAccess, which works on the
 * same account store that listAccounts() reads.
 */
#include "services/integrations/gmail_multi_account_service.h"

#include "services/integrations/task_import_exception.h"

namespace {

using Json = nlohmann::ordered_json;

const QString kMessagesPath = QStringLiteral("/gmail/v1/users/me/messages");
const QString kGmailWhat = QStringLiteral("Gmail");

const GoogleAccountAccess::ReadTexts kReadTexts{
    QStringLiteral("Gmail account is not connected"),
    QStringLiteral("Gmail authorization was revoked"),
    QStringLiteral("Gmail API error "),
};

QCoro::Task<Json> readJson(std::shared_ptr<GoogleAccountAccess> access, std::shared_ptr<ApiClient> api,
                           QString accountId, QUrl url) {
    // Gmail's own refusal tells when the token has expired: the stored expiry is not consulted.
    co_return co_await access->readJson<TaskImportException>(accountId, api, url,
                                                             TokenSession::Expiry::ignore, kReadTexts);
}

} // namespace

// `store` and `http` are copied, not moved, because several members take them. OAuth scopes are
// separated by a space; the email scope is there because connecting an account reads its address
// from Google's user info.
GmailMultiAccountService::GmailMultiAccountService(std::shared_ptr<GmailAccountStore> store,
                                                   std::shared_ptr<HttpClient> http,
                                                   const GoogleEndpoints& endpoints, GoogleOAuthClient client,
                                                   std::shared_ptr<Clock> clock,
                                                   std::shared_ptr<TimerFactory> timers)
    : m_store(store), m_api(std::make_shared<ApiClient>(http, endpoints.gmail)),
      m_access(std::make_shared<GoogleAccountAccess>(store, http, endpoints, std::move(client),
                                                     std::move(timers), std::move(clock),
                                                     kReadOnlyScope + QLatin1Char(' ') + kEmailScope)) {}

QCoro::Task<AccountConnectionAttempt> GmailMultiAccountService::beginConnectAccount() {
    return m_access->beginConnect();
}

QCoro::Task<void> GmailMultiAccountService::disconnectAccount(QString accountId) {
    return m_access->disconnect(std::move(accountId));
}

QCoro::Task<std::vector<ExternalTaskCard>> GmailMultiAccountService::fetchImportableCards(QString accountId) {
    // Local copies keep the access and the client alive through all requests, so the loop never
    // touches `this` after a suspension.
    const std::shared_ptr<GoogleAccountAccess> access = m_access;
    const std::shared_ptr<ApiClient> api = m_api;
    std::vector<ExternalTaskCard> cards;
    // Absent for the first page. The search is repeated unchanged with each page token. With 120
    // starred messages in pages of 50, 50 and 20, this makes 3 list requests and 120 message
    // requests.
    std::optional<QString> pageToken;
    do {
        QueryItems query{{QStringLiteral("q"), QStringLiteral("is:starred")},
                         {QStringLiteral("maxResults"), QStringLiteral("50")}};
        if (pageToken)
            query.emplace_back(QStringLiteral("pageToken"), *pageToken);
        const Json page = co_await readJson(access, api, accountId, api->url(kMessagesPath, query));
        for (const Json& entry : ApiJson::array(page, "messages", kGmailWhat)) {
            // The id as the list gave it, one path segment.
            const QString id = ApiJson::requiredText(entry, "id", kGmailWhat);
            // The metadata format leaves out the body, and the header filter names the one header
            // that fromGmailJson() looks for; the two spellings of "Subject" must agree.
            const QUrl url = api->url(kMessagesPath + QLatin1Char('/') + ApiClient::pathSegment(id),
                                      {{QStringLiteral("format"), QStringLiteral("metadata")},
                                       {QStringLiteral("metadataHeaders"), QStringLiteral("Subject")}});
            const Json message = co_await readJson(access, api, accountId, url);
            cards.push_back(ExternalTaskCard::fromGmailJson(message));
        }
        // Gmail leaves this out on the last page, which ends the loop.
        pageToken = ApiJson::text(page, "nextPageToken");
    } while (pageToken);
    co_return cards;
}
