#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "models/hourly_category_aggregate.h"
#include "services/repository/record_owner.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppRepository;

// Sums of the local store over a span [from, to), compared as instants, for the screens that show sums
// of a long history (the reports): the rows are added up as the index of the record's time yields them,
// a few columns each, and only the rows near the span's ends (whose stored text alone cannot tell whether
// they lie inside) come as stored, each tested. Never the cloud. A long span is read in parts with a turn of
// the event loop between them; the repository is kept meanwhile.
namespace LocalTotals {

// The category aggregates of the span with seconds, the rows of one stored category merged into one that
// carries their seconds and the earliest of their block starts: with `byLocalHour` one per category and
// local hour of the day, else one per category. The rows of the local day of `keepDay` and those near
// the span's ends come as stored.
QCoro::Task<std::vector<HourlyCategoryAggregate>>
categoriesBetween(std::shared_ptr<AppRepository> repository, DateTime from, DateTime to, bool byLocalHour,
                  std::optional<DateTime> keepDay, RecordOwner owner);

// The sessions of the span (by start) with at least one second, those of one application, window title
// and stored category merged into one that carries their seconds and the key, title and start of the
// first of them; the titles of an application for which `keepsTitles` answers false are not told apart
// (all are when it is unset). The sessions near the span's ends come as stored. In store order (by key).
QCoro::Task<std::vector<AppSession>> sessionsBetween(std::shared_ptr<AppRepository> repository, DateTime from,
                                                     DateTime to, RecordOwner owner,
                                                     std::function<bool(const QString&)> keepsTitles = {});

} // namespace LocalTotals
