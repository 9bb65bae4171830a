#include "services/tracking/aggregation_service.h"

#include "models/app_session.h"
#include "models/category.h"
#include "models/user_category_setting.h"
#include "platform/async/clock.h"
#include "platform/prefs/preferences_store.h"
#include "services/shell/app_config.h"
#include "platform/log/app_logger.h"
#include "services/repository/app_repository.h"
#include "services/metrics/chart_data_helper.h"
#include "services/tracking/effective_categories.h"
#include "services/tracking/url_domain.h"
#include "utils/uuid.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <map>
#include <tuple>

namespace {

const QString kTag = QStringLiteral("AggregationService");
constexpr std::int64_t kBlockSeconds = 900;
constexpr std::int64_t kSyncedKeepSeconds = 864000; // ten days
constexpr std::int64_t kZoneMarginSeconds = 15 * 3600;

QString blockText(const DateTime& block) {
    return block.toUtc().toIso8601();
}

// The day as the log lines write it: 2026-03-02 00:00:00.000.
QString logText(const DateTime& day) {
    return day.toIso8601().replace(QLatin1Char('T'), QLatin1Char(' '));
}

QString idText(const std::optional<qint64>& categoryId, const std::shared_ptr<const Category>& category) {
    const auto id = derivedCategoryId(categoryId, category);
    return id ? QString::number(*id) : QString();
}

bool sameValues(const HourlyCategoryAggregate& a, const HourlyCategoryAggregate& b) {
    return a.durationSeconds == b.durationSeconds && a.switchCount == b.switchCount;
}

bool sameValues(const HourlyAppAggregate& a, const HourlyAppAggregate& b) {
    return a.durationSeconds == b.durationSeconds;
}

// The stored texts of dates compare in time order within one zone flag; a margin of the largest
// zone offset on both sides covers values stored with the other flag, and the exact test is made
// on the records afterwards.
LocalQuery between(const QString& field, const QString& userId, const DateTime& from, const DateTime& to) {
    LocalQuery query;
    query.where.push_back({QStringLiteral("userId"), LocalQuery::Compare::equals, userId});
    query.where.push_back({field, LocalQuery::Compare::greaterOrEqual, from.toIso8601()});
    query.where.push_back({field, LocalQuery::Compare::lessThan, to.toIso8601()});
    return query;
}

// Sessions that began before the window but may reach into it: ended after its start, or still open.
LocalQuery startedBefore(const QString& userId, const DateTime& from, bool open) {
    LocalQuery query;
    query.where.push_back({QStringLiteral("userId"), LocalQuery::Compare::equals, userId});
    query.where.push_back({QStringLiteral("startTime"), LocalQuery::Compare::lessThan, from.toIso8601()});
    if (open) {
        query.where.push_back({QStringLiteral("endTime"), LocalQuery::Compare::equals, SqlValue{}});
        query.where.push_back(
            {QStringLiteral("durationSeconds"), LocalQuery::Compare::greaterThan, std::int64_t(0)});
    } else {
        query.where.push_back(
            {QStringLiteral("endTime"), LocalQuery::Compare::greaterOrEqual, from.toIso8601()});
    }
    return query;
}

// Sessions that begin near the day, and those that began before and ended (or run) into it.
std::vector<LocalQuery> sessionQueries(const QString& userId, const DateTime& from, const DateTime& to) {
    return {between(QStringLiteral("startTime"), userId, from, to), startedBefore(userId, from, false),
            startedBefore(userId, from, true)};
}

template <typename T>
void keepOnDay(std::vector<T>& aggregates, const QString& userId, const DateTime& dayStart,
               const DateTime& dayEnd) {
    std::erase_if(aggregates,
                  [&](const T& a) { return a.userId != userId || a.hour < dayStart || a.hour >= dayEnd; });
}

std::shared_ptr<const Category> fallbackOf(const std::vector<Category>& categories) {
    if (const Category* miscellaneous = findMiscellaneous(categories))
        return std::make_shared<const Category>(*miscellaneous);
    if (!categories.empty())
        return std::make_shared<const Category>(categories.front());
    return nullptr;
}

} // namespace

struct AggregationService::DayData {
    std::vector<Category> categories;
    EffectiveCategories effective;
    std::vector<AppSession> sessions; // those overlapping the day (or starting on it), earliest first
    std::vector<HourlyCategoryAggregate> existingCategories;
    std::vector<HourlyAppAggregate> existingApps;
};

struct AggregationService::Fresh {
    std::vector<HourlyCategoryAggregate> categories;
    std::vector<HourlyAppAggregate> apps;
};

