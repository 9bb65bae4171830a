#pragma once

#include "platform/http/http_client.h"

#include <QCoroTask>

// Something that sends one HTTP request and gives its answer. The cloud client sends
// every request through one of these, so the offline queue and the authenticated
// client can be stacked underneath it.
class HttpSender {
  public:
    virtual ~HttpSender() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

// The plain network client as a sender.
class HttpClientSender final : public HttpSender {
  public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override { return m_client.send(std::move(request)); }

  private:
    HttpClient m_client;
};
