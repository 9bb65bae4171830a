#pragma once

#include "platform/async/clock.h"
#include "services/integrations/authorization_flow.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

// Trello's sign-in: Trello's authorization page sends the browser back to a listener on 127.0.0.1
// with the user's token in the address's fragment, which a browser never sends to a server. The
// listener therefore first answers with a small page whose script hands the token over to it in
// the query, together with a random value that only that page knows, so that no other page can
// slip a token of its own in.
class TrelloOAuthLoopback final : public AuthorizationFlow {
  public:
    // Trello accepts the return address only on these ports.
    static inline const std::vector<quint16> kPorts{51423, 51424, 51425};
    static constexpr std::chrono::seconds kSilenceLimit{300};

    TrelloOAuthLoopback(std::shared_ptr<TimerFactory> timers,
                        QUrl authorizeBase = QUrl(QStringLiteral("https://trello.com")),
                        QString apiKey = apiKeyFromBuildSettings(), std::vector<quint16> ports = kPorts);

    // Listens on the first free port and gives the authorization page to open. Its token is the
    // user's token, or none when the sign-in was cancelled or 300 s passed without any request.
    // Throws when none of the ports is free.
    QCoro::Task<PendingAuthorization> begin() override;

    static QString apiKeyFromBuildSettings();
    // The page that takes the token from the fragment and hands it over with `state`.
    static QByteArray handOverPage(const QString& state);

  private:
    std::shared_ptr<TimerFactory> m_timers;
    QUrl m_authorizeBase;
    QString m_apiKey;
    std::vector<quint16> m_ports;
};
