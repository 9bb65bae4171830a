#include "services/tracking/aggregation_service.h"

#include "models/app_session.h"
#include "models/category.h"
#include "models/user_category_setting.h"
#include "platform/async/clock.h"
#include "platform/cloud/async_result.h"
#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_store.h"
#include "services/metrics/chart_data_helper.h"
#include "services/repository/app_repository.h"
#include "services/shell/app_config.h"
#include "services/tracking/effective_categories.h"
#include "services/tracking/url_domain.h"
#include "utils/uuid.h"

#include <QHash>
#include <QPointer>
#include <QSet>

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

LocalQuery sessionsWhere(const QString& userId, std::vector<LocalQuery::Condition> conditions) {
    LocalQuery query;
    query.where.push_back({QStringLiteral("userId"), LocalQuery::Compare::equals, userId});
    for (LocalQuery::Condition& condition : conditions)
        query.where.push_back(std::move(condition));
    return query;
}

// The sessions that may touch the window [from, to), each read by an index range: those that begin
// in it; those that began before it and end in it; those that began before it and end after it (at
// least a day long, found by their length); and the open ones. Each condition is written so that the
// planner takes that index: a range on the start time or the local id order would make it walk the whole
// history. Only the open ones may also be in the first set; the caller keeps each session once.
std::vector<LocalQuery> sessionQueries(const QString& userId, const DateTime& from, const DateTime& to,
                                       qint64 minimumSpanSeconds) {
    using C = LocalQuery::Compare;
    const QString fromText = from.toIso8601();
    const QString toText = to.toIso8601();
    const LocalQuery::Condition beganBefore{QStringLiteral("startTime"), C::lessThan, fromText};
    LocalQuery longOnes{
        .where = {{QStringLiteral("durationSeconds"), C::greaterOrEqual, std::int64_t(minimumSpanSeconds)},
                  {QStringLiteral("endTime"), C::greaterOrEqual, toText},
                  beganBefore}};
    longOnes.orderBy = QStringLiteral("durationSeconds");
    return {sessionsWhere(userId, {{QStringLiteral("startTime"), C::greaterOrEqual, fromText},
                                   {QStringLiteral("startTime"), C::lessThan, toText}}),
            sessionsWhere(userId, {{QStringLiteral("endTime"), C::greaterOrEqual, fromText},
                                   {QStringLiteral("endTime"), C::lessThan, toText},
                                   beganBefore}),
            longOnes,
            sessionsWhere(userId, {{QStringLiteral("endTime"), C::equals, SqlValue{}},
                                   {QStringLiteral("durationSeconds"), C::greaterThan, std::int64_t(0)}})};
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

struct AggregationService::Running {
    bool again = false;
    AsyncResult<void> done;
};

template <typename T> struct AggregationService::SavePlan {
    std::vector<T> localWrites;               // new or changed
    std::vector<std::pair<T, QString>> sends; // finished blocks for the cloud, with their keys
    std::vector<T> localDeletes;              // no longer produced
    std::vector<T> cloudDeletes;              // of those, the finished ones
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
    const QString guardKey = userId + QLatin1Char(':') + dayStart.toIso8601();
    if (const std::shared_ptr<Running> running = m_activeRebuilds.value(guardKey)) {
        // The running rebuild may have read the sessions before the change that asks for this one.
        AppLogger::debug(kTag,
                         QStringLiteral("Already rebuilding stats for %1. Rebuilding again when it ends.")
                             .arg(logText(dayStart)));
        running->again = true;
        const AsyncResult<void> done = running->done;
        co_await done;
        co_return;
    }
    const auto running = std::make_shared<Running>();
    m_activeRebuilds.insert(guardKey, running);
    do {
        running->again = false;
        co_await rebuildOnce(userId, dayStart);
    } while (self && running->again);
    if (self)
        m_activeRebuilds.remove(guardKey);
    running->done.setValue();
}

QCoro::Task<void> AggregationService::rebuildOnce(QString userId, DateTime dayStart) {
    QPointer<AggregationService> self(this);
    const DateTime dayEnd = dayStart.addDays(1).startOfDay();
    AppLogger::debug(
        kTag, QStringLiteral("Aggregating stats for day: %1 for user: %2").arg(logText(dayStart), userId));
    std::optional<ErrorInfo> failure;
    try {
        loadSyncedSet();
        const DayData data = readDay(userId, dayStart, dayEnd);
        if (data.sessions.empty())
            AppLogger::debug(kTag, QStringLiteral("No sessions found for %1. Cleaning up old aggregates.")
                                       .arg(logText(dayStart)));
        Fresh fresh = computeBlocks(userId, data, dayStart, dayEnd);
        SavePlan<HourlyCategoryAggregate> categories =
            planSave(data.existingCategories, std::move(fresh.categories));
        SavePlan<HourlyAppAggregate> apps = planSave(data.existingApps, std::move(fresh.apps));
        {
            // The day's rows go to the local database in one transaction.
            SqliteTransaction transaction(m_repository.database());
            writeLocally(categories);
            writeLocally(apps);
            transaction.commit();
        }
        co_await sendToCloud(std::move(categories));
        if (!self)
            co_return;
        co_await sendToCloud(std::move(apps));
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
}

AggregationService::DayData AggregationService::readDay(const QString& userId, const DateTime& dayStart,
                                                        const DateTime& dayEnd) {
    LocalStore& store = m_repository.localStore();
    DayData data;
    data.categories = store.get<Category>();
    std::vector<UserCategorySetting> settings =
        store.get<UserCategorySetting>(LocalQuery::whereEquals(QStringLiteral("userId"), userId));
    data.effective = resolveEffectiveCategories(data.categories, settings);

    // Only the rows near the day are read; a session may also have begun long before and still
    // reach into it.
    const DateTime from = dayStart.addSeconds(-kZoneMarginSeconds);
    const DateTime to = dayEnd.addSeconds(kZoneMarginSeconds);
    QSet<QString> seen;
    for (const LocalQuery& query : sessionQueries(userId, from, to, dayStart.secondsTo(dayEnd) - 1)) {
        std::vector<AppSession> found = store.get<AppSession>(query);
        for (AppSession& session : found) {
            const bool startsOnDay = session.startTime >= dayStart && session.startTime < dayEnd;
            const bool reachesIn = session.startTime < dayStart && session.effectiveEnd() > dayStart;
            const QString id = session.id.value_or(QString());
            if (session.userId != userId || !(startsOnDay || reachesIn) ||
                (!id.isEmpty() && seen.contains(id)))
                continue;
            seen.insert(id);
            data.sessions.push_back(std::move(session));
        }
    }
    std::stable_sort(data.sessions.begin(), data.sessions.end(),
                     [](const AppSession& a, const AppSession& b) { return a.startTime < b.startTime; });

    const LocalQuery hourQuery = between(QStringLiteral("hour"), userId, from.toUtc(), to.toUtc());
    data.existingCategories = store.get<HourlyCategoryAggregate>(hourQuery);
    data.existingApps = store.get<HourlyAppAggregate>(hourQuery);
    keepOnDay(data.existingCategories, userId, dayStart, dayEnd);
    keepOnDay(data.existingApps, userId, dayStart, dayEnd);
    return data;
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
AggregationService::SavePlan<T> AggregationService::planSave(std::vector<T> existing,
                                                             std::vector<T> fresh) const {
    const DateTime now = m_clock.nowUtc();
    const auto hasBlockEnded = [&now](const T& aggregate) {
        return now >= aggregate.hour.addSeconds(kBlockSeconds);
    };

    QHash<QString, std::size_t> index; // of two with the same key the later stays
    for (std::size_t i = 0; i < existing.size(); ++i)
        index.insert(syncedKey(existing[i]), i);

    SavePlan<T> plan;
    for (T& aggregate : fresh) {
        QString key = syncedKey(aggregate);
        const auto found = index.find(key);
        const bool unchanged = found != index.end() && sameValues(existing[found.value()], aggregate);
        if (found != index.end())
            index.erase(found);
        // A finished block goes out once; without a cloud to reach there is nothing to send or mark,
        // so a later switch to cloud sync still sends it. A running block stays local.
        const bool send = hasBlockEnded(aggregate) && m_cloud->reachesCloud(aggregate) &&
                          (!unchanged || !m_synced->contains(key));
        if (!unchanged)
            plan.localWrites.push_back(aggregate);
        if (send)
            plan.sends.emplace_back(std::move(aggregate), std::move(key));
    }

    // What is left is no longer produced.
    std::vector<std::size_t> gone(index.begin(), index.end());
    std::sort(gone.begin(), gone.end());
    for (std::size_t i : gone) {
        if (hasBlockEnded(existing[i]) && m_cloud->reachesCloud(existing[i]))
            plan.cloudDeletes.push_back(existing[i]);
        plan.localDeletes.push_back(std::move(existing[i]));
    }
    return plan;
}

template <typename T> void AggregationService::writeLocally(const SavePlan<T>& plan) {
    LocalStore& store = m_repository.localStore();
    for (const T& aggregate : plan.localWrites)
        store.upsert(aggregate);
    for (const T& aggregate : plan.localDeletes)
        store.remove(aggregate);
}

template <typename T> QCoro::Task<void> AggregationService::sendToCloud(SavePlan<T> plan) {
    QPointer<AggregationService> self(this);
    for (auto& [aggregate, key] : plan.sends) {
        std::optional<ErrorInfo> failure;
        try {
            co_await m_cloud->upsert(aggregate);
        } catch (...) {
            failure = ErrorInfo::fromCurrentException();
        }
        if (!self)
            co_return;
        if (failure) {
            // Stored locally and left unmarked, so a later rebuild of the day tries the cloud again.
            AppLogger::warning(kTag, QStringLiteral("Failed to upsert aggregate"), failure);
            continue;
        }
        markSynced(key);
    }
    for (T& aggregate : plan.cloudDeletes) {
        std::optional<ErrorInfo> failure;
        try {
            co_await m_cloud->remove(aggregate);
        } catch (...) {
            failure = ErrorInfo::fromCurrentException();
        }
        if (!self)
            co_return;
        if (failure)
            AppLogger::warning(kTag, QStringLiteral("Failed to delete aggregate"), failure);
    }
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
