#include "fakes/required_program.h"
#include "platform/probe/active_window.h"
#include "platform/probe/utf_text.h"
#include "platform/probe/x11_foreground_probe.h"

#include "fakes/accessibility_session.h"
#include "fakes/xvfb_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace x11_foreground_probe_test {

namespace {

// A client of the test's own X server that makes windows the way applications and a window manager would.
class XClient {
public:
    explicit XClient(const QString& display) {
        m_xcb = xcb_connect(display.toLatin1().constData(), &m_screen);
        xcb_ewmh_init_atoms_replies(&m_ewmh, xcb_ewmh_init_atoms(m_xcb, &m_ewmh), nullptr);
    }
    ~XClient() {
        xcb_ewmh_connection_wipe(&m_ewmh);
        xcb_disconnect(m_xcb);
    }

    xcb_window_t createWindow() {
        const xcb_window_t window = xcb_generate_id(m_xcb);
        xcb_create_window(m_xcb, XCB_COPY_FROM_PARENT, window, m_ewmh.screens[m_screen]->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        return window;
    }
    void setNetWmName(xcb_window_t window, const std::string& title) {
        xcb_ewmh_set_wm_name(&m_ewmh, window, static_cast<uint32_t>(title.size()), title.data());
    }
    void setWmName(xcb_window_t window, const std::string& latin1) {
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(latin1.size()), latin1.data());
    }
    // A _NET_WM_NAME of type STRING, as some clients write it.
    void setNetWmNameAsString(xcb_window_t window, const std::string& latin1) {
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, m_ewmh._NET_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(latin1.size()), latin1.data());
    }
    void setPid(xcb_window_t window, uint32_t pid) { xcb_ewmh_set_wm_pid(&m_ewmh, window, pid); }
    void setWmClass(xcb_window_t window, const std::string& instance, const std::string& className) {
        const std::string value = instance + '\0' + className + '\0';
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(value.size()), value.data());
    }
    void activate(xcb_window_t window) { xcb_ewmh_set_active_window(&m_ewmh, m_screen, window); }
    // Returns once the server has carried out everything sent so far.
    void sync() { free(xcb_get_input_focus_reply(m_xcb, xcb_get_input_focus(m_xcb), nullptr)); }

private:
    xcb_connection_t* m_xcb = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    int m_screen = 0;
};

// Counts the address reads of the probe it wraps.
struct CountingProbe : ForegroundProbe {
    explicit CountingProbe(ForegroundProbe& inner) : inner(inner) {}
    ForegroundProbe& inner;
    int addressReads = 0;
    std::optional<NativeWindowId> foregroundWindow() override { return inner.foregroundWindow(); }
    std::string readWindowTitle(NativeWindowId w) override { return inner.readWindowTitle(w); }
    std::uint32_t readProcessId(NativeWindowId w) override { return inner.readProcessId(w); }
    std::string readApplicationName(NativeWindowId w, std::uint32_t pid) override {
        return inner.readApplicationName(w, pid);
    }
    std::string readBrowserAddress(NativeWindowId w) override {
        ++addressReads;
        return inner.readBrowserAddress(w);
    }
};

// The address the probe gives once the reader has answered what the probe asked: "(none)" for no "url".
std::string settledUrl(ForegroundProbe& probe, AtspiAddressReader& reader) {
    readActiveWindow(probe);
    EXPECT_TRUE(reader.waitUntilAnswered(std::chrono::seconds(30)));
    const auto map = readActiveWindow(probe);
    return map && map->count("url") ? map->at("url") : "(none)";
}

