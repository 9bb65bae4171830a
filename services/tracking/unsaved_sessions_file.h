#pragma once

#include "models/app_session.h"

#include <QString>

#include <optional>
#include <vector>

// Sessions the records database refused, kept in a small file that only the user may read until the
// database takes them: beside the database, or in the state folder when that disk is full. So a quit,
// a sign-out or a crash while the disk refuses writes loses no tracked time.
class UnsavedSessionsFile {
  public:
    static inline const QString kFileName = QStringLiteral("quarn_unsaved_sessions.json");

    UnsavedSessionsFile(QString databaseFolder, QString stateFolder);

    // Replaces what is kept with `sessions` (none: the file goes). Where they are kept now; none when
    // neither place could be written (they then live in memory only).
    std::optional<QString> keep(const std::vector<AppSession>& sessions);
    // What is kept, from both places (the newer form of a session wins); an unreadable file is skipped.
    std::vector<AppSession> load() const;
    // Where the kept sessions are; none while nothing is kept.
    std::optional<QString> location() const;
    // Forgets what is kept (once the database took it).
    void clear();

  private:
    QString primaryPath() const;
    QString fallbackPath() const;

    QString m_databaseFolder;
    QString m_stateFolder;
    // What was written last, and where: the same sessions again (a refused write retried every few
    // seconds) are not written again.
    QByteArray m_lastBytes;
    QString m_lastPath;
};
