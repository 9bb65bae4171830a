#include "services/integrations/jira_service.h"

#include <QHostAddress>

namespace {

using Json = nlohmann::ordered_json;

const QString kJql = QStringLiteral("assignee=currentUser() AND resolution=Unresolved");

} // namespace

JiraService::JiraService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                         std::shared_ptr<HttpClient> http)
    : ImportService(ImportServices::jira(), std::move(preferences), std::move(tokens), std::move(http),
                    QUrl()) {}

QString JiraService::stripTrailingSlash(const QString& site) {
    return site.endsWith(QLatin1Char('/')) ? site.chopped(1) : site;
}

bool JiraService::isSafeSite(const QString& site) {
    const QUrl url(site, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QHostAddress host(url.host());
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback()));
}

TaskImportException JiraService::unsafeSite() const {
    return TaskImportException(TaskImportErrorType::api,
                               QStringLiteral("The Jira site address must start with https://"));
}

QCoro::Task<HttpResponse> JiraService::get(QUrl url, QString email, QString token) {
    HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}};
    const QByteArray authorization = "Basic " + (email + QLatin1Char(':') + token).toUtf8().toBase64();
    // The site is the base: the credentials go to its scheme, host and port only.
    auto site = std::make_shared<ApiClient>(http(), url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery));
    const QStringList secrets{token, QString::fromLatin1(authorization.mid(6))};
    co_return co_await sendVia(site, std::move(request), authorization, secrets);
}

QCoro::Task<bool> JiraService::connect(QString, QString) {
    co_return false;
}

QCoro::Task<bool> JiraService::connect(QString email, QString token, QString siteUrl) {
    const auto self = shared_from_this();
    if (siteUrl.isEmpty())
        co_return false;
    const QString site = stripTrailingSlash(siteUrl);
    if (!isSafeSite(site))
        throw unsafeSite();
    const HttpResponse response =
        co_await get(ApiClient::address(QUrl(site), QStringLiteral("/rest/api/3/myself")), email, token);
    if (response.status != 200)
        co_return false;
    const Json profile = object(response);
    co_await store(QStringLiteral("jira_site_url"), site);
    co_await store(QStringLiteral("jira_email"), email);
    co_await store(QStringLiteral("jira_token"), token);
    co_await storeAccountName(ApiJson::text(profile, "displayName"));
    co_return true;
}

QCoro::Task<std::vector<ExternalTaskCard>> JiraService::fetchImportableCards() {
    const auto self = shared_from_this();
    const QStringList keys{QStringLiteral("jira_site_url"), QStringLiteral("jira_email"),
                           QStringLiteral("jira_token")};
    const QStringList credentials = co_await require(keys);
    const QString& site = credentials.at(0);
    if (!isSafeSite(site))
        throw unsafeSite();
    std::vector<ExternalTaskCard> cards;
    qint64 received = 0;
    for (;;) {
        const QueryItems query{
            {QStringLiteral("jql"), kJql},
            {QStringLiteral("startAt"), QString::number(received)},
            {QStringLiteral("fields"), QStringLiteral("summary,description,duedate,project")}};
        const QUrl url = ApiClient::address(QUrl(site), QStringLiteral("/rest/api/3/search"), query,
                                            ApiClient::QueryEncoding::form);
        const HttpResponse response = co_await get(url, credentials.at(1), credentials.at(2));
        co_await expectOk(response.status, true);
        const Json page = object(response);
        const Json& issues = ApiJson::array(page, "issues", descriptor().name);
        for (const Json& issue : issues)
            cards.push_back(ExternalTaskCard::fromJiraJson(issue));
        received += static_cast<qint64>(issues.size());
        const std::optional<Json> total = ApiJson::at(page, {"total"});
        if (issues.empty() || !total || !total->is_number() || received >= total->get<double>())
            break;
    }
    co_return cards;
}
