/*
 * Turns outgoing writes into jobs in a database table, sends them, and removes or keeps each job
 * according to the answer. A new write goes through storeLater to deliver, which sends it with
 * sendNow and lets OnStore::settle decide the job's fate; jobs already stored join the same path
 * through transmit or sendHanded. The sets `sending` and `unremoved` belong to work run by the
 * store's `later`, while the counters, waiters and m_lastSendOfRecord belong to the client's side.
 * Data crosses between the two sides as captured values and returned results. A job has to be in
 * `sending` before it is sent, or another pass could take it as well.
 */
#include "platform/offline/offline_queue_client.h"

#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrlQuery>

#include <tuple>

#include <nlohmann/json.hpp>

namespace {

const QString kOfflineQueueClientTag = QStringLiteral("OfflineQueue");

// The body as the text the table keeps, and the name of the encoding that gives the bytes back.
std::pair<QString, QString> bodyText(const QByteArray& body) {
    // Invalid UTF-8 becomes replacement characters here, so the comparison below fails for such a
    // body. Latin-1 then keeps one character per byte: the single byte 0xFF comes back from UTF-8
    // as three bytes, but survives as U+00FF in Latin-1.
    const QString utf8 = QString::fromUtf8(body);
    if (utf8.toUtf8() == body)
        return {utf8, QStringLiteral("utf-8")};
    return {QString::fromLatin1(body), QStringLiteral("iso-8859-1")};
}

// Reverses bodyText. It also understands two names that bodyText does not write, and reads text
// under any other name as UTF-8.
QByteArray bodyBytes(const QString& text, const QString& encoding) {
    if (encoding == QLatin1String("iso-8859-1") || encoding == QLatin1String("us-ascii"))
        return text.toLatin1();
    if (encoding == QLatin1String("system"))
        return text.toLocal8Bit();
    return text.toUtf8();
}

// A write's body as one row: an object, or an array of exactly one object; else discarded.
nlohmann::ordered_json rowOf(const QByteArray& body) {
    // The last argument turns parse exceptions off: a malformed or empty body gives a discarded
    // value, which is no object, so callers need one check and no try block.
    auto json = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    // The assignment takes its argument by value, so the element is copied before the array
    // holding it is replaced.
    if (json.is_array() && json.size() == 1)
        json = json[0];
    return json.is_object() ? json : nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
}

// Separates table and user in the key of a write of some columns of a user's row; it never
// stands in a table name, so such keys never mix with the "table\nid" keys of whole rows.
const QChar kColumnsKeySeparator(0x1f);

} // namespace

// `m_accounts` is the inner sender seen as an AccountSender, and null when it is not one; code
// that picks an account has to check for that. It is cast from m_inner because `inner` has been
// moved from by then. OnStore is built from *m_store, so the store has to be initialized before
// it.
OfflineQueueClient::OfflineQueueClient(std::shared_ptr<HttpJobStore> store, std::shared_ptr<HttpSender> inner,
                                       std::shared_ptr<Clock> clock, QString publishableKey)
    : m_store(std::move(store)), m_inner(std::move(inner)), m_accounts(std::dynamic_pointer_cast<AccountSender>(m_inner)),
      m_clock(std::move(clock)), m_timers(QtTimerFactory::shared()), m_publishableKey(std::move(publishableKey)),
      m_onStore(std::make_shared<OnStore>(OnStore{*m_store, {}, {}})) {}

// Finds the user a stored write names, looking at the URL's filter first and then at the body. A
// URL with "?user_id=eq.u1&select=id" gives "u1"; the text is returned as it stands in the URL,
// without percent-decoding.
std::optional<QString> OfflineQueueClient::ownerNamed(const QString& url, const QString& body) {
    static const QRegularExpression userFilter(QStringLiteral("[?&]user_id=eq\\.([^&]+)"));
    if (!url.isEmpty())
        if (const auto match = userFilter.match(url); match.hasMatch())
            return match.captured(1);
    // A plain text search spares parsing the bodies that cannot name a user.
    if (body.isEmpty() || !(body.contains(QLatin1String("user_id")) || body.contains(QLatin1String("userId"))))
        return std::nullopt;
    const auto json = nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    // jsonText treats a null like a missing field, so a null "user_id" still lets "userId" answer.
    std::optional<QString> owner = jsonText(json, "user_id");
    return owner ? owner : jsonText(json, "userId");
}

// Without account support this gives an empty text, so a new write is stored with an empty account
// and not with an untold one.
QString OfflineQueueClient::accountOf(const HttpRequest&) const {
    return m_accounts ? m_accounts->signedInAccount() : QString();
}

// Keeps "the sender knows no accounts" (nullopt) apart from whatever text the sender reports, an
// empty one included; the store's choice of the next job receives that difference.
std::optional<QString> OfflineQueueClient::signedInAccount() const {
    if (!m_accounts)
        return std::nullopt;
    return m_accounts->signedInAccount();
}

// Follows whether the cloud is reachable, not whether it accepts a write: a 404 or 409 counts as
// an answer, while silence, 408, 429 and the 5xx range count as failing. sendDue stops taking
// batches while the flag is set.
void OfflineQueueClient::noteCloud(const std::optional<HttpResponse>& response) {
    const bool failing = !response || response->status == 408 || response->status == 429 || response->status >= 500;
    if (failing) {
        m_cloudFailing = true;
        return;
    }
    // Reads and clears the flag in one step, so listeners hear only of the change from failing to
    // answering, not of each success. It has to be cleared before they are called: a listener that
    // starts sendDue would otherwise find the flag still set and send nothing.
    if (!std::exchange(m_cloudFailing, false))
        return;
    AppLogger::info(kOfflineQueueClientTag, QStringLiteral("The cloud answers again"));
    for (const std::function<void()>& told : m_answeredAgain)
        told();
}

