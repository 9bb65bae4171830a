#pragma once

// The log file of a child process a death test ran (the parent cannot capture its lines): a path
// of its own, and the check that it wrote exactly one line, holding a text.

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

// A fresh path for a child's log under the temporary folder.
inline QString childLogPath(const QString& name) {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1Char('/') + name;
    QFile::remove(path);
    return path;
}

// The log holds one line and it contains `text`; the file goes.
inline void expectOneLoggedLine(const QString& path, const char* text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    file.close();
    QFile::remove(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(text)) << lines[0].constData();
}
