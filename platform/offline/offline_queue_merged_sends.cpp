// The handed writes that go to the backend together (MergedWrites): a burst of a year's change is tens of
// thousands of one-row writes, sent here a hundred to a request.
#include "platform/offline/merged_writes.h"
#include "platform/offline/offline_queue_client.h"

#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"

#include <QScopeGuard>

namespace {
const QString kMergedSendsTag = QStringLiteral("OfflineQueue");
} // namespace

// Counts the whole request as one handed write, however many jobs it carries. The count is already
// raised when this returns, because a QCoro task runs at once up to its first suspension. The
// client and the jobs are parameters of the lambda, not captures: the closure is gone when this
// function returns, while parameters live on in the coroutine.
void OfflineQueueClient::launchMerged(std::vector<Prepared> jobs) {
    auto sending = [](std::shared_ptr<OfflineQueueClient> client, std::vector<Prepared> jobs) -> QCoro::Task<void> {
        ++client->m_handedOnTheirWay;
        const auto ended = qScopeGuard([&client] { client->handedEnded(); });
        try {
            co_await client->deliverMerged(std::move(jobs));
        } catch (...) {
            AppLogger::warning(kMergedSendsTag, QStringLiteral("Could not send handed writes together"),
                               ErrorInfo::fromCurrentException());
        }
        // The scope guard has not run yet, so this request still counts itself: hence the 1.
        co_await client->removeAfterLastHanded(1);
    };
    fireAndForget(sending(shared_from_this(), std::move(jobs)), kMergedSendsTag);
}

// Measures a run of neighbouring jobs and stops at the first that does not fit, without looking
// past it, so the queue's order is kept. With keys A, B, A it gives 2, and the second A is left
// for a later request. `from` must be a valid index; the result is at least 1.
std::size_t OfflineQueueClient::mergedRun(const std::vector<Prepared>& jobs, std::size_t from) const {
    const auto alone = [this](const Prepared& job) {
        // A write of a record whose earlier write is still on its way waits for it: it goes alone.
        const auto earlier = job.key ? m_lastSendOfRecord.find(*job.key) : m_lastSendOfRecord.end();
        return !job.key || (earlier != m_lastSendOfRecord.end() && !earlier->second->isDone());
    };
    const Prepared& first = jobs[from];
    if (alone(first))
        return 1;
    const MergedWrites::Shape shape = MergedWrites::shapeOf(first.request);
    if (!shape.mergeable)
        return 1;
    std::set<QString> keys{*first.key};
    std::size_t end = from + 1;
    for (; end < jobs.size() && end - from < MergedWrites::kMostWrites; ++end) {
        const Prepared& next = jobs[end];
        // `alone` is asked first because it turns back a job without a key, which `insert` then
        // reads. A key met twice ends the run: two writes of one record must go one after the
        // other.
        if (alone(next) || next.account != first.account || !keys.insert(*next.key).second ||
            !MergedWrites::joins(first.request, shape, next.request))
            break;
    }
    return end - from;
}

// Expects what `mergedRun` picked: at least one job, a key on each, no key twice and one account
// for all, since the first job's account sends the request. Nothing here waits for an earlier send
// of these records.
QCoro::Task<void> OfflineQueueClient::deliverMerged(std::vector<Prepared> jobs) {
    auto self = shared_from_this();
    std::vector<std::shared_ptr<AsyncResult<void>>> mine;
    std::vector<const HttpRequest*> writes;
    for (const Prepared& job : jobs) {
        mine.push_back(std::make_shared<AsyncResult<void>>());
        // Entered before the first suspension, so a write of the same record made meanwhile finds
        // this send and waits for it.
        m_lastSendOfRecord[*job.key] = mine.back();
        writes.push_back(&job.request);
    }
    const std::optional<HttpResponse> response = co_await sendNow(MergedWrites::merge(writes), jobs.front().account);
    const auto ended = [this, &jobs, &mine] {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            mine[i]->setValue();
            // A newer send of the record may have put its own entry here meanwhile; that one must
            // stay.
            if (auto it = m_lastSendOfRecord.find(*jobs[i].key); it != m_lastSendOfRecord.end() && it->second == mine[i])
                m_lastSendOfRecord.erase(it);
        }
    };
    if (response && isPermanentRefusal(response->status)) {
        // Refused together (one row can refuse the request): each goes on its own, and its own answer
        // decides what becomes of it. A passing failure (5xx, 429) is every write's: they wait together.
        ended();
        // These jobs are on disk already, so the id `deliver` waits for is there at once.
        auto onDisk = [](std::int64_t id) -> QCoro::Task<std::int64_t> { co_return id; };
        for (Prepared& job : jobs)
            co_await deliver(onDisk(job.id), std::move(job.request), job.key, job.account, true);
        co_return;
    }
    std::vector<std::pair<std::int64_t, std::optional<QString>>> sent;
    for (const Prepared& job : jobs)
        sent.emplace_back(job.id, job.key);
    const std::optional<int> status = response ? std::optional(response->status) : std::nullopt;
    const std::shared_ptr<HttpJobStore> store = m_store;
    // Runs on the store's thread and holds the shared `OnStore`, not the client. No record
    // presence is passed: that matters for refusals, which have left this function above.
    auto settling = store->later<std::pair<std::vector<Answer>, std::size_t>>(
        [on = m_onStore, sent = std::move(sent), status, now = nowMs()] {
            std::vector<Answer> told;
            for (const auto& [id, key] : sent) {
                std::vector<Answer> answers;
                on->settle(id, key, status, std::nullopt, now, true, answers);
                told.insert(told.end(), answers.begin(), answers.end());
                // A job answered for good stays marked as being sent until it leaves the file; any
                // other is freed here for a later attempt.
                if (!on->unremoved.count(id))
                    on->sending.erase(id);
            }
            return std::pair(std::move(told), on->unremoved.size());
        });
    try {
        const auto [told, left] = co_await std::move(settling);
        noteUnremoved(left);
        tell(told);
    } catch (...) {
        AppLogger::warning(kMergedSendsTag, QStringLiteral("Could not update queued jobs after sending them"),
                           ErrorInfo::fromCurrentException());
    }
    // Comes after the store's update, and after a failed one too, so the next send of these
    // records neither overtakes the update nor waits for ever.
    ended();
}

