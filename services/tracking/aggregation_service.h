#pragma once

#include "models/date_time.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "services/repository/aggregate_cloud_path.h"

#include <QCoroTask>
#include <QHash>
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
// and per application, and stores what is new or changed, all in one local transaction. Aggregates of
// running blocks stay local; a finished block goes through the normal path once, and is then
// remembered as sent under "synced_hours" (for ten days). One instance serves the whole process: it
// holds the rebuilds now running and the sent set. A day's reads use the indexes on the session start,
// end and length and on the aggregate hour, so a rebuild costs the same in a long history as in a
// short one.
class AggregationService : public QObject {
  public:
    static inline const QString kSyncedHoursKey = QStringLiteral("synced_hours");

    AggregationService(AppRepository& repository, PreferencesStore& preferences, Clock& clock,
                       std::unique_ptr<AggregateCloudPath> cloudPath = nullptr);
    ~AggregationService() override;

    // Rebuilds the aggregates of the local calendar day that holds `day`. Every session that overlaps
    // the day counts with its part inside the day, so a session across midnight adds to both days.
    // Never fails: errors are logged. A rebuild asked for while the same user and day is rebuilding
    // runs again once that one ends (however many were asked for meanwhile), and completes with it.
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
    struct Running;

    QCoro::Task<void> rebuildOnce(QString userId, DateTime dayStart);
    DayData readDay(const QString& userId, const DateTime& dayStart, const DateTime& dayEnd);
    static Fresh computeBlocks(const QString& userId, const DayData& data, const DateTime& dayStart,
                               const DateTime& dayEnd);
    // What a save does: the local writes (made in one transaction with the other type's), then the
    // cloud writes.
    template <typename T> struct SavePlan;
    template <typename T> SavePlan<T> planSave(std::vector<T> existing, std::vector<T> fresh) const;
    template <typename T> void writeLocally(const SavePlan<T>& plan);
    template <typename T> QCoro::Task<void> sendToCloud(SavePlan<T> plan);
    void loadSyncedSet();
    void markSynced(const QString& key);
    void writeSyncedSet();

    AppRepository& m_repository;
    PreferencesStore& m_preferences;
    Clock& m_clock;
    std::unique_ptr<AggregateCloudPath> m_cloud;
    QHash<QString, std::shared_ptr<Running>> m_activeRebuilds; // by guard key
    std::optional<QSet<QString>> m_synced; // read and pruned at the first rebuild
    bool m_syncedChanged = false;
};
