#pragma once

#include <QCoroTask>
#include <QString>

#include <stdexcept>

// The records database cannot be used: it cannot be opened, written or read, or SQLite's check finds
// it damaged. The repository stays unconfigured and the file stays where it is, untouched, for the
// user to choose what happens to it.
class RecordsDatabaseUnusable : public std::runtime_error {
  public:
    enum class Kind {
        damaged,    // not a database, or one whose pages do not check out
        notAFile,   // a folder (or another kind of entry) is in the file's place
        readOnly,   // the file or its folder may not be written
        diskFull,   // no space left to write it
        locked,     // another program holds it
        unreadable, // any other failure to open or read it
    };

    RecordsDatabaseUnusable(Kind kind, QString path, QString detail);

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    // SQLite's own words, for the log and for a curious user.
    const QString& detail() const { return m_detail; }
    // The file itself is at fault (damaged, or not a file at all): only then may it be set aside. A
    // full disk, a read-only folder, a lock or a failed read may pass; the file is then left alone.
    bool isDamage() const { return m_kind == Kind::damaged || m_kind == Kind::notAFile; }

    // What went wrong, judged from the file and its folder first (a read-only folder gives many SQLite
    // codes), then from SQLite's result code.
    static Kind classify(const QString& path, int sqliteCode);

  private:
    Kind m_kind;
    QString m_path;
    QString m_detail;
};

namespace RecordsDatabaseCheck {

// Checks the records database at `path` before anything opens it for writing: a missing file is
// fine (a new one is made); anything else must be a file that SQLite opens and whose quick check
// passes. The check runs off the event loop. Throws RecordsDatabaseUnusable.
QCoro::Task<void> check(QString path);

} // namespace RecordsDatabaseCheck
