#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "platform/cloud/async_result.h"
#include "services/tracking/recalculation_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AggregationService;
class AppRepository;
class CategorizationEngine;

// Re-classifies one account's stored sessions after its rules changed, and rebuilds the days whose
// sessions changed. It walks the account's history day by day (the date of the stored start): each
// day's rewrites and deletions are one local transaction together with the record of the run's
// progress (the reach of the rule change, where the walk stands, the days still to rebuild), and the
// days they touched are rebuilt right after (read on the aggregation's read worker, so the window's thread
// only writes them, on a turn of its own), the window handling its events between days. So an abrupt
// end of the process leaves at most a day to redo, and `finishInterrupted` finishes such a run. A rule
// change that comes while the account's run walks joins it at once: its reach is added to the record
// and the walk starts again from the beginning with the newer rules. A day whose rebuild fails stays
// recorded as due. The cloud writes of a day's changes are recorded with them until sent. Every day and
// every cloud write checks that the account is still signed in and that the run was not stopped (a
// sign-out stops the long work on the records before the account changes); then the run pauses (its
// record stays, the day being rebuilt stays due) and its account's next sign-in finishes it. Runs of
// other accounts go one after another. Only the account's own sessions and days are read, changed and
// rebuilt.
class SessionReclassifier : public QObject {
  public:
    using CurrentUserId = std::function<std::optional<QString>()>;

    SessionReclassifier(AppRepository& repository, AggregationService& aggregation, CurrentUserId currentUserId);
    ~SessionReclassifier() override;

    // Re-classifies the sessions of `userId` that the scope covers with `engine`; those that now resolve
    // to Do Not Track are deleted. A run left unfinished for the account, or running now, is taken in: its
    // reach is added and its days are rebuilt, and the walk starts from the beginning of the history. A
    // failure stops the walk where it is (the record stays for the next run or start) and reaches the
    // caller once the days changed before it are rebuilt; a day that could not be rebuilt stays due, and
    // its failure reaches the caller once the walk is done. A sign-out, or another account signing in,
    // pauses it.
    QCoro::Task<void> run(QString userId, std::shared_ptr<const CategorizationEngine> engine,
                          RecalculationScope scope);
    // Finishes the run that was left unfinished for `userId`, with `engine`; true when there was one.
    QCoro::Task<bool> finishInterrupted(QString userId, std::shared_ptr<const CategorizationEngine> engine);
    // Whether a run for the account was left unfinished.
    bool hasUnfinished(const QString& userId);

    // Told of each deleted session once its deletion is stored.
    std::function<void(const QString& sessionId)> onSessionDeleted;

  private:
    struct Progress;
    struct Batch;
    class Resolver;
    struct Active;

    // Waits for the runs started before; then a new run with `scope`, or without one the unfinished run
    // if there is one. True when something ran.
    QCoro::Task<bool> runAfterEarlierRuns(QString userId, std::shared_ptr<const CategorizationEngine> engine,
                                          std::optional<RecalculationScope> scope);
    QCoro::Task<void> walk(std::shared_ptr<Active> active);
    bool stillSignedIn(const QString& userId) const;
    // Neither stopped (a clear, a sign-out) nor signed out.
    bool goesOn(const Active& active) const;
    // The next stored date of the account's history from where the walk stands, with its sessions whose
    // category changes; none at the end of the history.
    std::optional<Batch> nextBatch(const QString& userId, const Progress& progress, Resolver& resolver);
    // Stores the batch's changes and the progress after it in one transaction.
    void store(const QString& userId, const Batch& batch, Progress& progress);
    // Sends the recorded cloud writes of the changed sessions; false when the account signed out first.
    QCoro::Task<bool> pushToCloud(std::shared_ptr<Active> active);
    // Rebuilds the recorded days whose date is at most `lastDate` (every day when none), one after
    // another with the event loop's turn between them; false when the account signed out first.
    QCoro::Task<bool> rebuildDays(std::shared_ptr<Active> active, std::optional<QString> lastDate);

    AppRepository& m_repository;
    AggregationService& m_aggregation;
    CurrentUserId m_currentUserId;
    AsyncResult<void> m_lastRun; // the end of the run started last; a new run waits for it
    std::shared_ptr<Active> m_active; // the run walking now; a rule change of its account joins it
};
