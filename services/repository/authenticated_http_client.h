#pragma once

#include "platform/cloud/http_sender.h"

#include <QString>

#include <functional>
#include <memory>

class CloudAuthClient;

// The client at the bottom of every cloud request. A request replayed from the offline
// queue still carries the headers it was queued with; this puts the current access
// token and the publishable key into them at the moment of sending, refreshing an
// expired session first, and logs the backend's error answers (shortened, without
// credentials).
class AuthenticatedHttpClient final : public HttpSender {
  public:
    using AuthSource = std::function<std::shared_ptr<CloudAuthClient>()>;

    // `auth` yields the authentication of the process-wide cloud client at each send
    // (by default that of CloudClient::shared()).
    AuthenticatedHttpClient(std::shared_ptr<HttpSender> inner, QString publishableKey, AuthSource auth = {});

    QCoro::Task<HttpResponse> send(HttpRequest request) override;

  private:
    QCoro::Task<void> refreshHeaders(HttpRequest& request);

    std::shared_ptr<HttpSender> m_inner;
    QString m_publishableKey;
    AuthSource m_auth;
};
