#pragma once

// A peer on a real bus that takes a name and from then on never reads what is sent to it, as a
// stopped process would: written by hand, so that nothing of a library answers for it (a library's
// connection answers Peer.Ping by itself). Header-only.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class SilentOwner {
  public:
    SilentOwner(const QString& address, const std::string& name) {
        const QString path = address.section(QStringLiteral("unix:path="), 1).section(QLatin1Char(','), 0, 0);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        std::memcpy(at.sun_path, bytes.constData(), std::size_t(bytes.size()));
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            return;
        std::string uid;
        for (const char c : std::to_string(::getuid()))
            uid += QByteArray(1, c).toHex().toStdString();
        send(std::string(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n");
        char reply[256];
        if (::recv(m_fd, reply, sizeof reply, 0) <= 0)
            return;
        send("BEGIN\r\n" + call(1, "Hello", {}) + call(2, "RequestName", name));
    }
    ~SilentOwner() { ::close(m_fd); }

  private:
    void send(const std::string& bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // A call to the bus, little-endian; with a name, RequestName's arguments (the name, "do not queue").
    static std::string call(std::uint32_t serial, const std::string& member, const std::string& name) {
        std::string out{'l', 1, 0, 1};
        const auto align = [&out](std::size_t to) { out.resize((out.size() + to - 1) / to * to, '\0'); };
        const auto word = [&](std::uint32_t value) {
            align(4);
            for (int i = 0; i < 4; ++i)
                out += char((value >> (8 * i)) & 0xff);
        };
        const auto field = [&](char code, char type, const std::string& text) {
            align(8);
            out += {code, 1, type, 0};
            if (type == 'g')
                out += char(text.size());
            else
                word(std::uint32_t(text.size()));
            out += text + '\0';
        };
        std::string body;
        if (!name.empty()) {
            for (int i = 0; i < 4; ++i)
                body += char((name.size() >> (8 * i)) & 0xff);
            body += name + '\0';
            body.resize((body.size() + 3) / 4 * 4, '\0');
            body += std::string{4, 0, 0, 0};
        }
        word(std::uint32_t(body.size()));
        word(serial);
        word(0);
        const std::size_t fieldsAt = out.size();
        field(1, 'o', "/org/freedesktop/DBus");
        field(2, 's', "org.freedesktop.DBus");
        field(3, 's', member);
        field(6, 's', "org.freedesktop.DBus");
        if (!name.empty())
            field(8, 'g', "su");
        const auto length = std::uint32_t(out.size() - fieldsAt);
        for (int i = 0; i < 4; ++i)
            out[12 + i] = char((length >> (8 * i)) & 0xff);
        align(8);
        return out + body;
    }
    int m_fd = -1;
};
