#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>

// Whether tracking can save at the moment: set by a local write of the tracker that fails (a
// read-only file, a full disk, an I/O error), cleared by the next one that succeeds. The window's
// notice and the tray's tooltip show it. One per process; used on the event loop only.
class StorageHealth {
  public:
    static StorageHealth& instance();

    // A local write failed with this SQLite result code.
    void reportFailure(int sqliteCode);
    void reportSuccess();
    // Why tracking cannot save, in plain words of the current language; none while writes succeed.
    std::optional<QString> problem() const;
    // The notice in full: "Tracking cannot save: <why>. …"; empty while writes succeed.
    QString notice() const;

    // Called after every change of `problem()`. Returns the handle for `unlisten`.
    int listen(std::function<void()> listener);
    void unlisten(int handle);

    static QString plainWords(int sqliteCode);
    // What a quit while tracked time is not saved tells the user: how much, why, and where it is kept
    // (none: in no file, so it goes with the quit).
    QString unsavedAtQuit(qint64 seconds, const std::optional<QString>& keptIn) const;

  private:
    void set(std::optional<int> problem);

    // The failure's primary SQLite code: worded when read, so a change of language reaches it.
    std::optional<int> m_problem;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextHandle = 1;
};
