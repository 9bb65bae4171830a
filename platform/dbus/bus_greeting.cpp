#include "platform/dbus/bus_greeting.h"

#ifndef _WIN32
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond the messages asked for here; a longer one is not an answer to them.
constexpr std::uint32_t kMaxMessageBytes = 64 * 1024;
constexpr std::uint32_t kHelloSerial = 1;
constexpr std::uint32_t kAddressSerial = 2;

// The value of `key` in one address entry ("unix:path=/run/bus,guid=…"), unescaped.
std::string addressValue(const std::string& entry, const std::string& key) {
    const std::size_t colon = entry.find(':');
    std::size_t at = colon == std::string::npos ? std::string::npos : colon + 1;
    while (at != std::string::npos && at < entry.size()) {
        const std::size_t end = entry.find(',', at);
        const std::string pair = entry.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (pair.rfind(key + "=", 0) == 0) {
            std::string raw = pair.substr(key.size() + 1), value;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '%' && i + 2 < raw.size()) {
                    value += static_cast<char>(std::strtol(raw.substr(i + 1, 2).c_str(), nullptr, 16));
                    i += 2;
                } else {
                    value += raw[i];
                }
            }
            return value;
        }
        at = end == std::string::npos ? end : end + 1;
    }
    return {};
}

// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready > 0)
            return (p.revents & events) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// A connected non-blocking socket to a unix address entry; -1 when it names none or refuses.
int connectUnix(const std::string& entry, Clock::time_point deadline) {
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    std::string path = addressValue(entry, "path");
    std::size_t offset = 0;
    if (path.empty()) {
        path = addressValue(entry, "abstract");
        if (path.empty())
            return -1; // listen-only forms (dir, tmpdir, runtime): nothing to connect to
        offset = 1;    // an abstract name begins with a zero byte
    }
    if (path.size() + offset >= sizeof socketAddress.sun_path)
        return -1;
    std::memcpy(socketAddress.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&socketAddress), length) == 0)
        return fd;
    int error = errno;
    if (error == EINPROGRESS || error == EAGAIN) {
        socklen_t size = sizeof error;
        if (waitFor(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

bool sendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (Clock::now() >= deadline)
            return false;
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

// Reads what has come, waiting for it until the deadline; false when nothing more can come in time.
// The deadline holds for what has come too: a bus that keeps sending never holds the caller past it.
bool receiveMore(int fd, std::string& into, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        if (Clock::now() >= deadline)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0)
            return false; // closed
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(fd, POLLIN, deadline))
            return false;
    }
}

// A method call to a bus, marshalled little-endian, without arguments.
class BusCall {
  public:
    BusCall(std::uint32_t serial, const std::string& destination, const std::string& path,
               const std::string& interface, const std::string& member, char flags = 0) {
        m_bytes = {'l', 1 /* method call */, flags, 1 /* version */};
        word(0); // body length
        word(serial);
        const std::size_t lengthAt = m_bytes.size();
        word(0); // the header fields' length, set below
        const std::size_t fieldsAt = m_bytes.size();
        field(1, 'o', path);
        field(2, 's', interface);
        field(3, 's', member);
        field(6, 's', destination);
        const auto fieldsLength = static_cast<std::uint32_t>(m_bytes.size() - fieldsAt);
        for (int i = 0; i < 4; ++i)
            m_bytes[lengthAt + i] = static_cast<char>((fieldsLength >> (8 * i)) & 0xff);
        align(8);
    }
    const std::string& bytes() const { return m_bytes; }

