/*
 * Drives a real QtTrayBackend and looks at what it leaves in Qt's own objects: the QMenu it fills,
 * the QSystemTrayIcon it owns as a child and the warnings it logs. Menu data goes through
 * buildTrayMenu into setContextMenu, and a click on an entry comes back to a TrayListener on a
 * later turn of the event loop. The host check and the teardown run against substitute session
 * buses, put in place through an environment variable before the backend is made. Several checks
 * deliver deferred deletions by hand, since no event loop runs between a test's statements.
 */
#include "platform/tray/qt_tray_backend.h"

#include "i18n/translations.h"
#include "services/tray/tray_menu.h"
#include "services/tray/tray_service.h"

#include "fakes/accessibility_session.h"
#include "fakes/await_task.h"
#include "fakes/log_capture.h"
#include "fakes/qstring_printer.h"
#include "fakes/required_program.h"
#include "fakes/silent_name_owner.h"
#include "fakes/slow_bus.h"
#include "fakes/tray_sample_tasks.h"
#include "fakes/widget_screenshot.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace qt_tray_backend_test {

namespace {

// The time of 9:45 lies inside the first task's 9:00 to 10:30, which gives the day a current task.
// The ampersand in the second title is needed by the label check, because Qt reads a single & in
// an action's text as a mnemonic mark.
TrayMenuData sampleDay() {
    return TrayMenuData{
        .isTracking = true,
        .tasks = {trayTask("t1", "Write quarterly report", trayTestDay(9), trayTestDay(10, 30)),
                  trayTask("t2", "R&D sync", trayTestDay(11), trayTestDay(11, 30)),
                  trayTask("t3", "Review pull requests", trayTestDay(14), trayTestDay(15))},
        .now = trayTestDay(9, 45),
        .trackedSeconds = 7500,
        .focusPercent = 76.06};
}

// Flattens a menu to one line an entry, so that whole menus compare as string lists. It calls
// itself for a submenu and joins that menu's lines with " | "; a task with one action reads
// "Review pull requests > Mark as completed". The text is the action's raw one, so an escaped
// ampersand shows up doubled.
QStringList shownEntries(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions()) {
        QString line = action->isSeparator() ? QStringLiteral("--") : action->text();
        if (!action->isEnabled())
            line += QStringLiteral(" [off]");
        if (action->menu())
            line += QStringLiteral(" > ") + shownEntries(action->menu()).join(QStringLiteral(" | "));
        out << line;
    }
    return out;
}

struct RecordingListener final : TrayListener {
    QStringList events;
    void onTrayIconMouseDown(TrayMouseButton b) override {
        events << (b == TrayMouseButton::left ? QStringLiteral("down left") : QStringLiteral("down right"));
    }
    void onTrayIconMouseUp(TrayMouseButton) override {}
    void onTrayMenuItemClick(const TrayMenuItem& item) override {
        // An item without a key is written as "click -", so it still counts as an event.
        events << QStringLiteral("click ") + item.key.value_or(QStringLiteral("-"));
    }
};

// The ASSERT returns from this helper alone: without an icon the failure is recorded and the
// calling test goes on.
void activate(QtTrayBackend& backend, QSystemTrayIcon::ActivationReason reason) {
    auto* icon = backend.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    // Raises the signal by name in place of a click on the desktop. With a direct connection the
    // call returns after the directly connected slots have run, so a test can look at the menu on
    // its next line.
    QMetaObject::invokeMethod(icon, "activated", Qt::DirectConnection,
                              Q_ARG(QSystemTrayIcon::ActivationReason, reason));
}

TEST(QtTrayBackend, ShowsTheMenuAsBuiltAndLabelsLiterally) {
    const Translations english;
    QtTrayBackend backend;
    backend.setContextMenu(buildTrayMenu(sampleDay(), english));
    // Qt draws the doubled ampersand in "R&&D sync" as one literal &; a single one would vanish
    // and mark the D as a mnemonic.
    EXPECT_EQ(shownEntries(backend.menu()),
              (QStringList{"Tracking active [off]", "--", "Tracking controls [off]", "Pause tracking",
                           "Complete current task", "--", "Today's tasks [off]",
                           "Write quarterly report > Mark as completed", "R&&D sync > Mark as completed",
                           "Review pull requests > Mark as completed", "--", "Create new task", "Settings",
                           "Open Quarn", "--", "Quit Quarn"}));

    // A refresh replaces the entries of the same menu.
    TrayMenuData paused = sampleDay();
    paused.isTracking = false;
    paused.tasks.clear();
    backend.setContextMenu(buildTrayMenu(paused, english));
    // An object given to deleteLater goes when its DeferredDelete event is delivered, so this has
    // to come before the submenus are counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownEntries(backend.menu()).mid(0, 8),
              (QStringList{"Tracking paused [off]", "--", "Tracking controls [off]", "Resume tracking",
                           "Complete current task [off]", "--", "Today's tasks [off]",
                           "No tasks scheduled today [off]"}));
    EXPECT_EQ(backend.menu()->findChildren<QMenu*>().size(), 0) << "old submenus are let go";
}

