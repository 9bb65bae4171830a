// Seeds a year of history into the app's records for a signed-in account as if it had been recorded
// under cloud sync: the local rows, the same rows in the local backend's store, and the app's record of
// what the cloud holds (`CloudHeld`, its fill done, `cloud_sync_since` before the first day), so that the
// next start of the app finds nothing owed. With --compare it instead says whether the cloud's rows of the
// account equal the local ones (counts and a checksum per table), reading both files only.
//
// Run it while neither the app nor the backend runs on those files (a running backend would not see
// the rows and would overwrite its tokens). The year's shape follows bench/year_on_file.h: 280 sessions a
// day from 8:00, one application ("XTerm") holding about 8 % of them, the days' blocks rebuilt from the
// sessions by the app's own re-classification over one user rule per application and site.

#include "bench/bench_account.h"
#include "models/data_storage_preference.h"
#include "models/daily_summary.h"
#include "models/tracking_rule.h"
#include "platform/cloud/cloud_table_query.h"
#include "platform/prefs/preferences_store.h"
#include "platform/sqlite/sqlite_worker.h"
#include "providers/tracking_providers.h"
#include "quarn_build_config.h"
#include "services/repository/cloud_held.h"
#include "services/repository/cloud_outbox.h"
#include "services/repository/data_preferences.h"
#include "services/tracking/tracking_service.h"
#include "storage/adapters.h"
#include "tests/fakes/scripted_window_probe.h"
#include "tools/local_cloud/local_cloud_backend.h"
#include "tools/local_cloud/local_cloud_store.h"
#include "utils/uuid.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

const QString kHeavyApp = QStringLiteral("XTerm");
// The categories the year uses (the backend's shared ones), by id: the heavy app is Coding's.
const std::vector<qint64> kCategoryIds = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12};

struct Year {
    std::shared_ptr<AppRepository> repository;
    QString user;
    std::vector<std::shared_ptr<const Category>> categories;
    qint64 sessions = 0;
    qint64 heavySessions = 0;
};

QString appName(int app) {
    if (app < 10)
        return QStringLiteral("Google Chrome");
    return app == 15 ? kHeavyApp : QStringLiteral("App %1").arg(app);
}

// The category a session of `app` is seeded with, and the one the user's rule gives it: they differ,
// so the re-classification rebuilds every day from its sessions.
std::shared_ptr<const Category> seededCategory(const Year& year, int app) {
    return year.categories[std::size_t(app + 3) % year.categories.size()];
}
std::shared_ptr<const Category> ruledCategory(const Year& year, int app) {
    if (app == 15)
        return year.categories[0]; // Coding
    return year.categories[std::size_t(app + 1) % year.categories.size()];
}

void addDay(Year& year, std::mt19937& random, const DateTime& day, int daysBack) {
    LocalStore& store = year.repository->localStore();
    std::vector<AppSession> daySessions;
    DateTime t = day.addSeconds(8 * 3600);
    for (int i = 0; i < 280; ++i) {
        const qint64 length = 20 + qint64(random() % 300);
        // About 6 % more for the heavy app (8.3 % in all).
        const int app = random() % 100 < 6 ? 15 : int(random() % 40);
        const bool browser = app < 10;
        daySessions.push_back(AppSession(
            {.id = Uuid::v4(),
             .userId = year.user,
             .appName = appName(app),
             .windowTitle = browser ? QStringLiteral("site%1.example.com | Page %2").arg(app).arg(random() % 20)
                                    : QStringLiteral("Document %1-%2").arg(daysBack / 7).arg(random() % 6),
             .category = seededCategory(year, app),
             .startTime = t,
             .endTime = t.addSeconds(length),
             .durationSeconds = length}));
        year.heavySessions += app == 15 ? 1 : 0;
        t = t.addSeconds(length + 15);
    }
    year.sessions += qint64(daySessions.size());
    store.upsertAll(daySessions);
    for (int k = 0; k < 4; ++k) {
        Task::Params task;
        task.id = Uuid::v4();
        task.userId = year.user;
        task.title = QStringLiteral("Task %1 of %2").arg(k).arg(day.isoDate());
        if (k == 3) {
            task.status = QStringLiteral("backlog");
        } else {
            task.status = QStringLiteral("completed");
            task.scheduledStart = day.addSeconds(9 * 3600 + k * 7200);
            task.scheduledEnd = task.scheduledStart->addSeconds(3600);
            task.completedAt = task.scheduledEnd;
        }
        store.upsert(Task(std::move(task)));
    }
    store.upsert(DailySummary{.id = Uuid::v4(),
                              .userId = year.user,
                              .date = day,
                              .efficiencyScore = double(40 + random() % 60),
                              .focusSeconds = qint64(random() % 20000),
                              .switchCount = qint64(random() % 80)});
}

