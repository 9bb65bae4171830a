#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/async_result.h"
#include "platform/cloud/http_sender.h"
#include "platform/offline/http_job_store.h"

#include <QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

// A write that reached no backend (no network, the backend down): it is kept in the queue and a
// later pass sends it. For the caller the write is done; nothing refused it.
class QueuedWithoutAnswer : public HttpTransportError {
  public:
    QueuedWithoutAnswer() : HttpTransportError("No answer from the backend; the write stays queued") {}
};

// The HTTP client under the cloud client. Authentication and storage requests and reads
// pass straight through; every other write is kept in `HttpJobs` until the backend
// has taken it, so a write made without a network reaches the cloud later.
//
// A newer write of a record supersedes its older queued jobs, and writes of one record
// go out one after another, so an older body never reaches the cloud after a newer one.
// Writes of some columns of a user's row (the user's preferences) are keyed by table and
// user the same way; a newer one takes the columns it names out of the older queued ones.
// A job the backend refuses as malformed or forbidden stays queued, tried again later and later so
// that it never holds up the others, until the record it writes is no longer kept here.
// Always held by a shared_ptr: running sends keep the client alive until they end.
class OfflineQueueClient : public HttpSender, public std::enable_shared_from_this<OfflineQueueClient> {
  public:
    OfflineQueueClient(std::shared_ptr<HttpJobStore> store, std::shared_ptr<HttpSender> inner,
                       std::shared_ptr<Clock> clock, QString publishableKey);
    ~OfflineQueueClient() override;

    // Answer statuses after which a job stays queued for another attempt.
    static bool isRetriedStatus(int status);
    // Retried statuses of a refusal (a malformed or forbidden write, a row that is not there): the
    // next attempt waits, twice as long after every refusal, from half a minute up to an hour.
    static bool isPermanentRefusal(int status);
    static constexpr std::int64_t kFirstRefusalDelayMs = 30'000;
    static constexpr std::int64_t kMaxRefusalDelayMs = 3'600'000;
    static std::int64_t refusalDelayMs(int attempts);
    // Whether the record of a whole-row key ("table\nid") is still kept locally; none when that
    // cannot be told. A refused write of a record no longer kept is dropped.
    using RecordPresence = std::function<std::optional<bool>(const QString& table, const QString& id)>;
    void setRecordPresence(RecordPresence presence) { m_recordPresence = std::move(presence); }
    // Requests that are never queued: "/auth/v1", "/storage/v1" and anything but a write.
    static bool passesThrough(const HttpRequest& request);
    // The table and row id a write replaces or deletes as a whole ("table\nid"), or the table
    // and user whose row a write of some columns changes ("table\x1fuser_id=…"); none when the
    // request is neither (a partial update by filter, a function call, a row keyed otherwise).
    static std::optional<QString> recordKey(const QString& method, const QUrl& url, const QByteArray& body);
    // Whether the key names a whole row ("table\nid") rather than some columns of a user's row.
    static bool isWholeRowKey(const QString& key);
    // The record key of a queued job.
    static std::optional<QString> recordKeyOf(const HttpJob& job);
    // The value of `key` in a JSON object as text, such as a row's id: a string as it is, any
    // other value as its JSON text; none when the key is missing or null.
    static std::optional<QString> jsonText(const nlohmann::ordered_json& object, const char* key);

    // The user a job's address ("user_id=eq.…") or body ("user_id", else "userId") names; none when
    // neither names one (a delete by id, a body without a user).
    static std::optional<QString> ownerNamed(const QString& url, const QString& body);
    // The account a new write belongs to: the account signed in now, whose session made it (empty when
    // none is: a write that needs no user).
    QString accountOf(const HttpRequest& request) const;

