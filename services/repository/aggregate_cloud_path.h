#pragma once

#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "services/repository/app_repository.h"

#include <QCoroTask>

// The repository's normal write path for aggregates (local store, then the cloud where the routing
// allows), and whether it reaches the cloud at all. The aggregation marks a block as sent only when
// its write took this path to the cloud. Tests replace it to watch the cloud writes.
class AggregateCloudPath {
  public:
    explicit AggregateCloudPath(AppRepository& repository) : m_repository(repository) {}
    virtual ~AggregateCloudPath() = default;

    virtual bool reachesCloud(const HourlyCategoryAggregate&) const {
        return reaches<HourlyCategoryAggregate>();
    }
    virtual bool reachesCloud(const HourlyAppAggregate&) const { return reaches<HourlyAppAggregate>(); }

    // A failed cloud write throws after the local write stood.
    virtual QCoro::Task<void> upsert(HourlyCategoryAggregate aggregate) {
        co_await m_repository.upsert(std::move(aggregate));
    }
    virtual QCoro::Task<void> upsert(HourlyAppAggregate aggregate) {
        co_await m_repository.upsert(std::move(aggregate));
    }
    virtual QCoro::Task<void> remove(HourlyCategoryAggregate aggregate) {
        co_await m_repository.remove(std::move(aggregate));
    }
    virtual QCoro::Task<void> remove(HourlyAppAggregate aggregate) {
        co_await m_repository.remove(std::move(aggregate));
    }

  protected:
    AppRepository& repository() { return m_repository; }

  private:
    template <typename T> bool reaches() const {
        return m_repository.remote() != nullptr && !AppRepository::shouldBypassRemote<T>();
    }

    AppRepository& m_repository;
};