template <typename T> std::vector<T> ownedBy(LocalStore& store, const QString& user) {
    std::vector<T> owned;
    for (T& record : store.get<T>())
        if (record.userId == user)
            owned.push_back(std::move(record));
    return owned;
}

// The account's local records of every table the cloud receives, as the cloud rows the app sends,
// by cloud table and id.
using Rows = std::map<QString, std::map<QString, Json>>;

template <typename T> void addRows(Rows& rows, LocalStore& store, const QString& user) {
    const ModelAdapter<T>& adapter = adapterFor<T>();
    auto& table = rows[adapter.mapping().cloudTable];
    for (const T& record : ownedBy<T>(store, user)) {
        Json row = adapter.toSupabase(record);
        const QString id = RepositoryRemote::idText(row); // before the row is moved
        table[id] = std::move(row);
    }
}

Rows localRows(LocalStore& store, const QString& user) {
    Rows rows;
    addRows<HourlyCategoryAggregate>(rows, store, user);
    addRows<HourlyAppAggregate>(rows, store, user);
    addRows<DailySummary>(rows, store, user);
    addRows<Task>(rows, store, user);
    addRows<TrackingRule>(rows, store, user);
    return rows;
}

// The backend's rows of the account in those tables, read from its store file.
Rows cloudRows(const QString& storePath, const QString& user, const Rows& tables) {
    SqliteDatabase db(storePath, SqliteDatabase::Access::readOnly);
    Rows rows;
    for (const auto& [table, unused] : tables) {
        auto& into = rows[table];
        for (const SqlRow& row :
             db.query(QStringLiteral("SELECT body FROM table_rows WHERE table_name = ?"), {table})) {
            const QString text = std::get<QString>(row.value(QStringLiteral("body")));
            const std::string body = text.toStdString();
            Json parsed = Json::parse(body, nullptr, false);
            // Shared rows (a null user) are no account's.
            if (parsed.is_object() && parsed.contains("user_id") && parsed.at("user_id").is_string() &&
                parsed.at("user_id").get<std::string>() == user.toStdString()) {
                const QString id = RepositoryRemote::idText(parsed); // before the row is moved
                into[id] = std::move(parsed);
            }
        }
    }
    return rows;
}

// A row's values as the local side names them, in the local row's key order: the checksum of both sides.
QByteArray canonical(const QString& id, const Json& local, const Json& row) {
    QByteArray text = id.toUtf8();
    for (const auto& [key, unused] : local.items())
        text += '|' + QByteArray::fromStdString(key) + '=' +
                QByteArray::fromStdString(row.contains(key) ? row.at(key).dump() : std::string("<none>"));
    return text + '\n';
}

int compare(const QString& dataFolder, const QString& storePath, const QString& user) {
    SqliteDatabase records(QDir(dataFolder).filePath(AppRepository::kDatabaseFileName),
                           SqliteDatabase::Access::readOnly);
    LocalStore store(records);
    const Rows local = localRows(store, user);
    const Rows cloud = cloudRows(storePath, user, local);
    bool equal = true;
    for (const auto& [table, localTable] : local) {
        const auto& cloudTable = cloud.at(table);
        QCryptographicHash localSum(QCryptographicHash::Sha256);
        QCryptographicHash cloudSum(QCryptographicHash::Sha256);
        qint64 onlyLocal = 0, onlyCloud = 0, differing = 0;
        QStringList examples;
        for (const auto& [id, row] : localTable) {
            localSum.addData(canonical(id, row, row));
            const auto there = cloudTable.find(id);
            if (there == cloudTable.end()) {
                ++onlyLocal;
                if (examples.size() < 3)
                    examples << QStringLiteral("only here: ") + QString::fromStdString(row.dump());
                continue;
            }
            const QByteArray mine = canonical(id, row, row);
            const QByteArray theirs = canonical(id, row, there->second);
            cloudSum.addData(theirs);
            if (mine != theirs) {
                ++differing;
                if (examples.size() < 3)
                    examples << QStringLiteral("here: %1\n      cloud: %2")
                                    .arg(QString::fromStdString(row.dump()), QString::fromStdString(there->second.dump()));
            }
        }
        for (const auto& [id, row] : cloudTable)
            if (!localTable.count(id)) {
                ++onlyCloud;
                if (examples.size() < 3)
                    examples << QStringLiteral("only in the cloud: ") + QString::fromStdString(row.dump());
            }
        const bool same = onlyLocal == 0 && onlyCloud == 0 && differing == 0;
        equal = equal && same;
        std::printf("%-27s local %7zu  cloud %7zu  only-local %6lld  only-cloud %6lld  differing %6lld  "
                    "local-sum %.12s  cloud-sum %.12s  %s\n",
                    qPrintable(table), localTable.size(), cloudTable.size(), onlyLocal, onlyCloud, differing,
                    localSum.result().toHex().constData(), cloudSum.result().toHex().constData(),
                    same ? "EQUAL" : "DIFFERENT");
        for (const QString& example : examples)
            std::printf("    %s\n", qPrintable(example));
    }
    std::printf("cloud %s local\n", equal ? "equals" : "DIFFERS FROM");
    return equal ? 0 : 3;
}