    // A write that gets no answer fails with QueuedWithoutAnswer; its job stays. So does a write whose
    // account has no valid token now: nothing of it is sent.
    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    // A write handed over without waiting for the backend: completes once its job is on disk (a
    // failure there reaches the caller), and it is sent in the background as `send` sends, the job
    // staying for the periodic pass when that fails. While many handed writes are on their way, it also
    // waits for one of them to end, so a long hand-over does not open thousands of sends at once.
    // While a batch collects (collectHands), the write is only collected into it: neither stored nor sent.
    QCoro::Task<void> handOrCollect(HttpRequest request);
    static constexpr int kHandedOnTheirWay = 16;
    // Completes once no handed write is on its way (each has had its answer, or stays queued) and the
    // jobs answered meanwhile have left the file.
    QCoro::Task<void> handedSettled();
    // The jobs of handed writes the backend answered for good leave the file together, in one
    // transaction: once this many are answered, once the oldest answer waited this long, or once no
    // handed write is on its way. Until then they stay in the file, counted as being sent: nothing
    // takes them, replays them or merges a write into them, and their answers are told only once they
    // are gone, so the holder never forgets a write whose job a later start could still send. A kill
    // before that sends them again, in their order; the backend takes an upsert or a deletion of the
    // same row again as it took the first.
    static constexpr std::size_t kRemovedTogether = 256;
    static constexpr std::chrono::milliseconds kRemovalWait{250};
    // Removes the answered jobs that wait (see kRemovedTogether) now and tells their answers.
    QCoro::Task<void> removeAnswered();
    // The timers of that wait (the event loop's by default).
    void setTimers(std::shared_ptr<TimerFactory> timers) { m_timers = std::move(timers); }

    // Whether the cloud failed the last write sent (no answer, an overloaded or failing backend, or no
    // valid token to send it with) and has not answered one since.
    bool cloudFailing() const { return m_cloudFailing; }
    // Told, on the event loop's thread, of the first write the cloud took after failing ones.
    void onAnsweredAgain(std::function<void()> told) { m_answeredAgain.push_back(std::move(told)); }
    // Sends every due job of the account signed in now as handed writes are sent (kHandedOnTheirWay at a
    // time), batch after batch, until none is left or the cloud fails again; what is left waits for the
    // pass. One such drain at a time.
    QCoro::Task<void> sendDue();
    static constexpr std::size_t kDueBatch = 256;

    // Handing over in batches, each request exactly once across a kill: the writes handed meanwhile are
    // collected (each under the `reference` set then) instead of stored, then stored at once as jobs
    // held for an account (one transaction), and released, or dropped, by the one who holds them once
    // its own half is done. A held job is never sent before its release, not even by a later run.
    struct Collected {
        HttpRequest request;
        std::int64_t reference = 0;
    };
    struct HandBatch {
        std::int64_t reference = 0; // what the writes handed now are collected under
        std::vector<Collected> requests;
    };
    // While `batch` is set, `handOrCollect` collects into it; an empty pointer ends that.
    void collectHands(std::shared_ptr<HandBatch> batch) { m_collecting = std::move(batch); }
    // Stores the requests as jobs held for `heldFor`, in one transaction; their ids.
    QCoro::Task<std::vector<std::int64_t>> hold(std::vector<Collected> requests, QString heldFor);
    // The jobs held for `heldFor` (left by a run that ended before it released them).
    QCoro::Task<std::vector<HttpJob>> heldJobs(QString heldFor);
    // Releases held jobs (in one transaction) and sends them in the background as `hand` does,
    // waiting while many handed writes are on their way.
    QCoro::Task<void> release(std::vector<std::int64_t> ids);
    // Sends, as `release` does, the released jobs an ended run did not send: they go now, not one per
    // pass of the queue behind everything else.
    QCoro::Task<void> sendReleasedUnsent();
    // Drops held jobs; jobs that are not held stay.
    QCoro::Task<void> dropHeld(std::vector<std::int64_t> ids);
    // The references of every job the queue holds, held or released.
    QCoro::Task<std::set<std::int64_t>> references();
    // Told on the event loop's thread of each job with a reference that left the queue with the
    // backend's answer (`status`: taken, or refused for good), not of one dropped or given way; with the
    // record the job wrote (see recordKey; empty for none).
    using Answered = std::function<void(std::int64_t reference, int status, const QString& recordKey)>;
    void setAnswered(Answered answered) { m_answered = std::move(answered); }

