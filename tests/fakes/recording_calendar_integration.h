/*
 * Answers from plain fields that a test sets beforehand or changes between calls. Connecting and
 * disconnecting change the connected flag, while a fetch works from the scripted events without
 * looking at that flag. isAvailable and eventsOn leave no entry in the record, so a test can use
 * eventsOn to work out the expected answer without disturbing it.
 */
#pragma once

#include "services/integrations/calendar_integration.h"
#include "services/integrations/calendar_integration_exception.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

// A calendar with scripted events, connection and failure; answers the events that touch the
// asked day, sorted by start, and records each call by name.
class RecordingCalendarIntegration final : public CalendarIntegration {
  public:
    QCoro::Task<bool> isConnected() override {
        calls << QStringLiteral("isConnected");
        co_return connected;
    }
    std::optional<QString> connectedAccountEmail() const override { return accountEmail; }
    QCoro::Task<bool> connect() override {
        calls << QStringLiteral("connect");
        // A refused connect also ends a connection that was there before.
        connected = grantsAccess;
        co_return connected;
    }
    QCoro::Task<bool> isAvailable() override { co_return available; }
    QCoro::Task<void> disconnect() override {
        calls << QStringLiteral("disconnect");
        connected = false;
        co_return;
    }
    QCoro::Task<std::vector<ExternalCalendarEvent>> fetchEventsForDay(DateTime day) override {
        calls << QStringLiteral("fetchEventsForDay");
        // The call is already recorded here, and the failure stays set, so later fetches throw too
        // until the test resets it.
        if (failure)
            throw *failure;
        co_return eventsOn(day);
    }

    std::vector<ExternalCalendarEvent> eventsOn(const DateTime& day) const {
        std::vector<ExternalCalendarEvent> found;
        // The day may be given as a moment within it; the overlap check gets its local midnight.
        const DateTime midnight = day.toLocal().startOfDay();
        for (const ExternalCalendarEvent& event : events)
            if (event.overlapsDay(midnight))
                found.push_back(event);
        // Stable, so events with the same start keep the order the test gave them.
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.start < b.start; });
        return found;
    }

    bool connected = true;
    bool grantsAccess = true;
    bool available = true;
    std::optional<QString> accountEmail;
    std::vector<ExternalCalendarEvent> events;
    std::optional<CalendarIntegrationException> failure;
    QStringList calls;
};
