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
class SqliteDatabase;
class SqliteWriter;
struct ReclassificationStretch;

// Re-classifies one account's stored sessions after its rules changed, and rebuilds the days whose
// sessions changed. It walks the account's history a stretch of days at a time (the dates of the stored
// starts, `ReclassificationStretch`): each stretch is read and classified on the writer thread and
// connection the days' rebuilds write on too, and its rewrites and deletions are stored in one
// transaction together with the record of the run's progress (`ReclassificationProgress`), the days
// they make due and what they owe the cloud (by the one rule of AggregateCloudLedger::Rules); the days
// they touched are rebuilt right after (`ReclassifiedDays`), and the walk goes on once their local rows
// are written, the window handling its events between stretches. The run gathers those writes into a few
// long transactions on the writer (SqliteWriter::gather), each committed whole with the progress and the
// due days it leaves, and all of it before the run ends. So an abrupt end of the process leaves the file
// as the last commit left it, with what is left to redo recorded, and `finishInterrupted` finishes such
// a run. A rule change that comes while the account's run walks joins it at once: its reach is added to
// the record in a transaction of its own, committed apart from the gathered one, and the walk starts
// again from the beginning with the newer rules; a stretch stored after the join records the walk from
// the beginning too. A run cut by a write the disk refused (full, failing) is taken up again once writes
// succeed again. A day whose rebuild fails stays due. Every stretch and every day checks that the
// account is still signed in and that the run was not stopped (a sign-out stops the long work on the
// records before the account changes); then the run pauses (its record stays, its days stay due) and its
// account's next sign-in finishes it. Runs of other accounts go one after another. Only the account's own
// sessions and days are read, changed and rebuilt.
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
    // Completes once the run started last has ended.
    QCoro::Task<void> runsEnded();

    // Told of each deleted session once its deletion is stored.
    std::function<void(const QString& sessionId)> onSessionDeleted;
    // For tests: awaited after each stretch of the walk whose changes were stored, with the stretch's
    // last date; the walk goes on once it completes, so a test can hold it part-way.
    std::function<QCoro::Task<void>(QString date)> afterStretchStored;

  private:
    struct Active;
    enum class Outcome { done, paused, closing };
    using Change = std::function<void(SqliteDatabase&)>;

    // Waits for the runs started before; then a new run with `scope`, or without one the unfinished run
    // if there is one. True when something ran.
    QCoro::Task<bool> runAfterEarlierRuns(QString userId, std::shared_ptr<const CategorizationEngine> engine,
                                          std::optional<RecalculationScope> scope);
    // Takes a rule change into the account's running walk and records it; false when none walks.
    bool join(const QString& userId, std::shared_ptr<const CategorizationEngine>& engine,
              const std::optional<RecalculationScope>& scope);
    // Walks the history; ends the run's turn and records where it stands.
    QCoro::Task<void> walk(std::shared_ptr<Active> active);
    // Walks the history stretch by stretch until its end, a pause (a sign-out, a stop) or the records' close.
    QCoro::Task<Outcome> walkStretches(std::shared_ptr<Active> active);
    bool stillSignedIn(const QString& userId) const;
    // Neither stopped (a clear, a sign-out) nor signed out.
    bool goesOn(const Active& active) const;
    // Runs `change` on the writer's thread and connection.
    static QCoro::Task<void> onWriter(std::shared_ptr<SqliteWriter> writer, Change change);
    // Stores the stretch's changes, what they owe and the progress after it in one transaction on the writer.
    QCoro::Task<void> store(std::shared_ptr<Active> active, std::shared_ptr<const ReclassificationStretch> stretch);
    // Hands what the account owes the cloud to the offline queue without waiting for the answers, once it
    // is in the file; false when the account signed out first.
    bool handToCloud(Active& active);
    // After a run cut by a write the disk refused: it is finished once a write succeeds again.
    void resumeWhenWritesSucceed(const QString& userId, std::shared_ptr<const CategorizationEngine> engine,
                                 int sqliteCode);

    AppRepository& m_repository;
    AggregationService& m_aggregation;
    CurrentUserId m_currentUserId;
    AsyncResult<void> m_lastRun; // the end of the run started last; a new run waits for it
    std::shared_ptr<Active> m_active; // the run walking now; a rule change of its account joins it
    std::optional<int> m_resumeListener; // while a cut run waits for writes to succeed again
};