AggregationService::AggregationService(AppRepository& repository, PreferencesStore& preferences, Clock& clock,
                                       std::unique_ptr<AggregateCloudPath> cloudPath)
    : m_repository(repository), m_preferences(preferences), m_clock(clock),
      m_cloud(cloudPath ? std::move(cloudPath) : std::make_unique<AggregateCloudPath>(repository)) {}

AggregationService::~AggregationService() = default;

DateTime AggregationService::blockStart(const DateTime& time) {
    return alignToInterval(time).toUtc();
}

QString AggregationService::categoryAggregateId(const QString& userId, const DateTime& block,
                                                qint64 categoryId) {
    return Uuid::v5(QStringLiteral("quarn:hourly_category_aggregate:%1:%2:%3")
                        .arg(userId, blockText(block), QString::number(categoryId)));
}

QString AggregationService::appAggregateId(const QString& userId, const DateTime& block,
                                           const QString& appName, const QString& domain, qint64 categoryId) {
    const QString appKey =
        appName + QLatin1Char('|') + domain + QLatin1Char('|') + QString::number(categoryId);
    return Uuid::v5(
        QStringLiteral("quarn:hourly_app_aggregate:%1:%2:%3").arg(userId, blockText(block), appKey));
}

QString AggregationService::syncedKey(const HourlyCategoryAggregate& a) {
    return a.userId.value_or(QString()) + QLatin1Char('|') + blockText(a.hour) + QLatin1Char('|') +
           idText(a.categoryId, a.category);
}

QString AggregationService::syncedKey(const HourlyAppAggregate& a) {
    return QStringLiteral("app|") + blockText(a.hour) + QLatin1Char('|') + a.userId.value_or(QString()) +
           QLatin1Char('|') + a.appName + QLatin1Char('|') + a.urlDomain.value_or(QString()) +
           QLatin1Char('|') + idText(a.categoryId, a.category);
}

QCoro::Task<void> AggregationService::rebuildDay(QString userId, DateTime day) {
    QPointer<AggregationService> self(this);
    const DateTime dayStart = day.toLocal().startOfDay();
    const DateTime dayEnd = dayStart.addDays(1).startOfDay();
    const QString guardKey = userId + QLatin1Char(':') + dayStart.toIso8601();
    if (m_activeRebuilds.contains(guardKey)) {
        AppLogger::debug(kTag, QStringLiteral("Already rebuilding stats for %1. Skipping duplicate request.")
                                   .arg(logText(dayStart)));
        co_return;
    }
    m_activeRebuilds.insert(guardKey);
    AppLogger::debug(
        kTag, QStringLiteral("Aggregating stats for day: %1 for user: %2").arg(logText(dayStart), userId));

    std::optional<ErrorInfo> failure;
    try {
        loadSyncedSet();
        const DayData data = co_await readDay(userId, dayStart, dayEnd);
        if (!self)
            co_return;
        if (data.sessions.empty())
            AppLogger::debug(kTag, QStringLiteral("No sessions found for %1. Cleaning up old aggregates.")
                                       .arg(logText(dayStart)));
        Fresh fresh = computeBlocks(userId, data, dayStart, dayEnd);
        co_await saveBlockAggregates(data.existingCategories, std::move(fresh.categories));
        if (!self)
            co_return;
        co_await saveBlockAggregates(data.existingApps, std::move(fresh.apps));
        if (!self)
            co_return;
        AppLogger::debug(kTag,
                         QStringLiteral("Completed generating hourly aggregates for user: %1 on %2. Daily "
                                        "summaries are handled on the server.")
                             .arg(userId, logText(dayStart)));
    } catch (...) {
        failure = ErrorInfo::fromCurrentException();
    }
    if (!self)
        co_return;
    if (failure)
        AppLogger::error(kTag, QStringLiteral("Error in AggregationService.rebuildDay"), *failure);
    writeSyncedSet();
    m_activeRebuilds.remove(guardKey);
}

