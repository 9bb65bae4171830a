#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/single_flight.h"
#include "platform/prefs/preferences_store.h"
#include "services/integrations/import_service_descriptor.h"
#include "services/integrations/net/api_client.h"
#include "services/integrations/oauth/token_store.h"
#include "services/integrations/task_sync_integration.h"
#include "services/repository/app_repository.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

// What a tracker's two-way sync is built from: where its credentials and target live, where the
// linked tasks are kept, and the tracker's API (the real one by default; tests pass a local fake).
struct TrackerSyncContext {
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<TokenStore> tokens;
    std::shared_ptr<AppRepository> repository;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<Clock> clock;
    std::optional<QUrl> apiBase{}; // none: the service's real API
    // The signed-in user's id: a pull reads and changes that account's tasks only, and the tasks it
    // creates are that user's. None while nobody is signed in, and a pull then does nothing.
    std::function<std::optional<QString>()> currentUserId{};
};

// Rebuilding a task's link and plan. Every other field, `sourceTaskId` and `updatedAt` among them,
// is carried over as it is.
namespace TaskRebuild {
Task withLink(Task task, const QString& providerId, std::optional<QString> remoteId,
              std::optional<DateTime> syncedAt);
// The link emptied; the account id stays.
Task unlinked(Task task);
Task withTitle(Task task, QString title);
// `completedAt` is kept whatever the new status.
Task withSchedule(Task task, std::optional<DateTime> start, std::optional<DateTime> end, TaskStatus status);
Task withCompletion(Task task, DateTime at);
// Back in the backlog without times.
Task toBacklog(Task task);
} // namespace TaskRebuild

// The side of one tracker's two-way sync that differs from tracker to tracker: its requests and the
// mapping of its items. The shared rules (who links a task, when the remote side wins, what a
// vanished item means) are TrackerSyncFrame's.
class TrackerSyncBackend {
  public:
    using Json = nlohmann::ordered_json;
    using Items = std::unordered_map<QString, Json>; // by remote id as `externalEventId` holds it

    virtual ~TrackerSyncBackend() = default;

    const QString& provider() const { return m_descriptor.providerId; }
    const std::shared_ptr<PreferencesStore>& settings() const { return m_context.preferences; }
    const std::shared_ptr<AppRepository>& repository() const { return m_context.repository; }
    DateTime now() const { return m_context.clock->now(); }

    // All of the service's credentials in the order of `credentialKeys`, or none when one is missing.
    QCoro::Task<std::optional<QStringList>> credentials();
    // A preference kept as text (an older version may have kept a number).
    std::optional<QString> preferenceText(const QString& key) const;

    // Where pulls read and deletions reach; none: the two-way sync is switched off.
    virtual std::optional<QString> syncTarget() const = 0;
    // Where new items are created; the sync target unless the service says otherwise.
    virtual std::optional<QString> pushTarget() const { return syncTarget(); }

    // The new item's remote id, or none when it was not created.
    virtual QCoro::Task<std::optional<QString>> createItem(QStringList credentials, QString target,
                                                           Task task) = 0;
    // Whether the linked item took the task's title (and schedule, where the tracker has one).
    virtual QCoro::Task<bool> updateItem(QStringList credentials, Task task) = 0;
    // Whether the linked item's schedule was cleared; false also where the tracker keeps none.
    virtual QCoro::Task<bool> clearSchedule(QStringList credentials, Task task) = 0;
    // Deletes, closes or archives the linked item; the answer is not used.
    virtual QCoro::Task<void> removeItem(QStringList credentials, Task task) = 0;
    // Every item the pull compares with, or none when any request failed.
    virtual QCoro::Task<std::optional<Items>> fetchItems(QStringList credentials, QString target) = 0;
    // The task with the item applied, or none when the task stays as it is. May throw on an answer of
    // an unexpected shape.
    virtual std::optional<Task> applyItem(const Task& task, const Json& item) const = 0;

  protected:
    TrackerSyncBackend(const ImportServiceDescriptor& descriptor, QStringList credentialKeys,
                       TrackerSyncContext context);

    // The service's API at its base address.
    const std::shared_ptr<ApiClient>& api() const { return m_api; }
    const std::shared_ptr<HttpClient>& http() const { return m_context.http; }

  public:
    std::optional<QString> currentUserId() const {
        return m_context.currentUserId ? m_context.currentUserId() : std::nullopt;
    }

