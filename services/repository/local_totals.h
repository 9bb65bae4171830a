#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "models/hourly_category_aggregate.h"
#include "platform/sqlite/sqlite_read_worker.h"
#include "services/repository/record_owner.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppRepository;

// Sums of the local store over a span [from, to), compared as instants, for the screens that show sums
// of a long history (the reports): the rows are added up as an index that holds the columns they need
// yields them (the table itself is not read, and each text is made a QString once), and only the rows
// near the span's ends (whose stored text alone cannot tell whether they lie inside) come as stored, each
// tested. Never the cloud. The repository is kept meanwhile.
namespace LocalTotals {

// Where the rows are added up: on `worker`'s thread and connection, in `batch` (when a newer batch
// starts, the read fails with SqliteReadCancelled); without a worker, on the repository's connection in
// parts, with a turn of the event loop between them.
struct Walker {
    std::shared_ptr<SqliteReadWorker> worker;
    std::shared_ptr<SqliteReadWorker::Batch> batch;
};

// The category aggregates of the span with seconds, the rows of one stored category merged into one that
// carries their seconds and the earliest of their block starts: with `byLocalHour` one per category and
// local hour of the day, else one per category. The rows of the local day of `keepDay` and those near
// the span's ends come as stored.
QCoro::Task<std::vector<HourlyCategoryAggregate>>
categoriesBetween(std::shared_ptr<AppRepository> repository, DateTime from, DateTime to, bool byLocalHour,
                  std::optional<DateTime> keepDay, RecordOwner owner, Walker walker = {});

// The sessions of the span (by start) with at least one second, those of one application, window title
// and stored category merged into one that carries their seconds and the key, title and start of the
// first of them; the titles of an application for which `keepsTitles` answers false are not told apart
// (all are when it is unset; it is asked on the walker's thread, once per application). The sessions near
// the span's ends come as stored. In store order (by key).
QCoro::Task<std::vector<AppSession>> sessionsBetween(std::shared_ptr<AppRepository> repository, DateTime from,
                                                     DateTime to, RecordOwner owner,
                                                     std::function<bool(const QString&)> keepsTitles = {},
                                                     Walker walker = {});

// The seconds of the category aggregates whose block starts in [from, to), per local day, keyed by the
// day's local midnight: the blocks are added up as the index yields them, no record is made.
QCoro::Task<std::map<DateTime, qint64>> secondsPerDay(std::shared_ptr<AppRepository> repository, DateTime from,
                                                      DateTime to, RecordOwner owner, Walker walker = {});

} // namespace LocalTotals
