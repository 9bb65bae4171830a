#pragma once

#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "services/repository/app_repository.h"

#include <QCoroTask>

// Where the aggregates' owed cloud changes go once the outbox hands them over (the aggregation writes
// the local rows and what they owe itself, in one transaction), and whether they reach the cloud at
// all. By default they are handed to the offline queue, which sends them in the background: nothing
// here waits for the cloud. Tests replace it to watch the cloud writes.
class AggregateCloudPath {
  public:
    explicit AggregateCloudPath(AppRepository& repository) : m_repository(repository) {}
    virtual ~AggregateCloudPath() = default;

    virtual bool reachesCloud(const HourlyCategoryAggregate&) const {
        return reaches<HourlyCategoryAggregate>();
    }
    virtual bool reachesCloud(const HourlyAppAggregate&) const { return reaches<HourlyAppAggregate>(); }

    // A change the queue could not take throws (it stays owed); the local row is the aggregation's own.
    virtual QCoro::Task<void> upsert(HourlyCategoryAggregate aggregate) {
        co_await m_repository.handUpsert(std::move(aggregate));
    }
    virtual QCoro::Task<void> upsert(HourlyAppAggregate aggregate) {
        co_await m_repository.handUpsert(std::move(aggregate));
    }
    virtual QCoro::Task<void> remove(HourlyCategoryAggregate aggregate) {
        co_await m_repository.handRemove(std::move(aggregate));
    }
    virtual QCoro::Task<void> remove(HourlyAppAggregate aggregate) {
        co_await m_repository.handRemove(std::move(aggregate));
    }

  protected:
    AppRepository& repository() { return m_repository; }

  private:
    template <typename T> bool reaches() const { return m_repository.goesToCloud<T>(); }

    AppRepository& m_repository;
};