  protected:
    // A request to `url`, with the JSON text of `body` when one is given.
    static HttpRequest buildRequest(const QByteArray& method, QUrl url, const std::optional<Json>& body);
    // Sends with this "Authorization" value (none: no header) through `api`; none when no answer came.
    static QCoro::Task<std::optional<HttpResponse>>
    sendOrNone(std::shared_ptr<ApiClient> api, HttpRequest request, std::optional<QByteArray> authorization);
    // The id (text or number) at `path` in the answer to a creation, or none without an answer or
    // unless its status is one of `ok`. A body that is not a JSON object throws ApiFormatError.
    static std::optional<QString> createdId(const std::optional<HttpResponse>& response,
                                            std::initializer_list<int> ok, const QString& what,
                                            std::initializer_list<const char*> path);
    // A GraphQL POST to `path` with the key as it was pasted in "Authorization". The answer's "data",
    // or none without an answer, on a status other than 200 or when the answer holds "errors". A body
    // that is not JSON throws ApiFormatError.
    static QCoro::Task<std::optional<Json>> graphql(std::shared_ptr<ApiClient> api, QString path, QString key,
                                                    QString query, std::optional<Json> variables);
    // An item done on the tracker's side: the task completed now. None when the task is completed
    // already, so that a pull finding the item still done writes nothing; a task reopened here is
    // completed again.
    std::optional<Task> completedRemotely(const Task& task) const;
    // The conflict rule: whether the remote side wins over the task's last sync. It wins when it was
    // modified strictly after that sync, or when either time is missing or unreadable.
    static bool remoteWins(const Task& task, const Json& modifiedAt);

  private:
    const ImportServiceDescriptor& m_descriptor;
    QStringList m_credentialKeys;
    TrackerSyncContext m_context;
    std::shared_ptr<ApiClient> m_api;
};

// The shared rules of the trackers' two-way sync over a backend.
namespace TrackerSyncFrame {
QCoro::Task<Task> pushScheduled(std::shared_ptr<TrackerSyncBackend> backend, Task task);
QCoro::Task<Task> pushUnscheduled(std::shared_ptr<TrackerSyncBackend> backend, Task task);
QCoro::Task<void> pushDeleted(std::shared_ptr<TrackerSyncBackend> backend, Task task);
QCoro::Task<void> pull(std::shared_ptr<TrackerSyncBackend> backend);
// The steps of a pull after its fetch: every linked task of the signed-in user takes its item or,
// without one, goes back to the backlog unlinked. Gives the remote ids the linked tasks held; none,
// with nothing changed, when nobody is signed in.
QCoro::Task<std::optional<std::set<QString>>> applyFetched(std::shared_ptr<TrackerSyncBackend> backend,
                                                           TrackerSyncBackend::Items items);
bool isLinked(const Task& task, const QString& providerId);
// The local tasks a pull may read and change: the signed-in user's and those of nobody, as the task
// service reads them; another account's tasks in the same database are never touched. None while
// nobody is signed in.
QCoro::Task<std::optional<std::vector<Task>>> ownTasks(std::shared_ptr<AppRepository> repository,
                                                       std::optional<QString> userId);
// A push's request that failed in a way its request routine does not absorb (an answer of an
// unexpected shape, a token renewal without a network, an unreadable credential store): for the push
// it is one more failed request, noted in the log, and the task is handed on as it came.
void noteFailedPush(const QString& providerId, const std::exception& e);
// The answer of a push's request, or `failed` when it failed so.
template <typename T> QCoro::Task<T> absorbFailure(QString providerId, QCoro::Task<T> request, T failed) {
    try {
        co_return co_await std::move(request);
    } catch (const std::exception& e) {
        noteFailedPush(providerId, e);
    }
    co_return failed;
}
} // namespace TrackerSyncFrame

// A tracker's sync integration: `Base` is TaskSyncIntegration or an interface derived from it.
// Instances live in shared_ptr: an operation keeps its service alive until it ends.
template <class Base = TaskSyncIntegration>
class TrackerSync : public Base,
                    public TrackerSyncBackend,
                    public std::enable_shared_from_this<TrackerSync<Base>> {
  public:
    QString providerId() const override { return provider(); }
    QCoro::Task<Task> pushScheduledTask(Task task) override {
        return TrackerSyncFrame::pushScheduled(self(), std::move(task));
    }
    QCoro::Task<Task> pushUnscheduledTask(Task task) override {
        return TrackerSyncFrame::pushUnscheduled(self(), std::move(task));
    }
    QCoro::Task<void> pushDeletedTask(Task task) override {
        return TrackerSyncFrame::pushDeleted(self(), std::move(task));
    }
    // One pull at a time (the timer, the calendar screen and a target choice each ask for one): a pull
    // asked for while one runs awaits that one, so that no item is applied or taken in twice.
    QCoro::Task<void> pullRemoteChanges() final {
        const auto service = this->shared_from_this();
        if (!currentUserId())
            co_return; // nobody's tasks to bring the changes to
        const std::function<QCoro::Task<void>()> pull = [service] { return service->pullChanges(); };
        co_await m_pull.run(pull);
    }
    bool hasPullTarget() const override { return currentUserId() && syncTarget(); }

  protected:
    using TrackerSyncBackend::TrackerSyncBackend;
    std::shared_ptr<TrackerSyncBackend> self() { return this->shared_from_this(); }
    // One pull of the tracker's changes.
    virtual QCoro::Task<void> pullChanges() { return TrackerSyncFrame::pull(self()); }

  private:
    SingleFlight<void> m_pull;
};
