#pragma once

#include "models/date_time.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "services/repository/aggregate_cloud_path.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class AppRepository;
class Clock;
class PreferencesStore;

// Cuts one user's sessions of one local day into 15-minute (epoch-aligned) aggregates per category
// and per application, and stores what is new or changed. Aggregates of running blocks stay local;
// a finished block goes through the normal path once, and is then remembered as sent under
// "synced_hours" (for ten days). One instance serves the whole process: it holds the set of rebuilds
// now running and the sent set.
class AggregationService : public QObject {
  public:
    static inline const QString kSyncedHoursKey = QStringLiteral("synced_hours");

    AggregationService(AppRepository& repository, PreferencesStore& preferences, Clock& clock,
                       std::unique_ptr<AggregateCloudPath> cloudPath = nullptr);
    ~AggregationService() override;

    // Rebuilds the aggregates of the local calendar day that holds `day`. Every session that overlaps
    // the day counts with its part inside the day, so a session across midnight adds to both days.
    // Never fails: errors are logged. A rebuild of a user and day that is running already is dropped.
    QCoro::Task<void> rebuildDay(QString userId, DateTime day);

    // The block that holds `time` (epoch-aligned, 900 s), as a UTC value.
    static DateTime blockStart(const DateTime& time);
    static QString categoryAggregateId(const QString& userId, const DateTime& block, qint64 categoryId);
    static QString appAggregateId(const QString& userId, const DateTime& block, const QString& appName,
                                  const QString& domain, qint64 categoryId);
    static QString syncedKey(const HourlyCategoryAggregate& aggregate);
    static QString syncedKey(const HourlyAppAggregate& aggregate);

  private:
    struct DayData;
    struct Fresh;

    QCoro::Task<DayData> readDay(const QString& userId, const DateTime& dayStart, const DateTime& dayEnd);
    static Fresh computeBlocks(const QString& userId, const DayData& data, const DateTime& dayStart,
                               const DateTime& dayEnd);
    template <typename T>
    QCoro::Task<void> saveBlockAggregates(std::vector<T> existing, std::vector<T> fresh);
    template <typename T> QCoro::Task<void> upsertSynced(T aggregate, QString key);
    void loadSyncedSet();
    void markSynced(const QString& key);
    void writeSyncedSet();

    AppRepository& m_repository;
    PreferencesStore& m_preferences;
    Clock& m_clock;
    std::unique_ptr<AggregateCloudPath> m_cloud;
    QSet<QString> m_activeRebuilds;
    std::optional<QSet<QString>> m_synced; // read and pruned at the first rebuild
    bool m_syncedChanged = false;
};