// The store's jobs own only what they work on (OnStore): the client's end never waits for them.
OfflineQueueClient::~OfflineQueueClient() = default;

// Decides in settle whether a job outlives its answer. Any status not listed ends the job, whether
// it is a success such as 201 or an error such as 422.
bool OfflineQueueClient::isRetriedStatus(int status) {
    switch (status) {
    case 400:
    case 401:
    case 403:
    case 404:
    case 405:
    case 408:
    case 409:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
        return true;
    default:
        return false;
    }
}

// Requests named here skip the table entirely: reads, and whatever goes to the auth and storage
// paths. They get the inner sender's answer or exception directly and are not repeated from the
// queue.
bool OfflineQueueClient::passesThrough(const HttpRequest& request) {
    const QString path = request.url.path();
    if (path.startsWith(QLatin1String("/auth/v1")) || path.startsWith(QLatin1String("/storage/v1")))
        return true;
    const QByteArray method = request.method.toUpper();
    return method != "POST" && method != "PUT" && method != "DELETE" && method != "PATCH";
}

// A subset of the retried statuses. These make the job wait for a growing delay, whereas 401, 408,
// 429 and the listed 5xx statuses release it without one.
bool OfflineQueueClient::isPermanentRefusal(int status) {
    return status == 400 || status == 403 || status == 404 || status == 405 || status == 409;
}

// The first attempt waits kFirstRefusalDelayMs, the second twice that, the third four times, up to
// the maximum. The loop ends once the maximum is reached, so a large attempt count cannot overflow
// the value; a count of 0 gives the first delay.
std::int64_t OfflineQueueClient::refusalDelayMs(int attempts) {
    std::int64_t delay = kFirstRefusalDelayMs;
    for (int i = 1; i < attempts && delay < kMaxRefusalDelayMs; ++i)
        delay *= 2;
    return std::min(delay, kMaxRefusalDelayMs);
}

