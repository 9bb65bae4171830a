#pragma once

#include "models/app_session.h"
#include "models/date_time.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class UnsavedSessionsFile;

// The sessions whose last write the records database refused, kept until it takes them: in memory by
// id (each in its newest form), mirrored into the owner-only file when there is one, so a quit, a
// sign-out or a crash loses none, and taken back from that file at the next start. Also the days to
// rebuild once they are stored. The tracker writes the sessions; this keeps them and tries them again.
class UnsavedSessions {
  public:
    // The days of a session, rebuilt once it is stored.
    struct Days {
        QString userId;
        DateTime start;
        DateTime end;
    };
    // The tracked time not stored yet, and the file it is kept in meanwhile (none when it could not be
    // written, or nothing is kept).
    struct Total {
        qint64 seconds = 0;
        std::optional<QString> keptIn;
    };
    using Store = std::function<QCoro::Task<void>(AppSession)>;
    using Rebuild = std::function<QCoro::Task<void>(Days)>;

    // Where the sessions are kept across a quit; without one they live in memory only.
    void keepIn(std::shared_ptr<UnsavedSessionsFile> file);
    // A session the disk refused, kept in place of its former form.
    void keep(const AppSession& session);
    // A session the disk took: no longer kept.
    void forget(const QString& id);
    bool holds(const QString& id) const { return m_sessions.contains(id); }
    bool empty() const { return m_sessions.empty(); }
    // The days of a session that is kept, rebuilt once it is stored.
    void rebuildLater(Days days) { m_days.push_back(std::move(days)); }
    // Takes the sessions a former run kept in the file, to be stored with the others.
    void takeFromFile();
    // What is kept now, or else what a former tracker of this run left in the file.
    Total total() const;

    // Stores the kept sessions one by one through `store` (which keeps a refused one again) and stops at
    // the first refusal, to be tried again later; once all are stored, rebuilds their days.
    QCoro::Task<void> saveWith(Store store, Rebuild rebuild);

  private:
    // The file follows what is kept in memory.
    void syncFile();

    std::map<QString, AppSession> m_sessions;
    std::vector<Days> m_days;
    std::shared_ptr<UnsavedSessionsFile> m_file;
    std::optional<QString> m_keptIn; // where the file holds m_sessions now
    // Gone with this: a save under way stops at its next step.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