TEST(QtTrayBackend, AClickedEntryIsToldOnTheNextTurnWithItsKey) {
    QtTrayBackend backend;
    RecordingListener listener;
    backend.addListener(&listener);
    backend.setContextMenu(buildTrayMenu(sampleDay(), Translations()));
    auto* complete = backend.menu()->findChild<QAction*>(QStringLiteral("tray_complete_task:t2"));
    ASSERT_NE(complete, nullptr);
    // trigger() emits its signal before it returns, so an event told directly would already be in
    // the list on the next line. The delay matters because a listener may replace the menu, and
    // with it the action that is still emitting.
    complete->trigger();
    EXPECT_TRUE(listener.events.isEmpty()) << "not inside the action's own signal";
    processEvents();
    EXPECT_EQ(listener.events, QStringList{"click tray_complete_task:t2"});

    backend.removeListener(&listener);
    backend.menu()->findChild<QAction*>(QStringLiteral("tray_quit"))->trigger();
    processEvents();
    EXPECT_EQ(listener.events.size(), 1);
}

TEST(QtTrayBackend, ARightClickOpensOnlyTheDesktopsMenuAndALeftClickOpensOurs) {
    auto backend = std::make_shared<QtTrayBackend>();
    TrayService service(backend);
    service.init();
    service.update(sampleDay(), Translations());
    auto* icon = backend->findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->contextMenu(), backend->menu());
    EXPECT_EQ(icon->toolTip(), QString::fromUtf8("Quarn — time tracker"));
    EXPECT_FALSE(icon->icon().isNull());

    // The desktop itself opens the context menu on a right click; nothing more is popped up.
    activate(*backend, QSystemTrayIcon::Context);
    EXPECT_FALSE(backend->menu()->isVisible());
    // Trigger is Qt's reason for a plain click; here the backend has to open the menu itself.
    activate(*backend, QSystemTrayIcon::Trigger);
    EXPECT_TRUE(backend->menu()->isVisible());
    backend->menu()->hide();

    service.dispose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(backend->findChild<QSystemTrayIcon*>(), nullptr);
    // The menu outlives the icon, so a pop-up asked for after disposal has to be refused, not
    // merely find no menu to show.
    backend->popUpContextMenu();
    EXPECT_FALSE(backend->menu()->isVisible());
}

