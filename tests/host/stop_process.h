#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <unistd.h>

// Ends a process the test started: politely first, then by force.
inline void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

// Ends what a started program left behind (a session bus, the keyring, the accessibility bus): every
// process of this user whose environment names `home` as HOME. Killing dbus-run-session does not end
// the bus it started.
inline void stopProcessesOfHome(const QString& home) {
    const QByteArray entry = "HOME=" + home.toLocal8Bit();
    QList<pid_t> left;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        QFile environ(QStringLiteral("/proc/%1/environ").arg(name));
        if (!number || pid == getpid() || !environ.open(QIODevice::ReadOnly))
            continue;
        if (environ.readAll().split('\0').contains(entry))
            left.append(pid);
    }
    for (const pid_t pid : left)
        ::kill(pid, SIGTERM);
    for (int i = 0; i < 50 && std::any_of(left.begin(), left.end(), [](pid_t p) { return ::kill(p, 0) == 0; }); ++i)
        QThread::msleep(20);
    for (const pid_t pid : left)
        ::kill(pid, SIGKILL);
}