// The rows sent to the backend as the app's queue sends an upsert (POST, merge on "id"), a page at a
// time, through the backend's own request handling and store.
void sendToCloud(LocalCloudBackend& backend, const QString& user, const Rows& rows) {
    const QByteArray token = QByteArray::fromStdString(backend.issueSession(user).at("access_token").get<std::string>());
    for (const auto& [table, byId] : rows) {
        std::vector<const Json*> all;
        for (const auto& [id, row] : byId)
            all.push_back(&row);
        for (std::size_t from = 0; from < all.size(); from += 1000) {
            Json page = Json::array();
            for (std::size_t i = from; i < std::min(all.size(), from + 1000); ++i)
                page.push_back(*all[i]);
            CloudRequest request =
                CloudRequest::to("POST", "/rest/v1/" + table.toUtf8() + "?on_conflict=id");
            request.headers = {{"apikey", backend.publishableKey().toUtf8()},
                               {"Authorization", "Bearer " + token},
                               {"Content-Type", "application/json"},
                               {"Prefer", "resolution=merge-duplicates,return=minimal"}};
            request.body = QByteArray::fromStdString(page.dump());
            const CloudReply reply = backend.handle(request);
            if (reply.status / 100 != 2)
                throw std::runtime_error(QStringLiteral("the backend refused rows of %1 (%2): %3")
                                             .arg(table)
                                             .arg(reply.status)
                                             .arg(QString::fromUtf8(reply.body.left(300)))
                                             .toStdString());
        }
        std::printf("cloud: %zu rows of %s\n", all.size(), qPrintable(table));
    }
}

