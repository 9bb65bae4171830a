#include "models/hourly_app_aggregate.h"

HourlyAppAggregate::HourlyAppAggregate(Params p)
    : id(std::move(p.id)), userId(std::move(p.userId)), appName(std::move(p.appName)),
      urlDomain(std::move(p.urlDomain)), category(std::move(p.category)),
      categoryId(derivedCategoryId(p.categoryId, category)), hour(p.hour),
      durationSeconds(p.durationSeconds) {}
