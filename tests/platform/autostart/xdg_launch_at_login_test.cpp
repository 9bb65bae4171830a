#include "platform/autostart/xdg_launch_at_login.h"

#include "fakes/qstring_printer.h"
#include "fakes/temporary_xdg_config_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace xdg_launch_at_login_test {

namespace {

const LaunchAtLoginOptions kProgram{"Quarn", "/opt/Quarn App/quarn", "io.quarn"};

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

TEST(XdgLaunchAtLogin, FolderFollowsXdgConfigHome) {
    const TemporaryXdgConfigHome home;
    EXPECT_EQ(XdgLaunchAtLogin::defaultAutostartFolder(), home.autostartFolder());
    qputenv("XDG_CONFIG_HOME", "relative/config"); // not absolute: ignored
    EXPECT_EQ(XdgLaunchAtLogin::defaultAutostartFolder(), QDir::homePath() + "/.config/autostart");
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(XdgLaunchAtLogin::defaultAutostartFolder(), QDir::homePath() + "/.config/autostart");
}

TEST(XdgLaunchAtLogin, EnableWritesTheEntryAndDisableRemovesIt) {
    const TemporaryXdgConfigHome home;
    XdgLaunchAtLogin autostart;
    autostart.setup(kProgram);
    const QString entry = home.autostartFolder() + "/Quarn.desktop";
    EXPECT_EQ(autostart.entryPath(), entry);
    EXPECT_FALSE(autostart.isEnabled());

    autostart.enable();
    EXPECT_EQ(readFile(entry),
              "[Desktop Entry]\nType=Application\nName=Quarn\nExec=\"/opt/Quarn App/quarn\"\n");
    EXPECT_TRUE(autostart.isEnabled());
    autostart.enable(); // again: the same entry
    EXPECT_TRUE(autostart.isEnabled());

    autostart.disable();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(autostart.isEnabled());
    autostart.disable(); // nothing left to remove
}

TEST(XdgLaunchAtLogin, AnEntrySwitchedOffOrForAnotherProgramDoesNotCount) {
    const TemporaryXdgConfigHome home;
    XdgLaunchAtLogin autostart;
    autostart.setup(kProgram);
    autostart.enable();
    const QString entry = autostart.entryPath();
    const QByteArray written = readFile(entry);
    const std::pair<QByteArray, bool> cases[] = {
        {written, true},
        {written + "Hidden=true\n", false},
        {written + "X-GNOME-Autostart-enabled=false\n", false},
        {written + "X-GNOME-Autostart-enabled=true\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=/opt/Quarn App/quarn\n", false},
        {"[Desktop Entry]\nExec=\"/usr/bin/other\"\n", false},
        {"[Other Group]\nExec=\"/opt/Quarn App/quarn\"\n", false},
    };
    for (const auto& [text, enabled] : cases) {
        writeFile(entry, text);
        EXPECT_EQ(autostart.isEnabled(), enabled) << text.toStdString();
    }
}

TEST(XdgLaunchAtLogin, OperationsNeedTheSetUpAndAPlainName) {
    const TemporaryXdgConfigHome home;
    XdgLaunchAtLogin autostart;
    EXPECT_THROW(autostart.enable(), std::logic_error);
    EXPECT_THROW(autostart.setup({"../Quarn", "/opt/quarn", "io.quarn"}), std::invalid_argument);
    EXPECT_FALSE(QDir(home.autostartFolder()).exists());
}

} // namespace

} // namespace xdg_launch_at_login_test