int seed(const QString& dataFolder, const QString& storePath, const QString& user, int days) {
    QElapsedTimer took;
    took.start();
    // Written as the app writes with no cloud at hand: nothing is owed by the seeding itself; the
    // cloud gets the rows below, directly into its store.
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
    auto clock = SystemClock::shared();
    Year year{.repository = std::make_shared<AppRepository>(dataFolder), .user = user};
    LocalStore& store = year.repository->localStore();
    for (const qint64 id : kCategoryIds) {
        const std::vector<Category> found = store.get<Category>(LocalQuery::whereEquals(QStringLiteral("id"), std::int64_t(id)));
        if (found.empty())
            throw std::runtime_error(QStringLiteral("category %1 is not in the records: start the app signed in "
                                                    "once first, so it pulls the shared categories")
                                         .arg(id)
                                         .toStdString());
        year.categories.push_back(std::make_shared<const Category>(found.front()));
    }
    // The days end yesterday: today is the app's own.
    const DateTime today = clock->now().startOfDay();
    const DateTime firstDay = today.addDays(-days);
    std::mt19937 random(17);
    for (int d = days; d >= 1; --d) {
        SqliteTransaction transaction(year.repository->database());
        addDay(year, random, today.addDays(-d), d);
        transaction.commit();
    }
    std::vector<TrackingRule> rules;
    for (int app = 0; app < 40; ++app)
        rules.push_back(TrackingRule(
            {.id = Uuid::v4(),
             .userId = user,
             .appName = app < 10 ? std::nullopt : std::optional(appName(app)),
             .urlDomain = app < 10 ? std::optional(QStringLiteral("site%1.example.com").arg(app)) : std::nullopt,
             .category = ruledCategory(year, app)}));
    store.upsertAll(rules);
    std::printf("local: %lld sessions (%lld of %s, %.1f %%) over %d days, %.1f s\n", year.sessions,
                year.heavySessions, qPrintable(kHeavyApp), 100.0 * double(year.heavySessions) / double(year.sessions),
                days, double(took.elapsed()) / 1000.0);
    std::fflush(stdout);
    {
        // The app's re-classification: every session gets its rule's category, every day its blocks.
        auto container = std::make_unique<ProviderContainer>(std::vector<Override>{
            clockProvider.overrideWithValue(clock),
            sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferencesStore>()),
            credentialStoreProvider.overrideWithValue(std::make_shared<InMemoryCredentialStore>()),
            supabaseServiceProvider.overrideWithValue(signedInAccount(user, clock)),
            appRepositoryProvider.overrideWithValue(year.repository),
            activeWindowProbeProvider.overrideWithValue(
                std::shared_ptr<ActiveWindowProbe>(std::make_shared<ScriptedWindowProbe>()))});
        auto tracking = container->read(trackingServiceProvider);
        runToEnd(tracking->initEngine());
        runToEnd(tracking->recalculateCategories());
    }
    SqliteWorker::awaitStoppedThreads();
    std::printf("local: classified and rebuilt, %.1f s\n", double(took.elapsed()) / 1000.0);
    std::fflush(stdout);

    const Rows rows = localRows(store, user);
    {
        auto cloudStore = std::make_shared<LocalCloudStore>(storePath);
        LocalCloudBackend backend(clock, QStringLiteral(QUARN_SUPABASE_ANON_KEY), cloudStore);
        backend.tables().enforceRowOwnership(true);
        sendToCloud(backend, user, rows);
    }
    // What the cloud holds, as a finished fill from its own ids and answered writes leave it.
    SqliteDatabase& db = year.repository->database();
    {
        SqliteTransaction transaction(db);
        CloudHeld held(db);
        for (const auto& [table, byId] : rows) {
            std::vector<QString> ids;
            for (const auto& [id, row] : byId)
                ids.push_back(id);
            const bool filled = table == QLatin1String("hourly_category_aggregates") ||
                                table == QLatin1String("hourly_app_aggregates");
            if (filled)
                held.filled(user, table, ids, ids.empty() ? std::nullopt : std::optional(ids.back()), true);
            else
                for (const QString& id : ids)
                    held.hold(user, table, id);
        }
        // Sessions stay on this device (the build sends none): the cloud lists none of them.
        held.filled(user, QStringLiteral("sessions"), {}, std::nullopt, true);
        transaction.commit();
    }
    const auto owed = db.query(QStringLiteral("SELECT COUNT(*) AS n FROM CloudOutbox WHERE user_id = ?"), {user});
    const std::int64_t owedRows = std::get<std::int64_t>(owed.front().value(QStringLiteral("n")));
    year.repository.reset();
    SqliteWorker::awaitStoppedThreads();

    FilePreferencesStore preferences(QDir(dataFolder).filePath(QStringLiteral("shared_preferences.json")));
    preferences.setString(DataPreferences::kStoragePreferenceKey,
                          DataStoragePreference(DataStoragePreference::cloudSync).storageKey());
    preferences.setString(DataPreferences::kCloudSyncSinceKey, firstDay.addDays(-1).toUtc().toIso8601());
    std::printf("seeded in %.1f s; owed to the cloud after seeding: %lld\n", double(took.elapsed()) / 1000.0,
                static_cast<long long>(owedRows));
    return owedRows == 0 ? 0 : 4;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Seeds a year recorded under cloud sync, or compares it."));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The app's data folder."), QStringLiteral("folder"));
    const QCommandLineOption cloud(QStringLiteral("cloud"), QStringLiteral("The local backend's store file."),
                                   QStringLiteral("file"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The account's user id."), QStringLiteral("id"));
    const QCommandLineOption days(QStringLiteral("days"), QStringLiteral("Days of history (365)."),
                                  QStringLiteral("n"), QStringLiteral("365"));
    const QCommandLineOption compareOption(QStringLiteral("compare"),
                                           QStringLiteral("Compare the cloud's rows with the local ones instead."));
    parser.addOptions({data, cloud, user, days, compareOption});
    parser.process(app);
    if (parser.value(data).isEmpty() || parser.value(cloud).isEmpty() || parser.value(user).isEmpty()) {
        std::fprintf(stderr, "quarn_seed_cloud_year: --data, --cloud and --user are needed\n");
        return 2;
    }
    try {
        if (parser.isSet(compareOption))
            return compare(parser.value(data), parser.value(cloud), parser.value(user));
        return seed(parser.value(data), parser.value(cloud), parser.value(user), parser.value(days).toInt());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarn_seed_cloud_year: %s\n", e.what());
        return 1;
    }
}
