#pragma once

#include "platform/channel/method_channel.h"
#include "platform/prefs/preferences_store.h"
#include "services/integrations/calendar_integration.h"

#include <QCborMap>
#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

// The operating system's own calendar, reached through the host over the method channel
// "io.quarn/calendar". A host without a system calendar answers nothing on it: every call then
// fails with MissingPluginException, which reaches the caller; since connecting fails too, the
// calendar simply stays unconnected there. An error answer of the host (access refused, no
// calendar) is a platform failure that each operation handles as its comment says.
//
// Instances live in shared_ptr: an operation keeps its service alive until it ends.
class AppleCalendarService final : public CalendarIntegration,
                                   public std::enable_shared_from_this<AppleCalendarService> {
  public:
    static inline const QString kChannel = QStringLiteral("io.quarn/calendar");
    static inline const QString kConnectedKey = QStringLiteral("apple_calendar_connected");

    explicit AppleCalendarService(std::shared_ptr<PreferencesStore> preferences,
                                  BinaryMessenger* messenger = BinaryMessenger::defaultInstance());

    // Asks the user for access; stores the connection when granted. A platform failure is false.
    QCoro::Task<bool> connect() override;
    // False where the host does not answer the calendar channel (Linux, Windows): there no connect can
    // ever succeed.
    QCoro::Task<bool> isAvailable() override;
    // The stored connection, checked with the host: access withdrawn meanwhile forgets it.
    QCoro::Task<bool> isConnected() override;
    // The system calendar has no account address.
    std::optional<QString> connectedAccountEmail() const override { return std::nullopt; }
    // Forgets the connection; the access granted in the system stays.
    QCoro::Task<void> disconnect() override;
    // The events the host lists for the local day, sorted by start. Access withdrawn: the connection
    // is forgotten and `unauthorized`; another platform failure: `api`.
    QCoro::Task<std::vector<ExternalCalendarEvent>> fetchEventsForDay(DateTime day) override;

    // For two-way sync. A platform failure gives none / false.
    QCoro::Task<std::optional<QString>> defaultCalendarId();
    QCoro::Task<std::optional<std::vector<QCborMap>>> fetchEventsRaw(QString calendarId, DateTime start,
                                                                     DateTime end);
    QCoro::Task<std::optional<QString>> createEvent(DateTime start, DateTime end, QString title);
    QCoro::Task<bool> updateEvent(QString eventId, DateTime start, DateTime end, QString title);
    QCoro::Task<bool> deleteEvent(QString eventId);

    // Whole milliseconds since the epoch, rounded down.
    static qint64 channelTime(const DateTime& time);
    // A channel time as local time.
    static DateTime fromChannelTime(qint64 ms);
    // One event map of the host; a value of the wrong type throws TypeError.
    static ExternalCalendarEvent eventFromMap(const QCborMap& map);

  private:
    QCoro::Task<bool> hasAccess();

    std::shared_ptr<PreferencesStore> m_preferences;
    MethodChannel m_channel;
};
