#include "platform/probe/active_window.h"
#include "platform/probe/x11_foreground_probe.h"

#include "fakes/xvfb_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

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

class X11ForegroundProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb.available())
            GTEST_SKIP() << "Xvfb is not installed";
        client = std::make_unique<XClient>(xvfb.display());
        ASSERT_TRUE(desktopDir.isValid());
    }
    std::unique_ptr<X11ForegroundProbe> makeProbe() {
        return std::make_unique<X11ForegroundProbe>(
            xvfb.display().toStdString(),
            std::make_unique<DesktopEntryNames>(std::vector<std::string>{desktopDir.path().toStdString()}));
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

    const xcb_window_t studio = client->createWindow();
    client->setWmClass(studio, "studio", "ProbeStudio");
    client->activate(studio);
    client->sync();
    EXPECT_EQ(readActiveWindow(*probe)->at("appName"), "Probe Studio");

    const xcb_window_t notes = client->createWindow();
    client->setWmClass(notes, "notes", "Notes"); // matched by the entry's file name
    client->activate(notes);
    client->sync();
    EXPECT_EQ(readActiveWindow(*probe)->at("appName"), "Field Notes");
}

TEST_F(X11ForegroundProbeTest, TheWindowClassNamesItBeforeTheEntryOfItsProgram) {
    // This test process owns the windows: its executable has an entry, as python3 or xterm have.
    const std::string executable =
        QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1).toStdString();
    writeDesktopEntry(QString::fromStdString(executable) + QStringLiteral(".desktop"),
                      "[Desktop Entry]\nType=Application\nName=Host Program\n");
    auto probe = makeProbe();

    const xcb_window_t mail = client->createWindow();
    client->setWmClass(mail, "sylpheed", "Sylpheed");
    client->activate(mail);
    client->sync();
    EXPECT_EQ(readActiveWindow(*probe)->at("appName"), "Sylpheed");

    const xcb_window_t classless = client->createWindow();
    client->activate(classless);
    client->sync();
    EXPECT_EQ(readActiveWindow(*probe)->at("appName"), "Host Program");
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

} // namespace

} // namespace x11_foreground_probe_test