  private:
    void align(std::size_t to) {
        while (m_bytes.size() % to)
            m_bytes += '\0';
    }
    void word(std::uint32_t value) {
        align(4);
        for (int i = 0; i < 4; ++i)
            m_bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    void field(char code, char type, const std::string& text) {
        align(8);
        m_bytes += code;
        m_bytes += '\1';
        m_bytes += type;
        m_bytes += '\0';
        word(static_cast<std::uint32_t>(text.size()));
        m_bytes += text;
        m_bytes += '\0';
    }
    std::string m_bytes;
};

// One message the bus sent, as far as its answers to the calls here are concerned.
struct Incoming {
    int type = 0; // 2: a method's return, 3: an error
    std::uint32_t replySerial = 0;
    std::string text; // the return's first argument when it is a string
    bool fromBus = false; // sent by the bus itself, not by a peer
};

// Takes whole messages off the front of what was received.
class MessageReader {
  public:
    // The next whole message: none while it is not all there; `malformed` when what is there is no
    // message.
    std::optional<Incoming> next(std::string& buffer, bool& malformed) {
        malformed = false;
        if (buffer.size() < 16)
            return std::nullopt;
        m_big = buffer[0] == 'B';
        if ((buffer[0] != 'l' && !m_big) || buffer[3] != 1)
            return fail(malformed);
        const std::uint32_t bodyLength = word(buffer, 4);
        const std::uint32_t fieldsLength = word(buffer, 12);
        if (bodyLength > kMaxMessageBytes || fieldsLength > kMaxMessageBytes)
            return fail(malformed);
        const std::size_t fieldsEnd = 16 + fieldsLength;
        const std::size_t headerEnd = aligned(fieldsEnd, 8);
        const std::size_t total = headerEnd + bodyLength;
        if (buffer.size() < total)
            return std::nullopt;
        Incoming message;
        message.type = static_cast<unsigned char>(buffer[1]);
        std::string signature;
        std::size_t at = 16;
        while (at < fieldsEnd) {
            at = aligned(at, 8);
            if (at + 4 > fieldsEnd || buffer[at + 1] != 1)
                return fail(malformed);
            const int code = static_cast<unsigned char>(buffer[at]);
            const char type = buffer[at + 2];
            at += 4;
            if (type == 'u') {
                at = aligned(at, 4);
                if (at + 4 > fieldsEnd)
                    return fail(malformed);
                if (code == 5)
                    message.replySerial = word(buffer, at);
                at += 4;
            } else if (type == 's' || type == 'o') {
                at = aligned(at, 4);
                if (at + 4 > fieldsEnd)
                    return fail(malformed);
                const std::size_t length = word(buffer, at);
                if (code == 7 && at + 4 + length <= fieldsEnd)
                    message.fromBus = buffer.compare(at + 4, length, "org.freedesktop.DBus") == 0;
                at += 4 + length + 1;
            } else if (type == 'g') {
                const std::size_t length = static_cast<unsigned char>(buffer[at]);
                if (at + 1 + length > fieldsEnd)
                    return fail(malformed);
                if (code == 8)
                    signature = buffer.substr(at + 1, length);
                at += 1 + length + 1;
            } else {
                return fail(malformed);
            }
        }
        if (at > fieldsEnd)
            return fail(malformed);
        if (message.type == 2 && signature.rfind('s', 0) == 0 && bodyLength >= 5) {
            const std::uint32_t length = word(buffer, headerEnd);
            if (std::size_t(length) + 5 <= bodyLength)
                message.text = buffer.substr(headerEnd + 4, length);
        }
        buffer.erase(0, total);
        return message;
    }

  private:
    static std::optional<Incoming> fail(bool& malformed) {
        malformed = true;
        return std::nullopt;
    }
    static std::size_t aligned(std::size_t at, std::size_t to) { return (at + to - 1) / to * to; }
    std::uint32_t word(const std::string& buffer, std::size_t at) const {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[at + i]));
            value |= byte << (8 * (m_big ? 3 - i : i));
        }
        return value;
    }
    bool m_big = false;
};

// The EXTERNAL authentication every bus offers its local clients: this user's number, its decimal
// digits written in hexadecimal.
std::string authenticationLine() {
    char uid[32];
    std::snprintf(uid, sizeof uid, "%u", static_cast<unsigned>(::getuid()));
    std::string hex;
    for (const char* c = uid; *c; ++c) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(*c));
        hex += pair;
    }
    return std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
}

