#include "services/onboarding/new_database_setup.h"

#include "platform/async/clock.h"
#include "platform/log/app_logger.h"
#include "services/repository/app_repository.h"

#include <map>

namespace {

const QString kNewDatabaseTag = QStringLiteral("SettingsView");

bool holdsSharedLists(AppRepository& repository, const std::optional<QString>& userId) {
    LocalStore& store = repository.localStore();
    if (store.get<Category>(LocalQuery{.limit = 1}).empty())
        return false;
    // Without an account no rule is read at all.
    if (!userId)
        return true;
    LocalQuery defaults = LocalQuery::whereEquals(QStringLiteral("userId"), SqlValue());
    defaults.limit = 1;
    return !store.get<TrackingRule>(defaults).empty();
}

// The user's rules and category settings of the former records file, with the categories and default
// rules it held, written into the new one in one transaction. A rule keeps its own category: the rows
// of a category that cannot be read leave its rules out rather than point them elsewhere.
void carryOver(AppRepository& repository, const QString& formerFile, const QString& userId) {
    SqliteDatabase former(formerFile, SqliteDatabase::Access::readOnly);
    LocalStore from(former);
    const auto ownOrShared = [&userId](const std::optional<QString>& owner) { return !owner || *owner == userId; };
    std::vector<Category> categories = from.get<Category>();
    std::vector<TrackingRule> rules = from.get<TrackingRule>();
    std::vector<UserCategorySetting> settings =
        from.get<UserCategorySetting>(LocalQuery::whereEquals(QStringLiteral("userId"), userId));
    LocalStore& to = repository.localStore();
    SqliteTransaction transaction(repository.database());
    std::map<qint64, std::shared_ptr<const Category>> stored;
    for (Category& category : categories) {
        if (!category.id || !ownOrShared(category.userId))
            continue;
        category.primaryKey.reset();
        stored[*category.id] = std::make_shared<const Category>(to.upsert(category));
    }
    int carried = 0;
    for (TrackingRule& rule : rules) {
        const std::optional<qint64> categoryId = derivedCategoryId(rule.categoryId, rule.category);
        const auto category = categoryId ? stored.find(*categoryId) : stored.end();
        if (!ownOrShared(rule.userId) || category == stored.end())
            continue;
        rule.primaryKey.reset();
        rule.category = category->second;
        to.upsert(rule);
        carried += rule.userId ? 1 : 0;
    }
    for (UserCategorySetting& setting : settings) {
        setting.primaryKey.reset();
        to.upsert(setting);
    }
    transaction.commit();
    AppLogger::info(kNewDatabaseTag, QStringLiteral("Carried %1 own rules and %2 category settings into the new database")
                                         .arg(carried)
                                         .arg(settings.size()));
}

// The shared lists from the cloud where the database lacks them; true when they are in.
QCoro::Task<bool> pullShared(std::shared_ptr<AppRepository> repository, std::optional<QString> userId) {
    LocalQuery everything;
    co_await repository->get<Category>(ReadPolicy::awaitRemoteWhenNoneExist, everything);
    if (userId) {
        co_await repository->pullDefaultRules();
        // Under cloud sync the rules' own read brings the default rules with the user's.
        if (repository->goesToCloud<TrackingRule>())
            co_await repository->get<TrackingRule>(ReadPolicy::awaitRemoteWhenNoneExist, everything);
    }
    co_return holdsSharedLists(*repository, userId);
}

} // namespace

namespace NewDatabaseSetup {

QCoro::Task<bool> fill(std::shared_ptr<AppRepository> repository, std::optional<QString> userId,
                       std::optional<QString> formerRecordsFile) {
    if (!repository)
        throw AppRepositoryNotConfigured();
    if (userId && formerRecordsFile && !repository->goesToCloud<TrackingRule>()) {
        try {
            carryOver(*repository, *formerRecordsFile, *userId);
        } catch (const SqliteError&) {
            // The former file stays where it is, whole; the new one starts from the cloud's lists.
            AppLogger::warning(kNewDatabaseTag, QStringLiteral("The rules of the former database could not be read"),
                               ErrorInfo::fromCurrentException());
        }
    }
    co_return co_await pullShared(repository, userId);
}

QCoro::Task<bool> fillOnceCloudAnswers(std::shared_ptr<AppRepository> repository, std::optional<QString> userId,
                                       std::shared_ptr<TimerFactory> timers) {
    if (!repository)
        co_return false;
    const RecordsGeneration::Job job = repository->longJobs().begin();
    // Woken by the next attempt's time, or at once by a clear of the records.
    const auto wake = std::make_shared<AsyncResult<void>>();
    job.onCancel([wake] { wake->setValue(); });
    for (;;) {
        *wake = AsyncResult<void>();
        if (job.stopped())
            co_return false;
        const std::unique_ptr<TimerHandle> timer = timers->singleShot(kRetryPeriod, [wake] { wake->setValue(); });
        co_await *wake;
        if (job.stopped())
            co_return false;
        try {
            if (co_await pullShared(repository, userId))
                co_return !job.stopped();
        } catch (...) {
            AppLogger::warning(kNewDatabaseTag, QStringLiteral("Reading the shared lists into the new database failed"),
                               ErrorInfo::fromCurrentException());
        }
    }
}

} // namespace NewDatabaseSetup