QCoro::Task<AggregationService::DayData>
AggregationService::readDay(const QString& userId, const DateTime& dayStart, const DateTime& dayEnd) {
    DayData data;
    data.categories = co_await m_repository.get<Category>(ReadPolicy::localOnly);
    std::vector<UserCategorySetting> settings =
        co_await m_repository.get<UserCategorySetting>(ReadPolicy::localOnly);
    std::erase_if(settings, [&](const UserCategorySetting& s) { return s.userId != userId; });
    data.effective = resolveEffectiveCategories(data.categories, settings);

    // Only the rows near the day are read; a session may also have begun long before and still
    // reach into it.
    const DateTime from = dayStart.addSeconds(-kZoneMarginSeconds);
    const DateTime to = dayEnd.addSeconds(kZoneMarginSeconds);
    const std::vector<LocalQuery> queries = sessionQueries(userId, from, to);
    for (const LocalQuery& query : queries) {
        std::vector<AppSession> found = co_await m_repository.get<AppSession>(ReadPolicy::localOnly, query);
        for (AppSession& session : found) {
            const bool startsOnDay = session.startTime >= dayStart && session.startTime < dayEnd;
            const bool reachesIn = session.startTime < dayStart && session.effectiveEnd() > dayStart;
            if (session.userId == userId && (startsOnDay || reachesIn))
                data.sessions.push_back(std::move(session));
        }
    }
    std::stable_sort(data.sessions.begin(), data.sessions.end(),
                     [](const AppSession& a, const AppSession& b) { return a.startTime < b.startTime; });

    const LocalQuery hourQuery = between(QStringLiteral("hour"), userId, from.toUtc(), to.toUtc());
    data.existingCategories =
        co_await m_repository.get<HourlyCategoryAggregate>(ReadPolicy::localOnly, hourQuery);
    data.existingApps = co_await m_repository.get<HourlyAppAggregate>(ReadPolicy::localOnly, hourQuery);
    keepOnDay(data.existingCategories, userId, dayStart, dayEnd);
    keepOnDay(data.existingApps, userId, dayStart, dayEnd);
    co_return data;
}

AggregationService::Fresh AggregationService::computeBlocks(const QString& userId, const DayData& data,
                                                            const DateTime& dayStart,
                                                            const DateTime& dayEnd) {
    using CategoryKey = std::pair<std::int64_t, qint64>;               // block (ms), category id
    using AppKey = std::tuple<std::int64_t, QString, QString, qint64>; // block, app, domain, category id
    std::map<CategoryKey, qint64> categorySeconds;
    std::map<CategoryKey, qint64> switches;
    std::map<AppKey, qint64> appSeconds;

    const std::shared_ptr<const Category> fallback = fallbackOf(data.categories);
    std::optional<QString> lastGroup;
    for (const AppSession& session : data.sessions) {
        const qint64 seconds = session.durationSeconds.value_or(0);
        if (seconds < 1)
            continue;
        const std::shared_ptr<const Category> category = session.category ? session.category : fallback;
        if (!category)
            continue;
        const qint64 categoryId = category->id.value_or(9);
        const Category* effective = data.effective.find(categoryId);
        const QString group = ChartDataHelper::getFunctionalGroup(effective ? effective : category.get());
        const DateTime start = session.startTime;
        const DateTime end = session.endTime.value_or(start.addSeconds(seconds));
        // A switch counts on the day the session starts; one carried over from the day before only sets the
        // group.
        if (lastGroup && *lastGroup != group && start >= dayStart)
            switches[{blockStart(start).millisecondsSinceEpoch(), categoryId}] += 1;

        const QString domain =
            extractUrlDomain(session.appName, session.windowTitle.value_or(QString())).value_or(QString());
        // Only the part of the session inside the day counts here; the rest belongs to its own day.
        DateTime t = std::max(start, dayStart);
        const DateTime stop = std::min(end, dayEnd);
        while (t < stop) {
            const DateTime block = blockStart(t);
            const DateTime pieceEnd = std::min(block.addSeconds(kBlockSeconds), stop);
            const qint64 piece = t.microsecondsTo(pieceEnd) / 1000000;
            const std::int64_t blockMs = block.millisecondsSinceEpoch();
            categorySeconds[{blockMs, categoryId}] += piece;
            appSeconds[{blockMs, session.appName, domain, categoryId}] += piece;
            t = pieceEnd;
        }
        lastGroup = group;
    }

    QHash<qint64, std::shared_ptr<const Category>> byId;
    for (const Category& category : data.categories)
        if (category.id)
            byId.insert(*category.id, std::make_shared<const Category>(category));
    const auto categoryFor = [&](qint64 id) {
        auto found = byId.value(id);
        return found ? found : fallback;
    };

    Fresh fresh;
    for (const auto& [key, seconds] : categorySeconds) {
        const auto category = categoryFor(key.second);
        if (seconds <= 0 || !category)
            continue;
        const DateTime block = DateTime::fromMillisecondsSinceEpoch(key.first, true);
        const auto switchCount = switches.find(key);
        fresh.categories.emplace_back(HourlyCategoryAggregate::Params{
            .id = categoryAggregateId(userId, block, key.second),
            .userId = userId,
            .category = category,
            .categoryId = category->id,
            .hour = block,
            .durationSeconds = seconds,
            .switchCount = switchCount == switches.end() ? 0 : switchCount->second});
    }
    for (const auto& [key, seconds] : appSeconds) {
        const auto& [blockMs, appName, domain, categoryId] = key;
        const auto category = categoryFor(categoryId);
        if (seconds <= 0 || !category)
            continue;
        const DateTime block = DateTime::fromMillisecondsSinceEpoch(blockMs, true);
        fresh.apps.emplace_back(
            HourlyAppAggregate::Params{.id = appAggregateId(userId, block, appName, domain, categoryId),
                                       .userId = userId,
                                       .appName = appName,
                                       .urlDomain = domain.isEmpty() ? std::nullopt : std::optional(domain),
                                       .category = category,
                                       .categoryId = category->id,
                                       .hour = block,
                                       .durationSeconds = seconds});
    }
    return fresh;
}

