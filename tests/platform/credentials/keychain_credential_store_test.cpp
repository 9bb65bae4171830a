#include "platform/credentials/bus_close_guard.h"
#include "platform/credentials/keychain_credential_store.h"
#include "platform/log/app_logger.h"

#include "bench/gui_stall_probe.h"
#include "fakes/accessibility_session.h"
#include "fakes/child_log.h"
#include "fakes/fake_keyring.h"
#include "fakes/required_program.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>

namespace keychain_credential_store_test {

namespace {

using namespace std::chrono_literals;

constexpr auto kAnswerBound = 1000ms;

// A session bus that takes connections and never says a word: nothing it is asked ever comes back, as
// with a bus whose daemon stopped.
class SilentBus {
  public:
    SilentBus() {
        const QByteArray path = m_dir.filePath(QStringLiteral("bus")).toLocal8Bit();
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_listening = m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_socket, 16) == 0;
        m_address = "unix:path=" + path;
    }
    ~SilentBus() { ::close(m_socket); }
    bool listening() const { return m_listening; }
    // The child ends by exit(), which runs no destructor of a local: its folder goes before it.
    void removeFolder() { m_dir.remove(); }
    const QByteArray& address() const { return m_address; }

  private:
    QTemporaryDir m_dir;
    int m_socket = -1;
    bool m_listening = false;
    QByteArray m_address;
};

// Writes, twice, and reads, on a session bus that never answers, turning the window's
// event loop meanwhile (in a child process: the bus connection GLib shares is the process's own for
// good). Exits 0 when every request failed for the caller while the keyring's calls were still open,
// the window's loop turned while each of them waited, the failed writes were told and the log said
// it once.
void askAStalledKeyring(const QString& logPath) {
    AppLogger::setLogFile(logPath);
    SilentBus bus;
    if (!bus.listening())
        std::exit(3);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().constData(), 1);
    int toldFailures = 0;
    CredentialStore::setWriteFailureListener([&toldFailures](const QString&) { ++toldFailures; });
    KeychainCredentialStore store(QStringLiteral("quarn-test"), {.answer = kAnswerBound, .ping = 300ms});

    int failed = 0;
    bool done = false;
    // The window's turns while each request waited: a request that held the window's thread would see
    // none, however long it took.
    int turnsWhileWaiting[3] = {};
    int waiting = -1;
    GuiStallProbe probe;
    probe.start();
    auto asking = [&]() -> QCoro::Task<void> {
        for (int i = 0; i < 2; ++i) {
            try {
                waiting = i;
                co_await store.write(QStringLiteral("session"), QStringLiteral("token %1").arg(i));
            } catch (const CredentialStoreError&) {
                ++failed;
            }
        }
        try {
            waiting = 2;
            co_await store.read(QStringLiteral("other"));
        } catch (const CredentialStoreError&) {
            ++failed;
        }
        waiting = -1;
        done = true;
    }();
    probe.turnUntil([&] {
        if (waiting >= 0)
            ++turnsWhileWaiting[waiting];
        return done;
    });
    probe.stop();
    const int fewestTurns = *std::min_element(std::begin(turnsWhileWaiting), std::end(turnsWhileWaiting));
    std::fprintf(stderr, "failed %d, told %d, underway %d, cached %d, fewest turns while waiting %d\n", failed,
                 toldFailures, KeychainCredentialStore::callsUnderway(),
                 int(store.cached(QStringLiteral("session")).has_value()), fewestTurns);
    const bool held = failed == 3 && toldFailures == 2 && KeychainCredentialStore::callsUnderway() > 0 &&
                      !store.cached(QStringLiteral("session")) && fewestTurns > 0;
    bus.removeFolder();
    std::exit(held ? 0 : 5);
}

TEST(KeychainCredentialStore, OnAStalledBusRequestsFailAfterTheBoundAndTheWindowNeverWaitsOnThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString log = childLogPath(QStringLiteral("quarn_keychain_stalled.log"));
    EXPECT_EXIT(askAStalledKeyring(log), ::testing::ExitedWithCode(0), "failed 3");
    expectOneLoggedLine(log, "The keyring did not answer");
}

// A keyring that answers its pings but holds the search it was asked for, as one whose unlock prompt is
// open: the caller waits on past its bound, asking twice whether the keyring is still there, without
// cutting the call; the window's loop never waits meanwhile; and the answer, once the prompt is
// answered, is the caller's and the cache's, with no word of a silent keyring in the log.
// The bus and the keyring end before the child does: the bus's daemon would otherwise outlive it.
int promptRun() {
    BusCloseGuard::install(); // the bus ending at the end is no reason to end the child
    PrivateSessionBus session(QString(), SessionKind::WithoutAccessibility);
    if (!session.available())
        return 3;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().toLocal8Bit().constData(), 1);
    FakeKeyring keyring(session.address().toLocal8Bit(), "kept token");
    if (!keyring.serving())
        return 3;
    keyring.hold();
    // Asked again often, but a loaded machine may take long over a ping's answer: that must not read
    // as a keyring gone.
    constexpr auto kBound = 300ms;
    constexpr auto kPingBound = 5000ms;
    KeychainCredentialStore store(QStringLiteral("quarn-test"), {.answer = kBound, .ping = kPingBound});

    std::optional<QString> read;
    bool failed = false;
    bool done = false;
    int turnsWhileHeld = 0; // the window's turns while the keyring held the search
    GuiStallProbe probe;
    probe.start();
    auto asking = [&]() -> QCoro::Task<void> {
        try {
            read = co_await store.read(QStringLiteral("session"));
        } catch (const CredentialStoreError&) {
            failed = true;
        }
        done = true;
    }();
    probe.turnUntil([&] {
        if (keyring.holding() > 0) {
            ++turnsWhileHeld;
            if (keyring.pings() >= 2)
                keyring.release(); // the user answered the prompt
        }
        return done;
    });
    probe.stop();
    const std::optional<QString> cached = store.cached(QStringLiteral("session"));
    std::fprintf(stderr, "read %s, failed %d, pings %d, cached %s, turns while held %d\n",
                 qPrintable(read.value_or(QStringLiteral("-"))), int(failed), keyring.pings(),
                 qPrintable(cached.value_or(QStringLiteral("-"))), turnsWhileHeld);
    // Released only on a turn of the window's: a read that held the window would never have had it.
    const bool kept = !failed && read == QStringLiteral("kept token") && cached == read && keyring.pings() >= 2 &&
                      turnsWhileHeld > 0;
    return kept ? 0 : 5;
}

void waitOnAKeyringShowingItsPrompt(const QString& logPath) {
    AppLogger::setLogFile(logPath);
    std::exit(promptRun());
}

TEST(KeychainCredentialStore, AKeyringShowingItsPromptIsWaitedOnAndItsAnswerTaken) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    const QString log = childLogPath(QStringLiteral("quarn_keychain_prompt.log"));
    EXPECT_EXIT(waitOnAKeyringShowingItsPrompt(log), ::testing::ExitedWithCode(0), "read kept token");
    QFile file(log);
    EXPECT_FALSE(file.open(QIODevice::ReadOnly) && file.readAll().contains("did not answer"));
    QFile::remove(log);
}

} // namespace

} // namespace keychain_credential_store_test
