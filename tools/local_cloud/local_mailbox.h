#pragma once

#include "tools/local_cloud/local_cloud_backend.h"

#include <QString>

// The local backend's outgoing mail: one file per mail in a folder, with the link inside, for the
// developer (or a test) to open instead of an inbox.
class LocalMailbox {
  public:
    explicit LocalMailbox(QString folder);

    // The folder beside a data file.
    static QString besideData(const QString& dataFile);
    const QString& folder() const { return m_folder; }

    // Writes the mail; returns its file, or an empty text when it could not be written.
    QString deliver(const LocalCloudBackend::Mail& mail);

  private:
    QString m_folder;
    int m_count = 0;
};
