#pragma once

#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "services/repository/app_repository.h"

#include <QCoroTask>

// The cloud half of the repository's normal write path for aggregates (the aggregation writes the
// local rows itself, a day's in one transaction), and whether it reaches the cloud at all. The
// aggregation marks a block as sent only when its write took this path to the cloud. Tests replace it
// to watch the cloud writes.
class AggregateCloudPath {
  public:
    explicit AggregateCloudPath(AppRepository& repository) : m_repository(repository) {}
    virtual ~AggregateCloudPath() = default;

    virtual bool reachesCloud(const HourlyCategoryAggregate&) const {
        return reaches<HourlyCategoryAggregate>();
    }
    virtual bool reachesCloud(const HourlyAppAggregate&) const { return reaches<HourlyAppAggregate>(); }

    // A failed cloud write throws; the local row is the aggregation's own.
    virtual QCoro::Task<void> upsert(HourlyCategoryAggregate aggregate) {
        co_await m_repository.pushUpsert(std::move(aggregate));
    }
    virtual QCoro::Task<void> upsert(HourlyAppAggregate aggregate) {
        co_await m_repository.pushUpsert(std::move(aggregate));
    }
    virtual QCoro::Task<void> remove(HourlyCategoryAggregate aggregate) {
        co_await m_repository.pushRemove(std::move(aggregate));
    }
    virtual QCoro::Task<void> remove(HourlyAppAggregate aggregate) {
        co_await m_repository.pushRemove(std::move(aggregate));
    }

  protected:
    AppRepository& repository() { return m_repository; }

  private:
    template <typename T> bool reaches() const { return m_repository.goesToCloud<T>(); }

    AppRepository& m_repository;
};
