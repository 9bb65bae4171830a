#pragma once

#include "platform/http/http_client.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// One request to the backend as it arrived on the wire.
struct CloudRequest {
    QByteArray method;
    QByteArray rawTarget; // path and query exactly as sent
    QByteArray path;      // without the query
    QByteArray query;     // without the "?"
    HttpHeaders headers;  // in the order sent
    QByteArray body;

    // The first header of that name, compared case-insensitively.
    std::optional<QByteArray> header(const QByteArray& name) const;
    // Query values in order, percent-decoded ("+" stays "+").
    std::vector<std::pair<QString, QString>> queryItems() const;
};

// The backend's answer to one request.
struct CloudReply {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    bool dropConnection = false; // close without answering (failure injection in tests)

    static CloudReply json(int status, const QByteArray& body) {
        return {status, {{"Content-Type", "application/json"}}, body, false};
    }
    static CloudReply dropped() { return {0, {}, {}, true}; }
};
