#include "services/backup/icloud_backup_service.h"

#include "platform/files/private_files.h"
#include "platform/prefs/preferences_write_error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

BackupEntry entryFor(const QFileInfo& file) {
    return BackupEntry{file.absoluteFilePath(), file.fileName(),
                       DateTime::fromMillisecondsSinceEpoch(file.lastModified().toMSecsSinceEpoch())};
}

[[noreturn]] void failApi(const QString& message) {
    throw BackupException(BackupErrorType::api, message);
}

} // namespace

ICloudBackupService::ICloudBackupService(std::shared_ptr<PreferencesStore> preferences,
                                         std::function<QString()> container)
    : m_preferences(std::move(preferences)), m_container(std::move(container)) {}

QString ICloudBackupService::defaultContainer() {
    return QString::fromLocal8Bit(qgetenv("HOME")) +
           QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs");
}

QString ICloudBackupService::backupDir() const {
    return m_container() + QLatin1Char('/') + kFolderName;
}

bool ICloudBackupService::containerExists() const {
    return QFileInfo(m_container()).isDir();
}

QCoro::Task<bool> ICloudBackupService::isConnected() {
    co_return m_preferences->getBool(kConnectedKey) == true && containerExists();
}

QCoro::Task<bool> ICloudBackupService::connect(QString) {
    if (!containerExists())
        co_return false;
    if (!QDir().mkpath(backupDir()))
        throw std::runtime_error("Could not create the folder \"" + backupDir().toStdString() + '"');
    requireSaved(m_preferences->setBool(kConnectedKey, true), kConnectedKey);
    co_return true;
}

QCoro::Task<void> ICloudBackupService::disconnect() {
    requireSaved(m_preferences->remove(kConnectedKey), kConnectedKey);
    co_return;
}

QCoro::Task<BackupEntry> ICloudBackupService::uploadBackup(QByteArray bytes, QString name) {
    if (!containerExists())
        throw BackupException(BackupErrorType::unauthorized,
                              QStringLiteral("iCloud Drive is not available on this machine"));
    const QString folder = backupDir();
    if (!QDir().mkpath(folder))
        failApi(QStringLiteral("Could not create the folder \"%1\"").arg(folder));
    // Written beside the target and renamed over it when complete, so the folder never holds a
    // torn backup that a listing would offer for restore.
    const QString path = folder + QLatin1Char('/') + name;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        failApi(file.errorString());
    PrivateFiles::restrict(file); // a backup holds every record
    if (file.write(bytes) != bytes.size() || !file.commit())
        failApi(file.errorString());
    const QFileInfo written(path);
    if (!written.exists())
        failApi(QStringLiteral("The backup file \"%1\" is missing after writing").arg(path));
    co_return entryFor(written);
}

QCoro::Task<std::vector<BackupEntry>> ICloudBackupService::listBackups() {
    std::vector<BackupEntry> entries;
    const QDir folder(backupDir());
    if (!folder.exists())
        co_return entries;
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        entries.push_back(entryFor(file));
    BackupEntries::sortNewestFirst(entries);
    co_return entries;
}

QCoro::Task<QByteArray> ICloudBackupService::downloadBackup(BackupEntry entry) {
    QFile file(entry.id);
    if (!file.open(QIODevice::ReadOnly))
        failApi(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        failApi(file.errorString());
    co_return bytes;
}
