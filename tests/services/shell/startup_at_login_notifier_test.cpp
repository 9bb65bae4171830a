/*
 * Checks how StartupAtLoginNotifier keeps three things in step: its own state, the stored
 * preference and the registration in the system. Most tests use real autostart entries in a
 * temporary folder, so they can add, edit or remove an entry from outside and see whether the
 * notifier follows. On restore the system wins over the stored value. A failing library must leave
 * state and preference alone.
 */
#include "services/shell/startup_at_login_notifier.h"

#include "platform/autostart/xdg_launch_at_login.h"
#include "services/shell/startup_service.h"
#include "services/shell/startup_unsupported_exception.h"

#include "fakes/await_task.h"
#include "fakes/fake_launch_at_login.h"
#include "fakes/log_capture.h"
#include "fakes/qstring_printer.h"
#include "fakes/temporary_xdg_config_home.h"

#include <QFile>

#include <gtest/gtest.h>

namespace startup_at_login_notifier_test {

namespace {

const QString kKey = QStringLiteral("start_at_login_enabled");

// The application name decides the file name, which is why entry() looks for Quarn.desktop.
LaunchAtLoginOptions program() {
    return {"Quarn", "/opt/Quarn App/quarn", "io.quarn"};
}

// Start at login through a real autostart entry in a temporary XDG config folder.
class StartupAtLoginTest : public ::testing::Test {
  protected:
    // Builds a new service and library on each call, so a second notifier learns about the
    // registration only from the entry on disk, as a new run of the program would.
    std::shared_ptr<StartupService> service() {
        return std::make_shared<StartupService>(std::make_shared<XdgLaunchAtLogin>(), program);
    }
    QString entry() const { return home.autostartFolder() + QStringLiteral("/Quarn.desktop"); }
    // An entry another run (or the user) left behind.
    void registerOutside() {
        XdgLaunchAtLogin other;
        other.setup(program());
        other.enable();
    }

    TemporaryXdgConfigHome home;
    std::shared_ptr<InMemoryPreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    std::vector<bool> told;
};

TEST_F(StartupAtLoginTest, EnableWritesTheEntryAndDisableRemovesIt) {
    auto notifier = StartupAtLoginNotifier::build(store, service());
    notifier->setOnChanged([this](bool on) { told.push_back(on); });
    EXPECT_FALSE(notifier->state());

    awaitTask(notifier->setEnabled(true));
    EXPECT_TRUE(QFile::exists(entry()));
    EXPECT_TRUE(notifier->state());
    EXPECT_EQ(store->getBool(kKey), true);

    awaitTask(notifier->setEnabled(false));
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_FALSE(notifier->state());
    EXPECT_EQ(store->getBool(kKey), false);
    // One call for each completed change, in order.
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(StartupAtLoginTest, RestoreTakesTheRegistrationFoundInTheSystem) {
    registerOutside();
    // create() starts from the stored preference alone and does not look at the system until
    // restore() is awaited.
    auto notifier = StartupAtLoginNotifier::create(store, service());
    EXPECT_FALSE(notifier->state()) << "nothing stored yet";
    awaitTask(notifier->restore());
    EXPECT_TRUE(notifier->state());
    EXPECT_EQ(store->getBool(kKey), true);

    // Removed outside the program: the next build turns the switch off.
    ASSERT_TRUE(QFile::remove(entry()));
    auto rebuilt = StartupAtLoginNotifier::build(store, service());
    // build() starts the comparison with the system by itself and does not wait for it, so the
    // events have to be processed before the state is checked.
    processEvents();
    EXPECT_FALSE(rebuilt->state());
    EXPECT_EQ(store->getBool(kKey), false);
}

TEST_F(StartupAtLoginTest, RestoreTurnsOffAnEntryTheDesktopSwitchedOff) {
    store->setBool(kKey, true);
    registerOutside();
    QFile file(entry());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The entry file stays in place but is marked as off. Its mere existence must not count as
    // registered.
    file.write("X-GNOME-Autostart-enabled=false\n");
    // Closing writes the buffered line to disk, where restore() will read it.
    file.close();
    auto notifier = StartupAtLoginNotifier::create(store, service());
    // Still the stored value, as the system has not been asked yet.
    EXPECT_TRUE(notifier->state());
    awaitTask(notifier->restore());
    EXPECT_FALSE(notifier->state());
    EXPECT_EQ(store->getBool(kKey), false);
}

TEST_F(StartupAtLoginTest, RestoreWithNothingToChangeWritesNothing) {
    auto notifier = StartupAtLoginNotifier::create(store, service());
    awaitTask(notifier->restore());
    // containsKey() tells an untouched store from one in which false was written.
    EXPECT_FALSE(store->containsKey(kKey));
}

TEST_F(StartupAtLoginTest, FailuresLeaveStateAndPreferenceAsTheyWere) {
    store->setBool(kKey, true);
    auto library = std::make_shared<FakeLaunchAtLogin>();
    library->registered = true;
    // Makes both the change and the later restore fail.
    library->failWith = LaunchAtLoginError(LaunchAtLoginError::unsupportedOs, QStringLiteral("no"));
    auto notifier = StartupAtLoginNotifier::create(store, std::make_shared<StartupService>(library, program));
    notifier->setOnChanged([this](bool on) { told.push_back(on); });

    // A change the user asked for passes its failure on to the caller, while restore() below
    // catches it and only logs a warning.
    EXPECT_THROW(awaitTask(notifier->setEnabled(false)), StartupUnsupportedException);
    LogCapture log;
    awaitTask(notifier->restore());
    EXPECT_EQ(log.at(AppLogger::Level::warning),
              QStringList{"[StartupAtLoginNotifier] Failed to reconcile start-at-login state"});
    // The failed call asked for false, so true here means that the state is not changed ahead of
    // the library's answer.
    EXPECT_TRUE(notifier->state());
    EXPECT_EQ(store->getBool(kKey), true);
    EXPECT_TRUE(told.empty());
}

} // namespace

} // namespace startup_at_login_notifier_test
