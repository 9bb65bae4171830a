#include "services/tracking/unsaved_sessions_writer.h"

#include "models/category.h"
#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_failure.h"
#include "services/repository/app_repository.h"
#include "services/repository/storage_health.h"
#include "services/tracking/unsaved_sessions_file.h"

#include <QPointer>
#include <QSet>

#include <map>
#include <set>

namespace {

// The write-back is the tracker's work: its messages carry the tracker's tag.
const QString kWriterTag = QStringLiteral("TrackingService");

} // namespace

UnsavedSessionsWriter::UnsavedSessionsWriter(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

QCoro::Task<UnsavedSessions::BatchOutcome> UnsavedSessionsWriter::storeBatch(std::vector<AppSession> batch) {
    QPointer<UnsavedSessionsWriter> self(this);
    UnsavedSessions::BatchOutcome outcome;
    try {
        co_await m_deps.repository.writesAllowed();
    } catch (...) {
        outcome.stopped = true; // the records cannot be used now: kept for later
        co_return outcome;
    }
    if (!self || m_deps.disposed()) {
        outcome.stopped = true;
        co_return outcome;
    }
    LocalStore& store = m_deps.repository.localStore();
    // A passing refusal keeps the rest for later; any other refuses that one session for good.
    const auto refusedFor = [&outcome](const AppSession& session, const std::exception& e) {
        if (const auto* sqlite = dynamic_cast<const SqliteError*>(&e); sqlite && isPassing(sqlite->failure())) {
            StorageHealth::instance().reportFailure(sqlite->code());
            outcome.stopped = true;
            return;
        }
        outcome.refused.emplace_back(session, QString::fromUtf8(e.what()));
    };
    std::vector<AppSession> toWrite;
    try {
        // The store's own categories: a kept copy never writes over one.
        std::map<qint64, std::shared_ptr<const Category>> categories;
        for (const Category& category : store.get<Category>())
            if (category.id)
                categories.emplace(*category.id, std::make_shared<const Category>(category));
        // Which of them the store holds already, in one look-up (most often none).
        QStringList marks;
        std::vector<SqlValue> ids;
        for (const AppSession& session : batch) {
            marks << QStringLiteral("?");
            ids.emplace_back(session.id.value_or(QString()));
        }
        QSet<QString> present;
        for (const SqlRow& row : m_deps.repository.database().query(
                 QStringLiteral("SELECT id FROM AppSession WHERE id IN (%1)").arg(marks.join(QLatin1Char(','))), ids))
            if (const auto* id = std::get_if<QString>(&row.columns()[0].second))
                present.insert(*id);
        for (AppSession& session : batch) {
            std::vector<AppSession> stored;
            if (present.contains(*session.id))
                stored = store.get<AppSession>(LocalQuery::whereEquals(QStringLiteral("id"), *session.id));
            if (!stored.empty() && stored.front().userId != session.userId) {
                outcome.refused.emplace_back(session, QStringLiteral("its id is another user's session"));
                continue;
            }
            if (!stored.empty() && !UnsavedSessionsFile::isLaterForm(session, stored.front())) {
                outcome.stored.push_back(std::move(session)); // the store holds this form or a later one
                continue;
            }
            if (const auto found = categories.find(session.categoryId.value_or(-1)); found != categories.end())
                session.category = found->second;
            toWrite.push_back(std::move(session));
        }
    } catch (const std::exception& e) {
        // Not even read: nothing is written now, and all of it is tried again later.
        if (const auto* sqlite = dynamic_cast<const SqliteError*>(&e))
            StorageHealth::instance().reportFailure(sqlite->code());
        AppLogger::warning(kWriterTag, QStringLiteral("Kept sessions could not be checked against the records"),
                           ErrorInfo::fromException(e));
        co_return UnsavedSessions::BatchOutcome{.stopped = true};
    }
    std::vector<AppSession> written;
    // Each written session owes the cloud its row in the same transaction, under its own account.
    const auto writeOwing = [&](const std::vector<AppSession>& sessions) {
        SqliteTransaction transaction(m_deps.repository.database());
        store.upsertAll(sessions);
        for (const AppSession& session : sessions)
            m_deps.repository.oweUpsert(session.userId.value_or(QString()), session);
        transaction.commit();
    };
    try {
        writeOwing(toWrite);
        written = toWrite;
    } catch (const std::exception& e) {
        if (const auto* sqlite = dynamic_cast<const SqliteError*>(&e); sqlite && isPassing(sqlite->failure())) {
            StorageHealth::instance().reportFailure(sqlite->code());
            outcome.stopped = true;
            co_return outcome;
        }
        // One of them is refused for good: each on its own, so it holds back none of the others.
        for (const AppSession& session : toWrite) {
            try {
                writeOwing({session});
                written.push_back(session);
            } catch (const std::exception& each) {
                refusedFor(session, each);
                if (outcome.stopped)
                    break;
            }
        }
    }
    if (!written.empty())
        StorageHealth::instance().reportSuccess();
    outcome.stored.insert(outcome.stored.end(), written.begin(), written.end());
    handOver(written);
    co_return outcome;
}

void UnsavedSessionsWriter::handOver(const std::vector<AppSession>& sessions) {
    // Handed to the queue only under each session's own account: a user signed out meanwhile gets them
    // at the next sign-in, when that account's owed changes are handed over.
    std::set<QString> users;
    for (const AppSession& session : sessions)
        users.insert(session.userId.value_or(QString()));
    for (const QString& user : users)
        m_deps.repository.handOverOwed(user);
}
