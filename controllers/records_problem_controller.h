#pragma once

#include "services/repository/records_database_problem.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The screen shown in the window when the records database cannot be used: it names the file and
// the problem in plain words and offers the ways forward. Nothing here deletes the file: starting
// fresh moves it aside, and a restore stages the newest backup before the damaged file is moved.
class RecordsProblemController : public QObject {
    Q_OBJECT
  public:
    // A backup destination the user has connected.
    struct BackupSource {
        QString providerId;
        QString name; // as the user knows it ("Dropbox")
    };
    struct Actions {
        // Renames the file (and its journals) beside itself; the new path. Throws when it cannot.
        std::function<QString(const QString& path)> setAside;
        // The connected backup destinations, in the order the preferences screen shows them.
        std::function<QCoro::Task<std::vector<BackupSource>>()> connectedBackups;
        // Downloads the destination's newest backup, checks it and stages it for the next opening.
        std::function<QCoro::Task<void>(QString providerId)> stageNewestBackup;
        std::function<void()> quit;
    };

    RecordsProblemController(RecordsDatabaseUnusable problem, Actions actions, QObject* parent = nullptr);

    const RecordsDatabaseUnusable& problem() const { return m_problem; }
    QString title() const;
    // What is wrong, in plain words, with the file named.
    QString explanation() const;
    // SQLite's own words.
    QString details() const;
    // The destination a restore would use (the first connected one); none without one.
    const std::optional<BackupSource>& restoreSource() const { return m_restoreSource; }
    QString restoreLabel() const;
    QString freshLabel() const;
    QString quitLabel() const;
    QString tryAgainLabel() const;
    // Damage is moved aside (start fresh, restore); a passing problem is only tried again, so a sound
    // file is never renamed because its disk was full for a moment.
    bool offersTryAgain() const { return !m_problem.isDamage(); }
    bool offersStartFresh() const { return m_problem.isDamage(); }
    bool offersRestore() const { return m_problem.isDamage() && m_restoreSource.has_value(); }
    bool isBusy() const { return m_busy; }
    // The outcome of the last action that did not resolve the problem; empty before.
    const QString& status() const { return m_status; }
    // Where the damaged file went, once it was moved.
    const std::optional<QString>& setAsidePath() const { return m_setAside; }

    // Looks for a connected backup destination; a failure only leaves the restore out.
    QCoro::Task<void> loadBackups();
    // Stages the newest backup, then moves the damaged file aside: resolved on success.
    QCoro::Task<void> restoreNewestBackup();
    // Moves the damaged file aside, so that a new database starts in its place: resolved on success.
    void startFresh();
    // Opens the records again as they are (once the disk has room, the folder may be written …).
    void tryAgain();
    void quit();

  signals:
    void changed();
    // The file is out of the way (a restore staged, or nothing), or the user asks to try again:
    // opening the records may start again.
    void resolved();

  private:
    bool moveAside();

    RecordsDatabaseUnusable m_problem;
    Actions m_actions;
    std::optional<BackupSource> m_restoreSource;
    std::optional<QString> m_setAside;
    QString m_status;
    bool m_busy = false;
};