// Authenticates on a connected socket; what came after the bus's "OK" line stays in `received`.
bool authenticate(int fd, Clock::time_point deadline, std::string& received) {
    if (!sendAll(fd, authenticationLine(), deadline))
        return false;
    while (received.find("\r\n") == std::string::npos) {
        if (received.size() > 512 || !receiveMore(fd, received, deadline))
            return false;
    }
    if (received.rfind("OK ", 0) != 0)
        return false;
    received.erase(0, received.find("\r\n") + 2);
    return true;
}

// The first unix entry of `address` that connects, as libdbus picks it; -1 when none does.
int connectFirst(const std::string& address, Clock::time_point deadline, std::string& entry) {
    std::size_t at = 0;
    while (at <= address.size()) {
        const std::size_t end = address.find(';', at);
        entry = address.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (entry.rfind("unix:", 0) == 0)
            if (const int fd = connectUnix(entry, deadline); fd >= 0)
                return fd;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return -1;
}

// The round trip on a connected socket.
void talk(int fd, bool askAddress, Clock::time_point deadline, BusRoundTrip& result) {
    std::string received;
    if (!authenticate(fd, deadline, received))
        return;
    // Hello first, as every client's first message must be; the address call behind it.
    std::string calls = "BEGIN\r\n" + BusCall(kHelloSerial, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "Hello")
                                          .bytes();
    if (askAddress)
        calls += BusCall(kAddressSerial, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress").bytes();
    if (!sendAll(fd, calls, deadline))
        return;
    MessageReader reader;
    for (;;) {
        bool malformed = false;
        while (std::optional<Incoming> message = reader.next(received, malformed)) {
            if (message->replySerial == kHelloSerial)
                result.answered = message->type == 2;
            if (message->replySerial == kAddressSerial && (message->type == 2 || message->type == 3)) {
                result.accessibilityAnswered = true;
                if (message->type == 2 && !message->text.empty()) // an empty one names no bus
                    result.accessibilityAddress = message->text;
            }
        }
        if (malformed || (result.answered && (!askAddress || result.accessibilityAnswered)))
            return;
        if (!receiveMore(fd, received, deadline))
            return;
    }
}

} // namespace

BusRoundTrip TalkToBus(const std::string& address, bool askAccessibilityAddress, Clock::time_point deadline) {
    BusRoundTrip result;
    std::string entry;
    const int fd = connectFirst(address, deadline, entry);
    if (fd < 0)
        return result;
    result.entry = entry;
    talk(fd, askAccessibilityAddress, deadline, result);
    ::close(fd);
    if (!result.answered) {
        result.accessibilityAddress.reset();
        result.accessibilityAnswered = false;
    }
    return result;
}

NamePing PingBusName(const std::string& address, const std::string& name, Clock::time_point deadline) {
    std::string entry;
    const int fd = connectFirst(address, deadline, entry);
    if (fd < 0)
        return NamePing::noOwner; // nothing to wait on: whoever asks next fails at once too
    NamePing result = NamePing::silent;
    std::string received;
    constexpr char kNoAutoStart = 0x2;
    if (authenticate(fd, deadline, received) &&
        sendAll(fd,
                "BEGIN\r\n" +
                    BusCall(kHelloSerial, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "Hello")
                        .bytes() +
                    BusCall(kAddressSerial, name, "/", "org.freedesktop.DBus.Peer", "Ping", kNoAutoStart).bytes(),
                deadline)) {
        MessageReader reader;
        bool done = false;
        while (!done) {
            bool malformed = false;
            while (std::optional<Incoming> message = reader.next(received, malformed)) {
                if (message->replySerial != kAddressSerial)
                    continue;
                // An error from the bus itself says no one owns the name; one from the owner still answers.
                result = message->type == 2 || !message->fromBus ? NamePing::answered : NamePing::noOwner;
                done = true;
            }
            if (malformed || (!done && !receiveMore(fd, received, deadline)))
                break;
        }
    }
    ::close(fd);
    return result;
}

bool BusAnswers(const std::string& address, std::chrono::milliseconds timeout) {
    return TalkToBus(address, false, Clock::now() + timeout).answered;
}
#endif