template <typename T>
QCoro::Task<void> AggregationService::saveBlockAggregates(std::vector<T> existing, std::vector<T> fresh) {
    QPointer<AggregationService> self(this);
    const DateTime now = m_clock.nowUtc();
    const auto hasBlockEnded = [&now](const T& aggregate) {
        return now >= aggregate.hour.addSeconds(kBlockSeconds);
    };

    QHash<QString, std::size_t> index; // of two with the same key the later stays
    for (std::size_t i = 0; i < existing.size(); ++i)
        index.insert(syncedKey(existing[i]), i);

    for (T& aggregate : fresh) {
        const QString key = syncedKey(aggregate);
        const auto found = index.find(key);
        const bool unchanged = found != index.end() && sameValues(existing[found.value()], aggregate);
        if (found != index.end())
            index.erase(found);
        const bool ended = hasBlockEnded(aggregate);
        if (unchanged) {
            // A finished block goes out once; without a cloud to reach there is nothing to send or mark,
            // so a later switch to cloud sync still sends it.
            if (ended && !m_synced->contains(key) && m_cloud->reachesCloud(aggregate))
                co_await upsertSynced(aggregate, key);
        } else if (!ended) {
            m_repository.localStore().upsert(aggregate); // a running block stays local
        } else {
            co_await upsertSynced(aggregate, key);
        }
        if (!self)
            co_return;
    }

    // What is left is no longer produced.
    std::vector<std::size_t> gone(index.begin(), index.end());
    std::sort(gone.begin(), gone.end());
    for (std::size_t i : gone) {
        const T& aggregate = existing[i];
        std::optional<ErrorInfo> failure;
        try {
            if (hasBlockEnded(aggregate))
                co_await m_cloud->remove(aggregate);
            else
                m_repository.localStore().remove(aggregate);
        } catch (...) {
            failure = ErrorInfo::fromCurrentException();
        }
        if (!self)
            co_return;
        if (failure)
            AppLogger::warning(kTag, QStringLiteral("Failed to delete aggregate"), failure);
    }
}

template <typename T> QCoro::Task<void> AggregationService::upsertSynced(T aggregate, QString key) {
    QPointer<AggregationService> self(this);
    const bool reachesCloud = m_cloud->reachesCloud(aggregate);
    std::optional<ErrorInfo> failure;
    try {
        co_await m_cloud->upsert(aggregate);
    } catch (...) {
        failure = ErrorInfo::fromCurrentException();
    }
    if (!self)
        co_return;
    if (failure) {
        // Kept locally and unmarked, so a later rebuild of the day tries the cloud again.
        AppLogger::warning(kTag, QStringLiteral("Failed to upsert aggregate"), failure);
        m_repository.localStore().upsert(aggregate);
        co_return;
    }
    // Only a write that went to the cloud counts as sent.
    if (reachesCloud)
        markSynced(key);
}

void AggregationService::loadSyncedSet() {
    if (m_synced)
        return;
    const QStringList stored = m_preferences.getStringList(kSyncedHoursKey).value_or(QStringList());
    const QSet<QString> read(stored.begin(), stored.end());
    const DateTime cutoff = m_clock.nowUtc().addSeconds(-kSyncedKeepSeconds);
    QSet<QString> kept;
    for (const QString& entry : read) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        if (parts.size() < 2)
            continue;
        const auto time = DateTime::parse(parts[1]);
        if (time && *time > cutoff)
            kept.insert(entry);
    }
    m_synced = kept;
    m_syncedChanged = kept.size() < read.size();
    writeSyncedSet();
}

void AggregationService::markSynced(const QString& key) {
    m_synced->insert(key);
    m_syncedChanged = true;
}

void AggregationService::writeSyncedSet() {
    // Once per rebuild rather than per key: the whole set is rewritten each time, and a day can
    // finish hundreds of blocks at once. A key lost to a crash only means that block is sent again.
    if (!m_synced || !m_syncedChanged)
        return;
    QStringList list(m_synced->begin(), m_synced->end());
    list.sort();
    m_preferences.setStringList(kSyncedHoursKey, list);
    m_syncedChanged = false;
}
