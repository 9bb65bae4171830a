#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <set>

// The default rules (shared by every user, without a user id) as the backend answered them, stored over a
// connection of its own, off the event loop's thread. The answer's digest is kept beside the rules: an
// answer the same as the last one stored, while the rules it stored are as it left them, is neither read
// nor written again. Otherwise it is read there and only the rules that differ from their stored rows are
// written (with the categories they embed, where those differ), all in one transaction.
namespace DefaultRulesStore {

struct Outcome {
    bool unchanged = false; // the answer stored last: nothing read or written
    int written = 0;        // rules written, new or changed
};

// On the calling thread. Rules named in `skip` (written here since the answer was asked for, or with a
// write of their own still queued) and rules stored with a newer `updated_at` are left as they are;
// the digest is kept only when nothing was skipped for the first reason. Throws what reading the answer
// or SQLite throws; nothing is then written.
Outcome store(const QString& databasePath, const QByteArray& answer, const std::set<QString>& skip);

// The same on a worker thread; the outcome (or the failure) is handed back to the event loop.
QCoro::Task<Outcome> storeInBackground(QString databasePath, QByteArray answer, std::set<QString> skip);

} // namespace DefaultRulesStore
