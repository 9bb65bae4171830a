/*
 * Hashes the raw answer and stops early when both that hash and the digest of the stored rules
 * match what was kept last time. Otherwise `store` parses the whole answer, then compares it rule
 * by rule with the stored rows inside one transaction, writes what differs and keeps the new
 * digests just before the commit. Categories are settled before the rules that point at them,
 * because a rule's row holds its category's local key. `storeInBackground` runs the same function
 * on a worker thread and completes its result on the application object's thread.
 */
#include "services/repository/default_rules_store.h"

#include "models/tracking_rule.h"
#include "platform/async/worker_threads.h"
#include "platform/cloud/async_result.h"
#include "platform/sqlite/sqlite_database.h"
#include "storage/local_store.h"
#include "storage/model_adapter.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>

namespace DefaultRulesStore {
namespace {

const QString kDigestName = QStringLiteral("default_rules");

std::optional<QString> textOf(const SqlValue& value) {
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    return std::nullopt;
}

// -1 stands for "no integer here"; `store` takes a negative key as no usable category row.
std::int64_t integerOf(const SqlValue& value) {
    const auto* n = std::get_if<std::int64_t>(&value);
    return n ? *n : -1;
}

// Whether the stored row already holds every value that writing `row` would write.
bool holds(const SqlRow& stored, const SqlRow& row) {
    // Only the columns of `row` are compared: one that exists in the stored row alone does not
    // count as a difference.
    for (const auto& [column, value] : row.columns())
        if (!(stored.value(column) == value))
            return false;
    return true;
}

// The table beside the shared rows that keeps, for each set, the digest of the answer stored last and the
// digest of the stored rows that answer left.
const QString kDigestTable = QStringLiteral("SharedRowsDigest");

struct KeptDigest {
    QString answer;
    QString rows;
};

// A digest that is not text reads as empty, which no SHA-256 hex text equals, so the answer is
// then stored again instead of being taken as unchanged.
std::optional<KeptDigest> keptDigest(SqliteDatabase& db) {
    const auto rows = db.query(
        QStringLiteral("SELECT answer_digest, rows_digest FROM `%1` WHERE name = ?").arg(kDigestTable),
        {kDigestName});
    if (rows.empty())
        return std::nullopt;
    return KeptDigest{textOf(rows.front().value(QLatin1String("answer_digest"))).value_or(QString()),
                      textOf(rows.front().value(QLatin1String("rows_digest"))).value_or(QString())};
}

// A digest of every stored default rule with the category row it points at: a rule deleted, changed or
// left without its category here since the last pull makes the next one store the answer again.
QString storedRulesDigest(SqliteDatabase& db) {
    // The left join keeps a rule in the digest when its category row is gone, with nulls in the
    // category columns, so the loss shows. The fixed order gives the same rows the same digest on
    // each read.
    const std::uint64_t digest = db.digest(QStringLiteral(
        "SELECT r.*, c.* FROM `TrackingRule` r LEFT JOIN `Category` c "
        "ON c.`_local_id` = r.`category_Category_local_id` WHERE r.`user_id` IS NULL ORDER BY r.`_local_id`"));
    return QString::number(digest, 16);
}

// Every stored row of a table by its `id`: one read instead of one per record.
std::map<QString, SqlRow> rowsById(SqliteDatabase& db, const QString& table) {
    // Text and integer ids share one text key: a category with id 7 is filed under "7", the form
    // `store` looks it up by. Rows whose id is neither are left out, and of two rows with the same
    // id the first one read stays.
    std::map<QString, SqlRow> rows;
    for (SqlRow& row : db.query(QStringLiteral("SELECT * FROM `%1`").arg(table)))
        if (auto id = textOf(row.value(QLatin1String("id"))))
            rows.emplace(*id, std::move(row));
        else if (const auto* n = std::get_if<std::int64_t>(&row.value(QLatin1String("id"))))
            rows.emplace(QString::number(*n), std::move(row));
    return rows;
}

} // namespace

Outcome store(const QString& databasePath, const QByteArray& answer, const std::set<QString>& skip) {
    SqliteDatabase db(databasePath);
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(answer, QCryptographicHash::Sha256).toHex());
    // The rules are digested only when the answer matches. Both tests are needed: the same answer
    // must be stored again if a rule or its category changed here in the meantime.
    if (const auto kept = keptDigest(db); kept && kept->answer == digest && kept->rows == storedRulesDigest(db))
        return Outcome{.unchanged = true};

