// The installed program as a desktop on X11 finds it: `cmake --install` into a temporary prefix, whose data
// folder is the only one the desktop tools read; xdg-open of a link of the build's scheme starts the
// installed program with the link. Stand-in application code in the installation reports the command
// line it was given.
#include "fakes/required_program.h"
#include "fakes/xvfb_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace desktop_entry_test {

namespace {

struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// The file of that name under the folder, wherever the install layout put it.
QString findUnder(const QString& folder, const QString& ending) {
    QDirIterator it(folder, QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(ending))
            return path;
    }
    return {};
}

TEST(DesktopEntry, XdgOpenOfALinkStartsTheInstalledProgramWithIt) {
    for (const char* tool : {"xdg-open", "update-desktop-database", "desktop-file-validate"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QUARN_MISSING_PROGRAM(tool);
    // xdg-open asks the desktop's handlers only on a display.
    XvfbServer xvfb;
    if (!xvfb.available())
        QUARN_MISSING_PROGRAM("Xvfb");
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    const ToolRun installed =
        runTool(QStringLiteral(QUARN_CMAKE), {QStringLiteral("--install"), QStringLiteral(QUARN_BUILD_DIR),
                                              QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();

    const QString applications = prefix + QStringLiteral("/share/applications");
    const QString entry = applications + QStringLiteral("/io.quarn.Quarn.desktop");
    const ToolRun valid = runTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(valid.exitCode, 0) << valid.output.toStdString();
    EXPECT_TRUE(valid.output.trimmed().isEmpty()) << valid.output.toStdString();
    for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"})
        EXPECT_TRUE(QFile::exists(
            prefix +
            QStringLiteral("/share/icons/hicolor/%1/apps/io.quarn.Quarn.png").arg(QLatin1String(size))))
            << size;
    // What a package's installation does after it: the desktop's index of handlers.
    ASSERT_EQ(runTool(QStringLiteral("update-desktop-database"), {applications}).exitCode, 0);

    const QString appCode = findUnder(prefix, QStringLiteral("/quarn/data/app.so"));
    ASSERT_FALSE(appCode.isEmpty());
    ASSERT_TRUE(QFile::remove(appCode));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUARN_TEST_APP), appCode));

    // Only the temporary folders: nothing of this machine's desktop or of its user takes part.
    const QString scheme = QStringLiteral(QUARN_E2E_CLOUD_URL) == QLatin1String("http://localhost:54321")
                               ? QStringLiteral("ioquarndev")
                               : QStringLiteral("ioquarn");
    const QString link = scheme + QStringLiteral("://login-callback?code=4f1c-9a&type=signup");
    const QString report = dir.filePath(QStringLiteral("report.json"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                             "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), prefix + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), dir.filePath(QStringLiteral("none")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("none")));
    env.insert(QStringLiteral("DISPLAY"), xvfb.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUARN_TEST_REPORT"), report);
    env.insert(QStringLiteral("QUARN_TEST_MODE"), QStringLiteral("report"));
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    const ToolRun opened = runTool(QStringLiteral("xdg-open"), {link}, env);
    EXPECT_EQ(opened.exitCode, 0) << opened.output.toStdString();

    QJsonObject reported;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(report);
            if (file.open(QIODevice::ReadOnly))
                reported = QJsonDocument::fromJson(file.readAll()).object();
            return !reported.isEmpty();
        },
        20000))
        << "the installed program did not start: " << opened.output.toStdString();
    EXPECT_EQ(reported[QStringLiteral("arguments")].toArray(), QJsonArray({link}));
}

} // namespace

} // namespace desktop_entry_test
