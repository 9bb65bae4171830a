#include "tools/local_cloud/local_mailbox.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

LocalMailbox::LocalMailbox(QString folder) : m_folder(std::move(folder)) {}

QString LocalMailbox::besideData(const QString& dataFile) {
    return QFileInfo(dataFile).absoluteDir().filePath(QStringLiteral("mailbox"));
}

QString LocalMailbox::deliver(const LocalCloudBackend::Mail& mail) {
    if (!QDir().mkpath(m_folder))
        return {};
    // Named by time, kind and count only: nothing of the request shapes the path.
    const QString name =
        QStringLiteral("%1-%2-%3.eml")
            .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")),
                 mail.type == QLatin1String("signup") ? QStringLiteral("signup") : QStringLiteral("recovery"))
            .arg(++m_count);
    const QString path = QDir(m_folder).filePath(name);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The link signs in: the mail is for this user's eyes only, from its first byte.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString text =
        QStringLiteral("To: %1\nSubject: %2\n\n%3:\n%4\n")
            .arg(mail.to, mail.subject,
                 mail.type == QLatin1String("signup")
                     ? QStringLiteral("Follow this link to confirm your user")
                     : QStringLiteral("Follow this link to reset the password for your user"),
                 mail.link);
    file.write(text.toUtf8());
    return file.commit() ? path : QString();
}
