#include "models/app_session.h"

AppSession::AppSession(Params p)
    : id(std::move(p.id)), userId(std::move(p.userId)), appName(std::move(p.appName)),
      windowTitle(std::move(p.windowTitle)), category(std::move(p.category)),
      categoryId(derivedCategoryId(p.categoryId, category)), startTime(p.startTime), endTime(p.endTime),
      durationSeconds(p.durationSeconds) {}

DateTime AppSession::effectiveEnd() const {
    return endTime.value_or(startTime.addSeconds(durationSeconds.value_or(0)));
}
