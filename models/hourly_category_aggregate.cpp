#include "models/hourly_category_aggregate.h"

HourlyCategoryAggregate::HourlyCategoryAggregate(Params p)
    : id(std::move(p.id)), userId(std::move(p.userId)), category(std::move(p.category)),
      categoryId(derivedCategoryId(p.categoryId, category)), hour(p.hour), durationSeconds(p.durationSeconds),
      switchCount(p.switchCount) {}
