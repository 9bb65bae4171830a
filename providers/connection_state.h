#pragma once

#include <QString>

#include <optional>
#include <utility>

enum class ConnectionStatus { disconnected, connecting, connected };

// The connection of one single-account outside service, as its tile shows it.
struct ConnectionState {
    ConnectionStatus status = ConnectionStatus::disconnected;
    // The account name, or e-mail for the calendars; present only while connected.
    std::optional<QString> account{};

    static ConnectionState connected(std::optional<QString> account) {
        return ConnectionState{ConnectionStatus::connected, std::move(account)};
    }
    bool isConnected() const { return status == ConnectionStatus::connected; }

    friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};
