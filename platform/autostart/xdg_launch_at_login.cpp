/*
 * Starts the program at login by keeping one desktop entry file in the autostart folder. The
 * options from setup give the file its name and its Exec line; enable writes the file, disable
 * removes it, and isEnabled parses it and compares that line with the one enable would write. File
 * errors are thrown as std::runtime_error with the path concerned, and calling any of these three
 * before setup throws std::logic_error.
 */
#include "platform/autostart/xdg_launch_at_login.h"

#include "platform/autostart/autostart_command.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace {

// The keys of the [Desktop Entry] group, values as written in the file.
QHash<QString, QString> desktopEntryGroup(const QByteArray& text) {
    QHash<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Another group header ends the group, so an Exec line under "[Desktop Action x]" does
            // not overwrite the entry's own.
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Splits at the first '=' only: "Exec=app --mode=1" gives the key "Exec" and the value
        // "app --mode=1". A key that occurs twice keeps its last value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || line.startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

} // namespace

XdgLaunchAtLogin::XdgLaunchAtLogin(QString autostartFolder) : m_folder(std::move(autostartFolder)) {}

QString XdgLaunchAtLogin::defaultAutostartFolder() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString configHome = !configured.isEmpty() && QDir::isAbsolutePath(configured)
                                   ? configured
                                   : QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart");
}

void XdgLaunchAtLogin::setup(const LaunchAtLoginOptions& options) {
    // The name becomes part of a file path in entryPath, where a slash would point into another
    // folder.
    if (options.appName.isEmpty() || options.appName.contains(QLatin1Char('/')))
        throw std::invalid_argument("start at login: the application name must be a plain file name");
    m_options = options;
}

const LaunchAtLoginOptions& XdgLaunchAtLogin::options() const {
    if (!m_options)
        throw std::logic_error("start at login: setup must come first");
    return *m_options;
}

QString XdgLaunchAtLogin::entryPath() const {
    return m_options ? m_folder + QLatin1Char('/') + m_options->appName + QStringLiteral(".desktop")
                     : QString();
}

QByteArray XdgLaunchAtLogin::entryText() const {
    const LaunchAtLoginOptions& o = options();
    return (QStringLiteral("[Desktop Entry]\nType=Application\nName=") +
            AutostartCommand::desktopEntryString(o.appName) + QStringLiteral("\nExec=") +
            AutostartCommand::desktopEntryExec(o.appPath) + QLatin1Char('\n'))
        .toUtf8();
}

void XdgLaunchAtLogin::enable() {
    // Built before the folder is created, so a call without setup throws before the disk is
    // touched.
    const QByteArray text = entryText();
    if (!QDir().mkpath(m_folder))
        throw std::runtime_error("start at login: cannot create " + m_folder.toStdString());
    // QSaveFile writes to a temporary file and replaces the entry at commit, so a failed write
    // leaves an earlier entry as it was.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error("start at login: cannot write " + entryPath().toStdString() + ": " +
                                 file.errorString().toStdString());
}

void XdgLaunchAtLogin::disable() {
    // Called only for its exception: without setup entryPath is empty, and the missing file would
    // pass as success.
    options();
    QFile file(entryPath());
    if (file.exists() && !file.remove())
        throw std::runtime_error("start at login: cannot remove " + entryPath().toStdString() + ": " +
                                 file.errorString().toStdString());
}

bool XdgLaunchAtLogin::isEnabled() {
    // Compared in its escaped form, because desktopEntryGroup returns values as they stand in the
    // file. A path that changed since enable therefore reads as not enabled.
    const QString exec = AutostartCommand::desktopEntryExec(options().appPath);
    QFile file(entryPath());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("start at login: cannot read " + entryPath().toStdString() + ": " +
                                 file.errorString().toStdString());
    const QHash<QString, QString> entry = desktopEntryGroup(file.readAll());
    // "Hidden" marks an entry as deleted; the GNOME key is how its start-up settings switch one off.
    return entry.value(QStringLiteral("Exec")) == exec &&
           entry.value(QStringLiteral("Hidden")) != QLatin1String("true") &&
           entry.value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
}
