#include "services/reports/ai_insights_service.h"

#include "platform/cloud/cloud_errors.h"
#include "services/repository/authenticated_http_client.h"

#include <nlohmann/json.hpp>

namespace {

const QString kTable = QStringLiteral("ai_insights");
const QString kFunction = QStringLiteral("generate-ai-insights");

} // namespace

AiInsightsService::AiInsightsService(std::shared_ptr<CloudClient> client, std::shared_ptr<HttpSender> direct)
    : m_client(std::move(client)), m_direct(std::move(direct)) {
    if (!m_direct) {
        const std::weak_ptr<CloudClient> weak = m_client;
        m_direct = std::make_shared<AuthenticatedHttpClient>(
            std::make_shared<HttpClientSender>(), m_client->publishableKey(),
            [weak]() -> std::shared_ptr<CloudAuthClient> {
                const auto client = weak.lock();
                return client ? client->authClient() : nullptr;
            });
    }
}

QCoro::Task<void> AiInsightsService::deleteDay(QString userId, QString dateKey) {
    auto query = m_client->from(kTable);
    query.eq(QStringLiteral("user_id"), userId).eq(QStringLiteral("date"), dateKey);
    co_await send(m_direct, query.removeRequest());
}

QCoro::Task<void> AiInsightsService::generate(QString dateKey) {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_client->url() + QStringLiteral("/functions/v1/") + Http::encodeComponent(kFunction),
                       QUrl::StrictMode);
    request.headers = m_client->authHeaders();
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(nlohmann::ordered_json{{"date", dateKey.toStdString()}}.dump());
    // The hosted function has a language model write the summary, which takes a while.
    request.timeout = std::chrono::seconds(120);
    co_await send(m_direct, std::move(request));
}

QCoro::Task<void> AiInsightsService::send(std::shared_ptr<HttpSender> sender, HttpRequest request) {
    const HttpResponse response = co_await sender->send(std::move(request));
    if (response.status < 200 || response.status > 299) {
        const CloudErrors::ErrorBody error =
            CloudErrors::readErrorBody(response.status, response.body, "code");
        throw CloudRequestError(response.status, error.message, error.code);
    }
}
