#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <span>

#include <sys/stat.h>

// Files and folders with their permission bits before and after the code under test, for the checks of
// which files in a data folder are made owner-only.
namespace file_modes {

// The permission bits of path itself (a link is not followed); 0 when it is gone.
inline mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

struct Entry {
    const char* path; // under the folder
    bool folder;
    mode_t before;
    mode_t after;
};

// Makes each entry under folder, a file holding a few bytes or a folder, with its mode before. Call
// inside ASSERT_NO_FATAL_FAILURE.
inline void makeEntries(const QDir& folder, std::span<const Entry> entries) {
    for (const Entry& entry : entries) {
        const QString path = folder.filePath(QString::fromLatin1(entry.path));
        if (entry.folder) {
            ASSERT_TRUE(QDir().mkpath(path)) << entry.path;
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << entry.path;
            ASSERT_EQ(file.write("text"), 4) << entry.path;
        }
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), entry.before), 0) << entry.path;
    }
}

inline void expectModesAfter(const QDir& folder, std::span<const Entry> entries) {
    for (const Entry& entry : entries)
        EXPECT_EQ(modeOf(folder.filePath(QString::fromLatin1(entry.path))), entry.after) << entry.path;
}

} // namespace file_modes
