#pragma once

#include "services/integrations/google_account_access.h"
#include "services/integrations/integration_account_store.h"
#include "services/integrations/multi_account_calendar.h"

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// One incremental read of an account's primary calendar.
struct GoogleEventChanges {
    std::vector<nlohmann::ordered_json> events; // the "items" exactly as Google gave them
    std::optional<QString> nextSyncToken{};
    bool syncTokenExpired = false; // Google refused the sync token: read again without one
};

// The gateway to Google Calendar for any number of connected Google accounts: the events of a local
// day from the calendars the user selected in Google (kept 300 seconds per account and day),
// connecting and disconnecting accounts, and the reads and writes of two-way sync on the primary
// calendar of an account.
class GoogleCalendarMultiAccountService final
    : public MultiAccountCalendar,
      public std::enable_shared_from_this<GoogleCalendarMultiAccountService> {
  public:
    static inline const QString kCalendarScope =
        QStringLiteral("https://www.googleapis.com/auth/calendar.events");
    static inline const QString kEmailScope =
        QStringLiteral("https://www.googleapis.com/auth/userinfo.email");
    static constexpr qint64 kDayCacheSeconds = 300;

    GoogleCalendarMultiAccountService(std::shared_ptr<GoogleAccountStore> store,
                                      std::shared_ptr<HttpClient> http, const GoogleEndpoints& endpoints = {},
                                      GoogleOAuthClient client = GoogleOAuthClient::fromBuildSettings(),
                                      std::shared_ptr<Clock> clock = SystemClock::shared(),
                                      std::shared_ptr<TimerFactory> timers = QtTimerFactory::shared());

    std::vector<IntegrationAccount> listAccounts() const override { return m_store->listAccounts(); }
    QCoro::Task<AccountConnectionAttempt> beginConnectAccount() override;
    // Also forgets the account's cached days.
    QCoro::Task<void> disconnectAccount(QString accountId) override;
    QCoro::Task<std::vector<ExternalCalendarEvent>> fetchEventsForDay(QString accountId,
                                                                      DateTime day) override;

    std::optional<QString> primaryDualSyncAccountId() const override {
        return m_store->primaryDualSyncAccountId();
    }
    void setPrimaryDualSyncAccount(const QString& accountId) override {
        m_store->setPrimaryDualSyncAccount(accountId);
    }
    void clearPrimaryDualSyncAccount() override { m_store->clearPrimaryDualSyncAccount(); }

    // The changed events of the account's primary calendar: since `syncToken`, or without one all
    // single events from `earliest` on. None when there is no token, no answer or an unexpected status.
    QCoro::Task<std::optional<GoogleEventChanges>>
    fetchChangedEvents(QString accountId, std::optional<QString> syncToken, std::optional<DateTime> earliest);
    // Deletes one event of the primary calendar; an event already gone counts as deleted.
    QCoro::Task<bool> deleteEvent(QString accountId, QString eventId);
    // Creates an event of the primary calendar for a task; its id, or none when it failed.
    QCoro::Task<std::optional<QString>> createEvent(QString accountId, DateTime start, DateTime end,
                                                    QString taskId, QString title);
    // Changes the title and times of an event of the primary calendar; true when Google took it.
    QCoro::Task<bool> updateEvent(QString accountId, QString eventId, DateTime start, DateTime end,
                                  QString title);

  private:
    struct CachedDay {
        std::vector<ExternalCalendarEvent> events;
        DateTime fetchedAt;
    };
    struct CalendarRef {
        QString id;
        std::optional<QString> backgroundColor;
    };

    QCoro::Task<std::vector<CalendarRef>> fetchSelectedCalendars(QString accountId);
    QCoro::Task<std::vector<ExternalCalendarEvent>>
    fetchCalendarEvents(QString accountId, CalendarRef calendar, DateTime dayStart);
    QCoro::Task<nlohmann::ordered_json> getJson(QString accountId, QUrl url);
    // The write and change-list path: none without a token or an answer; a 401 after one refresh is
    // answered as it came, and the account stays.
    QCoro::Task<std::optional<HttpResponse>> send(QString accountId, QByteArray method, QUrl url,
                                                  std::optional<nlohmann::ordered_json> body = std::nullopt);
    static QCoro::Task<std::optional<HttpResponse>> sendAttempt(std::shared_ptr<ApiClient> api,
                                                                HttpRequest request, QString token);
    QUrl primaryEventsUrl(const QString& eventId = QString()) const;

    std::shared_ptr<GoogleAccountStore> m_store;
    std::shared_ptr<ApiClient> m_api;
    GoogleAccountAccess m_access;
    std::shared_ptr<Clock> m_clock;
    std::map<QString, std::map<qint64, CachedDay>> m_dayCache; // account id → day start (µs) → day
};
