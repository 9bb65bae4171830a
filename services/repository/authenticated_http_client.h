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
// credentials). A request whose token the backend refuses (401) refreshes the session once
// and goes again.
//
// A user's queued write goes only as that user (`sendAs`): with a valid token of the account
// that made it, or not at all. Sent with the publishable key or another account's token, the
// backend's row policies would answer it as done while changing nothing.
class AuthenticatedHttpClient final : public AccountSender {
  public:
    using AuthSource = std::function<std::shared_ptr<CloudAuthClient>()>;

    // `auth` yields the authentication of the process-wide cloud client at each send
    // (by default that of CloudClient::shared()).
    AuthenticatedHttpClient(std::shared_ptr<HttpSender> inner, QString publishableKey, AuthSource auth = {});

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    QString signedInAccount() const override;
    QCoro::Task<HttpResponse> sendAs(HttpRequest request, QString account) override;

  private:
    // The access token the request was given; empty when none.
    QCoro::Task<QString> refreshHeaders(HttpRequest& request);
    void setCredentials(HttpRequest& request, const QString& accessToken, bool add) const;
    // A valid token of `account` (refreshed when spent, or when the backend refused `refused`);
    // NoAccountToken when there is none.
    static QCoro::Task<QString> tokenOf(std::shared_ptr<CloudAuthClient> auth, QString account, QString refused);
    QCoro::Task<HttpResponse> sendLogged(std::shared_ptr<HttpSender> inner, HttpRequest request) const;

    std::shared_ptr<HttpSender> m_inner;
    QString m_publishableKey;
    AuthSource m_auth;
};
