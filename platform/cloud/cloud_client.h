#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/cloud_auth_client.h"
#include "platform/cloud/cloud_table_query.h"
#include "platform/cloud/http_sender.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>

class CredentialStore;

// The answer of an edge function.
struct CloudFunctionResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // The body as JSON; null when it is empty or not JSON.
    nlohmann::ordered_json json() const;
};

// Our client of the cloud backend: authentication under "/auth/v1", tables under
// "/rest/v1", edge functions under "/functions/v1". Every request goes through one
// pluggable sender (the offline queue's client in the application).
class CloudClient : public std::enable_shared_from_this<CloudClient> {
  public:
    CloudClient(QString url, QString publishableKey, std::shared_ptr<HttpSender> sender,
                std::shared_ptr<CredentialStore> credentials, std::shared_ptr<Clock> clock);

    // The process-wide client: created once, kept with its session across reconfigurations.
    static std::shared_ptr<CloudClient> shared();
    static void setShared(std::shared_ptr<CloudClient> client);

    const QString& url() const { return m_url; }
    const QString& publishableKey() const { return m_publishableKey; }
    CloudAuthClient& auth() { return *m_auth; }
    std::shared_ptr<CloudAuthClient> authClient() const { return m_auth; }

    // Makes the tables, functions and authentication send through another sender.
    void setHttpSender(std::shared_ptr<HttpSender> sender);

    CloudTableQuery from(const QString& table);

    // POST "/functions/v1/<name>" with a JSON body. An error status fails with CloudRequestError.
    QCoro::Task<CloudFunctionResponse>
    invokeFunction(QString name, nlohmann::ordered_json body = nlohmann::ordered_json::object());

    // "apikey" and "Authorization" for a request now: the session's access token, else the key.
    HttpHeaders authHeaders() const;
    // Sends through the current sender; an error status fails with CloudRequestError.
    QCoro::Task<HttpResponse> execute(HttpRequest request);

  private:
    QString m_url;
    QString m_publishableKey;
    std::shared_ptr<HttpSender> m_sender;
    std::shared_ptr<CloudAuthClient> m_auth;
};
