#pragma once

#include "models/date_time.h"
#include "utils/user_facing_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The kind of a backup failure: the destination answered with a failure or the operation is
// impossible (`api`), it could not be reached (`offline`), or it has or accepts no credentials
// (`unauthorized`).
enum class BackupErrorType { api, offline, unauthorized };

QString toString(BackupErrorType type);

// Every backup failure the user is shown. Its text form is "BackupException(<type>): <message>";
// the user reads the message.
class BackupException : public std::exception, public UserFacingError {
  public:
    BackupException(BackupErrorType type, QString message);

    BackupErrorType type() const { return m_type; }
    const QString& message() const { return m_message; }
    QString toString() const;
    const char* what() const noexcept override { return m_what.c_str(); }
    QString userMessage() const override { return m_message; }

  private:
    BackupErrorType m_type;
    QString m_message;
    std::string m_what;
};

// One backup held by a destination.
struct BackupEntry {
    QString id; // what the destination needs to fetch it again: a path or a file id
    QString name;
    DateTime createdAt; // the time the destination reports for it

    friend bool operator==(const BackupEntry&, const BackupEntry&) = default;
};

// A place that keeps backup files. Held by shared_ptr: an operation keeps its destination alive
// until it ends.
class BackupDestination : public std::enable_shared_from_this<BackupDestination> {
  public:
    virtual ~BackupDestination() = default;

    // "dropbox", "gdrive", "onedrive" or "icloud".
    virtual QString providerId() const = 0;
    // The account name stored when the destination was connected.
    virtual std::optional<QString> connectedAccountName() const = 0;
    virtual QCoro::Task<bool> isConnected() = 0;
    // False when the destination refused the token or is unavailable.
    virtual QCoro::Task<bool> connect(QString token) = 0;
    // Forgets the credentials and the account name.
    virtual QCoro::Task<void> disconnect() = 0;
    virtual QCoro::Task<BackupEntry> uploadBackup(QByteArray bytes, QString name) = 0;
    // Newest first.
    virtual QCoro::Task<std::vector<BackupEntry>> listBackups() = 0;
    virtual QCoro::Task<QByteArray> downloadBackup(BackupEntry entry) = 0;
};

namespace BackupEntries {
// Sorts by `createdAt` as instants, the later first.
void sortNewestFirst(std::vector<BackupEntry>& entries);
} // namespace BackupEntries
