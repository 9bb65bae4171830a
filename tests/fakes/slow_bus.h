#pragma once

// A D-Bus bus that is slow or stops answering, on a unix socket of its own, served by threads of its
// own so that it keeps its pace while the test waits: it greets and then says nothing more, or it
// answers every message (the greeting too) a fixed time late, or it keeps sending signals for `delay`
// before it answers. Header-only: the host's tests use it
// without the test doubles' library.

#include <QByteArray>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class SlowBus {
  public:
    enum class Kind { greetsThenStalls, answersLate, keepsSending };

    explicit SlowBus(Kind kind, std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : m_kind(kind), m_delay(delay) {
        m_path = m_dir.filePath(QStringLiteral("bus")).toLocal8Bit();
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        if (::pipe2(m_stop, O_CLOEXEC) != 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0)
            return;
        m_listening = true;
        m_acceptor = std::thread([this] { accept(); });
    }
    ~SlowBus() {
        if (m_stop[1] >= 0)
            ::close(m_stop[1]); // every thread's poll sees the end
        if (m_acceptor.joinable())
            m_acceptor.join();
        const std::lock_guard lock(m_mutex);
        for (std::thread& thread : m_conversations)
            thread.join();
        ::close(m_listener);
        if (m_stop[0] >= 0)
            ::close(m_stop[0]);
    }
    SlowBus(const SlowBus&) = delete;
    SlowBus& operator=(const SlowBus&) = delete;

    bool listening() const { return m_listening; }
    QByteArray address() const { return "unix:path=" + m_path; }

  private:
    // Until `fd` has something to read; false once the bus is ending.
    bool readable(int fd, int timeoutMs = -1) const {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        return ::poll(p, 2, timeoutMs) > 0 && p[1].revents == 0 && p[0].revents != 0;
    }
    // Lets the delay pass; false once the bus is ending.
    bool late() const {
        pollfd p{m_stop[0], POLLIN, 0};
        return ::poll(&p, 1, int(m_delay.count())) == 0;
    }
    // The delay of a late answer; a flooding bus spends it on its flood instead.
    bool lateUnlessFlooding() const { return m_kind == Kind::keepsSending || late(); }
    bool readSome(int fd, std::string& into) const {
        if (!readable(fd))
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        into.append(buffer, size_t(n));
        return true;
    }
    void accept() {
        while (readable(m_listener)) {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            const std::lock_guard lock(m_mutex);
            m_conversations.emplace_back([this, connection] {
                converse(connection);
                ::close(connection);
            });
        }
    }
    void converse(int fd) const {
        std::string in;
        while (in.find("\r\n") == std::string::npos)
            if (!readSome(fd, in))
                return;
        in.erase(0, in.find("\r\n") + 2);
        if (!lateUnlessFlooding() || !sendAll(fd, "OK 0123456789abcdef0123456789abcdef\r\n"))
            return;
        if (m_kind == Kind::greetsThenStalls) {
            while (readSome(fd, in))
                in.clear(); // heard, never answered
            return;
        }
        while (in.find("BEGIN\r\n") == std::string::npos)
            if (!readSome(fd, in))
                return;
        in.erase(0, in.find("BEGIN\r\n") + 7);
        if (m_kind == Kind::keepsSending && !flood(fd))
            return;
        for (bool first = true;;) {
            while (in.size() >= 16) {
                const std::uint32_t fields = word(in, 12);
                const size_t length = (16 + fields + 7) / 8 * 8 + word(in, 4);
                if (in.size() < length)
                    break;
                const std::uint32_t serial = word(in, 8);
                in.erase(0, length);
                if (!lateUnlessFlooding() || !sendAll(fd, reply(serial, first)))
                    return;
                first = false;
            }
            if (!readSome(fd, in))
                return;
        }
    }
    // Small signals (no header fields, no body), as fast as the client takes them, for `delay`.
    bool flood(int fd) const {
        std::string signal = {'l', 4, 0, 1};
        signal.append(12, '\0');
        std::string chunk;
        for (int i = 0; i < 256; ++i)
            chunk += signal;
        const auto end = std::chrono::steady_clock::now() + m_delay;
        while (std::chrono::steady_clock::now() < end)
            if (!sendAll(fd, chunk))
                return false;
        return true;
    }
    static bool sendAll(int fd, const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    static std::uint32_t word(const std::string& bytes, size_t at) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return value;
    }
    // The answer to the call of that serial: Hello's return (the client's name), or for any later
    // call the error a bus gives for a name no one owns.
    static std::string reply(std::uint32_t serial, bool hello) {
        std::string out;
        const auto align = [&](size_t to) {
            while (out.size() % to)
                out += '\0';
        };
        const auto put = [&](std::uint32_t value) {
            align(4);
            for (int i = 0; i < 4; ++i)
                out += char((value >> (8 * i)) & 0xff);
        };
        const auto text = [&](char code, char type, const std::string& value) {
            align(8);
            out += code;
            out += '\1';
            out += type;
            out += '\0';
            if (type == 'g') {
                out += char(value.size());
            } else {
                put(std::uint32_t(value.size()));
            }
            out += value;
            out += '\0';
        };
        const std::string name = ":1.1";
        out = {'l', char(hello ? 2 : 3), 1, 1};
        put(hello ? std::uint32_t(4 + name.size() + 1) : 0);
        put(1000 + serial);
        put(0);
        const size_t fieldsAt = out.size();
        align(8);
        out += char(5);
        out += '\1';
        out += 'u';
        out += '\0';
        put(serial);
        text(7, 's', "org.freedesktop.DBus");
        if (hello)
            text(8, 'g', "s");
        else
            text(4, 's', "org.freedesktop.DBus.Error.ServiceUnknown");
        const std::uint32_t fieldsLength = std::uint32_t(out.size() - fieldsAt);
        for (int i = 0; i < 4; ++i)
            out[12 + i] = char((fieldsLength >> (8 * i)) & 0xff);
        align(8);
        if (hello) {
            put(std::uint32_t(name.size()));
            out += name;
            out += '\0';
        }
        return out;
    }

    const Kind m_kind;
    const std::chrono::milliseconds m_delay;
    QTemporaryDir m_dir;
    QByteArray m_path;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    bool m_listening = false;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_conversations;
};
