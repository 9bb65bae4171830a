#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "services/tracking/unsaved_sessions_file.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The sessions whose last write the records database refused, kept until it takes them: in memory by
// id (each in its latest form), mirrored into the owner-only file when there is one, so a quit, a
// sign-out or a crash loses none, and taken back from that file at the next start. Also the days whose
// totals are to be rebuilt once their sessions are stored. Each session is its user's: only the
// signed-in user's are written, counted and rebuilt; the others wait in the file for their user.
class UnsavedSessions {
  public:
    // The tracked time not stored yet, and the file it is kept in meanwhile (none when it could not be
    // written, or nothing is kept).
    struct Total {
        qint64 seconds = 0;
        std::optional<QString> keptIn;
    };
    // What the start's check of the file set aside, said once to the user.
    struct SetAside {
        int sessions = 0;
        qint64 seconds = 0;
        bool damaged = false;
        QString file{};
        // The window's words for it.
        QString message() const;
    };
    // What a batch write did: the sessions now in the store (written, or a later form was there
    // already), the ones the store refused for good (with why), and whether it stopped at a passing
    // refusal (the rest is tried again later).
    struct BatchOutcome {
        std::vector<AppSession> stored{};
        std::vector<std::pair<AppSession, QString>> refused{};
        bool stopped = false;
    };
    using StoreBatch = std::function<QCoro::Task<BatchOutcome>(std::vector<AppSession>)>;
    // Rebuilds one local day of a user; false when it failed (it is tried again later).
    using RebuildDay = std::function<QCoro::Task<bool>(QString, DateTime)>;
    // Whether the user the write-back runs for is still the signed-in one.
    using StillSignedIn = std::function<bool(const QString&)>;

    static constexpr std::size_t kBatchSize = 250;

    // Where the sessions are kept across a quit; without one they live in memory only.
    void keepIn(std::shared_ptr<UnsavedSessionsFile> file);
    // A session the disk refused, kept in place of its former form.
    void keep(const AppSession& session);
    // A session the disk took in the form `written`: its kept form goes, unless that is a later one.
    void forget(const AppSession& written);
    bool holds(const QString& id) const { return m_sessions.contains(id); }
    bool empty() const { return m_sessions.empty() && m_days.empty(); }
    // Whether a write-back runs now.
    bool saving() const { return m_saving; }
    // The days of a session, rebuilt once it is stored.
    void rebuildLater(const QString& userId, const DateTime& start, const DateTime& end);
    // Takes what a former run kept in the file, checked at `now`, once per keeper (a large file is read
    // on a worker thread): what fails the check is set aside and answered.
    QCoro::Task<std::optional<SetAside>> takeFromFile(DateTime now);
    // What `userId` (everyone's without one) has kept now, or else in the file of a former tracker.
    Total total(const std::optional<QString>& userId) const;

    // Writes the user's kept sessions in batches through `store`, letting the window handle its events
    // between them, then rebuilds the user's days; the file is rewritten once at the end. Stops at a
    // passing refusal, or when the user is no longer signed in, to be tried again later; sets aside
    // what the store refuses for good. A call while one runs returns at once.
    QCoro::Task<std::optional<SetAside>> saveWith(QString userId, StoreBatch store, RebuildDay rebuild,
                                                  StillSignedIn stillSignedIn);


  private:
    // The file follows what is kept in memory (not before the former run's file was taken).
    void syncFile();
    void addDay(const QString& userId, const DateTime& day);
    // Puts refused sessions beside the file, dated; answers what to tell the user.
    std::optional<SetAside> setAside(const std::vector<std::pair<AppSession, QString>>& refused);

    std::map<QString, AppSession> m_sessions;
    std::map<std::pair<QString, qint64>, DateTime> m_days; // by user and microseconds
    std::shared_ptr<UnsavedSessionsFile> m_file;
    std::optional<QString> m_keptIn; // where the file holds what is kept now
    bool m_fileMayHold = true;       // the file may hold sessions: not cleared since it was last written
    bool m_taken = false;            // the file of a former run was read (or there is none)
    bool m_taking = false;
    bool m_saving = false;
    // Gone with this: a save under way stops at its next step.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