    // A blank answer counts as an empty list, since the parser would throw on it. Parsing and
    // converting each rule come before the transaction, so a malformed answer fails before any
    // write begins.
    const nlohmann::ordered_json parsed =
        answer.trimmed().isEmpty() ? nlohmann::ordered_json::array()
                                   : nlohmann::ordered_json::parse(answer.constBegin(), answer.constEnd());
    const ModelAdapter<TrackingRule>& rules = adapterFor<TrackingRule>();
    const ModelAdapter<Category>& categories = adapterFor<Category>();
    std::vector<TrackingRule> fetched;
    for (const auto& row : parsed)
        fetched.push_back(rules.fromSupabase(row));

    Outcome outcome;
    LocalStore local(db);
    // Opened before the stored rows are read, so the comparisons and the writes that follow from
    // them see one state of the database. `local` works on the same connection, which puts its
    // upserts in this transaction; leaving by an exception skips the commit.
    SqliteTransaction transaction(db);
    const std::map<QString, SqlRow> storedRules = rowsById(db, rules.mapping().localTable());
    const std::map<QString, SqlRow> storedCategories = rowsById(db, categories.mapping().localTable());
    // Each category once: the stored one when it holds the answer's copy, else that copy written.
    std::map<qint64, std::shared_ptr<const Category>> categoryOf;
    // Set only for rules named in `skip`. A rule passed over because the stored one is newer does
    // not hold the digest back.
    bool skipped = false;
    for (TrackingRule& rule : fetched) {
        const QString id = rule.id.value_or(QString());
        if (skip.count(id)) {
            skipped = true;
            continue;
        }
        // A rule without an id matches no stored row, so it passes both comparisons below and is
        // written.
        const auto stored = id.isEmpty() ? storedRules.end() : storedRules.find(id);
        // Stored at 10:05 and answered as of 10:00, the rule stays as it is. With equal times, or
        // when either time is missing, the row's values decide further down.
        if (stored != storedRules.end() && rule.updatedAt) {
            const auto localUpdate = textOf(stored->second.value(QLatin1String("updated_at")));
            const std::optional<DateTime> updated = localUpdate ? DateTime::parse(*localUpdate) : std::nullopt;
            if (updated && *updated > *rule.updatedAt)
                continue;
        }
        if (rule.category && rule.category->id) {
            // The reference is into the map, so the first rule of a category fills the entry and
            // later ones reuse it: ten rules of one category cost one comparison and at most one
            // write.
            auto& category = categoryOf[*rule.category->id];
            if (!category) {
                const auto kept = storedCategories.find(QString::number(*rule.category->id));
                const std::int64_t key = kept == storedCategories.end()
                                             ? -1
                                             : integerOf(kept->second.value(QLatin1String("_local_id")));
                if (key >= 0 && holds(kept->second, categories.toSqlite(*rule.category, local))) {
                    // The answer's copy takes the local key of the stored row, because that key is
                    // what a rule's `category_Category_local_id` refers to. Without it the
                    // comparison of the rule's own row could not match.
                    Category same = *rule.category;
                    same.primaryKey = key;
                    category = std::make_shared<const Category>(std::move(same));
                } else {
                    category = std::make_shared<const Category>(local.upsert(*rule.category));
                }
            }
            rule.category = category;
        }
        // Must follow the category step, which gives the rule the category with its local key. A
        // category may have been written even when the rule itself turns out unchanged; `written`
        // counts rules only.
        if (stored != storedRules.end() && holds(stored->second, rules.toSqlite(rule, local)))
            continue;
        local.upsert(rule);
        ++outcome.written;
    }
    // The rows are digested after the last upsert and inside the transaction, so the digest
    // describes just what is committed. Taken earlier, it would miss these writes and the next
    // identical answer would be stored again. After a skip the previous digest row stays.
    if (!skipped)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO `%1` (name, answer_digest, rows_digest) VALUES (?, ?, ?)")
                       .arg(kDigestTable),
                   {kDigestName, digest, storedRulesDigest(db)});
    transaction.commit();
    return outcome;
}

QCoro::Task<Outcome> storeInBackground(QString databasePath, QByteArray answer, std::set<QString> skip) {
    AsyncResult<Outcome> result;
    auto* context = QCoreApplication::instance();
    // The worker gets its own copies of the arguments, so it does not depend on the coroutine's
    // frame while it runs.
    WorkerThreads::start([databasePath, answer, skip, result, context]() mutable {
        Outcome outcome;
        std::exception_ptr failure;
        // An exception must not leave the worker's function; it is carried as a pointer and handed
        // over with the result, beside an `Outcome` still at its defaults.
        try {
            outcome = store(databasePath, answer, skip);
        } catch (...) {
            failure = std::current_exception();
        }
        result.completeOnThreadOf(context, failure, outcome);
    });
    co_return co_await result;
}

} // namespace DefaultRulesStore
