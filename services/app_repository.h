#pragma once

#include "models/app_session.h"
#include "models/categorization_request.h"
#include "models/category.h"
#include "models/daily_summary.h"
#include "models/feedback_entry.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "models/task.h"
#include "models/tracking_rule.h"
#include "models/user_category_setting.h"
#include "platform/sqlite/sqlite_database.h"
#include "services/repository_remote.h"
#include "storage/local_query.h"
#include "storage/local_store.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

// How a read treats the cloud.
enum class ReadPolicy {
    localOnly,                // the local database alone
    alwaysHydrate,            // local rows now, a cloud refresh in the background
    awaitRemoteWhenNoneExist, // the cloud is awaited only when no local row matches
};

class AppRepositoryNotConfigured : public std::logic_error {
public:
    AppRepositoryNotConfigured() : std::logic_error("AppRepository must be configured first.") {}
};


// The process-wide offline-first store of every record: the local database first,
// the cloud (where the storage preference and record type allow) through the offline queue.
class AppRepository {
public:
    static inline const QString kDatabaseFileName = QStringLiteral("quarn_repository.sqlite");

    // Opens (creating and migrating) the local database in `databaseFolder`.
    explicit AppRepository(const QString& databaseFolder, std::unique_ptr<RepositoryRemote> remote = nullptr);
    ~AppRepository();
    AppRepository(const AppRepository&) = delete;
    AppRepository& operator=(const AppRepository&) = delete;

    // The configured process-wide repository; throws AppRepositoryNotConfigured before `configure`.
    static AppRepository& instance();
    static bool isConfigured();
    // Publishes an instance built elsewhere (tests, start-up) and withdraws it with nullptr.
    static void setInstance(std::shared_ptr<AppRepository> repository);
    static std::shared_ptr<AppRepository> sharedInstance();

    // Whether records of this type stay local under the present storage preference.
    template <typename T>
    static bool shouldBypassRemote();

    template <typename T>
    QCoro::Task<std::vector<T>> get(ReadPolicy policy = ReadPolicy::alwaysHydrate, LocalQuery query = {});
    template <typename T>
    QCoro::Task<T> upsert(T record);
    // Deletes the record; true when a local row went.
    template <typename T>
    QCoro::Task<bool> remove(T record);

    LocalStore& localStore() { return m_localStore; }
    SqliteDatabase& database() { return *m_db; }
    const QString& databaseFolder() const { return m_folder; }
    RepositoryRemote* remote() const { return m_remote.get(); }

private:
    template <typename T>
    bool goesRemote() const {
        return m_remote != nullptr && !shouldBypassRemote<T>();
    }

    QString m_folder;
    std::unique_ptr<SqliteDatabase> m_db;
    LocalStore m_localStore;
    std::unique_ptr<RepositoryRemote> m_remote;
};

namespace repository_detail {
bool bypassRemote(const QString& typeName);
} // namespace repository_detail

template <typename T>
bool AppRepository::shouldBypassRemote() {
    return repository_detail::bypassRemote(adapterFor<T>().mapping().typeName);
}

template <typename T>
QCoro::Task<std::vector<T>> AppRepository::get(ReadPolicy policy, LocalQuery query) {
    // The cloud half plugs in here; without it every read is local.
    Q_UNUSED(policy);
    co_return m_localStore.get<T>(query);
}

template <typename T>
QCoro::Task<T> AppRepository::upsert(T record) {
    co_return m_localStore.upsert(record);
}

template <typename T>
QCoro::Task<bool> AppRepository::remove(T record) {
    co_return m_localStore.remove(record) > 0;
}