    // The next job to replay, locked (see HttpJobStore::takeNext) and held as being sent, or none; for
    // `transmit`. Handed back on the event loop.
    QCoro::Task<std::optional<HttpJob>> takeNextJob();
    // Replays a job: one more attempt, then deleted or kept as for a first send. Without an answer
    // the result is a made-up 501 ("unknown internal error") and the job stays.
    QCoro::Task<HttpResponse> transmit(HttpJob job);

    HttpJobStore& store() { return *m_store; }
    std::int64_t nowMs() const { return m_clock->now().millisecondsSinceEpoch(); }

  private:
    // The job a request is stored as: the caller's token is not kept.
    HttpJobStore::HeldRequest jobOf(const HttpRequest& request, const std::optional<QString>& key) const;
    // The request a stored job sends.
    static HttpRequest requestOf(const HttpJob& job);
    // A stored job ready to send: read into a request on the store's thread, not the window's.
    struct Prepared {
        std::int64_t id = 0;
        HttpRequest request;
        std::optional<QString> key;
        std::optional<QString> account;
    };
    static std::vector<Prepared> prepare(const std::vector<HttpJob>& jobs);
    // The account signed in now, for the store's choice of jobs; empty when none is, none when this
    // client does not send as accounts.
    std::optional<QString> signedInAccount() const;
    // What the cloud's answer (none: no answer, or not sent for want of a token) says of its health.
    void noteCloud(const std::optional<HttpResponse>& response);
    // Sends a handed job in the background (`stored`: its id once it is on disk), counted as on its way.
    void launchHanded(QCoro::Task<std::int64_t> stored, HttpRequest request, std::optional<QString> key,
                      std::optional<QString> account);
    // Sends handed jobs that go in one request (MergedWrites) in the background, counted as one on its way.
    void launchMerged(std::vector<Prepared> jobs);
    // How many of `jobs` from `from` go in one request: 1 when the job there goes alone.
    std::size_t mergedRun(const std::vector<Prepared>& jobs, std::size_t from) const;
    QCoro::Task<void> deliverMerged(std::vector<Prepared> jobs);
    // A handed send ended: the hand-over waiting for a turn goes on.
    void handedEnded();
    // The last handed write on its way (`onTheirWay` of them left: the caller's own, or none): the jobs
    // answered meanwhile leave the file now, together.
    QCoro::Task<void> removeAfterLastHanded(int onTheirWay);
    // The request sent as `account` (see deliver); none when it reached no backend.
    QCoro::Task<std::optional<HttpResponse>> sendNow(HttpRequest request, std::optional<QString> account);
    // Completes once no more than kHandedOnTheirWay handed writes are on their way.
    QCoro::Task<void> handTurn();
    // Sends jobs already marked as being sent, as handed writes, waiting while many are on their way.
    QCoro::Task<void> sendHanded(std::vector<Prepared> jobs);
    // Asks the store to keep the write as a locked job (in the order of the calls); completes with its id.
    QCoro::Task<std::int64_t> storeLater(const HttpRequest& request, const std::optional<QString>& key,
                                         const QString& account);
    // A line for the log, written on the event loop's thread.
    struct Note {
        bool warning = false;
        QString text;
    };
    // The answer, or none when the request reached no backend. `stored`: the job's id once the store
    // has it on disk (a failure there reaches the caller); the request goes out meanwhile. `gathered`:
    // a job answered for good may wait to leave the file with others (a handed write).
    // `account`: whose token it goes with (see HttpJob::account).
    QCoro::Task<std::optional<HttpResponse>> deliver(QCoro::Task<std::int64_t> stored, HttpRequest request,
                                                     std::optional<QString> key, std::optional<QString> account,
                                                     bool gathered = false);
    // A job that left the queue with the backend's answer: its holder's reference and the status.
    struct Answer {
        std::int64_t reference = 0;
        int status = 0;
        QString recordKey;
    };
    // Tells the answers with a reference (see setAnswered).
    void tell(const std::vector<Answer>& answers) const;
    // What the store's jobs work on, on the store's thread only. The jobs own it, not the client: a job
    // let go after the client ended never ends the client, nor through it the store, whose end waits for
    // its thread. The store outlives every job asked of it.
    struct OnStore {
        HttpJobStore& store;
        std::set<std::int64_t> sending;
        // Jobs answered for good that have not left the file yet (see kRemovedTogether), with their
        // answers; they stay in `sending` until they leave.
        std::map<std::int64_t, Answer> unremoved;

