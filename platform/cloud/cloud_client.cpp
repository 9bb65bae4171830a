/*
 * Starts table queries, calls edge functions and holds the client shared by the process. A
 * function call takes its headers from the auth client's current session and goes through execute,
 * which turns an error status into an exception. The auth client gets the same address, key and
 * sender, so a change of sender must reach both.
 */
#include "platform/cloud/cloud_client.h"

#include "platform/cloud/cloud_errors.h"

namespace {

// Empty until setShared is called, so shared() can return null before that.
std::shared_ptr<CloudClient>& sharedSlot() {
    static std::shared_ptr<CloudClient> client;
    return client;
}

} // namespace

nlohmann::ordered_json CloudFunctionResponse::json() const {
    if (body.trimmed().isEmpty())
        return nullptr;
    // With exceptions off, malformed text gives a discarded value, replaced by null below.
    auto parsed = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return parsed.is_discarded() ? nlohmann::ordered_json() : parsed;
}

CloudClient::CloudClient(QString url, QString publishableKey, std::shared_ptr<HttpSender> sender,
                         std::shared_ptr<CredentialStore> credentials, std::shared_ptr<Clock> clock)
    : m_url(std::move(url)), m_publishableKey(std::move(publishableKey)), m_sender(sender) {
    // Paths appended later begin with a slash; a base ending in two slashes loses both, so none is
    // doubled.
    while (m_url.endsWith(QLatin1Char('/')))
        m_url.chop(1);
    m_auth = std::make_shared<CloudAuthClient>(m_url, m_publishableKey, std::move(sender),
                                               std::move(credentials), std::move(clock));
}

std::shared_ptr<CloudClient> CloudClient::shared() {
    return sharedSlot();
}

void CloudClient::setShared(std::shared_ptr<CloudClient> client) {
    sharedSlot() = std::move(client);
}

void CloudClient::setHttpSender(std::shared_ptr<HttpSender> sender) {
    m_sender = sender;
    m_auth->setHttpSender(std::move(sender));
}

CloudTableQuery CloudClient::from(const QString& table) {
    return CloudTableQuery(shared_from_this(), table);
}

HttpHeaders CloudClient::authHeaders() const {
    const auto& session = m_auth->currentSession();
    const QString bearer = session ? session->accessToken : m_publishableKey;
    return {{"apikey", m_publishableKey.toUtf8()}, {"Authorization", "Bearer " + bearer.toUtf8()}};
}

QCoro::Task<HttpResponse> CloudClient::execute(HttpRequest request) {
    auto self = shared_from_this();
    // The local copy keeps this sender alive until its answer arrives, even when setHttpSender
    // replaces the member meanwhile; self does the same for the client.
    const std::shared_ptr<HttpSender> sender = m_sender;
    HttpResponse response = co_await sender->send(std::move(request));
    if (response.status >= 400) {
        const CloudErrors::ErrorBody error =
            CloudErrors::readErrorBody(response.status, response.body, "code");
        throw CloudRequestError(response.status, error.message, error.code);
    }
    co_return response;
}

QCoro::Task<CloudFunctionResponse> CloudClient::invokeFunction(QString name, nlohmann::ordered_json body) {
    auto self = shared_from_this();
    HttpRequest request;
    request.method = "POST";
    request.url =
        QUrl(m_url + QStringLiteral("/functions/v1/") + Http::encodeComponent(name), QUrl::StrictMode);
    request.headers = authHeaders();
    request.headers.emplace_back("Content-Type", "application/json");
    // dump throws on a string that is not valid UTF-8, and nothing is sent then.
    request.body = QByteArray::fromStdString(body.dump());
    const HttpResponse response = co_await execute(std::move(request));
    co_return CloudFunctionResponse{response.status, response.headers, response.body};
}