// Names the record a write is about, so that writes of one record go out in order and newer ones
// can take over from older ones. A write without a key gets neither. PUT and PATCH have none, nor
// does a body of several rows.
std::optional<QString> OfflineQueueClient::recordKey(const QString& method, const QUrl& url,
                                                     const QByteArray& body) {
    const QString path = url.path();
    const qsizetype at = path.indexOf(QLatin1String("/rest/v1/"));
    if (at < 0)
        return std::nullopt;
    // 9 is the length of "/rest/v1/". A further slash means the path is not a plain table, so it
    // gets no key.
    const QString table = path.mid(at + 9);
    if (table.isEmpty() || table.contains(QLatin1Char('/')))
        return std::nullopt;
    const QUrlQuery query(url);
    if (method.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) == 0) {
        // "id=eq.42" on table "blocks" gives the key "blocks", a line break, "42". A size of 3 is
        // a bare "eq." that names no row.
        const QString condition = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
        if (!condition.startsWith(QLatin1String("eq.")) || condition.size() == 3)
            return std::nullopt;
        return table + QLatin1Char('\n') + condition.mid(3);
    }
    if (method.compare(QLatin1String("POST"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const nlohmann::ordered_json row = rowOf(body);
    if (!row.is_object())
        return std::nullopt;
    const QString onConflict = query.queryItemValue(QStringLiteral("on_conflict"));
    if (onConflict == QLatin1String("id")) {
        // A merge upsert on "id" carries the whole row, so it replaces what came before. Only a
        // text or a number names a row.
        const auto id = row.find("id");
        if (id == row.end() || !(id->is_string() || id->is_number()))
            return std::nullopt;
        // A number becomes its digits, so an upsert with the id 42 and a delete with "eq.42" share
        // one key and are ordered against each other.
        const QString text = jsonText(row, "id").value_or(QString());
        return text.isEmpty() ? std::nullopt : std::optional(table + QLatin1Char('\n') + text);
    }
    // Some columns of the one row a user has (the user's preferences), keyed by its user.
    if ((onConflict.isEmpty() || onConflict == QLatin1String("user_id")) && !row.contains("id")) {
        // The user has to be a non-empty string; otherwise the write stays without a key, and
        // unrelated writes cannot be mistaken for one record.
        const auto user = row.find("user_id");
        if (user != row.end() && user->is_string() && !user->get<std::string>().empty())
            return table + kColumnsKeySeparator + QStringLiteral("user_id=") +
                   QString::fromStdString(user->get<std::string>());
    }
    return std::nullopt;
}

// Chooses between the two ways of superseding: a whole-row write replaces older ones, a write of
// some columns takes over only those columns. It also has to hold before a key is split at its
// line break, since a columns key contains no such separator.
bool OfflineQueueClient::isWholeRowKey(const QString& key) {
    return !key.contains(kColumnsKeySeparator);
}

// Works from the stored text, turned back into the original bytes, so a job read from the table
// gets the key its request would have had when it was first sent.
std::optional<QString> OfflineQueueClient::recordKeyOf(const HttpJob& job) {
    return recordKey(job.requestMethod, QUrl(job.url), bodyBytes(job.body, job.encoding));
}

// Strings come back without quotes, other values as their JSON text: 7 gives "7" and true gives
// "true". Missing and null both give nullopt.
std::optional<QString> OfflineQueueClient::jsonText(const nlohmann::ordered_json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(it->dump());
}

// Builds the row to store from a request; requestOf turns it back into a request. It touches no
// store, so it can run before the work is handed to the store's thread.
HttpJobStore::HeldRequest OfflineQueueClient::jobOf(const HttpRequest& request,
                                                   const std::optional<QString>& key) const {
    HttpJobStore::HeldRequest job;
    job.method = QString::fromLatin1(request.method.toUpper());
    // Fully encoded, because requestOf reads the URL back in strict mode.
    job.url = request.url.toString(QUrl::FullyEncoded);
    std::tie(job.body, job.encoding) = bodyText(request.body);
    // The queue database is a plain file: the caller's token is not kept in it. A replay
    // carries the token of its own moment (the authenticated client sets it).
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    // A JSON object holds one value per name, so when a header name occurs twice in the same
    // spelling, the last value is the one kept.
    for (const auto& [name, value] : request.headers) {
        const bool credential = name.compare("Authorization", Qt::CaseInsensitive) == 0;
        headers[name.toStdString()] =
            credential ? ("Bearer " + m_publishableKey).toStdString() : value.toStdString();
    }
    job.headers = QString::fromStdString(headers.dump());
    // An empty text stands for "no key" in the table; release and prepare test for it.
    job.recordKey = key.value_or(QString());
    return job;
}

// Not a coroutine: the row is built from `request` before this returns, so the caller may move the
// request away right afterwards although the storing is still on its way.
QCoro::Task<std::int64_t> OfflineQueueClient::storeLater(const HttpRequest& request,
                                                           const std::optional<QString>& key, const QString& account) {
    // Asked for now, so the store takes the jobs in the order of the calls.
    return m_store->later<std::int64_t>([on = m_onStore, job = jobOf(request, key), now = nowMs(), key, account] {
        const HttpJob stored = on->store.store(job.method, job.url, job.headers, job.body, job.encoding, now,
                                               on->sending, job.recordKey, account);
        // Storing, superseding and marking form one piece of store work. If they were split, a
        // pass could take the new job in between and send it a second time.
        if (key)
            on->supersedeOlderJobs(*key, stored, false);
        on->sending.insert(stored.id);
        return stored.id;
    });
}

// Completes with the backend's answer. When none came it throws QueuedWithoutAnswer, which means
// the write is stored and will be tried again; a failure to store it comes out of deliver as its
// own exception.
QCoro::Task<HttpResponse> OfflineQueueClient::send(HttpRequest request) {
    auto self = shared_from_this();
    if (passesThrough(request)) {
        const std::shared_ptr<HttpSender> inner = m_inner;
        co_return co_await inner->send(std::move(request));
    }
    const std::optional<QString> key =
        recordKey(QString::fromLatin1(request.method.toUpper()), request.url, request.body);
    const QString account = accountOf(request);
    // The caller hears of the write only once it is on disk.
    QCoro::Task<std::int64_t> stored = storeLater(request, key, account);
    std::optional<HttpResponse> response = co_await deliver(std::move(stored), std::move(request), key, account);
    if (!response)
        throw QueuedWithoutAnswer();
    co_return std::move(*response);
}

// Returns once the write is on disk and there is room for more, without waiting for the answer.
// While m_collecting is set, nothing is stored or sent: the request just joins the list under the
// current reference.
QCoro::Task<void> OfflineQueueClient::handOrCollect(HttpRequest request) {
    auto self = shared_from_this();
    if (m_collecting) {
        m_collecting->requests.push_back({std::move(request), m_collecting->reference});
        co_return;
    }
    const std::optional<QString> key =
        recordKey(QString::fromLatin1(request.method.toUpper()), request.url, request.body);
    const auto onDisk = std::make_shared<AsyncResult<void>>();
    // Tells the hand-over once the job is on disk; the send goes on behind it.
    auto noted = [](QCoro::Task<std::int64_t> stored,
                    std::shared_ptr<AsyncResult<void>> told) -> QCoro::Task<std::int64_t> {
        std::int64_t id = 0;
        try {
            id = co_await std::move(stored);
        } catch (...) {
            // The error goes two ways: through `told` to the caller waiting below, and by the
            // rethrow to deliver, which then knows there is no job to settle.
            told->setError(std::current_exception());
            throw;
        }
        told->setValue();
        co_return id;
    };
    // Read before the request is moved into launchHanded.
    const QString account = accountOf(request);
    QCoro::Task<std::int64_t> stored = noted(storeLater(request, key, account), onDisk);
    launchHanded(std::move(stored), std::move(request), key, account);
    // Throws here if the job could not be stored, so the caller learns that the write is not in
    // the queue.
    co_await *onDisk;
    co_await handTurn();
}

void OfflineQueueClient::launchHanded(QCoro::Task<std::int64_t> stored, HttpRequest request,
                                      std::optional<QString> key, std::optional<QString> account) {
    // The coroutine gets everything as parameters, which live in its own frame. Captures would
    // live in the lambda object, which is gone when this function returns while the send is still
    // running.
    auto sending = [](std::shared_ptr<OfflineQueueClient> client, QCoro::Task<std::int64_t> stored,
                      HttpRequest sent, std::optional<QString> recordKey,
                      std::optional<QString> sentAs) -> QCoro::Task<void> {
        ++client->m_handedOnTheirWay;
        // Lowers the count however the coroutine ends. A missed decrement would leave
        // handedSettled, and with it a flush, waiting forever.
        const auto ended = qScopeGuard([&client] { client->handedEnded(); });
        try {
            co_await client->deliver(std::move(stored), std::move(sent), std::move(recordKey), std::move(sentAs),
                                     true);
        } catch (...) {
            // Not stored: the hand-over heard of it already.
        }
        // This send is still counted until the guard runs, so a count of 1 means it is the last
        // one on its way.
        co_await client->removeAfterLastHanded(1);
    };
    fireAndForget(
        sending(shared_from_this(), std::move(stored), std::move(request), std::move(key), std::move(account)),
        kOfflineQueueClientTag);
}

void OfflineQueueClient::handedEnded() {
    --m_handedOnTheirWay;
    // One finished send lets one waiter go on. The waiter leaves the queue before it is told, so
    // code it resumes finds the queue already up to date.
    if (!m_handWaiters.empty()) {
        AsyncResult<void> waiter = m_handWaiters.front();
        m_handWaiters.pop_front();
        waiter.setValue();
    }
    // The list is emptied before anyone is told, so a waiter added by resumed code waits for the
    // next time the count reaches zero.
    if (m_handedOnTheirWay == 0)
        for (AsyncResult<void>& settled : std::exchange(m_settledWaiters, {}))
            settled.setValue();
}

// Ends a burst by removing the answered jobs that were still gathered below the kRemovedTogether
// limit. `onTheirWay` is the count at which the caller knows nothing else is running: 1 from a
// send that still counts itself, 0 from sendHanded. It loops because more answers may gather
// during a removal, and it stops as soon as new sends or a new hand-over begin.
QCoro::Task<void> OfflineQueueClient::removeAfterLastHanded(int onTheirWay) {
    auto self = shared_from_this();
    while (m_handedOnTheirWay == onTheirWay && m_handing == 0 && m_unremoved > 0) {
        try {
            co_await removeAnswered();
        } catch (...) {
            AppLogger::warning(kOfflineQueueClientTag, QStringLiteral("Could not remove answered jobs"),
                               ErrorInfo::fromCurrentException());
            // Without this a lasting storage error would loop here. m_unremoved keeps its value,
            // so handedSettled can try again.
            break;
        }
    }
}

QCoro::Task<void> OfflineQueueClient::handTurn() {
    auto self = shared_from_this();
    // Called after a launch, so the count includes the send just started. With a single caller,
    // one send beyond the limit may be on its way, and the next has to wait until one ends.
    if (m_handedOnTheirWay > kHandedOnTheirWay) {
        const AsyncResult<void> turn;
        m_handWaiters.push_back(turn);
        co_await turn;
    }
}

// Waits until no handed write is on its way. The last send tries to remove the gathered answers
// before it lowers the count, so a flush that continues here normally finds them gone from the
// file. A failed removal is logged and does not reach the caller.
QCoro::Task<void> OfflineQueueClient::handedSettled() {
    auto self = shared_from_this();
    if (m_handedOnTheirWay == 0) {
        // Left by a removal that failed: tried again.
        if (m_unremoved > 0) {
            try {
                co_await removeAnswered();
            } catch (...) {
                AppLogger::warning(kOfflineQueueClientTag, QStringLiteral("Could not remove answered jobs"),
                                   ErrorInfo::fromCurrentException());
            }
        }
        co_return;
    }
    const AsyncResult<void> settled;
    m_settledWaiters.push_back(settled);
    co_await settled;
}

// Removes the answered jobs from the file and only then tells of them. If the removal throws,
// nobody is told and the answers stay for the next try.
QCoro::Task<void> OfflineQueueClient::removeAnswered() {
    auto self = shared_from_this();
    const std::shared_ptr<HttpJobStore> store = m_store;
    auto removing = store->later<std::pair<std::vector<Answer>, std::size_t>>([on = m_onStore] {
        std::vector<Answer> told = on->removeAnswered();
        return std::pair(std::move(told), on->unremoved.size());
    });
    const auto [told, left] = co_await std::move(removing);
    noteUnremoved(left);
    tell(told);
}

void OfflineQueueClient::noteUnremoved(std::size_t left) {
    m_unremoved = left;
    // At most one timer is pending, however many answers come in. It covers answers that would
    // otherwise stay in the file because no later send fills the batch.
    if (left == 0 || m_removalDue)
        return;
    m_removalDue = true;
    // The weak pointer keeps a waiting timer from prolonging the client's life. The flag is
    // cleared before the removal starts, so answers still left afterwards can set a new timer.
    m_removalTimer = m_timers->singleShot(kRemovalWait, [weak = weak_from_this()] {
        const std::shared_ptr<OfflineQueueClient> client = weak.lock();
        if (!client)
            return;
        client->m_removalDue = false;
        if (client->m_unremoved > 0)
            fireAndForget(client->removeAnswered(), kOfflineQueueClientTag,
                          QStringLiteral("Could not remove answered jobs"));
    });
}

void OfflineQueueClient::tell(const std::vector<Answer>& answers) const {
    if (!m_answered)
        return;
    // A reference of 0 means that nobody asked to hear about this write.
    for (const Answer& answer : answers)
        if (answer.reference != 0)
            m_answered(answer.reference, answer.status, answer.recordKey);
}

// Stores the requests for `heldFor` without sending them and returns their ids; release or
// dropHeld later decides about them.
QCoro::Task<std::vector<std::int64_t>> OfflineQueueClient::hold(std::vector<Collected> requests,
                                                                 QString heldFor) {
    auto self = shared_from_this();
    std::vector<HttpJobStore::HeldRequest> jobs;
    jobs.reserve(requests.size());
    for (const Collected& collected : requests) {
        const HttpRequest& request = collected.request;
        HttpJobStore::HeldRequest job =
            jobOf(request, recordKey(QString::fromLatin1(request.method.toUpper()), request.url, request.body));
        job.reference = collected.reference;
        jobs.push_back(std::move(job));
    }
    // The work below gets a bare pointer to the store. This shared_ptr lives in the coroutine's
    // frame and keeps the store alive until the await is over.
    const std::shared_ptr<HttpJobStore> store = m_store;
    auto storing = store->later<std::vector<std::int64_t>>(
        [store = store.get(), jobs = std::move(jobs), heldFor, now = nowMs()] { return store->storeHeld(jobs, heldFor, now); });
    co_return co_await std::move(storing);
}

QCoro::Task<std::vector<HttpJob>> OfflineQueueClient::heldJobs(QString heldFor) {
    auto self = shared_from_this();
    const std::shared_ptr<HttpJobStore> store = m_store;
    auto reading = store->later<std::vector<HttpJob>>([store = store.get(), heldFor] { return store->heldJobs(heldFor); });
    co_return co_await std::move(reading);
}

QCoro::Task<std::set<std::int64_t>> OfflineQueueClient::references() {
    auto self = shared_from_this();
    const std::shared_ptr<HttpJobStore> store = m_store;
    auto reading = store->later<std::set<std::int64_t>>([store = store.get()] { return store->references(); });
    co_return co_await std::move(reading);
}

QCoro::Task<void> OfflineQueueClient::release(std::vector<std::int64_t> ids) {
    auto self = shared_from_this();
    if (ids.empty())
        co_return;
    const std::shared_ptr<HttpJobStore> store = m_store;
    // Releasing, superseding and marking happen in one piece of store work, so a released job is
    // already in `sending` before any other work can look for jobs to take.
    auto releasing = store->later<std::vector<Prepared>>([on = m_onStore, ids = std::move(ids), now = nowMs()] {
        std::vector<HttpJob> released = on->store.release(ids, now, on->sending);
        for (const HttpJob& job : released) {
            if (!job.recordKey.isEmpty())
                on->supersedeOlderJobs(job.recordKey, job, false);
            on->sending.insert(job.id);
        }
        return prepare(released);
    });
    co_await sendHanded(co_await std::move(releasing));
}

// Picks up jobs that were released but not sent. Passing `sending` to the store leaves out those
// already on their way, and the rest are marked in the same step.
QCoro::Task<void> OfflineQueueClient::sendReleasedUnsent() {
    auto self = shared_from_this();
    const std::shared_ptr<HttpJobStore> store = m_store;
    auto reading = store->later<std::vector<Prepared>>([on = m_onStore] {
        std::vector<HttpJob> left = on->store.releasedUnsent(on->sending);
        for (const HttpJob& job : left)
            on->sending.insert(job.id);
        return prepare(left);
    });
    co_await sendHanded(co_await std::move(reading));
}

QCoro::Task<void> OfflineQueueClient::sendDue() {
    auto self = shared_from_this();
    // A single run at a time: the listener for a recovered cloud may call this while an earlier
    // run is still taking batches.
    if (m_sendingDue)
        co_return;
    m_sendingDue = true;
    // `self` is declared before the guard and so destroyed after it, which keeps the client alive
    // while the flag is cleared.
    const auto ended = qScopeGuard([this] { m_sendingDue = false; });
    const std::shared_ptr<HttpJobStore> store = m_store;
    // Checked before each batch, so a cloud that stops answering leaves the remaining jobs in the
    // table. The signed-in account is also read anew each time, since it may change while a batch
    // is being sent.
    while (!m_cloudFailing) {
        // Of the account signed in now; none is: only the jobs that need no user.
        const QString signedIn = signedInAccount().value_or(QString());
        auto taking = store->later<std::vector<Prepared>>([on = m_onStore, now = nowMs(), signedIn] {
            std::vector<HttpJob> due = on->store.dueJobs(now, on->sending, signedIn, kDueBatch);
            for (const HttpJob& job : due)
                on->sending.insert(job.id);
            return prepare(due);
        });
        std::vector<Prepared> due = co_await std::move(taking);
        if (due.empty())
            break;
        // Waits until the batch is handed out, not until all of it is answered. The next query
        // still skips those jobs because they are in `sending`.
        co_await sendHanded(std::move(due));
    }
}

// Runs within the store's work and uses no member of the client, so it needs no access to state of
// the other side.
std::vector<OfflineQueueClient::Prepared> OfflineQueueClient::prepare(const std::vector<HttpJob>& jobs) {
    std::vector<Prepared> prepared;
    prepared.reserve(jobs.size());
    for (const HttpJob& job : jobs) {
        HttpRequest request = requestOf(job);
        std::optional<QString> key;
        // The stored key is preferred; a job stored without one gets it worked out from its
        // request.
        if (!job.recordKey.isEmpty())
            key = job.recordKey;
        else
            key = recordKey(job.requestMethod, request.url, request.body);
        prepared.push_back({job.id, std::move(request), std::move(key), job.account});
    }
    return prepared;
}

// Sends jobs that are already stored and marked as being sent, pausing at handTurn so that a long
// list does not go out all at once.
QCoro::Task<void> OfflineQueueClient::sendHanded(std::vector<Prepared> jobs) {
    auto self = shared_from_this();
    auto onDisk = [](std::int64_t id) -> QCoro::Task<std::int64_t> { co_return id; };
    // While this is above zero, removeAfterLastHanded does nothing. A short lull between two
    // launches thus does not count as the end of the burst, and the answers keep gathering.
    ++m_handing;
    {
        // The inner block ends the guard before the last call below, which needs m_handing back at
        // zero to do anything.
        const auto handed = qScopeGuard([this] { --m_handing; });
        for (std::size_t from = 0; from < jobs.size();) {
            // The number of neighbouring jobs from `from` on that go in one request. With from = 0
            // and a run of 3, jobs 0 to 2 go together and the loop goes on at 3; a run of 0 would
            // never advance.
            const std::size_t run = mergedRun(jobs, from);
            if (run == 1) {
                Prepared& job = jobs[from];
                launchHanded(onDisk(job.id), std::move(job.request), std::move(job.key), std::move(job.account));
            } else {
                launchMerged({std::make_move_iterator(jobs.begin() + std::ptrdiff_t(from)),
                              std::make_move_iterator(jobs.begin() + std::ptrdiff_t(from + run))});
            }
            from += run;
            co_await handTurn();
        }
    }
    // Every one of them was answered before the last turn came back: none was left to end the burst.
    co_await removeAfterLastHanded(0);
}

QCoro::Task<void> OfflineQueueClient::dropHeld(std::vector<std::int64_t> ids) {
    auto self = shared_from_this();
    const std::shared_ptr<HttpJobStore> store = m_store;
    // Looks up and removes in one piece of work. A job released in the meantime no longer has
    // `heldFor` set, so it is left alone: it may already be on its way.
    auto dropping = store->later<int>([store = store.get(), ids = std::move(ids)] {
        std::vector<std::int64_t> held;
        for (const auto& [id, job] : store->findMany(ids))
            if (!job.heldFor.isEmpty())
                held.push_back(id);
        return store->removeIds(held);
    });
    co_await std::move(dropping);
}

std::optional<HttpJob> OfflineQueueClient::OnStore::takeNext(std::int64_t nowMs,
                                                            const std::optional<QString>& signedIn) {
    std::optional<HttpJob> job = store.takeNext(nowMs, sending, signedIn);
    if (job)
        sending.insert(job->id); // taken for a replay: no identical write takes it over meanwhile
    return job;
}

// The job returned is marked as being sent, and stays so until deliver settles it. A caller
// therefore has to pass it to transmit; otherwise no later pass would take it in this run of the
// program.
QCoro::Task<std::optional<HttpJob>> OfflineQueueClient::takeNextJob() {
    auto self = shared_from_this();
    const std::shared_ptr<HttpJobStore> store = m_store;
    auto taking = store->later<std::optional<HttpJob>>(
        [on = m_onStore, now = nowMs(), signedIn = signedInAccount()] { return on->takeNext(now, signedIn); });
    co_return co_await std::move(taking);
}

// Rebuilds the request that jobOf stored. Headers that cannot be parsed give a request without
// headers, and values that are no strings are skipped, so a bad row does not throw here.
HttpRequest OfflineQueueClient::requestOf(const HttpJob& job) {
    HttpRequest request;
    request.method = job.requestMethod.toLatin1();
    request.url = QUrl(job.url, QUrl::StrictMode);
    request.body = bodyBytes(job.body, job.encoding);
    const auto headers = nlohmann::ordered_json::parse(job.headers.toStdString(), nullptr, false);
    if (headers.is_object())
        for (const auto& [name, value] : headers.items())
            if (value.is_string())
                request.headers.emplace_back(QByteArray::fromStdString(name),
                                             QByteArray::fromStdString(value.get<std::string>()));
    return request;
}

// Replays one stored job and returns the answer. No answer becomes a 501 response instead of an
// exception; settle does not see that number, so the job stays, and a flush that finds it still
// stored stops there.
QCoro::Task<HttpResponse> OfflineQueueClient::transmit(HttpJob job) {
    auto self = shared_from_this();
    HttpRequest request = requestOf(job);
    const std::optional<QString> key = recordKey(job.requestMethod, request.url, request.body);
    auto marked = m_store->later<std::int64_t>([on = m_onStore, id = job.id, now = nowMs()] {
        on->store.markSending(id, now);
        on->sending.insert(id);
        return id;
    });
    std::optional<HttpResponse> response = co_await deliver(std::move(marked), std::move(request), key, job.account);
    co_return response ? std::move(*response)
                       : HttpResponse{501, {}, QByteArrayLiteral("unknown internal error")};
}

// The common path of every single write: wait for the previous send of the same record, send, wait
// for the job's id, settle the job, then let the next write of the record go. `stored` gives the
// job's id or throws when it could not be stored.
QCoro::Task<std::optional<HttpResponse>> OfflineQueueClient::deliver(QCoro::Task<std::int64_t> stored,
                                                                     HttpRequest request,
                                                                     std::optional<QString> key,
                                                                     std::optional<QString> account, bool gathered) {
    auto self = shared_from_this();
    std::shared_ptr<AsyncResult<void>> previous;
    std::shared_ptr<AsyncResult<void>> mine;
    if (key) {
        // The map holds just the newest send of a record, and each send waits for the one it
        // replaced there. Writes A, B and C of one row thus go out in that order. No await stands
        // between the lookup and the assignment, so two sends cannot both see the same
        // predecessor.
        auto it = m_lastSendOfRecord.find(*key);
        if (it != m_lastSendOfRecord.end() && !it->second->isDone())
            previous = it->second;
        mine = std::make_shared<AsyncResult<void>>();
        m_lastSendOfRecord[*key] = mine;
    }
    if (previous)
        co_await *previous;

    // Read now, because the next line moves the request away.
    const bool upsert = request.method.toUpper() == "POST";
    // Sending does not wait for the disk: the storing was started by the caller and is awaited
    // afterwards. A write that could not be stored has therefore still been sent once.
    std::optional<HttpResponse> response = co_await sendNow(std::move(request), account);

    std::optional<std::int64_t> jobId;
    std::exception_ptr notStored;
    try {
        jobId = co_await std::move(stored);
    } catch (...) {
        // Kept for the end, so that the next write of this record is let go before the caller
        // hears of the failure.
        notStored = std::current_exception();
    }
    if (jobId) {
        const std::optional<int> status = response ? std::optional(response->status) : std::nullopt;
        // Only a refused upsert of a whole row asks whether its record is still kept here.
        std::optional<bool> present;
        if (status && isPermanentRefusal(*status) && upsert && key && isWholeRowKey(*key) &&
            m_recordPresence) {
            // A whole-row key is the table, a line break and the id: "blocks\n42" asks for table
            // "blocks" and id "42". An id that itself contains a line break stays whole, since the
            // split is at the first one.
            const qsizetype split = key->indexOf(QLatin1Char('\n'));
            present = m_recordPresence(key->left(split), key->mid(split + 1));
        }
        try {
            const std::shared_ptr<HttpJobStore> store = m_store;
            // Named: a temporary with a destructor inside a co_await expression is not safe with every
            // compiler.
            auto settling = store->later<std::tuple<std::optional<Note>, std::vector<Answer>, std::size_t>>(
                [on = m_onStore, id = *jobId, key, status, present, gathered, now = nowMs()] {
                    // An answered job waiting to leave the file stays counted as being sent.
                    const auto sent = qScopeGuard([&] {
                        // The mark goes even when settle throws, or the job could not be taken
                        // again. An answered job keeps it until OnStore::removeAnswered takes the
                        // job out of the file; without it a pass could send the finished write
                        // again.
                        if (!on->unremoved.count(id))
                            on->sending.erase(id);
                    });
                    std::vector<Answer> told;
                    std::optional<Note> note = on->settle(id, key, status, present, now, gathered, told);
                    return std::tuple(std::move(note), std::move(told), on->unremoved.size());
                });
            const auto [note, told, left] = co_await std::move(settling);
            noteUnremoved(left);
            if (note && note->warning)
                AppLogger::warning(kOfflineQueueClientTag, note->text);
            else if (note)
                AppLogger::info(kOfflineQueueClientTag, note->text);
            tell(told);
        } catch (...) {
            // The answer still reaches the caller: the write was sent, and only the bookkeeping of
            // its job failed.
            AppLogger::warning(kOfflineQueueClientTag,
                               QStringLiteral("Could not update a queued job after sending it"),
                               ErrorInfo::fromCurrentException());
        }
    }
    if (mine) {
        // Lets the next write of the record go. Exceptions from storing and settling are caught
        // above so that this line is reached; otherwise that write would wait forever.
        mine->setValue();
        auto it = m_lastSendOfRecord.find(*key);
        // A later write may have put its own entry here. Erasing that one would let a third write
        // overtake it.
        if (it != m_lastSendOfRecord.end() && it->second == mine)
            m_lastSendOfRecord.erase(it);
    }
    if (notStored)
        std::rethrow_exception(notStored);
    co_return response;
}

QCoro::Task<std::optional<HttpResponse>> OfflineQueueClient::sendNow(HttpRequest request,
                                                                     std::optional<QString> account) {
    auto self = shared_from_this();
    std::optional<HttpResponse> response;
    try {
        if (const std::shared_ptr<AccountSender> accounts = m_accounts) {
            // A job whose account is not told goes only as the account signed in, and only with its token.
            const QString as = account ? *account : accounts->signedInAccount();
            if (!account && as.isEmpty())
                throw NoAccountToken();
            response = co_await accounts->sendAs(std::move(request), as);
        } else {
            const std::shared_ptr<HttpSender> inner = m_inner;
            response = co_await inner->send(std::move(request));
        }
    } catch (...) {
        // Not sent, or no answer: the job stays, and nothing of it counts as answered.
        response.reset();
    }
    noteCloud(response);
    co_return response;
}

// Decides what becomes of a job after one attempt. A final status removes it, now or with others;
// a refusal keeps it with a delay; anything else, including no answer, releases it for another
// try. The returned note is for the log, and `told` receives the answers whose jobs have left the
// file.
std::optional<OfflineQueueClient::Note>
OfflineQueueClient::OnStore::settle(std::int64_t jobId, const std::optional<QString>& key, std::optional<int> status,
                           std::optional<bool> present, std::int64_t nowMs, bool gathered,
                           std::vector<Answer>& told) {
    if (status && !isRetriedStatus(*status)) {
        // Read before the removal, since the reference and the record key are gone with the row.
        const std::optional<HttpJob> job = store.find(jobId);
        unremoved[jobId] = Answer{job ? job->reference : 0, *status, job ? job->recordKey : QString()};
        // Each removal is a transaction that logs the leaves of the table and its indexes again: a
        // burst's answers leave together.
        if (!gathered || unremoved.size() >= kRemovedTogether)
            told = removeAnswered();
        return std::nullopt;
    }
    const std::optional<HttpJob> job = store.find(jobId);
    // The job may have left the table while its request was on the way, for instance through a
    // clear.
    if (!job)
        return std::nullopt;
    // A newer write of the same record was queued while this one was on its way.
    if (key) {
        // Runs after a failed attempt only. If a newer write took over completely, the job is gone
        // and there is nothing left to release. The copy in `job` stays usable below, where its
        // body is not needed.
        supersedeOlderJobs(*key, *job, true);
        if (!store.find(jobId))
            return std::nullopt;
    }
    if (status && isPermanentRefusal(*status))
        return holdRefused(*job, key, *status, present, nowMs, told);
    store.releaseAfterAttempt(jobId, nowMs);
    return std::nullopt;
}

std::vector<OfflineQueueClient::Answer> OfflineQueueClient::OnStore::removeAnswered() {
    std::vector<std::int64_t> ids;
    std::vector<Answer> told;
    for (const auto& [id, answer] : unremoved) {
        ids.push_back(id);
        told.push_back(answer);
    }
    if (ids.empty())
        return told;
    // First the file, then the sets: if this throws, `unremoved` and `sending` still hold the
    // jobs, so they are neither sent again nor forgotten, and the next call retries them.
    store.removeIds(ids);
    for (const std::int64_t id : ids)
        sending.erase(id);
    unremoved.clear();
    return told;
}

// A refusal may pass (a policy or a row the write depends on changes on the backend), and dropping
// the job would leave the cloud without the user's change for good. So it stays, behind the others,
// until it is taken or a newer write of its record replaces it. Only an upsert of a record that is
// no longer kept here (deleted by a path that sends nothing) has nothing left to deliver.
OfflineQueueClient::Note OfflineQueueClient::OnStore::holdRefused(const HttpJob& job,
                                                         const std::optional<QString>& key, int status,
                                                         std::optional<bool> present, std::int64_t nowMs,
                                                         std::vector<Answer>& told) {
    const QString path = QUrl(job.url).path();
    QString record = job.requestMethod + QLatin1Char(' ') + path;
    if (key && isWholeRowKey(*key)) {
        const qsizetype split = key->indexOf(QLatin1Char('\n'));
        const QString table = key->left(split);
        const QString id = key->mid(split + 1);
        record = table + QStringLiteral(" row ") + id;
        const bool upsert = job.requestMethod.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0;
        // True only when presence was asked for and denied; an unknown presence (nullopt) keeps
        // the job.
        if (upsert && present == false) {
            store.remove(job.id);
            told.push_back(Answer{job.reference, status, job.recordKey});
            return {false, QStringLiteral("Dropped a refused write (status %1) of %2: the record is no "
                                          "longer kept here")
                               .arg(status)
                               .arg(record)};
        }
    }
    const std::int64_t delay = refusalDelayMs(job.attempts);
    // The last argument is the earliest time of the next try, so a refused job does not hold up
    // the others in the meantime.
    store.releaseAfterAttempt(job.id, nowMs, nowMs + delay);
    return {true, QStringLiteral("The backend refused a write (status %1, attempt %2): %3 stays unsent, "
                                 "tried again in %4 s")
                      .arg(status)
                      .arg(job.attempts)
                      .arg(record)
                      .arg(delay / 1000)};
}

// Keeps an older write from undoing a newer one of the same record. Whole-row writes are dropped
// in favour of the newer one; writes of some columns lose just the columns that a newer one also
// sets.
void OfflineQueueClient::OnStore::supersedeOlderJobs(const QString& key, const HttpJob& job, bool thisIsOlder) {
    // `thisIsOlder`: `job` has just been tried and the jobs queued after it take over from it;
    // otherwise `job` is the newest write and takes over from the others.
    // An answered job waiting to leave the file is no write of the record any more.
    std::vector<HttpJob> same = store.jobsOfRecord(key);
    std::erase_if(same, [this](const HttpJob& other) { return unremoved.count(other.id) != 0; });
    if (isWholeRowKey(key)) {
        std::vector<std::int64_t> superseded;
        std::int64_t handedOn = 0;
        if (thisIsOlder) {
            std::erase_if(same, [&job](const HttpJob& other) { return other.id == job.id; });
            if (same.empty())
                return;
            // The reference moves to the last job of the list unless that one has its own, so
            // whoever waits for an answer hears of the write that took over.
            if (job.reference != 0 && same.back().reference == 0)
                store.setReference(same.back().id, job.reference);
            store.remove(job.id);
            return;
        }
        for (const HttpJob& other : same) {
            if (other.id == job.id)
                continue;
            // A job on its way is left alone, as its request can no longer be called back. When
            // its attempt fails, settle calls this method with `thisIsOlder` and drops it then.
            if (!sending.count(other.id)) {
                superseded.push_back(other.id);
                if (other.reference != 0)
                    handedOn = other.reference;
            }
        }
        // With an old job of reference 7 and a new one of 0, the new one takes the 7. If several
        // old jobs had references, the last one in the list is handed on.
        if (handedOn != 0 && job.reference == 0)
            store.setReference(job.id, handedOn);
        store.removeIds(superseded);
        return;
    }
    // "user_id" names the row and is no change of its own, so it is left out of the comparison and
    // stays in the body.
    const auto columnsOf = [](const HttpJob& j) {
        std::set<std::string> columns;
        const nlohmann::ordered_json row = rowOf(bodyBytes(j.body, j.encoding));
        if (row.is_object())
            for (const auto& [name, value] : row.items())
                if (name != "user_id")
                    columns.insert(name);
        return columns;
    };
    // Takes the columns out of a job's row; drops the job when no column of its own is left.
    const auto takeOut = [this](const HttpJob& j, const std::set<std::string>& columns) {
        nlohmann::ordered_json body =
            nlohmann::ordered_json::parse(bodyBytes(j.body, j.encoding).toStdString(), nullptr, false);
        // A reference into `body`, so erasing a column changes what is dumped below, and a body
        // sent as an array of one stays an array.
        nlohmann::ordered_json& row = body.is_array() && body.size() == 1 ? body[0] : body;
        if (!row.is_object())
            return;
        for (const std::string& column : columns)
            row.erase(column);
        // Nothing but the user is left. Taking "theme" out of {"user_id":"u1","theme":"dark"}
        // leaves a size of 1, so the job is removed instead of sending an empty change.
        if (row.size() <= (row.contains("user_id") ? 1u : 0u)) {
            store.remove(j.id);
            return;
        }
        const auto [text, encoding] = bodyText(QByteArray::fromStdString(body.dump()));
        store.replaceBody(j.id, text, encoding);
    };
    if (thisIsOlder) {
        std::set<std::string> newer;
        // Collects the columns of all jobs with a higher id. A retry of this job must not send
        // them, or it would put old values over newer ones.
        for (const HttpJob& other : same)
            if (other.id > job.id)
                newer.merge(columnsOf(other));
        if (!newer.empty())
            takeOut(job, newer);
        return;
    }
    const std::set<std::string> columns = columnsOf(job);
    // A waiting job with "theme" and "lang" keeps "lang" when the new write sets "theme". Jobs on
    // their way keep their body and are trimmed after a failed attempt.
    for (const HttpJob& other : same)
        if (other.id != job.id && !sending.count(other.id))
            takeOut(other, columns);
}
