#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>

// The files that hold the user's records (window titles, tasks, backups, logs) are the user's alone:
// folders owner-only (0700) and files owner-only (0600), whatever the umask. On Windows the per-user
// folders are private already and nothing is changed.
namespace PrivateFiles {

inline constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the folder with its parents and makes the folder itself owner-only; the parents, and a folder
// that was there already, are left as they are (tightenOwnFiles is for those). False when it could not be
// created.
bool makeFolder(const QString& path);
// Makes an existing file owner-only. Nothing happens to a missing path, a folder, a symbolic link, a file
// with another name (a hard link) or another owner: those are not the app's own.
void restrict(const QString& path);
// An open file (a QSaveFile's new copy among them) owner-only before anything is written to it.
void restrict(QFileDevice& file);
// Creates an empty owner-only file when there is none, so that what opens it next (SQLite, which gives
// its companion files the mode of the database file; a log appended to) keeps that mode.
void createIfMissing(const QString& path);
// The app's folder and the files in it named exactly `fileNames` (the names the app gives its files
// there) made owner-only, each file as `restrict` does. Nothing else in the folder is looked at: a
// folder, or a file the app did not make, keeps its mode whatever its name. For files left by an
// earlier version or under another umask.
void tightenOwnFiles(const QString& folder, const QStringList& fileNames);
// `name` and the companions SQLite gives a database file of that name (its log, shared memory, journal).
QStringList withDatabaseCompanions(const QString& name);

} // namespace PrivateFiles