class X11ForegroundProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb.available())
            QUARN_MISSING_PROGRAM("Xvfb");
        client = std::make_unique<XClient>(xvfb.display());
        ASSERT_TRUE(desktopDir.isValid());
    }
    // Without an address reader of its own, the probe's session has no bus at all.
    std::unique_ptr<X11ForegroundProbe> makeProbe(std::unique_ptr<AtspiAddressReader> addressReader = nullptr) {
        if (!addressReader)
            addressReader = std::make_unique<AtspiAddressReader>("unix:path=" + desktopDir.filePath("no-bus").toStdString());
        return std::make_unique<X11ForegroundProbe>(
            xvfb.display().toStdString(),
            std::make_unique<DesktopEntryNames>(std::vector<std::string>{desktopDir.path().toStdString()}),
            std::move(addressReader));
    }
    // The application name of a new window made active, with that WM_CLASS (none when both are empty).
    std::string activeAppName(ForegroundProbe& probe, const std::string& instance, const std::string& className) {
        const xcb_window_t window = client->createWindow();
        if (!className.empty() || !instance.empty())
            client->setWmClass(window, instance, className);
        client->activate(window);
        client->sync();
        return readActiveWindow(probe)->at("appName");
    }
    void writeDesktopEntry(const QString& fileName, const QByteArray& content) {
        QFile file(desktopDir.filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    XvfbServer xvfb;
    QTemporaryDir desktopDir;
    std::unique_ptr<XClient> client;
};

TEST_F(X11ForegroundProbeTest, NoActiveWindowIsUnavailable) {
    auto probe = makeProbe();
    EXPECT_FALSE(readActiveWindow(*probe).has_value()); // _NET_ACTIVE_WINDOW never set
    client->activate(XCB_WINDOW_NONE);
    client->sync();
    EXPECT_FALSE(readActiveWindow(*probe).has_value());
}

TEST_F(X11ForegroundProbeTest, ReadsTitleProcessAndClassOfTheActiveWindow) {
    const xcb_window_t window = client->createWindow();
    std::string longTitle;
    for (int i = 0; i < 600; ++i)
        longTitle += "ä";
    client->setNetWmName(window, longTitle);
    client->setWmName(window, "legacy title");
    client->setPid(window, 4242);
    client->setWmClass(window, "probe-test", "ProbeTest");
    client->activate(window);
    client->sync();

    auto probe = makeProbe();
    std::string expectedTitle;
    for (int i = 0; i < 511; ++i)
        expectedTitle += "ä";
    EXPECT_EQ(*readActiveWindow(*probe),
              (ActiveWindowMap{{"appName", "ProbeTest"}, {"bundleId", "4242"}, {"title", expectedTitle}}));
}

TEST_F(X11ForegroundProbeTest, FallsBackToWmNameTheOwningClientsProcessAndItsExecutable) {
    const xcb_window_t window = client->createWindow();
    client->setWmName(window, "caf\xE9");
    client->activate(window);
    client->sync();

    auto probe = makeProbe();
    const auto map = readActiveWindow(*probe);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->at("title"), "café");
    // No _NET_WM_PID: the X resource extension names this test process as the window's owner.
    EXPECT_EQ(map->at("bundleId"), std::to_string(::getpid()));
    EXPECT_EQ(map->at("appName"), QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1).toStdString());

    const xcb_window_t untitled = client->createWindow();
    client->activate(untitled);
    client->sync();
    EXPECT_EQ(readActiveWindow(*probe)->at("title"), ""); // no title: empty, not missing

    const xcb_window_t stringNamed = client->createWindow();
    client->setNetWmNameAsString(stringNamed, "net name");
    client->setWmName(stringNamed, "legacy caf\xE9");
    client->activate(stringNamed);
    client->sync();
    EXPECT_EQ(readActiveWindow(*probe)->at("title"), "legacy café");
}

TEST_F(X11ForegroundProbeTest, DesktopEntryNameWinsOverTheWindowClass) {
    writeDesktopEntry(QStringLiteral("probe-studio.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Probe Studio\nName[de]=Sonden-Studio\n"
                      "StartupWMClass=ProbeStudio\n[Desktop Action New]\nName=New Window\n");
    writeDesktopEntry(QStringLiteral("notes.desktop"), "[Desktop Entry]\nType=Application\nName=Field Notes\n");
    auto probe = makeProbe();

    EXPECT_EQ(activeAppName(*probe, "studio", "ProbeStudio"), "Probe Studio");
    // Matched by the entry's file name.
    EXPECT_EQ(activeAppName(*probe, "notes", "Notes"), "Field Notes");
}

TEST_F(X11ForegroundProbeTest, TheWindowClassNamesItBeforeTheEntryOfItsProgram) {
    // This test process owns the windows: its executable has an entry, as python3 or xterm have.
    const std::string executable =
        QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1).toStdString();
    writeDesktopEntry(QString::fromStdString(executable) + QStringLiteral(".desktop"),
                      "[Desktop Entry]\nType=Application\nName=Host Program\n");
    auto probe = makeProbe();

    EXPECT_EQ(activeAppName(*probe, "sylpheed", "Sylpheed"), "Sylpheed");
    EXPECT_EQ(activeAppName(*probe, {}, {}), "Host Program"); // no class at all
}

TEST_F(X11ForegroundProbeTest, TheClassNamesTheWindowBeforeItsInstanceName) {
    // As Debian's entry of xterm, whose class is XTerm and whose instance name is xterm.
    writeDesktopEntry(QStringLiteral("debian-xterm.desktop"),
                      "[Desktop Entry]\nType=Application\nName=XTerm\nStartupWMClass=XTerm\n");
    writeDesktopEntry(QStringLiteral("mail-reader.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Mail Reader\nStartupWMClass=MailReader\n");
    auto probe = makeProbe();
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"xterm", "Thunderbird", "Thunderbird"}, // xterm -class Thunderbird: no entry, the class itself
        {"xterm", "MailReader", "Mail Reader"},  // the class's entry
        {"xterm", "XTerm", "XTerm"},
        {"xterm", "", "XTerm"},           // no class: the instance name's entry
        {"scratchpad", "", "scratchpad"}, // no class: the instance name itself
    };
    for (const auto& [instance, className, expected] : cases)
        EXPECT_EQ(activeAppName(*probe, instance, className), expected) << instance << "/" << className;
}

