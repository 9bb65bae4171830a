#pragma once

#include "models/date_time.h"
#include "platform/async/clock.h"
#include "services/repository/user_preferences_remote.h"

#include <QList>
#include <QTime>

#include <functional>
#include <memory>

// Mirrors some settings and the onboarding answers to the user's row of "user_preferences". Write-only
// and best effort: nothing happens while signed out, and a failure is logged, never passed on.
class UserPreferencesService {
public:
    using TimeZoneLookup = std::function<QString()>;

    // A null `remote` behaves as signed out.
    UserPreferencesService(std::shared_ptr<UserPreferencesRemote> remote, std::shared_ptr<Clock> clock,
                           TimeZoneLookup timeZoneName = systemTimeZoneName);

    QCoro::Task<void> syncPreferences(QString languageCode);
    QCoro::Task<void> syncTutorialCompleted(bool completed);
    QCoro::Task<void> syncOnboardingCompleted();
    // `storageKey` is the storage key of the storage preference ("offline_only", …).
    QCoro::Task<void> syncDataPreferences(bool aiMailSummaryEnabled, QString storageKey);
    // `workDays` is indexed from Sunday.
    QCoro::Task<void> syncOnboardingAnswers(QString role, QTime workStart, QTime workEnd, QList<bool> workDays);

    // The row written: "user_id", the given columns, then "updated_at" as UTC text with "Z".
    static nlohmann::ordered_json buildRow(const QString& userId, const nlohmann::ordered_json& columns,
                                           const DateTime& now);
    // Two-digit hour, colon, two-digit minute ("07:05").
    static QString formatTimeOfDay(const QTime& time);
    static QString systemTimeZoneName();

private:
    // Upserts `columns` for the current user; `signedOutMessage` (when given) is logged while signed out.
    QCoro::Task<void> upsert(nlohmann::ordered_json columns, QString failureMessage, QString signedOutMessage,
                             QString doneMessage);

    std::shared_ptr<UserPreferencesRemote> m_remote;
    std::shared_ptr<Clock> m_clock;
    TimeZoneLookup m_timeZoneName;
};
