#pragma once

#include "platform/async/clock.h"
#include "platform/http/http_client.h"
#include "services/integrations/authorization_flow.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

// A device sign-in that could not start.
class GithubDeviceAuthException : public std::runtime_error {
  public:
    explicit GithubDeviceAuthException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }
    // "GithubDeviceAuthException: " followed by the message.
    QString toString() const { return QStringLiteral("GithubDeviceAuthException: ") + m_message; }

  private:
    QString m_message;
};

// GitHub's device sign-in (OAuth 2.0 device authorization grant): GitHub gives a user code, the
// user enters it on GitHub's page, and the application polls GitHub's token endpoint at the pace
// GitHub asks for until the user has approved, refused, or the code has expired.
class GithubDeviceAuth final : public AuthorizationFlow {
  public:
    // Waits the given time; replaceable so that polling runs without real waiting in tests.
    using Delay = std::function<QCoro::Task<void>(std::chrono::seconds)>;

    GithubDeviceAuth(std::shared_ptr<HttpClient> http, Delay delay,
                     QUrl base = QUrl(QStringLiteral("https://github.com")),
                     QString clientId = clientIdFromBuildSettings());

    // Asks for a device code (scope "repo") and starts polling. The pending sign-in's address is
    // GitHub's verification page and its user code the code to enter there. Throws
    // GithubDeviceAuthException when GitHub refuses or answers without the codes; a transport
    // failure is the HTTP client's.
    QCoro::Task<PendingAuthorization> begin() override;

    // A wait on the timers.
    static Delay timerDelay(std::shared_ptr<TimerFactory> timers);
    static QString clientIdFromBuildSettings();

  private:
    struct Poll;
    // One answer of the token endpoint: the token, or whether to ask again after the interval.
    struct Answer {
        std::optional<QString> token;
        bool again = false;
    };
    static QCoro::Task<void> pollForToken(std::shared_ptr<Poll> poll);
    static QCoro::Task<Answer> nextAnswer(std::shared_ptr<Poll> poll);

    std::shared_ptr<HttpClient> m_http;
    Delay m_delay;
    QUrl m_base;
    QString m_clientId;
};
