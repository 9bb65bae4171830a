#pragma once

#include "platform/http/http_client.h"

#include <QCoroTask>
#include <QString>

#include <stdexcept>

// Something that sends one HTTP request and gives its answer. The cloud client sends
// every request through one of these, so the offline queue and the authenticated
// client can be stacked underneath it.
class HttpSender {
  public:
    virtual ~HttpSender() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

// No valid token of the account a write belongs to is at hand (signed out, another account signed in,
// a refresh that failed or waits): nothing was sent, and the write waits for one.
class NoAccountToken : public std::runtime_error {
  public:
    NoAccountToken() : std::runtime_error("No valid token of the write's account; it waits") {}
};

// A sender that sends a user's writes only as that user: it puts a valid token of the account
// into the request, and refuses (NoAccountToken) when it has none, so nothing of the user goes out
// without the user.
class AccountSender : public HttpSender {
  public:
    // The account signed in now; empty when none is.
    virtual QString signedInAccount() const = 0;
    // Sends `request` with a valid token of `account`; an empty account needs no user and the request
    // goes out as `send` sends it. Throws NoAccountToken before sending anything when there is no token.
    virtual QCoro::Task<HttpResponse> sendAs(HttpRequest request, QString account) = 0;
};

// The plain network client as a sender.
class HttpClientSender final : public HttpSender {
  public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override { return m_client.send(std::move(request)); }

  private:
    HttpClient m_client;
};
