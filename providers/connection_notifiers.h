#pragma once

#include "providers/connection_notifier.h"
#include "services/integrations/jira_service.h"
#include "services/integrations/outlook_calendar_service.h"
#include "services/integrations/teams_service.h"

// One connection notifier per single-account service: ten import services and two calendars.
// Each is its own type; a service connected in its own way has its own `connect`.

using ImportConnectionNotifier = ConnectionNotifier<TaskImportIntegration>;
using CalendarServiceConnectionNotifier = ConnectionNotifier<CalendarIntegration>;

// A service connected with a token (or key) that the user pasted or a sign-in gave.
class TokenConnectionNotifier : public ImportConnectionNotifier {
  public:
    // `apiKey`: what the service's `connect` gets besides the token (empty for all but Trello).
    TokenConnectionNotifier(std::shared_ptr<TaskImportIntegration> service, QString serviceName,
                            std::function<void()> afterChange = {}, QString apiKey = {})
        : ImportConnectionNotifier(std::move(service), std::move(serviceName), std::move(afterChange)),
          m_apiKey(std::move(apiKey)) {}

    // True when the service accepted the token and the state is connected; never throws.
    QCoro::Task<bool> connect(QString token) {
        const QString apiKey = m_apiKey;
        return runConnect(
            [apiKey, token](TaskImportIntegration& service) { return service.connect(apiKey, token); });
    }

  private:
    QString m_apiKey;
};

class SlackConnectionNotifier final : public TokenConnectionNotifier {
    using TokenConnectionNotifier::TokenConnectionNotifier;
};
class NotionConnectionNotifier final : public TokenConnectionNotifier {
    using TokenConnectionNotifier::TokenConnectionNotifier;
};
class TodoistConnectionNotifier final : public TokenConnectionNotifier {
    using TokenConnectionNotifier::TokenConnectionNotifier;
};
class LinearConnectionNotifier final : public TokenConnectionNotifier {
    using TokenConnectionNotifier::TokenConnectionNotifier;
};
class MondayConnectionNotifier final : public TokenConnectionNotifier {
    using TokenConnectionNotifier::TokenConnectionNotifier;
};
class AsanaConnectionNotifier final : public TokenConnectionNotifier {
    using TokenConnectionNotifier::TokenConnectionNotifier;
};
// The token comes from the device sign-in.
class GithubConnectionNotifier final : public TokenConnectionNotifier {
    using TokenConnectionNotifier::TokenConnectionNotifier;
};
// The token comes from the Trello sign-in; the application's Trello key goes with it.
class TrelloConnectionNotifier final : public TokenConnectionNotifier {
    using TokenConnectionNotifier::TokenConnectionNotifier;
};

// Jira: the account's e-mail, the site address and the API token, as the Jira tile passes them.
class JiraConnectionNotifier final : public ConnectionNotifier<JiraService> {
  public:
    using ConnectionNotifier<JiraService>::ConnectionNotifier;
    QCoro::Task<bool> connect(QString email, QString siteUrl, QString token) {
        return runConnect(
            [email, siteUrl, token](JiraService& service) { return service.connect(email, token, siteUrl); });
    }
};

// Microsoft Teams: the code the user pasted back from Microsoft's sign-in page.
class TeamsConnectionNotifier final : public ConnectionNotifier<TeamsService> {
  public:
    using ConnectionNotifier<TeamsService>::ConnectionNotifier;
    QCoro::Task<bool> connect(QString code) {
        const QString trimmed = code.trimmed();
        return runConnect(
            [trimmed](TeamsService& service) { return service.connectWithAuthorizationCode(trimmed); });
    }
};

// The Outlook calendar: the code the user pasted back from Microsoft's sign-in page; its label is
// the account's e-mail.
class OutlookConnectionNotifier final : public CalendarServiceConnectionNotifier {
  public:
    using CalendarServiceConnectionNotifier::CalendarServiceConnectionNotifier;
    QCoro::Task<bool> connect(QString code) {
        const QString trimmed = code.trimmed();
        return runConnect([trimmed](CalendarIntegration& service) -> QCoro::Task<bool> {
            // Only the Outlook client exchanges a code; any other calendar refuses it.
            if (auto* outlook = dynamic_cast<OutlookCalendarService*>(&service))
                return outlook->connectWithAuthorizationCode(trimmed);
            return service.connect();
        });
    }
};
// The system calendar: connecting asks the user for access. It has no account label.
class CalendarConnectionNotifier final : public CalendarServiceConnectionNotifier {
  public:
    using CalendarServiceConnectionNotifier::CalendarServiceConnectionNotifier;
    QCoro::Task<bool> connect() {
        return runConnect([](CalendarIntegration& service) { return service.connect(); });
    }
};

using SlackConnectionState = ConnectionState;
using NotionConnectionState = ConnectionState;
using TodoistConnectionState = ConnectionState;
using LinearConnectionState = ConnectionState;
using JiraConnectionState = ConnectionState;
using MondayConnectionState = ConnectionState;
using AsanaConnectionState = ConnectionState;
using GithubConnectionState = ConnectionState;
using TrelloConnectionState = ConnectionState;
using TeamsConnectionState = ConnectionState;
using OutlookConnectionState = ConnectionState;
using CalendarConnectionState = ConnectionState;
