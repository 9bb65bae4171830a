#pragma once

#include "models/app_session.h"
#include "models/date_time.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Sessions the records database refused, kept in a small file that only the user may read until the
// database takes them: beside the database, or in the state folder when that disk is full. So a quit,
// a sign-out or a crash while the disk refuses writes loses no tracked time. The file also names the
// days whose totals are still to be rebuilt, so a crash between a session's write and its day's rebuild
// loses neither. Sessions of every account on this computer share it; each belongs to its user.
class UnsavedSessionsFile {
  public:
    static inline const QString kFileName = QStringLiteral("quarn_unsaved_sessions.json");

    // A local day (its midnight) of a user whose totals are still to be rebuilt.
    struct Day {
        QString userId;
        DateTime day;
    };
    struct Contents {
        std::vector<AppSession> sessions;
        std::vector<Day> days;
        bool empty() const { return sessions.empty() && days.empty(); }
    };
    // What a checked read found: the sound contents, and what was set aside beside the file because it
    // failed its check (never deleted).
    struct Checked {
        Contents contents;
        int setAsideSessions = 0;
        qint64 setAsideSeconds = 0; // the plausible part of their lengths
        bool damaged = false;       // a whole file could not be read
        std::optional<QString> setAsideIn;
    };

    // `writable`: whether the records the file belongs to still take writes; once they are cleared
    // (moved aside) this file writes, moves and removes nothing more. Always, without one.
    UnsavedSessionsFile(QString databaseFolder, QString stateFolder, std::function<bool()> writable = {});
    // The file of the records in `databaseFolder`: beside them, or in the state folder (where the log
    // is) when that disk is full. The tracker keeps its sessions there; a clear sets them aside there.
    static UnsavedSessionsFile ofRecordsIn(const QString& databaseFolder, std::function<bool()> writable = {});

    // Replaces what is kept (nothing: the file goes from both places). Where it is kept now; none when
    // neither place could be written (it then lives in memory only).
    std::optional<QString> keep(const Contents& contents);
    std::optional<QString> keep(const std::vector<AppSession>& sessions) { return keep(Contents{sessions, {}}); }
    // What is kept, from both places (the later form of a session wins); entries that fail their check
    // and unreadable files are skipped here and left as they are.
    std::vector<AppSession> load() const;
    // The same read with the check of every entry at `now`: what fails it (a damaged file, a session
    // whose user or id is not an account's, whose times are invalid or in the future, whose length is
    // negative, longer than its span or than a day) is set aside into a dated file beside it, and the
    // kept file is rewritten without it. Touches no member: safe on a worker thread.
    Checked loadChecked(const DateTime& now) const;
    // Puts sessions the records refuse for good into a new dated file beside the kept one; where, or
    // none when it could not be written.
    std::optional<QString> setAside(const std::vector<AppSession>& sessions, const DateTime& now) const;
    // Where the kept sessions are; none while nothing is kept.
    std::optional<QString> location() const;
    // Removes the file from both places (once the database took everything).
    void clear();
    // Moves the file out of both places to dated names beside them (the local data is cleared): the
    // sessions in it were never stored anywhere, so they are kept, but no later start takes them back.
    void setAsideWhole(const DateTime& now);

    // Whether `later` is a later form of the same session than `earlier`: it ended while the other did
    // not, ended later, or is longer; never when it is shorter.
    static bool isLaterForm(const AppSession& later, const AppSession& earlier);
    // Whether `id` has the form of an account's or a session's id (no path, no blank).
    static bool isPlainId(const QString& id);

  private:
    QString primaryPath() const;
    QString fallbackPath() const;
    // Writes `bytes` to the first place that takes them and removes the other; the place, or none.
    std::optional<QString> write(const QByteArray& bytes) const;
    void removeBoth() const;
    bool writable() const;

    QString m_databaseFolder;
    QString m_stateFolder;
    std::function<bool()> m_writable;
    // What was written last, and where: the same contents again (a refused write retried every few
    // seconds) are not written again.
    QByteArray m_lastBytes;
    QString m_lastPath;
};