TEST_F(X11ForegroundProbeTest, BrowserLikeNameAsksTheAddressReaderExactlyOnceAndGetsNoUrl) {
    const xcb_window_t window = client->createWindow();
    client->setNetWmName(window, "Article");
    client->setWmClass(window, "kb", "Knowledge Base"); // lower-cased it holds "edge"
    client->activate(window);
    client->sync();

    auto x11 = makeProbe();
    CountingProbe probe(*x11);
    const auto map = readActiveWindow(probe);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(probe.addressReads, 1);
    EXPECT_EQ(map->count("url"), 0u);
    EXPECT_EQ(map->at("appName"), "Knowledge Base");
}

TEST_F(X11ForegroundProbeTest, ReadsTheBrowsersAddressFieldThroughTheAccessibilityBus) {
    PrivateSessionBus bus(xvfb.display(), SessionKind::WithAccessibility);
    if (!bus.available())
        QUARN_MISSING_PROGRAM("dbus-daemon or at-spi-bus-launcher");
    FakeBrowser browser(QStringLiteral(QUARN_FAKE_BROWSER), xvfb.display(), bus,
                        QStringLiteral("example.org/news"));
    ASSERT_NE(browser.window(), XCB_WINDOW_NONE);
    client->activate(browser.window());
    client->sync();
    // Generous: the bound is not what is tested here, and this machine may be busy.
    auto reader = std::make_unique<AtspiAddressReader>(bus.address().toStdString(), std::chrono::seconds(20));
    AtspiAddressReader& readerRef = *reader;
    auto probe = makeProbe(std::move(reader));

    // The program publishes its widgets a moment after its window shows.
    std::optional<ActiveWindowMap> map;
    for (QDeadlineTimer wait(30000); !wait.hasExpired(); QTest::qWait(20)) {
        map = readActiveWindow(*probe);
        if (map && map->count("url"))
            break;
    }
    ASSERT_TRUE(map.has_value());
    EXPECT_NE(AsciiLower(map->at("appName")).find("browser"), std::string::npos);
    EXPECT_EQ(map->count("url") ? map->at("url") : "(none)", "example.org/news"); // the search field before it is no address

    const std::vector<std::pair<QByteArray, std::string>> cases{
        {"", "(none)"},                 // an empty field: no "url", not an empty one
        {"news of the day", "(none)"},  // words typed into the bar
        {"about:blank", "about:blank"}, // read afresh for each probe
    };
    for (const auto& [text, expected] : cases) {
        ASSERT_TRUE(browser.setAddress(text));
        EXPECT_EQ(settledUrl(*probe, readerRef), expected) << text.constData();
    }
    // The field the reader kept is gone: the window is walked again.
    ASSERT_TRUE(browser.renewAddressField("example.org/renewed"));
    EXPECT_EQ(settledUrl(*probe, readerRef), "example.org/renewed");
}

