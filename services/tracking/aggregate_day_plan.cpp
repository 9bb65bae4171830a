#include "services/tracking/aggregate_day_plan.h"

#include "platform/log/app_logger.h"

#include <QHash>

#include <algorithm>
#include <set>
#include <utility>

namespace {

using Owed = AggregateCloudLedger::Owed;

void logNoSessions(const DateTime& dayStart) {
    // The day as the log lines write it: 2026-03-02 00:00:00.000.
    AppLogger::debug(QStringLiteral("AggregationService"),
                     QStringLiteral("No sessions found for %1. Cleaning up old aggregates.")
                         .arg(dayStart.toIso8601().replace(QLatin1Char('T'), QLatin1Char(' '))));
}

bool sameValues(const HourlyCategoryAggregate& a, const HourlyCategoryAggregate& b) {
    return a.durationSeconds == b.durationSeconds && a.switchCount == b.switchCount;
}

bool sameValues(const HourlyAppAggregate& a, const HourlyAppAggregate& b) {
    return a.durationSeconds == b.durationSeconds;
}

// The fields of a stored aggregate that a fresh one of the same key changes (its key fields are the same).
QStringList changedFields(const HourlyCategoryAggregate& stored, const HourlyCategoryAggregate& fresh) {
    QStringList fields;
    if (stored.durationSeconds != fresh.durationSeconds)
        fields << QStringLiteral("durationSeconds");
    if (stored.switchCount != fresh.switchCount)
        fields << QStringLiteral("switchCount");
    return fields;
}

QStringList changedFields(const HourlyAppAggregate& stored, const HourlyAppAggregate& fresh) {
    return sameValues(stored, fresh) ? QStringList() : QStringList{QStringLiteral("durationSeconds")};
}

// A fresh aggregate that replaces a stored one takes the stored id: a rebuild that finds the ids
// changed (".exe" removed from a stored name since) rewrites the row it has, not a second one.
// `known`: the ids the cloud holds or is owed; `filled`: all it holds of the table is known.
template <typename T>
AggregateSavePlan<T> planSave(std::vector<T> existing, std::vector<KeyedAggregate<T>>& fresh,
                              const std::set<QString>& known, bool filled,
                              const AggregateCloudLedger::Rules& rules) {
    AggregateBlocks::KeyTexts keys;
    QHash<QString, std::size_t> index; // of two with the same key the later stays
    index.reserve(qsizetype(existing.size()));
    std::vector<std::size_t> gone; // the earlier of two with the same key is no longer produced
    for (std::size_t i = 0; i < existing.size(); ++i) {
        const QString key = keys.of(existing[i]);
        if (const auto at = index.find(key); at != index.end())
            gone.push_back(std::exchange(at.value(), i));
        else
            index.insert(key, i);
    }

    AggregateSavePlan<T> plan;
    const StoredCloudBlocks<T> blocks(existing, known);
    for (auto& [aggregate, key] : fresh) {
        const auto found = index.find(key);
        // A stored row answers to its own holding by the cloud, a new one to its block's.
        const QString standing = found != index.end() ? existing[found.value()].id.value_or(QString())
                                                      : blocks.standingFor(aggregate);
        const bool unchanged = found != index.end() && sameValues(existing[found.value()], aggregate);
        AggregateRowWrite<T> write{aggregate, {}};
        if (found != index.end()) {
            const T& stored = existing[found.value()];
            // The stored row of the block keeps its id, so it is changed, not joined by a second row.
            if (stored.id)
                aggregate.id = stored.id;
            write.row = aggregate;
            // Only its changed columns are written: the indexes of the others stay as they are.
            if (stored.primaryKey) {
                write.row.primaryKey = stored.primaryKey;
                write.fields = changedFields(stored, aggregate);
            }
            index.erase(found);
        }
        // Only a change of a row that belongs to the cloud, or a row made under cloud sync that never
        // reached it; a running block stays local.
        const auto send = rules.owesUpsert(
            aggregate, !unchanged,
            blocks.known(aggregate.id.value_or(QString())) || (!unchanged && blocks.known(standing)), filled);
        if (!unchanged)
            plan.localWrites.push_back(std::move(write));
        if (send == Owed::yes)
            plan.sends.emplace_back(aggregate, key);
        else if (send == Owed::ifHeld)
            plan.sendsIfHeld.emplace_back(aggregate, standing);
    }

    // What is left is no longer produced.
    gone.insert(gone.end(), index.begin(), index.end());
    std::sort(gone.begin(), gone.end());
    for (std::size_t i : gone) {
        const auto remove =
            rules.owesRemove(existing[i], known.count(existing[i].id.value_or(QString())) > 0, filled);
        if (remove != Owed::no)
            (remove == Owed::yes ? plan.cloudDeletes : plan.cloudDeletesIfHeld).push_back(existing[i]);
        plan.localDeletes.push_back(std::move(existing[i]));
    }
    return plan;
}

// The plan of a day whose stored aggregates are the fresh ones: only the sends.
template <typename T>
AggregateSavePlan<T> planSends(const std::vector<KeyedAggregate<T>>& fresh, const std::set<QString>& known,
                               bool filled, const AggregateCloudLedger::Rules& rules) {
    AggregateSavePlan<T> plan;
    for (const auto& [aggregate, key] : fresh)
        if (rules.owesUpsert(aggregate, false, known.count(aggregate.id.value_or(QString())) > 0, filled) ==
            Owed::yes)
            plan.sends.emplace_back(aggregate, key);
    return plan;
}

} // namespace

AggregateDayPlan planAggregateDay(const QString& dayKey, AggregateDayRead read,
                                  const std::shared_ptr<const KnownAggregateDay>& known,
                                  const DateTime& dayStart, const AggregateCloudLedger::Rules& rules) {
    AggregateDayPlan planned;
    AggregatePlans plans;
    if (read.unchanged && known) {
        if (known->noSessions)
            logNoSessions(dayStart);
        plans.categories =
            planSends(known->blocks.categories, read.knownCategories, read.filledCategories, rules);
        plans.apps = planSends(known->blocks.apps, read.knownApps, read.filledApps, rules);
        planned.batches = AggregateBatchWriter::inBatches(plans);
        return planned;
    }
    planned.readAnew = true;
    const AggregateDayRows& data = read.rows;
    if (data.sessions.empty())
        logNoSessions(dayStart);
    DayBlocks fresh = std::move(read.blocks);
    plans.categories = planSave(data.existingCategories, fresh.categories, read.knownCategories,
                                read.filledCategories, rules);
    plans.apps = planSave(data.existingApps, fresh.apps, read.knownApps, read.filledApps, rules);
    if (plans.writesNoRows()) {
        // Nothing is written, so the rows are still the ones read, with their digest.
        auto day = std::make_shared<KnownAggregateDay>();
        day->dayKey = dayKey;
        day->digest = read.digest;
        day->noSessions = data.sessions.empty();
        day->blocks = std::move(fresh);
        planned.unchanged = std::move(day);
    }
    planned.batches = AggregateBatchWriter::inBatches(plans);
    return planned;
}