        // `present`: whether the record of a refused upsert is still kept here, asked on the event
        // loop's thread. `gathered`: see deliver.
        // `told`: the answers of the jobs that left the file with the backend's answer.
        std::optional<Note> settle(std::int64_t jobId, const std::optional<QString>& key,
                                   std::optional<int> status, std::optional<bool> present, std::int64_t nowMs,
                                   bool gathered, std::vector<Answer>& told);
        // Removes the answered jobs that wait, in one transaction; their answers.
        std::vector<Answer> removeAnswered();
        // A refused job: kept for a later attempt, or dropped when its record is gone here.
        Note holdRefused(const HttpJob& job, const std::optional<QString>& key, int status,
                         std::optional<bool> present, std::int64_t nowMs, std::vector<Answer>& told);
        std::optional<HttpJob> takeNext(std::int64_t nowMs, const std::optional<QString>& signedIn);
        // An older write of a record gives way to a newer one: dropped, or, for some columns of a
        // user's row, left with only the columns that the newer ones do not write. With `thisIsOlder`
        // `job` has just been tried and gives way to the jobs queued after it; otherwise `job` is the
        // newest write and the other jobs that are not being sent give way to it. A job that gives way
        // hands its reference on to the one it gives way to when that has none: the newer write's answer
        // ends what the older one was sent for.
        void supersedeOlderJobs(const QString& key, const HttpJob& job, bool thisIsOlder);
    };

    std::shared_ptr<HttpJobStore> m_store;
    std::shared_ptr<HttpSender> m_inner;
    // The inner sender as one that sends as accounts; none in a stack without one (writes go as sent).
    std::shared_ptr<AccountSender> m_accounts;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerFactory> m_timers;
    std::unique_ptr<TimerHandle> m_removalTimer;
    bool m_cloudFailing = false;
    bool m_sendingDue = false;
    std::vector<std::function<void()>> m_answeredAgain;
    QString m_publishableKey;
    std::shared_ptr<OnStore> m_onStore;
    // The last send of each record, which the next send of that record waits for.
    std::map<QString, std::shared_ptr<AsyncResult<void>>> m_lastSendOfRecord;
    RecordPresence m_recordPresence;
    Answered m_answered;
    int m_handedOnTheirWay = 0;
    // Lists of jobs still being handed: their burst has not ended while one is, however the sends that
    // went first happen to be answered meanwhile.
    int m_handing = 0;
    // How many answered jobs waited to leave the file when the store last said (see kRemovedTogether),
    // and whether their removal is due at a set time.
    std::size_t m_unremoved = 0;
    bool m_removalDue = false;
    // Notes what the store said waits to leave, and sets the time of its removal.
    void noteUnremoved(std::size_t left);
    std::deque<AsyncResult<void>> m_handWaiters; // hand-overs waiting for a handed send to end
    std::vector<AsyncResult<void>> m_settledWaiters;
    std::shared_ptr<HandBatch> m_collecting;
};