TEST_F(X11ForegroundProbeTest, AProbeNeverWaitsForTheBrowserAndGivesEachWindowOnlyItsOwnAddress) {
    PrivateSessionBus bus(xvfb.display(), SessionKind::WithAccessibility);
    if (!bus.available())
        QUARN_MISSING_PROGRAM("dbus-daemon or at-spi-bus-launcher");
    const QString program = QStringLiteral(QUARN_FAKE_BROWSER);
    FakeBrowser first(program, xvfb.display(), bus, QStringLiteral("example.org/first"));
    FakeBrowser second(program, xvfb.display(), bus, QStringLiteral("example.net/second"));
    ASSERT_NE(first.window(), XCB_WINDOW_NONE);
    ASSERT_NE(second.window(), XCB_WINDOW_NONE);
    // Long enough for a loaded machine, short enough that waiting it out shows.
    auto reader = std::make_unique<AtspiAddressReader>(bus.address().toStdString(), std::chrono::seconds(3));
    AtspiAddressReader& readerRef = *reader;
    auto probe = makeProbe(std::move(reader));
    const auto url = [&] {
        const auto map = readActiveWindow(*probe);
        return map && map->count("url") ? map->at("url") : "(none)";
    };
    client->activate(first.window());
    client->sync();
    std::string seen;
    for (QDeadlineTimer wait(30000); seen != "example.org/first" && !wait.hasExpired(); QTest::qWait(20))
        seen = url();
    ASSERT_EQ(seen, "example.org/first");

    // A browser that answers nothing (busy with a page): the probe answers at once with what was read
    // last, and the reads that got no answer in time change nothing.
    first.pause();
    EXPECT_EQ(url(), "example.org/first");
    EXPECT_TRUE(readerRef.waitUntilAnswered(std::chrono::seconds(30)));
    EXPECT_EQ(url(), "example.org/first");
    first.resume();

    // Another window: never the address of the one before, then its own.
    client->activate(second.window());
    client->sync();
    const std::string firstLook = url();
    EXPECT_TRUE(firstLook == "(none)" || firstLook == "example.net/second") << firstLook;
    EXPECT_EQ(settledUrl(*probe, readerRef), "example.net/second");
    client->activate(first.window());
    client->sync();
    EXPECT_EQ(url(), "example.org/first"); // its own, kept while it was in the background

    // Back in front under a new title (another page, another tab): the address read under the old
    // one is not given for it; the new page's is, once read.
    client->activate(second.window());
    client->sync();
    EXPECT_EQ(settledUrl(*probe, readerRef), "example.net/second");
    ASSERT_TRUE(first.setAddress("example.org/other"));
    ASSERT_TRUE(first.setTitle("Other Page - Fake Browser"));
    client->activate(first.window());
    client->sync();
    std::optional<ActiveWindowMap> back;
    for (QDeadlineTimer wait(30000); !wait.hasExpired(); QTest::qWait(20)) {
        back = readActiveWindow(*probe);
        if (back && back->at("title") == "Other Page - Fake Browser")
            break;
    }
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->at("title"), "Other Page - Fake Browser");
    EXPECT_EQ(back->count("url") ? back->at("url") : "(none)", "(none)");
    EXPECT_EQ(settledUrl(*probe, readerRef), "example.org/other");
}

TEST_F(X11ForegroundProbeTest, WithoutAnAccessibilityBusNoUrlAndTheBusIsNotLookedForAgain) {
    PrivateSessionBus busWithoutAccessibility(xvfb.display(), SessionKind::WithoutAccessibility);
    if (!busWithoutAccessibility.available())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    const xcb_window_t window = client->createWindow();
    client->setWmClass(window, "browser", "Fake Browser");
    client->setPid(window, static_cast<std::uint32_t>(::getpid()));
    client->activate(window);
    client->sync();

    for (const std::string& sessionAddress :
         {busWithoutAccessibility.address().toStdString(), "unix:path=" + desktopDir.filePath("no-bus").toStdString()}) {
        auto reader = std::make_unique<AtspiAddressReader>(sessionAddress, std::chrono::seconds(20));
        AtspiAddressReader& readerRef = *reader;
        auto probe = makeProbe(std::move(reader));
        for (int i = 0; i < 2; ++i) {
            readActiveWindow(*probe);
            EXPECT_TRUE(readerRef.waitUntilAnswered(std::chrono::seconds(30)));
            const auto map = readActiveWindow(*probe);
            ASSERT_TRUE(map.has_value());
            EXPECT_EQ(map->count("url"), 0u) << sessionAddress;
            EXPECT_TRUE(readerRef.unavailable()) << sessionAddress;
        }
    }
}

TEST_F(X11ForegroundProbeTest, ASessionBusThatNeverAnswersKeepsTheReadWithinItsBound) {
    // Qt 6.4 drops a connection whose greeting failed without closing it, which libdbus takes
    // for a fatal fault by default: the connection left waiting here fails when the bus ends.
    qputenv("DBUS_FATAL_WARNINGS", "0");
    PrivateSessionBus silent(xvfb.display(), SessionKind::NeverAnswering);
    if (!silent.available())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    const xcb_window_t window = client->createWindow();
    client->setWmClass(window, "browser", "Fake Browser");
    client->setPid(window, static_cast<std::uint32_t>(::getpid()));
    client->activate(window);
    client->sync();

    auto reader = std::make_unique<AtspiAddressReader>(silent.address().toStdString(), std::chrono::milliseconds(100));
    AtspiAddressReader& readerRef = *reader;
    auto probe = makeProbe(std::move(reader));
    const auto map = readActiveWindow(*probe);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->count("url"), 0u);
    // Returned while the connection still waits for the bus's greeting (libdbus gives up after 25 s
    // only), so the reader does not yet know there is no accessibility bus.
    EXPECT_FALSE(readerRef.unavailable());
}

TEST(AddressLooks, OnlyTextsWithoutSpacesThatNameAPlaceAreAddresses) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"example.org", true},   {"https://host/path", true}, {"about:blank", true}, {"localhost:8080", true},
        {"", false},             {"weather", false},          {"cheap flights to rome.", false},
        {"a\tb.c", false},      {std::string(20000, 'a') + ".org", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(looksLikeAddress(text), expected) << text;
}

} // namespace

} // namespace x11_foreground_probe_test
