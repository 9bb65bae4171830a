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

    // A request for `target` (path and query), as a client sends it.
    static CloudRequest to(QByteArray method, QByteArray target) {
        CloudRequest request;
        request.method = std::move(method);
        const qsizetype query = target.indexOf('?');
        request.path = query < 0 ? target : target.left(query);
        request.query = query < 0 ? QByteArray() : target.mid(query + 1);
        request.rawTarget = std::move(target);
        return request;
    }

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
