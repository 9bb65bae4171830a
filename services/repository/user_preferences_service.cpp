#include "services/repository/user_preferences_service.h"

#include "platform/log/app_logger.h"
#include "platform/offline/offline_queue_client.h"
#include "services/repository/data_preferences.h"

#include <QTimeZone>

namespace {
const QString kUserPreferencesServiceTag = QStringLiteral("UserPreferencesService");
}

UserPreferencesService::UserPreferencesService(std::shared_ptr<UserPreferencesRemote> remote,
                                               std::shared_ptr<Clock> clock, TimeZoneLookup timeZoneName)
    : m_remote(std::move(remote)), m_clock(std::move(clock)), m_timeZoneName(std::move(timeZoneName)) {}

nlohmann::ordered_json UserPreferencesService::buildRow(const QString& userId,
                                                        const nlohmann::ordered_json& columns,
                                                        const DateTime& now) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    row["user_id"] = userId.toStdString();
    for (const auto& [column, value] : columns.items())
        row[column] = value;
    row["updated_at"] = now.toUtc().toIso8601().toStdString();
    return row;
}

QString UserPreferencesService::formatTimeOfDay(const QTime& time) {
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString UserPreferencesService::systemTimeZoneName() {
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

QCoro::Task<void> UserPreferencesService::syncPreferences(QString languageCode) {
    // Copies: the service may be replaced while this waits.
    auto remote = m_remote;
    auto clock = m_clock;
    auto timeZoneName = m_timeZoneName;
    try {
        const auto userId = remote ? remote->currentUserId() : std::nullopt;
        if (!userId) {
            AppLogger::debug(kUserPreferencesServiceTag,
                             QStringLiteral("No logged in user. Skipping preference sync."));
            co_return;
        }
        // An account whose data stays here keeps its profile here too.
        if (DataPreferences::current() != DataStoragePreference::cloudSync) {
            AppLogger::debug(kUserPreferencesServiceTag, QStringLiteral("Data stays on this device. Skipping preference sync."));
            co_return;
        }
        const QString timeZone = timeZoneName();
        AppLogger::debug(kUserPreferencesServiceTag, QStringLiteral("Syncing preferences: timezone=") +
                                                         timeZone + QStringLiteral(", language=") +
                                                         languageCode);
        const nlohmann::ordered_json columns = {{"timezone", timeZone.toStdString()},
                                                {"language_code", languageCode.toStdString()}};
        co_await remote->upsertUserPreferences(buildRow(*userId, columns, clock->now()));
    } catch (const QueuedWithoutAnswer&) {
        // Offline: the row waits in the queue and goes out with a later pass; nothing failed.
        AppLogger::debug(kUserPreferencesServiceTag, QStringLiteral("Preferences queued until the backend answers."));
        co_return;
    } catch (...) {
        AppLogger::error(kUserPreferencesServiceTag, QStringLiteral("Sync preferences failed"),
                         ErrorInfo::fromCurrentException());
        co_return;
    }
    AppLogger::debug(kUserPreferencesServiceTag, QStringLiteral("Synced successfully."));
}

QCoro::Task<void> UserPreferencesService::syncTutorialCompleted(bool completed) {
    return upsert({{"tutorial_completed", completed}}, QStringLiteral("Sync tutorial completed failed"),
                  QString(), QString());
}

QCoro::Task<void> UserPreferencesService::syncOnboardingCompleted() {
    return upsert({{"onboarding_completed", true}}, QStringLiteral("Sync onboarding completed failed"),
                  QString(), QString());
}

QCoro::Task<void> UserPreferencesService::syncDataPreferences(bool aiMailSummaryEnabled, QString storageKey) {
    return upsert({{"data_storage_preference", storageKey.toStdString()},
                   {"ai_mail_summary_enabled", aiMailSummaryEnabled}},
                  QStringLiteral("Sync data preferences failed"),
                  QStringLiteral("No logged in user. Skipping data preference sync."),
                  QStringLiteral("Data preferences synced."));
}

QCoro::Task<void> UserPreferencesService::syncOnboardingAnswers(QString role, QTime workStart, QTime workEnd,
                                                                QList<bool> workDays) {
    // An account whose data stays here keeps its profile here too.
    if (DataPreferences::current() != DataStoragePreference::cloudSync) {
        AppLogger::debug(kUserPreferencesServiceTag, QStringLiteral("Data stays on this device. Skipping onboarding answers sync."));
        co_return;
    }
    nlohmann::ordered_json days = nlohmann::ordered_json::array();
    for (qsizetype i = 0; i < workDays.size(); ++i)
        if (workDays[i])
            days.push_back(static_cast<int>(i));
    nlohmann::ordered_json columns = nlohmann::ordered_json::object();
    columns["role"] = role.toStdString();
    columns["work_start"] = formatTimeOfDay(workStart).toStdString();
    columns["work_end"] = formatTimeOfDay(workEnd).toStdString();
    columns["work_days"] = days;
    co_await upsert(std::move(columns),
                  QStringLiteral("Sync onboarding answers failed"),
                  QStringLiteral("No logged in user. Skipping onboarding answers sync."),
                  QStringLiteral("Onboarding answers synced."));
}

QCoro::Task<void> UserPreferencesService::upsert(nlohmann::ordered_json columns, QString failureMessage,
                                                 QString signedOutMessage, QString doneMessage) {
    auto remote = m_remote;
    auto clock = m_clock;
    try {
        const auto userId = remote ? remote->currentUserId() : std::nullopt;
        if (!userId) {
            if (!signedOutMessage.isEmpty())
                AppLogger::debug(kUserPreferencesServiceTag, signedOutMessage);
            co_return;
        }
        co_await remote->upsertUserPreferences(buildRow(*userId, columns, clock->now()));
    } catch (const QueuedWithoutAnswer&) {
        AppLogger::debug(kUserPreferencesServiceTag, QStringLiteral("Preferences queued until the backend answers."));
        co_return;
    } catch (...) {
        AppLogger::error(kUserPreferencesServiceTag, failureMessage, ErrorInfo::fromCurrentException());
        co_return;
    }
    if (!doneMessage.isEmpty())
        AppLogger::debug(kUserPreferencesServiceTag, doneMessage);
}
