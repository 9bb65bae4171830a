#include "services/app_repository.h"

#include "services/app_config.h"
#include "services/data_preferences.h"
#include "storage/db/migration_runner.h"
#include "storage/db/schema_migrations.h"

#include <QDir>


namespace {
QString databasePathIn(const QString& folder) {
    QDir().mkpath(folder);
    return QDir(folder).filePath(AppRepository::kDatabaseFileName);
}

std::shared_ptr<AppRepository>& holder() {
    static std::shared_ptr<AppRepository> repository;
    return repository;
}
} // namespace

namespace repository_detail {

bool bypassRemote(const QString& typeName) {
    static const QStringList localUnlessCloudSync = {
        QStringLiteral("AppSession"),         QStringLiteral("HourlyCategoryAggregate"),
        QStringLiteral("HourlyAppAggregate"), QStringLiteral("DailySummary"),
        QStringLiteral("Task"),               QStringLiteral("TrackingRule"),
        QStringLiteral("UserCategorySetting"), QStringLiteral("CategorizationRequest")};
    if (DataPreferences::current() != DataStoragePreference::cloudSync && localUnlessCloudSync.contains(typeName))
        return true;
    if (typeName == QLatin1String("AppSession") && !syncSessions())
        return true;
    return false;
}

} // namespace repository_detail

AppRepository::AppRepository(const QString& databaseFolder, std::unique_ptr<RepositoryRemote> remote)
    : m_folder(databaseFolder),
      m_db(std::make_unique<SqliteDatabase>(databasePathIn(databaseFolder))),
      m_localStore(*m_db),
      m_remote(std::move(remote)) {
    MigrationRunner::migrate(*m_db, schemaMigrations());
}

AppRepository::~AppRepository() = default;

AppRepository& AppRepository::instance() {
    if (!holder())
        throw AppRepositoryNotConfigured();
    return *holder();
}

bool AppRepository::isConfigured() { return holder() != nullptr; }

void AppRepository::setInstance(std::shared_ptr<AppRepository> repository) { holder() = std::move(repository); }

std::shared_ptr<AppRepository> AppRepository::sharedInstance() { return holder(); }