// The backend reads the process's session bus address; the test's own comes back when the result goes.
std::shared_ptr<const QByteArray> sessionBusAddressSetTo(const QByteArray& address) {
    // A shared pointer used as a scope guard: its deleter restores the variable when the last
    // holder goes. The caller has to keep the result in a named variable, or the old address is
    // back before the test can use the new one.
    std::shared_ptr<const QByteArray> saved(new QByteArray(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                            [](const QByteArray* old) {
                                                // A null array means the variable was not set at
                                                // all, which is not the same as set to an empty
                                                // value.
                                                if (old->isNull())
                                                    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
                                                else
                                                    qputenv("DBUS_SESSION_BUS_ADDRESS", *old);
                                                delete old;
                                            });
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return saved;
}

qsizetype trayLines(const LogCapture& log) {
    return log.at(AppLogger::Level::warning).filter(QStringLiteral("[Tray]")).size();
}

// The desktop's tray host is asked before the toolkit is: a name no one owns, or one whose owner
// answers, is left to the toolkit; an owner that never answers means no tray in this run and one
// line, within the check's bound instead of the toolkit's 25 s a call.
TEST(QtTrayBackend, ATrayHostThatNeverAnswersMeansNoTrayAndOneLineWithoutWaitingOnIt) {
    PrivateSessionBus session(QString(), SessionKind::WithoutAccessibility);
    if (!session.available())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    const auto sessionBus = sessionBusAddressSetTo(session.address().toLocal8Bit());
    const QString hostName = QStringLiteral("org.kde.StatusNotifierWatcher");
    const QString connectionName = QStringLiteral("tray-host-check");
    {
        QDBusConnection connection = QDBusConnection::connectToBus(session.address(), connectionName);
        ASSERT_TRUE(connection.isConnected());
        {
            SCOPED_TRACE("no host");
            const LogCapture log;
            // The result is dropped because the toolkit's answer depends on the platform the test
            // runs on; what counts here is that nothing is logged.
            QtTrayBackend().isSupported();
            EXPECT_EQ(trayLines(log), 0) << log.all().toStdString();
        }
        {
            SCOPED_TRACE("a host that answers");
            ASSERT_TRUE(connection.registerService(hostName));
            const LogCapture log;
            QtTrayBackend().isSupported();
            EXPECT_EQ(trayLines(log), 0) << log.all().toStdString();
            ASSERT_TRUE(connection.unregisterService(hostName));
        }
        {
            SCOPED_TRACE("a host that never answers");
            const SilentOwner host(session.address(), hostName.toStdString());
            // Without this wait the check could run before the silent owner holds the name, and
            // would meet the first case again, a name no one owns.
            ASSERT_TRUE(QTest::qWaitFor([&] { return connection.interface()->isServiceRegistered(hostName); }, 20000));
            const LogCapture log;
            QElapsedTimer asked;
            asked.start();
            EXPECT_FALSE(QtTrayBackend().isSupported());
            // The toolkit would have waited 25 s on its first call alone.
            EXPECT_LT(asked.elapsed(), 25000);
            EXPECT_EQ(trayLines(log), 1) << log.all().toStdString();
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

// At the end the toolkit gives the icon's name back to the session bus and waits for its answer, up
// to 25 s: on a bus that stopped answering the icon is left to go with the app instead, with one line;
// on one that answers it is released.
TEST(QtTrayBackend, OnASessionBusThatStoppedAnsweringTheIconIsLeftToGoWithTheApp) {
    for (const bool answering : {true, false}) {
        SCOPED_TRACE(answering ? "answering bus" : "stalled bus");
        SlowBus bus(answering ? SlowBus::Kind::answersLate : SlowBus::Kind::greetsThenStalls);
        ASSERT_TRUE(bus.listening());
        const auto sessionBus = sessionBusAddressSetTo(bus.address());
        const LogCapture log;
        QtTrayBackend backend;
        backend.setIcon(TrayService::iconAsset);
        // The guarded pointer turns null when the icon is deleted, which tells an icon that was
        // released from one that only stopped being the backend's child.
        const QPointer<QSystemTrayIcon> icon = backend.findChild<QSystemTrayIcon*>();
        ASSERT_TRUE(icon);
        backend.destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(backend.findChild<QSystemTrayIcon*>(), nullptr);
        EXPECT_EQ(icon.isNull(), answering);
        EXPECT_EQ(trayLines(log), answering ? 0 : 1) << log.all().toStdString();
        // Frees the icon left over from the stalled pass; after the answering pass the pointer is
        // null and the delete does nothing.
        delete icon.data();
    }
}

TEST(QtTrayBackend, AMissingIconAssetIsAnError) {
    QtTrayBackend backend;
    EXPECT_THROW(backend.setIcon(QStringLiteral("images/none.ico")), std::runtime_error);
}

TEST(QtTrayBackend, MenuScreenshot) {
    QtTrayBackend backend;
    backend.setContextMenu(buildTrayMenu(sampleDay(), Translations()));
    // value(0) gives a null pointer for an empty list, so a menu without submenus ends in the
    // ASSERT instead of an access out of range.
    QMenu* submenu = backend.menu()->findChildren<QMenu*>().value(0);
    ASSERT_NE(submenu, nullptr);
    const QString configured = qEnvironmentVariable("QUARN_SCREENSHOT_DIR");
    const QDir folder(configured.isEmpty() ? QDir::temp().filePath(QStringLiteral("quarn-screenshots/tray"))
                                           : configured);
    // Neither menu is popped up here, so the size hint stands in for the size that showing it
    // would have given.
    EXPECT_TRUE(saveWidgetScreenshot(backend.menu(), folder.filePath(QStringLiteral("tray-menu.png")),
                                     backend.menu()->sizeHint()));
    EXPECT_TRUE(saveWidgetScreenshot(submenu, folder.filePath(QStringLiteral("tray-task-submenu.png")),
                                     submenu->sizeHint()));
}

} // namespace

} // namespace qt_tray_backend_test
